// Benchmark entry: a Qt application (the window benchmarks need widgets), a temporary home folder, Google Benchmark, then the
// BENCH lines.

#include "figures.h"
#include "store/folders.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <mutex>

namespace tarvex::bench {

namespace {
// The best value seen so far for one figure name, kept with the unit and the direction that later
// reports are compared by.
struct TFigure {
    double value;
    std::string unit;
    bool lowerIsBetter;
};
// ReportFigure and PrintFigures both take this lock before they touch the map.
std::mutex g_lock;
std::map<std::string, TFigure> g_figures;
} // namespace

void ReportFigure(const std::string& name, double value, const std::string& unit,
                  bool lowerIsBetter)
{
    std::lock_guard guard(g_lock);
    auto found = g_figures.find(name);
    if (found == g_figures.end()) {
        g_figures[name] = {value, unit, lowerIsBetter};
        return;
    }
    // A repeated name keeps only its best value: with lowerIsBetter, 12 ms replaces 15 ms;
    // otherwise the larger value wins. The unit from the first report stays.
    const bool better = lowerIsBetter ? value < found->second.value : value > found->second.value;
    if (better)
        found->second.value = value;
}

void PrintFigures()
{
    std::lock_guard guard(g_lock);
    for (const auto& [name, figure] : g_figures)
        std::printf(figure.value >= 100 ? "BENCH %s %.0f %s\n" : "BENCH %s %.3f %s\n", name.c_str(),
                    figure.value, figure.unit.c_str());
    std::fflush(stdout);
}

} // namespace tarvex::bench

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The temporary folder becomes the home folder before any benchmark runs, so the files they
    // make go there and are removed when main returns.
    QTemporaryDir home;
    tarvex::THomeFolder::Set(home.path());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Each name prints once, in the map's sorted order, after every benchmark has finished.
    tarvex::bench::PrintFigures();
    return 0;
}
