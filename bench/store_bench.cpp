// The message store on a file database: pages stored one call at a time, the grid's recent
// messages and a report's day out of a million stored messages.

#include "core/datetime.h"
#include "figures.h"
#include "intake/message.h"
#include "store/dataaccess.h"
#include "store/folders.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>

namespace {

using namespace tarvex;
using TClock = std::chrono::steady_clock;

constexpr int kMillion = 1000000;
constexpr int kDays = 60;
const TDateTime kFirstDay = VelEncodeDate(2024, 1, 1);

QString FreshDatabase(const QString& name) {
    const QString path = AppFolder(QStringLiteral("Database")) + name;
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
    QString error;
    if (!TDataAccess::CreateDatabase(path, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        std::abort();
    }
    return path;
}

// A million messages spread evenly over 60 days, made once per run with one statement.
const QString& MillionDatabase() {
    static const QString path = [] {
        const QString file = FreshDatabase(QStringLiteral("million.db"));
        const QString name = QStringLiteral("bench-fill");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(file);
            db.open();
            QSqlQuery query(db);
            query.prepare(QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < :Last) "
                "INSERT INTO VelMessages(ChannelNo,Capcode,VelLevel,BaudRate,Protocol,CapcodeId,"
                "TimeReceived,MsgText) SELECT 1 + i % 4, 1000000 + i % 5000, i % 4, 1200, "
                "'Pocsag', 'Unit ' || (i % 5000), :First + i * :Step, "
                "'FIRE ALARM ZONE ' || (i % 97) || ' BUILDING ' || i || ' RESPOND PRIORITY 1' "
                "FROM n;"));
            query.bindValue(QStringLiteral(":Last"), kMillion - 1);
            query.bindValue(QStringLiteral(":First"), kFirstDay);
            query.bindValue(QStringLiteral(":Step"), static_cast<double>(kDays) / kMillion);
            db.transaction();
            if (!query.exec()) {
                std::fprintf(stderr, "%s\n", qPrintable(query.lastError().text()));
                std::abort();
            }
            db.commit();
        }
        QSqlDatabase::removeDatabase(name);
        return file;
    }();
    return path;
}

double MillisecondsSince(TClock::time_point start) {
    return std::chrono::duration<double, std::milli>(TClock::now() - start).count();
}

void Store_MessagePerSecond(benchmark::State& state) {
    constexpr int kMessages = 20000;
    TDataAccess db(FreshDatabase(QStringLiteral("store.db")));
    if (!db.Connect())
        state.SkipWithError("cannot connect");
    TVelMessage message(1, 1234567, 2, 1200, QStringLiteral("Pocsag"), QStringLiteral("Unit 7"),
                        QStringLiteral("FIRE ALARM ZONE 4 BUILDING 17 RESPOND PRIORITY 1"));
    const TDateTime now = VelNow();
    for (auto _ : state) {
        const auto start = TClock::now();
        for (int i = 0; i < kMessages; ++i) {
            message.Capcode = 1000000 + i;
            message.TimeReceived = now + i * 1e-6;
            db.StoreMessage(message);
        }
        const double seconds = MillisecondsSince(start) / 1000;
        state.SetIterationTime(seconds);
        bench::ReportFigure("store_message_per_s", kMessages / seconds, "messages/s");
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}

void Store_LoadRecent1000Of1M(benchmark::State& state) {
    TDataAccess db(MillionDatabase());
    if (!db.Connect())
        state.SkipWithError("cannot connect");
    for (auto _ : state) {
        std::deque<std::unique_ptr<TVelMessage>> queue;
        const auto start = TClock::now();
        db.LoadRecentMessages(queue, 1000);
        const double ms = MillisecondsSince(start);
        state.SetIterationTime(ms / 1000);
        if (queue.size() != 1000)
            state.SkipWithError("wrong number of messages");
        bench::ReportFigure("load_recent_1000_of_1m_ms", ms, "ms", true);
    }
}

void Store_QueryOneDayOf1M(benchmark::State& state) {
    TDataAccess db(MillionDatabase());
    const TDateTime day = kFirstDay + kDays / 2;
    for (auto _ : state) {
        const auto start = TClock::now();
        const TVelMessages rows = db.QueryMessages(
            QStringLiteral("SELECT * FROM VelMessages WHERE TimeReceived >= :DateFrom AND "
                           "TimeReceived < :DateTo ORDER BY TimeReceived;"),
            {day, day + 1});
        const double ms = MillisecondsSince(start);
        state.SetIterationTime(ms / 1000);
        if (rows.size() < kMillion / kDays - 1 || rows.size() > kMillion / kDays + 1)
            state.SkipWithError("wrong number of messages");
        bench::ReportFigure("query_one_day_of_1m_ms", ms, "ms", true);
    }
}

BENCHMARK(Store_MessagePerSecond)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(Store_LoadRecent1000Of1M)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(Store_QueryOneDayOf1M)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace
