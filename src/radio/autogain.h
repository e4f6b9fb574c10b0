#pragma once
// Scales audio of any level to a mean square of about 1, following slowly (a time constant of
// half a second), so that the decoders after it see the same numbers from a sound card, a
// 16-bit file or a float pipe.

#include <span>

namespace tarvex::radio {

class TAutoGain {
public:
    explicit TAutoGain(double sampleRate);
    // out must be as long as in; in and out may be the same.
    void Process(std::span<const float> in, std::span<float> out);

private:
    double m_sampleRate;
    double m_meanSquare = 0;
    bool m_started = false;
};

} // namespace tarvex::radio
