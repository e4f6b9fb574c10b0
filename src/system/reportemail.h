#pragma once
// The e-mail sender's side of automatic report runs: each run's file mailed to the report's
// recipients, the outcomes passed back to the reports, the reports' status texts raised as the
// sender's status. Owned by the system object, beside the sender and the reports it joins.

#include "reports/reportmailer.h"

namespace tarvex {

class TVelEmail;
class TVelReports;

class TReportEmail : public TReportMailer {
public:
    // Both are not owned and outlive this object; installs the sender's report-result handler.
    TReportEmail(TVelEmail& sender, TVelReports& reports);
    ~TReportEmail() override;

    int EmailReportRun(const TVelReport& report) override;
    void RaiseStatus(bool success, const QString& text) override;

private:
    TVelEmail& m_sender;
    TVelReports& m_reports;
};

} // namespace tarvex
