// How long the built program takes to end after SIGTERM while the demo generator sends long
// pages without a pause and every page is stored: the pages already accepted are stored
// before it ends, and all of that must stay well within a second.

#include "figures.h"
#include "store/dataaccess.h"
#include "store/folders.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <thread>

namespace {

using namespace tarvex;
using TClock = std::chrono::steady_clock;

// Lines are cut to exactly this many characters. Their UTF-8 bytes run longer because of "ü" and
// "ß".
constexpr int kPageLength = 8000;
constexpr int kRuns = 3;
// How long the program runs under load before SIGTERM is sent.
constexpr auto kLoadTime = std::chrono::seconds(4);

// Lines of kPageLength characters of words, each line different.
void WriteLongPages(const QString& path)
{
    const char* const words[] = {"FIRE", "ALARM", "ZONE",     "BUILDING", "RESPOND", "ENGINE",
                                 "unit", "Grüne", "Nordring", "Straße",   "medic",   "LADDER"};
    // A fixed seed, so each run writes the same file.
    QRandomGenerator random(7);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    for (int line = 0; line < 200; ++line) {
        // Each line starts with its own number, so all 200 lines differ even where the words
        // repeat.
        QString text = QString::number(line);
        while (text.size() < kPageLength)
            text += QLatin1Char(' ') + QString::fromUtf8(words[random.bounded(12)]);
        // left() drops whatever the last word added beyond kPageLength.
        file.write(text.left(kPageLength).toUtf8() + '\n');
    }
}

void Stop_UnderLoad(benchmark::State& state)
{
    // The settings below are written under the temporary home, which the program is given through
    // --home. The previous home is then restored for this process.
    const QString oldHome = THomeFolder::Path();
    QTemporaryDir home;
    THomeFolder::Set(home.path());
    CreateFolders();
    WriteLongPages(home.path() + QStringLiteral("/long.txt"));
    TDataAccess::WriteString(QStringLiteral("Files"), QStringLiteral("DemoFile"),
                             home.path() + QStringLiteral("/long.txt"));
    // No delay between demo pages, demo pages stored, and automatic deletion off, so every page
    // reaches the store.
    TDataAccess::WriteInteger(QStringLiteral("DemoMsg"), QStringLiteral("MsgTimeDelay"), 0);
    TDataAccess::WriteBool(QStringLiteral("DemoMsg"), QStringLiteral("DoSaveDemo"), true);
    TDataAccess::WriteBool(QStringLiteral("Messages"), QStringLiteral("MsgAutoDelete"), false);
    THomeFolder::Set(oldHome);
    for (auto _ : state) {
        double worst = 0;
        for (int run = 0; run < kRuns; ++run) {
            // Each run starts from an empty store in the temporary home.
            QFile::remove(home.path() + QStringLiteral("/Database/velDb.db"));
            QProcess program;
            program.setStandardOutputFile(QProcess::nullDevice());
            program.start(QStringLiteral(TARVEX_BINARY_DIR "/bin/tarvex"),
                          {QStringLiteral("--headless"), QStringLiteral("--demo"),
                           QStringLiteral("--home"), home.path()});
            if (!program.waitForStarted(10000)) {
                state.SkipWithError("the program did not start");
                return;
            }
            std::this_thread::sleep_for(kLoadTime);
            // The clock starts just before the signal. waitForFinished allows up to 60 s, so a
            // slow stop is measured rather than cut off.
            const auto start = TClock::now();
            ::kill(pid_t(program.processId()), SIGTERM);
            const bool ended = program.waitForFinished(60000);
            const double ms =
                std::chrono::duration<double, std::milli>(TClock::now() - start).count();
            // On a timeout or a non-zero exit the child is killed and reaped, so it does not
            // outlive the QProcess object.
            if (!ended || program.exitCode() != 0) {
                program.kill();
                program.waitForFinished(5000);
                state.SkipWithError("the program did not end cleanly");
                return;
            }
            // The worst of the kRuns stops is reported.
            worst = std::max(worst, ms);
        }
        state.SetIterationTime(worst / 1000);
        bench::ReportFigure("stop_under_load_ms", worst, "ms", true);
    }
}
BENCHMARK(Stop_UnderLoad)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
