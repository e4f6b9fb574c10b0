#pragma once
// Chooses the frequency a dongle is tuned to so that every channel falls inside the usable
// part of the received band and none sits on the DC spike at its centre; refuses a channel set
// that does not fit, with a status text that names the channels and the width they need.

#include <string>
#include <vector>

namespace tarvex::radio {

struct TPlannedChannel {
    int Number = 0; // 1..4, for the status texts
    double FrequencyHz = 0.0;
};

struct TChannelPlan {
    bool Ok = false;
    double CenterHz = 0.0;
    std::string Status; // why the set was refused, or where the dongle is tuned
};

class TChannelPlanner {
public:
    // Room each channel needs on either side of its frequency: the FSK tones with their
    // sidebands and the frequency offset that is tolerated.
    static constexpr double kChannelHalfWidthHz = 10000.0;
    // The least distance of a channel from the centre, which keeps its band off the DC spike.
    static constexpr double kDcGuardHz = 12500.0;
    // The part of the sample rate that is usable; the dongle's filters roll off beyond it.
    static constexpr double kUsableFraction = 0.8;

    explicit TChannelPlanner(double sampleRate) : m_sampleRate(sampleRate) {}

    double UsableWidthHz() const { return m_sampleRate * kUsableFraction; }
    // fixedCenterHz 0 chooses the centre; another value is checked.
    TChannelPlan Plan(const std::vector<TPlannedChannel>& channels, double fixedCenterHz) const;

private:
    TChannelPlan Check(const std::vector<TPlannedChannel>& channels, double centerHz) const;

    double m_sampleRate;
};

} // namespace tarvex::radio
