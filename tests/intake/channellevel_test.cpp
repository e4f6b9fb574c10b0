// The level reports of the receiver driver, read for the channel panels.

#include "intake/channellevel.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace tarvex;

namespace {

TEST(ChannelLevel, LevelReportsOfBothSourceKindsAreRead)
{
    using TCarrier = TChannelLevel::TCarrier;
    // Audio reports give peak and noise, an unknown carrier and offset 0, and their text shows
    // both levels. SDR reports add carrier on or off and a signed offset, and their text shows
    // only the peak. "-inf" reads as negative infinity and "-0 Hz" as 0.0.
    struct TCase {
        const char* status;
        int channelNo;
        double peak, noise;
        TCarrier carrier;
        double offset;
        const char* text;
    } cases[] = {
        {"Audio level on channel 2: peak -6.1 dBFS, noise -31.0 dBFS; 4 pages, 1 corrected code "
         "word, 0 damaged pages",
         2, -6.1, -31.0, TCarrier::Unknown, 0.0, "peak -6.1 dBFS, noise -31.0 dBFS"},
        {"SDR level on channel 1: peak -23.4 dBFS, noise floor -61.0 dBFS, carrier on, offset "
         "+2950 Hz; 3 pages",
         1, -23.4, -61.0, TCarrier::On, 2950.0, "-23.4 dBFS"},
        {"Audio level on channel 3: peak -inf dBFS, noise -inf dBFS; 0 pages, 0 corrected code "
         "words, 0 damaged pages",
         3, -INFINITY, -INFINITY, TCarrier::Unknown, 0.0, "peak -inf dBFS, noise -inf dBFS"},
        {"SDR level on channel 4: peak -150.0 dBFS, noise floor 0.0 dBFS, carrier off, offset "
         "-0 Hz; 0 pages",
         4, -150.0, 0.0, TCarrier::Off, 0.0, "-150.0 dBFS"},
        {"SDR level on channel 3: peak -40.5 dBFS, noise floor -52.5 dBFS, carrier off, offset "
         "-3012 Hz; 1 page",
         3, -40.5, -52.5, TCarrier::Off, -3012.0, "-40.5 dBFS"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.status);
        // FromStatus returns an empty optional for any text it does not read as a level report, so
        // each case here must give a value.
        const std::optional<TChannelLevel> level = TChannelLevel::FromStatus(c.status);
        ASSERT_TRUE(level.has_value());
        EXPECT_EQ(level->ChannelNo, c.channelNo);
        EXPECT_DOUBLE_EQ(level->PeakDb, c.peak);
        EXPECT_DOUBLE_EQ(level->NoiseDb, c.noise);
        EXPECT_EQ(level->Carrier, c.carrier);
        EXPECT_DOUBLE_EQ(level->OffsetHz, c.offset);
        EXPECT_EQ(level->Text, c.text);
    }
}

TEST(ChannelLevel, OtherStatusTextsAreNoLevelReports)
{
    // Channels 0 and 5 are refused while 1 to 4 are read in the test above. A peak that is not a
    // number also makes the whole report unreadable.
    for (const char* status : {
             "SDR: tuned to 153.000000 MHz",
             "Receiver ready on \"iq:/tmp/paging.cu8\"",
             "SDR level on channel 5: peak -23.4 dBFS, noise floor -61.0 dBFS, carrier on, offset "
             "+2950 Hz; 3 pages",
             "Audio level on channel 0: peak -6.1 dBFS, noise -31.0 dBFS; 4 pages",
             "Audio level on channel 2: peak loud, noise -31.0 dBFS; 4 pages",
             "Channel 1 frequency set to 152700000 Hz",
         })
        EXPECT_FALSE(TChannelLevel::FromStatus(status).has_value()) << status;
}

} // namespace
