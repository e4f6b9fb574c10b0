/*
 * Synthesizes cu8 IQ: each channel keys its bursts by multiplying a running phasor by per-symbol
 * steps fixed in AddChannel. The channels are summed, then seeded Gaussian noise is added and the
 * result is quantized around 127.5. The sample count, burst index and phasor carry across Process
 * calls, so blocks join continuously.
 */
#include "radio/iqgenerator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tarvex::radio {

namespace {
constexpr double kReferenceBandwidthHz = 12500.0;
}

TIqGenerator::TIqGenerator(double sampleRate, double centerHz, double noiseRms, uint64_t seed)
    : m_sampleRate(sampleRate), m_centerHz(centerHz), m_noiseRms(noiseRms), m_noise(seed)
{
}

double TIqGenerator::NoiseForCarrierToNoise(double amplitude, double cnDb, double sampleRate)
{
    // Carrier power A^2 against noise power 2 sigma^2 spread evenly over the sample rate.
    return amplitude *
           std::sqrt(sampleRate / (2.0 * kReferenceBandwidthHz * std::pow(10.0, cnDb / 10.0)));
}

void TIqGenerator::AddChannel(TIqChannelSignal signal)
{
    const double base = signal.FrequencyHz - m_centerHz + signal.OffsetHz;
    const double w = 2.0 * std::numbers::pi / m_sampleRate;
    TChannel channel;
    channel.Signal = std::move(signal);
    channel.Step[0] = std::polar(1.0, w * (base + channel.Signal.DeviationHz));
    channel.Step[1] = std::polar(1.0, w * (base - channel.Signal.DeviationHz));
    // (2s − 3) / 3 gives −1, −1/3, 1/3 and 1 times the deviation for symbols 0 to 3.
    for (int s = 0; s < 4; ++s)
        channel.FourStep[s] =
            std::polar(1.0, w * (base + channel.Signal.DeviationHz * (2 * s - 3) / 3.0));
    m_channels.push_back(std::move(channel));
}

void TIqGenerator::Process(std::span<uint8_t> out)
{
    const std::size_t count = out.size() / 2;
    m_signal.assign(count, {0.0, 0.0});
    std::vector<std::complex<double>>& signal = m_signal;
    for (TChannel& channel : m_channels) {
        const TIqChannelSignal& s = channel.Signal;
        for (std::size_t i = 0; i < count; ++i) {
            const uint64_t n = m_sample + i;
            // Skips the bursts that have ended by this sample; since the bursts are in order, the
            // index only advances.
            while (channel.Burst < s.Bursts.size()) {
                const TIqBurst& burst = s.Bursts[channel.Burst];
                const double end = burst.StartSeconds + double(burst.Bits.size()) / burst.Baud;
                if (double(n) / m_sampleRate < end)
                    break;
                ++channel.Burst;
            }
            if (channel.Burst == s.Bursts.size())
                break;
            const TIqBurst& burst = s.Bursts[channel.Burst];
            const double t = double(n) / m_sampleRate - burst.StartSeconds;
            // Before a burst starts the phasor does not turn and nothing is added, so the channel
            // is silent between bursts.
            if (t < 0.0)
                continue;
            const std::size_t bit = std::min(burst.Bits.size() - 1, std::size_t(t * burst.Baud));
            channel.Phasor *= burst.Levels == 4 ? channel.FourStep[burst.Bits[bit] & 3]
                                                : channel.Step[burst.Bits[bit] ? 1 : 0];
            signal[i] += s.Amplitude * channel.Phasor;
            // Every 1024 samples the magnitude is put back to one, so that rounding cannot grow.
            if ((n & 1023) == 0)
                channel.Phasor /= std::abs(channel.Phasor);
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        const double re = signal[i].real() + m_noiseRms * m_noise.Next();
        const double im = signal[i].imag() + m_noiseRms * m_noise.Next();
        // Maps full scale −1..1 onto 0..255 and clamps whatever the noise pushes past it.
        out[2 * i] = uint8_t(std::clamp(std::lround(127.5 + 127.5 * re), 0L, 255L));
        out[2 * i + 1] = uint8_t(std::clamp(std::lround(127.5 + 127.5 * im), 0L, 255L));
    }
    m_sample += count;
}

} // namespace tarvex::radio
