#pragma once
// What the reports need of the e-mail sender: mailing one run's file to the report's
// recipients and the sender's status event. The system object hands the reports an
// implementation over its sender.

#include <QString>

namespace tarvex {

class TVelReport;

class TReportMailer {
public:
    virtual ~TReportMailer() = default;
    // Queues one e-mail per recipient of the report with the report's OutputFiles attached,
    // each outcome to come back through TVelReports::OnReportResult; the number queued (0 when
    // e-mail is off, and then no outcome comes back).
    virtual int EmailReportRun(const TVelReport& report) = 0;
    // Raises the sender's status event, when it has one.
    virtual void RaiseStatus(bool success, const QString& text) = 0;
};

} // namespace tarvex
