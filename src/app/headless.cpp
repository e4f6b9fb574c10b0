#include "app/headless.h"

#include "app/servicemanager.h"
#include "core/exceptions.h"
#include "core/textutils.h"
#include "filtering/soundservice.h"
#include "intake/message.h"
#include "notify/email.h"
#include "notify/ondraserver.h"
#include "reports/report.h"
#include "store/dataaccess.h"
#include "store/folders.h"
#include "system/reception.h"
#include "system/startup.h"
#include "system/velsystem.h"
#include "users/login.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace tarvex {

namespace {

int g_signalPipe[2] = {-1, -1};

// How long the end of a run waits for the e-mails still queued.
constexpr int EmailDrainMs = 30000;

// The bytes the signal handler writes for the event loop.
constexpr char StopByte = 1;
constexpr char ReloadByte = 2;

extern "C" void OnSignal(int signal)
{
    const char byte = signal == SIGUSR1 ? ReloadByte : StopByte;
    [[maybe_unused]] ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

// Set once the output is gone (a closed pipe, a full disk): printing stops, receiving goes on.
bool g_outputLost = false;

void Print(const QString& line)
{
    if (g_outputLost)
        return;
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        g_outputLost = true;
        std::fprintf(stderr, "Cannot print any more (%s): receiving and storing go on\n",
                     std::strerror(errno));
    }
}

// Texts from the air may carry terminal escapes: they are shown, never obeyed.
QString Printable(const QString& text)
{
    return EscapeControls(text);
}

QString PageLine(const TVelMessage& message, const QString& filterName)
{
    const QString time =
        ToQDateTime(message.TimeReceived).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QString line =
        QStringLiteral("%1  %2 ch%3  %4  %5  %6")
            .arg(time, filterName.isEmpty() ? QStringLiteral("PAGE") : QStringLiteral("HIT "))
            .arg(message.ChannelNo)
            .arg(message.Capcode, 8)
            .arg(Printable(message.LevelText()), -3)
            .arg(Printable(message.Protocol), -6);
    if (!filterName.isEmpty())
        line += QStringLiteral("  [%1]").arg(Printable(filterName));
    // One page, one line: line breaks in a text are shown as spaces.
    QString text = message.MsgText;
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line + QStringLiteral("  ") + Printable(text);
}

} // namespace

int RunHeadless(const THeadlessOptions& options)
{
    // Output to a pipe whose reader has gone must not end the run: Print notices the error.
    std::signal(SIGPIPE, SIG_IGN);
    // A settings file that cannot be read in full would run on defaults and then lose its
    // other sections at the first write.
    if (!CheckSettingsFile(Print))
        return 1;
    CreateFolders();
    // Without a window there is no setup dialog: a database that cannot be opened, or not
    // written, ends the run.
    if (!CheckDatabase({}, Print))
        return 1;

    TQtSoundService sound;
    InstallSoundService(&sound);
    int exitCode = 0;
    {
        TVelSystem system;
        try {
            system.Load([](const QString& status) { Print(status); });
        } catch (const EVelException& e) {
            Print(e.Message());
            InstallSoundService(nullptr);
            return 1;
        }
        // No dialog to log in with: a headless run acts as the administrator.
        system.Login().LoginAsAdmin();
        TVelReception reception(system);
        QObject::connect(&reception, &TVelReception::PageReceived,
                         [](const TVelMessage& message) { Print(PageLine(message, QString())); });
        QObject::connect(&reception, &TVelReception::HitArrived, [](const TVelMessage& message) {
            Print(PageLine(message, message.FilterName));
        });
        QObject::connect(&reception, &TVelReception::StatusText, [](const QString& text, bool) {
            Print(QStringLiteral("STATUS  ") + Printable(text));
        });
        // Automatic reports run here too: one line per run and the file it wrote.
        system.Reports().SetOnFileWritten([](const TVelReport& report, const QString& file) {
            Print(file.isEmpty()
                      ? QStringLiteral("REPORT  %1  no file written").arg(Printable(report.Name()))
                      : QStringLiteral("REPORT  %1  %2 messages  %3")
                            .arg(Printable(report.Name()))
                            .arg(report.Results().size())
                            .arg(file));
        });
        // One line per e-mail, on one line whatever the text holds.
        QObject::connect(&reception, &TVelReception::EmailResult,
                         [](bool success, const QString& recipients, const QString& text) {
                             Print(
                                 QStringLiteral("MAIL %1  %2  %3")
                                     .arg(success ? QStringLiteral("ok") : QStringLiteral("failed"),
                                          Printable(recipients), Printable(text)));
                         });
        // Gateway events and message results, one line each (texts carry line breaks).
        const auto oneLine = [](QString text) {
            return Printable(text.replace(QStringLiteral("\r\n"), QStringLiteral(" | ")));
        };
        QObject::connect(&system, &TVelSystem::GatewayStatus, [oneLine](const QString& text) {
            Print(QStringLiteral("GATEWAY  ") + oneLine(text));
        });
        QObject::connect(
            &system, &TVelSystem::GatewayResult,
            [oneLine](int kind, bool success, const QString& text) {
                Print(QStringLiteral("RESULT  %1 %2  %3")
                          .arg(OndraKindName(kind),
                               success ? QStringLiteral("sent") : QStringLiteral("FAILED"),
                               oneLine(text)));
            });
        QObject::connect(
            &reception, &TVelReception::AlarmFired, [](int channel, const QString& name) {
                Print(QStringLiteral("ALARM  ch%1  %2").arg(channel).arg(Printable(name)));
            });

        // Run as a systemd service: ready once receiving has started, watchdog pings while
        // the receiving path moves.
        TServiceManager service([&system] { return system.IsIntakeAlive(); }, Print);

        // Signals only write a byte; the event loop does the stopping and the reloading.
        std::unique_ptr<QSocketNotifier> notifier;
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) == 0) {
            notifier = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
            QObject::connect(notifier.get(), &QSocketNotifier::activated, [&system, &service] {
                char byte = 0;
                if (::read(g_signalPipe[0], &byte, 1) != 1 || byte != ReloadByte) {
                    QCoreApplication::quit();
                    return;
                }
                service.Reloading();
                system.Reload();
                Print(QStringLiteral("Reloaded: %1 filters, %2 channels")
                          .arg(system.Filters().Count())
                          .arg(system.Channels().Count()));
                service.Ready(QStringLiteral("Receiving"));
            });
            std::signal(SIGINT, OnSignal);
            std::signal(SIGTERM, OnSignal);
            std::signal(SIGHUP, OnSignal); // the terminal or SSH session has gone
            // "systemctl reload tarvex": SIGHUP keeps its meaning of stop.
            std::signal(SIGUSR1, OnSignal);
        } else {
            Print(QStringLiteral("Cannot watch for stop signals: stop after --duration only"));
        }
        if (options.DurationSeconds > 0)
            QTimer::singleShot(options.DurationSeconds * 1000, QCoreApplication::instance(),
                               &QCoreApplication::quit);

        try {
            system.StartGatewayClient(false); // connects when a gateway kind is enabled
        } catch (const EVelException& e) {
            Print(e.Message());
        }

        const int wanted = options.Demo ? rsDemo : rsReceiver;
        if (system.Start(options.Demo ? 1 : 0) != wanted) {
            exitCode = 2;
        } else {
            Print(options.Demo ? QStringLiteral("Receiving from the demo generator")
                               : QStringLiteral("Receiving on %1").arg(system.Settings().CommPort));
            service.Ready(QStringLiteral("Receiving"));
            QCoreApplication::exec();
            service.Stopping();
            Print(QStringLiteral("Stopping..."));
            system.Stop();
            reception.Drain();
            TVelEmail& email = system.EmailSender();
            if (email.PendingCount() > 0) {
                Print(QStringLiteral("Sending %1 queued email(s)...").arg(email.PendingCount()));
                if (!email.WaitUntilDone(EmailDrainMs))
                    Print(QStringLiteral("MAIL failed  %1 email(s) not sent: the run ended")
                              .arg(email.PendingCount()));
            }
            Print(QStringLiteral("Stopped: %1 pages received, %2 stored")
                      .arg(system.AcceptedPages())
                      .arg(reception.StoredCount()));
        }
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        std::signal(SIGHUP, SIG_DFL);
        std::signal(SIGUSR1, SIG_DFL);
        notifier.reset();
        for (int& fd : g_signalPipe) {
            if (fd >= 0)
                ::close(fd);
            fd = -1;
        }
    }
    InstallSoundService(nullptr);
    return exitCode;
}

} // namespace tarvex
