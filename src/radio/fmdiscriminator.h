#pragma once
// The quadrature FM discriminator: the phase step between neighbouring samples, as a
// frequency in units of a full-scale deviation (a tone at +fullScaleHz gives 1).

#include "radio/iq.h"

#include <span>

namespace tarvex::radio {

class TFmDiscriminator {
public:
    TFmDiscriminator(double sampleRate, double fullScaleHz);

    // One output per input; sizes must match.
    void Process(std::span<const TIq> in, std::span<float> out);

private:
    float m_scale;
    TIq m_previous{0.0f, 0.0f};
};

} // namespace tarvex::radio
