#include "radio/nco.h"

#include <cmath>
#include <numbers>

namespace tarvex::radio {

void TNco::SetFrequency(double cyclesPerSample)
{
    m_frequency = cyclesPerSample;
    m_step = std::polar(1.0, 2.0 * std::numbers::pi * cyclesPerSample);
}

void TNco::Process(std::span<const TIq> in, std::span<TIq> out)
{
    // A rotating phasor in double precision; its magnitude is put back to one once per block,
    // which keeps rounding from growing without a sine per sample.
    std::complex<double> phasor = m_phasor;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const std::complex<float> p(float(phasor.real()), float(phasor.imag()));
        out[i] = in[i] * p;
        phasor *= m_step;
    }
    m_phasor = phasor / std::abs(phasor);
}

} // namespace tarvex::radio
