// The message store: texts and dates as stored, recent messages for the grid, report queries on
// their own thread while pages are stored.

#include "core/exceptions.h"
#include "store/dataaccess.h"
#include "support/testdatabase.h"
#include "support/teststore.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSysInfo>
#include <atomic>
#include <exception>
#include <gtest/gtest.h>
#include <thread>

using namespace tarvex;
using tarvex::test::RawQuery;
using tarvex::test::TTestEngine;
using tarvex::test::TTestStore;

namespace {

const TDateTime kDay = VelEncodeDate(2024, 3, 10);

// The cases run on the embedded file and on a PostgreSQL server.
class MessageStore : public tarvex::test::TStoreTest {
protected:
    void Store(TDateTime time, const QString& text = QStringLiteral("text"), int channel = 1,
               int capcode = 1234567)
    {
        TVelMessage message(channel, capcode, 2, 1200, QStringLiteral("Pocsag"),
                            QStringLiteral("ID-%1").arg(capcode), text);
        message.TimeReceived = time;
        db.StoreMessage(message);
    }

    // Many messages at once, one transaction.
    void StoreMany(int count, TDateTime first, TDateTime step)
    {
        db.BeginTransaction();
        for (int i = 0; i < count; ++i)
            Store(first + i * step, QStringLiteral("message %1").arg(i), 1 + i % 4, i);
        db.Commit();
    }

    std::deque<std::unique_ptr<TVelMessage>> Recent(int count)
    {
        std::deque<std::unique_ptr<TVelMessage>> queue;
        db.LoadRecentMessages(queue, count);
        return queue;
    }
};

// What holds for the SQLite file only.
class MessageStoreFile : public MessageStore {};

INSTANTIATE_TEST_SUITE_P(Engines, MessageStore,
                         testing::Values(TTestEngine::SQLite, TTestEngine::PostgreSQL),
                         tarvex::test::EngineName);
INSTANTIATE_TEST_SUITE_P(Engines, MessageStoreFile, testing::Values(TTestEngine::SQLite),
                         tarvex::test::EngineName);

QString AllCodePoints1To255()
{
    QString text;
    for (int c = 1; c <= 255; ++c)
        text += QChar(c);
    return text;
}

TEST_P(MessageStore, TextsComeBackByteForByte)
{
    const QString cases[] = {
        QStringLiteral("O'Brien said \"stop\"; DROP TABLE VelMessages; --"),
        AllCodePoints1To255(),
        QString(100 * 1024, QChar('x')) + QStringLiteral("end"),
        QStringLiteral("Feuer \u00e4\u00f6\u00fc \u4e2d\u6587 \U0001F692 :TimeReceived %1 ?"),
        QStringLiteral(""),
        QStringLiteral("  leading and trailing\t\r\n  "),
    };
    int capcode = 0;
    for (const QString& text : cases) {
        SCOPED_TRACE(text.left(40).toStdString());
        ++capcode;
        Store(kDay + capcode / 100.0, text, 1, capcode);
        auto queue = Recent(1);
        ASSERT_EQ(queue.size(), 1u);
        EXPECT_EQ(queue[0]->MsgText, text);
        EXPECT_EQ(queue[0]->Capcode, capcode);
        // Stored as UTF-8 in the file, not as some other encoding.
        const QString hexOf = GetParam() == TTestEngine::SQLite
                                  ? QStringLiteral("hex(MsgText)")
                                  : QStringLiteral("upper(encode(convert_to(MsgText, 'UTF8'), "
                                                   "'hex'))");
        const QVariantList hex = store.Raw(
            QStringLiteral("SELECT %1 FROM VelMessages WHERE Capcode=%2;").arg(hexOf).arg(capcode));
        EXPECT_EQ(hex.value(0).toString().toLatin1(), text.toUtf8().toHex().toUpper());

        // The same in the configuration tables, a text key included.
        TMemberRow member{text, text, 1, 2, text};
        db.InsertMember(member);
        TMemberRow loaded;
        loaded.LoginId = text;
        ASSERT_TRUE(db.LoadMember(loaded));
        EXPECT_EQ(loaded, member);
        db.DeleteMember(text);

        TFilterCriteriaRow criteria;
        criteria.FilterId = capcode;
        criteria.SearchText = text;
        db.InsertTextFilter(criteria);
        TFilterCriteriaRow loadedCriteria;
        loadedCriteria.FilterId = capcode;
        ASSERT_TRUE(db.LoadTextFilter(loadedCriteria));
        EXPECT_EQ(loadedCriteria.SearchText, text);
    }
}

TEST_P(MessageStore, EveryFieldOfAMessageIsStored)
{
    TVelMessage message(3, -5, 7, 2400, QStringLiteral("Flex"), QStringLiteral("Fire 'North'"),
                        QStringLiteral("text"));
    message.TimeReceived = kDay + 0.75;
    EXPECT_EQ(db.Station(), QSysInfo::machineHostName()) << "until the system names it";
    db.SetStation(QStringLiteral("Hill Top"));
    db.StoreMessage(message);
    const TVelMessages rows = db.QueryMessages(QStringLiteral("SELECT * FROM VelMessages;"), {});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Station, "Hill Top");
    auto queue = Recent(0);
    ASSERT_EQ(queue.size(), 1u);
    const TVelMessage& loaded = *queue[0];
    EXPECT_GT(loaded.Id, 0);
    EXPECT_EQ(loaded.ChannelNo, 3);
    EXPECT_EQ(loaded.Capcode, -5);
    EXPECT_EQ(loaded.Level, 7);
    EXPECT_EQ(loaded.BaudRate, 2400);
    EXPECT_EQ(loaded.Protocol, "Flex");
    EXPECT_EQ(loaded.CapcodeId, "Fire 'North'");
    EXPECT_EQ(loaded.MsgText, "text");
    EXPECT_EQ(loaded.TimeReceived, kDay + 0.75);
}

TEST_P(MessageStoreFile, DatesAreStoredAsNumbers)
{
    Store(kDay);
    Store(kDay + 0.5);
    TReportRow report;
    report.ReportId = 1;
    report.MsgDateFrom = kDay;
    report.MsgDateTo = kDay + 1;
    report.AutocreateTime = kDay + 0.25;
    db.InsertReport(report);
    EXPECT_EQ(RawQuery(store.Location, "SELECT DISTINCT typeof(TimeReceived) FROM VelMessages;"),
              QVariantList{"real"});
    EXPECT_EQ(RawQuery(store.Location, "SELECT typeof(MsgDateFrom) || typeof(MsgDateTo) || "
                                       "typeof(AutocreateTime) FROM VelReport;"),
              QVariantList{"realrealreal"});
}

TEST_P(MessageStore, DeleteMessagesBeforeRemovesExactlyTheEarlierOnes)
{
    const TDateTime second = 1.0 / 86400;
    struct TCase {
        TDateTime time;
        bool kept;
    } cases[] = {{kDay - 30, false},    {kDay - second, false}, {kDay, true},
                 {kDay + second, true}, {kDay + 0.5, true},     {kDay - 1 + 0.999, false},
                 {kDay + 400, true}};
    for (const TCase& c : cases)
        Store(c.time, QString::number(c.time, 'f', 8));
    EXPECT_EQ(db.DeleteMessagesBefore(kDay), 3) << "the number deleted";
    EXPECT_EQ(db.DeleteMessagesBefore(kDay), 0);
    QStringList kept;
    for (const auto& message : Recent(0))
        kept << message->MsgText;
    QStringList expected;
    for (const TCase& c : cases) {
        if (c.kept)
            expected << QString::number(c.time, 'f', 8);
    }
    std::sort(expected.begin(), expected.end());
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, expected);

    db.DeleteAllMessages();
    EXPECT_TRUE(Recent(0).empty());
}

TEST_P(MessageStore, RecentMessagesAreTheNewestOldestFirst)
{
    // Stored out of time order; two share a time and keep the order of arrival.
    const TDateTime times[] = {kDay + 0.3, kDay + 0.1, kDay + 0.5,
                               kDay + 0.2, kDay + 0.4, kDay + 0.5};
    for (int i = 0; i < 6; ++i)
        Store(times[i], QStringLiteral("m%1").arg(i));
    struct TCase {
        int count;
        QStringList texts;
    } cases[] = {
        {3, {"m4", "m2", "m5"}},
        {1, {"m5"}},
        {0, {"m1", "m3", "m0", "m4", "m2", "m5"}},
        {-1, {"m1", "m3", "m0", "m4", "m2", "m5"}},
        {100, {"m1", "m3", "m0", "m4", "m2", "m5"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.count);
        std::deque<std::unique_ptr<TVelMessage>> queue;
        queue.push_back(std::make_unique<TVelMessage>(9, 9, 0, 0, "", "", "already there"));
        db.LoadRecentMessages(queue, c.count);
        ASSERT_EQ(queue.size(), static_cast<size_t>(c.texts.size() + 1));
        EXPECT_EQ(queue[0]->MsgText, "already there") << "loading appends";
        for (int i = 0; i < c.texts.size(); ++i) {
            const TVelMessage& message = *queue[i + 1];
            EXPECT_EQ(message.MsgText, c.texts[i]);
            const int index = message.MsgText.mid(1).toInt();
            EXPECT_EQ(message.TimeReceived, times[index]);
            EXPECT_EQ(message.Id, index + 1);
        }
    }
}

TEST_P(MessageStore, QueryMessagesReturnsTheRangeNewestFirst)
{
    StoreMany(3 * 32, kDay - 1, 1.0 / 32); // 32 a day (an exact step) over three days
    const QString statement =
        QStringLiteral("SELECT * FROM VelMessages WHERE TimeReceived >= :DateFrom AND "
                       "TimeReceived < :DateTo ORDER BY TimeReceived;");
    struct TCase {
        const char* what;
        QVariantList values;
        int rows;
    } cases[] = {
        {"one day as numbers", {kDay, kDay + 1}, 32},
        {"one day as Qt date-times", {ToQDateTime(kDay), ToQDateTime(kDay + 1)}, 32},
        {"an empty range", {kDay + 10, kDay + 11}, 0},
        {"everything", {0.0, kDay + 100}, 96},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        const TVelMessages rows = db.QueryMessages(statement, c.values);
        ASSERT_EQ(static_cast<int>(rows.size()), c.rows);
        for (size_t i = 1; i < rows.size(); ++i)
            EXPECT_GT(rows[i - 1].TimeReceived, rows[i].TimeReceived) << "newest first";
    }
    const TVelMessages day = db.QueryMessages(statement, {kDay, kDay + 1});
    const TVelMessageRec& newest = day.front();
    EXPECT_EQ(newest.TimeReceived, kDay + 31.0 / 32);
    EXPECT_EQ(newest.Capcode, 63);
    EXPECT_EQ(newest.Id, 64);
    EXPECT_EQ(newest.ChannelNo, 4);
    EXPECT_EQ(newest.Level, 2);
    EXPECT_EQ(newest.BaudRate, 1200);
    EXPECT_EQ(newest.Protocol, "Pocsag");
    EXPECT_EQ(newest.CapcodeId, "ID-63");
    EXPECT_EQ(newest.MsgText, "message 63");

    const TVelMessages quoted =
        db.QueryMessages(QStringLiteral("SELECT * FROM VelMessages WHERE MsgText = :Text;"),
                         {"message 5' OR '1'='1"});
    EXPECT_TRUE(quoted.empty()) << "values are bound, never pasted";

    try {
        db.QueryMessages(QStringLiteral("SELECT * FROM NoSuchTable;"), {});
        ADD_FAILURE() << "no error";
    } catch (const EVelException& e) {
        EXPECT_TRUE(e.Message().contains(db.DatabasePath())) << e.what();
    }
}

// A report holds a read open on its own connection: storing pages must go on meanwhile.
TEST_P(MessageStoreFile, StoringNeverWaitsForAnOpenRead)
{
    StoreMany(5000, kDay, 1e-6);
    const QString name = QStringLiteral("test-long-read");
    {
        QSqlDatabase reader = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        reader.setDatabaseName(store.Location);
        ASSERT_TRUE(reader.open());
        QSqlQuery read(reader);
        read.setForwardOnly(true);
        ASSERT_TRUE(read.exec(QStringLiteral("SELECT * FROM VelMessages ORDER BY Id;")));
        ASSERT_TRUE(read.next()); // the read is now open and holds its snapshot

        for (int i = 0; i < 500; ++i)
            Store(kDay + 1 + i * 1e-6);

        int seen = 1;
        while (read.next())
            ++seen;
        EXPECT_EQ(seen, 5000) << "the open read sees the file as it was";
    }
    QSqlDatabase::removeDatabase(name);
    EXPECT_EQ(Recent(0).size(), 5500u);
}

// Reports run QueryMessages on their own thread while the user-interface thread stores pages.
TEST_P(MessageStore, QueryMessagesOnAnotherThreadWhileStoring)
{
    StoreMany(5000, kDay, 1e-6);
    std::atomic<bool> storing{true};
    std::exception_ptr failure;
    int queries = 0;
    size_t lastCount = 0;
    bool ordered = true;
    std::thread report([&] {
        try {
            do {
                const TVelMessages rows = db.QueryMessages(
                    QStringLiteral("SELECT * FROM VelMessages WHERE TimeReceived >= :DateFrom "
                                   "ORDER BY TimeReceived;"),
                    {kDay});
                ordered = ordered && rows.size() >= lastCount && rows.size() >= 5000;
                for (size_t i = 1; i < rows.size() && ordered; ++i)
                    ordered = rows[i - 1].TimeReceived > rows[i].TimeReceived;
                lastCount = rows.size();
                ++queries;
            } while (storing.load());
        } catch (...) {
            failure = std::current_exception();
        }
    });
    int stored = 0;
    try {
        for (; stored < 3000; ++stored)
            Store(kDay + 1 + stored * 1e-6);
    } catch (const EVelException& e) {
        ADD_FAILURE() << "storing failed: " << e.what();
    }
    storing = false;
    report.join();
    if (failure)
        std::rethrow_exception(failure);
    EXPECT_EQ(stored, 3000);
    EXPECT_GE(queries, 1);
    EXPECT_TRUE(ordered);
    EXPECT_EQ(Recent(0).size(), 8000u);
}

// The pages around one found by a search, and the repeat count of a page heard again.
TEST_P(MessageStore, PagesAroundOneAndRepeatCounts)
{
    // Two share the middle one's time: the order of arrival breaks the tie.
    const TDateTime times[] = {kDay + 0.1, kDay + 0.2, kDay + 0.3,
                               kDay + 0.3, kDay + 0.4, kDay + 0.5};
    for (int i = 0; i < 6; ++i)
        Store(times[i], QStringLiteral("m%1").arg(i));
    const TVelMessages around = db.MessagesAround(3, kDay + 0.3, 2);
    QStringList texts;
    for (const TVelMessageRec& row : around)
        texts << row.MsgText;
    EXPECT_EQ(texts, QStringList({"m4", "m3", "m2", "m1", "m0"}));

    db.UpdateRepeats(3, 4, 2);
    const TVelMessages rows =
        db.QueryMessages(QStringLiteral("SELECT * FROM VelMessages WHERE Id = :Id;"), {3});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Repeats, 4);
    EXPECT_EQ(rows[0].HeardOn, 2);
}

} // namespace
