/*
 * Checks TDateTime, a day count with 1899-12-30 as day 0 and the fraction as the time of day: its
 * conversion to and from QDateTime, its round trip to the millisecond, and how values become text
 * and are read back in ISO and system-locale forms. The last test switches TZ across
 * daylight-saving dates and compares the text with what QDateTime makes of each value.
 */
#include "core/datetime.h"

#include <QLocale>
#include <ctime>
#include <gtest/gtest.h>

using namespace tarvex;

TEST(VelDateTime, KnownDayCounts)
{
    EXPECT_DOUBLE_EQ(VelEncodeDate(1899, 12, 30), 0.0);
    EXPECT_DOUBLE_EQ(VelEncodeDate(1900, 1, 1), 2.0);
    EXPECT_DOUBLE_EQ(VelEncodeDate(2026, 12, 12), 46368.0);
    EXPECT_DOUBLE_EQ(VelEncodeDateTime(2000, 1, 1, 18, 0, 0), 36526.75);
    // Before day 0 the integer part picks the day and the fraction's size gives the time: -1.25 is
    // 06:00 on 1899-12-29, not 18:00 on the day before.
    EXPECT_EQ(ToQDateTime(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
    EXPECT_DOUBLE_EQ(ToVelDateTime(QDateTime(QDate(1899, 12, 29), QTime(6, 0))), -1.25);
}

TEST(VelDateTime, RoundTripsToTheMillisecond)
{
    const QDateTime samples[] = {
        QDateTime(QDate(2026, 3, 29), QTime(1, 59, 59, 999)),
        QDateTime(QDate(2026, 12, 12), QTime(23, 59, 59, 999)),
        QDateTime(QDate(1970, 1, 1), QTime(0, 0)),
    };
    for (const auto& sample : samples)
        EXPECT_EQ(ToQDateTime(ToVelDateTime(sample)), sample) << sample.toString().toStdString();
    // Values with no date, such as NaN or 1e300, give an invalid QDateTime.
    EXPECT_FALSE(ToQDateTime(std::nan("")).isValid());
    EXPECT_FALSE(ToQDateTime(1e300).isValid());
}

TEST(VelDateTime, TextLeavesOutMidnightAndReadsIsoAndLocaleForms)
{
    const TDateTime midnight = VelEncodeDate(2026, 5, 4);
    EXPECT_EQ(VelDateTimeText(midnight),
              QLocale::system().toString(QDate(2026, 5, 4), QLocale::ShortFormat));
    const TDateTime afternoon = VelEncodeDateTime(2026, 5, 4, 13, 5, 7);
    EXPECT_TRUE(VelDateTimeText(afternoon).contains(VelTimeText(afternoon)));

    // Both the ISO form and the locale text read back to the same value. Text that cannot be read,
    // and empty text, give 0.0.
    EXPECT_DOUBLE_EQ(VelDateTimeFromText(VelDateTimeToIso(afternoon)), afternoon);
    EXPECT_DOUBLE_EQ(VelDateTimeFromText(VelDateTimeText(afternoon)), afternoon);
    EXPECT_DOUBLE_EQ(VelDateTimeFromText("not a date"), 0.0);
    EXPECT_DOUBLE_EQ(VelDateTimeFromText(""), 0.0);
}

// Hour after hour across both daylight-saving changes of zones that have them, the text is the
// one of the date and time that QDateTime makes of the value (none for a time the clock skips).
TEST(VelDateTime, TextAcrossDaylightSavingChangesFollowsQDateTime)
{
    // Keeps TZ and whether it was set at all, so that the end of the test can restore or unset it;
    // tzset makes the C library read the new zone after each change.
    const QByteArray zone = qgetenv("TZ");
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    for (const char* name : {"Europe/Berlin", "UTC", "Australia/Lord_Howe"}) {
        qputenv("TZ", name);
        tzset();
        for (const QDate day :
             {QDate(2024, 3, 31), QDate(2024, 10, 27), QDate(2024, 4, 7), QDate(2024, 10, 6)}) {
            const TDateTime first = ToVelDateTime(QDateTime(day.addDays(-1), QTime(22, 0)));
            // Steps of 7 minutes over 8 hours from 22:00 of the day before give 69 samples, with
            // minutes that move across the hour instead of always landing on it.
            for (int minute = 0; minute < 8 * 60; minute += 7) {
                const TDateTime value = first + minute / 1440.0;
                const QDateTime expected = ToQDateTime(value);
                QString text;
                if (expected.isValid()) {
                    text = QLocale::system().toString(expected.date(), QLocale::ShortFormat);
                    // Exact midnight shows only the date, as VelDateTimeText does for midnight.
                    if (expected.time().msecsSinceStartOfDay() != 0)
                        text += QLatin1Char(' ') + VelTimeText(value);
                }
                EXPECT_EQ(VelDateTimeText(value), text) << name << " " << minute;
            }
        }
    }
    if (hadZone)
        qputenv("TZ", zone);
    else
        qunsetenv("TZ");
    tzset();
}
