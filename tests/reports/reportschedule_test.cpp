// The due times of automatic reports with an injected clock: first runs, steady steps,
// daylight-saving changes in a zone that has them, and a computer that slept past due times.

#include "reports/reportschedule.h"

#include <QDateTime>
#include <ctime>
#include <gtest/gtest.h>

using namespace tarvex;

namespace {

// Central European time for the test: clocks go forward on 31 March 2024 at 02:00 and back on
// 27 October 2024 at 03:00.
class ReportScheduleTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_zone = qgetenv("TZ");
        m_hadZone = qEnvironmentVariableIsSet("TZ");
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }
    void TearDown() override
    {
        if (m_hadZone)
            qputenv("TZ", m_zone);
        else
            qunsetenv("TZ");
        tzset();
    }

    static QDateTime Local(int month, int day, int hour, int minute = 0)
    {
        return QDateTime(QDate(2024, month, day), QTime(hour, minute));
    }
    static TDateTime TimeOfDay(int hour, int minute = 0) { return (hour * 60 + minute) / 1440.0; }

private:
    QByteArray m_zone;
    bool m_hadZone = false;
};

TEST_F(ReportScheduleTest, FirstRuns)
{
    struct TCase {
        int type, interval;
        TDateTime time;
        QDateTime now, first;
    } cases[] = {
        // An hourly report, interval 1, time 17:00, enabled at 17:20 first runs at 18:00.
        {1, 1, TimeOfDay(17), Local(5, 2, 17, 20), Local(5, 2, 18)},
        // Hourly every 3 from 09:00, enabled at 10:30: first at 12:00.
        {1, 3, TimeOfDay(9), Local(5, 2, 10, 30), Local(5, 2, 12)},
        // Daily at 17:00 (interval 2): the next 17:00.
        {0, 2, TimeOfDay(17), Local(5, 2, 18), Local(5, 3, 17)},
        {0, 2, TimeOfDay(17), Local(5, 2, 16), Local(5, 2, 17)},
        // Hourly steps from the time of day past midnight.
        {1, 5, TimeOfDay(20), Local(5, 2, 23, 30), Local(5, 3, 1)},
    };
    for (const TCase& c : cases) {
        TReportSchedule schedule;
        schedule.Start(c.type, c.time, c.interval, c.now);
        EXPECT_EQ(schedule.NextDue(), c.first) << c.now.toString().toStdString();
        EXPECT_FALSE(schedule.TakeDue(c.now));
        EXPECT_LE(schedule.CheckInterval(c.now), TReportSchedule::MaxCheckMs);
    }
}

TEST_F(ReportScheduleTest, DailyRunsKeepTheirWallClockTimeAcrossDaylightSavingChanges)
{
    for (const auto& [before, after] : {std::pair{Local(3, 30, 17), Local(3, 31, 17)},
                                        std::pair{Local(10, 26, 17), Local(10, 27, 17)}}) {
        TReportSchedule schedule;
        schedule.Start(0, TimeOfDay(17), 1, before.addSecs(-60));
        ASSERT_EQ(schedule.NextDue(), before);
        EXPECT_TRUE(schedule.TakeDue(before));
        EXPECT_EQ(schedule.NextDue(), after);
        EXPECT_EQ(schedule.NextDue().time(), QTime(17, 0));
        // 23 or 25 hours of real time, not 24.
        EXPECT_NE(before.secsTo(schedule.NextDue()), 86400);
        EXPECT_FALSE(schedule.TakeDue(after.addSecs(-1)));
        EXPECT_TRUE(schedule.TakeDue(after));
    }
}

TEST_F(ReportScheduleTest, HourlyRunsCountElapsedHoursAcrossTheChange)
{
    TReportSchedule schedule;
    const QDateTime start = Local(3, 31, 0);
    schedule.Start(1, TimeOfDay(0), 1, start);
    QDateTime now = start;
    QStringList walls;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(schedule.TakeDue(now));
        EXPECT_EQ(now.secsTo(schedule.NextDue()), 3600);
        now = schedule.NextDue();
        walls << now.time().toString("HH:mm");
    }
    // 02:00 does not exist that night.
    EXPECT_EQ(walls, (QStringList{"01:00", "03:00", "04:00", "05:00"}));
}

TEST_F(ReportScheduleTest, ATimeSkippedBySpringForwardRunsAnHourLater)
{
    TReportSchedule schedule;
    schedule.Start(0, TimeOfDay(2, 30), 1, Local(3, 30, 12));
    const QDateTime due = schedule.NextDue();
    EXPECT_TRUE(due.isValid());
    EXPECT_EQ(due.date(), QDate(2024, 3, 31));
    EXPECT_EQ(due.time(), QTime(3, 30));
    ASSERT_TRUE(schedule.TakeDue(due));
    EXPECT_EQ(schedule.NextDue(), Local(4, 1, 2, 30));
}

TEST_F(ReportScheduleTest, RunsMissedDuringASleepRunOnce)
{
    for (int type : {0, 1}) {
        TReportSchedule schedule;
        schedule.Start(type, TimeOfDay(17), type == 0 ? 2 : 3, Local(5, 2, 16));
        const QDateTime waking = Local(5, 9, 11, 15); // a week later
        EXPECT_TRUE(schedule.TakeDue(waking));
        EXPECT_GT(schedule.NextDue(), waking);
        EXPECT_FALSE(schedule.TakeDue(waking));
        // The steps stay on the original grid.
        if (type == 0)
            EXPECT_EQ(schedule.NextDue(), Local(5, 10, 17));
        else
            EXPECT_EQ(schedule.NextDue(), Local(5, 9, 14));
    }
}

TEST_F(ReportScheduleTest, IntervalsBelowOneAndLongWaits)
{
    TReportSchedule schedule;
    schedule.Start(1, TimeOfDay(9), 0, Local(5, 2, 9, 30));
    EXPECT_EQ(schedule.NextDue(), Local(5, 2, 10));
    // A daily report every 30 days does not overflow a timer: it looks at the clock often.
    schedule.Start(0, TimeOfDay(9), 30, Local(5, 2, 9, 30));
    ASSERT_TRUE(schedule.TakeDue(Local(5, 3, 9)));
    EXPECT_EQ(schedule.NextDue(), Local(6, 2, 9));
    EXPECT_EQ(schedule.CheckInterval(Local(5, 3, 9)), TReportSchedule::MaxCheckMs);
    schedule.Stop();
    EXPECT_FALSE(schedule.TakeDue(Local(7, 1, 9)));
}

} // namespace
