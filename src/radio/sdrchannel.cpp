#include "radio/sdrchannel.h"

#include "radio/firdesign.h"

#include <algorithm>
#include <cmath>

namespace tarvex::radio {

namespace {

constexpr double kFirstRate = 128000.0; // highest rate after the first decimator
constexpr int kSecondDecimation = 4;
constexpr double kPassHz = 10000.0; // the channel and its offset
constexpr double kChannelPassHz = 6500.0;
constexpr double kChannelStopHz = 9500.0;
constexpr double kAttenuationDb = 60.0;
constexpr double kOffsetTimeConstant = 0.5;

int FirstDecimation(double sampleRate)
{
    return std::max(1, int(std::ceil(sampleRate / kFirstRate)));
}

// Stops only what would fold into the pass band at the output rate: what folds elsewhere the
// next stage removes.
std::vector<float> StageTaps(double inputRate, double outputRate)
{
    const double stop = outputRate - kPassHz;
    return LowPassTaps((kPassHz + stop) / 2.0 / inputRate, (stop - kPassHz) / inputRate,
                       kAttenuationDb);
}

} // namespace

TSdrChannel::TSdrChannel(double sampleRate)
    : m_sampleRate(sampleRate),
      m_first(StageTaps(sampleRate, sampleRate / FirstDecimation(sampleRate)),
              FirstDecimation(sampleRate)),
      m_second(StageTaps(sampleRate / FirstDecimation(sampleRate),
                         sampleRate / FirstDecimation(sampleRate) / kSecondDecimation),
               kSecondDecimation),
      m_audioRate(sampleRate / FirstDecimation(sampleRate) / kSecondDecimation),
      m_estimator(m_audioRate, kMaxOffsetHz, kOffsetTimeConstant),
      m_channelFilter(LowPassTaps((kChannelPassHz + kChannelStopHz) / 2.0 / m_audioRate,
                                  (kChannelStopHz - kChannelPassHz) / m_audioRate, kAttenuationDb),
                      1),
      m_level(m_audioRate), m_discriminator(m_audioRate, kDeviationHz)
{
    m_stage1.resize(m_first.MaxOutput(kMaxInput));
    m_stage2.resize(m_second.MaxOutput(m_stage1.size()));
    m_filtered.resize(m_stage2.size() + 1);
    m_audio.resize(m_filtered.size());
}

void TSdrChannel::SetOffset(double hz)
{
    m_offset = hz;
    m_first.SetShift(hz / m_sampleRate);
}

std::span<const float> TSdrChannel::Process(std::span<const TIq> in)
{
    in = in.first(std::min(in.size(), kMaxInput));
    const std::size_t n1 = m_first.Process(in, m_stage1);
    const std::size_t n2 = m_second.Process(std::span(m_stage1).first(n1), m_stage2);
    const std::span<TIq> stage2 = std::span(m_stage2).first(n2);
    m_mixer.Process(stage2, stage2);
    const std::size_t n3 = m_channelFilter.Process(stage2, m_filtered);
    const std::span<const TIq> filtered = std::span(m_filtered).first(n3);
    m_level.Process(filtered);
    // Measured behind the channel filter, whose noise is centred on the channel, and only
    // while a carrier is on: noise alone would make the estimate wander.
    if (m_correct && m_level.Carrier())
        m_mixer.SetFrequency(-m_estimator.Process(filtered) / m_audioRate);
    m_discriminator.Process(filtered, std::span(m_audio).first(n3));
    return std::span<const float>(m_audio).first(n3);
}

} // namespace tarvex::radio
