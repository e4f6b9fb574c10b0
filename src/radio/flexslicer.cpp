#include "radio/flexslicer.h"

#include <algorithm>
#include <cmath>

namespace tarvex::radio {

namespace {

constexpr double kAlpha = 1.0 / 32;      // per symbol: follows drift, not single symbols
constexpr double kSmearStep = 1.0 / 256; // learns in about a block of symbols
constexpr double kMaxSmear = 0.45;

double Nominal(double scaled)
{
    static constexpr double kLevels[4] = {-1.0, -1.0 / 3, 1.0 / 3, 1.0};
    return kLevels[TFlexSlicer::Symbol(static_cast<float>(scaled))];
}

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
    double scaled = half > 1e-30 ? (x - middle) / half : 0.0;
    // The levels follow the values as received, inside frames with the smear taken off.
    double level = x;
    if (m_inFrame) {
        // The received value is about (1 - s)·this + s·previous: take the previous part off,
        // then learn s from what is left over against the decision (least mean squares).
        const double raw = scaled;
        scaled = (raw - m_smear * m_previous) / (1 - m_smear);
        const double decided = m_fourLevel ? Nominal(scaled) : (scaled < 0 ? -1.0 : 1.0);
        const double step = m_previous - decided;
        const double residual = raw - decided - m_smear * step;
        level = x - m_smear * step * half;
        // Only the varied steps of 4-level data tell the smear from the scale; the 2-level
        // dotting of sync 2 would confound them.
        if (m_fourLevel)
            m_smear = std::clamp(m_smear + kSmearStep * residual * step, 0.0, kMaxSmear);
        m_previous = decided;
    } else {
        m_previous = scaled < 0 ? -1.0 : 1.0;
    }
    const bool upper = m_inFrame ? scaled >= 0 : x >= middle;
    if (!m_fourLevel || std::fabs(scaled) >= kInner) {
        if (upper)
            m_high += kAlpha * (level - m_high);
        else
            m_low += kAlpha * (level - m_low);
    } else {
        // An inner symbol: the outer level on its side lies at three times its distance.
        const double outer = middle + 3 * (level - middle);
        if (upper)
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
