#pragma once
// One channel of a dongle's stream, from full-rate IQ to FM audio: a translating decimator
// takes the channel out of the band, a second one brings it to about 32 kHz, a mixer removes
// the estimated frequency offset, the channel filter keeps the FSK tones and the
// discriminator gives audio in which the tones at +-4.5 kHz read +-1. The carrier meter
// watches the filtered channel and lets the offset estimate move only while a carrier is on. Owned
// by the receiver that feeds it; not thread-safe.

#include "radio/carriermeter.h"
#include "radio/firdecimator.h"
#include "radio/fmdiscriminator.h"
#include "radio/iq.h"
#include "radio/nco.h"
#include "radio/offsetestimator.h"

#include <span>
#include <vector>

namespace tarvex::radio {

class TSdrChannel {
public:
    static constexpr double kDeviationHz = 4500.0;
    static constexpr double kMaxOffsetHz = 4000.0;
    static constexpr std::size_t kMaxInput = 16384; // inputs per Process call

    explicit TSdrChannel(double sampleRate);

    // The channel's frequency minus the frequency the dongle is tuned to. Keeps the offset
    // estimate, which belongs to the transmitter and the dongle, not to the tuning.
    void SetOffset(double hz);
    double Offset() const { return m_offset; }
    // Off: the offset estimate stays at zero (for comparing).
    void SetOffsetCorrection(bool on) { m_correct = on; }

    double AudioRate() const { return m_audioRate; }
    double OffsetEstimateHz() const { return m_estimator.EstimateHz(); }
    TCarrierMeter& Level() { return m_level; }

    // Processes up to kMaxInput samples; the audio is valid until the next call.
    std::span<const float> Process(std::span<const TIq> in);

private:
    double m_sampleRate;
    double m_offset = 0.0;
    bool m_correct = true;
    TFirDecimator m_first;
    TFirDecimator m_second;
    double m_audioRate;
    TNco m_mixer;
    TOffsetEstimator m_estimator;
    TFirDecimator m_channelFilter;
    TCarrierMeter m_level;
    TFmDiscriminator m_discriminator;
    std::vector<TIq> m_stage1, m_stage2, m_filtered;
    std::vector<float> m_audio;
};

} // namespace tarvex::radio
