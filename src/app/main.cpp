// Tarvex: a monitor for radio-paging traffic.
//
//   tarvex [--home DIR]                              the window
//   tarvex --headless [--demo] [--home DIR] [--duration SECONDS]

#include "app/desktop.h"
#include "app/headless.h"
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
    for (int i = 1; i < argc; ++i)
        headless = headless || std::strcmp(argv[i], "--headless") == 0;
    std::unique_ptr<QCoreApplication> app;
    if (headless)
        app = std::make_unique<QCoreApplication>(argc, argv);
    else
        app = std::make_unique<QApplication>(argc, argv);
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
    parser.process(*app);

    THomeFolder::Set(THomeFolder::Resolve(QCoreApplication::arguments()));
    if (!CreateHomeFolder()) {
        std::fprintf(stderr, "Cannot create the home folder %s\n", qPrintable(THomeFolder::Path()));
        return 1;
    }

    // One instance per home folder: both would write the same files. A second window asks
    // the first to come to the front and ends.
    TSingleInstance instance(AppFolder(QStringLiteral("Settings")));
    switch (instance.Acquire()) {
    case TInstanceLock::TResult::Acquired:
        break;
    case TInstanceLock::TResult::HeldElsewhere:
        if (!headless && instance.AskToRaise())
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

    if (!headless)
        return RunDesktop(instance);

    THeadlessOptions options;
    options.Demo = parser.isSet(QStringLiteral("demo"));
    bool ok = true;
    options.DurationSeconds = parser.value(QStringLiteral("duration")).toInt(&ok);
    if (!ok || options.DurationSeconds < 0)
        options.DurationSeconds = 0;
    return RunHeadless(options);
}
