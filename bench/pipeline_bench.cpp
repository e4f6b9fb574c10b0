// The receiving pipeline end to end, through its real threads: pages enter through the message
// callback on a feeder thread and end as stored rows on the user-interface thread, with 100
// enabled filters on four channels. Throughput, latency at a steady rate, and resident memory
// after many pages.

#include "core/messageboxes.h"
#include "figures.h"
#include "filtering/filter.h"
#include "filtering/soundservice.h"
#include "intake/message.h"
#include "pipelinerig.h"
#include "store/dataaccess.h"
#include "store/folders.h"
#include "system/reception.h"
#include "system/velsystem.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tarvex;
using tarvex::bench::TPipelineRig;
using TClock = std::chrono::steady_clock;

// Resident memory of the process, in MB.
double ResidentMb()
{
    // Reads the VmRSS line of Linux's /proc status file; if the file or the line is missing, the
    // result is 0.
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            double kb = 0;
            status >> kb;
            return kb / 1024.0;
        }
        // Skips the rest of any other line, so the next word read is the next key.
        status.ignore(1 << 16, '\n');
    }
    return 0;
}

void Pipeline_PagesPerSecond(benchmark::State& state)
{
    constexpr int Pages = 50000;
    TPipelineRig rig;
    // The warm-up pages advance the rig's page numbering, so the timed runs use fresh capcodes.
    rig.Run(2000); // warm up: statements prepared, threads running
    for (auto _ : state) {
        // Run returns the seconds from the first fed page to the last stored row, and that becomes
        // the iteration time.
        const double seconds = rig.Run(Pages);
        state.SetIterationTime(seconds);
        bench::ReportFigure("pipeline_pages_per_s", Pages / seconds, "pages/s");
    }
    state.SetItemsProcessed(state.iterations() * Pages);
}
BENCHMARK(Pipeline_PagesPerSecond)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void Pipeline_LatencyAt200PerSecond(benchmark::State& state)
{
    constexpr int Pages = 1000; // five seconds at 200 pages/s
    constexpr auto Interval = std::chrono::milliseconds(5);
    TPipelineRig rig;
    // The 200 warm-up pages take numbers 0 to 199, so measured page i is fed as number 200 + i
    // with capcode 1000200 + i, which the handler maps back to i.
    rig.Run(200);
    for (auto _ : state) {
        std::vector<TClock::time_point> fed(Pages);
        std::vector<double> latencyMs;
        latencyMs.reserve(Pages);
        const int first = 1000000 + 200;
        QObject::connect(
            &rig.Reception(), &TVelReception::PageReceived, &rig.Reception(),
            [&](const TVelMessage& message) {
                // Pages outside the measured range are ignored, and the index picks the feed time
                // the feeder recorded for that page.
                const int i = message.Capcode - first;
                if (i >= 0 && i < Pages)
                    latencyMs.push_back(
                        std::chrono::duration<double, std::milli>(TClock::now() - fed[i]).count());
            });
        std::atomic<bool> done{false};
        std::thread feeder([&] {
            auto next = TClock::now();
            for (int i = 0; i < Pages; ++i) {
                // Sleeping until an absolute schedule keeps a steady 5 ms pace: a late wake-up
                // shortens the next wait instead of shifting the rate.
                std::this_thread::sleep_until(next);
                // The feed time is recorded before the page enters the pipeline, so the latency
                // includes the whole path.
                fed[i] = TClock::now();
                rig.Feed(200 + i);
                next += Interval;
            }
            done = true;
        });
        // Events are handled on this thread until the feeder has finished and every measured page
        // has arrived.
        rig.PumpUntil([&] { return done && latencyMs.size() >= size_t(Pages); });
        feeder.join();
        // Disconnecting removes the lambda, which refers to locals of this iteration.
        QObject::disconnect(&rig.Reception(), &TVelReception::PageReceived, nullptr, nullptr);
        std::sort(latencyMs.begin(), latencyMs.end());
        // Percentiles are taken by index in the sorted list: with 1000 values, p50 is element 500
        // and p99 is element 990.
        const double p50 = latencyMs[latencyMs.size() / 2];
        const double p99 = latencyMs[latencyMs.size() * 99 / 100];
        // The iteration time is the feeding schedule, 1000 × 5 ms = 5 s, not the measured wall
        // time.
        state.SetIterationTime(Pages * 0.005);
        state.counters["p50_ms"] = p50;
        state.counters["p99_ms"] = p99;
        bench::ReportFigure("pipeline_latency_p50_ms", p50, "ms", true);
        bench::ReportFigure("pipeline_latency_p99_ms", p99, "ms", true);
    }
}
BENCHMARK(Pipeline_LatencyAt200PerSecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void Pipeline_ResidentMemory(benchmark::State& state)
{
    for (auto _ : state) {
        TPipelineRig rig;
        rig.Run(100000);
        // Memory is read after 100000 pages, then after 900000 more, which makes a million pages
        // in one rig.
        const double after100k = ResidentMb();
        rig.Run(900000);
        const double after1m = ResidentMb();
        // A nominal second; only the counters and figures carry the result.
        state.SetIterationTime(1);
        state.counters["rss_mb_100k"] = after100k;
        state.counters["rss_mb_1m"] = after1m;
        bench::ReportFigure("pipeline_rss_mb_100k", after100k, "MB", true);
        bench::ReportFigure("pipeline_rss_mb_1m", after1m, "MB", true);
    }
}
BENCHMARK(Pipeline_ResidentMemory)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
