#pragma once
// One run of a report on a thread of its own. Everything the run needs is taken from the
// report when it starts, and everything it produces stays in the run until the report takes
// it on the user-interface thread: the report may be edited, asked to run again or deleted
// while the thread reads, and the thread never touches it. Freeing the run cancels the
// thread and waits for it.

#include "core/colors.h"
#include "core/workerthread.h"

#include <QEvent>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace tarvex {

class TDataAccess;
class TVelFilter;
class TVelMessage;

// What a run reads and how it keeps messages, fixed when the run starts.
struct TReportJob {
    QString Statement; // empty: the date criterion gives no statement, nothing is read
    QVariantList Values;
    // Read when the statement found nothing: one page of the period (see TReportQuery).
    QString PeriodStatement;
    QVariantList PeriodValues;
    // The criterion's filter, owned by the run; none passes every message of the channels.
    std::unique_ptr<TVelFilter> Filter;
    int Channels = 1;
    TColor ReportColour = 0;
    TColor FontColour = 0;
    QString Delimiter = QStringLiteral(",");
    QStringList HeaderLines;   // the header built with the run's filter
    TDataAccess* Db = nullptr; // not owned
};

// What a run produced.
struct TReportOutcome {
    std::vector<std::unique_ptr<TVelMessage>> Results; // newest first
    QStringList Lines;                                 // the header and one CSV line per result
    QStringList HeaderLines; // empty when the period held no message at all
    QString CriteriaText;    // of the last result
    qint64 Examined = 0;     // messages of the period
    bool Cancelled = false;
    QString Error; // why the messages could not be read; empty on success
};

class TReportThread : public QObject {
public:
    // Called on the user-interface thread once the thread has ended.
    using TDone = std::function<void(TReportThread& run)>;

    TReportThread(TReportJob job, TDone onDone);
    // Cancels the thread and waits for it; the done handler is not called any more.
    ~TReportThread() override;

    void Start();
    void Cancel() { m_worker.Terminate(); }
    // The done handler has run (or the run was cancelled before it could).
    bool IsFinished() const { return m_finished; }
    TReportOutcome& Outcome() { return m_outcome; }

protected:
    bool event(QEvent* event) override;

private:
    void Execute(const std::atomic<bool>& terminated);

    TReportJob m_job;
    TReportOutcome m_outcome;
    TDone m_onDone;
    bool m_finished = false;
    TWorkerThread m_worker;
};

} // namespace tarvex
