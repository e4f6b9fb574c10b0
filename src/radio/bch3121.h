#pragma once
// The BCH(31,21) code with an even parity bit, as POCSAG and FLEX use it: a 32-bit code word
// holds 21 data bits (bits 31..11), 10 check bits (bits 10..1) and the parity bit (bit 0).
// Decoding corrects up to two bit errors in the 31 code bits and, with the parity bit, detects
// three.

#include <cstdint>

namespace tarvex::radio {

struct TBchResult {
    uint32_t Word = 0;  // the corrected code word (the received one when not correctable)
    int Corrected = 0;  // bits changed, the parity bit included
    bool Valid = false; // false: more errors than the code corrects
};

class TBch3121 {
public:
    // The code word of 21 data bits (the low 21 bits of data), parity bit included.
    static uint32_t Encode(uint32_t data21);
    // The 10-bit syndrome of the 31 code bits (bits 31..1); zero for a code word.
    static uint32_t Syndrome(uint32_t word);
    static bool ParityIsEven(uint32_t word);
    // Corrects up to two errors in bits 31..1 and then checks the parity bit: a parity error
    // after two corrections means three or more errors and the word is refused.
    static TBchResult Decode(uint32_t word);
    static uint32_t Data(uint32_t word) { return word >> 11; }
};

} // namespace tarvex::radio
