// Where the dongle is tuned for a channel set, and which sets are refused.

#include "radio/channelplanner.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tarvex::radio {
namespace {

// Checks that the plan is Ok and that every channel sits at least kDcGuardHz from the centre, with
// its far edge (distance plus half width) inside half the usable part of the sample rate.
void ExpectFits(const TChannelPlan& plan, const std::vector<TPlannedChannel>& channels,
                double sampleRate)
{
    ASSERT_TRUE(plan.Ok) << plan.Status;
    for (const TPlannedChannel& channel : channels) {
        const double distance = std::abs(channel.FrequencyHz - plan.CenterHz);
        EXPECT_GE(distance, TChannelPlanner::kDcGuardHz) << channel.Number;
        EXPECT_LE(distance + TChannelPlanner::kChannelHalfWidthHz,
                  sampleRate * TChannelPlanner::kUsableFraction / 2.0)
            << channel.Number;
    }
}

TEST(ChannelPlanner, CentresBetweenChannelsThatFit)
{
    const std::vector<TPlannedChannel> channels{
        {1, 152.8375e6}, {2, 153.3500e6}, {3, 152.4000e6}, {4, 153.0750e6}};
    // A centre of 0.0 lets the planner choose one; a nonzero centre is checked as given, as in
    // ChecksAFixedCentre.
    const TChannelPlan plan = TChannelPlanner(2048000).Plan(channels, 0.0);
    ExpectFits(plan, channels, 2048000);
    // 152.875 MHz is midway between the lowest channel, 152.4 MHz, and the highest, 153.35 MHz.
    EXPECT_DOUBLE_EQ(plan.CenterHz, 152.875e6);
    EXPECT_EQ(plan.Status, "SDR: tuned to 152.875000 MHz");
}

TEST(ChannelPlanner, MovesTheCentreOffAChannelOnTheDcSpike)
{
    // The middle of channels 1 and 3 is channel 2's frequency.
    const std::vector<TPlannedChannel> channels{{1, 153.0e6}, {2, 153.2e6}, {3, 153.4e6}};
    const TChannelPlan plan = TChannelPlanner(1024000).Plan(channels, 0.0);
    ExpectFits(plan, channels, 1024000);
    // The centre is moved away from channel 2 by exactly the guard distance, no more.
    EXPECT_DOUBLE_EQ(std::abs(plan.CenterHz - 153.2e6), TChannelPlanner::kDcGuardHz);
}

TEST(ChannelPlanner, OneChannelIsNotTunedToItsOwnFrequency)
{
    const std::vector<TPlannedChannel> channels{{2, 466.075e6}};
    ExpectFits(TChannelPlanner(2400000).Plan(channels, 0.0), channels, 2400000);
}

TEST(ChannelPlanner, RefusesASetTooWideAndNamesTheChannelsAndWidth)
{
    const std::vector<TPlannedChannel> channels{{1, 152.0e6}, {2, 152.5e6}, {4, 153.8e6}};
    const TChannelPlan plan = TChannelPlanner(2048000).Plan(channels, 0.0);
    EXPECT_FALSE(plan.Ok);
    // The 1.820 MHz is the 1.8 MHz between the outer channels plus a half width at each side.
    EXPECT_EQ(plan.Status,
              "SDR: channels 1, 2 and 4 need 1.820 MHz of band; 2048000 samples/s give 1.638 MHz");
    // The same set fits a faster rate.
    ExpectFits(TChannelPlanner(2400000).Plan(channels, 0.0), channels, 2400000);
}

struct TFixedCase {
    double Center;
    bool Ok;
    const char* Status;
};

TEST(ChannelPlanner, ChecksAFixedCentre)
{
    const std::vector<TPlannedChannel> channels{{1, 153.0e6}, {3, 153.3e6}};
    // 153.15 MHz is midway between the two channels; 153.005 MHz is 5 kHz from channel 1, inside
    // the DC guard; 153.9 MHz is 900 kHz from it, beyond the band received.
    const TFixedCase cases[] = {
        {153.15e6, true, "SDR: tuned to 153.150000 MHz"},
        {153.005e6, false,
         "SDR: channel 1 (153.000000 MHz) lies on the DC spike of the centre "
         "153.005000 MHz"},
        {153.9e6, false,
         "SDR: channel 1 (153.000000 MHz) lies outside the band received at "
         "153.900000 MHz"},
    };
    for (const TFixedCase& c : cases) {
        // A new planner for each case, so nothing carries over between centres.
        const TChannelPlan plan = TChannelPlanner(2048000).Plan(channels, c.Center);
        EXPECT_EQ(plan.Ok, c.Ok) << c.Center;
        EXPECT_EQ(plan.Status, c.Status);
    }
}

TEST(ChannelPlanner, RefusesAnEmptySet)
{
    // An empty channel list gives no plan.
    EXPECT_FALSE(TChannelPlanner(2048000).Plan({}, 0.0).Ok);
}

} // namespace
} // namespace tarvex::radio
