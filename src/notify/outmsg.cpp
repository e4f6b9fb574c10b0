/*
 * Keeps the recipients of outgoing messages. A TOutMsg is one pager, SMS or e-mail address of an
 * owner, with a format string, a subject and two usage flags, stored through the database of its
 * list. A TOutMsgList holds the recipients of one kind for one owner, keyed by owner id and
 * address. A TRecipientLists bundles the three kinds for one owner. Create picks the class by
 * kind, and AddNew adds the message before attaching it, so a message reaches the database only
 * through a list. Name helpers and address checks serve the dialogs.
 */
#include "notify/outmsg.h"

#include "core/exceptions.h"
#include "core/textutils.h"
#include "store/dataaccess.h"

#include <algorithm>

namespace tarvex {

QString OwnerKindName(int ownerKind)
{
    // Indexed by owner kind 0..7; any other value gives an empty name.
    static const char* const names[] = {"Channel",  "Filter", "User",   "Grid",
                                        "Protocol", "Alarm",  "Report", "Email"};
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

QString OutMsgAddressLabel(int kind)
{
    switch (kind) {
    case omkPage:
        return QStringLiteral("pager id");
    case omkSMS:
        return QStringLiteral("mobile number");
    case omkEmail:
        return QStringLiteral("email address");
    default:
        return QStringLiteral("unknown");
    }
}

QString CheckEmailAddress(const QString& address)
{
    // Only looks for an '@' and a '.' anywhere, so "a.b@c" passes.
    if (address.contains(QLatin1Char('@')) && address.contains(QLatin1Char('.')))
        return QString();
    return QStringLiteral("\"%1\" is not properly formated email address").arg(address);
}

static bool IsAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

QString CheckMobileNumber(const QString& number)
{
    const bool plus = number.startsWith(QLatin1Char('+'));
    const QStringView digits = QStringView(number).mid(plus ? 1 : 0);
    // An optional leading '+' followed by ASCII digits; after a '+', at least two are needed. "5"
    // and "+41" pass, while "+4", "" and "12-34" fail.
    const bool valid =
        digits.size() >= (plus ? 2 : 1) && std::all_of(digits.begin(), digits.end(), IsAsciiDigit);
    if (valid)
        return QString();
    return QStringLiteral("\"%1\" is not properly formated mobile phone number").arg(number);
}

QString CheckOutMsgAddress(int kind, const QString& address)
{
    switch (kind) {
    case omkEmail:
        return CheckEmailAddress(address);
    case omkSMS:
        return CheckMobileNumber(address);
    default:
        return QString();
    }
}

static QString CheckedAddress(int kind, int ownerId, const QString& address)
{
    const QString typeName = OutMsgTypeName(kind);
    // An owner id of zero or less, or an empty address, raises EVelIncompleteObject, which
    // TOutMsgList::Load skips.
    if (ownerId <= 0)
        throw EVelIncompleteObject(
            QStringLiteral("Could not create %1 without owner").arg(typeName));
    if (address.isEmpty())
        throw EVelIncompleteObject(
            QStringLiteral("Could not create %1 without %1 id").arg(typeName));
    return address;
}

std::unique_ptr<TOutMsg> TOutMsg::Create(int kind, int ownerId, const QString& address)
{
    // Any kind other than SMS or e-mail, unknown ones included, gives a TPageMsg.
    switch (kind) {
    case omkSMS:
        return std::make_unique<TSMSMsg>(ownerId, address);
    case omkEmail:
        return std::make_unique<TEmailMsg>(ownerId, address);
    default:
        return std::make_unique<TPageMsg>(ownerId, address);
    }
}

TOutMsg::TOutMsg(int kind, int ownerId, const QString& address)
    : TVelObject(OutMsgTypeName(kind)), m_kind(kind)
{
    // Checked before the id is set, so an invalid owner or address throws before anything else is
    // set.
    SetName(CheckedAddress(kind, ownerId, address));
    SetId(ownerId);
    m_displayName = QStringLiteral("%1 %2").arg(TypeName(), address);
    // A new message starts as new and unmodified.
    SetFlags(true, false);
}

void TOutMsg::AttachTo(TOutMsgList* list)
{
    SetOwner(list);
}

TOutMsgList* TOutMsg::List() const
{
    return static_cast<TOutMsgList*>(Owner());
}

bool TOutMsg::Usage(int index) const
{
    // Index 0 is the filter hit and 1 the occurrence hit; other indexes read false and are ignored
    // by SetUsage.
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
    // Bit 1 is the filter hit and bit 2 the occurrence hit, so 3 sets both. The fields are
    // assigned directly, not through Change.
    m_filterHitOn = (bits & 1) != 0;
    m_occurrenceHitOn = (bits & 2) != 0;
}

int TOutMsg::GetUsageBits() const
{
    return (m_filterHitOn ? 1 : 0) | (m_occurrenceHitOn ? 2 : 0);
}

void TOutMsg::SetFormatStr(const QString& text)
{
    Change(m_formatStr, text);
}

void TOutMsg::SetSubject(const QString& text)
{
    Change(m_subject, text);
}

TDataAccess& TOutMsg::Database(const QString& action) const
{
    TOutMsgList* list = List();
    // Without a list or a database, EVelNoObject names the action, as in "Cannot store ...".
    if (!list || !list->Database())
        throw EVelNoObject(QStringLiteral("Cannot %1 %2 \"%3\" without a database")
                               .arg(action, TypeName(), Address()));
    return *list->Database();
}

TOutMsgRow TOutMsg::ToRow() const
{
    TOutMsgRow row;
    row.OwnerId = OwnerId();
    row.Address = Address();
    row.FormatStr = m_formatStr;
    row.Subject = m_subject;
    row.UsageFlag = GetUsageBits();
    return row;
}

void TOutMsg::Insert()
{
    Database(QStringLiteral("store")).InsertOutMsg(ToRow(), m_ownerKind, m_kind);
}

void TOutMsg::Update()
{
    Database(QStringLiteral("store")).UpdateOutMsg(ToRow(), m_ownerKind, m_kind);
}

void TOutMsg::Delete()
{
    Database(QStringLiteral("delete")).DeleteOutMsg(OwnerId(), Address(), m_ownerKind, m_kind);
}

void TOutMsg::Load()
{
    TOutMsgRow row;
    row.OwnerId = OwnerId();
    row.Address = Address();
    // When no row is found, the fields keep their current values.
    if (Database(QStringLiteral("load")).LoadOutMsg(row, m_ownerKind, m_kind)) {
        SetFormatStr(row.FormatStr);
        // The subject is read only for e-mail.
        if (m_kind == omkEmail)
            SetSubject(row.Subject);
        SetUsageBits(row.UsageFlag);
    }
    // Marked not new and unmodified after a load, even when no row was found.
    SetFlags(false, false);
}

void TOutMsg::CopyFrom(const TVelObject& source)
{
    const auto* other = dynamic_cast<const TOutMsg*>(&source);
    // A source of another type, or this object itself, changes nothing.
    if (!other || other == this)
        return;
    if (m_kind == omkEmail)
        SetSubject(other->m_subject);
    SetFormatStr(other->m_formatStr);
    SetUsage(0, other->m_filterHitOn);
    SetUsage(1, other->m_occurrenceHitOn);
    // The source's flags are applied last, so they replace whatever the calls above left.
    SetFlags(other->IsNew(), other->IsModified());
}

static QString YesNo(bool value)
{
    return value ? QStringLiteral("Yes") : QStringLiteral("No");
}

void TOutMsg::Describe(QStringList& lines) const
{
    lines << QStringLiteral("Message Type: ") + GetTypeName();
    lines << QStringLiteral("Owner Id: ") + QString::number(OwnerId());
    lines << QStringLiteral("Owner Type:") + OwnerKindName(m_ownerKind);
    lines << QStringLiteral("%1: %2").arg(TitleCase(OutMsgAddressLabel(m_kind)), Address());
    lines << QStringLiteral("Display Name: ") + m_displayName;
    if (m_ownerKind == okFilter) {
        lines << QStringLiteral("Filter Hit On: ") + YesNo(m_filterHitOn);
        lines << QStringLiteral("Occurrence Hit On: ") + YesNo(m_occurrenceHitOn);
    }
    lines << QStringLiteral("Format String: ");
    lines << m_formatStr;
}

bool TOutMsg::Equals(const TOutMsg& other) const
{
    if (OwnerId() != other.OwnerId() || Address() != other.Address() ||
        GetUsageBits() != other.GetUsageBits() || m_formatStr != other.m_formatStr)
        return false;
    // The subject counts only for e-mail.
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
    std::unique_ptr<TOutMsg> message = TOutMsg::Create(m_kind, m_ownerId, address);
    TOutMsg* raw = message.get();
    Add(std::move(message)); // a duplicate key frees the new definition and raises
    // Attached only after Add has accepted the message, so a refused one never points at this
    // list.
    raw->AttachTo(this);
    raw->SetOwnerKind(m_ownerKind);
    return raw;
}

void TOutMsgList::CopyFrom(const TOutMsgList& source)
{
    if (&source == this)
        return;
    // The source's entries are rebuilt from scratch in its order, each taking its flags from the
    // source.
    Clear();
    for (int i = 0; i < source.Count(); ++i) {
        const TOutMsg* entry = source.Item(i);
        AddNew(entry->Address())->CopyFrom(*entry);
    }
}

void TOutMsgList::Load(const TProgress& progress)
{
    // The base load runs before the database check.
    TVelObjectList::Load(progress);
    if (!m_db)
        throw EVelNoObject(QStringLiteral("Cannot load %1 without a database").arg(Caption()));
    QStringList addresses;
    m_db->OutMsgKeys(addresses, m_ownerId, m_ownerKind, m_kind);
    Clear();
    for (const QString& address : addresses) {
        TOutMsg* message = nullptr;
        try {
            message = AddNew(address);
        } catch (const EVelDuplicateObject&) {
            continue; // a second row whose address differs only in case: the first one wins
        } catch (const EVelIncompleteObject&) {
            continue; // a row without an address cannot be addressed again
        }
        // Rows are read one at a time, each by its own key.
        message->Load();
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

TRecipientLists::TRecipientLists(int ownerId, int ownerKind, TDataAccess* db)
    : m_email(std::make_unique<TEmailList>(ownerId, ownerKind)),
      m_page(std::make_unique<TPageList>(ownerId, ownerKind)),
      m_sms(std::make_unique<TSMSList>(ownerId, ownerKind))
{
    // All three lists share one database.
    m_email->SetDatabase(db);
    m_page->SetDatabase(db);
    m_sms->SetDatabase(db);
}

void TRecipientLists::Load()
{
    m_email->Load();
    m_page->Load();
    m_sms->Load();
}

void TRecipientLists::SaveAll()
{
    m_email->SaveAll();
    m_page->SaveAll();
    m_sms->SaveAll();
}

void TRecipientLists::CopyFrom(const TRecipientLists& source)
{
    m_email->CopyFrom(*source.m_email);
    m_page->CopyFrom(*source.m_page);
    m_sms->CopyFrom(*source.m_sms);
}

void TRecipientLists::MarkAllNew()
{
    // Every message in all three lists is marked new and unmodified.
    for (TOutMsgList* list : {static_cast<TOutMsgList*>(m_email.get()),
                              static_cast<TOutMsgList*>(m_page.get()),
                              static_cast<TOutMsgList*>(m_sms.get())}) {
        for (int i = 0; i < list->Count(); ++i)
            list->Item(i)->SetFlags(true, false);
    }
}

void TRecipientLists::Describe(QStringList& lines, bool email, bool page, bool sms) const
{
    const auto yesNo = [](bool value) { return value ? QStringLiteral("Yes") : QStringLiteral("No"); };
    lines << QStringLiteral("Email Enabled: ") + yesNo(email);
    lines << QStringLiteral("Emails: ") + m_email->GetAddressesText();
    lines << QStringLiteral("Pager Enabled: ") + yesNo(page);
    lines << QStringLiteral("Pagers: ") + m_page->GetAddressesText();
    lines << QStringLiteral("Mobile Enabled: ") + yesNo(sms);
    lines << QStringLiteral("Mobiles: ") + m_sms->GetAddressesText();
}

} // namespace tarvex
