/*
 * Pushes audio through the chain in chunks: matched filter, then clock recovery into symbol
 * strobes, then the framer, whose frame callback hands each frame to the assembler. The time of
 * the signal comes from the count of samples taken, and fragment expiry runs after every chunk.
 */
#include "radio/flexdecoder.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tarvex::radio {

TFlexDecoder::TFlexDecoder(double sampleRate, int symbolRate, TCharset charset, TPageSink sink)
    : m_filter(static_cast<int>(std::lround(sampleRate / symbolRate))),
      m_clock(sampleRate, symbolRate), m_assembler(charset, std::move(sink)),
      m_framer(symbolRate,
               [this](const TFlexRawFrame& frame) {
                   // m_samples is advanced before the framer runs, so a frame is stamped with the
                   // time at the end of the chunk in which it completed.
                   m_assembler.Process(frame, static_cast<double>(m_samples) / m_sampleRate);
               }),
      m_filtered(kMaxChunk), m_symbols(TClockRecovery::MaxBits(kMaxChunk, sampleRate, symbolRate)),
      m_sampleRate(sampleRate)
{
}

TDecoderCounts TFlexDecoder::Counts() const
{
    TDecoderCounts counts = m_assembler.Counts();
    counts.Unshown = m_assembler.FlexCounts().Secure + m_assembler.FlexCounts().Unknown;
    return counts;
}

void TFlexDecoder::Process(std::span<const float> audio)
{
    while (!audio.empty()) {
        // At most kMaxChunk samples at a time, so the work buffers sized in the constructor are
        // never exceeded.
        const std::size_t n = std::min(audio.size(), kMaxChunk);
        const std::span<float> filtered(m_filtered.data(), n);
        m_filter.Process(audio.first(n), filtered);
        const std::size_t symbols = m_clock.Process(filtered, m_symbols);
        m_samples += static_cast<int64_t>(n);
        m_framer.Process(std::span<const float>(m_symbols.data(), symbols));
        // Expiry uses the same end-of-chunk time that the frames of this chunk were stamped with.
        m_assembler.Expire(static_cast<double>(m_samples) / m_sampleRate);
        audio = audio.subspan(n);
    }
}

} // namespace tarvex::radio
