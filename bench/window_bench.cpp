// The window under load: pages through the whole pipeline into the visible "Running" grid while
// the user-interface thread paints, "&Refresh Display" on a store of a million messages, and
// the start of the window on that store.

#include "figures.h"
#include "pipelinerig.h"
#include "ui/mainform.h"
#include "ui/msggrid.h"
#include "ui/singleinstance.h"
#include "users/login.h"

#include <QApplication>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <benchmark/benchmark.h>

namespace {

using namespace tarvex;
using tarvex::bench::TClock;
using tarvex::bench::TPipelineRig;

// Fills the store with `count` messages over the last 30 days, in one statement.
void FillStore(const QString& path, int count)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "bench-fill");
        db.setDatabaseName(path);
        db.open();
        QSqlQuery query(db);
        const double now = VelNow();
        const QString sql =
            QStringLiteral(
                "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n LIMIT %1) "
                "INSERT INTO VelMessages(ChannelNo, Capcode, VelLevel, BaudRate, Protocol, "
                "CapcodeId, TimeReceived, MsgText) SELECT 1 + x % 4, 1000000 + x % 50000, x % 4, "
                "1200, 'POCSAG', 'Bench', %2 - 30.0 + x * (30.0 / %1), "
                "'FIRE ALARM - ' || x || ' HIGH STREET - ENGINE 3 RESPOND' FROM n;")
                .arg(count)
                .arg(now, 0, 'f', 6);
        if (!query.exec(sql)) {
            std::fprintf(stderr, "%s\n", qPrintable(query.lastError().text()));
            std::abort();
        }
    }
    QSqlDatabase::removeDatabase("bench-fill");
}

void Window_PagesPerSecond(benchmark::State& state)
{
    constexpr int Pages = 20000;
    TPipelineRig rig(50);
    rig.System().Login().LoginAsAdmin();
    TfrmMain window(rig.System(), rig.Reception());
    window.show();
    window.Running().SetMaxRows(1000);
    rig.Run(1000);
    for (auto _ : state) {
        const double seconds = rig.Run(Pages);
        // Every page that reached the grid was painted before the next measurement.
        QCoreApplication::processEvents();
        state.SetIterationTime(seconds);
        bench::ReportFigure("window_pages_per_s", Pages / seconds, "pages/s");
    }
    if (window.Running().RowCount() != 1000)
        state.SkipWithError("the grid does not hold its 1000 rows");
}
BENCHMARK(Window_PagesPerSecond)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// One rig with a million stored messages for the two benchmarks below.
TPipelineRig& MillionRig()
{
    static TPipelineRig* rig = [] {
        auto* r = new TPipelineRig(50, false);
        FillStore(TDataAccess::DefaultDatabasePath(), 1000000);
        r->System().Login().LoginAsAdmin();
        return r;
    }();
    return *rig;
}

void Window_GridReload1000Of1M(benchmark::State& state)
{
    TPipelineRig& rig = MillionRig();
    TMsgGrid grid(nullptr, QStringLiteral("Running"), rig.System());
    grid.SetMaxRows(1000);
    grid.Reload();
    for (auto _ : state) {
        const auto start = TClock::now();
        grid.Reload();
        const double ms = std::chrono::duration<double, std::milli>(TClock::now() - start).count();
        state.SetIterationTime(ms / 1000);
        bench::ReportFigure("grid_reload_1000_of_1m_ms", ms, "ms", true);
    }
}
BENCHMARK(Window_GridReload1000Of1M)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// From the start of the program to its window shown and answering (the log-in switched off),
// on the store of a million messages: a second start's raise request is answered only once
// the window is up.
void Window_StartOn1M(benchmark::State& state)
{
    MillionRig(); // the store, in the rig's home folder
    TDataAccess::WriteBool(QStringLiteral("MainForm"), QStringLiteral("Authentication"), false);
    const QString home = THomeFolder::Path();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (auto _ : state) {
        QProcess program;
        program.setProcessEnvironment(env);
        const auto start = TClock::now();
        program.start(QStringLiteral(TARVEX_BINARY_DIR "/bin/tarvex"),
                      {QStringLiteral("--home"), home});
        TSingleInstance probe(AppFolder(QStringLiteral("Settings")));
        bool up = false;
        while (!up && program.state() != QProcess::NotRunning &&
               TClock::now() - start < std::chrono::seconds(60))
            up = probe.AskToRaise(2000);
        const double ms = std::chrono::duration<double, std::milli>(TClock::now() - start).count();
        program.terminate();
        if (!program.waitForFinished(10000))
            program.kill();
        program.waitForFinished(5000);
        if (!up) {
            state.SkipWithError("the program did not come up");
            return;
        }
        state.SetIterationTime(ms / 1000);
        bench::ReportFigure("window_start_ms_1m", ms, "ms", true);
    }
}
BENCHMARK(Window_StartOn1M)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
