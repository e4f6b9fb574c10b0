// The receiver's level reports, every second for the channel panels, reach the device log once
// a minute per channel.

#include "intake/levellog.h"

#include <gtest/gtest.h>

using namespace tarvex;
using namespace std::chrono_literals;

namespace {

QString Dongle(int channel, const char* peak, const char* carrier, const char* offset, int pages)
{
    return QStringLiteral("SDR level on channel %1: peak %2 dBFS, noise floor -61.0 dBFS, carrier "
                          "%3, offset %4 Hz; %5 pages")
        .arg(channel)
        .arg(peak, carrier, offset)
        .arg(pages);
}

TEST(LevelLog, EachChannelIsLoggedAtOnceThenOnceAMinute)
{
    TLevelLog log;
    const TLevelLog::TClock::time_point start{};
    // clang-format off
    struct TCase {
        std::chrono::milliseconds at;
        int channel;
        bool logged;
    } cases[] = {
        {0s, 1, true},       // the first report of a channel
        {0s, 2, true},       // channels count apart
        {1s, 1, false},
        {59s, 1, false},
        {59999ms, 2, false},
        {60s, 1, true},      // a minute after the last entry
        {60s, 2, true},
        {61s, 1, false},
        {119s, 1, false},
        {125s, 1, true},     // late reports move the minute on
        {184s, 1, false},
        {185s, 1, true},
    };
    // clang-format on
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.count() << " ms, channel " << c.channel);
        EXPECT_EQ(log.Take(Dongle(c.channel, "-60.0", "off", "+0", 0), start + c.at).has_value(),
                  c.logged);
    }
}

TEST(LevelLog, AnEntryKeepsTheHighestPeakAndAHeardCarrierOfItsMinute)
{
    TLevelLog log;
    const TLevelLog::TClock::time_point start{};
    ASSERT_TRUE(log.Take(Dongle(3, "-59.0", "off", "+0", 0), start));
    EXPECT_FALSE(log.Take(Dongle(3, "-21.5", "on", "-1480", 2), start + 10s));
    EXPECT_FALSE(log.Take(Dongle(3, "-58.2", "off", "+0", 2), start + 11s));
    // The counts are the latest; the peak and the carrier those of the whole minute.
    EXPECT_EQ(log.Take(Dongle(3, "-60.1", "off", "+0", 2), start + 60s),
              Dongle(3, "-21.5", "on", "-1480", 2));
    // The next minute starts afresh.
    EXPECT_FALSE(log.Take(Dongle(3, "-58.0", "off", "+0", 2), start + 61s));
    EXPECT_EQ(log.Take(Dongle(3, "-59.9", "off", "+0", 3), start + 120s),
              Dongle(3, "-58.0", "off", "+0", 3));
    // A silent input has no level.
    EXPECT_FALSE(log.Take(Dongle(3, "-inf", "off", "+0", 3), start + 121s));
    EXPECT_EQ(log.Flush(), QStringList{Dongle(3, "-inf", "off", "+0", 3)});
}

TEST(LevelLog, StoppingWritesWhatTheLastMinuteHeard)
{
    TLevelLog log;
    const TLevelLog::TClock::time_point start{};
    const QString audio = QStringLiteral("Audio level on channel 2: peak -6.1 dBFS, noise -31.0 "
                                         "dBFS; 4 pages, 1 corrected code word, 0 damaged pages");
    ASSERT_TRUE(log.Take(Dongle(1, "-60.0", "off", "+0", 0), start));
    ASSERT_TRUE(log.Take(audio, start));
    EXPECT_FALSE(log.Take(Dongle(1, "-20.0", "on", "+2950", 5), start + 5s));
    EXPECT_FALSE(log.Take(QStringLiteral("Receiver stopped"), start + 6s));
    // Channel 2 said nothing since its entry: nothing new to write.
    EXPECT_EQ(log.Flush(), QStringList{Dongle(1, "-20.0", "on", "+2950", 5)});
    EXPECT_TRUE(log.Flush().isEmpty());
    // A new run logs its first reports at once again.
    EXPECT_TRUE(log.Take(Dongle(1, "-60.0", "off", "+0", 0), start + 7s));
}

} // namespace
