#include "radio/clockrecovery.h"

#include <algorithm>
#include <cmath>

namespace tarvex::radio {

namespace {

// Loop gains per bit: narrow enough to ride out noise near the sensitivity limit, wide enough
// to lock within the 576-bit preamble and follow a bit rate 2% off.
constexpr double kPhaseGain = 0.025;
constexpr double kRateGain = 0.0004;
constexpr double kMaxRate = 0.03;
constexpr double kLevelAlpha = 1.0 / 64;

} // namespace

TClockRecovery::TClockRecovery(double sampleRate, double baud) : m_step(baud / sampleRate) {}

double TClockRecovery::RateError() const
{
    return m_rate;
}

std::size_t TClockRecovery::MaxBits(std::size_t samples, double sampleRate, double baud)
{
    return static_cast<std::size_t>(static_cast<double>(samples) * baud / sampleRate *
                                    (1 + kMaxRate)) +
           2;
}

std::size_t TClockRecovery::Process(std::span<const float> in, std::span<float> out)
{
    std::size_t count = 0;
    for (const float x : in) {
        const double before = m_phase;
        m_phase += m_step;
        if (before < 0.5 && m_phase >= 0.5) {
            const double f = (0.5 - before) / m_step;
            m_middle = static_cast<float>(m_previous + f * (x - m_previous));
        }
        if (m_phase >= 1.0) {
            const double f = (1.0 - before) / m_step;
            const auto strobe = static_cast<float>(m_previous + f * (x - m_previous));
            if (count < out.size())
                out[count++] = strobe;
            // Gardner: the middle value is zero at a transition sampled on time; late strobes
            // see it take the sign of the new bit.
            const double centred = strobe - m_mean;
            m_mean += kLevelAlpha * (strobe - m_mean);
            m_power += kLevelAlpha * (centred * centred - m_power);
            double error = (strobe - m_last) * (m_middle - m_mean) / (2 * m_power + 1e-30);
            error = std::clamp(error, -1.0, 1.0);
            m_rate = std::clamp(m_rate + kRateGain * error, -kMaxRate, kMaxRate);
            m_phase += kPhaseGain * error + m_rate;
            m_phase -= 1.0;
            // The loop may push the phase across the middle already: keep it in range.
            m_phase = std::clamp(m_phase, -0.5, 0.49);
            m_last = strobe;
        }
        m_previous = x;
    }
    return count;
}

} // namespace tarvex::radio
