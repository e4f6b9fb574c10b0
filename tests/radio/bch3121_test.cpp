/*
 * Tests TBch3121 on 32-bit code words. Two known POCSAG words must encode to themselves, have zero
 * syndrome and decode unchanged. In 2000 random words, one, two and then three bits are flipped:
 * up to two errors must be corrected and counted, and three must be refused. A fixed seed makes
 * the random rounds repeatable.
 */
#include "radio/bch3121.h"

#include <gtest/gtest.h>

#include <random>

namespace tarvex::radio {
namespace {

TEST(Bch3121, KnownCodeWordsAreValid)
{
    // The POCSAG synchronisation and idle code words are code words of this code.
    for (uint32_t word : {0x7CD215D8u, 0x7A89C197u}) {
        EXPECT_EQ(TBch3121::Encode(TBch3121::Data(word)), word);
        EXPECT_EQ(TBch3121::Syndrome(word), 0u);
        const TBchResult result = TBch3121::Decode(word);
        EXPECT_TRUE(result.Valid);
        EXPECT_EQ(result.Corrected, 0);
    }
}

TEST(Bch3121, CorrectsTwoErrorsAndRefusesThree)
{
    std::mt19937 random(1234);
    for (int round = 0; round < 2000; ++round) {
        // Random 21-bit data, masked by 0x1FFFFF, encoded into a code word.
        const uint32_t word = TBch3121::Encode(random() & 0x1FFFFF);
        int bits[3];
        // Three distinct positions, so that no flip cancels another; each error count reuses the
        // positions of the one before and adds one.
        bits[0] = random() % 32;
        do bits[1] = random() % 32; while (bits[1] == bits[0]);
        do bits[2] = random() % 32; while (bits[2] == bits[0] || bits[2] == bits[1]);
        for (int errors = 1; errors <= 3; ++errors) {
            uint32_t received = word;
            for (int i = 0; i < errors; ++i)
                received ^= 1u << bits[i];
            const TBchResult result = TBch3121::Decode(received);
            if (errors <= 2) {
                ASSERT_TRUE(result.Valid) << std::hex << word << " " << received;
                EXPECT_EQ(result.Word, word);
                EXPECT_EQ(result.Corrected, errors);
            } else {
                EXPECT_FALSE(result.Valid) << std::hex << word << " " << received;
            }
        }
    }
}

} // namespace
} // namespace tarvex::radio
