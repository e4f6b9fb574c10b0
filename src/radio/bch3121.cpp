#include "radio/bch3121.h"

#include <array>
#include <bit>

namespace tarvex::radio {

namespace {

// x^10 + x^9 + x^8 + x^6 + x^5 + x^3 + 1
constexpr uint32_t kGenerator = 0x769;

constexpr uint32_t Remainder(uint32_t bits31)
{
    // bits31 holds the 31 code bits in its low bits, the first one sent highest.
    for (int bit = 30; bit >= 10; --bit)
        if (bits31 & (1u << bit))
            bits31 ^= kGenerator << (bit - 10);
    return bits31 & 0x3FF;
}

// For each syndrome, the error pattern of weight one or two (in the 31-bit frame) that gives
// it, or zero. The code's minimum distance of five keeps these patterns apart.
struct TSyndromeTable {
    std::array<uint32_t, 1024> Pattern{};
    constexpr TSyndromeTable()
    {
        for (int i = 0; i < 31; ++i) {
            Pattern[Remainder(1u << i)] = 1u << i;
            for (int j = i + 1; j < 31; ++j)
                Pattern[Remainder((1u << i) | (1u << j))] = (1u << i) | (1u << j);
        }
    }
};

constexpr TSyndromeTable kTable;

} // namespace

uint32_t TBch3121::Encode(uint32_t data21)
{
    const uint32_t shifted = (data21 & 0x1FFFFF) << 10;
    const uint32_t bits31 = shifted | Remainder(shifted);
    const uint32_t word = bits31 << 1;
    return word | (std::popcount(word) & 1u);
}

uint32_t TBch3121::Syndrome(uint32_t word)
{
    return Remainder(word >> 1);
}

bool TBch3121::ParityIsEven(uint32_t word)
{
    return (std::popcount(word) & 1) == 0;
}

TBchResult TBch3121::Decode(uint32_t word)
{
    TBchResult result;
    result.Word = word;
    const uint32_t syndrome = Syndrome(word);
    int fixed = 0;
    uint32_t corrected = word;
    if (syndrome != 0) {
        const uint32_t pattern = kTable.Pattern[syndrome];
        if (pattern == 0)
            return result;
        corrected ^= pattern << 1;
        fixed = std::popcount(pattern);
    }
    if (!ParityIsEven(corrected)) {
        if (fixed == 2)
            return result; // three errors at least
        corrected ^= 1u;   // the parity bit itself was hit
        ++fixed;
    }
    result.Word = corrected;
    result.Corrected = fixed;
    result.Valid = true;
    return result;
}

} // namespace tarvex::radio
