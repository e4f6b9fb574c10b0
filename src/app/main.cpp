// Tarvex: a monitor for radio-paging traffic.
//
//   tarvex --headless [--demo] [--home DIR] [--duration SECONDS]

#include "app/headless.h"
#include "core/messageboxes.h"
#include "store/folders.h"
#include "system/instancelock.h"

#include <QCommandLineParser>
#include <QCoreApplication>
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
    parser.process(*app);

    THomeFolder::Set(THomeFolder::Resolve(QCoreApplication::arguments()));
    if (!CreateHomeFolder()) {
        std::fprintf(stderr, "Cannot create the home folder %s\n", qPrintable(THomeFolder::Path()));
        return 1;
    }

    // One instance per home folder: both would write the same files.
    TInstanceLock lock(AppFolder(QStringLiteral("Settings")) + QStringLiteral("tarvex.lock"));
    switch (lock.Acquire()) {
    case TInstanceLock::TResult::Acquired:
        break;
    case TInstanceLock::TResult::HeldElsewhere:
        std::fprintf(stderr, "Tarvex is already running on the home folder %s\n",
                     qPrintable(THomeFolder::Path()));
        return 1;
    case TInstanceLock::TResult::Failed:
        std::fprintf(stderr, "%s\n", qPrintable(lock.Problem()));
        return 1;
    }
    for (const QString& note : lock.Notes())
        std::fprintf(stderr, "%s\n", qPrintable(note));

    THeadlessOptions options;
    options.Demo = parser.isSet(QStringLiteral("demo"));
    bool ok = true;
    options.DurationSeconds = parser.value(QStringLiteral("duration")).toInt(&ok);
    if (!ok || options.DurationSeconds < 0)
        options.DurationSeconds = 0;
    return RunHeadless(options);
}
