#include "app/desktop.h"

#include "core/exceptions.h"
#include "core/messageboxes.h"
#include "filtering/soundservice.h"
#include "store/folders.h"
#include "system/reception.h"
#include "system/startup.h"
#include "system/velsystem.h"
#include "ui/aboutform.h"
#include "ui/dbsetupform.h"
#include "ui/editorinstall.h"
#include "ui/loginform.h"
#include "ui/mainform.h"
#include "ui/qtmessageboxes.h"
#include "ui/singleinstance.h"

#include <QApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QIcon>
#include <QTimer>
#include <cstdio>
#include <memory>

namespace tarvex {

int RunDesktop(TSingleInstance& instance)
{
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/tarvex.png")));
    TQtMessageBoxes boxes;
    InstallMessageBoxes(&boxes);
    TQtSoundService sound;
    InstallSoundService(&sound);
    // A settings file that cannot be read in full would run on defaults and then lose its
    // other sections at the first write.
    if (!CheckSettingsFile([](const QString& problem) { MessageBoxes().Error(problem); })) {
        InstallSoundService(nullptr);
        InstallMessageBoxes(nullptr);
        return 1;
    }
    CreateFolders();

    auto splash = std::make_unique<TfrmSplash>();
    splash->show();
    splash->ShowStatus(QStringLiteral("Testing Database Connection..."));
    const auto report = [&splash](const QString& line) {
        qInfo().noquote() << line;
        splash->ShowStatus(line); // the search index of an older database is built here
    };
    if (!CheckDatabase(RunDatabaseSetup, report)) {
        InstallSoundService(nullptr);
        InstallMessageBoxes(nullptr);
        return 1;
    }

    int exitCode = 0;
    {
        TVelSystem system;
        try {
            system.Load([&splash](const QString& status) { splash->ShowStatus(status); });
        } catch (const EVelException& e) {
            MessageBoxes().Error(e.Message());
            InstallSoundService(nullptr);
            InstallMessageBoxes(nullptr);
            return 1;
        }
        QCoreApplication::processEvents();
        splash->ShowStatus(QStringLiteral("Logging in..."));
        splash->hide(); // the log-in dialog must not sit behind a splash that stays on top
        const TLogInProcedure login = RunLogInProcedure(system, nullptr);
        if (!login.Success) {
            splash->show();
            splash->ShowStatus(QStringLiteral("Login failed. Closing ") +
                               QString::fromLatin1(AppTitle) + QStringLiteral("..."));
            QEventLoop wait;
            QTimer::singleShot(2000, &wait, &QEventLoop::quit);
            wait.exec();
            InstallSoundService(nullptr);
            InstallMessageBoxes(nullptr);
            return 1;
        }
        TVelReception reception(system);
        {
            const TEditorInstall editors(system, reception);
            TfrmMain window(system, reception);
            window.SetLogInShown(login.DialogShown);
            splash.reset();
            window.ShowAtStart();
            // A second start that asked meanwhile is answered now that the window is up.
            instance.SetRaiseHandler([&window] { RaiseWindow(window); });
            exitCode = QApplication::exec();
            instance.SetRaiseHandler(nullptr);
            system.Stop();
            reception.Drain();
        }
    }
    InstallSoundService(nullptr);
    InstallMessageBoxes(nullptr);
    return exitCode;
}

} // namespace tarvex
