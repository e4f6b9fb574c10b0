/*
 * Designs Kaiser-windowed sinc low-pass taps: KaiserBeta sets the window shape from the
 * attenuation, and LowPassTaps normalises the taps to sum to one.
 */
#include "radio/firdesign.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tarvex::radio {

namespace {

double KaiserBeta(double attenuationDb)
{
    if (attenuationDb > 50.0)
        return 0.1102 * (attenuationDb - 8.7);
    if (attenuationDb >= 21.0)
        return 0.5842 * std::pow(attenuationDb - 21.0, 0.4) + 0.07886 * (attenuationDb - 21.0);
    // A beta of zero, used below 21 dB, makes the window rectangular.
    return 0.0;
}

} // namespace

std::vector<float> LowPassTaps(double cutoff, double transition, double attenuationDb)
{
    const double pi = std::numbers::pi;
    int count = int(std::ceil((attenuationDb - 7.95) / (14.36 * transition))) + 1;
    // The count is made odd and at least 3, so middle is a whole tap. For example, 60 dB with
    // transition 0.05 gives ceil(52.05/0.718)+1 = 74, and 74|1 = 75.
    count = std::max(count, 3) | 1;
    const double beta = KaiserBeta(attenuationDb);
    const double middle = (count - 1) / 2.0;
    const double norm = std::cyl_bessel_i(0.0, beta);
    std::vector<double> taps(count);
    double sum = 0.0;
    for (int i = 0; i < count; ++i) {
        const double t = i - middle;
        // At t = 0 this takes the limit of sin(2πct)/(πt), which is 2c.
        const double sinc = t == 0.0 ? 2.0 * cutoff : std::sin(2.0 * pi * cutoff * t) / (pi * t);
        const double ratio = t / middle;
        const double window = std::cyl_bessel_i(0.0, beta * std::sqrt(1.0 - ratio * ratio)) / norm;
        taps[i] = sinc * window;
        sum += taps[i];
    }
    std::vector<float> result(count);
    for (int i = 0; i < count; ++i)
        result[i] = float(taps[i] / sum);
    return result;
}

} // namespace tarvex::radio
