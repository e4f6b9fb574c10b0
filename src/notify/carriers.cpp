/*
 * Builds carriers from the gateway server's delimited reply, keeps them as owned pointers in
 * arrival order, and picks a carrier for a message type. Each record is checked for a positive id
 * and eight fields before any field is read by position. The lookups return raw pointers, which
 * stay valid only until the list is cleared, reloaded or assigned over. The carriers file goes
 * through TXmlCarrier.
 */
#include "notify/carriers.h"

#include "core/exceptions.h"
#include "core/messageboxes.h"
#include "notify/ondraprotocol.h"
#include "notify/ondraremotemsg.h"
#include "notify/xmlcarrier.h"
#include "store/folders.h"

namespace tarvex {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString IdError()
{
    return QStringLiteral("Error creating a carrier object.%1Object id must be greater than \"0\"")
        .arg(kCrLf);
}

// Parses a trimmed integer and falls back when the text is not one: " 12 " gives 12, while "" or
// "x" gives the fallback.
int NumberOr(const QString& text, int fallback)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : fallback;
}

} // namespace

QString CarrierTypeName(int type)
{
    static const char* const kNames[] = {"TAP Modem",      "TAP Direct",   "GSM SMS",
                                         "Email",          "Email Paging", "Email SMS",
                                         "Scope SitePage", "SNPP",         "IP Paging"};
    // The range test must come first because the nine-name table is indexed directly: 3 gives
    // "Email", and 9 or -1 gives "Unknown".
    if (type < 0 || type > 8)
        return QStringLiteral("Unknown");
    return QString::fromLatin1(kNames[type]);
}

TOndraCarrier::TOndraCarrier(int id) : carrierId(id)
{
    if (id <= 0)
        throw EVelIncompleteObject(IdError());
}

std::unique_ptr<TOndraCarrier> TOndraCarrier::FromServerText(const QString& record, QChar separator)
{
    if (record.isEmpty())
        throw EVelNoObject(
            QStringLiteral("Error creating a carrier object.%1OndraS has returned an empty string")
                .arg(kCrLf));
    const QStringList fields = TOndraProtocol4::SplitDelimited(record, separator);
    bool ok = false;
    // value(0) yields an empty string for an empty list, so the id is checked before the field
    // count; a record with a bad id and too few fields reports the id error.
    const int id = fields.value(0).trimmed().toInt(&ok);
    if (!ok || id <= 0)
        throw EVelIncompleteObject(IdError());
    // Fields are read by position only once they are known to be there.
    if (fields.size() < 8)
        throw EVelIncompleteObject(
            QStringLiteral("Error creating a carrier object.%1The record has %2 fields of 8.")
                .arg(kCrLf)
                .arg(fields.size()));
    auto carrier = std::make_unique<TOndraCarrier>(id);
    carrier->carrierName = fields[1];
    // An unparsable number does not fail the record: the type falls back to -1, which
    // CarrierTypeName shows as "Unknown", and the others fall back to 0.
    carrier->carrierType = NumberOr(fields[2], -1);
    carrier->carrierTypeStr = fields[3];
    carrier->addressType = NumberOr(fields[4], 0);
    carrier->addressTypeStr = fields[5];
    carrier->msgLength = NumberOr(fields[6], 0);
    // Only the eighth field is kept; any fields after it are ignored.
    carrier->carrierInfo = QStringList{fields[7]};
    return carrier;
}

void TOndraCarriers::LoadFromServerText(const QString& text, QChar separator)
{
    Clear();
    // An empty text or a trailing separator produces an empty record, which raises EVelNoObject
    // after the list has already been emptied.
    for (const QString& record : text.split(QLatin1Char(kOndraRecordSep)))
        Add(TOndraCarrier::FromServerText(record, separator));
}

void TOndraCarriers::Add(std::unique_ptr<TOndraCarrier> carrier)
{
    if (carrier)
        m_items.push_back(std::move(carrier));
}

TOndraCarrier* TOndraCarriers::GetItem(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return m_items[size_t(index)].get();
}

TOndraCarrier* TOndraCarriers::FindById(int id) const
{
    for (const auto& carrier : m_items) {
        // With duplicate ids, the carrier added earliest wins.
        if (carrier->carrierId == id)
            return carrier.get();
    }
    return nullptr;
}

TOndraCarrier* TOndraCarriers::FindByType(int type) const
{
    for (const auto& carrier : m_items) {
        if (carrier->carrierType == type)
            return carrier.get();
    }
    return nullptr;
}

QStringList TOndraCarriers::FillList(int mode) const
{
    QStringList list;
    for (const auto& carrier : m_items) {
        switch (mode) {
        case 0:
            list << carrier->carrierName;
            break;
        case 1:
            list << QString::number(carrier->carrierId);
            break;
        default:
            list << QStringLiteral("%1 - %2").arg(carrier->carrierId).arg(carrier->carrierName);
        }
    }
    return list;
}

QString TOndraCarriers::DefaultFilePath()
{
    return AppFolder(QStringLiteral("Settings")) + QStringLiteral("MRCarriers.mcr");
}

void TOndraCarriers::SaveToFile()
{
    TXmlCarrier(DefaultFilePath()).Save(*this);
}

void TOndraCarriers::LoadFromFile()
{
    TXmlCarrier(DefaultFilePath()).Load(*this);
}

TOndraCarrier* TOndraCarriers::ValidateCarrier(int id, int type, QString& note) const
{
    const QString typeName = CarrierTypeName(type);
    const QString title = QString::fromLatin1(AppTitle);
    note.clear();
    // An id of 0 or below means no carrier was set, which gets its own note and is not treated as
    // a missing one.
    if (id > 0) {
        if (TOndraCarrier* carrier = FindById(id)) {
            if (carrier->carrierType == type)
                return carrier;
            note = QStringLiteral("The \"%1\" carrier set in the %2 settings is not a \"%1\" "
                                  "carrier.%3")
                       .arg(typeName, title, kCrLf);
        } else {
            note = QStringLiteral("The \"%1\" carrier set in the %2 settings%3could not be found "
                                  "on the server.%3")
                       .arg(typeName, title, kCrLf);
        }
    } else {
        note = QStringLiteral("The default \"%1\" carrier is not set by %2.%3")
                   .arg(typeName, title, kCrLf);
    }
    // Whatever the reason the id was rejected, the fallback is found the same way, so the note has
    // two parts: why, then what was chosen. For example, asking for type 3 with id 5, a type 2
    // carrier, gives the "is not a" sentence plus the selected or cannot-find sentence.
    TOndraCarrier* fallback = FindByType(type);
    if (fallback)
        note += QStringLiteral("%1 has selected the default \"%2\" carrier.").arg(title, typeName);
    else
        note += QStringLiteral("%1 cannot find an adequate \"%2\" carrier.").arg(title, typeName);
    return fallback;
}

} // namespace tarvex
