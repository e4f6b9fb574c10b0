#include "radio/flexgen.h"

#include "radio/bch3121.h"
#include "support/multimonflex.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tarvex::radio {
namespace {

TEST(FlexGenerator, CodeWordsCarryTheDataFirstBitFirst)
{
    for (const uint32_t data : {0u, 1u, 0x1FFFFFu, 0x12345u, 0x100000u}) {
        const uint32_t word = TFlexCode::Encode(data);
        EXPECT_EQ(TBch3121::Syndrome(word), 0u);
        EXPECT_TRUE(TBch3121::ParityIsEven(word));
        // The first bit sent (bit 31) is data bit 0.
        EXPECT_EQ(word >> 31, data & 1u);
        EXPECT_EQ((word >> 11) & 1u, (data >> 20) & 1u);
    }
}

TEST(FlexGenerator, CheckNibbleMakesTheNibbleSumFifteen)
{
    for (const uint32_t data : {0u, 0x1FFFF0u, 0x0542A0u, 0x100000u}) {
        const uint32_t word = TFlexCode::WithCheckNibble(data);
        unsigned sum = (word >> 20) & 1u;
        for (int shift = 0; shift < 20; shift += 4)
            sum += (word >> shift) & 0xF;
        EXPECT_EQ(sum & 0xF, 0xFu) << std::hex << data;
    }
    const uint32_t info = TFlexGenerator::FrameInfo(5, 42);
    EXPECT_EQ((info >> 4) & 0xF, 5u);
    EXPECT_EQ((info >> 8) & 0x7F, 42u);
}

TEST(FlexGenerator, PhaseHoldsBlockInfoAddressesVectorsAndMessages)
{
    const std::vector<TFlexMessage> pages = {{1234, TFlexKind::Alpha, "ABCD"},
                                             {99, TFlexKind::Numeric, "123"},
                                             {7, TFlexKind::Tone, ""}};
    const std::vector<uint32_t> words = TFlexGenerator::PhaseWords(pages);
    ASSERT_EQ(words.size(), 88u);
    EXPECT_EQ((words[0] >> 10) & 0x3F, 4u); // vectors after three addresses
    EXPECT_EQ((words[0] >> 8) & 3u, 0u);    // addresses right after the one block info word
    EXPECT_EQ(words[1], 1234u + 0x8000);
    EXPECT_EQ(words[3], 7u + 0x8000);
    const uint32_t alpha = words[4];
    EXPECT_EQ((alpha >> 4) & 7u, 5u);
    EXPECT_EQ((alpha >> 7) & 0x7F, 7u);  // the first word after the vectors
    EXPECT_EQ((alpha >> 14) & 0x7F, 3u); // header, signature with 2 characters, 2 characters
    EXPECT_EQ((words[8] >> 7) & 0x7F, 'A' + 0u);
    EXPECT_EQ((words[9] >> 7) & 0x7F, 'D' + 0u);
    EXPECT_EQ((words[5] >> 4) & 7u, 3u);
    EXPECT_EQ((words[6] >> 4) & 7u, 2u);
    EXPECT_THROW(TFlexGenerator::PhaseWords(std::vector<TFlexMessage>{{0, TFlexKind::Alpha, ""}}),
                 std::invalid_argument);
    EXPECT_THROW(TFlexGenerator::PhaseWords(
                     std::vector<TFlexMessage>{{1, TFlexKind::Alpha, std::string(300, 'x')}}),
                 std::invalid_argument);
}

TEST(FlexGenerator, FrameLastsOnePointEightSevenFiveSeconds)
{
    const std::vector<TFlexFrame> frames(2);
    for (const TFlexSpeed speed :
         {TFlexSpeed::F1600_2, TFlexSpeed::F3200_2, TFlexSpeed::F3200_4, TFlexSpeed::F6400_4}) {
        const TFlexMode mode = FlexMode(speed);
        const std::vector<uint8_t> symbols = TFlexGenerator::Symbols(speed, frames);
        EXPECT_EQ(symbols.size(), 2u * 1875 * mode.SymbolRate() / 1000);
        const std::set<uint8_t> used(symbols.begin(), symbols.end());
        EXPECT_LE(used.size(), static_cast<std::size_t>(mode.Levels));
        EXPECT_GE(used.size(), 2u);
    }
}

TEST(FlexGenerator, MultimonPrintsEveryPageExactly)
{
    if (!MultimonInstalled())
        GTEST_SKIP() << "multimon-ng is not installed (scripts/install-deps)";
    std::vector<TFlexFrame> frames;
    std::set<std::string> sent;
    for (int f = 0; f < 4; ++f) {
        TFlexFrame frame;
        frame.Cycle = 3;
        frame.Frame = 100 + f;
        const std::vector<TFlexMessage> pages = {
            {100000 + f, TFlexKind::Alpha, "Fire alarm, 12 Main Street #" + std::to_string(f)},
            {1933312 - f, TFlexKind::Alpha, "x"},
            {1 + f, TFlexKind::Numeric, "0123456789-U[]"},
            {5000 + f, TFlexKind::Tone, ""},
            {77777, TFlexKind::Alpha, std::string(90, static_cast<char>('a' + f))}};
        for (const TFlexMessage& page : pages) {
            frame.Messages.push_back(page);
            sent.insert(std::to_string(page.Capcode) + " " + page.Text);
        }
        frames.push_back(frame);
    }
    TFlexSignal signal;
    signal.Amplitude = 0.5;
    const std::vector<float> audio = TFlexGenerator::Audio(TFlexSpeed::F1600_2, frames, signal);
    std::string output;
    const std::vector<std::string> pages = RunMultimonFlex(audio, &output);
    EXPECT_EQ(std::set<std::string>(pages.begin(), pages.end()), sent) << output;
    EXPECT_EQ(pages.size(), sent.size());
}

} // namespace
} // namespace tarvex::radio
