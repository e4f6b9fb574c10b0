/*
 * Runs audio through the chain in chunks of at most kMaxChunk samples, so the work buffers sized
 * in the constructor always suffice. Each stage keeps its own state across chunks and calls.
 */
#include "radio/pocsagdecoder.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tarvex::radio {

// The moving average spans one bit, rounded: 22050 samples/s at 1200 baud is 18.375, so 18
// samples. m_soft and m_words are sized from m_bits, which relies on m_bits being declared before
// them.
TPocsagDecoder::TPocsagDecoder(double sampleRate, int baud, TCharset charset, TPageSink sink)
    : m_baud(baud), m_filter(static_cast<int>(std::lround(sampleRate / baud))),
      m_clock(sampleRate, baud), m_assembler(baud, charset, std::move(sink)), m_filtered(kMaxChunk),
      m_bits(TClockRecovery::MaxBits(kMaxChunk, sampleRate, baud)), m_soft(m_bits.size()),
      m_words(TPocsagFramer::MaxWords(m_bits.size()))
{
}

void TPocsagDecoder::Process(std::span<const float> audio)
{
    while (!audio.empty()) {
        const std::size_t n = std::min(audio.size(), kMaxChunk);
        const std::span<float> filtered(m_filtered.data(), n);
        m_filter.Process(audio.first(n), filtered);
        const std::size_t bits = m_clock.Process(filtered, m_bits);
        const std::span<float> soft(m_soft.data(), bits);
        m_slicer.Process(std::span<const float>(m_bits.data(), bits), soft);
        // m_words holds MaxWords of the bit buffer's size, which covers what the framer may write
        // for any chunk.
        const std::size_t words = m_framer.Process(soft, m_words);
        m_assembler.Process(std::span<const TFramedWord>(m_words.data(), words));
        audio = audio.subspan(n);
    }
}

} // namespace tarvex::radio
