// The full-text search over a million stored pages: a three-word search against a plain LIKE
// scan of the same store, and what the index costs on disk.

#include "core/datetime.h"
#include "figures.h"
#include "milliondb.h"
#include "store/dataaccess.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

using namespace tarvex;
using TClock = std::chrono::steady_clock;

// An odd count, so Median takes the true middle time: of 21 sorted runs it returns the eleventh,
// at index 10.
constexpr int kRuns = 21;
// The same three words drive the LIKE scan below. "nordring" arises in the generated text from a
// first part "Nord" joined to a second part "ring".
const QString kQuery = QStringLiteral("fire nordring engine");

double MillisecondsSince(TClock::time_point start)
{
    return std::chrono::duration<double, std::milli>(TClock::now() - start).count();
}

// Takes the vector by value, so sorting leaves the caller's times in run order. For an even count
// it returns the upper of the two middle values.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs the SQL on a connection of its own and returns the first value.
QVariant RawValue(const QString& path, const QString& sql, const QVariantList& values = {})
{
    const QString name = QStringLiteral("bench-search-raw");
    QVariant result;
    {
        // The inner block destroys db and query before removeDatabase, which Qt needs so the named
        // connection is no longer in use when it is removed. The name is fixed, so two calls must
        // not overlap.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.open();
        QSqlQuery query(db);
        query.prepare(sql);
        // Values bind by position, in the order of the ? placeholders in the SQL.
        for (int i = 0; i < values.size(); ++i)
            query.bindValue(i, values[i]);
        // The single statement runs in one transaction, so the million-row insert commits once at
        // the end.
        db.transaction();
        // Any SQL failure prints the driver's error and ends the whole benchmark process.
        if (!query.exec()) {
            std::fprintf(stderr, "%s\n", qPrintable(query.lastError().text()));
            std::abort();
        }
        // Without a row, as after an INSERT, the result stays a null QVariant.
        if (query.next())
            result = query.value(0);
        query.finish();
        db.commit();
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

// A million pages of mixed traffic over 60 days: eight kinds of incident, 96 streets, units
// of three kinds and an incident number of their own; stored through the index's triggers.
const QString& SearchDatabase()
{
    // A function-local static, so the database is built on the first call only and later
    // benchmarks in the process reuse it.
    static const QString path = [] {
        const QString file = bench::FreshDatabase(QStringLiteral("search.db"));
        {
            // The block ends db's lifetime before the raw insert opens its own connection to the
            // same file.
            TDataAccess db(file);
            if (!db.Connect()) // adds the index
                std::abort();
        }
        // The recursive n counts from 0 up to the bound, and w holds four JSON arrays. Each row
        // picks one entry from each array by an expression of i. For i = 0 every pick is entry 0,
        // giving "FIRE ALARM - Nordring 0 - ENGINE 0 RESPOND - INC0", which contains all three
        // query words.
        const QString words = QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?), "
            "w(kinds, first, second, units) AS (SELECT "
            "'[\"FIRE ALARM\",\"AMBULANCE REQUIRED\",\"TRAFFIC ACCIDENT\",\"GAS LEAK\","
            "\"FLOOD WARNING\",\"TEST PAGE\",\"SMOKE DETECTOR\",\"PERSON TRAPPED\"]', "
            "'[\"Nord\",\"Süd\",\"Ost\",\"West\",\"Haupt\",\"Kirch\",\"Berg\",\"Wald\","
            "\"Linden\",\"Garten\",\"Markt\",\"Schul\",\"Bahnhof\",\"Feld\",\"Rosen\","
            "\"Mühlen\"]', "
            "'[\"ring\",\"straße\",\"weg\",\"platz\",\"allee\",\"gasse\"]', "
            "'[\"ENGINE\",\"LADDER\",\"MEDIC\"]') "
            "INSERT INTO VelMessages(ChannelNo,Capcode,VelLevel,BaudRate,Protocol,CapcodeId,"
            "TimeReceived,MsgText) SELECT 1 + i % 4, 1000000 + i % 5000, i % 4, 1200, 'Pocsag', "
            "'Unit ' || (i % 5000), ? + i * ?, "
            "json_extract(kinds, '$[' || ((i * 2654435761) % 1000003 % 8) || ']') || ' - ' || "
            "json_extract(first, '$[' || ((i * 40503) % 65521 % 16) || ']') || "
            "json_extract(second, '$[' || ((i * 69069) % 32749 % 6) || ']') || ' ' || "
            "((i * 31) % 200) || ' - ' || json_extract(units, '$[' || ((i * 1103515245) % "
            "2147483647 % 3) || "
            "']') || ' ' || (i % 40) || ' RESPOND - INC' || i FROM n, w;");
        // An upper bound of kMillion - 1 gives kMillion rows, from 0 up to kMillion - 1. The time
        // step of kMillionDays / kMillion per row spreads them evenly over kMillionDays from
        // MillionFirstDay.
        RawValue(file, words,
                 {bench::kMillion - 1, bench::MillionFirstDay(),
                  double(bench::kMillionDays) / bench::kMillion});
        return file;
    }();
    return path;
}

// Runs the search `runs` times and reports the median time under the name; the search
// returns how many pages it found, which must be 100 (its limit).
void ReportMedian(benchmark::State& state, const char* name, int runs,
                  const std::function<size_t()>& search)
{
    // Only the last run's count is kept and checked against 100.
    std::vector<double> times;
    size_t found = 0;
    for (int i = 0; i < runs; ++i) {
        const auto start = TClock::now();
        found = search();
        times.push_back(MillisecondsSince(start));
    }
    // One slow run among many cannot move the median the way it would move a mean.
    const double ms = Median(times);
    state.SetIterationTime(ms / 1000);
    // SkipWithError marks the benchmark failed, but the figure below is still reported.
    if (found != 100)
        state.SkipWithError("wrong number of pages");
    bench::ReportFigure(name, ms, "ms", true);
}

void Search_ThreeWordsOf1M(benchmark::State& state)
{
    // The first benchmark to call SearchDatabase builds the million rows here, before its timed
    // loop.
    TDataAccess db(SearchDatabase());
    if (!db.Connect())
        state.SkipWithError("cannot connect");
    TSearchCriteria criteria;
    criteria.Text = kQuery;
    // The limit matches the 100 pages that ReportMedian requires.
    criteria.Limit = 100;
    for (auto _ : state)
        ReportMedian(state, "search_1m_pages_ms", kRuns,
                     [&] { return db.SearchMessages(criteria).size(); });
}

void Search_LikeScanOf1M(benchmark::State& state)
{
    TDataAccess db(SearchDatabase());
    for (auto _ : state) {
        // Only 5 runs, because patterns with a leading % cannot use an index, so each run scans
        // every row of the table.
        ReportMedian(state, "search_like_1m_pages_ms", 5, [&] {
            return db
                .QueryMessages(QStringLiteral("SELECT * FROM VelMessages WHERE MsgText LIKE ? AND "
                                              "MsgText LIKE ? AND MsgText LIKE ? ORDER BY "
                                              "TimeReceived DESC, Id DESC LIMIT 100;"),
                               {QStringLiteral("%fire%"), QStringLiteral("%nordring%"),
                                QStringLiteral("%engine%")})
                .size();
        });
    }
}

void Search_IndexSizeOf1M(benchmark::State& state)
{
    const QString path = SearchDatabase();
    for (auto _ : state) {
        // dbstat lists the pages of each table and index. Summing pgsize over names beginning
        // "VelMessagesText" gives the bytes the index takes on disk.
        const double index =
            RawValue(path, QStringLiteral("SELECT sum(pgsize) FROM dbstat WHERE name LIKE "
                                          "'VelMessagesText%';"))
                .toDouble();
        // Casting to BLOB counts UTF-8 bytes, so "ü" and "ß" count two each rather than one
        // character.
        const double text =
            RawValue(path, QStringLiteral("SELECT sum(length(CAST(MsgText AS BLOB))) FROM "
                                          "VelMessages;"))
                .toDouble();
        // A nominal 1 ms is recorded; the figures are the result.
        state.SetIterationTime(1e-3);
        // For example, 40 MB of index over 80 MB of text reports 50%.
        bench::ReportFigure("fts_index_overhead_pct", 100 * index / text, "%", true);
        bench::ReportFigure("fts_index_mb", index / 1e6, "MB", true);
    }
}

} // namespace

BENCHMARK(Search_ThreeWordsOf1M)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Search_LikeScanOf1M)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Search_IndexSizeOf1M)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
