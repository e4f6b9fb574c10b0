#pragma once
// Estimates the carrier's frequency offset (transmitter or dongle error) from the phase of the
// signal's lag-one autocorrelation, which gives the power-weighted centre frequency. It runs in
// a loop: the caller mixes by minus the estimate before passing the samples in, so what is
// measured is the remaining error and noise (whose centre is zero) only slows the loop down.

#include "radio/iq.h"

#include <span>

namespace tarvex::radio {

class TOffsetEstimator {
public:
    // maxOffsetHz bounds the estimate; timeConstant (seconds) sets how fast it follows.
    TOffsetEstimator(double sampleRate, double maxOffsetHz, double timeConstant);

    // Measures the remaining offset of in and moves the estimate; returns it in Hz.
    double Process(std::span<const TIq> in);
    double EstimateHz() const { return m_estimate; }
    void Reset();

private:
    double m_sampleRate;
    double m_maxOffset;
    double m_timeConstant;
    double m_estimate = 0.0;
    TIq m_previous{0.0f, 0.0f};
};

} // namespace tarvex::radio
