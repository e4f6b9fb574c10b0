/*
 * Supplies the clocks behind AlarmClock: a wall-clock one whose timers wrap QTimer, and a manual
 * one for tests, whose timers register with their clock and fire only inside Advance, earliest
 * first. InstallAlarmClock swaps the global clock; null returns to the Qt clock.
 */
#include "filtering/alarmclock.h"

#include <QTimer>
#include <algorithm>
#include <atomic>
#include <climits>

namespace tarvex {

namespace {

class TQtTimer : public TAlarmTimer {
public:
    TQtTimer()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (OnTick)
                OnTick();
        });
    }
    // Periods below 1 ms become 1; QTimer::start restarts an active timer.
    void Start(int periodMs) override { m_timer.start(std::max(periodMs, 1)); }
    void Stop() override { m_timer.stop(); }
    bool IsRunning() const override { return m_timer.isActive(); }
    int PeriodMs() const override { return m_timer.interval(); }

private:
    QTimer m_timer;
};

} // namespace

TDateTime TQtAlarmClock::Now() const
{
    return VelNow();
}

std::unique_ptr<TAlarmTimer> TQtAlarmClock::MakeTimer()
{
    return std::make_unique<TQtTimer>();
}

class TManualTimer : public TAlarmTimer {
public:
    explicit TManualTimer(TManualAlarmClock& clock) : m_clock(clock)
    {
        m_clock.m_timers.push_back(this);
    }
    ~TManualTimer() override { std::erase(m_clock.m_timers, this); }
    void Start(int periodMs) override
    {
        m_period = std::max(periodMs, 1);
        // The due time counts from the clock's current time, so a Start inside OnTick counts from
        // that tick.
        m_due = m_clock.m_nowMs + m_period;
        m_running = true;
    }
    void Stop() override { m_running = false; }
    bool IsRunning() const override { return m_running; }
    int PeriodMs() const override { return m_period; }

    qint64 Due() const { return m_running ? m_due : LLONG_MAX; }
    void Fire()
    {
        // Moved before OnTick so a Start or Stop inside the callback wins.
        m_due += m_period;
        if (OnTick)
            OnTick();
    }

private:
    TManualAlarmClock& m_clock;
    int m_period = 1000;
    qint64 m_due = 0;
    bool m_running = false;
};

std::unique_ptr<TAlarmTimer> TManualAlarmClock::MakeTimer()
{
    return std::make_unique<TManualTimer>(*this);
}

void TManualAlarmClock::Advance(qint64 ms)
{
    const qint64 end = m_nowMs + ms;
    for (;;) {
        TManualTimer* next = nullptr;
        for (TManualTimer* timer : m_timers) {
            // Ties go to the first registered timer. From 0, timers of 1000 and 1500 ms under
            // Advance(3000) fire at 1000, 1500 and 2000, then both at 3000.
            if (timer->Due() <= end && (!next || timer->Due() < next->Due()))
                next = timer;
        }
        if (!next)
            break;
        m_nowMs = next->Due();
        next->Fire();
    }
    // Ends exactly at end even when no timer fired.
    m_nowMs = end;
}

namespace {
TQtAlarmClock g_qtClock;
std::atomic<TAlarmClock*> g_clock{nullptr};
} // namespace

TAlarmClock& AlarmClock()
{
    TAlarmClock* clock = g_clock.load();
    return clock ? *clock : g_qtClock;
}

void InstallAlarmClock(TAlarmClock* clock)
{
    g_clock.store(clock);
}

} // namespace tarvex
