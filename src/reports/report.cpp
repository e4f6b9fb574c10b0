/*
 * TVelReport keeps one report's settings and runs its query on a TReportThread. It keeps the
 * results as CSV lines, sorted when asked. On its schedule it writes those lines to a new file and
 * hands the file to the mailer, which deletes it once every e-mail for it has succeeded.
 * TVelReports owns the reports and loads them from the database. It lends them optional callbacks
 * for the clock, CSV delimiter, default colours, status and file-written notices. FinishRun takes
 * each run's outcome, and EmailResult matches the mailer's replies to written files in queue
 * order.
 */
#include "reports/report.h"

#include "core/criteria.h"
#include "core/exceptions.h"
#include "core/messageboxes.h"
#include "core/textutils.h"
#include "filtering/textsearch.h"
#include "intake/message.h"
#include "notify/outmsg.h"
#include "reports/reportcsv.h"
#include "reports/reportmailer.h"
#include "reports/reportthread.h"
#include "store/dataaccess.h"
#include "store/folders.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace tarvex {

namespace {

// Break strings for criteria that span several lines: the CSV header indents each continuation by
// three spaces, and the Describe summary starts each one with a dash.
const QString kHeaderBreak = QStringLiteral("\r\n   ");
const QString kSummaryBreak = QStringLiteral("\r\n- ");

// The default colours of new reports: those of combined filters.
constexpr int kFillColourIndex = 4;
constexpr int kFontColourIndex = 5;

// The tag names, in the order that TagValue's switch expects; lookups match them ASCII
// case-insensitively.
const QStringList& TagNameList()
{
    static const QStringList names = {
        QStringLiteral("Report Id"),       QStringLiteral("Report Name"),
        QStringLiteral("Filter Criteria"), QStringLiteral("Date Criteria"),
        QStringLiteral("Auto Criteria"),   QStringLiteral("Channels"),
        QStringLiteral("Send Email To")};
    return names;
}

// -1, 0 or 1 as a is before, with or after b in the field's ascending order.
int CompareResults(const TVelMessage& a, const TVelMessage& b, int field)
{
    // Gives -1, 0 or 1 by comparison rather than subtraction, so large or unsigned values cannot
    // overflow the result.
    const auto number = [](auto x, auto y) { return (x > y) - (x < y); };
    const auto text = [](const QString& x, const QString& y) {
        return QString::compare(x, y, Qt::CaseInsensitive);
    };
    // The field numbers follow the names in ReportSortFieldName. Any number outside 0 to 7
    // compares by TimeReceived, which is index 8, Date/Time.
    switch (field) {
    case 0:
        return number(a.Id, b.Id);
    case 1:
        return number(a.ChannelNo, b.ChannelNo);
    case 2:
        return number(a.Capcode, b.Capcode);
    case 3:
        return number(a.Level, b.Level);
    case 4:
        return text(a.Protocol, b.Protocol);
    case 5:
        return number(a.BaudRate, b.BaudRate);
    case 6:
        return text(a.CapcodeId, b.CapcodeId);
    case 7:
        return text(a.MsgText, b.MsgText);
    default:
        return number(a.TimeReceived, b.TimeReceived);
    }
}

} // namespace

QString ReportSortFieldName(int field)
{
    static const char* const names[] = {"Id",         "Channel No",   "Capcode",
                                        "Level",      "Protocol",     "Baud",
                                        "Capcode Id", "Message Text", "Date/Time"};
    // A negative or too large field gives an empty name.
    return field >= 0 && field < int(std::size(names)) ? QString::fromLatin1(names[field])
                                                       : QString();
}

QString ReportSortOrderName(int order)
{
    // Only 1 means ascending, as in SortResults; 0 and every other value read as descending.
    return order == 1 ? QStringLiteral("ascending") : QStringLiteral("descending");
}

int CompareReportResults(const TVelMessage& a, const TVelMessage& b, int field)
{
    return CompareResults(a, b, field);
}

// --- TVelReport -----------------------------------------------------------------------------

TVelReport::TVelReport(int id, TVelObjectList* owner)
    : TVelObjectId(QStringLiteral("report"), id, owner),
      m_emails(std::make_unique<TEmailList>(id, okReport))
{
    // Without an owning TVelReports, the e-mail list gets no database and the colours fall back to
    // the combined-filter defaults.
    TVelReports* reports = Reports();
    if (reports)
        m_emails->SetDatabase(reports->Database());
    // New reports span the 15 days before today through today, whole days only.
    const TDateTime today = VelDateOf(ToVelDateTime(Now()));
    m_msgDateFrom = today - 15;
    m_msgDateTo = today;
    m_reportColour = reports ? reports->DefaultColour(kFillColourIndex)
                             : TVelFilter::DefaultFilterColour(ftCombo);
    m_fontColour =
        reports ? reports->DefaultColour(kFontColourIndex) : TVelFilter::DefaultTextColour(ftCombo);
    // Single shot: ArmTimer starts it again after each check, with the delay the schedule asks
    // for.
    m_autoTimer.setSingleShot(true);
    // The timer is the connection's context, so the handler is disconnected when the report's
    // timer is destroyed.
    QObject::connect(&m_autoTimer, &QTimer::timeout, &m_autoTimer, [this] { CheckSchedule(); });
}

TVelReport::~TVelReport()
{
    // Set first so that StartRun refuses new runs. Clearing m_sendAfterRun stops a queued send
    // from starting while the current run is cancelled.
    m_closing = true;
    m_autoTimer.stop();
    m_sendAfterRun = false;
    // Cancels and waits; the runs' end handlers are not called any more.
    m_run.reset();
    // The run kept from before is freed as well.
    m_previousRun.reset();
}

TVelReports* TVelReport::Reports() const
{
    return dynamic_cast<TVelReports*>(Owner());
}

TDataAccess& TVelReport::Db() const
{
    const TVelReports* reports = Reports();
    return RequireDatabase(reports ? reports->Database() : nullptr,
                           QStringLiteral("Report \"%1\"").arg(Name()));
}

QDateTime TVelReport::Now() const
{
    const TVelReports* reports = Reports();
    // When the owner has a clock callback, it replaces the system time for every date this report
    // computes.
    return reports ? reports->Now() : QDateTime::currentDateTime();
}

int TVelReport::PendingEmails() const
{
    // Sums the e-mail replies still expected over all written files that are awaiting them.
    int pending = 0;
    for (const TPendingRun& run : m_pendingRuns)
        pending += run.Pending;
    return pending;
}

void TVelReport::SetMsgByDate(int value)
{
    Change(m_msgByDate, value);
}

void TVelReport::SetDates(TDateTime from, TDateTime to)
{
    // Compares by date only, so a change to the time of day alone is ignored and does not mark the
    // report modified.
    if (VelDateOf(from) == VelDateOf(m_msgDateFrom) && VelDateOf(to) == VelDateOf(m_msgDateTo))
        return;
    m_msgDateFrom = from;
    m_msgDateTo = to;
    MarkModified();
}

void TVelReport::SetFilterType(int type)
{
    Change(m_filterType, type);
}

void TVelReport::SetRangeType(int type)
{
    Change(m_rangeType, type);
}

void TVelReport::SetCapcodeCriteria(int levels, int from, int to)
{
    Change(m_pocsagLevels, levels);
    Change(m_rangeFrom, from);
    Change(m_rangeTo, to);
}

void TVelReport::SetChannels(int bits)
{
    Change(m_channels, bits);
}

void TVelReport::SetSearchType(int type)
{
    Change(m_searchType, type);
}

void TVelReport::SetLogicOperation(int operation)
{
    Change(m_logicOperation, operation);
}

void TVelReport::SetSearchText(const QString& text)
{
    Change(m_searchText, text);
}

void TVelReport::SetSortedOnField(int field)
{
    Change(m_sortedOnField, field);
}

bool TVelReport::Flag(int index) const
{
    switch (index) {
    case rwAutoEnabled:
        return m_autoEnabled;
    case rwCaseSensitive:
        return m_caseSensitive;
    case rwPartialMatch:
        return m_partialMatch;
    case rwIsSorted:
        return m_isSorted;
    case rwSortedAsc:
        return m_sortedAsc;
    default:
        return false;
    }
}

void TVelReport::SetFlag(int index, bool value)
{
    switch (index) {
    case rwAutoEnabled:
        // Goes through SetAutoSchedule so that the schedule and its timer start or stop together
        // with the flag.
        SetAutoSchedule(value, m_autoReportType, m_autocreateTime, m_autoInterval);
        break;
    case rwCaseSensitive:
        Change(m_caseSensitive, value);
        break;
    case rwPartialMatch:
        Change(m_partialMatch, value);
        break;
    case rwIsSorted:
        Change(m_isSorted, value);
        break;
    case rwSortedAsc:
        Change(m_sortedAsc, value);
        break;
    default:
        break;
    }
}

TColor TVelReport::Colour(int index) const
{
    // Index 0 is the fill colour and 1 the font colour; any other index gives 0xFFFFFF.
    return index == 0 ? m_reportColour : index == 1 ? m_fontColour : 0xFFFFFF;
}

void TVelReport::SetColour(int index, TColor colour)
{
    if (index == 0)
        Change(m_reportColour, colour);
    else if (index == 1)
        Change(m_fontColour, colour);
}

void TVelReport::SetAutoSchedule(bool enabled, int type, TDateTime time, int interval)
{
    // When all four values are unchanged nothing happens, so applying the same schedule again does
    // not restart the timer.
    if (enabled == m_autoEnabled && type == m_autoReportType && time == m_autocreateTime &&
        interval == m_autoInterval)
        return;
    m_autoEnabled = enabled;
    m_autoReportType = type;
    m_autocreateTime = time;
    m_autoInterval = interval;
    MarkModified();
    if (enabled) {
        const QDateTime now = Now();
        // The schedule starts from the current time, and the timer is armed from that same moment.
        m_schedule.Start(type, time, interval, now);
        ArmTimer(now);
    } else {
        m_schedule.Stop();
        m_autoTimer.stop();
    }
}

void TVelReport::ArmTimer(const QDateTime& now)
{
    // An inactive schedule leaves the timer stopped. Otherwise CheckInterval supplies the delay,
    // in milliseconds, to the next check.
    if (m_schedule.IsActive())
        m_autoTimer.start(m_schedule.CheckInterval(now));
}

void TVelReport::CheckSchedule()
{
    const QDateTime now = Now();
    // A due run that throws while starting becomes an Autoreport status rather than an exception
    // from the timer.
    if (m_schedule.TakeDue(now)) {
        try {
            RunAndSend();
        } catch (const EVelException& e) {
            if (TVelReports* reports = Reports())
                reports->RaiseStatus(false, QStringLiteral("Autoreport - ") + e.Message());
        }
    }
    // Rearmed after an error too, so one failed run does not end the schedule.
    ArmTimer(now);
}

bool TVelReport::IsChannelOn(int channel) const
{
    // Channel numbers are 1-based, so channel 1 is bit 0. With the mask 0b0101, channels 1 and 3
    // are on. Numbers outside 1 to 32 read as off.
    return channel >= 1 && channel <= 32 &&
           ((static_cast<unsigned>(m_channels) >> (channel - 1)) & 1u);
}

bool TVelReport::IsRunning() const
{
    // A finished run stays in m_run until the next start, so holding a run alone does not mean one
    // is running.
    return m_run && !m_run->IsFinished();
}

void TVelReport::Run()
{
    // A manual run is refused rather than queued. The empty send file makes it a plain run whose
    // results are kept but not written or mailed.
    if (IsRunning())
        throw EVelException(QStringLiteral("Report \"%1\" is already running").arg(Name()));
    StartRun(QString());
}

void TVelReport::RunAndSend()
{
    // Sending needs the auto flag. During a run the send is only noted, and FinishRun starts it
    // after that run ends.
    if (!m_autoEnabled)
        throw EVelException(
            QStringLiteral("Report \"%1\"%2Email disabled!").arg(Name(), QStringLiteral("\r\n")));
    if (IsRunning()) {
        m_sendAfterRun = true;
        return;
    }
    StartRun(NextFilePath(Now()));
}

QString TVelReport::NextFilePath(const QDateTime& now) const
{
    // The stem joins R, the twelve-digit timestamp and the id. When that file exists, _2, _3 and
    // so on are tried until a name is free.
    const QString folder = AppFolder(QStringLiteral("Reports"));
    const QString stem =
        QStringLiteral("R%1%2").arg(now.toString(QStringLiteral("yyMMddHHmmss"))).arg(Id());
    QString path = folder + stem + QStringLiteral(".csv");
    // Two runs within one second must not share a file that e-mails may still be reading.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = folder + stem + QStringLiteral("_%1.csv").arg(n);
    return path;
}

void TVelReport::StartRun(const QString& sendFile)
{
    TVelReports* reports = Reports();
    // No run starts while the report or its owner is closing.
    if (m_closing || (reports && reports->IsClosing()))
        return;
    const QDateTime now = Now();
    TReportJob job;
    job.Db = reports ? reports->Database() : nullptr;
    // The index condition is used only when the database says its search index is ready.
    const TReportQuery query = BuildQuery(now, job.Db && job.Db->SearchIndexReady());
    job.Statement = query.Statement;
    job.Values = query.Values;
    job.PeriodStatement = query.PeriodStatement;
    job.PeriodValues = query.PeriodValues;
    // Null when the report has no owner or Make yields no filter.
    job.Filter = BuildFilter();
    job.Channels = m_channels;
    job.ReportColour = m_reportColour;
    job.FontColour = m_fontColour;
    job.Delimiter = TReportCsv::Delimiter(reports ? reports->CsvDelimiter() : QString());
    // The header takes its type and criteria text from the filter just built.
    job.HeaderLines = BuildHeader(job.Filter.get(), now);
    // The last run may be the one whose end is being handled right now: it is kept one more
    // run, the one before it is freed.
    m_previousRun = std::move(m_run);
    m_run = std::make_unique<TReportThread>(
        std::move(job), [this, sendFile](TReportThread& run) { FinishRun(run, sendFile); });
    m_run->Start();
}

void TVelReport::FinishRun(TReportThread& run, const QString& sendFile)
{
    TReportOutcome& out = run.Outcome();
    // Results are taken only from a run that ended without an error and was not cancelled;
    // otherwise the earlier results stay.
    const bool read = out.Error.isEmpty() && !out.Cancelled;
    TVelReports* reports = Reports();
    if (read) {
        m_results = std::move(out.Results);
        m_lines = std::move(out.Lines);
        m_headerLines = std::move(out.HeaderLines);
        // An empty criteria text from the run keeps the last known one.
        if (!out.CriteriaText.isEmpty())
            m_criteriaText = out.CriteriaText;
        // The serial marks which run's results are current, so that EmailResult clears results
        // only while they are still those of the mailed file.
        ++m_resultsSerial;
        if (m_isSorted)
            ApplySort();
    }
    // A plain run reports its error as status and calls the done callback. An automatic run writes
    // and mails the file or, if reading failed, announces an empty file name with the reason.
    if (sendFile.isEmpty()) {
        if (!out.Error.isEmpty() && reports)
            reports->RaiseStatus(false, QStringLiteral("Report \"%1\": %2").arg(Name(), out.Error));
        if (m_onRunDone)
            m_onRunDone(*this);
    } else if (!read) {
        // Earlier results are no report of this period: nothing is written or mailed.
        if (reports) {
            if (!out.Error.isEmpty())
                reports->RaiseStatus(
                    false, QStringLiteral("Autoreport - Report \"%1\": %2").arg(Name(), out.Error));
            reports->FileWritten(*this, QString(),
                                 out.Cancelled ? QStringLiteral("the run was cancelled")
                                               : out.Error);
        }
    } else {
        SendFile(sendFile);
    }
    // A RunAndSend that arrived during this run is honoured now. The flag is cleared first so that
    // it fires only once.
    if (m_sendAfterRun) {
        m_sendAfterRun = false;
        // Started from the event loop, not from inside this run's end.
        QTimer::singleShot(0, &m_autoTimer, [this] {
            // Checked again because auto may have been switched off before the call. With
            // m_autoTimer as its context, the call is dropped if the report is destroyed first.
            if (m_autoEnabled)
                RunAndSend();
        });
    }
}

void TVelReport::SendFile(const QString& file)
{
    TVelReports* reports = Reports();
    try {
        // A write failure becomes a status and a file-written notice with an empty name, and
        // nothing is mailed.
        WriteCsv(file);
    } catch (const EVelException& e) {
        if (reports) {
            reports->RaiseStatus(false, QStringLiteral("Autoreport - ") + e.Message());
            reports->FileWritten(*this, QString(), e.Message());
        }
        return;
    }
    // Only the latest written file is listed as output.
    m_outputFiles = QStringList{file};
    if (reports)
        reports->FileWritten(*this, file);
    TReportMailer* mailer = reports ? reports->Mailer() : nullptr;
    // Without a mailer or addresses, the file stays on disk and no replies are expected.
    if (!mailer || m_emails->IsEmpty())
        return;
    const int queued = mailer->EmailReportRun(*this);
    // Only files with queued e-mails are tracked. The entry records how many replies to expect and
    // the serial of the results that were written.
    if (queued > 0)
        m_pendingRuns.push_back({file, queued, false, m_resultsSerial});
}

void TVelReport::EmailResult(bool success, const QString& text)
{
    QString status = QStringLiteral("Autoreport - ") + text;
    // A reply with no tracked file still raises a status.
    if (!m_pendingRuns.empty()) {
        // One sending thread mails in queue order: the oldest run's e-mails come back first.
        TPendingRun& run = m_pendingRuns.front();
        --run.Pending;
        if (!QFileInfo::exists(run.File)) {
            // A report e-mail without its report is no success, whatever the server said.
            success = false;
            status +=
                QStringLiteral(" (the report file \"%1\" is missing: not attached)").arg(run.File);
        } else if (!success) {
            status += QStringLiteral(" (the report file is kept: \"%1\")").arg(run.File);
        }
        // One failed e-mail marks the whole file as failed, so the file is kept.
        run.Failed = run.Failed || !success;
        // After a file's last reply, the file is deleted if all its e-mails succeeded. The results
        // in memory are cleared only if no newer run has replaced them. For example, if run 3's
        // file is mailed and run 4 finishes before the replies arrive, run 4's results stay.
        if (run.Pending <= 0) {
            if (!run.Failed) {
                QFile::remove(run.File);
                if (run.Serial == m_resultsSerial)
                    ClearResults();
            }
            m_pendingRuns.pop_front();
        }
    }
    if (TVelReports* reports = Reports())
        reports->RaiseStatus(success, status);
}

void TVelReport::WriteCsv(const QString& path)
{
    // When there are no lines, the file still gets a header, built without a filter from the last
    // criteria text, plus a no-messages line.
    if (m_lines.isEmpty()) {
        m_headerLines = BuildHeader(nullptr, Now());
        m_lines = m_headerLines;
        m_lines << TReportCsv::NoMessagesText;
    }
    TReportCsv::WriteFile(path, m_lines);
}

void TVelReport::ApplySort()
{
    SortResults(m_sortedOnField, m_sortedAsc ? 1 : 0);
}

void TVelReport::SortResults(int field, int order)
{
    // A negative field or one beyond sfDateTime leaves both the order and the lines untouched.
    if (field < 0 || field > sfDateTime)
        return;
    const bool ascending = order == 1;
    // The direction is fixed for the whole sort. std::sort is not stable, so equal messages may
    // come out in any order.
    std::sort(m_results.begin(), m_results.end(), [field, ascending](const auto& a, const auto& b) {
        const int c = CompareResults(*a, *b, field);
        return ascending ? c < 0 : c > 0;
    });
    // The CSV lines are rebuilt so that the next written file follows the new order.
    RebuildLines();
}

void TVelReport::RebuildLines()
{
    const TVelReports* reports = Reports();
    // The delimiter is read again, so a changed setting shows in the rebuilt lines.
    const QString d = TReportCsv::Delimiter(reports ? reports->CsvDelimiter() : QString());
    m_lines = m_headerLines;
    m_lines.reserve(m_headerLines.size() + qsizetype(m_results.size()));
    for (const auto& message : m_results)
        m_lines << TReportCsv::MessageLine(*message, d);
}

void TVelReport::ClearResults()
{
    m_results.clear();
    m_lines.clear();
    m_headerLines.clear();
}

std::unique_ptr<TVelFilter> TVelReport::BuildFilter() const
{
    TVelReports* reports = Reports();
    // Filters are made in the owner's filter list, so a report without an owner gets none.
    if (!reports)
        return nullptr;
    std::unique_ptr<TVelFilter> filter =
        TVelFilters::Make(Id(), m_filterType, &reports->FilterOwner());
    if (!filter)
        return nullptr;
    filter->SetName(Name());
    // Only the criteria that the filter type uses are copied: text settings for text and combined
    // filters, capcode settings for capcode and combined filters, and the logic operation for
    // combined filters alone.
    if (m_filterType == ftText || m_filterType == ftCombo) {
        filter->SetSearchType(m_searchType);
        filter->SetSearchText(m_searchText);
        filter->SetFlag(fsCaseSensitive, m_caseSensitive);
        filter->SetFlag(fsPartialMatch, m_partialMatch);
    }
    if (m_filterType == ftCombo)
        filter->SetLogicOperation(m_logicOperation);
    if (m_filterType == ftCapcode || m_filterType == ftCombo) {
        filter->SetCapcodeCriteria(m_pocsagLevels, m_rangeFrom, m_rangeTo);
        filter->SetRangeType(m_rangeType);
    }
    // Matching for a report records no hit history.
    filter->SetOccurrence(false);
    return filter;
}

QString TVelReport::IndexCondition(QVariantList& values) const
{
    // Only where the index finds every page the word search keeps: whole words of ASCII
    // letters and digits (a partial match has no word boundary to look up).
    if (m_filterType != ftText || m_partialMatch)
        return QString();
    QStringList phrases;
    // An exact phrase must be all ASCII. Its plain words are joined with single spaces into one
    // phrase.
    if (m_searchType == stExactPhrase) {
        for (QChar c : m_searchText) {
            if (c.unicode() >= 0x80)
                return QString();
        }
        QStringList words;
        for (QStringView word : PlainWordsOf(m_searchText))
            words << word.toString();
        if (!words.isEmpty())
            phrases << words.join(QLatin1Char(' '));
    } else {
        // In the other search types, a single word that is not plain rules out the index entirely.
        for (const QString& word : SearchWords(m_searchText)) {
            if (!IsPlainWord(word))
                return QString();
            phrases << word;
        }
    }
    // With no usable words, no index condition is produced and the plain period query is used.
    if (phrases.isEmpty())
        return QString();
    // The stAnyWord flag chooses how WordCandidates combines the phrases. values is passed by
    // reference for the bound values the condition needs.
    return TSqliteSearch::WordCandidates(phrases, m_searchType == stAnyWord, values);
}

TReportQuery TVelReport::BuildQuery(const QDateTime& now, bool indexed) const
{
    const QString column = QStringLiteral("TimeReceived");
    QString period;
    QVariantList values;
    if (m_autoEnabled) {
        // An automatic report covers the span just before now: hourly means interval hours back,
        // otherwise interval days. For example, hourly with interval 6 at 12:00 covers 06:00 to
        // 12:00.
        const QDateTime from = m_autoReportType == arHourly
                                   ? now.addSecs(-qint64(m_autoInterval) * 3600)
                                   : now.addDays(-m_autoInterval);
        period = QStringLiteral("%1 BETWEEN :dateFrom AND :dateTo").arg(column);
        values = {ToVelDateTime(from), ToVelDateTime(now)};
    } else {
        const TDateTime first = VelDateOf(m_msgDateFrom);
        switch (m_msgByDate) {
        case rdAllMessages:
            break;
        case rdBetween:
            // From the first named day's midnight up to, not including, the midnight after the
            // last.
            period = QStringLiteral("%1>=:dateFrom AND %1<:dateTo").arg(column);
            // For example, from day 3 to day 5 gives at least day 3's midnight and less than day
            // 6's.
            values = {first, VelDateOf(m_msgDateTo) + 1};
            break;
        case rdBefore:
            // Strictly before the midnight that starts the from date.
            period = QStringLiteral("%1<:dateBefore").arg(column);
            values = {first};
            break;
        case rdAfter:
            period = QStringLiteral("%1>=:dateAfter").arg(column);
            // From the midnight after the from date, so the named day itself is left out.
            values = {first + 1};
            break;
        default:
            // An unknown date mode gives an empty query.
            return {};
        }
    }
    const QString select = QStringLiteral("SELECT * FROM VelMessages");
    const QString inPeriod =
        period.isEmpty() ? select : select + QStringLiteral(" WHERE ") + period;
    TReportQuery query;
    query.Values = values;
    QString text;
    // query.Values already holds the period values, so any values the index condition binds come
    // after them.
    if (indexed)
        text = IndexCondition(query.Values);
    if (text.isEmpty()) {
        query.Statement = inPeriod;
    } else {
        query.Statement = inPeriod +
                          (period.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ")) +
                          text;
        // With a text condition, a second statement checks whether the period alone holds any row,
        // using the period values only.
        query.PeriodStatement = inPeriod + QStringLiteral(" LIMIT 1;");
        query.PeriodValues = values;
    }
    // Newest first, as the results are listed; the index on TimeReceived gives that order.
    query.Statement += QStringLiteral(" ORDER BY TimeReceived DESC;");
    return query;
}

QStringList TVelReport::BuildHeader(const TVelFilter* filter, const QDateTime& now) const
{
    const TVelReports* reports = Reports();
    const QString d = TReportCsv::Delimiter(reports ? reports->CsvDelimiter() : QString());
    // With a filter, the header uses its type and criteria. Without one, it uses the type name and
    // the criteria text stored from the last run.
    const QString typeText = filter ? filter->GetTypeText() : FilterTypeName(m_filterType);
    const QString criteria = filter ? filter->GetCriteriaText() : m_criteriaText;
    const auto line = [&d](const QString& text) { return TReportCsv::TextLine(text, d); };
    // Seven lines: title, name, filter type, criteria, date criteria, an empty line that is not
    // passed through TextLine, and the column line.
    return {
        line(QString::fromLatin1(AppTitle) + QStringLiteral(" - Reports")),
        line(QStringLiteral("Report Name: ") + Name()),
        line(QStringLiteral("Filter Type: ") + typeText),
        line(QStringLiteral("Filtering Criteria: ") + CriteriaWithBreaks(criteria, kHeaderBreak)),
        line(QStringLiteral("Date Criteria: ") +
             CriteriaWithBreaks(DateCriteriaText(now), kHeaderBreak)),
        QString(),
        TReportCsv::ColumnLine(d)};
}

QString TVelReport::DateCriteriaText() const
{
    return DateCriteriaText(Now());
}

QString TVelReport::DateCriteriaText(const QDateTime& now) const
{
    const QString between = QStringLiteral("%1Show messages between %2 and %3");
    // Describes the same window that BuildQuery queries, computed from the given now.
    if (m_autoEnabled) {
        const QDateTime from = m_autoReportType == arHourly
                                   ? now.addSecs(-qint64(m_autoInterval) * 3600)
                                   : now.addDays(-m_autoInterval);
        return between.arg(ItemMarker, VelDateTimeText(ToVelDateTime(from)),
                           VelDateTimeText(ToVelDateTime(now)));
    }
    switch (m_msgByDate) {
    case rdAllMessages:
        return ItemMarker + QStringLiteral("Show all messages");
    case rdBetween:
        // Shows the stored from and to, while the query runs up to the midnight after the to date.
        return between.arg(ItemMarker, VelDateTimeText(m_msgDateFrom),
                           VelDateTimeText(m_msgDateTo));
    case rdBefore:
        return QStringLiteral("%1Show messages before %2")
            .arg(ItemMarker, VelDateTimeText(m_msgDateFrom));
    case rdAfter:
        return QStringLiteral("%1Show messages after %2")
            .arg(ItemMarker, VelDateTimeText(m_msgDateFrom));
    default:
        return QString();
    }
}

QString TVelReport::AutoCriteriaText() const
{
    const QString format = m_autoReportType == arHourly
                               ? QStringLiteral("%1Run every %2 hour%3, starting at %4")
                               : QStringLiteral("%1Run every %2 day%3, at %4");
    // Each chained arg fills the lowest placeholder still left, so the last call fills %3 and %4.
    // For example, interval 2 gives "2 hours", and interval 1 gives no s.
    return format.arg(ItemMarker)
        .arg(m_autoInterval)
        .arg(m_autoInterval > 1 ? QStringLiteral("s") : QString(), VelTimeText(m_autocreateTime));
}

QString TVelReport::ChannelsText() const
{
    QStringList numbers;
    // Only channels 1 to 4 of the mask are listed; if none is on, the text is "None".
    for (int channel = 1; channel <= 4; ++channel) {
        if (IsChannelOn(channel))
            numbers << QString::number(channel);
    }
    return numbers.isEmpty() ? QStringLiteral("None") : numbers.join(QStringLiteral(", "));
}

QString TVelReport::ExpandText(const QString& format) const
{
    return ExpandToText(format, *this);
}

QString TVelReport::TagValue(const QString& name, bool& known) const
{
    const QStringList& names = TagNameList();
    const auto found = std::find_if(names.begin(), names.end(),
                                    [&](const QString& tag) { return SameTextAscii(tag, name); });
    known = found != names.end();
    // When no name matches, found minus begin equals the list size, which falls to the default: an
    // empty string with known false.
    switch (found - names.begin()) {
    case 0:
        return QString::number(Id());
    case 1:
        return Name();
    case 2:
        return CriteriaForTag(m_criteriaText);
    case 3:
        return CriteriaForTag(DateCriteriaText());
    case 4:
        return CriteriaForTag(AutoCriteriaText());
    case 5:
        return ChannelsText();
    case 6:
        return m_emails->GetAddressesText();
    default:
        return QString();
    }
}

QStringList TVelReport::TagNames() const
{
    return TagNameList();
}

// Copies every stored setting into a database row; Load reads the same fields back through the
// setters.
static TReportRow ToRow(const TVelReport& report)
{
    TReportRow row;
    row.ReportId = report.Id();
    row.ReportName = report.Name();
    row.MsgByDate = report.MsgByDate();
    row.MsgDateFrom = report.MsgDateFrom();
    row.MsgDateTo = report.MsgDateTo();
    row.Channels = report.Channels();
    row.FilterType = report.FilterType();
    row.RangeType = report.RangeType();
    row.RangeFrom = report.RangeFrom();
    row.RangeTo = report.RangeTo();
    row.PocsagLevels = report.PocsagLevels();
    row.SearchType = report.SearchType();
    row.CaseSensitive = report.CaseSensitive();
    row.PartialMatch = report.PartialMatch();
    row.SearchText = report.SearchText();
    row.LogicOperation = report.LogicOperation();
    row.AutoEnabled = report.AutoEnabled();
    row.AutoReportType = report.AutoReportType();
    row.AutoInterval = report.AutoInterval();
    row.AutocreateTime = report.AutocreateTime();
    row.ReportColour = report.ReportColour();
    row.FontColour = report.FontColour();
    row.IsSorted = report.IsSorted();
    row.SortedAsc = report.SortedAsc();
    row.SortedOnField = report.SortedOnField();
    return row;
}

void TVelReport::Insert()
{
    Db().InsertReport(ToRow(*this));
}

void TVelReport::Update()
{
    Db().UpdateReport(ToRow(*this));
}

void TVelReport::Delete()
{
    Db().DeleteReport(Id());
}

void TVelReport::Load()
{
    TReportRow row;
    row.ReportId = Id();
    // If no row is found, the settings stay as they are, but the e-mails are still loaded.
    if (Db().LoadReport(row)) {
        SetName(row.ReportName);
        SetMsgByDate(row.MsgByDate);
        SetDates(row.MsgDateFrom, row.MsgDateTo);
        SetChannels(row.Channels);
        SetFilterType(row.FilterType);
        SetRangeType(row.RangeType);
        SetCapcodeCriteria(row.PocsagLevels, row.RangeFrom, row.RangeTo);
        SetSearchType(row.SearchType);
        SetFlag(rwCaseSensitive, row.CaseSensitive);
        SetFlag(rwPartialMatch, row.PartialMatch);
        SetSearchText(row.SearchText);
        SetLogicOperation(row.LogicOperation);
        SetColour(0, row.ReportColour);
        SetColour(1, row.FontColour);
        SetFlag(rwIsSorted, row.IsSorted);
        SetFlag(rwSortedAsc, row.SortedAsc);
        SetSortedOnField(row.SortedOnField);
        // The schedule is set last; when enabled, this starts its timer.
        SetAutoSchedule(row.AutoEnabled, row.AutoReportType, row.AutocreateTime, row.AutoInterval);
    }
    m_emails->Load();
    SetFlags(false, false);
}

void TVelReport::Save()
{
    TVelObjectId::Save();
    m_emails->SaveAll();
}

void TVelReport::CopyFrom(const TVelObject& object)
{
    const auto* source = dynamic_cast<const TVelReport*>(&object);
    // An object that is not a report throws.
    if (!source)
        throw EVelNoObject(QStringLiteral("Cannot copy from empty object"));
    SetName(source->Name());
    SetMsgByDate(source->m_msgByDate);
    SetDates(source->m_msgDateFrom, source->m_msgDateTo);
    SetChannels(source->m_channels);
    SetFilterType(source->m_filterType);
    SetRangeType(source->m_rangeType);
    SetCapcodeCriteria(source->m_pocsagLevels, source->m_rangeFrom, source->m_rangeTo);
    SetSearchType(source->m_searchType);
    SetFlag(rwCaseSensitive, source->m_caseSensitive);
    SetFlag(rwPartialMatch, source->m_partialMatch);
    SetSearchText(source->m_searchText);
    SetLogicOperation(source->m_logicOperation);
    SetColour(0, source->m_reportColour);
    SetColour(1, source->m_fontColour);
    SetFlag(rwIsSorted, source->m_isSorted);
    SetFlag(rwSortedAsc, source->m_sortedAsc);
    SetSortedOnField(source->m_sortedOnField);
    SetAutoSchedule(source->m_autoEnabled, source->m_autoReportType, source->m_autocreateTime,
                    source->m_autoInterval);
    // The e-mail list is copied along with the settings.
    m_emails->CopyFrom(*source->m_emails);
}

void TVelReport::Describe(QStringList& lines) const
{
    const auto breaks = [](const QString& text) { return CriteriaWithBreaks(text, kSummaryBreak); };
    TVelObjectId::Describe(lines);
    lines << QStringLiteral("Date Criteria: ") + breaks(DateCriteriaText());
    lines << QStringLiteral("Auto Report Enabled: ") + YesNo(m_autoEnabled);
    lines << QStringLiteral("Auto Report Criteria: ") + breaks(AutoCriteriaText());
    lines << QStringLiteral("Emails: ") + m_emails->GetAddressesText();
    lines << QStringLiteral("Filter Type: ") + FilterTypeName(m_filterType);
    const std::unique_ptr<TVelFilter> filter = BuildFilter();
    lines << QStringLiteral("Filter Criteria:") +
                 breaks(filter ? filter->GetCriteriaText() : QString());
    lines << QStringLiteral("Channels Enabled: ") + ChannelsText();
    lines << QStringLiteral("Default Sorting Enabled: ") + YesNo(m_isSorted);
    // A true m_sortedAsc converts to 1 and so reads as ascending.
    lines << QStringLiteral("Sorting Order: ") + SentenceCase(ReportSortOrderName(m_sortedAsc));
    lines << QStringLiteral("Sorting Field: ") + ReportSortFieldName(m_sortedOnField);
}

// --- TVelReports ----------------------------------------------------------------------------

TVelReports::TVelReports(TDataAccess* db)
    : TVelObjectListId(QStringLiteral("Reports")), m_db(db),
      m_filterOwner(std::make_unique<TVelFilters>(nullptr))
{
}

TVelReports::~TVelReports()
{
    // Waiting for one run keeps handling events: no other report may start one meanwhile.
    m_closing = true;
    // m_closing is set before Clear, so no report starts a run while the others are destroyed.
    Clear();
}

void TVelReports::Load(const TProgress& progress)
{
    TVelObjectList::Load(progress);
    if (!m_db)
        return;
    QStringList keys;
    m_db->ReportKeys(keys);
    for (const QString& key : keys) {
        bool ok = false;
        const int id = key.toInt(&ok);
        // Keys that are not integers are skipped, and an id for which AddNew gives null is not
        // loaded.
        if (!ok)
            continue;
        if (TVelReport* report = AddNew(id))
            report->Load();
    }
}

void TVelReports::Sort(int field, int order)
{
    const bool ascending = order == 1;
    TVelObjectList::Sort([field, ascending](const TVelObject& a, const TVelObject& b) {
        const auto& ra = static_cast<const TVelReport&>(a);
        const auto& rb = static_cast<const TVelReport&>(b);
        int c = 0;
        // Field 1 sorts by name ignoring ASCII case, field 2 by filter type, and any other field
        // by id.
        if (field == 1)
            c = QString::compare(AsciiLower(ra.Name()), AsciiLower(rb.Name()));
        else if (field == 2)
            c = ra.FilterType() - rb.FilterType();
        else
            c = (ra.Id() > rb.Id()) - (ra.Id() < rb.Id());
        return ascending ? c < 0 : c > 0;
    });
}

void TVelReports::OnReportResult(int reportId, bool success, const QString& text)
{
    // The loop does not stop at the first match, so every report with that id gets the reply.
    for (int i = 0; i < Count(); ++i) {
        if (ReportAt(i)->Id() == reportId)
            ReportAt(i)->EmailResult(success, text);
    }
}

QString TVelReports::CsvDelimiter() const
{
    // A comma is the default when no delimiter callback is set.
    return m_delimiter ? m_delimiter() : QStringLiteral(",");
}

TColor TVelReports::DefaultColour(int index) const
{
    // Without a colours callback, the filter list's defaults are used.
    return m_colours ? m_colours(index) : m_filterOwner->DefaultColour(index);
}

QDateTime TVelReports::Now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

void TVelReports::FileWritten(const TVelReport& report, const QString& file,
                              const QString& reason) const
{
    if (m_onFileWritten)
        m_onFileWritten(report, file, reason);
}

void TVelReports::RaiseStatus(bool success, const QString& text) const
{
    // The status goes to the mailer first, when there is one, and then to the status callback.
    if (m_mailer)
        m_mailer->RaiseStatus(success, text);
    if (m_onStatus)
        m_onStatus(success, text);
}

} // namespace tarvex
