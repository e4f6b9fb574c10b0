/*
 * Tests how TCodeWordDecoder::Decode weighs each bit's reliability. A valid word is damaged in
 * chosen bits, those bits get the case's reliability while the rest stay at 1, and Valid, Soft,
 * Word and Corrected are checked against each case. The table shows two clear errors refused, two
 * doubtful ones corrected, and three or four doubtful ones accepted only as soft decisions when
 * AllowSoft is true.
 */
#include "radio/codeworddecoder.h"

#include <gtest/gtest.h>

namespace tarvex::radio {
namespace {

std::array<float, 32> Clean()
{
    std::array<float, 32> reliability{};
    reliability.fill(1.0f);
    return reliability;
}

TEST(CodeWordDecoder, UsesTheReliabilities)
{
    const uint32_t word = TBch3121::Encode(0x12345);
    struct TCase {
        const char* Name;
        std::vector<int> Errors;
        float ErrorReliability; // of the bits in error; the others are clean
        bool AllowSoft;
        bool Valid;
        bool Soft;
    } cases[] = {
        {"clean", {}, 1, false, true, false},
        {"one clear error", {7}, 1, false, true, false},
        {"two doubtful errors", {7, 20}, 0.2f, false, true, false},
        {"two clear errors point at more", {7, 20}, 1, false, false, false},
        {"three doubtful errors, message word", {3, 14, 25}, 0.2f, true, true, true},
        {"three doubtful errors, address word", {3, 14, 25}, 0.2f, false, false, false},
        {"three clear errors", {3, 14, 25}, 1, true, false, false},
        {"four doubtful errors", {2, 9, 17, 28}, 0.15f, true, true, true},
    };
    for (const TCase& c : cases) {
        uint32_t received = word;
        auto reliability = Clean();
        for (const int bit : c.Errors) {
            received ^= 1u << bit;
            reliability[bit] = c.ErrorReliability;
        }
        const TWordDecision decision = TCodeWordDecoder::Decode(received, reliability, c.AllowSoft);
        EXPECT_EQ(decision.Valid, c.Valid) << c.Name;
        EXPECT_EQ(decision.Soft, c.Soft) << c.Name;
        // Whenever the word is accepted, Corrected must equal the number of bits flipped.
        if (decision.Valid) {
            EXPECT_EQ(decision.Word, word) << c.Name;
            EXPECT_EQ(decision.Corrected, static_cast<int>(c.Errors.size())) << c.Name;
        }
    }
}

} // namespace
} // namespace tarvex::radio
