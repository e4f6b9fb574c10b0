/*
 * Checks TVelTimer, whose interval is its count times its time unit: units 0 to 3 multiply by 1,
 * 1000, 60000 and 3600000 ms, so unit 2 with count 3 gives 180000.
 */
#include "core/timer.h"

#include <QEventLoop>
#include <gtest/gtest.h>

using namespace tarvex;

TEST(VelTimer, PeriodFollowsCountAndUnit)
{
    TVelTimer timer;
    EXPECT_EQ(timer.interval(), 1000);
    EXPECT_FALSE(timer.isActive());

    struct TCase {
        int unit;
        int count;
        int period;
    } cases[] = {{0, 250, 250}, {1, 5, 5000}, {2, 3, 180000}, {3, 2, 7200000}};
    for (const auto& c : cases) {
        timer.SetTimeUnit(c.unit);
        timer.SetCount(c.count);
        EXPECT_EQ(timer.interval(), c.period) << c.unit << " " << c.count;
    }
    timer.SetTimeUnit(9);
    // Unit 9 leaves the last case's period of 2 × 3600000 = 7200000 ms.
    EXPECT_EQ(timer.interval(), 7200000) << "an unknown unit keeps the period";
}

TEST(VelTimer, SameCountDoesNotRestartButRestartDoes)
{
    TVelTimer timer;
    timer.SetTimeUnit(tuMinutes);
    timer.SetCount(3);
    timer.start();
    const int id = timer.timerId();
    timer.SetCount(3);
    EXPECT_EQ(timer.timerId(), id);
    EXPECT_EQ(timer.interval(), 180000);
    timer.stop();
    timer.Restart();
    EXPECT_TRUE(timer.isActive()) << "Restart enables a stopped timer";
}

TEST(VelTimer, MakeAttachesTheHandler)
{
    int ticks = 0;
    QEventLoop loop;
    auto timer = TVelTimer::Make(1, tuMilliseconds, [&] {
        ++ticks;
        loop.quit();
    });
    EXPECT_FALSE(timer->isActive());
    timer->start();
    // The handler quits the loop, so exec returns after the first tick of the 1 ms timer. Make
    // itself leaves the timer stopped.
    loop.exec();
    EXPECT_EQ(ticks, 1);
}
