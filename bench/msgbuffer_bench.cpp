// Items per second through one TVelMsgBuffer with one consumer and one or four producers.

#include "core/msgbuffer.h"
#include "figures.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// Each item is allocated on the heap by its producer.
struct TPayload {
    int value;
};

void BufferThroughput(benchmark::State& state)
{
    const int producers = static_cast<int>(state.range(0));
    constexpr int kItems = 400000;
    // Integer division: with four producers, each puts 100000 items. The consumer takes exactly
    // perProducer × producers items, so the count and the figure agree even when kItems does not
    // divide evenly.
    const int perProducer = kItems / producers;
    for (auto _ : state) {
        // A new buffer each iteration, so no item carries over from the previous one.
        tarvex::TVelMsgBuffer<TPayload> buffer(1000, "Bench", -1);
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> threads;
        for (int p = 0; p < producers; ++p) {
            threads.emplace_back([&buffer, perProducer] {
                for (int i = 0; i < perProducer; ++i) {
                    auto item = std::make_unique<TPayload>(TPayload{i});
                    buffer.Put(item);
                }
            });
        }
        // This thread is the only consumer. It takes every item while the producers run and joins
        // them only after the last Get.
        for (int i = 0; i < perProducer * producers; ++i)
            benchmark::DoNotOptimize(buffer.Get());
        for (auto& t : threads)
            t.join();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        tarvex::bench::ReportFigure(producers == 1 ? "buffer_spsc_items_per_s"
                                                   : "buffer_mpsc4_items_per_s",
                                    perProducer * producers / seconds, "items/s");
    }
    // Counting items over all iterations lets the framework print its own rate next to the manual
    // time.
    state.SetItemsProcessed(state.iterations() * perProducer * producers);
}

BENCHMARK(BufferThroughput)->Arg(1)->Arg(4)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
