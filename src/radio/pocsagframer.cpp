#include "radio/pocsagframer.h"

#include <bit>
#include <cmath>

namespace tarvex::radio {

namespace {

// A preamble: 64 alternating bits with few errors. Pure noise matches this about once in
// 10^11 bits, so it is what opens the door for a sync word with errors.
constexpr int kPreambleErrors = 8;
// A sync word after a preamble, or one batch after the last: a random word matches with up to
// 3 errors once in 10^6 tries, and needs a preamble before it besides.
constexpr int kSyncErrors = 3;
// A sync word exactly where the last batch ends may carry more errors.
constexpr int kNextSyncErrors = 6;
constexpr uint64_t kArmedBits = 800;
// After a lost sync word: long enough to find it again after a clock slip of a few bits.
constexpr uint64_t kSlipBits = 40;

} // namespace

std::size_t TPocsagFramer::Process(std::span<const float> softBits, std::span<TFramedWord> out)
{
    std::size_t count = 0;
    const auto emit = [&](const TFramedWord& word) {
        if (count < out.size())
            out[count++] = word;
    };
    for (const float soft : softBits) {
        ++m_bitCount;
        m_recent = m_recent << 1 | (soft > 0 ? 1u : 0u);
        m_soft[m_softPosition] = std::fabs(soft);
        m_softPosition = (m_softPosition + 1) % 32;
        const auto last32 = static_cast<uint32_t>(m_recent);

        if (m_state == TState::Hunt) {
            const int alternating = std::popcount(m_recent ^ 0xAAAAAAAAAAAAAAAAull);
            if (m_bitCount >= 64 &&
                (alternating <= kPreambleErrors || 64 - alternating <= kPreambleErrors))
                m_armedUntil = m_bitCount + kArmedBits;
            const int errors = std::popcount(last32 ^ kSync);
            const int invertedErrors = 32 - errors;
            const int allowed = m_bitCount <= m_armedUntil ? kSyncErrors : 0;
            if (errors <= allowed || invertedErrors <= allowed) {
                m_inverted = invertedErrors < errors;
                m_state = TState::Batch;
                m_bitsInWord = 0;
                m_slot = 0;
            }
            continue;
        }
        if (++m_bitsInWord < 32)
            continue;
        m_bitsInWord = 0;
        const uint32_t word = m_inverted ? ~last32 : last32;
        if (m_state == TState::ExpectSync) {
            if (std::popcount(word ^ kSync) <= kNextSyncErrors) {
                m_state = TState::Batch;
                m_slot = 0;
            } else {
                // The transmission ended, or the clock slipped: a sync word close by is still
                // taken with a few errors.
                emit(TFramedWord{.EndOfTransmission = true});
                m_state = TState::Hunt;
                m_armedUntil = m_bitCount + kSlipBits;
            }
            continue;
        }
        TFramedWord framed;
        framed.Slot = m_slot;
        framed.Bits = word;
        // m_soft's oldest entry is the word's first bit (bit 31).
        for (int i = 0; i < 32; ++i)
            framed.Reliability[31 - i] = m_soft[(m_softPosition + i) % 32];
        emit(framed);
        if (++m_slot == 16)
            m_state = TState::ExpectSync;
    }
    return count;
}

} // namespace tarvex::radio
