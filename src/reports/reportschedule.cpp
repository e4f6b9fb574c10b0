#include "reports/reportschedule.h"

#include <algorithm>

namespace tarvex {

QDateTime TReportSchedule::DailyAt(const QDate& date) const
{
    QDateTime moment(date, m_time);
    // A time of day that the clocks skip on a spring-forward night runs an hour later.
    if (!moment.isValid())
        moment = QDateTime(date, m_time.addSecs(3600));
    return moment;
}

QDateTime TReportSchedule::Step(const QDateTime& due, int days) const
{
    return m_type == 0 ? DailyAt(due.date().addDays(days)) : due.addSecs(qint64(m_interval) * 3600);
}

void TReportSchedule::Start(int type, TDateTime time, int interval, const QDateTime& now)
{
    m_type = type == 1 ? 1 : 0;
    m_interval = std::max(interval, 1);
    m_time = ToQDateTime(time).time();
    m_due = DailyAt(now.date());
    while (m_due < now)
        m_due = Step(m_due, 1);
    m_active = true;
}

bool TReportSchedule::TakeDue(const QDateTime& now)
{
    if (!m_active || now < m_due)
        return false;
    if (m_type == 1) {
        const qint64 step = qint64(m_interval) * 3600;
        const qint64 missed = m_due.secsTo(now) / step;
        m_due = m_due.addSecs((missed + 1) * step);
    } else {
        do
            m_due = Step(m_due, m_interval);
        while (m_due <= now);
    }
    return true;
}

int TReportSchedule::CheckInterval(const QDateTime& now) const
{
    return int(std::clamp<qint64>(now.msecsTo(m_due), 0, MaxCheckMs));
}

} // namespace tarvex
