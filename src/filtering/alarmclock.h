#pragma once
// Time and timers of the watchdog alarms. The window uses Qt timers and the wall clock; tests
// use a manual clock whose timers fire when the test advances the time.

#include "core/datetime.h"

#include <functional>
#include <memory>
#include <vector>

namespace tarvex {

// A periodic timer of the user-interface thread.
class TAlarmTimer {
public:
    virtual ~TAlarmTimer() = default;
    // (Re)starts with the period; a running timer starts counting anew.
    virtual void Start(int periodMs) = 0;
    virtual void Stop() = 0;
    virtual bool IsRunning() const = 0;
    virtual int PeriodMs() const = 0;
    std::function<void()> OnTick;
};

class TAlarmClock {
public:
    virtual ~TAlarmClock() = default;
    virtual TDateTime Now() const = 0;
    virtual std::unique_ptr<TAlarmTimer> MakeTimer() = 0;
};

// Wall clock and QTimer.
class TQtAlarmClock : public TAlarmClock {
public:
    TDateTime Now() const override;
    std::unique_ptr<TAlarmTimer> MakeTimer() override;
};

// A clock that stands still until Advance; due timers fire in time order while it advances.
class TManualAlarmClock : public TAlarmClock {
public:
    explicit TManualAlarmClock(TDateTime start = 46000.0) : m_nowMs(qint64(start * 86400000.0)) {}
    TDateTime Now() const override { return double(m_nowMs) / 86400000.0; }
    std::unique_ptr<TAlarmTimer> MakeTimer() override;
    void Advance(qint64 ms);
    void AdvanceSeconds(double seconds) { Advance(qint64(seconds * 1000)); }
    qint64 NowMs() const { return m_nowMs; }

private:
    friend class TManualTimer;
    qint64 m_nowMs;
    std::vector<class TManualTimer*> m_timers;
};

// The default clock (not owned); tests may install another.
TAlarmClock& AlarmClock();
void InstallAlarmClock(TAlarmClock* clock);

} // namespace tarvex
