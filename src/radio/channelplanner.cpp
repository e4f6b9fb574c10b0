/*
 * Chooses the dongle's centre frequency. Check tests one centre against the usable band and the DC
 * guard, and reports the first channel that fails. Plan checks a fixed centre as it is; otherwise
 * it searches candidate centres, nearest the channels' midpoint first.
 */
#include "radio/channelplanner.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tarvex::radio {

namespace {

std::string Megahertz(double hz)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6f MHz", hz / 1e6);
    return text;
}

std::string Width(double hz)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f MHz", hz / 1e6);
    return text;
}

std::string Name(const TPlannedChannel& channel)
{
    return "channel " + std::to_string(channel.Number) + " (" + Megahertz(channel.FrequencyHz) +
           ")";
}

} // namespace

TChannelPlan TChannelPlanner::Check(const std::vector<TPlannedChannel>& channels,
                                    double centerHz) const
{
    // At 2,400,000 samples/s the usable width is 1,920,000 Hz, so a channel may lie up to 950,000
    // Hz from the centre.
    const double reach = UsableWidthHz() / 2.0 - kChannelHalfWidthHz;
    for (const TPlannedChannel& channel : channels) {
        const double distance = std::abs(channel.FrequencyHz - centerHz);
        if (distance > reach)
            return {false, centerHz,
                    "SDR: " + Name(channel) + " lies outside the band received at " +
                        Megahertz(centerHz)};
        // A channel exactly 12500 Hz from the centre passes; only distances below the guard fail.
        if (distance < kDcGuardHz)
            return {false, centerHz,
                    "SDR: " + Name(channel) + " lies on the DC spike of the centre " +
                        Megahertz(centerHz)};
    }
    return {true, centerHz, "SDR: tuned to " + Megahertz(centerHz)};
}

TChannelPlan TChannelPlanner::Plan(const std::vector<TPlannedChannel>& channels,
                                   double fixedCenterHz) const
{
    if (channels.empty())
        return {false, fixedCenterHz, "SDR: no channel has a frequency"};
    // Only a value above zero is checked and never moved; zero or a negative value leads to the
    // search.
    if (fixedCenterHz > 0.0)
        return Check(channels, fixedCenterHz);

    const auto [low, high] = std::minmax_element(
        channels.begin(), channels.end(), [](const TPlannedChannel& a, const TPlannedChannel& b) {
            return a.FrequencyHz < b.FrequencyHz;
        });
    // Channels at 160.0 and 161.0 MHz need 1,000,000 + 20,000 = 1,020,000 Hz.
    const double needed = high->FrequencyHz - low->FrequencyHz + 2.0 * kChannelHalfWidthHz;
    if (needed > UsableWidthHz()) {
        std::string names;
        // Three channels read "1, 2 and 3"; a single channel gives only its number.
        for (std::size_t i = 0; i < channels.size(); ++i)
            names += (i == 0                     ? ""
                      : i + 1 == channels.size() ? " and "
                                                 : ", ") +
                     std::to_string(channels[i].Number);
        return {false, 0.0,
                "SDR: channels " + names + " need " + Width(needed) + " of band; " +
                    std::to_string(int64_t(m_sampleRate)) + " samples/s give " +
                    Width(UsableWidthHz())};
    }

    // The centre may lie anywhere in [first, last] that keeps all channels inside the band;
    // of the places off every channel's DC guard, take the one nearest the middle.
    const double reach = UsableWidthHz() / 2.0 - kChannelHalfWidthHz;
    const double first = high->FrequencyHz - reach;
    const double last = low->FrequencyHz + reach;
    const double middle = std::round((low->FrequencyHz + high->FrequencyHz) / 2.0);
    // The passing centre nearest the middle is the middle itself or an edge of the allowed range
    // or of some channel's guard. These candidates hold all of those edges, and the guard edges
    // pass because Check refuses only distances below the guard. Sorting by distance from the
    // middle makes the first passing candidate the nearest one.
    std::vector<double> candidates{middle, std::ceil(first), std::floor(last)};
    for (const TPlannedChannel& channel : channels) {
        candidates.push_back(channel.FrequencyHz - kDcGuardHz);
        candidates.push_back(channel.FrequencyHz + kDcGuardHz);
    }
    std::sort(candidates.begin(), candidates.end(),
              [middle](double a, double b) { return std::abs(a - middle) < std::abs(b - middle); });
    for (const double candidate : candidates) {
        if (candidate < first || candidate > last)
            continue;
        TChannelPlan plan = Check(channels, candidate);
        if (plan.Ok)
            return plan;
    }
    return {false, 0.0, "SDR: no centre keeps every channel off the DC spike"};
}

} // namespace tarvex::radio
