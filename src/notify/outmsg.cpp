#include "notify/outmsg.h"

#include "core/exceptions.h"
#include "core/textutils.h"

namespace tarvex {

QString OwnerKindName(int ownerKind)
{
    static const char* const names[] = {"Channel", "Filter", "User",   "Grid",
                                        "Protocol", "Alarm", "Report", "Email"};
    if (ownerKind < 0 || ownerKind > 7)
        return QString();
    return QString::fromLatin1(names[ownerKind]);
}

QString OutMsgTypeName(int kind)
{
    switch (kind) {
    case omkPage:
        return QStringLiteral("Pager");
    case omkSMS:
        return QStringLiteral("Mobile");
    case omkEmail:
        return QStringLiteral("Email");
    default:
        return QStringLiteral("Unknown");
    }
}

static QString CheckedAddress(int kind, int ownerId, const QString& address)
{
    const QString typeName = OutMsgTypeName(kind);
    if (ownerId <= 0)
        throw EVelIncompleteObject(QStringLiteral("Could not create %1 without owner").arg(typeName));
    if (address.isEmpty())
        throw EVelIncompleteObject(
            QStringLiteral("Could not create %1 without %1 id").arg(typeName));
    return address;
}

TOutMsg::TOutMsg(int kind, int ownerId, const QString& address)
    : TVelObject(OutMsgTypeName(kind)), m_kind(kind)
{
    SetName(CheckedAddress(kind, ownerId, address));
    SetId(ownerId);
    m_displayName = QStringLiteral("%1 %2").arg(TypeName(), address);
    SetFlags(true, false);
}

bool TOutMsg::Usage(int index) const
{
    if (index == 0)
        return m_filterHitOn;
    if (index == 1)
        return m_occurrenceHitOn;
    return false;
}

void TOutMsg::SetUsage(int index, bool value)
{
    if (index == 0)
        Change(m_filterHitOn, value);
    else if (index == 1)
        Change(m_occurrenceHitOn, value);
}

void TOutMsg::SetUsageBits(int bits)
{
    m_filterHitOn = (bits & 1) != 0;
    m_occurrenceHitOn = (bits & 2) != 0;
}

int TOutMsg::GetUsageBits() const { return (m_filterHitOn ? 1 : 0) | (m_occurrenceHitOn ? 2 : 0); }

void TOutMsg::SetFormatStr(const QString& text)
{
    if (SameTextAscii(text, m_formatStr))
        return;
    m_formatStr = text;
    MarkModified();
}

void TOutMsg::SetSubject(const QString& text) { Change(m_subject, text); }

void TOutMsg::Insert() {}
void TOutMsg::Update() {}
void TOutMsg::Delete() {}
void TOutMsg::Load() { SetFlags(false, false); }

void TOutMsg::CopyFrom(const TVelObject& source)
{
    const auto& other = static_cast<const TOutMsg&>(source);
    if (m_kind == omkEmail)
        SetSubject(other.m_subject);
    SetFormatStr(other.m_formatStr);
    SetUsage(0, other.m_filterHitOn);
    SetUsage(1, other.m_occurrenceHitOn);
    SetFlags(other.IsNew(), other.IsModified());
}

bool TOutMsg::Equals(const TOutMsg& other) const
{
    if (OwnerId() != other.OwnerId() || Address() != other.Address() ||
        GetUsageBits() != other.GetUsageBits() || !SameTextAscii(m_formatStr, other.m_formatStr))
        return false;
    return m_kind != omkEmail || m_subject == other.m_subject;
}

TOutMsgList::TOutMsgList(int kind, int ownerId, int ownerKind)
    : TVelObjectList(OutMsgTypeName(kind) + QLatin1Char('s')), m_kind(kind), m_ownerId(ownerId),
      m_ownerKind(ownerKind)
{
}

bool TOutMsgList::Exists(const TVelObject& object) const
{
    return FindByIdAndName(m_ownerId, object.Name()) != nullptr;
}

QString TOutMsgList::DuplicateText(const TVelObject& object) const
{
    return QStringLiteral("%1 with the %2 \"%3\" already exists")
        .arg(object.TypeName(), QStringLiteral("address"), object.Name());
}

TOutMsg* TOutMsgList::AddNew(const QString& address)
{
    auto message = std::make_unique<TOutMsg>(m_kind, m_ownerId, address);
    TOutMsg* raw = message.get();
    Add(std::move(message));
    raw->SetOwnerKind(m_ownerKind);
    return raw;
}

void TOutMsgList::CopyFrom(const TOutMsgList& source)
{
    Clear();
    for (int i = 0; i < source.Count(); ++i) {
        const TOutMsg* entry = source.Item(i);
        AddNew(entry->Address())->CopyFrom(*entry);
    }
}

bool TOutMsgList::DeleteByAddress(const QString& address, bool confirm)
{
    return Delete(FindByIdAndName(m_ownerId, address), confirm);
}

QString TOutMsgList::GetAddressesText() const
{
    if (IsEmpty())
        return QStringLiteral("None");
    QStringList addresses;
    for (int i = 0; i < Count(); ++i)
        addresses << Item(i)->Address();
    return addresses.join(QStringLiteral(", "));
}

bool TOutMsgList::Equals(const TOutMsgList& other) const
{
    if (Count() != other.Count())
        return false;
    for (int i = 0; i < Count(); ++i) {
        if (!Item(i)->Equals(*other.Item(i)))
            return false;
    }
    return true;
}

} // namespace tarvex
