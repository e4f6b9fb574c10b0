/*
 * Implements the page record. Each page gets a number from a process-wide atomic counter as it is
 * constructed. Clone and CreateFromRec copy only the received values. Address lists, edit and
 * occurrence settings are built on first access. FieldValue turns each name in the fixed field
 * list into its text.
 */
#include "intake/message.h"

#include "core/criteria.h"
#include "core/textutils.h"
#include "filtering/editmsg.h"
#include "filtering/occurrence.h"
#include "filtering/popalert.h"
#include "intake/intakebudget.h"
#include "notify/outmsg.h"

#include <algorithm>
#include <atomic>

namespace tarvex {

QString FilterTypeName(int filterType)
{
    switch (filterType) {
    case ftNone:
        return QStringLiteral("None");
    case ftCapcode:
        return QStringLiteral("Capcode Filter");
    case ftText:
        return QStringLiteral("Text Filter");
    case ftCombo:
        return QStringLiteral("Text and Capcode Filter");
    default:
        return QString();
    }
}

namespace {

// Atomic because messages are constructed on the receiving threads; the pre-increment in the
// constructor makes the first serial 1.
std::atomic<quint64> g_lastSerial{0}; // pages are made on the receiving threads

} // namespace

TVelMessage::TVelMessage(int channelNo, int capcode, int level, int baudRate,
                         const QString& protocol, const QString& capcodeId, const QString& msgText)
    : Serial(++g_lastSerial), ChannelNo(channelNo), Capcode(capcode), Level(level),
      BaudRate(baudRate), Protocol(protocol), CapcodeId(capcodeId), MsgText(msgText)
{
}

TVelMessage::~TVelMessage() = default;

// Makes the part from the given arguments only while it is null, then returns it; the const
// accessors reach it through the mutable members.
template <class TPart, class... TArgs>
static TPart& Part(std::unique_ptr<TPart>& part, TArgs... args)
{
    if (!part)
        part = std::make_unique<TPart>(args...);
    return *part;
}

TEmailList* TVelMessage::EmailList() const
{
    // Made with the arguments 0, 0, the same ones SwitchOn uses, when first asked for.
    return &Part(m_emailList, 0, 0);
}
TPageList* TVelMessage::PageList() const
{
    return &Part(m_pageList, 0, 0);
}
TSMSList* TVelMessage::SMSList() const
{
    return &Part(m_smsList, 0, 0);
}
TEditMsg& TVelMessage::EditMsg() const
{
    return Part(m_editMsg);
}
TOccurrence& TVelMessage::OccurrenceSettings() const
{
    return Part(m_occurrenceSettings);
}

std::unique_ptr<TVelMessage> TVelMessage::Clone(const TVelMessage& source)
{
    auto copy = std::make_unique<TVelMessage>(source.ChannelNo, source.Capcode, source.Level,
                                              source.BaudRate, source.Protocol, source.CapcodeId,
                                              source.MsgText);
    // Overwrites the number the constructor drew, so a hit shares its page's serial.
    copy->Serial = source.Serial;
    copy->Id = source.Id;
    copy->TimeReceived = source.TimeReceived;
    // Charge is not copied, so a clone holds no share of the budget; filter fields, lists and
    // popup stay at their initial values.
    copy->Store = source.Store;
    copy->Repeats = source.Repeats;
    copy->HeardOn = source.HeardOn;
    copy->RepeatKey = source.RepeatKey;
    copy->Repeat = source.Repeat;
    return copy;
}

std::unique_ptr<TVelMessage> TVelMessage::CreateFromRec(const TVelMessageRec& record)
{
    auto message = std::make_unique<TVelMessage>(record.ChannelNo, record.Capcode, record.Level,
                                                 record.BaudRate, record.Protocol, record.CapcodeId,
                                                 record.MsgText);
    // TimeReceived stays at 0, and the record's Station has no counterpart in the message.
    message->Id = record.Id;
    message->Repeats = record.Repeats;
    message->HeardOn = record.HeardOn;
    return message;
}

TVelMessageRec TVelMessage::ToRec() const
{
    // Values in TVelMessageRec's field order; Station is left empty.
    return {Id,       ChannelNo, Capcode, Level,   BaudRate, TimeReceived,
            Protocol, CapcodeId, MsgText, Repeats, HeardOn};
}

// A null source empties an existing list but keeps it and makes none. Otherwise a fresh list with
// the source's owner id and kind is filled first, and only then takes the place of the old one.
template <class TList> static void ReplaceList(std::unique_ptr<TList>& own, const TList* source)
{
    if (!source) {
        if (own)
            own->Clear();
        return;
    }
    auto fresh = std::make_unique<TList>(source->OwnerId(), source->OwnerKind());
    fresh->CopyFrom(*source);
    own = std::move(fresh);
}

void TVelMessage::SetEmailList(const TEmailList* list)
{
    ReplaceList(m_emailList, list);
}
void TVelMessage::SetPageList(const TPageList* list)
{
    ReplaceList(m_pageList, list);
}
void TVelMessage::SetSMSList(const TSMSList* list)
{
    ReplaceList(m_smsList, list);
}

// Returns early when unchanged. Turning on creates an empty list only if none exists; turning off
// keeps the list and its entries.
template <class TList> static void SwitchOn(bool& flag, bool value, std::unique_ptr<TList>& list)
{
    if (flag == value)
        return;
    flag = value;
    if (value && !list)
        list = std::make_unique<TList>(0, 0);
}

void TVelMessage::SetEmail(bool value)
{
    SwitchOn(m_email, value, m_emailList);
}
void TVelMessage::SetPage(bool value)
{
    SwitchOn(m_page, value, m_pageList);
}
void TVelMessage::SetSMS(bool value)
{
    SwitchOn(m_sms, value, m_smsList);
}

// A null popup resets the own one but keeps it. Otherwise the popup is made once with the source's
// owner id and kind and then reused, so a later source is copied over it without changing those.
void TVelMessage::SetPopAlert(const TPopAlert* popup)
{
    if (!popup) {
        if (m_popAlert)
            m_popAlert->Reset();
        return;
    }
    if (!m_popAlert)
        m_popAlert = std::make_unique<TPopAlert>(popup->OwnerId(), popup->OwnerKind());
    m_popAlert->CopyFrom(*popup);
}

void TVelMessage::SetEditMsg(const TEditMsg* edit)
{
    // A null source is ignored, leaving the part unmade or with its earlier settings.
    if (edit)
        EditMsg().CopyFrom(*edit);
}

void TVelMessage::SetOccurrenceSettings(const TOccurrence* occurrence)
{
    if (occurrence)
        OccurrenceSettings().CopyFrom(*occurrence);
}

void TVelMessage::AddMatchPosition(int position, int length)
{
    // Inserted in place: a text with many occurrences must not re-sort the list each time.
    const auto at = std::upper_bound(
        m_matchPositions.begin(), m_matchPositions.end(), position,
        [](int value, const TMatchPosition& entry) { return value < entry.Position; });
    m_matchPositions.insert(at, {position, length});
}

const TMatchPosition* TVelMessage::MatchPosition(int index) const
{
    // Also covers an empty list, where every index gives nullptr.
    if (index < 0 || index >= MatchPositionCount())
        return nullptr;
    return &m_matchPositions[static_cast<size_t>(index)];
}

QString TVelMessage::LevelText() const
{
    // Any other protocol, or a level outside 0..3, gives "N/A"; a Pocsag level of 2 gives "C".
    if (!SameTextAscii(Protocol, QStringLiteral("Pocsag")) || Level < 0 || Level > 3)
        return QStringLiteral("N/A");
    return QString(QChar('A' + Level));
}

const QStringList& TVelMessage::FieldNameList()
{
    // This order fixes the indexes FieldValue's switch uses; inserting or reordering a name shifts
    // every case after it.
    static const QStringList names = {
        QStringLiteral("Id"),
        QStringLiteral("Channel No"),
        QStringLiteral("Capcode"),
        QStringLiteral("Level"),
        QStringLiteral("Protocol"),
        QStringLiteral("Baud"),
        QStringLiteral("Capcode Id"),
        QStringLiteral("Message Text"),
        QStringLiteral("Date/Time"),
        QStringLiteral("Edited Message"),
        QStringLiteral("Filtered"),
        QStringLiteral("Filter Id"),
        QStringLiteral("Filter Type"),
        QStringLiteral("Filter Name"),
        QStringLiteral("Filter Criteria"),
        QStringLiteral("Traffic Monitor Criteria"),
        QStringLiteral("Send Email To"),
        QStringLiteral("Send Page To"),
        QStringLiteral("Send SMS To"),
    };
    return names;
}

void TVelMessage::FieldNames(QStringList& names)
{
    names = FieldNameList();
}

QString TVelMessage::FieldValue(const QString& name) const
{
    const QStringList& names = FieldNameList();
    // An unknown name leaves index at -1, which falls to the default case and returns an empty
    // text.
    int index = -1;
    for (int i = 0; i < names.size(); ++i) {
        if (SameTextAscii(names[i], name)) {
            index = i;
            break;
        }
    }
    switch (index) {
    case 0:
        return QString::number(Id);
    case 1:
        return QString::number(ChannelNo);
    case 2:
        return QString::number(Capcode);
    case 3:
        return LevelText();
    case 4:
        return Protocol;
    case 5:
        return QString::number(BaudRate);
    case 6:
        return CapcodeId;
    case 7:
        return MsgText;
    case 8:
        return VelDateTimeText(TimeReceived);
    case 9:
        // EditMsg, OccurrenceSettings and the list accessors make their part if it was never made,
        // so reading these fields can allocate, and an unmade list gives the text of an empty one.
        return EditMsg().Apply(MsgText);
    case 10:
        return Filtered ? QStringLiteral("True") : QStringLiteral("False");
    case 11:
        return QString::number(FilterId);
    case 12:
        return FilterTypeName(FilterType);
    case 13:
        return FilterName;
    case 14:
        return CriteriaForTag(FilterCriteria);
    case 15:
        // A hit carries a copy of its filter's monitor; a plain page has no filter behind it.
        return CriteriaForTag(OccurrenceSettings().GetCriteriaText(FilterId > 0));
    case 16:
        return EmailList()->GetAddressesText();
    case 17:
        return PageList()->GetAddressesText();
    case 18:
        return SMSList()->GetAddressesText();
    default:
        return QString();
    }
}

} // namespace tarvex
