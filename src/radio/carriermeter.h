#pragma once
// Measures a channel's signal level and the noise floor under it, and tells whether a carrier
// is on: the level is the mean power over short windows (dB of full scale), the floor follows
// the level down at once and up slowly, and a carrier is a level well above the floor.

#include "radio/iq.h"

#include <span>

namespace tarvex::radio {

class TCarrierMeter {
public:
    explicit TCarrierMeter(double sampleRate);

    void Process(std::span<const TIq> in);

    double LevelDb() const { return m_levelDb; }
    double NoiseFloorDb() const { return m_floorDb; }
    bool Carrier() const { return m_levelDb > m_floorDb + kCarrierMarginDb; }
    // The highest level since the last call of TakePeakDb.
    double TakePeakDb();
    // Whether a carrier was on at any time since the last call: a report once a minute would
    // otherwise tell only the moment it was made, and pages are short.
    bool TakeCarrierHeard();

    static constexpr double kCarrierMarginDb = 3.0;
    static constexpr double kSilenceDb = -150.0;

private:
    void EndWindow();

    double m_floorRisePerWindow;
    std::size_t m_windowLength;
    std::size_t m_count = 0;
    double m_sum = 0.0;
    double m_levelDb = kSilenceDb;
    double m_floorDb = 0.0; // starts high so that the first windows pull it down
    double m_peakDb = kSilenceDb;
    bool m_heard = false;
};

} // namespace tarvex::radio
