// Entries per second into the gateway log (each entry also saves the log's settings section),
// and credential encryptions per second.

#include "figures.h"
#include "logs/ondralog.h"
#include "users/credentials.h"

#include <benchmark/benchmark.h>
#include <chrono>

namespace {

void LogEntries(benchmark::State& state)
{
    // Each timed iteration adds this many entries, and the figure is kEntries divided by the wall
    // seconds: 500 entries in 0.25 s report 2000 entries/s.
    constexpr int kEntries = 500;
    tarvex::TOndraLog log;
    // 500 entries per iteration is five times this item limit.
    log.SetMaxItems(100);
    log.SetMaxFiles(3);
    // The same frame text, with its control characters between the fields, goes with every entry.
    const QString frame = QStringLiteral("\x0C"
                                         "12\x1FPAGE\x1D"
                                         "1234567\x1DTest message text\x02");
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kEntries; ++i)
            log.AddEntry(QStringLiteral("Page Sent"), QStringLiteral("to 1234567"), frame);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        tarvex::bench::ReportFigure("log_entries_per_s", kEntries / seconds, "entries/s");
    }
}

void CredentialRoundTrips(benchmark::State& state)
{
    // Each string is encrypted and then decrypted, so the figure counts round trips: 2000 in 0.1 s
    // gives 20000 texts/s.
    constexpr int kTexts = 2000;
    const QString password = QStringLiteral("smtp-password-1234");
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kTexts; ++i)
            benchmark::DoNotOptimize(tarvex::DecryptText(tarvex::EncryptText(password)));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        tarvex::bench::ReportFigure("credential_round_trips_per_s", kTexts / seconds, "texts/s");
    }
}

// UseManualTime makes the framework use the seconds passed to SetIterationTime instead of its own
// clock.
BENCHMARK(LogEntries)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(CredentialRoundTrips)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
