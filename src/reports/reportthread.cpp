/*
 * Runs one report on a worker thread and hands its results back to the thread that owns the
 * object. Execute, on the worker, walks the job's query row by row. It keeps messages whose
 * channel is on and that pass the filter, copies each into the outcome with its CSV line, then
 * posts a private event to this object. event() then runs on the owning thread, marks the run
 * finished and calls the done handler. The destructor clears the handler before cancelling and
 * waiting, so a run torn down midway reports to no one.
 */
#include "reports/reportthread.h"

#include "core/exceptions.h"
#include "filtering/filter.h"
#include "intake/events.h"
#include "intake/message.h"
#include "reports/reportcsv.h"
#include "store/dataaccess.h"

#include <QCoreApplication>
#include <sys/resource.h>
#include <unistd.h>

namespace tarvex {

namespace {

// Registered once at static initialisation; event() tells the run's end from every other event by
// this type alone.
const QEvent::Type kRunEnded = static_cast<QEvent::Type>(QEvent::registerEventType());

// One step below the pipeline's threads: a long report must not delay the pages.
void LowerThisThreadsPriority()
{
    // gettid names this thread only, so on Linux the nice value is raised for the report thread
    // and not for the whole process.
    const id_t thread = static_cast<id_t>(::gettid());
    const int nice = ::getpriority(PRIO_PROCESS, thread);
    ::setpriority(PRIO_PROCESS, thread, nice + 1);
}

bool IsChannelOn(int channels, int channelNo)
{
    // Channel n is bit n-1 of the mask: channels 5 (binary 101) turns on channels 1 and 3. Numbers
    // outside 1..32 count as off, which keeps the shift in range.
    return channelNo >= 1 && channelNo <= 32 &&
           ((static_cast<unsigned>(channels) >> (channelNo - 1)) & 1u);
}

} // namespace

TReportThread::TReportThread(TReportJob job, TDone onDone)
    : m_job(std::move(job)), m_onDone(std::move(onDone)),
      m_worker([this](const std::atomic<bool>& terminated) { Execute(terminated); })
{
}

TReportThread::~TReportThread()
{
    // The wait below keeps handling events, this run's end among them: it must reach no one.
    m_onDone = nullptr;
    m_worker.Terminate();
    // Wait only for a thread that was started, since Start may never have been called.
    if (m_worker.IsStarted())
        m_worker.Wait();
}

void TReportThread::Start()
{
    m_worker.Start();
}

bool TReportThread::event(QEvent* event)
{
    TCreditedEvent::Receive(); // the run's results were written on the report thread
    if (event->type() != kRunEnded)
        return QObject::event(event);
    // Set before the handler runs, so the handler already sees IsFinished as true.
    m_finished = true;
    if (m_onDone)
        m_onDone(*this);
    return true;
}

void TReportThread::Execute(const std::atomic<bool>& terminated)
{
    LowerThisThreadsPriority();
    TReportOutcome& out = m_outcome;
    const TVelFilter* filter = m_job.Filter.get();
    const QString criteria = filter ? filter->GetCriteriaText() : QString();
    QStringList lines;
    try {
        if (!m_job.Statement.isEmpty() && m_job.Db) {
            // False when the visitor stopped the walk, which it does only on termination.
            const bool whole = m_job.Db->EachQueriedMessage(
                m_job.Statement, m_job.Values, [&](TVelMessageRec& row) {
                    if (terminated.load(std::memory_order_relaxed))
                        return false;
                    // Counts every row read, including those later dropped for their channel or
                    // the filter.
                    ++out.Examined;
                    if (!IsChannelOn(m_job.Channels, row.ChannelNo))
                        return true;
                    // Looked at on the stack; only what passes is copied and kept.
                    TVelMessage message(row.ChannelNo, row.Capcode, row.Level, row.BaudRate,
                                        row.Protocol, row.CapcodeId, row.MsgText);
                    message.Id = row.Id;
                    message.TimeReceived = row.TimeReceived;
                    if (filter && !filter->Passes(TMatchSubject(message)))
                        return true;
                    std::unique_ptr<TVelMessage> result = TVelMessage::Clone(message);
                    if (filter) {
                        filter->MarkResult(*result, criteria);
                        out.CriteriaText = criteria;
                    }
                    result->FilterColor = m_job.ReportColour;
                    result->TextColor = m_job.FontColour;
                    lines << TReportCsv::MessageLine(*result, m_job.Delimiter);
                    out.Results.push_back(std::move(result));
                    return true;
                });
            out.Cancelled = !whole;
            // Reads only the first row of the period, to learn whether it holds any message at
            // all. Examined then becomes 1 or stays 0, and that decides whether a header is
            // produced.
            if (whole && out.Examined == 0 && !m_job.PeriodStatement.isEmpty())
                m_job.Db->EachQueriedMessage(m_job.PeriodStatement, m_job.PeriodValues,
                                             [&](TVelMessageRec&) {
                                                 ++out.Examined;
                                                 return false;
                                             });
        }
    } catch (const EVelException& e) {
        out.Error = e.Message();
    } catch (const std::exception& e) {
        out.Error = QString::fromLocal8Bit(e.what());
    }
    // An error, a cancel or an empty period leaves Lines and HeaderLines empty.
    if (out.Examined > 0 && out.Error.isEmpty() && !out.Cancelled) {
        out.HeaderLines = m_job.HeaderLines;
        out.Lines.reserve(out.HeaderLines.size() + lines.size());
        out.Lines << out.HeaderLines << lines;
    }
    // The filter belongs to the run and goes with the thread's work.
    m_job.Filter.reset();
    auto* ended = new QEvent(kRunEnded);
    TCreditedEvent::Publish(); // after the event is made: it is read on the other thread too
    // Qt delivers the posted event on the thread this object lives in, and it takes ownership of
    // it.
    QCoreApplication::postEvent(this, ended);
}

} // namespace tarvex
