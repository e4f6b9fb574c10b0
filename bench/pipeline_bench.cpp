// The receiving pipeline end to end, through its real threads: pages enter through the message
// callback on a feeder thread and end as stored rows on the user-interface thread, with 100
// enabled filters on four channels. Throughput, latency at a steady rate, and resident memory
// after many pages.

#include "core/messageboxes.h"
#include "figures.h"
#include "filtering/filter.h"
#include "filtering/soundservice.h"
#include "intake/message.h"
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
using TClock = std::chrono::steady_clock;

const char* const kTexts[] = {
    "FIRE ALARM - 12 HIGH STREET - ENGINE 3 RESPOND",
    "AMBULANCE REQUIRED AT MAIN ST / 5TH AVE, PATIENT CONSCIOUS",
    "Meeting moved to 15:30 in room 204",
    "WATER MAIN BREAK REPORTED ON OAK ROAD, CREW 7 DISPATCH",
    "Call the office when you get this message",
    "TEST PAGE - PLEASE IGNORE",
};

// Resident memory of the process, in MB.
double ResidentMb()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            double kb = 0;
            status >> kb;
            return kb / 1024.0;
        }
        status.ignore(1 << 16, '\n');
    }
    return 0;
}

// A home folder of its own with a new database, the system object loaded with 100 enabled
// filters on all four channels, and the reception storing every page of a demo run whose
// generator is silent: the feeder is the only source.
class TPipelineRig {
public:
    TPipelineRig()
    {
        m_oldHome = THomeFolder::Path();
        THomeFolder::Set(m_home.path());
        InstallMessageBoxes(&m_boxes);
        InstallSoundService(&m_sound);
        CreateFolders();
        QString error;
        if (!TDataAccess::CreateDatabase(TDataAccess::DefaultDatabasePath(), &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            std::abort();
        }
        const QString silent = m_home.path() + QStringLiteral("/silent.txt");
        QFile file(silent);
        file.open(QIODevice::WriteOnly);
        file.close();
        TDataAccess::WriteString(QStringLiteral("Files"), QStringLiteral("DemoFile"), silent);
        TDataAccess::WriteBool(QStringLiteral("DemoMsg"), QStringLiteral("DoSaveDemo"), true);
        TDataAccess::WriteBool(QStringLiteral("Messages"), QStringLiteral("MsgAutoDelete"), false);

        m_system = std::make_unique<TVelSystem>();
        m_system->Load();
        AddFilters();
        m_reception = std::make_unique<TVelReception>(*m_system);
        if (m_system->Start(1) != rsDemo) {
            std::fprintf(stderr, "the pipeline did not start\n");
            std::abort();
        }
    }

    ~TPipelineRig()
    {
        m_system->Stop();
        m_reception.reset();
        m_system.reset();
        InstallSoundService(nullptr);
        InstallMessageBoxes(nullptr);
        THomeFolder::Set(m_oldHome);
    }

    TVelSystem& System() { return *m_system; }
    TVelReception& Reception() { return *m_reception; }

    // Feeds page number i; the capcode carries the number.
    bool Feed(int i)
    {
        return m_system->OnDevicePage(128 + i % 4, 1000000 + i, i % 4, 1200,
                                      QStringLiteral("Bench"), QStringLiteral("1"),
                                      QString::fromLatin1(kTexts[i % 6]));
    }

    // Handles events until the condition holds.
    template <class F> void PumpUntil(F done)
    {
        QTimer tick;
        tick.start(1);
        while (!done())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    // Feeds count pages as fast as the pipeline takes them and waits until all are stored;
    // the seconds from the first page to the last stored row.
    double Run(int count)
    {
        const qint64 storedBefore = m_reception->StoredCount();
        std::atomic<bool> fed{false};
        const auto start = TClock::now();
        std::thread feeder([&] {
            for (int i = 0; i < count; ++i)
                Feed(m_next + i);
            fed = true;
        });
        PumpUntil([&] { return fed && m_reception->StoredCount() - storedBefore >= count; });
        const double seconds = std::chrono::duration<double>(TClock::now() - start).count();
        feeder.join();
        m_next += count;
        return seconds;
    }

private:
    // 40 capcode, 40 text and 20 combined filters; one page in six hits the text filter
    // "AMBULANCE", the others rarely hit.
    void AddFilters()
    {
        TVelFilters& filters = m_system->Filters();
        TWriteLock lock(filters);
        for (int i = 0; i < 100; ++i) {
            const int type = i < 40 ? ftCapcode : i < 80 ? ftText : ftCombo;
            TVelFilter* filter = filters.AddNew(i + 1, type);
            filter->SetName(QStringLiteral("Filter %1").arg(i + 1));
            filter->SetFlag(fsEnabled, true);
            filter->SetChannels(0xF);
            filter->SetRangeType(rtSingle);
            filter->SetCapcodeCriteria(0, 1000000 + 20 * i, 0);
            filter->SetSearchType(0);
            filter->SetSearchText(i == 45 ? QStringLiteral("AMBULANCE")
                                          : QStringLiteral("WORD%1 OTHER%1").arg(i));
            filter->SetLogicOperation(1);
        }
    }

    QTemporaryDir m_home;
    QString m_oldHome;
    TRecordingMessageBoxes m_boxes;
    TSilentSoundService m_sound;
    std::unique_ptr<TVelSystem> m_system;
    std::unique_ptr<TVelReception> m_reception;
    int m_next = 0;
};

void Pipeline_PagesPerSecond(benchmark::State& state)
{
    constexpr int Pages = 50000;
    TPipelineRig rig;
    rig.Run(2000); // warm up: statements prepared, threads running
    for (auto _ : state) {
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
    rig.Run(200);
    for (auto _ : state) {
        std::vector<TClock::time_point> fed(Pages);
        std::vector<double> latencyMs;
        latencyMs.reserve(Pages);
        const int first = 1000000 + 200;
        QObject::connect(
            &rig.Reception(), &TVelReception::PageReceived, &rig.Reception(),
            [&](const TVelMessage& message) {
                const int i = message.Capcode - first;
                if (i >= 0 && i < Pages)
                    latencyMs.push_back(
                        std::chrono::duration<double, std::milli>(TClock::now() - fed[i]).count());
            });
        std::atomic<bool> done{false};
        std::thread feeder([&] {
            auto next = TClock::now();
            for (int i = 0; i < Pages; ++i) {
                std::this_thread::sleep_until(next);
                fed[i] = TClock::now();
                rig.Feed(200 + i);
                next += Interval;
            }
            done = true;
        });
        rig.PumpUntil([&] { return done && latencyMs.size() >= size_t(Pages); });
        feeder.join();
        QObject::disconnect(&rig.Reception(), &TVelReception::PageReceived, nullptr, nullptr);
        std::sort(latencyMs.begin(), latencyMs.end());
        const double p50 = latencyMs[latencyMs.size() / 2];
        const double p99 = latencyMs[latencyMs.size() * 99 / 100];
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
        const double after100k = ResidentMb();
        rig.Run(900000);
        const double after1m = ResidentMb();
        state.SetIterationTime(1);
        state.counters["rss_mb_100k"] = after100k;
        state.counters["rss_mb_1m"] = after1m;
        bench::ReportFigure("pipeline_rss_mb_100k", after100k, "MB", true);
        bench::ReportFigure("pipeline_rss_mb_1m", after1m, "MB", true);
    }
}
BENCHMARK(Pipeline_ResidentMemory)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
