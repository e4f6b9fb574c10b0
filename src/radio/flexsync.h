#pragma once
// Finds sync 1 of a FLEX frame in a stream of scaled symbols: the speed's code, the marker,
// the B word and the inverted code (64 bits at 1600 bit/s), each part allowed a few bit
// errors, in either polarity. At 3200 symbols per second every sync bit lasts two symbols
// and is taken as their sum; the two ways of pairing the symbols may both match, one symbol
// apart, and the one whose bits stand out more clearly (not straddling bit edges) is taken.

#include "radio/flexcode.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

namespace tarvex::radio {

struct TFlexSyncMatch {
    TFlexSpeed Speed = TFlexSpeed::F1600_2;
    bool Inverted = false; // the signal arrives with the opposite polarity
    int Errors = 0;        // bits of the 64 that differed
    int Late = 0;          // symbols taken after the sync's last one before the match came out
};

class TFlexSyncSearch {
public:
    // Errors allowed in each 32-bit half: few enough that five minutes of noise give no
    // match to speak of, enough for sync to survive the noise that the code words survive.
    static constexpr int kMaxErrorsPerHalf = 4;

    // symbolsPerBit: 1 at 1600 symbols per second, 2 at 3200.
    explicit TFlexSyncSearch(int symbolsPerBit);
    // Takes the next symbol; a match ends at this symbol (the last bit of the inverted code).
    std::optional<TFlexSyncMatch> Next(float scaled);
    // A match of the 64 bits (the first bit on air highest) to any speed, in either polarity.
    static std::optional<TFlexSyncMatch> Match(uint64_t bits);

private:
    float Clarity() const; // the mean magnitude of the latest 64 bits of the newest pairing

    static constexpr int kHistory = 128;
    int m_symbolsPerBit;
    std::array<float, kHistory> m_history{}; // the latest symbols, a ring
    int m_newest = 0;
    std::optional<TFlexSyncMatch> m_held; // a match waiting one symbol for a better pairing
    float m_heldClarity = 0;
    int m_position = 0;                    // symbols taken, modulo symbolsPerBit
    float m_previous = 0;                  // the symbol before, for two-symbol bits
    std::array<uint64_t, 2> m_registers{}; // per symbol alignment: the latest 64 bits
};

} // namespace tarvex::radio
