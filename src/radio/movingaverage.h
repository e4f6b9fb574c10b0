#pragma once
// The matched filter of a rectangular bit: the mean of the last samples of one bit's length.
// Sampled at the end of a bit it integrates over the whole bit (integrate and dump).

#include <span>
#include <vector>

namespace tarvex::radio {

class TMovingAverage {
public:
    explicit TMovingAverage(int length);
    // out must be as long as in.
    void Process(std::span<const float> in, std::span<float> out);

private:
    std::vector<float> m_history; // ring of the last samples
    std::size_t m_position = 0;
    double m_sum = 0; // double: the running sum must not drift over hours
};

} // namespace tarvex::radio
