#pragma once
// A numerically controlled oscillator used as a mixer: multiplies complex samples by
// exp(j 2 pi f n), f in cycles per sample. The phase runs on from block to block and across
// changes of frequency, so that a retune makes no phase jump.

#include "radio/iq.h"

#include <span>

namespace tarvex::radio {

class TNco {
public:
    explicit TNco(double cyclesPerSample = 0.0) { SetFrequency(cyclesPerSample); }

    void SetFrequency(double cyclesPerSample);
    double Frequency() const { return m_frequency; }

    // out[i] = in[i] * exp(j phase); out may be in. Sizes must match.
    void Process(std::span<const TIq> in, std::span<TIq> out);

private:
    double m_frequency = 0.0;
    std::complex<double> m_step{1.0, 0.0};
    std::complex<double> m_phasor{1.0, 0.0};
};

} // namespace tarvex::radio
