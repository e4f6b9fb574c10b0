#include "radio/levelmeter.h"

#include <cmath>

namespace tarvex::radio {

void TLevelMeter::Process(std::span<const float> in)
{
    for (const float x : in) {
        m_peak = std::fmax(m_peak, std::fabs(x));
        const double step = static_cast<double>(x) - m_previous;
        m_sum += step * step;
        m_previous = x;
    }
    m_count += static_cast<double>(in.size());
}

float TLevelMeter::Noise() const
{
    // The difference of two independent samples has twice the variance of one.
    return m_count > 0 ? static_cast<float>(std::sqrt(m_sum / m_count / 2)) : 0.0f;
}

void TLevelMeter::Reset()
{
    m_peak = 0;
    m_sum = 0;
    m_count = 0;
}

} // namespace tarvex::radio
