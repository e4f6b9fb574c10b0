#pragma once
// Finds POCSAG transmissions in a stream of soft bits and cuts them into code words: it looks
// for the preamble, then the sync word (tolerating bit errors, in either polarity), then
// passes on the 16 words of each batch for as long as a sync word follows each batch.

#include <array>
#include <cstdint>
#include <span>

namespace tarvex::radio {

struct TFramedWord {
    bool EndOfTransmission = false;      // no word: the transmission ended (or sync was lost)
    int Slot = 0;                        // 0..15 within the batch: the frame is Slot / 2
    uint32_t Bits = 0;                   // hard decisions, polarity corrected, first bit highest
    std::array<float, 32> Reliability{}; // |soft value| of each bit, indexed like Bits
};

class TPocsagFramer {
public:
    static constexpr uint32_t kSync = 0x7CD215D8;
    // Returns the words written to out; out must hold softBits.size() / 32 + 2 entries.
    std::size_t Process(std::span<const float> softBits, std::span<TFramedWord> out);
    static std::size_t MaxWords(std::size_t bits) { return bits / 32 + 2; }
    bool InTransmission() const { return m_state != TState::Hunt; }

private:
    enum class TState { Hunt, Batch, ExpectSync };

    uint64_t m_recent = 0;          // the last 64 hard bits, newest lowest
    std::array<float, 32> m_soft{}; // ring of the last 32 reliabilities
    std::size_t m_softPosition = 0;
    uint64_t m_bitCount = 0;
    uint64_t m_armedUntil = 0; // a preamble was heard: a sync with errors is accepted until
    TState m_state = TState::Hunt;
    bool m_inverted = false;
    int m_bitsInWord = 0;
    int m_slot = 0;
};

} // namespace tarvex::radio
