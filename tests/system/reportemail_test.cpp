// Automatic report runs mailed through the real e-mail sender to a real SMTP server on
// 127.0.0.1: the file attached to every recipient's e-mail and deleted after the last
// success, kept (and named in the status) when any e-mail failed, left when e-mail is off.

#include "system/reportemail.h"

#include "core/messageboxes.h"
#include "intake/message.h"
#include "notify/email.h"
#include "notify/emailsettings.h"
#include "notify/outmsg.h"
#include "reports/report.h"
#include "store/dataaccess.h"
#include "support/smtpserver.h"
#include "support/testdatabase.h"

#include <QFile>
#include <QJsonArray>
#include <gtest/gtest.h>

using namespace tarvex;
using namespace tarvex::test;

namespace {

// Upper bound for each wait on the SMTP server and the report run.
constexpr int WaitMs = 60000;

// One call of the sender's OnStatus.
struct TStatusLine {
    bool Success;
    QString Text;
};

class ReportEmailTest : public testing::Test {
protected:
    // Message boxes are recorded, so none can block a test.
    void SetUp() override { InstallMessageBoxes(&boxes); }
    void TearDown() override { InstallMessageBoxes(nullptr); }

    // The sender, the reports and the bridge between them, on this server.
    void Start(const TSmtpTestServer& server, bool enabled = true)
    {
        // A single trial makes a refused e-mail fail at once instead of being retried.
        TEmailSettings s = TestServerEmailSettings(server.Port());
        s.EmailEnabled = enabled;
        s.NoOfTrials = 1;
        s.Save();
        sender = std::make_unique<TVelEmail>(true);
        sender->OnStatus = [this](bool success, const QString& text) {
            statuses.push_back({success, text});
        };
        reports = std::make_unique<TVelReports>(db.Data.get());
        // The fixed clock is the date and time part of the file name checked below, 240131153000
        // for 2024-01-31 15:30:00.
        reports->SetClock([] { return QDateTime(QDate(2024, 1, 31), QTime(15, 30)); });
        reports->SetOnFileWritten(
            [this](const TVelReport&, const QString& file, const QString&) { files << file; });
        // The bridge refers to both sender and reports, so it is made last here and reset first in
        // Stop.
        bridge = std::make_unique<TReportEmail>(*sender, *reports);

        TVelMessage message(1, 1234567, 2, 1200, "Pocsag", "Unit", "fire at the mill");
        message.TimeReceived = VelEncodeDateTime(2024, 1, 31, 15, 0, 0);
        // Stored at 15:00 on the clock's day with the word "fire", so the text filter has a row to
        // report.
        db.Data->StoreMessage(message);
        report = reports->AddNew(3);
        report->SetName("Night");
        report->SetFilterType(ftText);
        report->SetSearchText("fire");
        report->SetAutoSchedule(true, arDaily, 17.0 / 24, 1);
        // Two recipients mean two e-mails and two status lines per run.
        for (const char* address : {"ops@test.example", "chief@test.example"}) {
            TOutMsg* recipient = report->EmailList().AddNew(QString::fromLatin1(address));
            recipient->SetSubject("Report <Report Name>");
            recipient->SetFormatStr("Channels <Channels>");
        }
    }

    void Stop()
    {
        bridge.reset();
        reports.reset();
        sender.reset();
    }

    // Runs and sends, and waits until both e-mails have come back.
    void RunAndSend()
    {
        // Waits for the file to be written and then for every e-mail to be settled, success or
        // failure.
        report->RunAndSend();
        ASSERT_TRUE(PumpUntil([&] { return !files.isEmpty(); }, WaitMs));
        ASSERT_TRUE(PumpUntil([&] { return report->PendingEmails() == 0; }, WaitMs));
    }

    TRecordingMessageBoxes boxes;
    TTestDatabase db;
    std::unique_ptr<TVelEmail> sender;
    std::unique_ptr<TVelReports> reports;
    std::unique_ptr<TReportEmail> bridge;
    TVelReport* report = nullptr;
    QStringList files;
    std::vector<TStatusLine> statuses;
};

TEST_F(ReportEmailTest, EveryRecipientGetsTheFileWhichIsThenDeleted)
{
    TSmtpTestServer server;
    Start(server);
    RunAndSend();
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files[0].endsWith("R2401311530003.csv"));
    ASSERT_TRUE(PumpUntil([&] { return server.MessageCount() == 2; }, WaitMs));
    for (const QJsonObject& mail : server.Messages()) {
        EXPECT_EQ(mail["subject"].toString(), "Report Night");
        const QJsonArray attachments = mail["attachments"].toArray();
        ASSERT_EQ(attachments.size(), 1);
        EXPECT_EQ(attachments[0].toObject()["name"].toString(), "R2401311530003.csv");
    }
    // Deleted after the last successful e-mail, and the report keeps no result.
    EXPECT_FALSE(QFile::exists(files[0]));
    EXPECT_TRUE(report->Results().empty());
    ASSERT_EQ(statuses.size(), 2u);
    for (const TStatusLine& status : statuses) {
        EXPECT_TRUE(status.Success);
        EXPECT_TRUE(status.Text.startsWith("Autoreport - ")) << status.Text.toStdString();
    }
    Stop();
}

TEST_F(ReportEmailTest, AFailedEmailKeepsTheFileAndSaysWhere)
{
    TSmtpServerOptions options;
    // The server refuses the first e-mail; with one trial it fails, so the file stays and the
    // status names its path.
    options.RefuseFirst = 1;
    TSmtpTestServer server(options);
    Start(server);
    RunAndSend();
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(QFile::exists(files[0]));
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_FALSE(statuses[0].Success);
    EXPECT_TRUE(statuses[0].Text.contains("the report file is kept: \"" + files[0] + "\""))
        << statuses[0].Text.toStdString();
    EXPECT_TRUE(statuses[1].Success);
    Stop();
}

TEST_F(ReportEmailTest, WithEmailOffTheFileStays)
{
    TSmtpTestServer server;
    // With e-mail off, the file is written but nothing is pending or sent.
    Start(server, false);
    report->RunAndSend();
    ASSERT_TRUE(PumpUntil([&] { return !files.isEmpty(); }, WaitMs));
    EXPECT_TRUE(QFile::exists(files[0]));
    EXPECT_EQ(report->PendingEmails(), 0);
    EXPECT_EQ(server.MessageCount(), 0);
    Stop();
}

} // namespace
