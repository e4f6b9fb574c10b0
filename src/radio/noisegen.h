#pragma once
// Seeded white Gaussian noise for generated test and benchmark signals: the same seed gives
// the same noise on every machine (no library distribution whose output may differ).

#include <cstdint>
#include <span>

namespace tarvex::radio {

class TNoiseGenerator {
public:
    explicit TNoiseGenerator(uint64_t seed);
    // One sample of zero mean and standard deviation 1.
    float Next();
    // Adds noise of standard deviation sigma to every sample.
    void Add(std::span<float> samples, float sigma);
    // A uniformly distributed number in [0, 1).
    double Uniform();

private:
    uint64_t NextBits();

    uint64_t m_state;
    bool m_haveSpare = false;
    float m_spare = 0;
};

} // namespace tarvex::radio
