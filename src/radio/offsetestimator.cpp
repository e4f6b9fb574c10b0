/*
 * Moves a clamped offset estimate by a fraction of the phase of each block's summed lag-one
 * products. The last sample of each block is kept, so the next block's first product spans the
 * join. Reset zeroes it, so the first product after a reset adds nothing.
 */
#include "radio/offsetestimator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tarvex::radio {

TOffsetEstimator::TOffsetEstimator(double sampleRate, double maxOffsetHz, double timeConstant)
    : m_sampleRate(sampleRate), m_maxOffset(maxOffsetHz), m_timeConstant(timeConstant)
{
}

void TOffsetEstimator::Reset()
{
    m_estimate = 0.0;
    m_previous = TIq(0.0f, 0.0f);
}

double TOffsetEstimator::Process(std::span<const TIq> in)
{
    if (in.empty())
        return m_estimate;
    std::complex<double> sum(0.0, 0.0);
    TIq previous = m_previous;
    for (const TIq sample : in) {
        const TIq product = sample * std::conj(previous);
        sum += std::complex<double>(product.real(), product.imag());
        previous = sample;
    }
    m_previous = previous;
    // A silent block has no phase, so the estimate stays as it was.
    if (std::abs(sum) == 0.0)
        return m_estimate;
    // Turns phase per sample into Hz: at 16000 samples/s an angle of pi/8 is 1000 Hz.
    const double remaining = std::arg(sum) * m_sampleRate / (2.0 * std::numbers::pi);
    // A 160-sample block with a 0.5 s constant gives a gain of 0.02, so a 1000 Hz error moves the
    // estimate 20 Hz.
    const double gain = std::min(1.0, double(in.size()) / m_sampleRate / m_timeConstant);
    m_estimate = std::clamp(m_estimate + gain * remaining, -m_maxOffset, m_maxOffset);
    return m_estimate;
}

} // namespace tarvex::radio
