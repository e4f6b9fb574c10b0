#pragma once
// A seeded generator of what a dongle receives: 2-FSK bursts (bit 1 at minus the deviation,
// as paging transmitters send it) or 4-FSK ones (FLEX: the inner tones at a third of the
// deviation) on several channels, each with its own frequency offset, in
// white Gaussian noise, written as cu8. For tests and benchmarks; runs repeat for a seed.

#include "radio/noisegen.h"
#include <complex>

#include <cstdint>
#include <span>
#include <vector>

namespace tarvex::radio {

struct TIqBurst {
    double StartSeconds = 0.0;
    int Baud = 1200;           // symbols per second
    std::vector<uint8_t> Bits; // one bit per element, 0 or 1; with four levels a symbol 0..3
    int Levels = 2;            // 4: symbol 0 at minus the deviation, 3 at plus
};

struct TIqChannelSignal {
    double FrequencyHz = 0.0; // the channel's nominal frequency
    double OffsetHz = 0.0;    // the transmitter's error
    double Amplitude = 0.05;  // of the carrier, in full scale units
    double DeviationHz = 4500.0;
    std::vector<TIqBurst> Bursts; // in order of start, not overlapping
};

class TIqGenerator {
public:
    // noiseRms: the standard deviation of each of I and Q, in full scale units.
    TIqGenerator(double sampleRate, double centerHz, double noiseRms, uint64_t seed);

    // The per-component noise that gives a carrier-to-noise ratio in 12.5 kHz.
    static double NoiseForCarrierToNoise(double amplitude, double cnDb, double sampleRate);

    void AddChannel(TIqChannelSignal signal);
    // Writes the next out.size() / 2 samples.
    void Process(std::span<uint8_t> out);
    double Seconds() const { return double(m_sample) / m_sampleRate; }

private:
    struct TChannel {
        TIqChannelSignal Signal;
        std::size_t Burst = 0;
        std::complex<double> Phasor{1.0, 0.0};
        std::complex<double> Step[2];     // per sample, for bit 0 and bit 1
        std::complex<double> FourStep[4]; // per sample, for the 4-level symbols
    };

    double m_sampleRate;
    double m_centerHz;
    double m_noiseRms;
    TNoiseGenerator m_noise;
    uint64_t m_sample = 0;
    std::vector<TChannel> m_channels;
    std::vector<std::complex<double>> m_signal;
};

} // namespace tarvex::radio
