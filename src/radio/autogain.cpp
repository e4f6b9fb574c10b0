/*
 * Keeps a running mean square of the input, blends each block into it by the block's length, and
 * multiplies the block by one over the estimate's square root.
 */
#include "radio/autogain.h"

#include <algorithm>
#include <cmath>

namespace tarvex::radio {

namespace {

constexpr double kTimeConstantSeconds = 0.5;
constexpr double kFloor = 1e-20; // silence stays silence instead of dividing by zero

} // namespace

TAutoGain::TAutoGain(double sampleRate) : m_sampleRate(sampleRate) {}

void TAutoGain::Process(std::span<const float> in, std::span<float> out)
{
    if (in.empty())
        return;
    double sum = 0;
    for (const float x : in)
        sum += static_cast<double>(x) * x;
    const double block = sum / static_cast<double>(in.size());
    if (!m_started) {
        m_meanSquare = block;
        m_started = true;
    } else {
        // At 48000 Hz a block of 2400 samples weighs 2400 / 24000 = 0.1; a block of half a second
        // or more replaces the estimate outright.
        const double weight =
            std::min(1.0, static_cast<double>(in.size()) / (kTimeConstantSeconds * m_sampleRate));
        m_meanSquare += weight * (block - m_meanSquare);
    }
    const auto gain = static_cast<float>(1.0 / std::sqrt(std::max(m_meanSquare, kFloor)));
    for (std::size_t i = 0; i < in.size(); ++i)
        out[i] = in[i] * gain;
}

} // namespace tarvex::radio
