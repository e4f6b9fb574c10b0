#pragma once
// When an automatic report is due next. A daily report keeps its time of day on the wall
// clock, so a daylight-saving change does not move it; an hourly report runs every so many
// elapsed hours. The next due time follows from the last one, never from the moment a timer
// happened to fire, so it does not drift; and however long the computer slept past due times,
// the run that was missed is run once.

#include "core/datetime.h"

#include <QDateTime>
#include <functional>

namespace tarvex {

// The wall clock; tests give their own.
using TWallClock = std::function<QDateTime()>;

class TReportSchedule {
public:
    // The longest wait between two looks at the clock, so that a sleep or a changed clock is
    // noticed soon.
    static constexpr int MaxCheckMs = 30000;

    // type 0: every `interval` days at the time of day of `time`; 1: every `interval` hours
    // from that time. The first run is at the first such moment from today on that is not in
    // the past (a daily report steps by one day to find it). An interval below 1 counts as 1.
    void Start(int type, TDateTime time, int interval, const QDateTime& now);
    void Stop() { m_active = false; }
    bool IsActive() const { return m_active; }
    const QDateTime& NextDue() const { return m_due; }

    // True when the due time has come; the due time then moves on to the first one after now.
    bool TakeDue(QDateTime now); // by value: callers may pass NextDue()
    // Milliseconds until the next look at the clock: until due, at most MaxCheckMs.
    int CheckInterval(const QDateTime& now) const;

private:
    QDateTime DailyAt(const QDate& date) const;

    bool m_active = false;
    int m_type = 0;
    int m_interval = 1;
    QTime m_time;
    QDate m_dueDate; // of a daily schedule
    QDateTime m_due;
};

} // namespace tarvex
