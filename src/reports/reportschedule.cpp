/*
 * Start finds the first due time that is not in the past, TakeDue moves it beyond now once it is
 * due, and CheckInterval sizes the wait until the next look. Daily schedules step m_dueDate and
 * rebuild the time through DailyAt; hourly schedules add seconds to m_due.
 */
#include "reports/reportschedule.h"

#include <algorithm>

namespace tarvex {

QDateTime TReportSchedule::DailyAt(const QDate& date) const
{
    // A time of day that the clocks skip on a spring-forward night runs an hour later.
    const QDateTime moment(date, m_time);
    // An invalid moment, one on another date, or one earlier than asked is rebuilt an hour later:
    // 02:30 on a skipped night gives 03:30.
    if (moment.isValid() && moment.date() == date && moment.time() >= m_time)
        return moment;
    return QDateTime(date, m_time.addSecs(3600));
}

void TReportSchedule::Start(int type, TDateTime time, int interval, const QDateTime& now)
{
    m_type = type == 1 ? 1 : 0;
    m_interval = std::max(interval, 1);
    m_time = ToQDateTime(time).time();
    m_dueDate = now.date();
    m_due = DailyAt(m_dueDate);
    // Hourly runs step from that day's time: 17:00, every 2 hours, at 20:10 gives 17:00, 19:00,
    // 21:00.
    while (m_due < now) {
        if (m_type == 0) {
            m_dueDate = m_dueDate.addDays(1);
            m_due = DailyAt(m_dueDate);
        } else {
            m_due = m_due.addSecs(qint64(m_interval) * 3600);
        }
    }
    m_active = true;
}

bool TReportSchedule::TakeDue(QDateTime now)
{
    if (!m_active || now < m_due)
        return false;
    if (m_type == 1) {
        const qint64 step = qint64(m_interval) * 3600;
        // Missed steps are skipped at once: due 09:00 hourly at 11:20 gives missed 2 and a next
        // due time of 12:00, with one true.
        const qint64 missed = m_due.secsTo(now) / step;
        m_due = m_due.addSecs((missed + 1) * step);
    } else {
        // The first day of the grid whose time is after now.
        const qint64 steps = m_dueDate.daysTo(now.date()) / m_interval;
        m_dueDate = m_dueDate.addDays(steps * m_interval);
        m_due = DailyAt(m_dueDate);
        while (m_due <= now) {
            m_dueDate = m_dueDate.addDays(m_interval);
            m_due = DailyAt(m_dueDate);
        }
    }
    return true;
}

int TReportSchedule::CheckInterval(const QDateTime& now) const
{
    return int(std::clamp<qint64>(now.msecsTo(m_due), 0, MaxCheckMs));
}

} // namespace tarvex
