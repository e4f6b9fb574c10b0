#pragma once
// Talks to the service manager (systemd) when the headless station runs as a service: says
// when it is ready, reloading or stopping, and pings the watchdog while the receiving path
// moves. Outside a service (no NOTIFY_SOCKET) every call does nothing.

#include <QObject>
#include <QTimer>
#include <functional>

namespace tarvex {

class TServiceManager : public QObject {
public:
    // Asked before each watchdog ping: false holds the ping back, so that the service manager
    // restarts a station whose intake has stalled.
    using TAliveCheck = std::function<bool()>;
    // Receives one line when a ping is held back.
    using TReport = std::function<void(const QString&)>;

    TServiceManager(TAliveCheck alive, TReport report);

    // The store is open and receiving has started; starts the watchdog pings when the service
    // asks for them (WatchdogSec=).
    void Ready(const QString& status);
    void Reloading();
    void Stopping();
    // The watchdog interval the service asked for, in milliseconds; 0 without one.
    int WatchdogIntervalMs() const { return m_watchdogMs; }

private:
    void OnWatchdogTimer();

    TAliveCheck m_alive;
    TReport m_report;
    int m_watchdogMs = 0;
    bool m_stalled = false; // reported once per stall
    QTimer m_watchdogTimer;
};

} // namespace tarvex
