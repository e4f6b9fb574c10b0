#pragma once
// The level of the incoming audio, for the operator: the peak, and an estimate of the noise
// taken from the difference of neighbouring samples (the paging signal itself changes slowly
// from sample to sample, white noise does not).

#include <span>

namespace tarvex::radio {

class TLevelMeter {
public:
    void Process(std::span<const float> in);
    float Peak() const { return m_peak; }
    float Noise() const; // standard deviation of white noise, in the input's units
    void Reset();

private:
    float m_peak = 0;
    float m_previous = 0;
    double m_sum = 0;
    double m_count = 0;
};

} // namespace tarvex::radio
