/*
 * Checks the FLEX generator from single code words up to audio. It covers BCH code words and check
 * nibbles, the layout of a phase (block info, short and long addresses, vectors, message words),
 * fragment splitting, group assignments, and symbol counts per frame at four speeds. Each test
 * calls static `TFlexCode` or `TFlexGenerator` methods and reads fields back by shift and mask.
 * The last test sends the generated audio through multimon-ng and compares the printed pages with
 * what was sent.
 */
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
    // The values are zero, one, all 21 data bits set, a mixed pattern, and only the top data bit
    // (bit 20). Together they cover both ends of the bit-reversed mapping.
    for (const uint32_t data : {0u, 1u, 0x1FFFFFu, 0x12345u, 0x100000u}) {
        const uint32_t word = TFlexCode::Encode(data);
        // A zero syndrome together with even parity means the word is a valid BCH(31,21) code word
        // with its parity bit.
        EXPECT_EQ(TBch3121::Syndrome(word), 0u);
        EXPECT_TRUE(TBch3121::ParityIsEven(word));
        // The first bit sent (bit 31) is data bit 0.
        EXPECT_EQ(word >> 31, data & 1u);
        // Data bit 20 lands in bit 11, so the 21 data bits fill bits 31 down to 11 in reverse
        // order, and the low 11 bits are left for the check bits and parity.
        EXPECT_EQ((word >> 11) & 1u, (data >> 20) & 1u);
    }
}

TEST(FlexGenerator, CheckNibbleMakesTheNibbleSumFifteen)
{
    for (const uint32_t data : {0u, 0x1FFFF0u, 0x0542A0u, 0x100000u}) {
        const uint32_t word = TFlexCode::WithCheckNibble(data);
        // The sum starts from bit 20 on its own, then adds the five 4-bit nibbles of bits 0–19.
        // Only the low 4 bits of the total must come to 15.
        unsigned sum = (word >> 20) & 1u;
        for (int shift = 0; shift < 20; shift += 4)
            sum += (word >> shift) & 0xF;
        EXPECT_EQ(sum & 0xF, 0xFu) << std::hex << data;
    }
    // The first argument must come back in the 4-bit field at bits 4–7 and the second in the 7-bit
    // field at bits 8–14.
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
    // A phase is always 88 words here, even with only three pages; the unused words follow the
    // messages.
    ASSERT_EQ(words.size(), 88u);
    // Word 0 is block info, words 1–3 are the three short addresses, so the first vector is word
    // 4.
    EXPECT_EQ((words[0] >> 10) & 0x3F, 4u); // vectors after three addresses
    EXPECT_EQ((words[0] >> 8) & 3u, 0u);    // addresses right after the one block info word
    // A short address word is the capcode plus 0x8000. For example, 1234 gives 34002.
    EXPECT_EQ(words[1], 1234u + 0x8000);
    EXPECT_EQ(words[3], 7u + 0x8000);
    // Vector fields: type in bits 4–6, start word in bits 7–13, length in bits 14–20. Three
    // vectors occupy words 4–6, so the alpha message starts at word 7.
    const uint32_t alpha = words[4];
    EXPECT_EQ((alpha >> 4) & 7u, 5u);
    EXPECT_EQ((alpha >> 7) & 0x7F, 7u);  // the first word after the vectors
    EXPECT_EQ((alpha >> 14) & 0x7F, 3u); // header, signature with 2 characters, 2 characters
    // Word 8 holds the signature in bits 0–6 and then 'A', 'B'. Word 9 holds 'C', then 'D' in bits
    // 7–13.
    EXPECT_EQ((words[8] >> 7) & 0x7F, 'A' + 0u);
    EXPECT_EQ((words[9] >> 7) & 0x7F, 'D' + 0u);
    // The numeric vector is type 3 and the tone-only vector is type 2.
    EXPECT_EQ((words[5] >> 4) & 7u, 3u);
    EXPECT_EQ((words[6] >> 4) & 7u, 2u);
    // Capcode 0 is rejected, and so is a 300-character alpha text that cannot fit in the phase.
    EXPECT_THROW(TFlexGenerator::PhaseWords(std::vector<TFlexMessage>{{0, TFlexKind::Alpha, ""}}),
                 std::invalid_argument);
    EXPECT_THROW(TFlexGenerator::PhaseWords(
                     std::vector<TFlexMessage>{{1, TFlexKind::Alpha, std::string(300, 'x')}}),
                 std::invalid_argument);
}

TEST(FlexGenerator, LongCapcodesTakeTwoAddressWords)
{
    // Each case pairs a capcode with its two expected address words; the decode back to the
    // capcode is checked as well.
    const struct {
        int64_t Capcode;
        uint32_t First;
        uint32_t Second;
    } cases[] = {
        {TFlexCode::kMinLongCapcode, 0x0001, 0x1FFFFE}, // 2101249, the first long capcode
        {1075843072, 0x8000, 0x1F7FFF},
        {2147483648, 0x7000, 0x1F003F},
        {4294967295, 0x6FFF, 0x1E003F},
        {TFlexCode::kMaxLongCapcode, 0x8000, 0x000001},
    };
    for (const auto& c : cases) {
        const auto words = TFlexCode::LongAddressWords(c.Capcode);
        ASSERT_TRUE(words.has_value()) << c.Capcode;
        EXPECT_EQ((*words)[0], c.First) << c.Capcode;
        EXPECT_EQ((*words)[1], c.Second) << c.Capcode;
        // The first word alone must mark the address as long, and the pair must decode back to the
        // same capcode.
        EXPECT_TRUE(TFlexCode::IsLongAddress(c.First));
        EXPECT_EQ(TFlexCode::LongCapcode(c.First, c.Second), c.Capcode);
    }
    // Zero, the largest short capcode, one below the long range and one above it all yield no
    // words.
    for (const int64_t outside : {int64_t{0}, TFlexCode::kMaxShortCapcode,
                                  TFlexCode::kMinLongCapcode - 1, TFlexCode::kMaxLongCapcode + 1})
        EXPECT_FALSE(TFlexCode::LongAddressWords(outside).has_value()) << outside;
    // In a phase: both address words, the vector, and the message's first word (the alpha
    // header) in the second vector word.
    const std::vector<TFlexMessage> pages = {{3000000000, TFlexKind::Alpha, "ABCD"}};
    const std::vector<uint32_t> words = TFlexGenerator::PhaseWords(pages);
    // Two address words (1 and 2) push the vector to word 3.
    EXPECT_EQ((words[0] >> 10) & 0x3F, 3u);
    EXPECT_EQ(TFlexCode::LongCapcode(words[1], words[2]), 3000000000);
    EXPECT_EQ((words[3] >> 4) & 7u, 5u);
    EXPECT_EQ((words[3] >> 7) & 0x7F, 5u);  // the rest after the vectors
    EXPECT_EQ((words[3] >> 14) & 0x7F, 3u); // the header counted
    // Bits 11–12 of the header word hold fragment number 3, the value a first fragment carries.
    EXPECT_EQ((words[4] >> 11) & 3u, 3u);   // the header: first fragment
    EXPECT_EQ((words[5] >> 7) & 0x7F, 'A' + 0u);
    // 2000000 lies between the short and long ranges, so it is rejected.
    EXPECT_THROW(TFlexGenerator::PhaseWords(
                     std::vector<TFlexMessage>{{2000000, TFlexKind::Alpha, "between"}}),
                 std::invalid_argument);
}

TEST(FlexGenerator, FragmentsAndGroupAssignments)
{
    // The third argument is the number of parts: 20 characters in 5 parts of 4, all under message
    // number 33.
    const std::vector<TFlexMessage> parts =
        TFlexGenerator::Fragments(77, "0123456789abcdefghij", 5, 33);
    std::string joined;
    // The first part carries fragment number 3; later parts count 0, 1, 2 and wrap back to 0.
    const int numbers[] = {3, 0, 1, 2, 0};
    ASSERT_EQ(parts.size(), 5u);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        joined += parts[i].Text;
        EXPECT_EQ(parts[i].Fragment, numbers[i]);
        EXPECT_EQ(parts[i].Continued, i + 1 < parts.size());
        EXPECT_EQ(parts[i].MessageNumber, 33);
    }
    EXPECT_EQ(joined, "0123456789abcdefghij");
    // The second part alone: block info, address, vector, then its header at word 3.
    const std::vector<uint32_t> second = TFlexGenerator::PhaseWords(std::span(parts).subspan(1, 1));
    // Header fields: continued flag at bit 10, fragment at bits 11–12, message number at bits
    // 13–18.
    EXPECT_EQ((second[3] >> 10) & 1u, 1u); // continued
    EXPECT_EQ((second[3] >> 11) & 3u, 0u); // fragment 0
    EXPECT_EQ((second[3] >> 13) & 0x3Fu, 33u);
    // The first part was "0123", so the second part's text begins with '4', right in bits 0–6 of
    // word 4.
    EXPECT_EQ(second[4] & 0x7F, '4' + 0u); // no signature after the first fragment

    TFlexMessage assignment{1234, TFlexKind::GroupAssignment, ""};
    assignment.TemporaryAddress = 9;
    assignment.AssignedFrame = 100;
    const std::vector<uint32_t> words =
        TFlexGenerator::PhaseWords(std::vector<TFlexMessage>{assignment});
    // The group assignment's vector is word 2. It carries the instruction type, the target frame
    // 100 in bits 10–16 and temporary address 9 in bits 17–20, and its check nibble must still
    // hold.
    EXPECT_EQ((words[2] >> 4) & 7u, 1u); // a short instruction
    EXPECT_EQ((words[2] >> 7) & 7u, 0u); // assigning a temporary address
    EXPECT_EQ((words[2] >> 10) & 0x7Fu, 100u);
    EXPECT_EQ((words[2] >> 17) & 0xFu, 9u);
    EXPECT_TRUE(TFlexCode::CheckNibbleValid(words[2]));
    // A short address built from `TemporaryCapcode(9)` must be recognised as temporary address 9.
    EXPECT_EQ(
        TFlexCode::TemporaryAddress(static_cast<uint32_t>(TFlexCode::TemporaryCapcode(9) + 0x8000)),
        9);
}

TEST(FlexGenerator, FrameLastsOnePointEightSevenFiveSeconds)
{
    // Two default frames are enough to check the length of each frame in symbols.
    const std::vector<TFlexFrame> frames(2);
    for (const TFlexSpeed speed :
         {TFlexSpeed::F1600_2, TFlexSpeed::F3200_2, TFlexSpeed::F3200_4, TFlexSpeed::F6400_4}) {
        const TFlexMode mode = FlexMode(speed);
        const std::vector<uint8_t> symbols = TFlexGenerator::Symbols(speed, frames);
        // Each frame lasts 1875 ms. At a symbol rate of 1600, for example, two frames give
        // 2*1875*1600/1000 = 6000 symbols.
        EXPECT_EQ(symbols.size(), 2u * 1875 * mode.SymbolRate() / 1000);
        // The symbols must use at least two distinct values and no more than the mode's number of
        // levels.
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
    // Four frames, 100 to 103, each hold five pages: a short alpha with a varying number, a
    // one-character alpha, numeric text with its special characters, a tone page with empty text,
    // and a 90-character alpha.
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
            // The expected decoder lines have the form "capcode text"; a tone page expects just
            // the capcode and a space.
            sent.insert(std::to_string(page.Capcode) + " " + page.Text);
        }
        frames.push_back(frame);
    }
    // A group call: two members given temporary address 5, its message in the next frame.
    TFlexFrame assigning;
    assigning.Cycle = 3;
    assigning.Frame = 104;
    for (const int64_t member : {1234, 5678}) {
        TFlexMessage assignment{member, TFlexKind::GroupAssignment, ""};
        assignment.TemporaryAddress = 5;
        assignment.AssignedFrame = 105;
        assigning.Messages.push_back(assignment);
        // Each member should get the group call printed under its own capcode.
        sent.insert(std::to_string(member) + " Group call to both");
    }
    frames.push_back(assigning);
    TFlexFrame call;
    call.Cycle = 3;
    call.Frame = 105;
    call.Messages.push_back(
        {TFlexCode::TemporaryCapcode(5), TFlexKind::Alpha, "Group call to both"});
    frames.push_back(call);
    // A message in three fragments, one a frame: each comes out as it is.
    for (const TFlexMessage& part :
         TFlexGenerator::Fragments(4242, "A long message over three frames, joined", 3, 17)) {
        TFlexFrame frame;
        frame.Cycle = 3;
        // `frames` already holds six frames here, so the fragments go in frames 112, 113 and 114.
        frame.Frame = 106 + static_cast<int>(frames.size());
        frame.Messages.push_back(part);
        sent.insert("4242 " + part.Text);
        frames.push_back(frame);
    }
    TFlexSignal signal;
    signal.Amplitude = 0.5;
    const std::vector<float> audio = TFlexGenerator::Audio(TFlexSpeed::F1600_2, frames, signal);
    std::string output;
    const std::vector<std::string> pages = RunMultimonFlex(audio, &output);
    // Set equality alone would hide a page printed twice, so the count is compared as well.
    EXPECT_EQ(std::set<std::string>(pages.begin(), pages.end()), sent) << output;
    EXPECT_EQ(pages.size(), sent.size());
}

} // namespace
} // namespace tarvex::radio
