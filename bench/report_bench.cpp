// A report over a million stored messages, from the start of the run to the CSV file
// written, with the resident memory it adds; and the filter file with 10,000 filters that
// carry recipients and popups, written and read.

#include "exchange/filterfile.h"
#include "figures.h"
#include "filtering/filter.h"
#include "filtering/popalert.h"
#include "milliondb.h"
#include "notify/outmsg.h"
#include "reports/report.h"
#include "store/dataaccess.h"
#include "store/folders.h"

#include <QCoreApplication>
#include <QFile>
#include <benchmark/benchmark.h>
#include <chrono>
#include <fstream>
#include <string>

namespace {

using namespace tarvex;
using TClock = std::chrono::steady_clock;

double SecondsSince(TClock::time_point start)
{
    return std::chrono::duration<double>(TClock::now() - start).count();
}

// A field of /proc/self/status in kB ("VmRSS", "VmHWM").
long StatusKb(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    }
    return 0;
}

// Restarts the peak of resident memory at the current amount.
void ResetPeakMemory()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

void Report_MillionMessages(benchmark::State& state)
{
    CreateFolders();
    TDataAccess db(bench::MillionDatabase());
    if (!db.Connect())
        state.SkipWithError("cannot connect");
    TVelReports reports(&db);
    TVelReport* report = reports.AddNew(1);
    report->SetName("Zones");
    report->SetChannels(0b1111);
    report->SetMsgByDate(rdAllMessages);
    // One text criterion that about one message in ten passes (8 zones out of 97).
    report->SetFilterType(ftText);
    report->SetSearchType(0);
    report->SetSearchText("11 22 33 44 55 66 77 88");
    const QString path = AppFolder(QStringLiteral("Reports")) + QStringLiteral("million.csv");
    for (auto _ : state) {
        report->ClearResults();
        ResetPeakMemory();
        const long before = StatusKb("VmRSS");
        bool done = false;
        report->SetOnRunDone([&](TVelReport&) { done = true; });
        const auto start = TClock::now();
        report->Run();
        while (!done)
            // Sleeps until the run's end arrives; with a time limit processEvents returns at
            // once when nothing is pending, and the loop would take a core from the run.
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        report->WriteCsv(path);
        const double seconds = SecondsSince(start);
        const long peak = StatusKb("VmHWM");
        state.SetIterationTime(seconds);
        if (report->Results().size() < 50000)
            state.SkipWithError("too few results");
        bench::ReportFigure("report_rows_per_s", bench::kMillion / seconds, "messages/s");
        // The largest: a later run reuses memory the allocator kept from the first.
        bench::ReportFigure("report_rss_mb_1m", double(peak - before) / 1024.0, "MB", false);
    }
    QFile::remove(path);
}

void FillFilters(TVelFilters& filters, int count)
{
    for (int i = 1; i <= count; ++i) {
        TVelFilter* filter = filters.AddNew(i, 1 + i % 3);
        filter->SetName(QStringLiteral("Filter %1").arg(i));
        filter->SetFlag(fsEnabled, true);
        filter->SetSearchText(QStringLiteral("FIRE ZONE %1").arg(i));
        filter->SetCapcodeCriteria(0, 1000000 + i, 0);
        filter->EmailList()
            .AddNew(QStringLiteral("ops%1@example.com").arg(i))
            ->SetFormatStr(QStringLiteral("<Filter Name>\r\n<Message Text>"));
        filter->EmailList().AddNew(QStringLiteral("night%1@example.com").arg(i));
        filter->PageList().AddNew(QString::number(2000000 + i));
        filter->PopAlert().SetEnabled(true);
        filter->PopAlert().SetTitle(QStringLiteral("Alert %1").arg(i));
    }
}

void FilterFile_TenThousand(benchmark::State& state)
{
    constexpr int kFilters = 10000;
    CreateFolders();
    TVelFilters filters(nullptr);
    FillFilters(filters, kFilters);
    std::vector<const TVelFilter*> all;
    for (int i = 0; i < filters.Count(); ++i)
        all.push_back(filters.Filter(i));
    const QString path = AppFolder(QStringLiteral("InOut")) + QStringLiteral("bench.mflt");
    for (auto _ : state) {
        TFilterFile file;
        auto start = TClock::now();
        file.Export(path, all);
        const double exportMs = SecondsSince(start) * 1000;
        TVelFilters imported(nullptr);
        start = TClock::now();
        const bool ok = file.Import(path, imported);
        const double importMs = SecondsSince(start) * 1000;
        state.SetIterationTime((exportMs + importMs) / 1000);
        if (!ok || imported.Count() != kFilters)
            state.SkipWithError("import failed");
        bench::ReportFigure("filter_export_10000_ms", exportMs, "ms", true);
        bench::ReportFigure("filter_import_10000_ms", importMs, "ms", true);
    }
    QFile::remove(path);
}

BENCHMARK(Report_MillionMessages)
    ->UseManualTime()
    ->MeasureProcessCPUTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(FilterFile_TenThousand)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace
