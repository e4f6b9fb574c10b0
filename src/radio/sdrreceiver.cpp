/*
 * Converts the dongle's cu8 byte stream to IQ once, in blocks of at most kMaxInput samples. Each
 * block goes to every channel chain that is on, and that chain's audio goes to the sink with the
 * channel index. Retune asks the channel planner for a centre. It then creates, keeps or frees
 * each chain according to whether its frequency is above zero.
 */
#include "radio/sdrreceiver.h"

#include <algorithm>

namespace tarvex::radio {

TSdrReceiver::TSdrReceiver(double sampleRate, TAudioSink sink)
    : m_sampleRate(sampleRate), m_audioRate(TSdrChannel(sampleRate).AudioRate()),
      m_sink(std::move(sink)), m_samples(TSdrChannel::kMaxInput)
{
}

void TSdrReceiver::SetFrequency(int channel, double hz)
{
    if (channel >= 0 && channel < kChannels)
        m_frequencies[channel] = std::max(0.0, hz);
}

TChannelPlan TSdrReceiver::Retune(double fixedCenterHz)
{
    std::vector<TPlannedChannel> planned;
    for (int i = 0; i < kChannels; ++i) {
        if (m_frequencies[i] > 0.0)
            planned.push_back({i + 1, m_frequencies[i]});
    }
    TChannelPlan plan = TChannelPlanner(m_sampleRate).Plan(planned, fixedCenterHz);
    // A plan that does not fit changes neither the centre nor any chain.
    if (!plan.Ok)
        return plan;
    m_center = plan.CenterHz;
    for (int i = 0; i < kChannels; ++i) {
        if (m_frequencies[i] <= 0.0) {
            m_channels[i].reset();
            continue;
        }
        if (!m_channels[i])
            m_channels[i] = std::make_unique<TSdrChannel>(m_sampleRate);
        m_channels[i]->SetOffset(m_frequencies[i] - m_center);
    }
    return plan;
}

void TSdrReceiver::Process(std::span<const uint8_t> bytes)
{
    if (m_oddByte >= 0 && !bytes.empty()) {
        const uint8_t pair[2] = {uint8_t(m_oddByte), bytes.front()};
        m_converter.Process(pair, std::span(m_samples).first(1));
        ProcessSamples(std::span(m_samples).first(1));
        bytes = bytes.subspan(1);
        m_oddByte = -1;
    }
    while (bytes.size() >= 2) {
        const std::size_t count = m_converter.Process(
            bytes.first(std::min(bytes.size(), 2 * m_samples.size())), m_samples);
        ProcessSamples(std::span(m_samples).first(count));
        bytes = bytes.subspan(2 * count);
    }
    if (!bytes.empty())
        m_oddByte = bytes.front();
}

void TSdrReceiver::ProcessSamples(std::span<const TIq> samples)
{
    for (int i = 0; i < kChannels; ++i) {
        if (m_channels[i])
            m_sink(i, m_channels[i]->Process(samples));
    }
}

} // namespace tarvex::radio
