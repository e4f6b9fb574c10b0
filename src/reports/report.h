#pragma once
// Reports: stored queries over the message store. A report reads the messages of a period,
// keeps those that pass its filter criterion on its channels, and gives them as a result list
// and CSV lines; run by hand, or automatically on a schedule, when the CSV file is written to
// the folder Reports and mailed to the report's recipients. The system owns one TVelReports;
// reports and their results live on the user-interface thread, each run reads on a thread of
// its own (TReportThread) and hands its results over when it ends.

#include "core/colors.h"
#include "core/datetime.h"
#include "core/object.h"
#include "filtering/filter.h"
#include "intake/message.h"
#include "notify/formatstring.h"
#include "reports/reportschedule.h"

#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace tarvex {

class TDataAccess;
class TEmailList;
class TReportMailer;
class TReportThread;
class TVelMessage;
class TVelReports;

enum TReportDates { rdAllMessages = 0, rdBetween = 1, rdBefore = 2, rdAfter = 3 };
enum TAutoReportType { arDaily = 0, arHourly = 1 };
// Indexes of the report's switches.
enum TReportSwitch {
    rwAutoEnabled = 0,
    rwCaseSensitive = 1,
    rwPartialMatch = 2,
    rwIsSorted = 3,
    rwSortedAsc = 4
};
// Sort fields: 0 id, 1 channel, 2 capcode, 3 level, 4 protocol, 5 baud rate, 6 capcode id,
// 7 message text, 8 reception time.
enum TReportSortField { sfId = 0, sfDateTime = 8 };

// "Id", "Channel No", "Capcode", "Level", "Protocol", "Baud", "Capcode Id", "Message Text",
// "Date/Time"; empty for other fields.
QString ReportSortFieldName(int field);
// "descending" (0), "ascending" (1).
QString ReportSortOrderName(int order);
// -1, 0 or 1 as a comes before, with or after b in the sort field's ascending order (fields as
// TReportSortField; texts ignoring letter case).
int CompareReportResults(const TVelMessage& a, const TVelMessage& b, int field);

// The statement of a run and its values in parameter order; an empty statement reads nothing.
struct TReportQuery {
    QString Statement;
    QVariantList Values;
    // When the search index narrows the read: one page of the whole period, so that a period
    // with pages but none matching still tells itself from an empty one.
    QString PeriodStatement;
    QVariantList PeriodValues;
};

using TReportResults = std::vector<std::unique_ptr<TVelMessage>>;

class TVelReport : public TVelObjectId, public TTagSource {
public:
    TVelReport(int id, TVelObjectList* owner);
    // Cancels a run under way and waits for it.
    ~TVelReport() override;

    int MsgByDate() const { return m_msgByDate; }
    TDateTime MsgDateFrom() const { return m_msgDateFrom; }
    TDateTime MsgDateTo() const { return m_msgDateTo; }
    int FilterType() const { return m_filterType; }
    int RangeType() const { return m_rangeType; }
    int PocsagLevels() const { return m_pocsagLevels; }
    int RangeFrom() const { return m_rangeFrom; }
    int RangeTo() const { return m_rangeTo; }
    bool CaseSensitive() const { return m_caseSensitive; }
    bool PartialMatch() const { return m_partialMatch; }
    int Channels() const { return m_channels; }
    TEmailList& EmailList() const { return *m_emails; }
    int SearchType() const { return m_searchType; }
    int LogicOperation() const { return m_logicOperation; }
    const QString& SearchText() const { return m_searchText; }
    const QString& CriteriaText() const { return m_criteriaText; }
    bool AutoEnabled() const { return m_autoEnabled; }
    int AutoReportType() const { return m_autoReportType; }
    int AutoInterval() const { return m_autoInterval; }
    TDateTime AutocreateTime() const { return m_autocreateTime; }
    TColor ReportColour() const { return m_reportColour; }
    TColor FontColour() const { return m_fontColour; }
    bool IsSorted() const { return m_isSorted; }
    bool SortedAsc() const { return m_sortedAsc; }
    int SortedOnField() const { return m_sortedOnField; }

    // The results of the last run that read its messages (user-interface thread only).
    const TReportResults& Results() const { return m_results; }
    const QStringList& Lines() const { return m_lines; }
    const QStringList& HeaderLines() const { return m_headerLines; }
    // The file of the last automatic run.
    const QStringList& OutputFiles() const { return m_outputFiles; }
    // E-mails of automatic runs whose outcome has not come back yet.
    int PendingEmails() const;
    // When the schedule runs the report next.
    const TReportSchedule& Schedule() const { return m_schedule; }

    void SetMsgByDate(int value);
    // Compared by date only.
    void SetDates(TDateTime from, TDateTime to);
    void SetFilterType(int type);
    void SetRangeType(int type);
    void SetCapcodeCriteria(int levels, int from, int to);
    void SetChannels(int bits);
    void SetSearchType(int type);
    void SetLogicOperation(int operation);
    void SetSearchText(const QString& text);
    void SetSortedOnField(int field);
    // Index as TReportSwitch; other indexes read false and write nothing. Switch 0 goes
    // through SetAutoSchedule.
    bool Flag(int index) const;
    void SetFlag(int index, bool value);
    // Index 0 ReportColour, 1 FontColour; other indexes read 0xFFFFFF.
    TColor Colour(int index) const;
    void SetColour(int index, TColor colour);
    // Stores the schedule and starts or stops it; nothing happens when all four are unchanged.
    void SetAutoSchedule(bool enabled, int type, TDateTime time, int interval);

    bool IsChannelOn(int channel) const;
    bool IsRunning() const;
    // Starts a run; when it has ended, the results are the report's and OnRunDone is raised.
    // Raises EVelException while the report is running already.
    void Run();
    // Starts a run that writes the CSV file and mails it. Asked while running, it waits and
    // starts when the run under way has ended. A report that is not automatic is refused
    // with EVelException ("Report ... Email disabled!").
    void RunAndSend();
    // Raised on the user-interface thread when a run by hand has ended.
    void SetOnRunDone(std::function<void(TVelReport&)> handler)
    {
        m_onRunDone = std::move(handler);
    }

    // Writes Lines (or the header and "NO MESSAGES ..." when there are none) to the file,
    // replacing it; raises EVelException when it cannot be written.
    void WriteCsv(const QString& path);
    void ApplySort();
    // Field as TReportSortField, order 0 descending, 1 ascending; another field does nothing.
    void SortResults(int field, int order);
    void ClearResults();
    // A filter of the report's criterion, not in any list; none for a FilterType outside 1..3.
    std::unique_ptr<TVelFilter> BuildFilter() const;
    // indexed: the store's search index may narrow the pages read.
    TReportQuery BuildQuery(const QDateTime& now, bool indexed) const;
    QString IndexCondition(QVariantList& values) const;
    QStringList BuildHeader(const TVelFilter* filter, const QDateTime& now) const;

    QString DateCriteriaText() const;
    QString DateCriteriaText(const QDateTime& now) const;
    QString AutoCriteriaText() const;
    QString ChannelsText() const;
    QString ExpandText(const QString& format) const;
    // The outcome of one e-mail of an automatic run.
    void EmailResult(bool success, const QString& text);
    // The schedule's look at the clock; runs the report when it is due.
    void CheckSchedule();

    // TTagSource
    QString TagValue(const QString& name, bool& known) const override;
    QStringList TagNames() const override;

    void Insert() override;
    void Update() override;
    void Delete() override;
    void Load() override;
    void Save() override;
    // Raises EVelNoObject for a source that is not a report.
    void CopyFrom(const TVelObject& source) override;
    void Describe(QStringList& lines) const override;

private:
    // An automatic run of a file whose e-mails have not all come back.
    struct TPendingRun {
        QString File;
        int Pending = 0;
        bool Failed = false;
        quint64 Serial = 0; // of the results the run gave
    };

    TVelReports* Reports() const;
    TDataAccess& Db() const;
    QDateTime Now() const;
    QString NextFilePath(const QDateTime& now) const;
    void StartRun(const QString& sendFile);
    void FinishRun(TReportThread& run, const QString& sendFile);
    void SendFile(const QString& file);
    void ArmTimer(const QDateTime& now);
    void RebuildLines();

    int m_msgByDate = rdBetween;
    TDateTime m_msgDateFrom = 0;
    TDateTime m_msgDateTo = 0;
    int m_filterType = ftCombo;
    int m_rangeType = 0;
    int m_pocsagLevels = 0;
    int m_rangeFrom = 0;
    int m_rangeTo = 0;
    bool m_caseSensitive = false;
    bool m_partialMatch = false;
    int m_channels = 1;
    std::unique_ptr<TEmailList> m_emails;
    int m_searchType = 0;
    int m_logicOperation = 0;
    QString m_searchText;
    QString m_criteriaText;
    bool m_autoEnabled = false;
    int m_autoReportType = arDaily;
    int m_autoInterval = 1;
    TDateTime m_autocreateTime = 17.0 / 24.0;
    TColor m_reportColour = 0;
    TColor m_fontColour = 0;
    bool m_isSorted = false;
    bool m_sortedAsc = false;
    int m_sortedOnField = sfDateTime;

    TReportResults m_results;
    QStringList m_lines;
    QStringList m_headerLines;
    quint64 m_resultsSerial = 0;
    QStringList m_outputFiles;
    std::deque<TPendingRun> m_pendingRuns;
    std::function<void(TVelReport&)> m_onRunDone;

    TReportSchedule m_schedule;
    QTimer m_autoTimer;
    bool m_sendAfterRun = false; // a RunAndSend asked for while running
    bool m_closing = false;      // being freed: no run starts any more
    // The run under way or last ended, and the one before it, which may still be handling its
    // end when a new run starts.
    std::unique_ptr<TReportThread> m_run;
    std::unique_ptr<TReportThread> m_previousRun;
};

class TVelReports : public TVelObjectListId {
public:
    // db is not owned and may be null for lists that are never stored or run.
    explicit TVelReports(TDataAccess* db);
    // Cancels every run and waits for them.
    ~TVelReports() override;

    TDataAccess* Database() const { return m_db; }
    TVelReport* ReportAt(int index) const { return ItemAs<TVelReport>(index); }
    TVelReport* FindReport(int id) const { return static_cast<TVelReport*>(FindById(id)); }
    TVelReport* AddNew(int id) { return TVelObjectListId::AddNew<TVelReport>(id); }
    void Load(const TProgress& progress) override;
    // Field 1 name ignoring case, 2 FilterType, any other id; order 0 descending, 1 ascending.
    void Sort(int field, int order);
    // The outcome of one report e-mail, passed to the report of that id.
    void OnReportResult(int reportId, bool success, const QString& text);

    // The CSV delimiter of the system's settings (a comma without a source).
    void SetCsvDelimiterSource(std::function<QString()> source) { m_delimiter = std::move(source); }
    QString CsvDelimiter() const;
    // New reports take their colours from the combined-filter defaults of the source.
    void SetDefaultColourSource(TDefaultColourSource source) { m_colours = std::move(source); }
    TColor DefaultColour(int index) const;
    void SetClock(TWallClock clock) { m_clock = std::move(clock); }
    QDateTime Now() const;
    // The e-mail sender's side of automatic runs (not owned); none leaves the files.
    void SetMailer(TReportMailer* mailer) { m_mailer = mailer; }
    TReportMailer* Mailer() const { return m_mailer; }
    // Raised after each automatic run with the file written, or an empty path when the run
    // could not read its messages.
    // An empty file: none was written, for the reason given.
    using TFileEvent =
        std::function<void(const TVelReport& report, const QString& file, const QString& reason)>;
    void SetOnFileWritten(TFileEvent handler) { m_onFileWritten = std::move(handler); }
    void FileWritten(const TVelReport& report, const QString& file,
                     const QString& reason = QString()) const;
    // Status texts of automatic runs and of their e-mails: to the mailer's status event and
    // to this handler.
    using TStatusEvent = std::function<void(bool success, const QString& text)>;
    void SetOnStatus(TStatusEvent handler) { m_onStatus = std::move(handler); }
    void RaiseStatus(bool success, const QString& text) const;
    // Set while the list is being freed: no run starts any more.
    bool IsClosing() const { return m_closing; }
    // The list the filters that runs build belong to; never stored.
    TVelFilters& FilterOwner() const { return *m_filterOwner; }

private:
    TDataAccess* m_db;
    std::function<QString()> m_delimiter;
    TDefaultColourSource m_colours;
    TWallClock m_clock;
    TReportMailer* m_mailer = nullptr;
    TFileEvent m_onFileWritten;
    TStatusEvent m_onStatus;
    bool m_closing = false;
    std::unique_ptr<TVelFilters> m_filterOwner;
};

} // namespace tarvex
