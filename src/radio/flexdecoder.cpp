#include "radio/flexdecoder.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tarvex::radio {

TFlexDecoder::TFlexDecoder(double sampleRate, int symbolRate, TCharset charset, TPageSink sink)
    : m_filter(static_cast<int>(std::lround(sampleRate / symbolRate))),
      m_clock(sampleRate, symbolRate), m_assembler(charset, std::move(sink)),
      m_framer(symbolRate, [this](const TFlexRawFrame& frame) { m_assembler.Process(frame); }),
      m_filtered(kMaxChunk), m_symbols(TClockRecovery::MaxBits(kMaxChunk, sampleRate, symbolRate))
{
}

void TFlexDecoder::Process(std::span<const float> audio)
{
    while (!audio.empty()) {
        const std::size_t n = std::min(audio.size(), kMaxChunk);
        const std::span<float> filtered(m_filtered.data(), n);
        m_filter.Process(audio.first(n), filtered);
        const std::size_t symbols = m_clock.Process(filtered, m_symbols);
        m_framer.Process(std::span<const float>(m_symbols.data(), symbols));
        audio = audio.subspan(n);
    }
}

} // namespace tarvex::radio
