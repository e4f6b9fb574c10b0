// Tarvex: a monitor for radio-paging traffic.
//
//   tarvex --headless [--demo] [--home DIR] [--duration SECONDS]
//   tarvex --export-filters FILE [--home DIR]
//   tarvex --import-filters FILE [--home DIR]

#include "app/filtercommands.h"
#include "app/headless.h"
#include "core/messageboxes.h"
#include "store/folders.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QLockFile>
#include <cstdio>
#include <memory>

using namespace tarvex;

int main(int argc, char** argv)
{
    // Until the desktop window exists every run is headless, "--headless" or not.
    auto app = std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QString::fromLatin1(AppTitle));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Tarvex, a monitor for radio-paging traffic"));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("headless"), QStringLiteral("Run without a window.")});
    parser.addOption({QStringLiteral("demo"), QStringLiteral("Receive from the demo generator.")});
    parser.addOption(
        {QStringLiteral("home"), QStringLiteral("Home folder to use."), QStringLiteral("DIR")});
    parser.addOption({QStringLiteral("duration"), QStringLiteral("Stop after this many seconds."),
                      QStringLiteral("SECONDS")});
    parser.addOption({QStringLiteral("export-filters"),
                      QStringLiteral("Write every filter to the filter file and exit."),
                      QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("import-filters"),
                      QStringLiteral("Add the filters of the filter file and exit."),
                      QStringLiteral("FILE")});
    parser.process(*app);

    THomeFolder::Set(THomeFolder::Resolve(QCoreApplication::arguments()));
    QDir().mkpath(AppFolder(QStringLiteral("Settings")));

    // One instance per home folder: both would write the same files.
    QLockFile lock(AppFolder(QStringLiteral("Settings")) + QStringLiteral("tarvex.lock"));
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0)) {
        std::fprintf(stderr, "Tarvex is already running on the home folder %s\n",
                     qPrintable(THomeFolder::Path()));
        return 1;
    }

    if (parser.isSet(QStringLiteral("export-filters")))
        return ExportFiltersCommand(parser.value(QStringLiteral("export-filters")));
    if (parser.isSet(QStringLiteral("import-filters")))
        return ImportFiltersCommand(parser.value(QStringLiteral("import-filters")));

    THeadlessOptions options;
    options.Demo = parser.isSet(QStringLiteral("demo"));
    bool ok = true;
    options.DurationSeconds = parser.value(QStringLiteral("duration")).toInt(&ok);
    if (!ok || options.DurationSeconds < 0)
        options.DurationSeconds = 0;
    return RunHeadless(options);
}
