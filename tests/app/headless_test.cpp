// The built program run without a window on the demo generator: what it prints, what it
// stores, how it stops, and that a second instance on the same home folder is refused.

#include "filtering/filter.h"
#include "notify/outmsg.h"
#include "store/dataaccess.h"
#include "store/folders.h"
#include "support/gatewaysim.h"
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

TEST_F(HeadlessTest, HitsOfAPagingFilterGoToTheGatewayAndEachEventIsOneLine)
{
    test::TGatewaySim sim({"--account", "Marlo:pw-Secret"});
    ASSERT_GT(sim.Port(), 0);
    {
        test::TTestDatabase database;
        TVelFilters filters(database.Data.get());
        filters.Load(TProgress());
        TVelFilter* filter = filters.AddNew(filters.NextFreeId(), ftText);
        filter->SetName("Fire");
        filter->SetFlag(fsEnabled, true);
        filter->SetFlag(fsPage, true);
        filter->SetChannels(0xF);
        filter->SetSearchType(0);
        filter->SetSearchText("FIRE");
        filter->PageList().AddNew("1234")->SetFormatStr("Fire: <Message Text>");
        filter->Save();
    }
    const QString section = QStringLiteral("OndraServer");
    TDataAccess::WriteInteger(section, "Port", sim.Port());
    TDataAccess::WriteBool(section, "PageEnabled", true);
    TDataAccess::WriteString(section, "OndraPassword", EncryptText("pw-Secret"));

    QProcess process;
    Launch(process, {"--duration", "4"});
    ASSERT_FALSE(sim.WaitForLine("MESSAGE 1 id=", 20000).isEmpty());
    ASSERT_TRUE(process.waitForFinished(20000));
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_TRUE(output.contains("GATEWAY  Login accepted")) << output.toStdString();
    EXPECT_TRUE(output.contains("RESULT  Page sent  Message to 1234 sent successfully. | "
                                "Message: \"Fire: "))
        << output.toStdString();
    const QString message = sim.LinesStartingWith("MESSAGE 1 id=").value(0);
    EXPECT_TRUE(message.contains("carrier=1 kind=1 address=[1234] subject=[Marlo Message] "
                                 "text=[Fire: "))
        << message.toStdString();
    EXPECT_TRUE(message.contains("FIRE"));
    EXPECT_FALSE(output.contains("pw-Secret"));
    EXPECT_FALSE(sim.WaitForLine("LOGOUT ", 5000).isEmpty()) << "logs out at the end";
}

} // namespace
