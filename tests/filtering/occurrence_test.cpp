/*
 * Tests TOccurrence, a rule under which a filter hit counts only once a set number of hits fall
 * inside a time window. RecordHit takes a shared THitTimes history, the hit time and the current
 * clock, and returns whether the rule is met. The plain tests trace hit timelines, interval units,
 * change tracking, copying and criteria text against fixed times built by At. The OccurrenceStore
 * fixture saves and loads settings through a test database and checks that the settings read back
 * unchanged.
 */
#include "core/criteria.h"
#include "filtering/occurrence.h"
#include "intake/message.h"
#include "store/dataaccess.h"
#include "support/testdatabase.h"

#include <functional>
#include <gtest/gtest.h>
#include <thread>

using namespace tarvex;

namespace {

// Fixed base time, so that every timeline is reproducible.
const TDateTime kStart = VelEncodeDateTime(2026, 3, 1, 12, 0, 0);

// TDateTime counts in days, so seconds are divided by 86400: At(600) is kStart plus 600/86400 of a
// day.
TDateTime At(double seconds)
{
    return kStart + seconds / 86400.0;
}

// Owner 1 with the count and window in seconds, which is the form every timeline test uses.
TOccurrence Monitor(int count, int seconds)
{
    TOccurrence occurrence(1);
    occurrence.SetCount(count);
    occurrence.SetInterval(iuSeconds, seconds);
    return occurrence;
}

TEST(Occurrence, Defaults)
{
    TOccurrence occurrence(12);
    EXPECT_EQ(occurrence.OwnerId(), 12);
    EXPECT_TRUE(occurrence.IsNew());
    EXPECT_FALSE(occurrence.IsModified());
    EXPECT_EQ(occurrence.OccurrenceInterval(), 0);
    EXPECT_EQ(occurrence.OccurrenceCount(), 0);
    // Every channel switch from ofEmail to ofPopup starts off; only ofUseUniqueMsg starts on.
    for (int i = TOccurrence::ofEmail; i <= TOccurrence::ofPopup; ++i)
        EXPECT_FALSE(occurrence.GetFlag(i)) << i;
    EXPECT_TRUE(occurrence.UseUniqueMsg());
    EXPECT_TRUE(occurrence.GetFlag(TOccurrence::ofUseUniqueMsg));
    // Indices outside the switch range read as off instead of failing.
    EXPECT_FALSE(occurrence.GetFlag(5));
    EXPECT_FALSE(occurrence.GetFlag(-1));
}

// Each hit is recorded at the moment it is received.
TEST(Occurrence, RecordHitTimeline)
{
    // Trace of the first case: hits at 0 and 100 give 1 and 2 entries, so false; the hit at 200
    // gives 3, so true. At 250 the history is trimmed to 3 before the add, so still true. At 1000
    // all earlier entries are more than 600 s old, so only the new one remains and the result is
    // false. Counts 0 and 1 are met by every hit. Ages are truncated to whole seconds, so 600.9 s
    // counts as 600 and stays.
    struct TCase {
        const char* name;
        int count;
        int interval;
        std::vector<std::pair<double, bool>> hits; // seconds, occurrence hit
    } cases[] = {
        {"count 3 in 600 s",
         3,
         600,
         {{0, false}, {100, false}, {200, true}, {250, true}, {1000, false}}},
        {"count 0", 0, 600, {{0, true}, {5000, true}}},
        {"count 1", 1, 60, {{0, true}, {5000, true}, {5001, true}}},
        {"interval 0 counts the same whole second",
         2,
         0,
         {{0, false}, {0.4, true}, {1.5, false}, {1.9, true}}},
        {"entry exactly the interval old stays", 2, 600, {{0, false}, {600, true}}},
        {"entry one second past the interval goes", 2, 600, {{0, false}, {601, false}}},
        {"fractions are truncated", 2, 600, {{0, false}, {600.9, true}}},
    };
    // Each case gets its own monitor and an empty history, and hit time equals clock time.
    for (const auto& c : cases) {
        const TOccurrence occurrence = Monitor(c.count, c.interval);
        THitTimes history;
        for (const auto& [seconds, expected] : c.hits)
            EXPECT_EQ(occurrence.RecordHit(history, At(seconds), At(seconds)), expected)
                << c.name << " at " << seconds;
    }
}

TEST(Occurrence, HistoryStaysNewestFirstAndBounded)
{
    const TOccurrence occurrence = Monitor(3, 3600);
    THitTimes history;
    const TDateTime now = At(100);
    // Hits arriving out of order (several channels) are sorted in.
    for (double seconds : {50.0, 10.0, 70.0, 30.0, 60.0})
        occurrence.RecordHit(history, At(seconds), now);
    // Trace: 50, 10, 70 give [70,50,10]. Adding 30 gives four entries. Before adding 60, the list
    // is trimmed to 3 by dropping 10, giving [70,60,50,30].
    const std::vector<TDateTime> times = history.Times();
    ASSERT_EQ(times.size(), 4u) << "the oldest beyond the count are dropped before each add";
    for (size_t i = 1; i < times.size(); ++i)
        EXPECT_GT(times[i - 1], times[i]);
    EXPECT_DOUBLE_EQ(times.front(), At(70));

    // Clearing the history forgets all hits, so with a count of 3 a single new hit is not enough.
    history.Clear();
    EXPECT_EQ(history.Count(), 0);
    EXPECT_FALSE(occurrence.RecordHit(history, At(200), At(200)))
        << "a cleared history starts again";
}

// Ages are measured against the clock argument: at 500 the entry at 0 is 500 s old, past the 60 s
// window. Then with the clock at 30 the entry at 10 is only 20 s old, so two entries meet the
// count.
TEST(Occurrence, AgingUsesTheClockNotTheMessageTime)
{
    const TOccurrence occurrence = Monitor(2, 60);
    THitTimes history;
    occurrence.RecordHit(history, At(0), At(0));
    // A late message stamped at 10 s but processed at 500 s: the first entry is too old.
    EXPECT_FALSE(occurrence.RecordHit(history, At(10), At(500)));
    EXPECT_TRUE(occurrence.RecordHit(history, At(20), At(30)));
}

TEST(Occurrence, ConcurrentHitsAreAllRecorded)
{
    // The count of 100000 disables trimming, and a clock at 10 s keeps every hit, since all fall
    // between 1 and 4 s. Losing even one of the 3000 concurrent adds would show in the size check.
    const TOccurrence occurrence = Monitor(100000, 3600);
    THitTimes history;
    auto hit = [&](int thread) {
        for (int i = 0; i < 1000; ++i)
            occurrence.RecordHit(history, At(thread + i * 0.001), At(10));
    };
    std::thread a(hit, 1), b(hit, 2), c(hit, 3);
    a.join();
    b.join();
    c.join();
    const std::vector<TDateTime> times = history.Times();
    EXPECT_EQ(times.size(), 3000u);
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end(), std::greater<>()));
}

// 7265 s is 2 h 1 min 5 s: the minute and hour views truncate, unit 4 reads as 0, and the
// hours/minutes pair drops the 5 s.
TEST(Occurrence, IntervalUnits)
{
    TOccurrence occurrence;
    occurrence.SetInterval(iuSeconds, 7265);
    EXPECT_EQ(occurrence.GetInterval(iuMilliseconds), 7265000);
    EXPECT_EQ(occurrence.GetInterval(iuSeconds), 7265);
    EXPECT_EQ(occurrence.GetInterval(iuMinutes), 121);
    EXPECT_EQ(occurrence.GetInterval(iuHours), 2);
    EXPECT_EQ(occurrence.GetInterval(4), 0);
    int hours = -1, minutes = -1;
    occurrence.GetIntervalHoursMinutes(hours, minutes);
    EXPECT_EQ(hours, 2);
    EXPECT_EQ(minutes, 1);

    // In order: 1999 ms truncates to 1 s. Units 7 and -1 leave the previous 7200 untouched.
    // 1000000 hours, 3.6e9 s, is clamped to INT_MAX.
    struct TCase {
        int unit;
        std::int64_t value;
        int seconds;
    } cases[] = {{iuMilliseconds, 1999, 1},  {iuSeconds, 45, 45}, {iuMinutes, 3, 180},
                 {iuHours, 2, 7200},         {7, 99, 7200},       {-1, 99, 7200},
                 {iuHours, 1000000, INT_MAX}};
    for (const auto& c : cases) {
        occurrence.SetInterval(c.unit, c.value);
        EXPECT_EQ(occurrence.OccurrenceInterval(), c.seconds) << c.unit << " " << c.value;
    }

    // The editor's largest window, 720 h 59 min, in milliseconds needs more than 32 bits.
    occurrence.SetIntervalHoursMinutes(720, 59);
    // 720*3600 + 59*60 = 2595540 s, which is 2595540000 ms, above the 2147483647 limit of 32 bits.
    EXPECT_EQ(occurrence.OccurrenceInterval(), 720 * 3600 + 59 * 60);
    EXPECT_EQ(occurrence.GetInterval(iuMilliseconds), std::int64_t(720 * 3600 + 59 * 60) * 1000);
    occurrence.GetIntervalHoursMinutes(hours, minutes);
    EXPECT_EQ(hours, 720);
    EXPECT_EQ(minutes, 59);
}

// The ms case works because 999 ms truncates to 0 s, the default, while 1000 ms gives 1 s.
TEST(Occurrence, SettersMarkModifiedOnlyOnChange)
{
    struct TCase {
        const char* name;
        std::function<void(TOccurrence&)> same;
        std::function<void(TOccurrence&)> change;
    } cases[] = {
        {"switch", [](TOccurrence& o) { o.SetFlag(TOccurrence::ofUseUniqueMsg, true); },
         [](TOccurrence& o) { o.SetFlag(TOccurrence::ofSms, true); }},
        {"switch out of range", [](TOccurrence& o) { o.SetFlag(5, true); },
         [](TOccurrence& o) { o.SetFlag(TOccurrence::ofPopup, true); }},
        {"count", [](TOccurrence& o) { o.SetCount(0); }, [](TOccurrence& o) { o.SetCount(3); }},
        {"interval only", [](TOccurrence& o) { o.SetIntervalHoursMinutes(0, 0); },
         [](TOccurrence& o) { o.SetIntervalHoursMinutes(0, 10); }},
        {"interval in ms below a second",
         [](TOccurrence& o) { o.SetInterval(iuMilliseconds, 999); },
         [](TOccurrence& o) { o.SetInterval(iuMilliseconds, 1000); }},
        {"format", [](TOccurrence& o) { o.SetFormatStr(""); },
         [](TOccurrence& o) { o.SetFormatStr("<Capcode>"); }},
        {"subject", [](TOccurrence& o) { o.SetEmailSubject(""); },
         [](TOccurrence& o) { o.SetEmailSubject("Busy"); }},
    };
    for (const auto& c : cases) {
        TOccurrence occurrence(2);
        c.same(occurrence);
        EXPECT_FALSE(occurrence.IsModified()) << c.name;
        c.change(occurrence);
        EXPECT_TRUE(occurrence.IsModified()) << c.name;
        // Clearing the new and modified marks lets the test check that repeating the same change
        // leaves the object unmodified.
        occurrence.SetFlags(false, false);
        c.change(occurrence);
        EXPECT_FALSE(occurrence.IsModified()) << c.name << " (same value again)";
    }

    // "abc" to "ABC" must count as a change.
    TOccurrence occurrence;
    occurrence.SetFormatStr("abc");
    occurrence.SetFlags(false, false);
    occurrence.SetFormatStr("ABC");
    EXPECT_TRUE(occurrence.IsModified()) << "texts compare with case";
}

// 15 minutes gives 900 s. The copy keeps its own owner 8 and stays new, but takes every switch
// from 0 to 4, the texts, the count and the interval.
TEST(Occurrence, CopyFromTakesSettingsNotOwnerOrFlags)
{
    TOccurrence source(3);
    source.SetCount(4);
    source.SetInterval(iuMinutes, 15);
    source.SetFlag(TOccurrence::ofEmail, true);
    source.SetFlag(TOccurrence::ofPopup, true);
    source.SetFlag(TOccurrence::ofUseUniqueMsg, false);
    source.SetFormatStr("Busy <Capcode>");
    source.SetEmailSubject("Traffic");
    source.SetFlags(false, false);

    TOccurrence copy(8);
    copy.CopyFrom(source);
    EXPECT_EQ(copy.OwnerId(), 8);
    EXPECT_TRUE(copy.IsNew());
    EXPECT_TRUE(copy.IsModified());
    EXPECT_EQ(copy.OccurrenceCount(), 4);
    EXPECT_EQ(copy.OccurrenceInterval(), 900);
    for (int i = 0; i <= 4; ++i)
        EXPECT_EQ(copy.GetFlag(i), source.GetFlag(i)) << i;
    EXPECT_EQ(copy.FormatStr(), "Busy <Capcode>");
    EXPECT_EQ(copy.EmailSubject(), "Traffic");

    // A second CopyFrom from the same source changes no value, so nothing is marked.
    copy.SetFlags(false, false);
    copy.CopyFrom(source);
    EXPECT_FALSE(copy.IsModified());
}

// Minutes are whole seconds divided by 60 and truncated: 119 s gives 1 and 59 s gives 0. "minutes"
// is plural only above 1, and 0 stays singular. Passing false yields the undefined text regardless
// of settings.
TEST(Occurrence, CriteriaText)
{
    struct TCase {
        int count;
        int seconds;
        const char* text;
    } cases[] = {
        {3, 60, "Filter hit occurred 3 or more times inside 1 minute interval"},
        {3, 119, "Filter hit occurred 3 or more times inside 1 minute interval"},
        {0, 59, "Filter hit occurred 0 or more times inside 0 minute interval"},
        {10, 300, "Filter hit occurred 10 or more times inside 5 minutes interval"},
    };
    for (const auto& c : cases) {
        const TOccurrence occurrence = Monitor(c.count, c.seconds);
        EXPECT_EQ(occurrence.GetCriteriaText(true), ItemMarker + c.text);
        EXPECT_EQ(occurrence.GetCriteriaText(false), ItemMarker + "Undefined occurrence criteria");
    }
}

// The message reports undefined criteria until FilterId is set; 120 s then reads as 2 minutes.
TEST(Occurrence, TrafficMonitorTagOfAHit)
{
    TVelMessage page(1, 100, 0, 1200, "Pocsag", "", "x");
    const TOccurrence occurrence = Monitor(2, 120);
    page.SetOccurrenceSettings(&occurrence);
    EXPECT_EQ(page.FieldValue("Traffic Monitor Criteria"), "Undefined occurrence criteria");
    page.FilterId = 1;
    EXPECT_EQ(page.FieldValue("Traffic Monitor Criteria"),
              "Filter hit occurred 2 or more times inside 2 minutes interval");
}

// Storage on a database file in the test's home folder.
class OccurrenceStore : public testing::Test {
protected:
    test::TTestDatabase database;
    TDataAccess& db = *database.Data;
};

// Loading a missing row keeps the object new and its unsaved count of 2. A fresh object saved with
// defaults then reads back as stored: not new, unique-message switch on, count 0.
TEST_F(OccurrenceStore, MissingRowIsCreatedWithDefaultsOnce)
{
    TOccurrence occurrence(4);
    occurrence.SetCount(2); // not stored: loading without a row keeps it
    occurrence.Load(db);
    EXPECT_TRUE(occurrence.IsNew());
    EXPECT_FALSE(occurrence.IsModified());
    EXPECT_EQ(occurrence.OccurrenceCount(), 2);

    TOccurrence fresh(4);
    fresh.Load(db);
    fresh.Save(db);
    TOccurrence loaded(4);
    loaded.Load(db);
    EXPECT_FALSE(loaded.IsNew());
    EXPECT_FALSE(loaded.IsModified());
    EXPECT_TRUE(loaded.UseUniqueMsg()) << "the default switch is stored as on";
    EXPECT_EQ(loaded.OccurrenceCount(), 0);
}

// The format text mixes CRLF, both quote kinds, a non-ASCII mark and 100000 further characters, to
// prove nothing is cut or escaped wrongly.
TEST_F(OccurrenceStore, EveryFieldRoundTripsAndIntervalChangeIsStored)
{
    TOccurrence occurrence(9);
    occurrence.SetCount(1000);
    occurrence.SetIntervalHoursMinutes(720, 59);
    occurrence.SetFlag(TOccurrence::ofEmail, true);
    occurrence.SetFlag(TOccurrence::ofSms, true);
    occurrence.SetFlag(TOccurrence::ofUseUniqueMsg, false);
    occurrence.SetFormatStr(QStringLiteral("Busy <Capcode>\r\n'quoted' \"text\" ✓") +
                            QString(100000, QLatin1Char('y')));
    occurrence.SetEmailSubject("Traffic on <Channel No>");
    occurrence.Save(db);

    TOccurrence loaded(9);
    loaded.Load(db);
    EXPECT_EQ(loaded.OccurrenceCount(), 1000);
    EXPECT_EQ(loaded.OccurrenceInterval(), 720 * 3600 + 59 * 60);
    for (int i = 0; i <= 4; ++i)
        EXPECT_EQ(loaded.GetFlag(i), occurrence.GetFlag(i)) << i;
    EXPECT_EQ(loaded.FormatStr(), occurrence.FormatStr());
    EXPECT_EQ(loaded.EmailSubject(), occurrence.EmailSubject());

    // The editor changes only the interval: the definition is modified and stored.
    loaded.SetIntervalHoursMinutes(1, 30);
    // A change to the interval alone must mark the object, or the following Save would not store
    // 5400 s (1 h 30).
    EXPECT_TRUE(loaded.IsModified());
    loaded.Save(db);
    TOccurrence again(9);
    again.Load(db);
    EXPECT_EQ(again.OccurrenceInterval(), 5400);
    EXPECT_EQ(again.OccurrenceCount(), 1000);
}

} // namespace
