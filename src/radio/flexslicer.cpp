#include "radio/flexslicer.h"

#include <cmath>

namespace tarvex::radio {

namespace {

constexpr double kAlpha = 1.0 / 32; // per symbol: follows drift, not single symbols

} // namespace

float TFlexSlicer::Next(float value)
{
    const double x = value;
    if (!m_started) {
        // Both levels start at the first value; the next ones pull them apart.
        m_high = x;
        m_low = x;
        m_started = true;
    }
    const double middle = 0.5 * (m_high + m_low);
    const double half = 0.5 * (m_high - m_low);
    const double scaled = half > 1e-30 ? (x - middle) / half : 0.0;
    if (!m_fourLevel || std::fabs(scaled) >= kInner) {
        if (x >= middle)
            m_high += kAlpha * (x - m_high);
        else
            m_low += kAlpha * (x - m_low);
    } else {
        // An inner symbol: the outer level on its side lies at three times its distance.
        const double outer = middle + 3 * (x - middle);
        if (x >= middle)
            m_high += kAlpha * (outer - m_high);
        else
            m_low += kAlpha * (outer - m_low);
    }
    return static_cast<float>(scaled);
}

void TFlexSlicer::Process(std::span<const float> in, std::span<float> out)
{
    for (std::size_t i = 0; i < in.size(); ++i)
        out[i] = Next(in[i]);
}

} // namespace tarvex::radio
