// The full-text search of the message store: every form of the query language against a small
// store, the index kept in step with inserts, edits and deletions (the automatic deletion
// too), and a store of an earlier version given its index at the first opening.

#include "core/exceptions.h"
#include "core/searchquery.h"
#include "store/dataaccess.h"
#include "store/searchsql.h"
#include "support/testdatabase.h"
#include "support/teststore.h"

#include <gtest/gtest.h>

using namespace tarvex;
using tarvex::test::RawQuery;
using tarvex::test::TTestDatabase;
using tarvex::test::TTestEngine;

namespace {

// The day that every test page falls on; page times add fractions of a day to it, so 1/24 is one
// hour.
const TDateTime kDay = VelEncodeDate(2026, 3, 10);

const char* const kTexts[] = {
    "FIRE ALARM Nordring 12 ENGINE 3",   // 0
    "Grüne Straße 5 ambulance required", // 1
    "fire drill at Nordring school",     // 2
    "TEST page from gateway",            // 3
    "Große Feuerwache: alarm CANCELLED", // 4
    "e-mail relay down; call 555-0100",  // 5
};

// The pages of kTexts, one an hour, in the list's order.
void StorePages(TDataAccess& db)
{
    int i = 0;
    for (const char* text : kTexts) {
        // Pages alternate between channels 1 and 2, with the even indexes on channel 1. Capcodes
        // run from 1000 to 1005, so page 2 is the only page with capcode 1002.
        TVelMessage message(1 + i % 2, 1000 + i, 2, 1200, QStringLiteral("Pocsag"), QString(),
                            QString::fromUtf8(text));
        // Page i arrives i hours after kDay, so the list order is also the order of age.
        message.TimeReceived = kDay + i / 24.0;
        db.StoreMessage(message);
        ++i;
    }
}

// The list indexes of the pages found, newest first.
std::vector<int> FoundIn(TDataAccess& db, const QString& text, TSearchCriteria criteria)
{
    criteria.Text = text;
    std::vector<int> found;
    // Turning Id - 1 into a list index works only because a fresh store numbers the pages 1 to 6
    // in the order StorePages writes them.
    for (const TVelMessageRec& row : db.SearchMessages(criteria))
        found.push_back(row.Id - 1);
    return found;
}

// The query language and the limits on the embedded file and on a PostgreSQL server.
class MessageSearchOnBothEngines : public tarvex::test::TStoreTest {
protected:
    void SetUp() override
    {
        TStoreTest::SetUp();
        // Pages are stored only when the engine for this instance is available.
        if (!IsSkipped())
            StorePages(db);
    }

    std::vector<int> Found(const QString& text, TSearchCriteria criteria = {})
    {
        return FoundIn(db, text, criteria);
    }
};

// Each TEST_P below runs once per engine, and each instance is named by EngineName.
INSTANTIATE_TEST_SUITE_P(Engines, MessageSearchOnBothEngines,
                         testing::Values(TTestEngine::SQLite, TTestEngine::PostgreSQL),
                         tarvex::test::EngineName);

// This fixture's raw statements, the FTS5 commands and sqlite_master, are SQLite's.
class MessageSearch : public testing::Test {
protected:
    TTestDatabase database;
    TDataAccess& db = *database.Data;

    void SetUp() override { StorePages(db); }

    std::vector<int> Found(const QString& text, TSearchCriteria criteria = {})
    {
        return FoundIn(db, text, criteria);
    }

    void ExpectIndexIntact()
    {
        // With rank 1, FTS5's 'integrity-check' command compares the index with the table it
        // indexes and fails if they differ. Each check therefore shows that the inserts, edits and
        // deletions before it reached the index.
        EXPECT_NO_THROW(RawQuery(database.Path,
                                 "INSERT INTO VelMessagesText(VelMessagesText, rank) "
                                 "VALUES('integrity-check', 1);"));
    }
};

TEST_P(MessageSearchOnBothEngines, QueryFormsFindThePagesPeopleExpect)
{
    const struct {
        const char* query;
        std::vector<int> found;
    } cases[] = {
        {"fire", {2, 0}},            // any case, newest first
        {"nordring FIRE", {2, 0}},   // all words, any order
        {"fire alarm", {0}},         // both must occur
        {"\"fire drill\"", {2}},     // a phrase
        {"\"drill fire\"", {}},      // a phrase keeps its order
        {"nord*", {2, 0}},           // a prefix
        {"fire -drill", {0}},        // an excluded word
        {"-fire -alarm", {5, 3, 1}}, // exclusions alone
        {"grune", {1}},              // accents removed
        {"GRÜNE strasse", {1}},      // and "ß" read as "ss"
        {"große", {4}},
        {"grosse", {4}},
        {"e-mail", {5}}, // punctuation is plain text
        {"555-0100", {5}},
        {"OR", {}}, // no operator words
        {"fire AND NOT", {}},
        {"(alarm)", {4, 0}},
        {"alarm*:", {4, 0}},
        {"\"nordring fire\"", {}}, // a phrase keeps its neighbours
        {"\"fire al\"*", {0}},     // a phrase ending in a prefix
        {"-\"fire drill\"", {5, 4, 3, 1, 0}},
        {"stra*", {1}}, // a prefix of a folded word
        {"STRASSE", {1}},
        {"fire' | alarm", {0}}, // operators of other languages are plain text
        {"fire & !drill", {2}},
        {"nordring:* <-> (fire)", {2, 0}},
        {"alarm\\ 'x", {}},
        {"a'b\\c:*", {}},
        {"'fire'", {2, 0}},
        {"\"'\" fire", {2, 0}},
        {"12 <3> engine", {0}},
        {"  ", {5, 4, 3, 2, 1, 0}}, // nothing to look for: every page
        {"- * ***", {5, 4, 3, 2, 1, 0}},
        {"\"\"", {5, 4, 3, 2, 1, 0}},
    };
    // Each query runs through the whole search, and the expected list holds indexes newest first.
    // For example, "-fire -alarm" leaves pages 5, 3 and 1, because pages 0 and 2 hold fire and
    // page 4 holds alarm.
    for (const auto& c : cases)
        EXPECT_EQ(Found(QString::fromUtf8(c.query)), c.found) << c.query;
}

TEST_P(MessageSearchOnBothEngines, AnUnbalancedQuoteIsRefusedWithAMessageSayingSo)
{
    // Each query has an odd number of quote marks. The parser reports it, and the search refuses
    // the query by throwing instead of running it.
    for (const char* query : {"\"fire drill", "fire\" \"alarm\"", "\""}) {
        const TSearchQuery parsed = TSearchQuery::Parse(QString::fromUtf8(query));
        EXPECT_FALSE(parsed.IsValid()) << query;
        EXPECT_TRUE(parsed.Error().contains("unbalanced quote")) << query;
        try {
            Found(QString::fromUtf8(query));
            // Reached only when no exception was thrown.
            ADD_FAILURE() << query;
        } catch (const EVelException& e) {
            EXPECT_TRUE(e.Message().contains("unbalanced quote")) << query;
        }
    }
}

TEST_P(MessageSearchOnBothEngines, PeriodChannelCapcodeAndLimitNarrowTheSearch)
{
    TSearchCriteria criteria;
    // Since 1.5 hours keeps pages 2 to 5, and only page 4 of those holds "alarm".
    criteria.Since = kDay + 1.5 / 24;
    EXPECT_EQ(Found("alarm", criteria), (std::vector<int>{4}));
    criteria = {};
    // Until 1.5 hours keeps pages 0 and 1, and only page 0 holds "fire".
    criteria.Until = kDay + 1.5 / 24;
    EXPECT_EQ(Found("fire", criteria), (std::vector<int>{0}));
    criteria = {};
    criteria.ChannelNo = 1;
    // An empty text with only a channel set gives the channel-1 pages 4, 2 and 0.
    EXPECT_EQ(Found("", criteria), (std::vector<int>{4, 2, 0}));
    criteria = {};
    criteria.Capcode = 1002;
    EXPECT_EQ(Found("nordring", criteria), (std::vector<int>{2}));
    criteria = {};
    // The limit keeps the newest match: "fire" finds pages 2 and 0, and page 2 is kept.
    criteria.Limit = 1;
    EXPECT_EQ(Found("fire", criteria), (std::vector<int>{2}));
}

TEST_F(MessageSearch, MatchRangesMarkTheWordsFound)
{
    const TSearchQuery query =
        TSearchQuery::Parse(QStringLiteral("grune \"feuer wache\" nord* -x"));
    const QString text = QStringLiteral("Grüne Feuer Wache, Nordring x");
    // Each pair is a start counted from 1 and a length. "Grüne" starts at 1, "Feuer" at 7, "Wache"
    // at 13, and "Nordring" at 20 with its 8 letters. The phrase is marked word by word, "grune"
    // marks the accented word, and the excluded "x" gets no range.
    const std::vector<std::pair<int, int>> expected = {{1, 5}, {7, 5}, {13, 5}, {20, 8}};
    EXPECT_EQ(query.MatchRanges(text), expected);
}

TEST_F(MessageSearch, TheIndexFollowsEditsAndDeletions)
{
    // Id 1 is page 0, so "fire" now finds only page 2, and the new word "flood" finds page 0.
    RawQuery(database.Path, "UPDATE VelMessages SET MsgText = 'flood warning' WHERE Id = 1;");
    EXPECT_EQ(Found("fire"), (std::vector<int>{2}));
    EXPECT_EQ(Found("flood"), (std::vector<int>{0}));
    ExpectIndexIntact();

    // Id 3 is page 2, the last page holding "nordring" once page 0 was edited.
    RawQuery(database.Path, "DELETE FROM VelMessages WHERE Id = 3;");
    EXPECT_EQ(Found("nordring"), (std::vector<int>{}));
    ExpectIndexIntact();

    // The automatic deletion of old pages.
    EXPECT_EQ(db.DeleteMessagesBefore(kDay + 4.5 / 24), 4);
    EXPECT_EQ(Found(""), (std::vector<int>{5}));
    EXPECT_EQ(Found("alarm"), (std::vector<int>{}));
    ExpectIndexIntact();

    db.DeleteAllMessages();
    EXPECT_EQ(Found("relay"), (std::vector<int>{}));
    ExpectIndexIntact();
}

TEST_F(MessageSearch, RepeatCountsAreStoredWithoutTouchingTheIndex)
{
    // Id 2 is page 1, the only page "grune" finds. Its new counts come back on the search row,
    // while the integrity check shows the index unharmed.
    db.UpdateRepeats(2, 3, 0b101);
    const TVelMessages rows = db.SearchMessages({.Text = QStringLiteral("grune")});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Repeats, 3);
    EXPECT_EQ(rows[0].HeardOn, 0b101);
    ExpectIndexIntact();
}

TEST_F(MessageSearch, AStoreOfAnEarlierVersionGetsItsIndexAtTheFirstOpening)
{
    // The store is closed before its tables are reshaped with raw statements.
    db.Disconnect();
    // The shape before the search: no index, no repeat columns.
    for (const char* sql :
         {"DROP TRIGGER VelMessagesTextDelete;", "DROP TRIGGER VelMessagesTextUpdate;",
          "DROP TABLE VelMessagesIndexed;", "DROP TABLE VelMessagesText;",
          "DROP VIEW VelMessagesFolded;", "ALTER TABLE VelMessages DROP COLUMN Repeats;",
          "ALTER TABLE VelMessages DROP COLUMN HeardOn;",
          "ALTER TABLE VelMessages DROP COLUMN Station;"})
        RawQuery(database.Path, sql);

    TDataAccess reopened(database.Path);
    QStringList progress;
    // Connect sends progress lines to the callback while it upgrades, and the last line must
    // report the index as complete.
    ASSERT_TRUE(reopened.Connect([&](const QString& line) { progress << line; }));
    EXPECT_TRUE(reopened.UpgradeError().isEmpty()) << reopened.UpgradeError().toStdString();
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_TRUE(progress.last().startsWith("Building the search index: 100%"))
        << progress.last().toStdString();
    const TVelMessages rows = reopened.SearchMessages({.Text = QStringLiteral("strasse")});
    ASSERT_EQ(rows.size(), 1u);
    // A page stored before the repeat columns existed reads back with a repeat count of 1 and an
    // empty station.
    EXPECT_EQ(rows[0].Repeats, 1);
    EXPECT_EQ(rows[0].Station, "") << "a page stored before stations were kept";
    ExpectIndexIntact();

    // Once only: the next opening finds it in place.
    TDataAccess again(database.Path);
    progress.clear();
    ASSERT_TRUE(again.Connect([&](const QString& line) { progress << line; }));
    // No progress lines at the second opening means the index was found in place and not built
    // again.
    EXPECT_TRUE(progress.isEmpty());
}

TEST_F(MessageSearch, AnIndexKeptByATriggerPerPageIsTakenOverWhole)
{
    db.Disconnect();
    // The shape whose index an insert trigger kept, page by page.
    const QString folded = QStringLiteral("replace(replace(%1, 'ß', 'ss'), 'ẞ', 'ss')");
    const QString add = QStringLiteral("INSERT INTO VelMessagesText(rowid, MsgText) VALUES "
                                       "(NEW.Id, %1);")
                            .arg(folded.arg("NEW.MsgText"));
    const QString remove = QStringLiteral("INSERT INTO VelMessagesText(VelMessagesText, rowid, "
                                          "MsgText) VALUES ('delete', OLD.Id, %1);")
                               .arg(folded.arg("OLD.MsgText"));
    // In this older shape, VelMessagesText stays, and insert, delete and update triggers keep it
    // in step one page at a time.
    for (const QString& sql :
         {QStringLiteral("DROP TRIGGER VelMessagesTextDelete;"),
          QStringLiteral("DROP TRIGGER VelMessagesTextUpdate;"),
          QStringLiteral("DROP TABLE VelMessagesIndexed;"),
          QStringLiteral("CREATE TRIGGER VelMessagesTextInsert AFTER INSERT ON VelMessages "
                         "BEGIN %1 END;")
              .arg(add),
          QStringLiteral("CREATE TRIGGER VelMessagesTextDelete AFTER DELETE ON VelMessages "
                         "BEGIN %1 END;")
              .arg(remove),
          QStringLiteral("CREATE TRIGGER VelMessagesTextUpdate AFTER UPDATE OF Id, MsgText ON "
                         "VelMessages BEGIN %1 %2 END;")
              .arg(remove, add)})
        RawQuery(database.Path, sql);

    TDataAccess reopened(database.Path);
    ASSERT_TRUE(reopened.Connect());
    EXPECT_TRUE(reopened.UpgradeError().isEmpty()) << reopened.UpgradeError().toStdString();
    // After the upgrade, the per-page insert trigger must be gone.
    EXPECT_TRUE(RawQuery(database.Path, "SELECT name FROM sqlite_master WHERE name = "
                                        "'VelMessagesTextInsert';")
                    .isEmpty());
    TVelMessage message(1, 2000, 2, 1200, QStringLiteral("Pocsag"), QString(),
                        QStringLiteral("smoke detector Nordring"));
    message.TimeReceived = kDay + 0.5;
    reopened.StoreMessage(message);
    // The new page joins pages 0 and 2 to give three matches, so inserts still reach the index
    // without the old trigger. Editing page 0 then leaves two.
    EXPECT_EQ(reopened.SearchMessages({.Text = QStringLiteral("nordring")}).size(), 3u);
    RawQuery(database.Path, "UPDATE VelMessages SET MsgText = 'gone' WHERE Id = 1;");
    EXPECT_EQ(reopened.SearchMessages({.Text = QStringLiteral("nordring")}).size(), 2u);
    ExpectIndexIntact();
}

TEST_F(MessageSearch, PagesOfATransactionAreFoundOnceItCommits)
{
    TVelMessage message(1, 2000, 2, 1200, QStringLiteral("Pocsag"), QString(),
                        QStringLiteral("gas leak Lindenweg"));
    message.TimeReceived = kDay + 0.5;
    db.BeginTransaction();
    db.StoreMessage(message);
    db.StoreMessage(message);
    db.Rollback();
    // The two pages of the rolled-back transaction must leave nothing behind, in the table or in
    // the index.
    EXPECT_EQ(Found("lindenweg"), (std::vector<int>{}));
    ExpectIndexIntact();

    db.BeginTransaction();
    const int first = db.StoreMessage(message);
    db.StoreMessage(message);
    db.Commit();
    // StoreMessage returns the new Id, and the second page gets first + 1. So, newest first, the
    // found indexes (Id - 1) are first and first - 1.
    EXPECT_EQ(Found("lindenweg"), (std::vector<int>{first, first - 1}));
    ExpectIndexIntact();
}

TEST_F(MessageSearch, PagesStoredByAnotherProgramAreIndexedAtTheNextOpening)
{
    // Pages past the index's mark, and edits and deletions of them before they are indexed.
    for (const char* sql :
         {"INSERT INTO VelMessages(ChannelNo,Capcode,TimeReceived,MsgText) VALUES "
          "(1,3000,46100,'gas leak Lindenweg');",
          "INSERT INTO VelMessages(ChannelNo,Capcode,TimeReceived,MsgText) VALUES "
          "(1,3001,46101,'gas leak Lindenweg');",
          "INSERT INTO VelMessages(ChannelNo,Capcode,TimeReceived,MsgText) VALUES "
          "(1,3002,46102,'water main Lindenweg');",
          "UPDATE VelMessages SET MsgText = 'gas leak Kirchplatz' WHERE Capcode = 3001;",
          "DELETE FROM VelMessages WHERE Capcode = 3002;"})
        RawQuery(database.Path, sql);
    // The rows were written straight into the table, not through db, and only now is db closed.
    db.Disconnect();

    TDataAccess reopened(database.Path);
    ASSERT_TRUE(reopened.Connect());
    std::vector<int> capcodes;
    for (const TVelMessageRec& row : reopened.SearchMessages({.Text = QStringLiteral("gas")}))
        capcodes.push_back(row.Capcode);
    // The TimeReceived of 3001 is later than that of 3000, so 3001 comes first, and its edited
    // text still holds "gas".
    EXPECT_EQ(capcodes, (std::vector<int>{3001, 3000}));
    // Only 3000 still says Lindenweg, because 3001 was edited to Kirchplatz and 3002 was deleted
    // before any indexing.
    EXPECT_EQ(reopened.SearchMessages({.Text = QStringLiteral("lindenweg")}).size(), 1u);
    EXPECT_EQ(reopened.SearchMessages({.Text = QStringLiteral("kirchplatz")}).size(), 1u);
    ExpectIndexIntact();
}

} // namespace

TEST(MessageSearchOnPostgreSQL, AStoreMadeBeforeTheSearchGetsWhatItNeedsAtTheNextStart)
{
    tarvex::test::TTestStore store(TTestEngine::PostgreSQL);
    if (!store.Available())
        GTEST_SKIP() << "PostgreSQL cannot be started here: " << store.Problem().toStdString();
    StorePages(*store.Data);
    store.Data->Disconnect();
    // The shape before the search.
    store.Raw(QStringLiteral("DROP INDEX VelMessagesSearch;"));
    store.Raw(QStringLiteral("DROP FUNCTION TarvexSearchText(TEXT);"));
    store.Raw(QStringLiteral("DROP EXTENSION unaccent;"));

    TDataAccess reopened(store.Location);
    ASSERT_TRUE(reopened.Connect()) << reopened.ConnectError().toStdString();
    EXPECT_EQ(FoundIn(reopened, QStringLiteral("grune"), {}), (std::vector<int>{1}));
    // PostgreSQL stores unquoted names in lower case, hence 'velmessagessearch'.
    EXPECT_EQ(store
                  .Raw(QStringLiteral("SELECT COUNT(*) FROM pg_indexes WHERE indexname = "
                                      "'velmessagessearch';"))
                  .value(0)
                  .toInt(),
              1);

    // The search's own statement is answered by the index (a sequential scan only as a last
    // resort, which the plan would show).
    QString sql = TPostgresSearch::Select(TSearchQuery::Parse(QStringLiteral("grune")), {}).Text;
    // EXPLAIN runs here on plain text, so the bind parameter $1 is replaced by the literal.
    sql.replace(QStringLiteral("$1"), QStringLiteral("'grune'"));
    // With both settings off, the planner avoids sequential scans and plain index scans wherever
    // another plan exists. The plan can then name the index only if the statement can use it.
    for (const char* setting : {"enable_seqscan", "enable_indexscan"})
        store.Raw(QStringLiteral("ALTER DATABASE %1 SET %2 = off;")
                      .arg(QLatin1String(tarvex::test::TPostgresServer::kDatabase),
                           QLatin1String(setting)));
    const QVariantList plan = store.Raw(QStringLiteral("EXPLAIN ") + sql);
    QString planText;
    for (const QVariant& line : plan)
        planText += line.toString() + QLatin1Char('\n');
    // The plan's rows are joined line by line, and the index name must appear among them.
    EXPECT_TRUE(planText.contains(QStringLiteral("velmessagessearch"))) << planText.toStdString();
}
