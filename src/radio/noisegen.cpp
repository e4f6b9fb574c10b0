/*
 * Produces reproducible Gaussian noise. A splitmix64 counter gives 64-bit words, and Uniform turns
 * them into fractions. Next turns each pair of uniforms into two normal samples and hands out the
 * second one on the following call.
 */
#include "radio/noisegen.h"

#include <cmath>
#include <numbers>

namespace tarvex::radio {

TNoiseGenerator::TNoiseGenerator(uint64_t seed) : m_state(seed ^ 0x9E3779B97F4A7C15ull) {}

uint64_t TNoiseGenerator::NextBits()
{
    // splitmix64: small, fast and the same everywhere.
    uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double TNoiseGenerator::Uniform()
{
    // Dropping 11 bits leaves 53, which a double holds exactly; scaling by 2^-53 puts the result
    // in [0, 1) in equal steps.
    return static_cast<double>(NextBits() >> 11) * (1.0 / 9007199254740992.0);
}

float TNoiseGenerator::Next()
{
    if (m_haveSpare) {
        m_haveSpare = false;
        return m_spare;
    }
    // Box-Muller: two independent normal samples from two uniform ones.
    const double u1 = 1.0 - Uniform(); // (0, 1]: the logarithm stays finite
    const double u2 = Uniform();
    const double radius = std::sqrt(-2.0 * std::log(u1));
    const double angle = 2.0 * std::numbers::pi * u2;
    m_spare = static_cast<float>(radius * std::sin(angle));
    m_haveSpare = true;
    return static_cast<float>(radius * std::cos(angle));
}

void TNoiseGenerator::Add(std::span<float> samples, float sigma)
{
    // With a zero sigma, both the samples and the generator state stay untouched.
    if (sigma == 0)
        return;
    for (float& sample : samples)
        sample += sigma * Next();
}

} // namespace tarvex::radio
