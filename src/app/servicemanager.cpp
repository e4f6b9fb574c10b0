#include "app/servicemanager.h"

#include <systemd/sd-daemon.h>

#include <algorithm>
#include <cstdint>

namespace tarvex {

TServiceManager::TServiceManager(TAliveCheck alive, TReport report)
    : m_alive(std::move(alive)), m_report(std::move(report))
{
    uint64_t usec = 0;
    if (sd_watchdog_enabled(0, &usec) > 0 && usec > 0) {
        // Half the interval: one late ping is no restart.
        m_watchdogMs = int(std::max<uint64_t>(usec / 2000, 1));
        m_watchdogTimer.setInterval(m_watchdogMs);
        connect(&m_watchdogTimer, &QTimer::timeout, this, &TServiceManager::OnWatchdogTimer);
    }
}

void TServiceManager::Ready(const QString& status)
{
    sd_notifyf(0, "READY=1\nSTATUS=%s", status.toUtf8().constData());
    if (m_watchdogMs > 0) {
        OnWatchdogTimer();
        m_watchdogTimer.start();
    }
}

void TServiceManager::Reloading()
{
    sd_notify(0, "RELOADING=1\nSTATUS=Reading the configuration again");
}

void TServiceManager::Stopping()
{
    m_watchdogTimer.stop();
    sd_notify(0, "STOPPING=1\nSTATUS=Stopping");
}

void TServiceManager::OnWatchdogTimer()
{
    // The timer runs on the thread that stores the pages, and the check looks at the threads
    // that receive them: a ping means both move.
    if (m_alive && !m_alive()) {
        if (!m_stalled && m_report)
            m_report(QStringLiteral("Receiving has stalled: the watchdog is no longer pinged"));
        m_stalled = true;
        return;
    }
    m_stalled = false;
    sd_notify(0, "WATCHDOG=1");
}

} // namespace tarvex
