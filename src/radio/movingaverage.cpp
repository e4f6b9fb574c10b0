/*
 * Keeps a running sum over a ring of the last samples (at least one) and swaps out the oldest as
 * each sample arrives. The ring starts at zero, so the first outputs ramp up.
 */
#include "radio/movingaverage.h"

#include <algorithm>

namespace tarvex::radio {

TMovingAverage::TMovingAverage(int length)
    : m_history(static_cast<std::size_t>(std::max(1, length)))
{
}

void TMovingAverage::Process(std::span<const float> in, std::span<float> out)
{
    const double scale = 1.0 / static_cast<double>(m_history.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        m_sum += in[i] - m_history[m_position];
        m_history[m_position] = in[i];
        if (++m_position == m_history.size())
            m_position = 0;
        out[i] = static_cast<float>(m_sum * scale);
    }
}

} // namespace tarvex::radio
