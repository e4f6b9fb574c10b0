// "Test Email Settings" against a real SMTP server: the test e-mail with its attachment
// arrives, the outcome comes back in a box without touching the sender's own status handler,
// and an address that is not one is refused with nothing sent.

#include "ui/testemail.h"

#include "intake/pipelinetest.h"
#include "notify/email.h"
#include "support/screenshots.h"
#include "support/smtpserver.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace tarvex;
using namespace tarvex::test;

namespace {

// Each test first starts a TSmtpTestServer, then calls MakeSystemFor with its port before using
// Sender(), because the settings have to be saved before MakeSystem reads them.
class TestEmailTest : public TPipelineTest {
protected:
    // The sender's settings for the server, written before the system reads them.
    void MakeSystemFor(int port, bool enabled = true)
    {
        // The test-server settings for the port are the base. The administrator address is set to
        // a known value so the dialog's prefilled address can be checked. The enabled flag lets
        // the disabled-email test go through the same setup.
        TEmailSettings s = TestServerEmailSettings(port);
        s.AdminAddress = QStringLiteral("admin@test.example");
        s.EmailEnabled = enabled;
        s.Save();
        MakeSystem();
        // Every text the reception emits through SendResult is collected here. statusTexts
        // therefore stays empty unless that signal fires, which is how the tests show the dialog's
        // outcome goes to a box instead.
        QObject::connect(reception.get(), &TVelReception::SendResult,
                         [this](bool, const QString& text) { statusTexts << text; });
    }
    // This is only usable after MakeSystemFor, since the sender belongs to the system that call
    // creates.
    TVelEmail& Sender() { return system->EmailSender(); }
    QStringList statusTexts;
};

TEST_F(TestEmailTest, TheTestEmailArrivesWithItsAttachmentAndTheOutcomeIsShown)
{
    TSmtpTestServer server;
    MakeSystemFor(server.Port());
    // The report has a known CSV body and a name with a space in it. This lets the delivered
    // attachment be compared byte for byte and by its exact name.
    const QString report = AppFolder("Reports") + "Night shift.csv";
    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Capcode,Text\r\n1234,FIRE\r\n");
    file.close();

    TfrmTestEmail dialog(Sender());
    EXPECT_EQ(dialog.windowTitle(), "Test Email Settings");
    QLineEdit* address = dialog.findChild<QLineEdit*>("edtAddress");
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(address->text(), "admin@test.example") << "the administrator is offered";
    // keyClicks appends to the field's text, so the prefilled administrator address is cleared
    // first.
    address->clear();
    QTest::keyClicks(address, "ops@test.example");
    dialog.AddAttachment(report);
    dialog.show();
    QTest::mouseClick(dialog.findChild<QPushButton*>("btnSend"), Qt::LeftButton);
    // The dialog is already Accepted here, while the outcome box only appears later, once the send
    // has run.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    // The event loop is pumped until a box shows or the 30000 limit runs out; the box is asserted
    // only after that.
    ASSERT_TRUE(PumpUntil([&] { return !boxes.Shown().empty(); }, 30000));
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].Kind, TBoxKind::Info);
    EXPECT_EQ(boxes.Shown()[0].Text,
              "Email to \"ops@test.example\" successfully sent to SMTP server");
    EXPECT_TRUE(statusTexts.isEmpty()) << "the main window's handler stays out of it";
    EXPECT_TRUE(bool(Sender().OnStatus)) << "and stays installed";

    ASSERT_EQ(server.MessageCount(), 1);
    const QJsonObject mail = server.Messages()[0];
    EXPECT_EQ(mail["subject"].toString(), "Vel Email Test");
    EXPECT_TRUE(mail["body"].toString().contains("Your email settings are correct."));
    const QJsonArray attachments = mail["attachments"].toArray();
    ASSERT_EQ(attachments.size(), 1);
    EXPECT_EQ(attachments[0].toObject()["name"].toString(), "Night shift.csv");
    QFile arrived(attachments[0].toObject()["path"].toString());
    ASSERT_TRUE(arrived.open(QIODevice::ReadOnly));
    EXPECT_EQ(arrived.readAll(), "Capcode,Text\r\n1234,FIRE\r\n");
    EXPECT_EQ(TDataAccess::ReadString("EmailSettings", "AdminAddress", ""), "ops@test.example")
        << "the address is kept as the administrator's";
}

// The four inputs are: no @, a domain without a dot, empty, and only whitespace. Each gets a fresh
// dialog and a cleared box list, so exactly one error box is counted per input.
TEST_F(TestEmailTest, AnAddressThatIsNoneIsRefusedAndNothingSent)
{
    TSmtpTestServer server;
    MakeSystemFor(server.Port());
    for (const QString bad : {"ops.test.example", "ops@example", "", "  "}) {
        boxes.ClearShown();
        TfrmTestEmail dialog(Sender());
        dialog.show();
        dialog.SetAddress(bad);
        EXPECT_FALSE(dialog.Send());
        EXPECT_TRUE(dialog.isVisible()) << bad.toStdString();
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_EQ(boxes.Shown()[0].Kind, TBoxKind::Error);
        // The text quotes the trimmed input, so "  " shows up as empty quotes.
        EXPECT_EQ(
            boxes.Shown()[0].Text,
            QStringLiteral("\"%1\" is not properly formated email address").arg(bad.trimmed()));
    }
    // After all four refusals nothing is queued and the saved administrator address is unchanged,
    // so a refused address is never kept.
    EXPECT_EQ(Sender().PendingCount(), 0);
    EXPECT_EQ(Sender().GetAddress(0), "admin@test.example");
    EXPECT_EQ(server.MessageCount(), 0);
}

TEST_F(TestEmailTest, DisabledEmailIsReportedInTheErrorBox)
{
    // No test server is started here. With email disabled, Send is expected to refuse before
    // anything goes out.
    MakeSystemFor(25, false);
    TfrmTestEmail dialog(Sender());
    dialog.SetAddress("ops@test.example");
    EXPECT_FALSE(dialog.Send());
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].Kind, TBoxKind::Error);
    EXPECT_EQ(boxes.Shown()[0].Text, "Email is disabled for the whole application");
    EXPECT_TRUE(statusTexts.isEmpty());
}

// The DISABLED_ prefix makes GoogleTest skip this unless disabled tests are run explicitly. Two
// attachments are added so the list shows more than one entry.
TEST_F(TestEmailTest, DISABLED_ScreenshotTestEmail)
{
    MakeSystemFor(25, false);
    TfrmTestEmail dialog(Sender());
    dialog.AddAttachment(AppFolder("Reports") + "Night shift.csv");
    dialog.AddAttachment(AppFolder("Reports") + "Weekly capcodes.csv");
    SaveScreenshot(dialog, "testemail");
}

} // namespace
