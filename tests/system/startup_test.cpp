/*
 * Tests the start-up database check, CheckDatabase. It covers a default file created on first
 * start, an existing unreadable file left untouched, a configured file that is missing, a store
 * left with a write-ahead log, and a server store reached through a temporary PostgreSQL instance.
 * CheckDatabase takes an optional setup callback that plays the part of the setup dialog, and an
 * optional report callback that receives each line it tells. The fixture routes every message box
 * to a recorder, which gives answers queued beforehand and keeps what was shown for the
 * assertions.
 */
#include "core/messageboxes.h"
#include "store/dataaccess.h"
#include "store/folders.h"
#include "support/postgresserver.h"
#include "support/testdatabase.h"
#include "system/startup.h"
#include "users/credentials.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace tarvex;

namespace {

class StartupTest : public testing::Test {
protected:
    // Installed before each body, so every box CheckDatabase raises is recorded and answered from
    // the queue instead of waiting for a user.
    void SetUp() override { InstallMessageBoxes(&boxes); }
    // The recorder is a member that dies with the fixture, so it is unhooked here.
    void TearDown() override { InstallMessageBoxes(nullptr); }
    TRecordingMessageBoxes boxes;
};

TEST_F(StartupTest, FirstStartCreatesTheDefaultDatabase)
{
    // No setup callback is given, yet the check passes and no box appears, so a missing default
    // file is created rather than looked for.
    EXPECT_TRUE(CheckDatabase());
    EXPECT_TRUE(QFileInfo::exists(TDataAccess::DefaultDatabasePath()));
    EXPECT_TRUE(boxes.Shown().empty());
}

TEST_F(StartupTest, AnExistingFileIsNeverReplaced)
{
    // QFile::open does not create parent folders, so the folder is made first.
    QDir().mkpath(QFileInfo(TDataAccess::DefaultDatabasePath()).absolutePath());
    QFile file(TDataAccess::DefaultDatabasePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a database");
    file.close();
    // This No answers the "Cannot find database file" box, and with it the check fails even though
    // the setup callback would accept any database.
    boxes.QueueAnswer(TBoxAnswer::No);
    EXPECT_FALSE(CheckDatabase([](TDataAccess&) { return true; }));
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].Caption, "Database Error");
    EXPECT_EQ(boxes.Shown()[0].Kind, TBoxKind::Error);
    EXPECT_TRUE(boxes.Shown()[0].Text.startsWith("Cannot find database file \""));
    // The bytes read back are unchanged, so the bad file was neither overwritten nor replaced by a
    // fresh database.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "not a database");
}

TEST_F(StartupTest, AMissingConfiguredFileIsLookedForNotCreated)
{
    const QString configured = AppFolder("Elsewhere") + "velDb.db";
    TDataAccess::WriteString("Files", "Database", configured);
    const QString found = TDataAccess::DefaultDatabasePath();
    ASSERT_TRUE(TDataAccess::CreateDatabase(found));

    int dialogs = 0;
    // The Yes answers the box about the missing file and leads to the setup callback being run.
    boxes.QueueAnswer(TBoxAnswer::Yes);
    EXPECT_TRUE(CheckDatabase([&](TDataAccess& database) {
        ++dialogs;
        database.SetDatabasePath(found);
        return true;
    }));
    EXPECT_EQ(dialogs, 1);
    // The configured path is still absent, so the check looked for it but never created it.
    EXPECT_FALSE(QFileInfo::exists(configured));
    EXPECT_EQ(ConfiguredDatabasePath(), found) << "the chosen file is remembered";
}

TEST_F(StartupTest, GivingUpEndsTheCheck)
{
    TDataAccess::WriteString("Files", "Database", AppFolder("Elsewhere") + "velDb.db");
    EXPECT_FALSE(CheckDatabase()) << "without a setup dialog nothing can be looked for";
    boxes.QueueAnswer(TBoxAnswer::Yes);
    // A setup callback that returns false is the user giving up, and the check fails.
    EXPECT_FALSE(CheckDatabase([](TDataAccess&) { return false; }));
}

} // namespace

namespace {

// Stores pages in the default database and damages the first page of their table.
void DamageMessageTable()
{
    // The default database must exist with its tables before rows can be inserted.
    ASSERT_TRUE(CheckDatabase());
    const QString path = TDataAccess::DefaultDatabasePath();
    // There are 300 rows with 200-character texts, which is far more than one page holds, so the
    // table's b-tree has real content behind its root page.
    for (int i = 0; i < 300; ++i)
        test::RawQuery(path, QStringLiteral("INSERT INTO VelMessages(ChannelNo,Capcode,VelLevel,"
                                            "BaudRate,Protocol,CapcodeId,TimeReceived,MsgText) "
                                            "VALUES(1,%1,0,1200,'Pocsag','',46000,'%2');")
                                 .arg(i)
                                 .arg(QString(200, 'p')));
    // sqlite_master gives the 1-based page number of the table's root.
    const int root = test::RawQuery(path, "SELECT rootpage FROM sqlite_master WHERE "
                                          "name='VelMessages'")[0]
                         .toInt();
    // The offset must use this file's own page size.
    const int pageSize = test::RawQuery(path, "PRAGMA page_size")[0].toInt();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Page n starts at byte (n-1)*pageSize, so root page 2 with 4096-byte pages starts at byte
    // 4096. The qint64 cast keeps the product from overflowing int.
    ASSERT_TRUE(file.seek(qint64(root - 1) * pageSize));
    // Filler bytes overwrite the first 64 bytes of the root page.
    file.write(QByteArray(64, '\x7f'));
}

// A crash leaves the write-ahead log beside the file.
void LeaveLogBehind()
{
    // Opening it write-only creates an empty file, and its mere presence is enough for the check
    // to treat the database as not closed cleanly.
    QFile log(TDataAccess::DefaultDatabasePath() + "-wal");
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
}

TEST_F(StartupTest, ADatabaseLeftOpenIsCheckedAndTheDamageFoundIsTold)
{
    ASSERT_TRUE(CheckDatabase());
    QStringList lines;
    const auto report = [&](const QString& line) { lines << line; };
    // An empty setup callback means no dialog, and each reported line is collected.
    ASSERT_TRUE(CheckDatabase({}, report));
    EXPECT_TRUE(lines.filter("closed cleanly").isEmpty()) << "a clean close needs no check";

    LeaveLogBehind();
    ASSERT_TRUE(CheckDatabase({}, report));
    ASSERT_EQ(lines.filter("was not closed cleanly; its quick check found no damage").size(), 1)
        << lines.join('\n').toStdString();

    DamageMessageTable();
    LeaveLogBehind();
    lines.clear();
    // The result is ignored because a damaged file may or may not pass; only the reported line and
    // the box are checked.
    CheckDatabase([](TDataAccess&) { return false; }, report);
    const QStringList damage = lines.filter("was not closed cleanly");
    ASSERT_EQ(damage.size(), 1) << lines.join('\n').toStdString();
    // Either wording is accepted: the quick check may report the damage, or the damaged page may
    // keep the check from running at all.
    EXPECT_TRUE(damage[0].contains("found damage: ") || damage[0].contains("cannot be checked"))
        << damage[0].toStdString();
    ASSERT_FALSE(boxes.Shown().empty()) << "a window shows it too";
    EXPECT_EQ(boxes.Shown()[0].Text, damage[0]);
}

// A shared store: the password written in the URL is stored encrypted at the start, and a
// refused log-in stops the start with one line that names the cause.
TEST_F(StartupTest, AServerStoreKeepsItsPasswordEncryptedAndSaysWhyItCannotStart)
{
    // The test skips when no server can be started, instead of failing.
    test::TPostgresServer server;
    if (!server.Available())
        GTEST_SKIP() << "PostgreSQL cannot be started here: " << server.Problem().toStdString();
    const QString password = QLatin1String(test::TPostgresServer::kPassword);
    // Url() carries the password in the URL, and Url(false) is the same URL without it.
    TDataAccess::WriteString("Files", "Database", server.Url());

    // Reading the setting moves the password out of the stored URL into EDatabasePassword,
    // encrypted, and still returns the full URL.
    EXPECT_EQ(ConfiguredDatabasePath(), server.Url());
    const QString written = TDataAccess::ReadString("Files", "Database", "");
    EXPECT_EQ(written, server.Url(false));
    const QString encrypted = TDataAccess::ReadString("Files", "EDatabasePassword", "");
    EXPECT_FALSE(encrypted.isEmpty());
    EXPECT_FALSE(encrypted.contains(password));
    EXPECT_EQ(ConfiguredDatabasePath(), server.Url()) << "the next start finds it again";

    QStringList lines;
    const auto report = [&](const QString& line) { lines << line; };
    EXPECT_TRUE(CheckDatabase({}, report)) << lines.join('\n').toStdString();

    // A wrong password replaces the good one, in the same encrypted form.
    TDataAccess::WriteString("Files", "EDatabasePassword", EncryptText("wrong"));
    lines.clear();
    // The setup callback would accept, but the refused log-in still fails the check with exactly
    // one reported line.
    EXPECT_FALSE(CheckDatabase([](TDataAccess&) { return true; }, report));
    ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].contains("log-in refused")) << lines[0].toStdString();
    // Neither the wrong nor the right password may leak into the message.
    EXPECT_FALSE(lines[0].contains("wrong") || lines[0].contains(password));
    ASSERT_EQ(boxes.Shown().size(), 1u) << "a window shows it, with no file to look for";
    EXPECT_EQ(boxes.Shown()[0].Text, lines[0]);
}

} // namespace
