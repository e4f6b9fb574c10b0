// The built program run without a window on the demo generator: what it prints, what it
// stores and mails, how it stops, and that a second instance on the same home folder is
// refused.

#include "filtering/filter.h"
#include "notify/emailsettings.h"
#include "notify/outmsg.h"
#include "store/dataaccess.h"
#include "store/folders.h"
#include "support/smtpserver.h"
#include "support/testdatabase.h"
#include "users/credentials.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace tarvex;

namespace {

const QString kProgram = QStringLiteral(TARVEX_BINARY_DIR "/bin/tarvex");

class HeadlessTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The run uses this test's home folder: quick demo pages, and stored.
        TDataAccess::WriteInteger("DemoMsg", "MsgTimeDelay", 20);
        TDataAccess::WriteBool("DemoMsg", "DoSaveDemo", true);
    }

    void Launch(QProcess& process, const QStringList& extra = {})
    {
        process.setProgram(kProgram);
        process.setArguments(QStringList{"--headless", "--demo", "--home", THomeFolder::Path()} +
                             extra);
        process.start();
        ASSERT_TRUE(process.waitForStarted(5000)) << process.errorString().toStdString();
    }

    // Reads the output until it holds the text; false when the program ends first or nothing
    // comes for 10 s.
    static bool WaitForText(QProcess& process, QString& output, const QString& text)
    {
        while (!output.contains(text)) {
            if (!process.waitForReadyRead(10000))
                return false;
            output += QString::fromUtf8(process.readAllStandardOutput());
        }
        return true;
    }

    static int StoredRows()
    {
        return test::RawQuery(TDataAccess::DefaultDatabasePath(),
                              "SELECT COUNT(*) FROM VelMessages")[0]
            .toInt();
    }
};

TEST_F(HeadlessTest, ADemoRunPrintsStoresAndEndsAfterItsDuration)
{
    QProcess process;
    Launch(process, {"--duration", "2"});
    ASSERT_TRUE(process.waitForFinished(20000));
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();

    EXPECT_TRUE(output.contains("Created a new database")) << output.toStdString();
    EXPECT_TRUE(QFileInfo::exists(TDataAccess::DefaultDatabasePath()));
    // "2024-05-01 10:00:00  PAGE ch2   1234567  N/A  Flex    text"
    static const QRegularExpression page(
        QStringLiteral(
            "^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d  PAGE ch[1-4] +\\d+  (A|B|C|D|N/A) +"
            "(Pocsag|Flex|Golay) +\\S"),
        QRegularExpression::MultilineOption);
    const int pages = int(output.count(page));
    EXPECT_GE(pages, 1) << output.toStdString();

    static const QRegularExpression stopped(
        QStringLiteral("Stopped: (\\d+) pages received, (\\d+) stored"));
    const QRegularExpressionMatch match = stopped.match(output);
    ASSERT_TRUE(match.hasMatch()) << output.toStdString();
    EXPECT_EQ(match.captured(1).toInt(), pages);
    EXPECT_EQ(match.captured(2).toInt(), pages);
    EXPECT_EQ(StoredRows(), pages);
}

TEST_F(HeadlessTest, SigtermStopsTheRunCleanly)
{
    QProcess process;
    Launch(process);
    QString output;
    ASSERT_TRUE(WaitForText(process, output, "Receiving from the demo generator"));
    ASSERT_TRUE(WaitForText(process, output, "  PAGE ch"));
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(20000));
    output += QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(output.contains("Stopping...")) << output.toStdString();
    EXPECT_TRUE(output.contains("Stopped: ")) << output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(AppFolder("Settings") + "tarvex.lock"))
        << "the lock is given back";
}

TEST_F(HeadlessTest, HitsAreMailedAndEachResultPrintedWithoutThePassword)
{
    const QString password = QStringLiteral("never-printed-7");
    test::TSmtpTestServer server({"none", "mailer", password, "CRAM-MD5", true});
    {
        test::TTestDatabase database;
        TVelFilters filters(database.Data.get());
        filters.Load(TProgress());
        TVelFilter* filter = filters.AddNew(filters.NextFreeId(), ftText);
        filter->SetName("Fire");
        filter->SetFlag(fsEnabled, true);
        filter->SetFlag(fsEmail, true);
        filter->SetChannels(0xF);
        filter->SetSearchType(0);
        filter->SetSearchText("FIRE");
        TOutMsg* recipient = filter->EmailList().AddNew("crew@test.example");
        recipient->SetSubject("<Filter Name>: <Message Text>");
        recipient->SetFormatStr("<Message Text>");
        filter->Save();
    }
    const QString demo = THomeFolder::Path() + "/fire.txt";
    QFile file(demo);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("FIRE AT THE DEPOT\n");
    file.close();
    TDataAccess::WriteString("Files", "DemoFile", demo);
    TEmailSettings email;
    email.EmailEnabled = true;
    email.SmtpHost = "127.0.0.1";
    email.Port = server.Port();
    email.SendDelay = 0;
    email.UseLogin = true;
    email.AuthType = eaEncryptedPassword;
    email.EData1 = EncryptText("mailer");
    email.EData2 = EncryptText(password);
    email.Save();

    QProcess process;
    Launch(process);
    QString output;
    ASSERT_TRUE(WaitForText(process, output, "MAIL ")) << output.toStdString();
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(60000));
    output += QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(output.contains("MAIL ok  crew@test.example  Email to \"crew@test.example\" "
                                "successfully sent to SMTP server"))
        << output.toStdString();
    EXPECT_FALSE(output.contains(password));
    EXPECT_FALSE(output.contains("MAIL failed")) << output.toStdString();
    ASSERT_GE(server.MessageCount(), 1);
    EXPECT_EQ(server.Messages()[0]["subject"].toString(), "Fire: FIRE AT THE DEPOT");
    EXPECT_EQ(server.Messages()[0]["auth"].toString(), "CRAM-MD5");
}

TEST_F(HeadlessTest, ASecondInstanceOnTheSameHomeIsRefused)
{
    QProcess first;
    Launch(first);
    QString output;
    ASSERT_TRUE(WaitForText(first, output, "Receiving from the demo generator"));

    QProcess second;
    Launch(second, {"--duration", "1"});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(second.readAllStandardError()).contains("already running"));

    first.terminate();
    ASSERT_TRUE(first.waitForFinished(20000));
    EXPECT_EQ(first.exitCode(), 0);
}

} // namespace
