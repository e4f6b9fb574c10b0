// The message store on a file database: pages stored in batches as the program stores them,
// the grid's recent messages and a report's day out of a million stored messages.

#include "core/datetime.h"
#include "figures.h"
#include "intake/message.h"
#include "intake/repeatfilter.h"
#include "milliondb.h"
#include "store/dataaccess.h"
#include "system/reception.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <deque>

namespace {

using namespace tarvex;
using TClock = std::chrono::steady_clock;

using bench::FreshDatabase;
using bench::kMillion;
using bench::MillionDatabase;
constexpr int kDays = bench::kMillionDays;
const TDateTime kFirstDay = bench::MillionFirstDay();

double MillisecondsSince(TClock::time_point start)
{
    return std::chrono::duration<double, std::milli>(TClock::now() - start).count();
}

// Pages stored as the reception stores them: in transactions of MaxBatchPages pages, each
// page checked for a repeat first, copied for a possible rollback and indexed for the search
// at the commit.
void Store_MessagePerSecond(benchmark::State& state)
{
    // Serial lives outside the loop, so capcodes and times keep rising across iterations and no
    // page repeats an earlier one.
    constexpr int kMessages = 20000;
    TDataAccess db(FreshDatabase(QStringLiteral("store.db")));
    if (!db.Connect())
        state.SkipWithError("cannot connect");
    // One message is reused; only its Capcode, TimeReceived and Id change from page to page.
    TVelMessage message(1, 1234567, 2, 1200, QStringLiteral("Pocsag"), QStringLiteral("Unit 7"),
                        QStringLiteral("FIRE ALARM ZONE 4 BUILDING 17 RESPOND PRIORITY 1"));
    const TDateTime now = VelNow();
    TRepeatFilter repeats;
    std::deque<std::unique_ptr<TVelMessage>> batch;
    int serial = 0;
    for (auto _ : state) {
        const auto start = TClock::now();
        for (int i = 0; i < kMessages; ++i, ++serial) {
            message.Capcode = 1000000 + serial;
            message.TimeReceived = now + serial * 1e-6;
            // Each page has a new capcode, so a repeat mark here means the filter erred.
            repeats.Mark(message);
            if (message.Repeat)
                state.SkipWithError("a new page taken for a repeat");
            // A transaction opens with the first page of each batch.
            if (batch.empty())
                db.BeginTransaction();
            message.Id = db.StoreMessage(message);
            // The clone is kept only until the commit, so its cost is part of the timing.
            batch.push_back(TVelMessage::Clone(message));
            if (int(batch.size()) == TVelReception::MaxBatchPages) {
                db.Commit();
                batch.clear();
            }
        }
        // Commits the final partial batch when kMessages is not a multiple of MaxBatchPages.
        if (!batch.empty()) {
            db.Commit();
            batch.clear();
        }
        // The rate is kMessages over the whole loop, with commits included.
        const double seconds = MillisecondsSince(start) / 1000;
        state.SetIterationTime(seconds);
        bench::ReportFigure("store_message_per_s", kMessages / seconds, "messages/s");
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}

void Store_LoadRecent1000Of1M(benchmark::State& state)
{
    TDataAccess db(MillionDatabase());
    if (!db.Connect())
        state.SkipWithError("cannot connect");
    for (auto _ : state) {
        std::deque<std::unique_ptr<TVelMessage>> queue;
        const auto start = TClock::now();
        db.LoadRecentMessages(queue, 1000);
        const double ms = MillisecondsSince(start);
        state.SetIterationTime(ms / 1000);
        // The million-row store holds far more than 1000 messages, so anything other than exactly
        // 1000 is an error.
        if (queue.size() != 1000)
            state.SkipWithError("wrong number of messages");
        bench::ReportFigure("load_recent_1000_of_1m_ms", ms, "ms", true);
    }
}

void Store_QueryOneDayOf1M(benchmark::State& state)
{
    TDataAccess db(MillionDatabase());
    // The middle day of the range. With kDays of 60, for example, this is kFirstDay + 30.
    const TDateTime day = kFirstDay + kDays / 2;
    for (auto _ : state) {
        const auto start = TClock::now();
        // A half-open interval, from day up to but not including day + 1, so no message is counted
        // on two days.
        const TVelMessages rows = db.QueryMessages(
            QStringLiteral("SELECT * FROM VelMessages WHERE TimeReceived >= :DateFrom AND "
                           "TimeReceived < :DateTo ORDER BY TimeReceived;"),
            {day, day + 1});
        const double ms = MillisecondsSince(start);
        state.SetIterationTime(ms / 1000);
        // Rows are spread evenly, so one day holds kMillion / kDays give or take one. With 60
        // days, 16665 to 16667 rows pass.
        if (rows.size() < kMillion / kDays - 1 || rows.size() > kMillion / kDays + 1)
            state.SkipWithError("wrong number of messages");
        bench::ReportFigure("query_one_day_of_1m_ms", ms, "ms", true);
    }
}

BENCHMARK(Store_MessagePerSecond)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(Store_LoadRecent1000Of1M)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(Store_QueryOneDayOf1M)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace
