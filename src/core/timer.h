#pragma once
// An interval timer of the user-interface thread whose period is a count of a time unit.

#include <QTimer>
#include <functional>
#include <memory>

namespace tarvex {

enum TTimeUnit { tuMilliseconds = 0, tuSeconds = 1, tuMinutes = 2, tuHours = 3 };

// Milliseconds in one unit, or 0 for a unit outside 0..3.
qint64 UnitMilliseconds(int unit);

class TVelTimer : public QTimer {
    Q_OBJECT
public:
    // Unit seconds, count 1, period 1000 ms, disabled.
    explicit TVelTimer(QObject* owner = nullptr);

    int TimeUnit() const { return m_unit; }
    int Count() const { return m_count; }
    // Both do nothing for an unchanged value; a unit outside 0..3 keeps the period.
    void SetTimeUnit(int unit);
    void SetCount(int count);
    // Disables and enables again so that the period starts anew.
    void Restart();

    // A disabled timer without owner with the count, unit and tick handler set.
    static std::unique_ptr<TVelTimer> Make(int count, int unit, std::function<void()> onTick);

private:
    void ApplyPeriod();

    int m_unit = tuSeconds;
    int m_count = 1;
};

} // namespace tarvex
