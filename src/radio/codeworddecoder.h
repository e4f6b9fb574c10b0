#pragma once
// Corrects received code words with the BCH(31,21) code, using the bits' reliabilities: when
// the algebraic decoder gives up, it tries flipping the least reliable bits first (Chase) and
// takes a code word only if the bits it changes were doubtful ones, so that noise does not
// turn into confident garbage.

#include "radio/bch3121.h"

#include <array>
#include <cstdint>

namespace tarvex::radio {

struct TWordDecision {
    uint32_t Word = 0; // corrected (the received word when not Valid)
    int Corrected = 0; // bits changed
    bool Valid = false;
    bool Soft = false; // found by flipping doubtful bits, beyond the algebraic decoder's reach
};

class TCodeWordDecoder {
public:
    // Reliability: |soft value| per bit, indexed like the word's bits (about 1 for a clean bit).
    // allowSoft: false for address words, whose errors would deliver a page to the wrong pager.
    static TWordDecision Decode(uint32_t word, const std::array<float, 32>& reliability,
                                bool allowSoft);
};

} // namespace tarvex::radio
