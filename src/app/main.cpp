// Tarvex: a monitor for radio-paging traffic.
//
//   tarvex [--home DIR]                              the window
//   tarvex --headless [--demo] [--home DIR] [--duration SECONDS]
//   tarvex --export-filters FILE [--home DIR]
//   tarvex --import-filters FILE [--home DIR]
//   tarvex --search QUERY [--home DIR] [--since YYYY-MM-DD] [--until YYYY-MM-DD] [--channel N]
//          [--capcode N] [--limit N]
//   tarvex --copy-store FROM TO [--home DIR]
//   tarvex --version | --help

#include "app/desktop.h"
#include "app/filtercommands.h"
#include "app/headless.h"
#include "app/numberoption.h"
#include "app/searchcommand.h"
#include "app/storecommand.h"
#include "core/messageboxes.h"
#include "store/folders.h"
#include "ui/singleinstance.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>
#include <cstring>
#include <memory>

using namespace tarvex;

int main(int argc, char** argv)
{
    bool headless = false;
    bool filterCommand = false; // --export-filters, --import-filters, --search: no window either
    bool infoCommand = false;   // --version and --help print and end: no display needed
    for (int i = 1; i < argc; ++i) {
        headless = headless || std::strcmp(argv[i], "--headless") == 0;
        filterCommand = filterCommand || std::strncmp(argv[i], "--search", 8) == 0 ||
                        std::strncmp(argv[i], "--copy-store", 12) == 0;
        filterCommand = filterCommand || std::strncmp(argv[i], "--export-filters", 16) == 0 ||
                        std::strncmp(argv[i], "--import-filters", 16) == 0;
        infoCommand = infoCommand || std::strcmp(argv[i], "--version") == 0 ||
                      std::strcmp(argv[i], "-v") == 0 || std::strcmp(argv[i], "--help") == 0 ||
                      std::strcmp(argv[i], "-h") == 0;
    }
    std::unique_ptr<QCoreApplication> app;
    if (headless || filterCommand || infoCommand)
        app = std::make_unique<QCoreApplication>(argc, argv);
    else
        app = std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setApplicationName(QString::fromLatin1(AppTitle));
    QCoreApplication::setApplicationVersion(QStringLiteral(TARVEX_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Tarvex, a monitor for radio-paging traffic"));
    parser.addHelpOption();
    parser.addVersionOption();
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
    parser.addOption({QStringLiteral("copy-store"),
                      QStringLiteral("Copy the configuration and every page of this store (a "
                                     "path or a postgresql:// URL) into the empty store given "
                                     "after it, and exit."),
                      QStringLiteral("FROM")});
    AddSearchOptions(parser);
    parser.process(*app);
    // Numbers are checked before anything starts: a wrong one must never mean "no limit".
    int durationSeconds = 0;
    if (parser.isSet(QStringLiteral("duration"))) {
        const QString problem =
            ParseNumberOption(QStringLiteral("duration"), parser.value(QStringLiteral("duration")),
                              THeadlessOptions::DurationRange, durationSeconds);
        if (!problem.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(problem));
            return 2;
        }
    }

    THomeFolder::Set(THomeFolder::Resolve(QCoreApplication::arguments()));
    if (!CreateHomeFolder()) {
        std::fprintf(stderr, "Cannot create the home folder %s\n", qPrintable(THomeFolder::Path()));
        return 1;
    }

    // A search only reads (SQLite keeps it apart from a running Tarvex's writes), so it runs
    // beside the window.
    if (parser.isSet(QStringLiteral("search")))
        return SearchCommand(parser);

    // One instance per home folder: both would write the same files. A second window asks
    // the first to come to the front and ends.
    TSingleInstance instance(AppFolder(QStringLiteral("Settings")));
    switch (instance.Acquire()) {
    case TInstanceLock::TResult::Acquired:
        break;
    case TInstanceLock::TResult::HeldElsewhere:
        if (!headless && !filterCommand && instance.AskToRaise())
            return 0;
        std::fprintf(stderr, "Tarvex is already running on the home folder %s\n",
                     qPrintable(THomeFolder::Path()));
        return 1;
    case TInstanceLock::TResult::Failed:
        std::fprintf(stderr, "%s\n", qPrintable(instance.Problem()));
        return 1;
    }
    for (const QString& note : instance.Notes())
        std::fprintf(stderr, "%s\n", qPrintable(note));

    if (parser.isSet(QStringLiteral("export-filters")))
        return ExportFiltersCommand(parser.value(QStringLiteral("export-filters")));
    if (parser.isSet(QStringLiteral("copy-store")))
        return CopyStoreCommand(parser.value(QStringLiteral("copy-store")),
                                parser.positionalArguments().value(0));
    if (parser.isSet(QStringLiteral("import-filters")))
        return ImportFiltersCommand(parser.value(QStringLiteral("import-filters")));
    if (!headless)
        return RunDesktop(instance);

    THeadlessOptions options;
    options.Demo = parser.isSet(QStringLiteral("demo"));
    options.DurationSeconds = durationSeconds;
    return RunHeadless(options);
}
