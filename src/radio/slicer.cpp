/*
 * Compares each sample with the midpoint of two tracked levels and moves only the level on the
 * sample's side toward it by kAlpha. The output is the distance from the midpoint in units of half
 * the spread.
 */
#include "radio/slicer.h"

#include <cmath>

namespace tarvex::radio {

namespace {

constexpr double kAlpha = 1.0 / 32; // per bit: follows slow drift, not single bits

} // namespace

void TSlicer::Process(std::span<const float> in, std::span<float> out)
{
    for (std::size_t i = 0; i < in.size(); ++i) {
        const double x = in[i];
        if (!m_started) {
            m_high = std::fabs(x);
            m_low = -std::fabs(x);
            m_started = true;
        }
        const double middle = 0.5 * (m_high + m_low);
        const double half = 0.5 * (m_high - m_low);
        if (x >= middle)
            m_high += kAlpha * (x - m_high);
        else
            m_low += kAlpha * (x - m_low);
        out[i] = half > 1e-30 ? static_cast<float>((x - middle) / half) : 0.0f;
    }
}

} // namespace tarvex::radio
