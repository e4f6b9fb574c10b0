#pragma once
// Bit clock recovery on the matched filter's output: a Gardner timing detector drives a
// second-order loop that follows the phase and a bit-rate error of a few percent. One value
// per bit comes out, taken at the end of the bit where the integration is complete.

#include <span>

namespace tarvex::radio {

class TClockRecovery {
public:
    TClockRecovery(double sampleRate, double baud);
    // Returns how many bit values it wrote to out; out must hold in.size() / samples per bit
    // + 2 values.
    std::size_t Process(std::span<const float> in, std::span<float> out);
    // The bit-rate error the loop follows now, relative (0.01: 1% fast).
    double RateError() const;
    static std::size_t MaxBits(std::size_t samples, double sampleRate, double baud);

private:
    double m_step;         // bits per sample at the nominal rate
    double m_phase = 0;    // position within the bit, 0..1
    double m_rate = 0;     // correction of the phase per bit, from the loop's integrator
    float m_previous = 0;  // the last input sample, for interpolation
    float m_middle = 0;    // the value half a bit before the coming strobe
    float m_last = 0;      // the last strobe
    double m_mean = 0;     // slow mean of the strobes: the DC offset
    double m_power = 1e-6; // slow mean square of the strobes about m_mean
};

} // namespace tarvex::radio
