#pragma once
// User filters that pick pages out of the traffic: by capcode (optionally by POCSAG level), by
// words in the text, or by both joined with a logical operator. A matching filter stamps a
// copy of the page (a hit) with everything its alerts need. The system owns one TVelFilters;
// channel threads match under its shared lock, the window edits under its exclusive lock.

#include "core/colors.h"
#include "core/datetime.h"
#include "core/object.h"
#include "filtering/occurrence.h"
#include "notify/outmsg.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tarvex {

class TDataAccess;
class TVelMessage;
class TPopAlert;
class TEditMsg;

enum TRangeType { rtSingle = 0, rtRange = 1, rtGreater = 2, rtSmaller = 3 };
enum TLogicOperation { loAnd = 0, loOr = 1, loEitherOr = 2 };
enum TFilterSwitch {
    fsEnabled = 0,
    fsPage = 1,
    fsEmail = 2,
    fsSMS = 3,
    fsAlertSoundOn = 4,
    fsCaseSensitive = 5,
    fsPartialMatch = 6
};

QString LogicOperationText(int operation);
QString YesNo(bool value);

// A received message as one pass of the filter list looks at it: what every filter would
// otherwise work out again (the protocol test, the upper-cased text) is worked out once.
class TMatchSubject {
public:
    // The message is not owned and must outlive the subject.
    explicit TMatchSubject(const TVelMessage& message);
    const TVelMessage& Message() const { return m_message; }
    bool IsPocsag() const { return m_isPocsag; }
    // The text with the ASCII letters in upper case, made on first use.
    const QString& FoldedText() const;
    // Whether the text (or the folded text) holds the word, which must be a plain word
    // (IsPlainWord), as a whole word.
    bool HasWholeWord(const QString& word, bool folded) const;

private:
    const TVelMessage& m_message;
    bool m_isPocsag;
    mutable std::optional<QString> m_folded;
    mutable std::optional<std::vector<QStringView>> m_words;
    mutable std::optional<std::vector<QStringView>> m_foldedWords;
};

class TVelFilter : public TVelObjectId {
public:
    ~TVelFilter() override;

    unsigned char FilterType() const { return m_filterType; }
    bool Enabled() const { return m_enabled; }
    bool Page() const { return m_page; }
    bool Email() const { return m_email; }
    bool SMS() const { return m_sms; }
    bool AlertSoundOn() const { return m_alertSoundOn; }
    bool Occurrence() const { return m_occurrence; }
    bool CaseSensitive() const { return m_caseSensitive; }
    bool PartialMatch() const { return m_partialMatch; }
    int Channels() const { return m_channels; }
    TColor FilterColor() const { return m_filterColor; }
    TColor TextColor() const { return m_textColor; }
    const QString& SoundFile() const { return m_soundFile; }
    int RangeType() const { return m_rangeType; }
    int PocsagLevels() const { return m_pocsagLevels; }
    int RangeFrom() const { return m_rangeFrom; }
    int RangeTo() const { return m_rangeTo; }
    int SearchType() const { return m_searchType; }
    int LogicOperation() const { return m_logicOperation; }
    const QString& SearchText() const { return m_searchText; }

    TPopAlert& PopAlert() const { return *m_popAlert; }
    TEmailList& EmailList() const { return m_recipients->Email(); }
    TPageList& PageList() const { return m_recipients->Page(); }
    TSMSList& SMSList() const { return m_recipients->SMS(); }
    TRecipientLists& Recipients() const { return *m_recipients; }
    TEditMsg& EditMsg() const { return *m_editMsg; }
    TOccurrence& OccurrenceSettings() const { return *m_occurrenceSettings; }
    // A copy of the traffic monitor's hit history, newest first.
    std::vector<TDateTime> HitTimes() const;

    // Index 0..6 as TFilterSwitch; other indexes read false and write nothing.
    bool Flag(int index) const;
    void SetFlag(int index, bool value);
    void SetChannels(int bits);
    // Index 0 FilterColor, 1 TextColor; other indexes read 0xFFFFFF.
    TColor Colour(int index) const;
    void SetColour(int index, TColor colour);
    void SetRangeType(int rangeType);
    void SetCapcodeCriteria(int levels, int from, int to);
    void SetSearchText(const QString& text);
    void SetSearchType(int searchType);
    void SetLogicOperation(int operation);
    // Switching the traffic monitor off empties the hit history.
    void SetOccurrence(bool on);
    // Checks the file; on failure shows the reason in the error box and keeps the old path.
    // Returns whether the path was taken (or was already the current one).
    bool SetSoundFile(const QString& path);

    bool IsChannelOn(int channelNo) const;
    QString GetChannelsText() const;
    QString GetLevelsText() const;
    QString GetTypeText() const;
    bool HasDefaultColours() const;

    // Tests the message and, on success, stamps it as a hit of this filter.
    // Stamps the message as this filter's hit. `recordHit` false leaves the traffic monitor's
    // history alone (a stored message shown again is not new traffic).
    bool Match(TVelMessage& message, bool recordHit = true);
    // Tests the message and, on success, records the match positions and stamps only the
    // filter's kind, name, id, colours and the given criteria text: results of a stored
    // query carry no alerts, and a run over many messages shares one criteria text.
    bool MarkResult(TVelMessage& message, const QString& criteriaText) const;
    // Whether Match would succeed, without recording or stamping anything.
    bool Passes(const TMatchSubject& subject) const { return Test(subject, nullptr); }
    virtual QString GetCriteriaText() const = 0;

    void Insert() override;
    void Update() override;
    void Delete() override;
    void Load() override;
    void Save() override;
    // Raises EVelNoObject for a source that is not a filter.
    void CopyFrom(const TVelObject& source) override;
    void Describe(QStringList& lines) const override;

    // The default colours of a kind as the owning list gives them (built-in without one).
    static TColor DefaultFilterColour(int filterType, const TVelObjectList* owner = nullptr);
    static TColor DefaultTextColour(int filterType, const TVelObjectList* owner = nullptr);

protected:
    TVelFilter(unsigned char filterType, int id, TVelObjectList* owner);

    // The kind's own test; with a message to record in, it records the match positions there
    // (and may stop early without one).
    virtual bool Test(const TMatchSubject& subject, TVelMessage* record) const = 0;
    virtual void InsertCriteria(TDataAccess& db) const = 0;
    virtual void UpdateCriteria(TDataAccess& db) const = 0;
    virtual void LoadCriteria(TDataAccess& db) = 0;
    virtual void CopyCriteria(const TVelFilter& source) = 0;

    bool CapcodeTest(const TMatchSubject& subject) const;
    bool TextTest(const TMatchSubject& subject, TVelMessage* record) const;
    TDataAccess& Db() const;

    void SetCaseSensitive(bool value) { Change(m_caseSensitive, value); }
    void SetPartialMatch(bool value) { Change(m_partialMatch, value); }

private:
    bool RecordHit(const TVelMessage& message);
    // The switch of an index of Flag, or nullptr.
    bool* SwitchField(int index);
    // The words to search for follow the search text and type; built by their setters only,
    // so that channel threads read them under the shared lock.
    void RebuildSearchWords();

    unsigned char m_filterType;
    bool m_enabled = false;
    bool m_page = false;
    bool m_email = false;
    bool m_sms = false;
    bool m_alertSoundOn = false;
    bool m_occurrence = false;
    bool m_caseSensitive = false;
    bool m_partialMatch = false;
    int m_channels = 15;
    TColor m_filterColor;
    TColor m_textColor;
    QString m_soundFile;
    int m_rangeType = rtSingle;
    int m_pocsagLevels = 0;
    int m_rangeFrom = 0;
    int m_rangeTo = 0;
    int m_searchType = 0;
    int m_logicOperation = loAnd;
    QString m_searchText;
    QStringList m_searchWords;
    QStringList m_foldedWords;      // in upper case, for the case-insensitive search
    std::vector<bool> m_plainWords; // per word: IsPlainWord

    std::unique_ptr<TPopAlert> m_popAlert;
    std::unique_ptr<TRecipientLists> m_recipients;
    std::unique_ptr<TEditMsg> m_editMsg;
    std::unique_ptr<TOccurrence> m_occurrenceSettings;

    // Channel threads hit one filter concurrently under the list's shared lock; the history
    // guards itself.
    THitTimes m_hitTimes;
};

class TCapcodeFilter : public TVelFilter {
public:
    TCapcodeFilter(int id, TVelObjectList* owner) : TVelFilter(1, id, owner) {}
    QString GetCriteriaText() const override;

protected:
    bool Test(const TMatchSubject& subject, TVelMessage*) const override
    {
        return CapcodeTest(subject);
    }
    void InsertCriteria(TDataAccess& db) const override;
    void UpdateCriteria(TDataAccess& db) const override;
    void LoadCriteria(TDataAccess& db) override;
    void CopyCriteria(const TVelFilter& source) override;
};

class TTextFilter : public TVelFilter {
public:
    TTextFilter(int id, TVelObjectList* owner) : TVelFilter(2, id, owner) {}
    QString GetCriteriaText() const override;

protected:
    bool Test(const TMatchSubject& subject, TVelMessage* record) const override
    {
        return TextTest(subject, record);
    }
    void InsertCriteria(TDataAccess& db) const override;
    void UpdateCriteria(TDataAccess& db) const override;
    void LoadCriteria(TDataAccess& db) override;
    void CopyCriteria(const TVelFilter& source) override;
};

class TComboFilter : public TVelFilter {
public:
    TComboFilter(int id, TVelObjectList* owner) : TVelFilter(3, id, owner) {}
    QString GetCriteriaText() const override;

protected:
    bool Test(const TMatchSubject& subject, TVelMessage* record) const override;
    void InsertCriteria(TDataAccess& db) const override;
    void UpdateCriteria(TDataAccess& db) const override;
    void LoadCriteria(TDataAccess& db) override;
    void CopyCriteria(const TVelFilter& source) override;
};

using THits = std::vector<std::unique_ptr<TVelMessage>>;

// Gives the default filter colours by index: 0 capcode fill, 1 text fill, 2 capcode font,
// 3 text font, 4 combined fill, 5 combined font (the system object's current settings).
using TDefaultColourSource = std::function<TColor(int index)>;

class TVelFilters : public TVelObjectListId {
public:
    // db may be null for lists that are never stored (it is not owned).
    explicit TVelFilters(TDataAccess* db);

    TDataAccess* Database() const { return m_db; }
    TVelFilter* Filter(int index) const { return ItemAs<TVelFilter>(index); }
    TVelFilter* FindFilter(int id) const { return static_cast<TVelFilter*>(FindById(id)); }

    // A filter of the kind 1, 2 or 3; any other type makes nothing and gives nullptr.
    TVelFilter* AddNew(int id, int filterType);
    static std::unique_ptr<TVelFilter> Make(int id, int filterType, TVelObjectList* owner);
    // Replaces the filter by one of the other kind with the same id and content, in one
    // transaction; the caller holds the exclusive lock. filter then designates the new one.
    void ChangeType(TVelFilter*& filter, int filterType);
    // Type 0 counts all, 1..3 the filters of that kind; any other type gives -1.
    int CountOf(int filterType) const;
    // Fills hits with one stamped copy of the message per matching filter; takes the shared
    // lock for the pass.
    bool Match(const TVelMessage& message, std::vector<std::unique_ptr<TVelMessage>>& hits,
               bool recordHits = true) const;
    // Field 0 id, 1 name, 2 type; direction 0 descending, 1 ascending.
    void SortBy(int field, int direction);
    void Load(const TProgress& progress) override;

    // New filters take their colours from the source; without one, from the built-in values.
    void SetDefaultColourSource(TDefaultColourSource source) { m_colourSource = std::move(source); }
    TColor DefaultColour(int index) const;

private:
    TDataAccess* m_db;
    TDefaultColourSource m_colourSource;
};

} // namespace tarvex
