/*
 * Turns IQ samples into instantaneous frequency: each output is the phase step from the previous
 * sample, scaled so that fullScaleHz gives 1. The last sample carries across blocks.
 */
#include "radio/fmdiscriminator.h"

#include <cmath>
#include <numbers>

namespace tarvex::radio {

TFmDiscriminator::TFmDiscriminator(double sampleRate, double fullScaleHz)
    : m_scale(float(sampleRate / (2.0 * std::numbers::pi * fullScaleHz)))
{
}

void TFmDiscriminator::Process(std::span<const TIq> in, std::span<float> out)
{
    TIq previous = m_previous;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const TIq product = in[i] * std::conj(previous);
        out[i] = m_scale * std::atan2(product.imag(), product.real());
        previous = in[i];
    }
    m_previous = previous;
}

} // namespace tarvex::radio
