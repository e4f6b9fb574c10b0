// The search from a shell: the built program prints the matching stored pages newest first in
// the headless line format and exits 0; a refused query or an unusable store exits 1 with one
// line; a malformed option exits 2 naming the option and its range.

#include "store/dataaccess.h"
#include "store/folders.h"
#include "support/testdatabase.h"
#include "support/teststore.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using namespace tarvex;

namespace {

const QString kProgram = QStringLiteral(TARVEX_BINARY_DIR "/bin/tarvex");

struct TRun {
    int exitCode = -1;
    QStringList out;
    QStringList err;
};

// Every run passes --home with THomeFolder::Path() ahead of the caller's arguments. A run that has
// not ended after 30 seconds comes back with exitCode -1 and no lines, so the checks that follow
// fail rather than hang.
TRun Search(const QStringList& arguments)
{
    QProcess process;
    process.start(kProgram, QStringList{"--home", THomeFolder::Path()} + arguments);
    TRun run;
    if (!process.waitForFinished(30000))
        return run;
    run.exitCode = process.exitCode();
    // Qt::SkipEmptyParts drops the empty piece after the trailing newline, so out.size() is the
    // number of printed lines.
    run.out = QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    run.err = QString::fromUtf8(process.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
    return run;
}

// Stores three pages for capcode 2426997 on three days in a row, so that each filter in the tests
// below keeps a different subset.
class SearchCommand : public testing::Test {
protected:
    void SetUp() override
    {
        test::TTestDatabase database;
        const TDateTime day = VelEncodeDate(2026, 12, 12);
        int i = 0;
        for (const char* text : {"FIRE ALARM Nordring", "ambulance Grüne Straße", "fire drill"}) {
            // The first argument, 1 + i, is what the printed lines show as the channel: "ch1" for
            // the first page and "ch3" for the third.
            TVelMessage message(1 + i, 2426997, 1, 1200, QStringLiteral("Pocsag"), QString(),
                                QString::fromUtf8(text));
            // TDateTime counts whole days, so adding i gives midnight on 12, 13 and 14 December.
            message.TimeReceived = day + i; // one a day
            database.Data->StoreMessage(message);
            ++i;
        }
        // After this call the first page prints "x3" in the expected output, and the other two
        // pages print no repeat count.
        database.Data->UpdateRepeats(1, 3, 0b11);
    }
};

TEST_F(SearchCommand, PrintsTheMatchingPagesNewestFirst)
{
    // "fire" matches "FIRE ALARM Nordring" and "fire drill" whatever their case, and the page of
    // the 14th comes before the page of the 12th.
    const TRun run = Search({"--search", "fire"});
    EXPECT_EQ(run.exitCode, 0) << run.err.join('\n').toStdString();
    ASSERT_EQ(run.out.size(), 2);
    EXPECT_EQ(run.out[0], "2026-12-14 00:00:00  PAGE ch3   2426997  B    Pocsag  fire drill");
    EXPECT_EQ(run.out[1],
              "2026-12-12 00:00:00  PAGE ch1   2426997  B    Pocsag  x3  FIRE ALARM Nordring");

    // "grune strasse" finds "Grüne Straße", so the search matches ü to u and ß to ss.
    EXPECT_EQ(Search({"--search", "grune strasse"}).out.size(), 1);
    // --since 2026-12-13 keeps only the page of the 14th, while --until 2026-12-13 keeps only the
    // page of the 12th.
    EXPECT_EQ(Search({"--search", "fire", "--since", "2026-12-13"}).out.size(), 1);
    EXPECT_EQ(Search({"--search", "fire", "--until", "2026-12-13"}).out.size(), 1);
    EXPECT_EQ(Search({"--search", "fire", "--channel", "1"}).out.size(), 1);
    // An empty query matches all three pages, and --limit 2 cuts the result to two.
    EXPECT_EQ(Search({"--search", "", "--limit", "2"}).out.size(), 2);
    EXPECT_EQ(Search({"--search", "fire", "--capcode", "5"}).out.size(), 0);
    const TRun none = Search({"--search", "flood"});
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_TRUE(none.out.isEmpty());
}

// Each case wants its exit code, exactly one line on standard error that holds the given text, and
// nothing on standard output. 1 is for a query the search refuses, 2 for a malformed option, and
// "2026-02-30" fails because no such day exists.
TEST_F(SearchCommand, ExitCodesSayWhatWentWrong)
{
    const struct {
        QStringList arguments;
        int exitCode;
        const char* message;
    } cases[] = {
        {{"--search", "\"fire"}, 1, "unbalanced quote"},
        {{"--search", "fire", "--limit", "0"}, 2, "--limit must be a whole number from 1 to"},
        {{"--search", "fire", "--limit", "ten"}, 2, "--limit"},
        {{"--search", "fire", "--channel", "5"}, 2, "--channel must be a whole number from 1 to 4"},
        {{"--search", "fire", "--capcode", "-1"}, 2, "--capcode"},
        {{"--search", "fire", "--since", "12.12.2026"}, 2, "--since must be a date as YYYY-MM-DD"},
        {{"--search", "fire", "--until", "2026-02-30"}, 2, "--until"},
    };
    for (const auto& c : cases) {
        const TRun run = Search(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments.join(' ').toStdString();
        ASSERT_EQ(run.err.size(), 1) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(run.err[0].contains(c.message)) << run.err[0].toStdString();
        EXPECT_TRUE(run.out.isEmpty());
    }
}

TEST_F(SearchCommand, AnUnusableStoreExitsOneWithTheReason)
{
    // Overwrites the store with plain text and removes the SQLite write-ahead and shared-memory
    // files beside it, so that only the damaged file is left to open.
    QFile file(TDataAccess::DefaultDatabasePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("this is not a database");
    file.close();
    QFile::remove(TDataAccess::DefaultDatabasePath() + "-wal");
    QFile::remove(TDataAccess::DefaultDatabasePath() + "-shm");
    const TRun run = Search({"--search", "fire"});
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_EQ(run.err.size(), 1);
    EXPECT_TRUE(run.err[0].contains("velDb.db")) << run.err[0].toStdString();
}

// Skips when no PostgreSQL server can be started. Otherwise it writes the server store's Location
// as the Files/Database setting, and the program must then search that store with the same query
// syntax, here a trailing * on the last word.
TEST(SearchCommandOnPostgreSQL, SearchesAServerStoreWithTheSameQueries)
{
    test::TTestStore store(test::TTestEngine::PostgreSQL);
    if (!store.Available())
        GTEST_SKIP() << "PostgreSQL cannot be started here: " << store.Problem().toStdString();
    for (const char* text : {"FIRE ALARM Nordring", "ambulance Grüne Straße"}) {
        TVelMessage message(1, 2426997, 1, 1200, QStringLiteral("Pocsag"), QString(),
                            QString::fromUtf8(text));
        message.TimeReceived = VelEncodeDate(2026, 12, 12);
        store.Data->StoreMessage(message);
    }
    ASSERT_TRUE(TDataAccess::WriteString(QStringLiteral("Files"), QStringLiteral("Database"),
                                         store.Location));
    const TRun run = Search({"--search", "grune stra*"});
    EXPECT_EQ(run.exitCode, 0) << run.err.join('\n').toStdString();
    ASSERT_EQ(run.out.size(), 1);
    EXPECT_TRUE(run.out[0].endsWith(QString::fromUtf8("ambulance Grüne Straße")))
        << run.out[0].toStdString();
}

} // namespace
