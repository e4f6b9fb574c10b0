/*
 * Implements the message filters and their list. A filter tests a message by capcode range and
 * Pocsag level (TCapcodeFilter), by words in the text (TTextFilter), or by both joined with a
 * logic operation (TComboFilter). Each filter owns its pop alert, recipients, edit and occurrence
 * parts. TVelFilters::Match builds one TMatchSubject per message, whose folded text and word lists
 * are cached for every filter. It then runs each enabled filter on the message's channel and
 * collects a stamped copy for each hit. Storage goes through TDataAccess, and a filter writes its
 * own row, criteria row and part rows inside a TTransaction.
 */
#include "filtering/filter.h"

#include "core/criteria.h"
#include "core/exceptions.h"
#include "core/messageboxes.h"
#include "core/textutils.h"
#include "filtering/editmsg.h"
#include "filtering/occurrence.h"
#include "filtering/popalert.h"
#include "filtering/textsearch.h"
#include "filtering/velwave.h"
#include "intake/message.h"
#include "notify/outmsg.h"
#include "store/dataaccess.h"
#include "store/folders.h"
#include "store/transaction.h"

#include <QFileInfo>
#include <algorithm>

namespace tarvex {

namespace {

// Indexes into the default colours (see TDefaultColourSource) of a kind's fill and font.
struct TKindColours {
    int fill;
    int font;
};

// Capcode filters and any unknown type share the fill 0 and font 2 indexes.
TKindColours KindColours(int filterType)
{
    switch (filterType) {
    case ftText:
        return {1, 3};
    case ftCombo:
        return {4, 5};
    default:
        return {0, 2};
    }
}

TColor BuiltInDefaultColour(int index)
{
    static constexpr TColor colours[6] = {0xFFFF80, 0x80FFFF, 0x0000FF,
                                          0xFF0000, 0x80FF80, 0x0000FF};
    // Indexes outside the six entries read 0xFFFFFF.
    return index >= 0 && index < 6 ? colours[index] : 0xFFFFFF;
}

TColor OwnersDefaultColour(const TVelObjectList* owner, int index)
{
    // An owner that is null or not a TVelFilters falls back to the built-in colours.
    const auto* filters = dynamic_cast<const TVelFilters*>(owner);
    return filters ? filters->DefaultColour(index) : BuiltInDefaultColour(index);
}

QString CaseText(bool caseSensitive)
{
    return caseSensitive ? QStringLiteral("Case sensitive") : QStringLiteral("Case insensitive");
}

QString PartialText(bool partialMatch)
{
    return partialMatch ? QStringLiteral("Partial match") : QStringLiteral("Whole words only");
}

QString Breaks(const QString& criteria)
{
    return CriteriaWithBreaks(criteria, QStringLiteral("\r\n- "));
}

QString DefaultSoundFile()
{
    // A missing default sound file gives an empty path, so a new filter never starts with a path
    // to an absent file.
    const QString path = DefaultAlertSoundPath();
    return QFileInfo::exists(path) ? path : QString();
}

// One row shape serves all three kinds; each kind's Insert, Update and Load passes it to its own
// table call.
TFilterCriteriaRow CriteriaRow(const TVelFilter& filter)
{
    TFilterCriteriaRow row;
    row.FilterId = filter.Id();
    row.LogicOperation = filter.LogicOperation();
    row.RangeType = filter.RangeType();
    row.RangeFrom = filter.RangeFrom();
    row.RangeTo = filter.RangeTo();
    row.PocsagLevels = filter.PocsagLevels();
    row.SearchType = filter.SearchType();
    row.CaseSensitive = filter.CaseSensitive();
    row.PartialMatch = filter.PartialMatch();
    row.SearchText = filter.SearchText();
    return row;
}

} // namespace

QString LogicOperationText(int operation)
{
    switch (operation) {
    case loAnd:
        return QStringLiteral("AND");
    case loOr:
        return QStringLiteral("OR");
    case loEitherOr:
        return QStringLiteral("EITHER-OR");
    default:
        return QString();
    }
}

QString YesNo(bool value)
{
    return value ? QStringLiteral("Yes") : QStringLiteral("No");
}

TMatchSubject::TMatchSubject(const TVelMessage& message)
    : m_message(message), m_isPocsag(SameTextAscii(message.Protocol, QStringLiteral("Pocsag")))
{
}

const QString& TMatchSubject::FoldedText() const
{
    // The upper-cased text is built on first use and kept, so every filter tested against the same
    // subject reuses it.
    if (!m_folded)
        m_folded = AsciiUpper(m_message.MsgText);
    return *m_folded;
}

bool TMatchSubject::HasWholeWord(const QString& word, bool folded) const
{
    // Folded and unfolded word lists are cached apart. The views point into the message text or
    // the cached folded text, so the subject must not outlive the message it wraps.
    std::optional<std::vector<QStringView>>& words = folded ? m_foldedWords : m_words;
    if (!words)
        words = PlainWordsOf(folded ? FoldedText() : m_message.MsgText);
    return HasPlainWord(*words, word);
}

TColor TVelFilter::DefaultFilterColour(int filterType, const TVelObjectList* owner)
{
    return OwnersDefaultColour(owner, KindColours(filterType).fill);
}

TColor TVelFilter::DefaultTextColour(int filterType, const TVelObjectList* owner)
{
    return OwnersDefaultColour(owner, KindColours(filterType).font);
}

// The owner is cast to TVelFilters and asked for its Database, so it must be a non-null
// TVelFilters. Colours come from that owner's defaults for the filter type.
TVelFilter::TVelFilter(unsigned char filterType, int id, TVelObjectList* owner)
    : TVelObjectId(QStringLiteral("filter"), id, owner), m_filterType(filterType),
      m_filterColor(DefaultFilterColour(filterType, owner)),
      m_textColor(DefaultTextColour(filterType, owner)), m_soundFile(DefaultSoundFile()),
      m_popAlert(std::make_unique<TPopAlert>(id, okFilter)),
      m_recipients(std::make_unique<TRecipientLists>(id, okFilter,
                                                     static_cast<TVelFilters*>(owner)->Database())),
      m_editMsg(std::make_unique<TEditMsg>(id)),
      m_occurrenceSettings(std::make_unique<TOccurrence>(id))
{
}

TVelFilter::~TVelFilter() = default;

std::vector<TDateTime> TVelFilter::HitTimes() const
{
    return m_hitTimes.Times();
}

bool* TVelFilter::SwitchField(int index)
{
    // The array order sets the index meaning for Flag and SetFlag. Indexes outside 0..6 give null,
    // which reads false and writes nothing.
    bool* const fields[] = {&m_enabled,      &m_page,          &m_email,       &m_sms,
                            &m_alertSoundOn, &m_caseSensitive, &m_partialMatch};
    return index >= 0 && index < int(std::size(fields)) ? fields[index] : nullptr;
}

bool TVelFilter::Flag(int index) const
{
    // The const_cast only reuses the lookup; nothing is written through it.
    const bool* field = const_cast<TVelFilter*>(this)->SwitchField(index);
    return field && *field;
}

void TVelFilter::SetFlag(int index, bool value)
{
    if (bool* field = SwitchField(index))
        Change(*field, value);
}

void TVelFilter::SetChannels(int bits)
{
    Change(m_channels, bits);
}

TColor TVelFilter::Colour(int index) const
{
    // Index 0 is the fill and 1 the text colour; any other reads 0xFFFFFF.
    return index == 0 ? m_filterColor : index == 1 ? m_textColor : 0xFFFFFF;
}

void TVelFilter::SetColour(int index, TColor colour)
{
    if (index == 0)
        Change(m_filterColor, colour);
    else if (index == 1)
        Change(m_textColor, colour);
}

void TVelFilter::SetRangeType(int rangeType)
{
    Change(m_rangeType, rangeType);
}

void TVelFilter::SetCapcodeCriteria(int levels, int from, int to)
{
    // The three values are compared and stored together, so the filter is marked modified once at
    // most.
    if (levels == m_pocsagLevels && from == m_rangeFrom && to == m_rangeTo)
        return;
    m_pocsagLevels = levels;
    m_rangeFrom = from;
    m_rangeTo = to;
    MarkModified();
}

void TVelFilter::SetSearchText(const QString& text)
{
    Change(m_searchText, text);
    // The word lists are rebuilt after either the text or the type changes, so LoadCriteria's
    // order of calls still ends with lists matching both.
    RebuildSearchWords();
}

void TVelFilter::SetSearchType(int searchType)
{
    Change(m_searchType, searchType);
    RebuildSearchWords();
}

void TVelFilter::RebuildSearchWords()
{
    // Exact phrase: the whole text, spaces and punctuation included, is the one word.
    m_searchWords =
        m_searchType == stExactPhrase ? QStringList(m_searchText) : SearchWords(m_searchText);
    // m_searchWords, m_foldedWords and m_plainWords stay parallel: entry i of each describes the
    // same word.
    m_foldedWords.clear();
    m_plainWords.clear();
    for (const QString& word : m_searchWords) {
        m_foldedWords << AsciiUpper(word);
        m_plainWords.push_back(IsPlainWord(word));
    }
}

void TVelFilter::SetLogicOperation(int operation)
{
    Change(m_logicOperation, operation);
}

void TVelFilter::SetOccurrence(bool on)
{
    Change(m_occurrence, on);
    // Switching occurrence off also drops the hit times recorded so far.
    if (!on)
        m_hitTimes.Clear();
}

bool TVelFilter::SetSoundFile(const QString& path)
{
    // Exact comparison: on Linux two paths differing in case are two files.
    if (path == m_soundFile)
        return true;
    // On a problem the error is shown, the stored path stays as it was and false is returned.
    const QString problem = TVelWave::CheckSoundFile(path);
    if (!problem.isEmpty()) {
        MessageBoxes().Error(QStringLiteral("%1 for filter \"%2\"").arg(problem, Name()));
        return false;
    }
    m_soundFile = path;
    MarkModified();
    return true;
}

bool TVelFilter::IsChannelOn(int channelNo) const
{
    // Channels 1..32 map to bits 0..31. Example: m_channels 5 sets bits 0 and 2, so channels 1 and
    // 3 are on.
    if (channelNo < 1 || channelNo > 32)
        return false;
    return (static_cast<unsigned>(m_channels) >> (channelNo - 1)) & 1u;
}

QString TVelFilter::GetChannelsText() const
{
    QStringList numbers;
    for (int channel = 1; channel <= 32; ++channel) {
        if (IsChannelOn(channel))
            numbers << QString::number(channel);
    }
    // Example: channels 1 and 3 on gives "1, 3"; none gives "None".
    return numbers.isEmpty() ? QStringLiteral("None") : numbers.join(QStringLiteral(", "));
}

QString TVelFilter::GetLevelsText() const
{
    // Only bits 0..3 are shown, as A..D. Example: 5 gives "A/C"; zero or a negative mask gives
    // "None".
    if (m_pocsagLevels <= 0)
        return QStringLiteral("None");
    QStringList letters;
    for (int level = 0; level < 4; ++level) {
        if (m_pocsagLevels & (1 << level))
            letters << QString(QChar('A' + level));
    }
    return letters.join(QLatin1Char('/'));
}

QString TVelFilter::GetTypeText() const
{
    return FilterTypeName(m_filterType);
}

bool TVelFilter::HasDefaultColours() const
{
    // This compares against the owner's current defaults. CopyFrom uses it so that a source still
    // on default colours leaves the target on its own kind's defaults.
    return m_filterColor == DefaultFilterColour(m_filterType, Owner()) &&
           m_textColor == DefaultTextColour(m_filterType, Owner());
}

bool TVelFilter::CapcodeTest(const TMatchSubject& subject) const
{
    const TVelMessage& message = subject.Message();
    // The level mask applies only to Pocsag messages and only when non-zero. Bit n admits level n,
    // so mask 5 admits levels 0 and 2. Levels outside 0..31 fail.
    if (subject.IsPocsag() && m_pocsagLevels != 0) {
        const int level = message.Level;
        if (level < 0 || level >= 32 || !((static_cast<unsigned>(m_pocsagLevels) >> level) & 1u))
            return false;
    }
    const int capcode = message.Capcode;
    // Greater and Smaller include m_rangeFrom itself: from 100 admits capcode 100 in both. An
    // unknown range type never matches.
    switch (m_rangeType) {
    case rtSingle:
        return capcode == m_rangeFrom;
    case rtRange:
        return m_rangeFrom <= capcode && capcode <= m_rangeTo;
    case rtGreater:
        return capcode >= m_rangeFrom;
    case rtSmaller:
        return capcode <= m_rangeFrom;
    default:
        return false;
    }
}

bool TVelFilter::TextTest(const TMatchSubject& subject, TVelMessage* record) const
{
    // An empty search text never matches, whatever the search type.
    if (m_searchText.isEmpty())
        return false;
    // Case-insensitive search compares the folded text with the folded words, so both sides are
    // upper-cased alike.
    const QString& text = m_caseSensitive ? subject.Message().MsgText : subject.FoldedText();
    const QStringList& words = m_caseSensitive ? m_searchWords : m_foldedWords;
    // Records every counting occurrence of the word, or only looks for one when there is
    // nowhere to record; how many were found.
    const auto find = [&](qsizetype index) {
        const QString& word = words[index];
        // With nothing to record, a whole-word search for a plain word uses the subject's cached
        // word list instead of scanning.
        if (!record && !m_partialMatch && m_plainWords[size_t(index)])
            return subject.HasWholeWord(word, !m_caseSensitive) ? 1 : 0;
        int count = 0;
        for (qsizetype at = NextOccurrence(text, word, 0, m_partialMatch); at >= 0;
             at = NextOccurrence(text, word, at + word.size(), m_partialMatch)) {
            ++count;
            if (!record)
                break;
            record->AddMatchPosition(int(at) + 1, int(word.size()));
        }
        return count;
    };
    switch (m_searchType) {
    // When recording, every word is scanned so all positions are kept; otherwise the first hit
    // returns.
    case stAnyWord: {
        int found = 0;
        for (qsizetype i = 0; i < words.size(); ++i) {
            found += find(i);
            if (found > 0 && !record)
                return true;
        }
        return found > 0;
    }
    case stAllWords:
        for (qsizetype i = 0; i < words.size(); ++i) {
            if (find(i) == 0) {
                // A missing word clears the positions recorded so far, so a failed message carries
                // none.
                if (record)
                    record->ClearMatchPositions();
                return false;
            }
        }
        // An empty word list never matches.
        return !words.isEmpty();
    case stExactPhrase:
        // Exact phrase keeps the whole text as word 0.
        return !words.isEmpty() && find(0) > 0;
    default:
        return false;
    }
}

bool TVelFilter::RecordHit(const TVelMessage& message)
{
    return m_occurrenceSettings->RecordHit(m_hitTimes, message.TimeReceived);
}

bool TVelFilter::MarkResult(TVelMessage& message, const QString& criteriaText) const
{
    // The message itself is the record, so its match positions are filled in as it is tested.
    if (!Test(TMatchSubject(message), &message))
        return false;
    message.FilterType = m_filterType;
    message.Filtered = true;
    message.FilterName = Name();
    message.FilterId = Id();
    message.FilterCriteria = criteriaText;
    message.FilterColor = m_filterColor;
    message.TextColor = m_textColor;
    return true;
}

bool TVelFilter::Match(TVelMessage& message, bool recordHit)
{
    // The criteria text comes from the kind's own GetCriteriaText and is built for each hit.
    if (!MarkResult(message, GetCriteriaText()))
        return false;
    message.SoundFile = m_soundFile;
    message.AlertSoundOn = m_alertSoundOn;
    message.SetPopAlert(m_popAlert.get());
    message.SetEmail(m_email);
    message.SetEmailList(&m_recipients->Email());
    message.SetPage(m_page);
    message.SetPageList(&m_recipients->Page());
    message.SetSMS(m_sms);
    message.SetSMSList(&m_recipients->SMS());
    message.SetEditMsg(m_editMsg.get());
    message.Occurrence = m_occurrence;
    message.SetOccurrenceSettings(m_occurrenceSettings.get());
    // A hit time is recorded only when occurrence is on and the caller asks. Otherwise
    // OccurrenceHit keeps whatever value the message already had.
    if (m_occurrence && recordHit)
        message.OccurrenceHit = RecordHit(message);
    return true;
}

TDataAccess& TVelFilter::Db() const
{
    // The owner is cast to TVelFilters here, as in the constructor.
    return RequireDatabase(static_cast<TVelFilters*>(Owner())->Database(),
                           QStringLiteral("Filter \"%1\"").arg(Name()));
}

// These are the columns common to every kind; the criteria go to a separate row per kind.
static TFilterRow CommonRow(const TVelFilter& filter)
{
    TFilterRow row;
    row.FilterId = filter.Id();
    row.FilterName = filter.Name();
    row.FilterType = filter.FilterType();
    row.Enabled = filter.Enabled();
    row.Channels = filter.Channels();
    row.Page = filter.Page();
    row.Email = filter.Email();
    row.SMS = filter.SMS();
    row.FilterColor = filter.FilterColor();
    row.TextColor = filter.TextColor();
    row.Occurrence = filter.Occurrence();
    row.AlertSoundOn = filter.AlertSoundOn();
    row.SoundFile = filter.SoundFile();
    return row;
}

void TVelFilter::Insert()
{
    TDataAccess& db = Db();
    TTransaction transaction(db);
    db.InsertFilter(CommonRow(*this));
    InsertCriteria(db);
    // Commit is reached only after both writes return, so a throw from either skips it.
    transaction.Commit();
}

void TVelFilter::Update()
{
    TDataAccess& db = Db();
    TTransaction transaction(db);
    db.UpdateFilter(CommonRow(*this));
    UpdateCriteria(db);
    transaction.Commit();
}

void TVelFilter::Delete()
{
    Db().DeleteFilter(Id());
}

void TVelFilter::Save()
{
    TDataAccess& db = Db();
    TTransaction transaction(db);
    // The base save and each part's save run inside the one transaction.
    TVelObjectId::Save();
    m_popAlert->Save(db);
    m_recipients->SaveAll();
    m_editMsg->Save(db);
    m_occurrenceSettings->Save(db);
    transaction.Commit();
}

void TVelFilter::Load()
{
    TDataAccess& db = Db();
    TFilterRow row;
    row.FilterId = Id();
    // Without a filter row the constructor defaults remain. SetSoundFile may reject the stored
    // path and keep the default one.
    if (db.LoadFilter(row)) {
        SetName(row.FilterName);
        SetFlag(fsEnabled, row.Enabled);
        SetChannels(row.Channels);
        SetFlag(fsPage, row.Page);
        SetFlag(fsEmail, row.Email);
        SetFlag(fsSMS, row.SMS);
        SetColour(0, row.FilterColor);
        SetColour(1, row.TextColor);
        SetOccurrence(row.Occurrence);
        SetFlag(fsAlertSoundOn, row.AlertSoundOn);
        SetSoundFile(row.SoundFile);
    }
    // Each part is saved after loading, so a missing part row is created with defaults.
    TTransaction transaction(db);
    m_recipients->Load();
    m_editMsg->Load(db);
    m_editMsg->Save(db);
    m_occurrenceSettings->Load(db);
    m_occurrenceSettings->Save(db);
    m_popAlert->Load(db);
    m_popAlert->Save(db);
    transaction.Commit();
    // Criteria load outside the transaction, after the parts.
    LoadCriteria(db);
    SetFlags(false, false);
}

void TVelFilter::CopyFrom(const TVelObject& object)
{
    // Any object that is not a TVelFilter is refused with EVelNoObject.
    const auto* source = dynamic_cast<const TVelFilter*>(&object);
    if (!source)
        throw EVelNoObject(QStringLiteral("Cannot copy from empty object"));
    SetName(source->Name());
    SetFlag(fsEnabled, source->m_enabled);
    SetFlag(fsPage, source->m_page);
    SetFlag(fsEmail, source->m_email);
    SetFlag(fsSMS, source->m_sms);
    SetOccurrence(source->m_occurrence);
    SetFlag(fsAlertSoundOn, source->m_alertSoundOn);
    SetChannels(source->m_channels);
    if (!source->HasDefaultColours()) {
        SetColour(0, source->m_filterColor);
        SetColour(1, source->m_textColor);
    }
    // If the source's sound file fails the check, this filter keeps its own path.
    SetSoundFile(source->m_soundFile);
    m_editMsg->CopyFrom(*source->m_editMsg);
    m_popAlert->CopyFrom(*source->m_popAlert);
    m_recipients->CopyFrom(*source->m_recipients);
    m_occurrenceSettings->CopyFrom(*source->m_occurrenceSettings);
    // All criteria fields live in TVelFilter, so a kind can copy from another kind; ChangeType
    // relies on this to carry settings across.
    CopyCriteria(*source);
}

void TVelFilter::Describe(QStringList& lines) const
{
    TVelObjectId::Describe(lines);
    lines << QStringLiteral("Filter Type: ") + GetTypeText();
    lines << QStringLiteral("Enabled: ") + YesNo(m_enabled);
    lines << QStringLiteral("Filter Criteria:") + Breaks(GetCriteriaText());
    lines << QStringLiteral("Channels Enabled: ") + GetChannelsText();
    lines << QStringLiteral("Alert Sound Enabled: ") + YesNo(m_alertSoundOn);
    lines << QStringLiteral("Alert File: ") + m_soundFile;
    m_recipients->Describe(lines, m_email, m_page, m_sms);
    lines << QStringLiteral("Popup Enabled: ") + YesNo(m_popAlert->Enabled());
    lines << QStringLiteral("Traffic Monitor Enabled: ") + YesNo(m_occurrence);
    lines << QStringLiteral("Traffic Monitor Criteria:") +
                 Breaks(m_occurrenceSettings->GetCriteriaText(true));
    lines << QStringLiteral("Edited Message Criteria:") + Breaks(m_editMsg->GetCriteriaText());
}

// Capcode filter.

static QString CapcodeText(int rangeType, int from, int to, bool forCombo)
{
    switch (rangeType) {
    case rtSingle:
        return QStringLiteral("Capcode single  %1").arg(from);
    case rtRange:
        return QStringLiteral("Capcode range from %1 to %2").arg(from).arg(to);
    case rtGreater:
        return (forCombo ? QStringLiteral("Capcode greater than %1")
                         : QStringLiteral("Capcode greater then %1"))
            .arg(from);
    case rtSmaller:
        return (forCombo ? QStringLiteral("Capcode smaller %1")
                         : QStringLiteral("Capcode smaller then %1"))
            .arg(from);
    default:
        return QString();
    }
}

QString TCapcodeFilter::GetCriteriaText() const
{
    QString text = CapcodeText(RangeType(), RangeFrom(), RangeTo(), false);
    // The item marker is added only when the range type gave text.
    if (!text.isEmpty())
        text.prepend(ItemMarker);
    return QStringLiteral("%1 / Pocsag levels (%2)").arg(text, GetLevelsText());
}

void TCapcodeFilter::InsertCriteria(TDataAccess& db) const
{
    db.InsertCapcodeFilter(CriteriaRow(*this));
}
void TCapcodeFilter::UpdateCriteria(TDataAccess& db) const
{
    db.UpdateCapcodeFilter(CriteriaRow(*this));
}

void TCapcodeFilter::LoadCriteria(TDataAccess& db)
{
    TFilterCriteriaRow row;
    row.FilterId = Id();
    if (!db.LoadCapcodeFilter(row))
        return;
    SetRangeType(row.RangeType);
    SetCapcodeCriteria(row.PocsagLevels, row.RangeFrom, row.RangeTo);
}

void TCapcodeFilter::CopyCriteria(const TVelFilter& source)
{
    SetRangeType(source.RangeType());
    SetCapcodeCriteria(source.PocsagLevels(), source.RangeFrom(), source.RangeTo());
}

// Text filter.

QString TTextFilter::GetCriteriaText() const
{
    // Example form: marker, then "Case insensitive search for "fire"/…/Whole words only".
    return QStringLiteral("%1%2 search for \"%3\"/%4/%5")
        .arg(ItemMarker, CaseText(CaseSensitive()), SearchText(), SearchTypeText(SearchType()),
             PartialText(PartialMatch()));
}

void TTextFilter::InsertCriteria(TDataAccess& db) const
{
    db.InsertTextFilter(CriteriaRow(*this));
}
void TTextFilter::UpdateCriteria(TDataAccess& db) const
{
    db.UpdateTextFilter(CriteriaRow(*this));
}

void TTextFilter::LoadCriteria(TDataAccess& db)
{
    TFilterCriteriaRow row;
    row.FilterId = Id();
    if (!db.LoadTextFilter(row))
        return;
    // The search type is set before the text; each call rebuilds the word lists, and the last call
    // leaves them matching both.
    SetSearchType(row.SearchType);
    SetCaseSensitive(row.CaseSensitive);
    SetPartialMatch(row.PartialMatch);
    SetSearchText(row.SearchText);
}

void TTextFilter::CopyCriteria(const TVelFilter& source)
{
    SetSearchType(source.SearchType());
    SetCaseSensitive(source.CaseSensitive());
    SetPartialMatch(source.PartialMatch());
    SetSearchText(source.SearchText());
}

// Combined filter.

bool TComboFilter::Test(const TMatchSubject& subject, TVelMessage* record) const
{
    const bool capcode = CapcodeTest(subject);
    // Without recording the result may be decided by the capcode alone. OR with capcode true
    // returns true, and AND with capcode false returns false. EITHER-OR always needs the text
    // part.
    if (!record) {
        if (LogicOperation() == loOr && capcode)
            return true;
        if (LogicOperation() != loOr && LogicOperation() != loEitherOr && !capcode)
            return false;
    }
    // When recording, both parts always run, so the text part's positions are recorded
    // whatever the capcode part gave.
    const bool text = TextTest(subject, record);
    switch (LogicOperation()) {
    case loOr:
        return capcode || text;
    case loEitherOr:
        // EITHER-OR holds when exactly one part matches.
        return capcode != text;
    default:
        // Any other operation, loAnd included, is treated as AND, matching the early exit above.
        return capcode && text;
    }
}

QString TComboFilter::GetCriteriaText() const
{
    const QString capcode =
        QStringLiteral("%1 / Pocsag levels (%2)")
            .arg(CapcodeText(RangeType(), RangeFrom(), RangeTo(), true), GetLevelsText());
    return ItemMarker + capcode + SubItemMarker + LogicOperationText(LogicOperation()) +
           SubItemMarker +
           QStringLiteral("%1 search for \"%2\"/%3/%4")
               .arg(CaseText(CaseSensitive()), SearchText(), SearchTypeText(SearchType()),
                    PartialText(PartialMatch()));
}

void TComboFilter::InsertCriteria(TDataAccess& db) const
{
    db.InsertComboFilter(CriteriaRow(*this));
}
void TComboFilter::UpdateCriteria(TDataAccess& db) const
{
    db.UpdateComboFilter(CriteriaRow(*this));
}

void TComboFilter::LoadCriteria(TDataAccess& db)
{
    TFilterCriteriaRow row;
    row.FilterId = Id();
    if (!db.LoadComboFilter(row))
        return;
    SetLogicOperation(row.LogicOperation);
    SetRangeType(row.RangeType);
    SetCapcodeCriteria(row.PocsagLevels, row.RangeFrom, row.RangeTo);
    SetSearchType(row.SearchType);
    SetCaseSensitive(row.CaseSensitive);
    SetPartialMatch(row.PartialMatch);
    SetSearchText(row.SearchText);
}

void TComboFilter::CopyCriteria(const TVelFilter& source)
{
    SetRangeType(source.RangeType());
    SetCapcodeCriteria(source.PocsagLevels(), source.RangeFrom(), source.RangeTo());
    SetSearchType(source.SearchType());
    SetCaseSensitive(source.CaseSensitive());
    SetPartialMatch(source.PartialMatch());
    SetSearchText(source.SearchText());
    SetLogicOperation(source.LogicOperation());
}

// The list.

TVelFilters::TVelFilters(TDataAccess* db) : TVelObjectListId(QStringLiteral("Filters")), m_db(db) {}

TColor TVelFilters::DefaultColour(int index) const
{
    // Without a colour source the built-in table is used.
    return m_colourSource ? m_colourSource(index) : BuiltInDefaultColour(index);
}

std::unique_ptr<TVelFilter> TVelFilters::Make(int id, int filterType, TVelObjectList* owner)
{
    // An unknown type makes no object.
    switch (filterType) {
    case ftCapcode:
        return std::make_unique<TCapcodeFilter>(id, owner);
    case ftText:
        return std::make_unique<TTextFilter>(id, owner);
    case ftCombo:
        return std::make_unique<TComboFilter>(id, owner);
    default:
        return nullptr;
    }
}

TVelFilter* TVelFilters::AddNew(int id, int filterType)
{
    // Types outside ftCapcode..ftCombo add nothing and return null.
    if (filterType < ftCapcode || filterType > ftCombo)
        return nullptr;
    return static_cast<TVelFilter*>(TVelObjectListId::AddNew(
        id, [filterType](int key, TVelObjectList* owner) -> std::unique_ptr<TVelObject> {
            return Make(key, filterType, owner);
        }));
}

void TVelFilters::ChangeType(TVelFilter*& filter, int filterType)
{
    // A null filter or the same type changes nothing.
    if (!filter || filter->FilterType() == filterType)
        return;
    std::unique_ptr<TVelFilter> replacement = Make(filter->Id(), filterType, this);
    if (!replacement)
        return;
    replacement->CopyFrom(*filter);
    // The recipients are marked new so the replacement's Save inserts them rather than updating
    // rows Delete removed.
    replacement->Recipients().MarkAllNew();

    // The stored rows change first, in one transaction, and the list only once they are
    // committed: a failed insert leaves both the database and the list as they were.
    if (m_db) {
        TTransaction transaction(*m_db);
        filter->Delete();
        replacement->Save();
        transaction.Commit();
    }
    // The caller's pointer is moved to the replacement, which keeps the old id.
    Remove(filter);
    TVelFilter* added = replacement.get();
    Add(std::move(replacement));
    filter = added;
}

int TVelFilters::CountOf(int filterType) const
{
    // Type 0 counts every filter; other unknown types return -1.
    if (filterType == 0)
        return Count();
    if (filterType < ftCapcode || filterType > ftCombo)
        return -1;
    int count = 0;
    for (int i = 0; i < Count(); ++i) {
        if (Filter(i)->FilterType() == filterType)
            ++count;
    }
    return count;
}

bool TVelFilters::Match(const TVelMessage& message,
                        std::vector<std::unique_ptr<TVelMessage>>& hits, bool recordHits) const
{
    hits.clear();
    // The read lock is held for the whole loop over the list.
    TReadLock lock(*this);
    const TMatchSubject subject(message);
    for (int i = 0; i < Count(); ++i) {
        TVelFilter* filter = Filter(i);
        // Disabled filters and filters whose channel bit is off for this message are never tested.
        if (!filter->Enabled() || !filter->IsChannelOn(message.ChannelNo))
            continue;
        // A quick look first, so that only hits are copied; the copy is then tested again,
        // recording the match positions, and stamped.
        if (!filter->Passes(subject))
            continue;
        // Each hit gets its own clone, so one message can yield several hits, one per matching
        // filter.
        std::unique_ptr<TVelMessage> copy = TVelMessage::Clone(message);
        if (filter->Match(*copy, recordHits))
            hits.push_back(std::move(copy));
    }
    return !hits.empty();
}

void TVelFilters::SortBy(int field, int direction)
{
    // Only direction 1 sorts ascending; any other value sorts descending.
    const bool ascending = direction == 1;
    Sort([field, ascending](const TVelObject& a, const TVelObject& b) {
        const auto& fa = static_cast<const TVelFilter&>(a);
        const auto& fb = static_cast<const TVelFilter&>(b);
        int order = 0;
        // Field 1 sorts by ASCII-lower-cased name, 2 by type, anything else by id. The id form
        // gives -1, 0 or 1 without subtracting.
        if (field == 1)
            order = QString::compare(AsciiLower(fa.Name()), AsciiLower(fb.Name()));
        else if (field == 2)
            order = int(fa.FilterType()) - int(fb.FilterType());
        else
            order = (fa.Id() > fb.Id()) - (fa.Id() < fb.Id());
        // Equal keys compare false in both directions, keeping the comparison a strict ordering.
        return ascending ? order < 0 : order > 0;
    });
}

void TVelFilters::Load(const TProgress& progress)
{
    // The base list load runs first; without a database nothing more is read.
    TVelObjectList::Load(progress);
    if (!m_db)
        return;
    QStringList keys;
    m_db->FilterKeys(keys);
    for (const QString& key : keys) {
        // Keys have the form "id=type": "12=2" gives id 12 and type 2. Keys that are malformed or
        // have an unknown type are skipped.
        const QStringList parts = key.split(QLatin1Char('='));
        if (parts.size() != 2)
            continue;
        bool idOk = false;
        bool typeOk = false;
        const int id = parts[0].toInt(&idOk);
        const int type = parts[1].toInt(&typeOk);
        if (!idOk || !typeOk)
            continue;
        if (TVelFilter* filter = AddNew(id, type))
            filter->Load();
    }
}

} // namespace tarvex
