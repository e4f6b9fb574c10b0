/*
 * Adapts the e-mail sender to the reports' mailer interface. Each report run is wrapped as a
 * source the sender reads, and the sender's per-report outcomes go back to the reports by report
 * id.
 */
#include "system/reportemail.h"

#include "notify/email.h"
#include "notify/outmsg.h"
#include "reports/report.h"

namespace tarvex {

namespace {

// The report as the sender reads it.
class TReportSource : public TEmailReportSource {
public:
    // Holds only a reference to the report: each one lives just for the EmailReportRun call that
    // makes it.
    explicit TReportSource(const TVelReport& report) : m_report(report) {}
    int ReportId() const override { return m_report.Id(); }
    const TEmailList& ReportEmailList() const override { return m_report.EmailList(); }
    const TTagSource& ReportTags() const override { return m_report; }
    QStringList ReportFiles() const override { return m_report.OutputFiles(); }

private:
    const TVelReport& m_report;
};

} // namespace

TReportEmail::TReportEmail(TVelEmail& sender, TVelReports& reports)
    : m_sender(sender), m_reports(reports)
{
    // The sender reports each outcome with a report id, which the reports match to their run.
    m_sender.OnReportResult = [this](int reportId, bool success, const QString& text) {
        m_reports.OnReportResult(reportId, success, text);
    };
    m_reports.SetMailer(this);
}

TReportEmail::~TReportEmail()
{
    // Undone in the reverse order of the constructor.
    m_reports.SetMailer(nullptr);
    m_sender.OnReportResult = nullptr;
}

int TReportEmail::EmailReportRun(const TVelReport& report)
{
    // Switched off, the sender queues nothing and says so on its status; no outcome will come.
    const bool enabled = m_sender.IsRunning();
    m_sender.EmailReportRun(TReportSource(report));
    // Tells the reports how many outcomes to expect: one per recipient in the report's list, or
    // none when the sender is off.
    return enabled ? report.EmailList().Count() : 0;
}

void TReportEmail::RaiseStatus(bool success, const QString& text)
{
    if (m_sender.OnStatus)
        m_sender.OnStatus(success, text);
}

} // namespace tarvex
