#pragma once
// Up to four channels from one dongle stream: the cu8 bytes are converted once and each
// switched-on channel takes its part out of them (see TSdrChannel). The channel plan sets the
// offsets; a retune changes them between two blocks, without a restart. Owned by the thread
// that reads the stream.

#include "radio/channelplanner.h"
#include "radio/cu8converter.h"
#include "radio/sdrchannel.h"

#include <array>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace tarvex::radio {

class TSdrReceiver {
public:
    static constexpr int kChannels = 4;
    // The audio of channel 0..3, about 32 kHz (TSdrChannel::AudioRate).
    using TAudioSink = std::function<void(int channel, std::span<const float> audio)>;

    TSdrReceiver(double sampleRate, TAudioSink sink);

    double SampleRate() const { return m_sampleRate; }
    double AudioRate() const { return m_audioRate; }

    // The frequency of channel 0..3, 0 for off.
    void SetFrequency(int channel, double hz);
    double Frequency(int channel) const { return m_frequencies[channel]; }
    // Plans the centre for the channels that are on (fixedCenterHz 0: automatic) and, when
    // the plan fits, sets every channel's offset from it.
    TChannelPlan Retune(double fixedCenterHz);
    double CenterHz() const { return m_center; }

    // Converts and processes cu8 bytes (an odd trailing byte is kept for the next call).
    void Process(std::span<const uint8_t> bytes);

    // The channel's chain while it is on, else null.
    TSdrChannel* Channel(int channel) { return m_channels[channel].get(); }

private:
    void ProcessSamples(std::span<const TIq> samples);

    double m_sampleRate;
    double m_audioRate;
    TAudioSink m_sink;
    TCu8Converter m_converter;
    std::array<double, kChannels> m_frequencies{};
    std::array<std::unique_ptr<TSdrChannel>, kChannels> m_channels;
    double m_center = 0.0;
    std::vector<TIq> m_samples;
    int m_oddByte = -1; // the I byte of a sample whose Q byte has not come yet
};

} // namespace tarvex::radio
