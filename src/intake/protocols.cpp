/*
 * Loads the protocol id-to-name table from the settings section into m_entries. It seeds three
 * defaults and writes them back when the section yields nothing. It answers lookups by id, by name
 * ignoring ASCII case, and by position, all with linear scans.
 */
#include "intake/protocols.h"

#include "core/exceptions.h"
#include "core/textutils.h"
#include "store/dataaccess.h"

namespace tarvex {

namespace {
const QString kSection = QStringLiteral("Protocols");
}

void TVelProtocols::Load(const TProgress& progress)
{
    if (progress)
        progress(QStringLiteral("Loading Protocols..."));
    std::vector<TVelProtocolRec> entries;
    for (const auto& [name, value] : TDataAccess::ReadSection(kSection)) {
        bool ok = false;
        // The value is trimmed and parsed in base 10, so " 7" reads as 7. A value such as "0x4" or
        // "7a" sets ok to false and aborts the load, leaving m_entries as it was.
        const int id = value.trimmed().toInt(&ok, 10);
        if (!ok)
            throw EVelException(QStringLiteral("'%1' is not a valid integer value").arg(value));
        // Longer names are cut to MaxNameLength, so "Pocsag-Extended" is kept as "Pocsag-Ext".
        entries.push_back({id, name.left(MaxNameLength)});
    }
    if (entries.empty()) {
        entries = {{1, QStringLiteral("Pocsag")}, {2, QStringLiteral("Flex")},
                   {4, QStringLiteral("Golay")}};
        TKeyValues pairs;
        for (const auto& entry : entries)
            pairs.append({entry.Name, QString::number(entry.Id)});
        TDataAccess::WriteSection(kSection, pairs);
    }
    m_entries = std::move(entries);
}

QString TVelProtocols::FindName(int id) const
{
    for (const auto& entry : m_entries) {
        if (entry.Id == id)
            return entry.Name;
    }
    return QString();
}

const TVelProtocolRec* TVelProtocols::FindByName(const QString& name) const
{
    for (const auto& entry : m_entries) {
        if (SameTextAscii(entry.Name, name))
            return &entry;
    }
    return nullptr;
}

const TVelProtocolRec* TVelProtocols::Items(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return &m_entries[static_cast<size_t>(index)];
}

} // namespace tarvex
