#include "app/headless.h"

#include "app/pageline.h"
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
#include <functional>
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

// Calls that the signal interrupts are restarted, so that a stop during a long write to the
// output does not make that write fail.
void Catch(int number)
{
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(number, &action, nullptr);
}

// The stop signals (SIGINT, SIGTERM, SIGHUP) for the whole run, clean-up included, so that a
// signal during the end never cuts it off with the signal's status; and SIGUSR1, the reload
// ("systemctl reload tarvex": SIGHUP keeps its meaning of stop). A signal only writes a byte;
// the event loop does the stopping and the reloading.
class TStopSignals {
public:
    TStopSignals()
    {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
            return;
        m_notifier = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] {
            char bytes[64];
            const ssize_t read = ::read(g_signalPipe[0], bytes, sizeof bytes);
            bool stop = read <= 0;
            bool reload = false;
            for (ssize_t i = 0; i < read; ++i)
                (bytes[i] == ReloadByte ? reload : stop) = true;
            if (stop) {
                ++m_count;
                QCoreApplication::quit();
            } else if (reload && m_reload) {
                m_reload();
            }
        });
        for (int number : {SIGINT, SIGTERM, SIGHUP /* the session has gone */, SIGUSR1})
            Catch(number);
    }
    ~TStopSignals()
    {
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        std::signal(SIGHUP, SIG_DFL);
        std::signal(SIGUSR1, SIG_DFL);
        m_notifier.reset();
        for (int& fd : g_signalPipe) {
            if (fd >= 0)
                ::close(fd);
            fd = -1;
        }
    }
    TStopSignals(const TStopSignals&) = delete;
    TStopSignals& operator=(const TStopSignals&) = delete;

    bool Watching() const { return m_notifier != nullptr; }
    // Stop signals received so far.
    int Count() const { return m_count; }
    // What a reload signal does; before it is set (during the start) the signal is ignored.
    void OnReload(std::function<void()> reload) { m_reload = std::move(reload); }

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::function<void()> m_reload;
    int m_count = 0;
};

// The reload action for as long as the system it reloads lives.
class TReloadAction {
public:
    TReloadAction(TStopSignals& signals, std::function<void()> action) : m_signals(signals)
    {
        m_signals.OnReload(std::move(action));
    }
    ~TReloadAction() { m_signals.OnReload({}); }
    TReloadAction(const TReloadAction&) = delete;
    TReloadAction& operator=(const TReloadAction&) = delete;

private:
    TStopSignals& m_signals;
};

// Set once the output is gone (a closed pipe, a full disk): printing stops, receiving goes on.
bool g_outputLost = false;

void Print(const QString& line)
{
    if (g_outputLost)
        return;
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        // A signal that broke off the write leaves the output usable: only this line may be
        // cut short.
        if (errno == EINTR) {
            std::clearerr(stdout);
            return;
        }
        g_outputLost = true;
        std::fprintf(stderr, "Cannot print any more (%s): receiving and storing go on\n",
                     std::strerror(errno));
    }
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
        TStopSignals stopSignals; // outlives the system, whose end is part of the run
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
        QObject::connect(&reception, &TVelReception::PageReceived, [](const TVelMessage& message) {
            Print(PageLine(message, QStringLiteral("PAGE")));
        });
        QObject::connect(&reception, &TVelReception::HitArrived, [](const TVelMessage& message) {
            Print(PageLine(message, QStringLiteral("HIT "), message.FilterName));
        });
        QObject::connect(&reception, &TVelReception::PageRepeated,
                         [](const TVelMessage& repeat, int repeats, int) {
                             const auto shown = TVelMessage::Clone(repeat);
                             shown->Repeats = repeats;
                             Print(PageLine(*shown, QStringLiteral("REPEAT")));
                         });
        QObject::connect(&reception, &TVelReception::StatusText, [](const QString& text, bool) {
            Print(QStringLiteral("STATUS  ") + Printable(text));
        });
        // Automatic reports run here too: one line per run and the file it wrote.
        system.Reports().SetOnFileWritten(
            [](const TVelReport& report, const QString& file, const QString& reason) {
                Print(file.isEmpty()
                          ? QStringLiteral("REPORT  %1  no file written: %2")
                                .arg(Printable(report.Name()),
                                     Printable(reason.isEmpty() ? QStringLiteral("no reason given")
                                                                : reason))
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
        // the receiving path moves; "systemctl reload" re-reads the configuration.
        TServiceManager service([&system] { return system.IsIntakeAlive(); }, Print);
        const TReloadAction reloadAction(stopSignals, [&system, &service] {
            service.Reloading();
            system.Reload();
            Print(QStringLiteral("Reloaded: %1 filters, %2 channels")
                      .arg(system.Filters().Count())
                      .arg(system.Channels().Count()));
            service.Ready(QStringLiteral("Receiving"));
        });

        if (!stopSignals.Watching())
            Print(QStringLiteral("Cannot watch for stop signals: stop after --duration only"));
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
            if (stopSignals.Count() == 0) // a stop during the start is kept
                QCoreApplication::exec();
            service.Stopping();
            Print(QStringLiteral("Stopping..."));
            system.Stop();
            reception.Drain();
            TVelEmail& email = system.EmailSender();
            if (email.PendingCount() > 0) {
                Print(QStringLiteral("Sending %1 queued email(s)...").arg(email.PendingCount()));
                // Another stop signal ends the wait.
                const int stops = stopSignals.Count();
                if (!email.WaitUntilDone(EmailDrainMs, [&] { return stopSignals.Count() > stops; }))
                    Print(QStringLiteral("MAIL failed  %1 email(s) not sent: the run ended")
                              .arg(email.PendingCount()));
            }
            Print(QStringLiteral("Stopped: %1 pages received, %2 stored")
                      .arg(system.AcceptedPages())
                      .arg(reception.StoredCount()));
        }
    }
    InstallSoundService(nullptr);
    return exitCode;
}

} // namespace tarvex
