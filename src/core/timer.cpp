/*
 * A QTimer whose interval is a count times a unit. Each setter recomputes the interval through
 * ApplyPeriod, and Make builds an unowned timer with its tick handler connected.
 */
#include "core/timer.h"

#include <algorithm>
#include <climits>

namespace tarvex {

qint64 UnitMilliseconds(int unit)
{
    switch (unit) {
    case tuMilliseconds:
        return 1;
    case tuSeconds:
        return 1000;
    case tuMinutes:
        return 60000;
    case tuHours:
        return 3600000;
    default:
        return 0;
    }
}

TVelTimer::TVelTimer(QObject* owner) : QTimer(owner)
{
    setInterval(1000);
}

void TVelTimer::SetTimeUnit(int unit)
{
    if (unit == m_unit)
        return;
    m_unit = unit;
    ApplyPeriod();
}

void TVelTimer::SetCount(int count)
{
    if (count == m_count)
        return;
    m_count = count;
    ApplyPeriod();
}

void TVelTimer::ApplyPeriod()
{
    const qint64 unitMs = UnitMilliseconds(m_unit);
    // An unknown unit leaves the current interval in place.
    if (unitMs == 0)
        return;
    // QTimer takes an int; very long periods are held at the largest it can run.
    const qint64 period = std::clamp<qint64>(qint64(m_count) * unitMs, 0, INT_MAX);
    setInterval(static_cast<int>(period));
}

void TVelTimer::Restart()
{
    stop();
    start();
}

std::unique_ptr<TVelTimer> TVelTimer::Make(int count, int unit, std::function<void()> onTick)
{
    auto timer = std::make_unique<TVelTimer>();
    timer->SetCount(count);
    timer->SetTimeUnit(unit);
    // The timer itself is the connection's context, so the handler is dropped when the timer is
    // destroyed.
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(), std::move(onTick));
    return timer;
}

} // namespace tarvex
