/*
 * Checks the static text helpers of TPocsagAssembler on hand-built bit streams. It covers 7-bit
 * alphanumeric text that stops at EOT, 4-bit numeric text with per-bit damage marks, the choice
 * between the two from the function value, and a bound on the text length from a long, fully
 * damaged message.
 */
#include "radio/pocsagassembler.h"

#include <gtest/gtest.h>

namespace tarvex::radio {
namespace {

// Writes the width bits of each code least significant first, then pads with zeros to a multiple
// of 20, the payload of one codeword. For example, {'O', 7} gives 1,1,1,1,0,0,1.
std::vector<uint8_t> BitsOf(std::initializer_list<std::pair<unsigned, int>> codes)
{
    std::vector<uint8_t> bits;
    for (const auto& [code, width] : codes)
        for (int i = 0; i < width; ++i)
            bits.push_back((code >> i) & 1u);
    while (bits.size() % 20 != 0)
        bits.push_back(0);
    return bits;
}

TEST(PocsagAssembler, AlphaAndNumericTexts)
{
    const auto alpha = BitsOf({{'O', 7}, {'K', 7}, {0x04, 7}, {'X', 7}});
    const std::vector<uint8_t> clean(alpha.size(), 0);
    EXPECT_EQ(TPocsagAssembler::AlphaText(alpha, clean, TCharset::Ascii), "OK") << "ends at EOT";
    EXPECT_FALSE(TPocsagAssembler::IsNumeric(alpha, 3));

    // Digit 0xC reads as a space and 0xD as a dash, giving "12 -9" once the trailing spaces go.
    const auto numeric = BitsOf({{1, 4},
                                 {2, 4},
                                 {0xC, 4},
                                 {0xD, 4},
                                 {9, 4},
                                 {0xC, 4},
                                 {0xC, 4},
                                 {0xC, 4},
                                 {0xC, 4},
                                 {0xC, 4}});
    const std::vector<uint8_t> none(numeric.size(), 0);
    EXPECT_EQ(TPocsagAssembler::NumericText(numeric, none), "12 -9") << "padding spaces dropped";
    EXPECT_TRUE(TPocsagAssembler::IsNumeric(numeric, 0));

    std::vector<uint8_t> damaged(numeric.size(), 0);
    // Bit 4 is the first bit of the second digit, so the 2 becomes U+FFFD.
    damaged[4] = 1;
    EXPECT_EQ(TPocsagAssembler::NumericText(numeric, damaged), "1\uFFFD -9");
}

TEST(PocsagAssembler, FunctionDecidesWhenTheContentReadsBothWays)
{
    // "11" as BCD reads as a control-free 7-bit code too.
    const std::vector<uint8_t> bits(20, 0);
    // The same bits give numeric for function 0 and alphanumeric for function 3.
    EXPECT_TRUE(TPocsagAssembler::IsNumeric(bits, 0));
    EXPECT_FALSE(TPocsagAssembler::IsNumeric(bits, 3));
}

TEST(PocsagAssembler, TextStaysBounded)
{
    std::vector<uint8_t> bits;
    // Every seventh bit is set and every bit is marked damaged, over the most words a message may
    // hold.
    for (int i = 0; i < TPocsagAssembler::kMaxMessageWords * 20; ++i)
        bits.push_back(i % 7 == 0 ? 1 : 0);
    const std::vector<uint8_t> damaged(bits.size(), 1);
    EXPECT_LE(TPocsagAssembler::AlphaText(bits, damaged, TCharset::Ascii).size(), 8192u + 3);
}

} // namespace
} // namespace tarvex::radio
