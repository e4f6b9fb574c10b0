/*
 * Measures each block of audio, normalises it and hands the same normalised samples to every
 * POCSAG and FLEX decoder built here, then sums those decoders' counts into one set of statistics.
 * Process cuts the input into chunks of at most kMaxChunk samples, the size of m_normalised, so
 * that buffer always holds a whole chunk.
 */
#include "radio/audiodecoder.h"

#include "radio/flexdecoder.h"
#include "radio/pocsagdecoder.h"

#include <stdexcept>

namespace tarvex::radio {

TAudioDecoder::TAudioDecoder(double sampleRate, TCharset charset, TPageSink sink)
    : m_sampleRate(sampleRate), m_gain(sampleRate), m_normalised(TProtocolDecoder::kMaxChunk)
{
    // The negated form also refuses a NaN sample rate, since every comparison with NaN is false.
    if (!(sampleRate >= kMinSampleRate && sampleRate <= kMaxSampleRate))
        throw std::invalid_argument("sample rate out of range");
    for (const int baud : {512, 1200, 2400})
        m_decoders.push_back(std::make_unique<TPocsagDecoder>(sampleRate, baud, charset, sink));
    // FLEX at both symbol rates: 1600 (1600/2, 3200/4) and 3200 (3200/2, 6400/4).
    for (const int symbolRate : {1600, 3200})
        m_decoders.push_back(std::make_unique<TFlexDecoder>(sampleRate, symbolRate, charset, sink));
}

TAudioDecoder::~TAudioDecoder() = default;

void TAudioDecoder::Process(std::span<const float> samples)
{
    while (!samples.empty()) {
        // A block of two and a half chunk lengths runs as two full chunks and then one half chunk.
        const std::size_t n = std::min(samples.size(), TProtocolDecoder::kMaxChunk);
        const std::span<const float> chunk = samples.first(n);
        // The meter sees the chunk before the gain, so peak and noise stay in the input's units.
        m_meter.Process(chunk);
        const std::span<float> normalised(m_normalised.data(), n);
        m_gain.Process(chunk, normalised);
        for (const auto& decoder : m_decoders)
            decoder->Process(normalised);
        samples = samples.subspan(n);
    }
}

void TAudioDecoder::Flush()
{
    for (const auto& decoder : m_decoders)
        decoder->Flush();
}

TAudioStats TAudioDecoder::Stats() const
{
    TAudioStats stats;
    stats.Peak = m_meter.Peak();
    stats.Noise = m_meter.Noise();
    for (const auto& decoder : m_decoders) {
        const TDecoderCounts counts = decoder->Counts();
        stats.Pages += counts.Pages;
        stats.CorrectedWords += counts.CorrectedWords;
        stats.DamagedPages += counts.DamagedPages;
        (decoder->Protocol() == TProtocol::Flex ? stats.FlexPages : stats.PocsagPages) +=
            counts.Pages;
        stats.Unshown += counts.Unshown;
    }
    return stats;
}

void TAudioDecoder::ResetLevel()
{
    m_meter.Reset();
}

} // namespace tarvex::radio
