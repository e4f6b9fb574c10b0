// The built program run without a window on the demo generator: what it prints, what it
// stores and mails, how it stops, that a second instance on the same home folder is refused,
// and how it meets damaged files, a lost output and hostile page texts. Run as a service, it
// tells the service manager on a NOTIFY_SOCKET that it is ready, pings the watchdog and reads
// its configuration again on SIGUSR1.

#include "filtering/filter.h"
#include "notify/emailsettings.h"
#include "notify/outmsg.h"
#include "radio/iqgenerator.h"
#include "radio/pocsaggen.h"
#include "store/dataaccess.h"
#include "store/folders.h"
#include "support/gatewaysim.h"
#include "support/immutablefile.h"
#include "support/mqttbroker.h"
#include "support/simserver.h"
#include "support/smtpserver.h"
#include "support/testdatabase.h"
#include "users/credentials.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace tarvex;

namespace {

// The program as built under TARVEX_BINARY_DIR; each test here runs that binary as a separate
// process.
const QString kProgram = QStringLiteral(TARVEX_BINARY_DIR "/bin/tarvex");

// SetUp writes the demo settings into the test's home folder before the test's own settings.
// Launch then starts the program on that folder with --headless and --demo.
class HeadlessTest : public testing::Test {
protected:
    // Stores an enabled text filter "Fire" for "FIRE" on every channel that sends what the
    // switch names to the recipients that `recipients` adds.
    static void StoreFireFilter(TFilterSwitch send,
                                const std::function<void(TVelFilter&)>& recipients)
    {
        // The test database object lives only until this function returns, so the filter is
        // written before any run is launched.
        test::TTestDatabase database;
        TVelFilters filters(database.Data.get());
        filters.Load(TProgress());
        TVelFilter* filter = filters.AddNew(filters.NextFreeId(), ftText);
        filter->SetName("Fire");
        filter->SetFlag(fsEnabled, true);
        filter->SetFlag(send, true);
        filter->SetChannels(0xF);
        filter->SetSearchType(0);
        filter->SetSearchText("FIRE");
        // The callback runs before Save, so what it adds or changes is stored with the filter. The
        // reload test uses it to replace the search text with SMOKE.
        recipients(*filter);
        filter->Save();
    }

    // The demo sends the lines of this text.
    static void UseDemoFile(const QByteArray& text)
    {
        const QString demo = THomeFolder::Path() + "/demo.txt";
        QFile file(demo);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        // Points the demo generator at the file. Tests that set no DemoFile write Messages.txt in
        // the home folder instead.
        TDataAccess::WriteString("Files", "DemoFile", demo);
    }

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
        // Tests the whole collected output, so a text split across two reads is still found.
        // waitForReadyRead returns false on the 10 s timeout or when the process ends.
        while (!output.contains(text)) {
            if (!process.waitForReadyRead(10000))
                return false;
            output += QString::fromUtf8(process.readAllStandardOutput());
        }
        return true;
    }

    // Makes the demo generator replay this one text as every page.
    static void ReplayOnly(const QByteArray& text)
    {
        const QString demo = THomeFolder::Path() + "/demo.txt";
        QFile file(demo);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The added newline makes the file exactly one line, so every replayed page carries this
        // text.
        file.write(text + "\n");
        file.close();
        TDataAccess::WriteString("Files", "DemoFile", demo);
    }

    // The text of every device log file.
    static QString DeviceLog()
    {
        QString log;
        // Takes every file whose name starts with MRDeviceLog, in the order QDir lists them; a
        // file that cannot be opened is left out.
        for (const QFileInfo& file : QDir(AppFolder("Logs")).entryInfoList({"MRDeviceLog*"})) {
            QFile text(file.filePath());
            if (text.open(QIODevice::ReadOnly))
                log += QString::fromUtf8(text.readAll());
        }
        return log;
    }

    static int StoredRows()
    {
        // The count query returns one row; [0] takes its value.
        return test::RawQuery(TDataAccess::DefaultDatabasePath(),
                              "SELECT COUNT(*) FROM VelMessages")[0]
            .toInt();
    }
};

TEST_F(HeadlessTest, ADemoRunPrintsStoresAndEndsAfterItsDuration)
{
    QProcess process;
    // Two seconds of demo pages, after which the program has to end by itself; the 20 s wait
    // leaves room.
    Launch(process, {"--duration", "2"});
    ASSERT_TRUE(process.waitForFinished(20000));
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();

    // The home folder starts without a database, so the run has to create one and say so.
    EXPECT_TRUE(output.contains("Created a new database")) << output.toStdString();
    EXPECT_TRUE(QFileInfo::exists(TDataAccess::DefaultDatabasePath()));
    // "2024-05-01 10:00:00  PAGE ch2   1234567  N/A  Flex    text"
    static const QRegularExpression page(
        QStringLiteral(
            "^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d  PAGE ch[1-4] +\\d+  (A|B|C|D|N/A) +"
            "(Pocsag|Flex|Golay) +\\S"),
        QRegularExpression::MultilineOption);
    // MultilineOption lets ^ match at each line start, so each printed page line counts once.
    const int pages = int(output.count(page));
    EXPECT_GE(pages, 1) << output.toStdString();

    static const QRegularExpression stopped(
        QStringLiteral("Stopped: (\\d+) pages received, (\\d+) stored"));
    const QRegularExpressionMatch match = stopped.match(output);
    ASSERT_TRUE(match.hasMatch()) << output.toStdString();
    // The summary's received and stored counts have to equal the printed page lines, and the table
    // has to hold as many rows, since SetUp turns storing of demo pages on.
    EXPECT_EQ(match.captured(1).toInt(), pages);
    EXPECT_EQ(match.captured(2).toInt(), pages);
    EXPECT_EQ(StoredRows(), pages);
}

TEST_F(HeadlessTest, StopSignalsStopTheRunCleanly)
{
    // SIGHUP: the terminal or SSH session the run was started from has closed.
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        // Each signal gets a fresh process; SCOPED_TRACE names the signal in any failure.
        SCOPED_TRACE(strsignal(signal));
        QProcess process;
        Launch(process);
        QString output;
        ASSERT_TRUE(WaitForText(process, output, "Receiving from the demo generator"));
        // Waits for a first page as well, so the signal arrives while pages flow rather than
        // during start-up.
        ASSERT_TRUE(WaitForText(process, output, "  PAGE ch"));
        ::kill(pid_t(process.processId()), signal);
        ASSERT_TRUE(process.waitForFinished(20000));
        output += QString::fromUtf8(process.readAllStandardOutput());
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
        EXPECT_TRUE(output.contains("Stopping...")) << output.toStdString();
        EXPECT_TRUE(output.contains("Stopped: ")) << output.toStdString();
        EXPECT_FALSE(QFileInfo::exists(AppFolder("Settings") + "tarvex.lock"))
            << "the lock is given back";
    }
}

TEST_F(HeadlessTest, ANumericOptionOutsideItsRangeEndsWithStatusTwo)
{
    // Each value once meant "no limit" or a negative timer that never fired.
    for (const char* value : {"abc", "2147484", "-1", "1e3", "0x10", "", "99999999999999999999"}) {
        SCOPED_TRACE(value);
        QProcess process;
        Launch(process, {"--duration", value});
        ASSERT_TRUE(process.waitForFinished(20000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        // Status 2 and one exact line on standard error. For "2147484", one above the top of the
        // range, the line reads --duration: "2147484" is not a whole number from 0 to 2147483.
        EXPECT_EQ(process.exitCode(), 2);
        const QString error = QString::fromUtf8(process.readAllStandardError()).trimmed();
        EXPECT_EQ(error, QStringLiteral("--duration: \"%1\" is not a whole number from 0 to "
                                        "2147483")
                             .arg(value));
        // Standard output stays empty because the option is refused before any start message.
        EXPECT_TRUE(process.readAllStandardOutput().isEmpty()) << "nothing started";
    }
}

TEST_F(HeadlessTest, OutputThatGoesAwayStopsThePrintingNotTheReceiving)
{
    // "tarvex --headless | head -n 12": the reader of the output ends early.
    QProcess process;
    QProcess head;
    // Pipes the program's standard output into head. head is started first, so the pipe has a
    // reader from the program's first line.
    process.setStandardOutputProcess(&head);
    head.start("head", {"-n", "12"});
    Launch(process, {"--duration", "3"});
    ASSERT_TRUE(head.waitForFinished(20000));
    // head takes exactly 12 lines and exits; after that, the program's writes go to a pipe with no
    // reader.
    EXPECT_EQ(QString::fromUtf8(head.readAllStandardOutput()).count('\n'), 12);
    // Counted once head has ended. A larger count at the program's end shows that storing went on
    // after printing became impossible.
    const int storedWhenHeadEnded = StoredRows();
    ASSERT_TRUE(process.waitForFinished(20000));
    // A write to the closed pipe raises SIGPIPE, whose default action ends the process abnormally;
    // a normal exit shows the program does not die of it.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << "not killed by SIGPIPE";
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_GT(StoredRows(), storedWhenHeadEnded) << "pages are still received and stored";
    EXPECT_TRUE(
        QString::fromUtf8(process.readAllStandardError()).contains("Cannot print any more"));
    EXPECT_FALSE(QFileInfo::exists(AppFolder("Settings") + "tarvex.lock"));
}

TEST_F(HeadlessTest, ALongLineIsCutToThePageBoundAndTheRunStillStops)
{
    // One 10 MB line, stored, without a pause: once neither --duration nor SIGTERM stopped
    // the run, and the database grew by gigabytes.
    TDataAccess::WriteInteger("DemoMsg", "MsgTimeDelay", 0);
    // Every page is the same text: none may count as a repeat of another here.
    TDataAccess::WriteInteger("Messages", "DuplicateSeconds", 0);
    {
        QFile demo(THomeFolder::Path() + "/Messages.txt");
        ASSERT_TRUE(demo.open(QIODevice::WriteOnly));
        // 10 × 1024 × 1024 = 10,485,760 bytes of 'L', then a newline: one page far above the
        // 8192-character bound.
        demo.write(QByteArray(10 * 1024 * 1024, 'L'));
        demo.write("\n");
    }
    // Two runs on the same database: one ended by --duration 2 and one by SIGTERM after the first
    // page. The rows from both are checked below.
    for (const bool bySignal : {false, true}) {
        SCOPED_TRACE(bySignal ? "SIGTERM" : "--duration");
        QProcess process;
        Launch(process, bySignal ? QStringList() : QStringList{"--duration", "2"});
        QString output;
        ASSERT_TRUE(WaitForText(process, output, "  PAGE ch"));
        if (bySignal)
            ::kill(pid_t(process.processId()), SIGTERM);
        ASSERT_TRUE(process.waitForFinished(30000)) << "the run stops";
        output += QString::fromUtf8(process.readAllStandardOutput());
        EXPECT_EQ(process.exitCode(), 0);
        EXPECT_TRUE(output.contains("Stopped: ")) << output.right(500).toStdString();
    }
    const QVariantList lengths =
        test::RawQuery(TDataAccess::DefaultDatabasePath(),
                       "SELECT DISTINCT length(MsgText) || substr(MsgText, -6) FROM VelMessages");
    // DISTINCT leaves a single row only when every stored page has the same length and the same
    // last six characters.
    ASSERT_EQ(lengths.size(), 1);
    // The length 8192 joined to the last six characters " [cut]": every page was cut to exactly
    // 8192 characters ending with that marker.
    EXPECT_EQ(lengths[0].toString(), "8192 [cut]");
    // The device log says so, once per run and minute, with the count.
    const QString log = DeviceLog();
    static const QRegularExpression cut(
        "Description: (\\d+) page\\(s\\) from the demo generator were longer than 8192 "
        "characters");
    int entries = 0;
    int counted = 0;
    // ++entries runs after each match is taken, so entries counts the log lines and counted sums
    // the page numbers they report.
    for (auto it = cut.globalMatch(log); it.hasNext(); ++entries)
        counted += it.next().captured(1).toInt();
    const int stored =
        test::RawQuery(TDataAccess::DefaultDatabasePath(), "SELECT COUNT(*) FROM VelMessages")[0]
            .toInt();
    // Here every stored page is a cut page, so the reported numbers have to add up to the row
    // count.
    EXPECT_EQ(counted, stored) << "every cut page is counted";
    EXPECT_GE(entries, 2);
    // Fewer than one entry per ten pages means the reports are grouped; for example, 400 stored
    // pages allow at most 39 entries.
    EXPECT_LT(entries * 10, stored) << "not once per page: " << log.toStdString();
}

TEST_F(HeadlessTest, AStopUnderFullLoadStoresEveryAcceptedPageOnce)
{
    // Long pages without a pause, each stored: more than the program handles, so that pages
    // wait on their way when the stop comes.
    TDataAccess::WriteInteger("DemoMsg", "MsgTimeDelay", 0);
    TDataAccess::WriteInteger("Messages", "DuplicateSeconds", 0); // the texts come again
    QByteArray pages;
    // Fifty pages, each made of its number, a blank and 8000 copies of a letter cycling from 'a'.
    // Page 27 is "27 " and 8000 'b'. At 8002 or 8003 characters, none reaches the 8192 bound.
    for (int i = 0; i < 50; ++i)
        pages += QByteArray::number(i) + ' ' + QByteArray(8000, char('a' + i % 26)) + '\n';
    UseDemoFile(pages);
    QProcess process;
    Launch(process);
    QString output;
    // Waits for 500 printed pages before the stop, so that the load has built up; each read is
    // allowed 10 s.
    while (output.count("  PAGE ch") < 500) {
        ASSERT_TRUE(process.waitForReadyRead(10000));
        output += QString::fromUtf8(process.readAllStandardOutput());
    }
    ::kill(pid_t(process.processId()), SIGTERM);
    // 60 s, three times the usual wait, for the pages still on their way when the stop came.
    ASSERT_TRUE(process.waitForFinished(60000));
    output += QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_EQ(process.exitCode(), 0);
    static const QRegularExpression stopped("Stopped: (\\d+) pages received, (\\d+) stored");
    const QRegularExpressionMatch counts = stopped.match(output);
    ASSERT_TRUE(counts.hasMatch())
        << output.right(300).toStdString()
        << "\nstderr: " << process.readAllStandardError().right(2000).toStdString();
    const int accepted = counts.captured(1).toInt();
    // Received, stored, table rows and printed lines all have to agree: no page is lost, stored
    // twice or printed twice.
    EXPECT_EQ(counts.captured(2).toInt(), accepted);
    EXPECT_EQ(StoredRows(), accepted);
    EXPECT_EQ(output.count("  PAGE ch"), accepted) << "every accepted page is shown once";
}

TEST_F(HeadlessTest, PageTextsAreShownNeverObeyedByTheTerminal)
{
    // Escape sequences from the air: clear the screen, set the title, recolour.
    QFile demo(THomeFolder::Path() + "/Messages.txt");
    ASSERT_TRUE(demo.open(QIODevice::WriteOnly));
    // One page line: the word FIRE, an escape sequence for each effect named above, and the
    // eight-bit byte pair that the later check looks for.
    demo.write("FIRE \x1b[2J\x1b]0;owned\x07 \x1b[31mRED\xc2\x9b"
               "0m\n");
    demo.close();
    QProcess process;
    Launch(process, {"--duration", "2"});
    ASSERT_TRUE(process.waitForFinished(20000));
    const QByteArray output = process.readAllStandardOutput();
    EXPECT_TRUE(output.contains("  PAGE ch")) << output.toStdString();
    EXPECT_FALSE(output.contains('\x1b')) << "no escape character reaches the terminal";
    // The checks look at raw bytes, so the ESC character and the UTF-8 pair C2 9B are each tested
    // on their own.
    EXPECT_FALSE(output.contains("\xc2\x9b")) << "nor its eight-bit form";
    // Each control character shows as a \x escape with two upper-case hex digits, so the text is
    // printed but nothing is sent to the terminal as a control.
    EXPECT_TRUE(output.contains("FIRE \\x1B[2J\\x1B]0;owned\\x07 \\x1B[31mRED\\x9B0m"))
        << output.toStdString();
}

TEST_F(HeadlessTest, ASettingsFileThatCannotBeReadInFullStopsTheStartAndStaysAsItWas)
{
    // Built with length 62, which is the literal without its final terminator. Without the length,
    // QByteArray would stop at the NUL after "Aut1=", the 45th byte.
    const QByteArray content(
        "[Hardware]\nCommPort=/dev/ttyUSB0\n[Aut]\nAut1=\0\n[Protocols]\nX=1\n", 62);
    {
        QFile file(TDataAccess::SettingsPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QProcess process;
    Launch(process, {"--duration", "1"});
    ASSERT_TRUE(process.waitForFinished(20000));
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    // Status 1 and a message that names the file and the NUL byte. The file has to keep its exact
    // bytes, and no database may be created.
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(output.contains("Cannot read the settings file \"" + TDataAccess::SettingsPath()) &&
                output.contains("NUL byte"))
        << output.toStdString();
    QFile file(TDataAccess::SettingsPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll() == content) << "left as it was";
    EXPECT_FALSE(QFileInfo::exists(TDataAccess::DefaultDatabasePath())) << "nothing started";
}

TEST_F(HeadlessTest, ADatabaseThatCannotBeUsedSaysWhy)
{
    const QString path = TDataAccess::DefaultDatabasePath();
    // Creates the Database folder first, since a fresh home folder lacks it, then replaces the
    // file's content.
    const auto writeFile = [&](const QByteArray& content) {
        QDir().mkpath(AppFolder("Database"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(content);
    };
    struct TCase {
        const char* what;
        std::function<bool()> make; // false: cannot be made here
        const char* reason;
    } cases[] = {
        {"not a database",
         [&] {
             writeFile("just some text, no database at all, not even close to one\n");
             return true;
         },
         "file is not a database"},
        {"tables missing",
         [&] {
             // SQLite opens an empty file as an empty database, so the raw query leaves a valid
             // database holding only the table Other. The program has to name Filter among the
             // missing tables.
             writeFile("");
             test::RawQuery(path, "CREATE TABLE Other (x INTEGER)");
             return true;
         },
         "tables missing: Filter"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Removed before each case so that one case's file never carries into the next.
        QFile::remove(path);
        ASSERT_TRUE(c.make());
        QProcess process;
        Launch(process, {"--duration", "1"});
        ASSERT_TRUE(process.waitForFinished(20000));
        const QString output = QString::fromUtf8(process.readAllStandardOutput());
        EXPECT_EQ(process.exitCode(), 1);
        // Each case has to end with status 1 and a message giving both the common prefix and the
        // case's own reason.
        EXPECT_TRUE(output.contains("Cannot open database file") && output.contains(c.reason))
            << output.toStdString();
    }
}

TEST_F(HeadlessTest, AReadOnlyDatabaseIsRefusedAtTheStart)
{
    ASSERT_TRUE(TDataAccess::CreateDatabase(TDataAccess::DefaultDatabasePath()));
    test::TReadOnlyFile readOnly(TDataAccess::DefaultDatabasePath());
    // IsReadOnly is false when the file could not be made immutable; the test is then skipped, not
    // failed.
    if (!readOnly.IsReadOnly())
        GTEST_SKIP() << "running as root without the right to make a file immutable";
    QProcess process;
    Launch(process, {"--duration", "1"});
    ASSERT_TRUE(process.waitForFinished(20000));
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_EQ(process.exitCode(), 1) << "pages could not be stored";
    // Status 1: the run refuses to start on a database it cannot write into.
    EXPECT_TRUE(output.contains("read-only")) << output.toStdString();
}

TEST_F(HeadlessTest, OldPagesDeletedAtTheStartAreCounted)
{
    // Demo pages are not stored, so only the four pages written below can be in the table.
    TDataAccess::WriteBool("DemoMsg", "DoSaveDemo", false);
    {
        test::TTestDatabase database;
        // Subtracting age from VelNow() dates each page that many days back. Pages aged 100 and 61
        // are past 60 days and deleted; 59 and 0 stay, which gives 2 rows.
        for (int age : {100, 61, 59, 0}) {
            TVelMessage page(1, 1234, 0, 1200, "Pocsag", "", QStringLiteral("%1 days").arg(age));
            page.TimeReceived = VelNow() - age;
            database.Data->StoreMessage(page);
        }
    }
    QProcess process;
    Launch(process, {"--duration", "1"});
    ASSERT_TRUE(process.waitForFinished(20000));
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(output.contains("Deleted 2 stored pages older than 60 days (MsgAutoDelete"))
        << output.toStdString();
    EXPECT_EQ(StoredRows(), 2);
}

TEST_F(HeadlessTest, AStaleLockDoesNotBlockAndALockThatCannotBeMadeSaysWhy)
{
    {
        QFile lock(AppFolder("Settings") + "tarvex.lock");
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly)); // empty: the crash came before the write
    }
    QProcess process;
    Launch(process, {"--duration", "1"});
    ASSERT_TRUE(process.waitForFinished(20000));
    // An empty lock file left behind has to let the start go through; status 0 shows that it did.
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();

    // A file where the settings folder should be.
    THomeFolder::Set(THomeFolder::Path() + "/other");
    QDir().mkpath(THomeFolder::Path());
    {
        // AppFolder ends with a separator, as the lock path above shows. chopped(1) removes it, so
        // a plain file takes the folder's name.
        QFile blocking(AppFolder("Settings").chopped(1));
        ASSERT_TRUE(blocking.open(QIODevice::WriteOnly));
    }
    QProcess blocked;
    Launch(blocked, {"--duration", "1"});
    ASSERT_TRUE(blocked.waitForFinished(20000));
    const QString error = QString::fromUtf8(blocked.readAllStandardError());
    EXPECT_EQ(blocked.exitCode(), 1);
    EXPECT_TRUE(error.contains("Cannot create the folder") &&
                error.contains("a file of that name is in the way"))
        << error.toStdString();
    // The failure has to be reported as the folder problem, not as another running instance.
    EXPECT_FALSE(error.contains("already running"));
}

TEST_F(HeadlessTest, HitsAreMailedAndEachResultPrintedWithoutThePassword)
{
    const QString password = QStringLiteral("never-printed-7");
    // The server is given the name mailer, this password and CRAM-MD5; the last check confirms
    // that the program logged in that way.
    test::TSmtpTestServer server({"none", "mailer", password, "CRAM-MD5", true});
    StoreFireFilter(fsEmail, [](TVelFilter& filter) {
        TOutMsg* recipient = filter.EmailList().AddNew("crew@test.example");
        // With the filter name Fire and the page text, the subject becomes "Fire: FIRE AT THE
        // DEPOT", as checked below.
        recipient->SetSubject("<Filter Name>: <Message Text>");
        recipient->SetFormatStr("<Message Text>");
    });
    UseDemoFile("FIRE AT THE DEPOT\n");
    TEmailSettings email;
    email.EmailEnabled = true;
    email.SmtpHost = "127.0.0.1";
    email.Port = server.Port();
    email.SendDelay = 0;
    email.UseLogin = true;
    email.AuthType = eaEncryptedPassword;
    email.EData1 = EncryptText("mailer");
    // The login name and password are stored in the form EncryptText gives, which is the form the
    // program reads from its settings.
    email.EData2 = EncryptText(password);
    email.Save();

    QProcess process;
    Launch(process);
    QString output;
    ASSERT_TRUE(WaitForText(process, output, "MAIL ")) << output.toStdString();
    // terminate sends SIGTERM once the first mail result line is printed; the run still has to end
    // with status 0.
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(60000));
    output += QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(output.contains("MAIL ok  crew@test.example  Email to \"crew@test.example\" "
                                "successfully sent to SMTP server"))
        << output.toStdString();
    // The plain password may appear nowhere in the printed output.
    EXPECT_FALSE(output.contains(password));
    EXPECT_FALSE(output.contains("MAIL failed")) << output.toStdString();
    ASSERT_GE(server.MessageCount(), 1);
    EXPECT_EQ(server.Messages()[0]["subject"].toString(), "Fire: FIRE AT THE DEPOT");
    EXPECT_EQ(server.Messages()[0]["auth"].toString(), "CRAM-MD5");
}

TEST_F(HeadlessTest, AStopDuringTheWaitForQueuedMailEndsTheRunCleanly)
{
    test::TSmtpServerOptions options;
    options.StallAfter = 0; // accepts connections and never greets
    test::TSmtpTestServer server(options);
    StoreFireFilter(fsEmail,
                    [](TVelFilter& filter) { filter.EmailList().AddNew("crew@test.example"); });
    UseDemoFile("FIRE AT THE DEPOT\n");
    // The helper's settings point the program at the stalled server; only the reply timeout is
    // raised before saving.
    TEmailSettings email = test::TestServerEmailSettings(server.Port());
    email.ReplyTimeout = 600000;
    email.Save();

    QProcess process;
    Launch(process);
    QString output;
    ASSERT_TRUE(WaitForText(process, output, "  HIT  ch")) << output.toStdString();
    // The first SIGTERM starts the stop. The program then waits for its queued mail and says so.
    process.terminate();
    ASSERT_TRUE(WaitForText(process, output, "queued email(s)...")) << output.toStdString();
    process.terminate(); // the operator does not want to wait
    ASSERT_TRUE(process.waitForFinished(20000)) << "hang guard";
    output += QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    // The mail still queued is reported as not sent because the run ended, and the summary line
    // still follows.
    EXPECT_TRUE(output.contains("not sent: the run ended")) << output.toStdString();
    EXPECT_TRUE(output.contains("Stopped: ")) << output.toStdString();
}

TEST_F(HeadlessTest, ASecondInstanceOnTheSameHomeIsRefused)
{
    QProcess first;
    Launch(first);
    QString output;
    // The first instance has to be receiving before the second starts, so the refusal is tested
    // against a running one.
    ASSERT_TRUE(WaitForText(first, output, "Receiving from the demo generator"));

    QProcess second;
    Launch(second, {"--duration", "1"});
    ASSERT_TRUE(second.waitForFinished(20000));
    // The second ends with status 1 and "already running" on standard error, while the first later
    // stops with status 0.
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(second.readAllStandardError()).contains("already running"));

    first.terminate();
    ASSERT_TRUE(first.waitForFinished(20000));
    EXPECT_EQ(first.exitCode(), 0);
}

TEST_F(HeadlessTest, HitsOfAPagingFilterGoToTheGatewayAndEachEventIsOneLine)
{
    // A simulated paging gateway with one account; the settings below give it the password in
    // encrypted form.
    test::TGatewaySim sim({"--account", "Marlo:pw-Secret"});
    ASSERT_GT(sim.Port(), 0);
    StoreFireFilter(fsPage, [](TVelFilter& filter) {
        filter.PageList().AddNew("1234")->SetFormatStr("Fire: <Message Text>");
    });
    const QString section = QStringLiteral("OndraServer");
    TDataAccess::WriteInteger(section, "Port", sim.Port());
    TDataAccess::WriteBool(section, "PageEnabled", true);
    TDataAccess::WriteString(section, "OndraPassword", EncryptText("pw-Secret"));

    QProcess process;
    Launch(process, {"--duration", "4"});
    // Waits up to 20 s for the gateway to log the first message before waiting on the program.
    ASSERT_FALSE(sim.WaitForLine("MESSAGE 1 id=", 20000).isEmpty());
    ASSERT_TRUE(process.waitForFinished(20000));
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_TRUE(output.contains("GATEWAY  Login accepted")) << output.toStdString();
    EXPECT_TRUE(output.contains("RESULT  Page sent  Message to 1234 sent successfully. | "
                                "Message: \"Fire: "))
        << output.toStdString();
    // value(0) gives an empty string when no such line came, so the checks below fail instead of
    // reading past the end.
    const QString message = sim.LinesStartingWith("MESSAGE 1 id=").value(0);
    // The gateway records page number 1234 as the address and the formatted text "Fire: " followed
    // by the page, which holds FIRE.
    EXPECT_TRUE(message.contains("carrier=1 kind=1 address=[1234] subject=[Marlo Message] "
                                 "text=[Fire: "))
        << message.toStdString();
    EXPECT_TRUE(message.contains("FIRE"));
    EXPECT_FALSE(output.contains("pw-Secret"));
    // The program has to log out of the gateway once the 4 s run ends; the simulator is given 5 s
    // to see it.
    EXPECT_FALSE(sim.WaitForLine("LOGOUT ", 5000).isEmpty()) << "logs out at the end";
}

// A file system of a few MiB of its own (tmpfs), so that a test can fill its disk. Needs the
// right to mount (root, as in CI); without it the test is skipped.
class TSmallFileSystem {
public:
    // Mounts a tmpfs of the given size in KiB on the path, open only to its owner. m_mounted stays
    // false when mount fails, for example without the right to mount.
    TSmallFileSystem(const QString& path, int kib) : m_path(path)
    {
        QDir().mkpath(path);
        const QByteArray options = "size=" + QByteArray::number(kib) + "k,mode=0700";
        m_mounted = ::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", 0,
                            options.constData()) == 0;
    }
    ~TSmallFileSystem()
    {
        // MNT_DETACH unmounts lazily, so the file system goes away even if a file in it is still
        // open.
        if (m_mounted)
            ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
    }
    bool Mounted() const { return m_mounted; }

    // Writes the file until the disk is full; true when it did fill up.
    bool Fill(const QString& name)
    {
        QFile file(m_path + "/" + name);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        const QByteArray block(4096, 'f');
        // Writes 4 KiB blocks until a write is short or a flush fails, which is where the space
        // runs out.
        while (file.write(block) == block.size() && file.flush()) {
        }
        return true;
    }

private:
    QString m_path;
    bool m_mounted = false;
};

TEST_F(HeadlessTest, AFullDiskKeepsThePagesAndStoresThemEachOnceWhenSpaceReturns)
{
    const QString home = THomeFolder::Path() + "/small";
    // 6 × 1024 KiB gives a 6 MiB file system to serve as this run's home folder.
    TSmallFileSystem disk(home, 6 * 1024);
    if (!disk.Mounted())
        GTEST_SKIP() << "cannot mount a small file system here";
    // SetUp wrote its settings into the test's own home folder. This run uses the small one, so
    // the settings file in it is written directly.
    TSettingsFile settings(home + "/Settings/velIni.ini");
    settings.WriteInteger("DemoMsg", "MsgTimeDelay", 5);
    settings.WriteBool("DemoMsg", "DoSaveDemo", true);
    QProcess process;
    process.setProgram(kProgram);
    // Started by hand because Launch always passes THomeFolder::Path() as --home.
    process.setArguments({"--headless", "--demo", "--home", home});
    process.start();
    ASSERT_TRUE(process.waitForStarted(5000));
    QString output;
    ASSERT_TRUE(WaitForText(process, output, "Receiving from the demo generator"))
        << output.toStdString();
    ASSERT_TRUE(WaitForText(process, output, "  PAGE ch"));

    // Full twice: once with all the space coming back, once with only a little, which the
    // database's write-ahead log once took for itself.
    for (const char* phase : {"all", "little"}) {
        SCOPED_TRACE(phase);
        // Marks where this phase's output begins, so each search below sees only what came after
        // the fill.
        const qsizetype start = output.size();
        ASSERT_TRUE(disk.Fill("filler"));
        // Reads the output until what came in this phase holds the text.
        const auto waitInPhase = [&](const QString& text) {
            while (!output.mid(start).contains(text)) {
                if (!process.waitForReadyRead(10000))
                    return false;
                output += QString::fromUtf8(process.readAllStandardOutput());
            }
            return true;
        };
        ASSERT_TRUE(waitInPhase("The disk of the database is full"))
            << output.mid(start).toStdString();
        // Pages go on arriving while the disk is full.
        const qsizetype full = output.lastIndexOf("The disk of the database is full");
        // Asks for 100 pages after the full-disk message, which shows that receiving goes on while
        // storing cannot.
        while (output.mid(full).count("  PAGE ch") < 100) {
            ASSERT_TRUE(process.waitForReadyRead(10000));
            output += QString::fromUtf8(process.readAllStandardOutput());
        }
        if (QString(phase) == "all") {
            QFile::remove(home + "/filler");
        } else {
            // Gives back 256 KiB only.
            QFile filler(home + "/filler");
            // Gives back 256 × 1024 bytes by shortening the filler; the program has to report
            // space again with only that much.
            ASSERT_TRUE(filler.resize(filler.size() - 256 * 1024));
        }
        ASSERT_TRUE(waitInPhase("The disk of the database has space again"))
            << output.mid(start).toStdString();
        // Removes whatever filler is left, so the next phase and the final counts start with free
        // space.
        QFile::remove(home + "/filler");
        EXPECT_EQ(output.mid(start).count("The disk of the database is full"), 1)
            << "said once, not once per page";
    }
    ::kill(pid_t(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(20000));
    output += QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_EQ(process.exitCode(), 0);
    static const QRegularExpression stopped(
        QStringLiteral("Stopped: (\\d+) pages received, (\\d+) stored"));
    const QRegularExpressionMatch match = stopped.match(output);
    ASSERT_TRUE(match.hasMatch()) << output.right(2000).toStdString();
    // In the end every received page has to have been stored, including those that arrived while
    // the disk was full.
    EXPECT_EQ(match.captured(1).toInt(), match.captured(2).toInt()) << "no page lost";
    // The small home's own database has to hold exactly that many rows, so held pages were not
    // stored twice once space returned.
    EXPECT_EQ(
        test::RawQuery(home + "/Database/velDb.db", "SELECT COUNT(*) FROM VelMessages")[0].toInt(),
        match.captured(2).toInt())
        << "each page stored once";
}

// The service manager's end of NOTIFY_SOCKET: a datagram socket of the test's own.
class TNotifySocket {
public:
    TNotifySocket()
    {
        // A Unix datagram socket marked close-on-exec, so the launched program does not inherit
        // it.
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(m_folder.filePath("notify"));
        // The address was zeroed above and at most size - 1 bytes are copied, so the path always
        // ends with a NUL; a longer path leaves m_bound false.
        std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
        m_bound = m_fd >= 0 && m_folder.isValid() && path.size() < int(sizeof(address.sun_path)) &&
                  ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        // Kept even when binding failed; tests check IsBound before passing the path as
        // NOTIFY_SOCKET.
        m_path = QString::fromLocal8Bit(path);
    }
    ~TNotifySocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool IsBound() const { return m_bound; }
    const QString& Path() const { return m_path; }

    // Reads messages until one holds the line; false when none does within 20 s. Every
    // message read is kept in order.
    bool WaitFor(const QString& line)
    {
        const QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            pollfd wanted{m_fd, POLLIN, 0};
            // Waits at most the time left; a timeout or an error ends the wait with false.
            if (::poll(&wanted, 1, int(deadline.remainingTime())) <= 0)
                return false;
            char buffer[4096];
            const ssize_t size = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (size <= 0)
                return false;
            Messages << QString::fromUtf8(buffer, int(size));
            // A datagram may hold several lines. Only a whole line equal to the text counts, not a
            // line that merely starts with it.
            if (Messages.last().split('\n').contains(line))
                return true;
        }
        return false;
    }

    // Holds every datagram received so far, across calls, so later waits go on from earlier ones
    // and tests can print them all.
    QStringList Messages;

private:
    QTemporaryDir m_folder;
    QString m_path;
    int m_fd = -1;
    bool m_bound = false;
};

TEST_F(HeadlessTest, AsAServiceItSaysWhenItIsReadyAndPingsTheWatchdog)
{
    TNotifySocket manager;
    ASSERT_TRUE(manager.IsBound());
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("NOTIFY_SOCKET", manager.Path());
    environment.insert("WATCHDOG_USEC", "200000"); // a ping every 100 ms
    process.setProcessEnvironment(environment);
    Launch(process);

    // READY=1 has to come first, and the database file has to exist by then.
    ASSERT_TRUE(manager.WaitFor("READY=1")) << manager.Messages.join('|').toStdString();
    // Ready means the store is open and the source runs.
    EXPECT_TRUE(QFileInfo::exists(TDataAccess::DefaultDatabasePath()));
    QString output = QString::fromUtf8(process.readAllStandardOutput());
    ASSERT_TRUE(WaitForText(process, output, "Receiving from the demo generator"));
    // Three separate pings have to arrive, each within the 20 s of one WaitFor.
    for (int ping = 0; ping < 3; ++ping)
        ASSERT_TRUE(manager.WaitFor("WATCHDOG=1")) << manager.Messages.join('|').toStdString();

    process.terminate();
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0);
    // STOPPING=1 is read after the exit, from datagrams still queued on the socket.
    EXPECT_TRUE(manager.WaitFor("STOPPING=1")) << manager.Messages.join('|').toStdString();
    // Joined with |, a READY=1 datagram directly followed by STOPPING would show as
    // "READY=1|STOPPING". Its absence means other datagrams, the pings, came in between.
    EXPECT_FALSE(manager.Messages.join('|').contains("READY=1|STOPPING"))
        << "watchdog pings came between";
}

TEST_F(HeadlessTest, TheReloadSignalReadsAFilterChangedInTheDatabaseWhileReceivingGoesOn)
{
    ReplayOnly("FIRE AT THE DEPOT");
    // Passes fsEnabled as the send switch, so the filter only matches. The callback changes the
    // search text to SMOKE, which the replayed page does not hold.
    StoreFireFilter(fsEnabled, [](TVelFilter& filter) { filter.SetSearchText("SMOKE"); });
    TNotifySocket manager;
    ASSERT_TRUE(manager.IsBound());
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("NOTIFY_SOCKET", manager.Path());
    process.setProcessEnvironment(environment);
    Launch(process);
    ASSERT_TRUE(manager.WaitFor("READY=1")) << manager.Messages.join('|').toStdString();
    QString output;
    ASSERT_TRUE(WaitForText(process, output, "  PAGE ch"));
    ASSERT_TRUE(WaitForText(process, output, "FIRE AT THE DEPOT\n"));
    // A matching page would print "[Fire]"; none may do so before the reload.
    EXPECT_FALSE(output.contains("[Fire]")) << "the filter looks for SMOKE yet";

    {
        // A second connection to the database file the running program uses, opened while it runs.
        TDataAccess database(TDataAccess::DefaultDatabasePath()); // the one the run uses
        ASSERT_TRUE(database.Connect());
        TVelFilters filters(&database);
        filters.Load(TProgress());
        auto* filter = static_cast<TVelFilter*>(filters.FindByName("Fire"));
        ASSERT_NE(filter, nullptr);
        filter->SetSearchText("FIRE");
        filter->Save();
    }
    ::kill(pid_t(process.processId()), SIGUSR1);
    ASSERT_TRUE(manager.WaitFor("RELOADING=1")) << manager.Messages.join('|').toStdString();
    ASSERT_TRUE(manager.WaitFor("READY=1")) << manager.Messages.join('|').toStdString();
    ASSERT_TRUE(WaitForText(process, output, "Reloaded: 1 filters")) << output.toStdString();
    // Pages replayed after the reload now show the filter name, while the process keeps running
    // and prints no stop.
    ASSERT_TRUE(WaitForText(process, output, "[Fire]  FIRE AT THE DEPOT")) << output.toStdString();
    EXPECT_EQ(process.state(), QProcess::Running) << "reloading is no stop";
    EXPECT_FALSE(output.contains("Stopping...")) << output.toStdString();

    process.terminate();
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0);
}

TEST_F(HeadlessTest, TheReloadSignalMovesThePagesToANewBroker)
{
    ReplayOnly("FIRE AT THE DEPOT");
    test::TMqttTestBroker first;
    first.Start();
    test::TMqttTestBroker second;
    second.Start();
    // Both subscribers take every page topic, with + matching any one level, one on each broker.
    test::TMqttTestSubscriber atFirst(first.Port(), "tarvex/+/page");
    test::TMqttTestSubscriber atSecond(second.Port(), "tarvex/+/page");
    TDataAccess::WriteBool("Mqtt", "Enabled", true);
    TDataAccess::WriteString("Mqtt", "Host", "127.0.0.1");
    TDataAccess::WriteInteger("Mqtt", "Port", first.Port());
    QProcess process;
    Launch(process);
    QString output;
    ASSERT_TRUE(WaitForText(process, output, "Receiving from the demo generator"));
    // At least one page has to reach the first broker before the switch.
    ASSERT_FALSE(atFirst.WaitFor(1).empty()) << output.toStdString();

    // Only the settings change here; the running program sees the new port only after the reload
    // signal.
    TDataAccess::WriteInteger("Mqtt", "Port", second.Port());
    ::kill(pid_t(process.processId()), SIGUSR1);
    ASSERT_TRUE(WaitForText(process, output, "Reloaded:")) << output.toStdString();
    const std::vector<test::TMqttReceived> moved = atSecond.WaitFor(1);
    ASSERT_FALSE(moved.empty()) << output.toStdString();
    EXPECT_TRUE(moved[0].Payload.contains("FIRE AT THE DEPOT"));

    process.terminate();
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0);
}

// The program receiving from a dongle source through the real driver, as a user runs it: the
// channel table holds four frequencies, and a generated recording of those channels (each
// transmitter a little off its frequency, in noise) comes from a file or an rtl_tcp server.
class HeadlessDongleTest : public HeadlessTest {
protected:
    // One page of the recording and the channel, 1 to 4, whose transmitter sends it.
    struct TSentPage {
        int Channel;
        radio::TPocsagMessage Message;
    };

    static constexpr double kRate = 1024000.0;
    static constexpr int kFileCenter = 153050000; // where the recording was tuned
    // Each frequency is within 512 kHz of the centre, so it lies inside the 1.024 MHz that a
    // complex recording at kRate covers: offsets of -350, -150, +100 and +250 kHz.
    static constexpr int kFrequencies[4] = {152700000, 152900000, 153150000, 153300000};

    // Writes the recording: on each channel one transmission at its own baud rate, with the
    // transmitter's offset, at 12 dB carrier-to-noise ratio in 12.5 kHz.
    static std::vector<TSentPage> WriteRecording(const QString& path)
    {
        using radio::TPocsagKind;
        const std::vector<TSentPage> sent = {
            {1, {200001, 3, TPocsagKind::Alpha, "FIRE AT STATION 7"}},
            {1, {200010, 0, TPocsagKind::Numeric, "0800 555-0100"}},
            {2, {300002, 3, TPocsagKind::Alpha, "Flood in the north tunnel"}},
            {2, {300003, 2, TPocsagKind::Alpha, "Pumps 2 and 3 to the tunnel"}},
            {3, {400000, 1, TPocsagKind::Numeric, "112 4711"}},
            {4, {500004, 3, TPocsagKind::Alpha, "Gas leak, Mill Road 12"}},
            {4, {500005, 3, TPocsagKind::Alpha, "Road closed at the bridge"}},
        };
        struct TTransmitter {
            double OffsetHz;
            int Baud;
        };
        // For each channel, the transmitter's offset from its nominal frequency in Hz and its baud
        // rate; channel 3, for example, sends at 512 baud, 1500 Hz high.
        const TTransmitter transmitters[4] = {
            {3000, 1200}, {-2500, 2400}, {1500, 512}, {-3000, 1200}};
        constexpr double kAmplitude = 0.04;
        radio::TIqGenerator generator(
            kRate, kFileCenter,
            radio::TIqGenerator::NoiseForCarrierToNoise(kAmplitude, 12.0, kRate), 22);
        double end = 0.0;
        for (int c = 0; c < 4; ++c) {
            std::vector<radio::TPocsagMessage> messages;
            for (const TSentPage& page : sent)
                if (page.Channel == c + 1)
                    messages.push_back(page.Message);
            // Bursts start 50 ms apart: at 0.5, 0.55, 0.6 and 0.65 s for channels 1 to 4.
            radio::TIqBurst burst{0.5 + 0.05 * c, transmitters[c].Baud,
                                  radio::TPocsagGenerator::Bits(messages)};
            // A burst ends at its start plus its bit count divided by its baud; end keeps the
            // latest of these.
            end = std::max(end, burst.StartSeconds + double(burst.Bits.size()) / burst.Baud);
            generator.AddChannel({double(kFrequencies[c]),
                                  transmitters[c].OffsetHz,
                                  kAmplitude,
                                  4500.0,
                                  {std::move(burst)}});
        }
        std::vector<uint8_t> bytes(std::size_t((end + 0.3) * kRate) * 2);
        generator.Process(bytes);
        std::ofstream(path.toStdString(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return sent;
    }

    // The four frequencies as the channel editor stores them.
    static void StoreChannelTable()
    {
        test::TTestDatabase database;
        for (int c = 0; c < 4; ++c)
            test::RawQuery(database.Path, QStringLiteral("UPDATE VelChannel SET Frequency = %1, "
                                                         "Standard = 'Pocsag' WHERE ChannelNo = %2")
                                              .arg(kFrequencies[c])
                                              .arg(c + 1));
    }

    // Runs the program on the port until every page has arrived, then stops it; checks what it
    // printed and stored.
    static void ReceiveEveryPage(const QString& commPort, const std::vector<TSentPage>& sent)
    {
        // Removed so that the channel table is written into a new database rather than one already
        // in the home folder.
        QFile::remove(TDataAccess::DefaultDatabasePath());
        StoreChannelTable();
        TDataAccess::WriteString("Hardware", "CommPort", commPort);
        QProcess process;
        process.setProgram(kProgram);
        // No --demo here: the program receives from the CommPort just stored.
        process.setArguments({"--headless", "--home", THomeFolder::Path()});
        process.start();
        ASSERT_TRUE(process.waitForStarted(5000)) << process.errorString().toStdString();
        QString output;
        // Stops reading once as many page lines as pages sent have appeared; each read may take 60
        // s.
        while (output.count("  PAGE ch") < qsizetype(sent.size())) {
            ASSERT_TRUE(process.waitForReadyRead(60000)) << output.toStdString();
            output += QString::fromUtf8(process.readAllStandardOutput());
        }
        ::kill(pid_t(process.processId()), SIGTERM);
        ASSERT_TRUE(process.waitForFinished(30000));
        output += QString::fromUtf8(process.readAllStandardOutput());
        EXPECT_EQ(process.exitCode(), 0);
        EXPECT_TRUE(output.contains("Receiving on " + commPort)) << output.toStdString();

        QStringList wanted;
        for (const TSentPage& page : sent) {
            const QString text = QString::fromStdString(page.Message.Text);
            wanted
                << QStringLiteral("%1 %2 %3").arg(page.Channel).arg(page.Message.Capcode).arg(text);
            // "... PAGE ch2     300002  C    Pocsag  Pumps 2 and 3 to the tunnel"
            const QRegularExpression line(QStringLiteral("PAGE ch%1 +%2  [A-D] +Pocsag  %3$")
                                              .arg(page.Channel)
                                              .arg(page.Message.Capcode)
                                              .arg(QRegularExpression::escape(text)),
                                          QRegularExpression::MultilineOption);
            EXPECT_TRUE(output.contains(line)) << text.toStdString() << "\n"
                                               << output.toStdString();
        }
        EXPECT_TRUE(output.contains(
            QStringLiteral("Stopped: %1 pages received, %1 stored").arg(sent.size())))
            << output.toStdString();
        QStringList stored;
        for (const QVariant& row : test::RawQuery(
                 TDataAccess::DefaultDatabasePath(),
                 "SELECT ChannelNo || ' ' || Capcode || ' ' || MsgText FROM VelMessages"))
            stored << row.toString();
        // Both lists are sorted, since the table's row order need not follow the sending order.
        stored.sort();
        wanted.sort();
        EXPECT_EQ(stored, wanted);

        // The device log records each channel's level as the receiver stops: the carrier was
        // heard, and the pages counted.
        const QString log = DeviceLog();
        for (int channel = 1; channel <= 4; ++channel) {
            // Counts the pages sent on the channel: 2, 2, 1 and 2 for channels 1 to 4. "pages?"
            // accepts both "1 page" and "2 pages".
            const auto pages = std::count_if(sent.begin(), sent.end(), [&](const TSentPage& page) {
                return page.Channel == channel;
            });
            const QRegularExpression entry(
                QStringLiteral("Description: SDR level on channel %1: peak -?[0-9.]+ dBFS, noise "
                               "floor -?[0-9.]+ dBFS, carrier on, offset [-+][0-9]+ Hz; %2 pages?")
                    .arg(channel)
                    .arg(pages));
            EXPECT_TRUE(log.contains(entry)) << channel << "\n" << log.toStdString();
        }
    }
};

TEST_F(HeadlessDongleTest, EveryPageOfARecordingArrivesOnItsChannel)
{
    const QString recording = THomeFolder::Path() + "/paging.cu8";
    const std::vector<TSentPage> sent = WriteRecording(recording);
    // The sample rate and centre match the recording, so the driver maps its samples to the right
    // frequencies.
    TDataAccess::WriteString("Hardware", "SdrSampleRate", "1024000");
    TDataAccess::WriteString("Hardware", "SdrCenter", QString::number(kFileCenter));
    ReceiveEveryPage("iq:" + recording, sent);
}

TEST_F(HeadlessDongleTest, EveryPageFromAnRtlTcpServerArrivesOnItsChannel)
{
    const QString recording = THomeFolder::Path() + "/paging.cu8";
    const std::vector<TSentPage> sent = WriteRecording(recording);
    // At the recording's own pace, so that the tuning the driver asks for at the start holds
    // before the transmissions come.
    test::TSimServer server("rtltcpsim",
                            {"--file", recording, "--center", QString::number(kFileCenter),
                             "--rate", "1024000", "--realtime"});
    // A port that is not positive means the simulator did not start.
    ASSERT_GT(server.Port(), 0);
    TDataAccess::WriteString("Hardware", "SdrSampleRate", "1024000");
    TDataAccess::WriteString("Hardware", "SdrCenter", "0"); // chosen for the channels
    ReceiveEveryPage(QStringLiteral("rtltcp:127.0.0.1:%1").arg(server.Port()), sent);
    // Tuned to the middle of the four channels, 50 kHz below the recording's centre.
    EXPECT_FALSE(server.WaitForLine("COMMAND set_freq 153000000").isEmpty())
        << server.Lines().join("\n").toStdString();
}

} // namespace
