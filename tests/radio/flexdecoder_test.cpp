#include "radio/audiodecoder.h"
#include "radio/decodeoptions.h"
#include "radio/flexassembler.h"
#include "radio/flexdecoder.h"
#include "radio/flexframer.h"
#include "radio/flexgen.h"
#include "radio/flexslicer.h"
#include "radio/flexsync.h"
#include "radio/noisegen.h"
#include "radio/pocsaggen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tarvex::radio {
namespace {

const std::string kBad(kReplacementCharacter);

TEST(FlexSlicer, FollowsFourLevelsWithDcOffsetAndScale)
{
    TFlexSlicer slicer;
    TNoiseGenerator random(3);
    const float levels[4] = {-1, -1.0f / 3, 1.0f / 3, 1};
    // Two-level sync first, as on air, then 4-level data, at 0.3 scale and 0.5 offset.
    for (int i = 0; i < 200; ++i)
        slicer.Next(0.5f + 0.3f * (i % 2 == 0 ? 1 : -1));
    slicer.SetFourLevel(true);
    int errors = 0;
    for (int i = 0; i < 2000; ++i) {
        const int symbol = static_cast<int>(random.Uniform() * 4);
        const float scaled = slicer.Next(0.5f + 0.3f * levels[symbol] + 0.02f * random.Next());
        errors += TFlexSlicer::Symbol(scaled) != symbol;
    }
    EXPECT_EQ(errors, 0);
}

TEST(FlexSlicer, CancelsTheSmearOfTheSymbolBefore)
{
    // 4-level symbols of which 25% of the step from the symbol before remains: an inner level
    // after the far outer one lands near the middle unless the slicer takes that off.
    TFlexSlicer slicer;
    TNoiseGenerator random(8);
    const float levels[4] = {-1, -1.0f / 3, 1.0f / 3, 1};
    const auto received = [&](int symbol, int previous) {
        return 0.2f + 0.5f * (0.75f * levels[symbol] + 0.25f * levels[previous]) +
               0.01f * random.Next();
    };
    // Noise and 2-level sync outside frames teach nothing, nor does sync 2's dotting; the
    // 4-level data does.
    for (int i = 0; i < 500; ++i)
        slicer.Next(0.2f + 0.3f * random.Next());
    int previous = 0;
    for (int i = 0; i < 100; ++i) {
        const int symbol = random.Uniform() < 0.5 ? 0 : 3;
        slicer.Next(received(symbol, previous));
        previous = symbol;
    }
    EXPECT_EQ(slicer.Smear(), 0);
    slicer.SetInFrame(true);
    for (int i = 0; i < 80; ++i)
        slicer.Next(received(i % 2 == 0 ? 3 : 0, i % 2 == 0 ? 0 : 3));
    EXPECT_EQ(slicer.Smear(), 0);
    slicer.SetFourLevel(true);
    previous = 0;
    int errors = 0;
    for (int i = 0; i < 3000; ++i) {
        const int symbol = static_cast<int>(random.Uniform() * 4);
        const bool wrong = TFlexSlicer::Symbol(slicer.Next(received(symbol, previous))) != symbol;
        if (i >= 1000) // learnt
            errors += wrong;
        previous = symbol;
    }
    EXPECT_EQ(errors, 0);
    EXPECT_NEAR(slicer.Smear(), 0.25, 0.03);
}

TEST(FlexSyncSearch, FindsEverySpeedWithBitErrorsInEitherPolarity)
{
    for (const TFlexSpeed speed : kFlexSpeeds) {
        const uint64_t code = FlexSyncCode(speed);
        const uint64_t sync = code << 48 | uint64_t{TFlexCode::kSyncMarker} << 32 |
                              uint64_t{TFlexCode::kSyncB} << 16 | (~code & 0xFFFF);
        for (const bool inverted : {false, true}) {
            // Four errors in each half are taken; five in one are not.
            const uint64_t damaged = sync ^ 0x8001000000008001ULL ^ 0x0000000100010000ULL;
            const auto match = TFlexSyncSearch::Match(inverted ? ~damaged : damaged);
            ASSERT_TRUE(match.has_value());
            EXPECT_EQ(match->Speed, speed);
            EXPECT_EQ(match->Inverted, inverted);
            EXPECT_EQ(match->Errors, 6);
            EXPECT_FALSE(TFlexSyncSearch::Match(sync ^ 0xF800000000000000ULL).has_value());
        }
    }
    EXPECT_FALSE(TFlexSyncSearch::Match(0).has_value());
}

TEST(FlexSyncSearch, TakesTwoSymbolsPerBitAtThreeThousandTwoHundred)
{
    TFlexSyncSearch search(2);
    const uint64_t code = FlexSyncCode(TFlexSpeed::F6400_4);
    const uint64_t sync = code << 48 | uint64_t{TFlexCode::kSyncMarker} << 32 |
                          uint64_t{TFlexCode::kSyncB} << 16 | (~code & 0xFFFF);
    search.Next(0.3f); // an odd symbol first, so that the bits start on the other alignment
    // The first bit of the frame information word follows: the pairing that straddles the
    // bit edges matches too, one symbol later, and loses.
    std::optional<TFlexSyncMatch> match;
    int matches = 0;
    for (int bit = 63; bit >= -1; --bit)
        for (int half = 0; half < 2; ++half)
            if (const auto found = search.Next(bit < 0 || ((sync >> bit) & 1u) ? -1.0f : 1.0f)) {
                match = found;
                ++matches;
            }
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(matches, 1);
    EXPECT_EQ(match->Speed, TFlexSpeed::F6400_4);
    EXPECT_EQ(match->Late, 1);
}

// A frame of phase A as the framer would give it, without noise.
TFlexRawFrame CleanFrame(std::span<const TFlexMessage> pages, int frameNumber = 99)
{
    TFlexRawFrame frame;
    frame.Speed = TFlexSpeed::F1600_2;
    frame.Cycle = 7;
    frame.Frame = frameNumber;
    const std::vector<uint32_t> words = TFlexGenerator::PhaseWords(pages);
    for (std::size_t i = 0; i < words.size(); ++i) {
        frame.Words[0][i] = TFlexCode::Encode(words[i]);
        frame.Reliability[0][i].fill(1.0f);
    }
    return frame;
}

std::vector<TDecodedPage> Assemble(const TFlexRawFrame& frame)
{
    std::vector<TDecodedPage> pages;
    TFlexAssembler assembler(TCharset::Ascii,
                             [&](const TDecodedPage& page) { pages.push_back(page); });
    assembler.Process(frame);
    return pages;
}

TEST(FlexAssembler, EveryMessageType)
{
    const std::vector<TFlexMessage> sent = {{1, TFlexKind::Alpha, "Engine 5: fire at 12 Elm St"},
                                            {1933312, TFlexKind::Numeric, "555-0100 U[]"},
                                            {4242, TFlexKind::Tone, ""},
                                            {77, TFlexKind::Alpha, ""},
                                            {78, TFlexKind::Alpha, "abc"}};
    const std::vector<TDecodedPage> pages = Assemble(CleanFrame(sent));
    ASSERT_EQ(pages.size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(pages[i].Capcode, sent[i].Capcode);
        EXPECT_EQ(pages[i].Text, sent[i].Text);
        EXPECT_EQ(pages[i].Protocol, TProtocol::Flex);
        EXPECT_EQ(pages[i].Level, 0);
        EXPECT_EQ(pages[i].Baud, 1600);
        EXPECT_EQ(pages[i].CapcodeId, "1600/2/A 07.099");
        EXPECT_EQ(pages[i].CorrectedBits, 0);
    }
}

TEST(FlexAssembler, LongAddressesKeepCapcodesBeyondThirtyOneBits)
{
    const std::vector<TFlexMessage> sent = {
        {3000000000, TFlexKind::Alpha, "Long address"},
        {TFlexCode::kMinLongCapcode, TFlexKind::Numeric, "0123"},
        {100, TFlexKind::Alpha, "short"},
        {TFlexCode::kMaxLongCapcode, TFlexKind::Tone, ""},
        {2147483648, TFlexKind::Alpha, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"}};
    TFlexRawFrame frame = CleanFrame(sent);
    std::vector<TDecodedPage> pages = Assemble(frame);
    ASSERT_EQ(pages.size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(pages[i].Capcode, sent[i].Capcode);
        EXPECT_EQ(pages[i].Text, sent[i].Text);
    }
    // The second word of the first long address beyond repair: only its page is lost. One
    // corrected bit in each word of the second is one too many.
    frame.Words[0][2] ^= 7u;
    frame.Words[0][3] ^= 1u;
    frame.Words[0][4] ^= 1u;
    pages = Assemble(frame);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].Capcode, 100);
    EXPECT_EQ(pages[2].Capcode, 2147483648);
}

TEST(FlexAssembler, GroupCallReachesEachMemberOnce)
{
    std::vector<TFlexMessage> assignments;
    for (const int64_t member :
         {int64_t{1234}, int64_t{5678}, int64_t{3000000000}, int64_t{1234}}) {
        TFlexMessage assignment{member, TFlexKind::GroupAssignment, ""};
        assignment.TemporaryAddress = 5;
        assignment.AssignedFrame = 12;
        assignments.push_back(assignment);
    }
    assignments.push_back({777, TFlexKind::Alpha, "not in the group"});
    const std::vector<TFlexMessage> call = {
        {TFlexCode::TemporaryCapcode(5), TFlexKind::Alpha, "Group call"}};
    const std::vector<TFlexMessage> later = {
        {TFlexCode::TemporaryCapcode(5), TFlexKind::Alpha, "nobody assigned"}};
    std::vector<TDecodedPage> pages;
    TFlexAssembler assembler(TCharset::Ascii,
                             [&](const TDecodedPage& page) { pages.push_back(page); });
    assembler.Process(CleanFrame(assignments, 11), 0);
    assembler.Process(CleanFrame(call, 12), 1.875);
    assembler.Process(CleanFrame(later, 13), 3.75);
    const std::vector<std::pair<int64_t, std::string>> expected = {
        {777, "not in the group"},
        {1234, "Group call"},
        {5678, "Group call"},
        {3000000000, "Group call"},
        {TFlexCode::TemporaryCapcode(5), "nobody assigned"}};
    ASSERT_EQ(pages.size(), expected.size());
    for (std::size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(pages[i].Capcode, expected[i].first);
        EXPECT_EQ(pages[i].Text, expected[i].second);
        EXPECT_EQ(pages[i].CapcodeId,
                  i == 0 ? "1600/2/A 07.011" : "1600/2/A 07.01" + std::to_string(i < 4 ? 2 : 3));
    }
}

TEST(FlexAssembler, SecureMessagesAreCountedNeverShown)
{
    const std::vector<TFlexMessage> sent = {{100, TFlexKind::Secure, "hidden"},
                                            {200, TFlexKind::Alpha, "shown"}};
    std::vector<TDecodedPage> pages;
    TFlexAssembler assembler(TCharset::Ascii,
                             [&](const TDecodedPage& page) { pages.push_back(page); });
    assembler.Process(CleanFrame(sent));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].Text, "shown");
    EXPECT_EQ(assembler.FlexCounts().Secure, 1);
}

TEST(FlexAssembler, DamagedWordsMarkCharactersAndDamagedAddressesDropPages)
{
    const std::vector<TFlexMessage> sent = {{100, TFlexKind::Alpha, "ABCDEFGHIJK"},
                                            {200, TFlexKind::Alpha, "second"}};
    // Words: 0 block info, 1-2 addresses, 3-4 vectors, 5.. first message (header, signature
    // with "AB", "CDE", "FGH", "IJK"), then the second.
    // Flipped bits are received clearly (reliability 1) or as doubtful ones (0.25).
    struct TCase {
        int Word;
        uint32_t Flip;
        float Reliability;
        std::vector<std::string> Texts;
    };
    const TCase cases[] = {
        {7, 0x80000001u, 0.25f, {"ABCDEFGHIJK", "second"}}, // two doubtful errors: corrected
        {7, 0x80000003u, 0.25f, {"ABCDEFGHIJK", "second"}}, // three: by the soft decisions
        {7, 0x80000003u, 1.0f, {"AB" + kBad + kBad + kBad + "FGHIJK", "second"}},
        {7, 0x80000001u, 1.0f, {"AB" + kBad + kBad + kBad + "FGHIJK", "second"}},
        {1, 0x00000001u, 0.25f, {"ABCDEFGHIJK", "second"}}, // one correction in an address
        {1, 0x00000003u, 0.25f, {"ABCDEFGHIJK", "second"}}, // two doubtful bits, clean vector
        {1, 0x00000003u, 0.5f, {}},              // two less doubtful: too easily another address
        {1, 0x00000007u, 0.25f, {}},             // the first address: both lost
        {2, 0x00000007u, 1.0f, {"ABCDEFGHIJK"}}, // the second address
        {4, 0x70000000u, 1.0f, {"ABCDEFGHIJK"}}, // the second vector
        {0, 0x0000000Eu, 1.0f, {}},              // the block information
    };
    for (const TCase& c : cases) {
        TFlexRawFrame frame = CleanFrame(sent);
        frame.Words[0][c.Word] ^= c.Flip;
        for (int bit = 0; bit < 32; ++bit)
            if (c.Flip & (1u << bit))
                frame.Reliability[0][c.Word][bit] = c.Reliability;
        const std::vector<TDecodedPage> pages = Assemble(frame);
        ASSERT_EQ(pages.size(), c.Texts.size()) << c.Word;
        for (std::size_t i = 0; i < pages.size(); ++i)
            EXPECT_EQ(pages[i].Text, c.Texts[i]) << c.Word;
    }
}

TEST(FlexAssembler, AddressWithTwoCorrectionsNeedsACleanVector)
{
    const std::vector<TFlexMessage> sent = {{100, TFlexKind::Alpha, "ABCDEFGHIJK"},
                                            {200, TFlexKind::Tone, ""}};
    TFlexRawFrame frame = CleanFrame(sent);
    for (const int word : {1, 2}) {
        frame.Words[0][word] ^= 0x00000003u;
        frame.Reliability[0][word][0] = 0.25f;
        frame.Reliability[0][word][1] = 0.25f;
    }
    // The alpha page comes out; the tone-only page, with no message to vouch for it, not.
    std::vector<TDecodedPage> pages = Assemble(frame);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].Capcode, 100);
    EXPECT_EQ(pages[0].CorrectedBits, 2);
    frame.Words[0][3] ^= 1u; // the alpha page's vector needed a correction too
    frame.Reliability[0][3][0] = 0.25f;
    EXPECT_TRUE(Assemble(frame).empty());
}

TEST(FlexAssembler, CorrectedAddressWithDamagedMessageIsDropped)
{
    // Deep in noise: the address needed a correction and a message word is beyond repair.
    const std::vector<TFlexMessage> sent = {{100, TFlexKind::Alpha, "ABCDEFGHIJK"},
                                            {200, TFlexKind::Tone, ""}};
    TFlexRawFrame frame = CleanFrame(sent);
    for (const int word : {1, 2}) {
        frame.Words[0][word] ^= 1u;
        frame.Reliability[0][word][0] = 0.25f;
    }
    frame.Words[0][7] ^= 0x80000003u;
    const std::vector<TDecodedPage> pages = Assemble(frame);
    ASSERT_EQ(pages.size(), 1u); // the tone-only page: one bit corrected in all
    EXPECT_EQ(pages[0].Capcode, 200);
    // A second corrected bit in the tone-only page's vector is one too many.
    frame.Words[0][4] ^= 2u;
    frame.Reliability[0][4][1] = 0.25f;
    EXPECT_TRUE(Assemble(frame).empty());
}

TEST(FlexAssembler, CorrectedBlockInfoWithDamagedMessageIsDropped)
{
    // A corrected block information word may point at other words than sent: a damaged
    // message read through it is not trusted, an intact one is.
    const std::vector<TFlexMessage> sent = {{100, TFlexKind::Alpha, "ABCDEFGHIJK"},
                                            {200, TFlexKind::Alpha, "second"}};
    TFlexRawFrame frame = CleanFrame(sent);
    frame.Words[0][0] ^= 1u;
    frame.Reliability[0][0][0] = 0.25f;
    frame.Words[0][7] ^= 0x80000003u;
    const std::vector<TDecodedPage> pages = Assemble(frame);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].Capcode, 200);
    EXPECT_EQ(pages[0].Text, "second");
}

TEST(FlexAssembler, FailedSignatureMarksTheCorrectedWords)
{
    const std::vector<TFlexMessage> sent = {{100, TFlexKind::Alpha, "ABCDEFGHIJK"}};
    TFlexRawFrame frame = CleanFrame(sent);
    // Word 4 (signature, 'A', 'B') becomes another code word two bits away from what is
    // received: the decoder corrects it to the wrong characters, and the signature finds out.
    const uint32_t wrong = TFlexCode::Encode(TFlexGenerator::PhaseWords(sent)[4] ^ (1u << 8));
    uint32_t received = wrong;
    const uint32_t difference = wrong ^ frame.Words[0][4];
    for (int bit = 0, flipped = 0; bit < 32 && flipped < 2; ++bit)
        if (difference & (1u << bit)) {
            received ^= 1u << bit;
            frame.Reliability[0][4][bit] = 0.25f;
            ++flipped;
        }
    frame.Words[0][4] = received;
    // The header beyond repair as well: the message is still taken as a whole one, and its
    // signature still checked.
    for (const uint32_t headerDamage : {0u, 0x00700000u}) {
        TFlexRawFrame damaged = frame;
        damaged.Words[0][3] ^= headerDamage;
        const std::vector<TDecodedPage> pages = Assemble(damaged);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].Text, kBad + kBad + "CDEFGHIJK") << headerDamage;
        EXPECT_EQ(pages[0].DamagedWords, 1);
    }
}

struct TAirCase {
    TFlexSpeed Speed;
    double SnrDb;
    bool Inverted;
    double DcOffset;
    double RateError;
};

class FlexDecoderAir : public ::testing::TestWithParam<TAirCase> {};

TEST_P(FlexDecoderAir, DecodesGeneratedFrames)
{
    const TAirCase c = GetParam();
    std::vector<TFlexFrame> frames;
    std::vector<TFlexMessage> sent;
    for (int f = 0; f < 6; ++f) {
        TFlexFrame frame;
        frame.Cycle = 5;
        frame.Frame = 40 + f;
        for (int p = 0; p < FlexMode(c.Speed).Phases(); ++p) {
            const TFlexMessage page = {
                1000 + 10 * f + p, p % 2 == 0 ? TFlexKind::Alpha : TFlexKind::Numeric,
                p % 2 == 0 ? "Frame " + std::to_string(f) + " phase " + std::to_string(p)
                           : "12345-" + std::to_string(f)};
            frame.Messages.push_back(page);
            if (f > 0) // the first frame trains the receiver
                sent.push_back(page);
        }
        frames.push_back(frame);
    }
    TFlexSignal signal;
    signal.Amplitude = 0.4;
    signal.NoiseSigma = 0.4 * std::pow(10.0, -c.SnrDb / 20);
    signal.Inverted = c.Inverted;
    signal.DcOffset = c.DcOffset;
    signal.RateError = c.RateError;
    signal.Seed = 11;
    const std::vector<float> audio = TFlexGenerator::Audio(c.Speed, frames, signal);
    std::vector<TDecodedPage> pages;
    const auto sink = [&](const TDecodedPage& page) { pages.push_back(page); };
    TFlexDecoder slow(22050, 1600, TCharset::Ascii, sink);
    TFlexDecoder fast(22050, 3200, TCharset::Ascii, sink);
    slow.Process(audio);
    fast.Process(audio);
    const TFlexMode mode = FlexMode(c.Speed);
    for (const TFlexMessage& page : sent) {
        int found = 0;
        for (const TDecodedPage& got : pages)
            if (got.Capcode == page.Capcode) {
                ++found;
                EXPECT_EQ(got.Text, page.Text);
                EXPECT_EQ(got.Baud, mode.Bps);
                const int frame = 40 + static_cast<int>((page.Capcode - 1000) / 10);
                const int phase = static_cast<int>(page.Capcode % 10);
                char id[32];
                std::snprintf(id, sizeof id, "%d/%d/%c 05.%03d", mode.Bps, mode.Levels,
                              FlexPhaseLetter(c.Speed, phase), frame);
                EXPECT_EQ(got.CapcodeId, id);
            }
        EXPECT_EQ(found, 1) << page.Capcode;
    }
}

INSTANTIATE_TEST_SUITE_P(Speeds, FlexDecoderAir,
                         ::testing::Values(TAirCase{TFlexSpeed::F1600_2, 3, false, 0, 0},
                                           TAirCase{TFlexSpeed::F1600_2, 10, true, 0.2, 0.005},
                                           TAirCase{TFlexSpeed::F1600_2, 10, false, -0.2, -0.005},
                                           TAirCase{TFlexSpeed::F3200_2, 6, true, 0, 0},
                                           TAirCase{TFlexSpeed::F3200_4, 12, false, 0.3, 0},
                                           TAirCase{TFlexSpeed::F3200_4, 14, true, 0, 0.005},
                                           TAirCase{TFlexSpeed::F6400_4, 16, false, 0.3, 0},
                                           TAirCase{TFlexSpeed::F6400_4, 16, true, 0, -0.005}));

struct TFragmentCase {
    const char* Name;
    std::vector<int> Sent; // the fragments sent, one a frame, in this order
    double SilenceSeconds; // signal after the last frame, before the first look
    double MoreSilence;    // then this much more, before the second look
    std::vector<std::string> BeforeMore;
    std::vector<std::string> After;
};

TEST(FlexDecoder, JoinsFragmentsAcrossFrames)
{
    const std::string text = "Structure fire, 12 Elm Street, persons reported, units 5 7 9";
    const std::vector<TFlexMessage> parts = TFlexGenerator::Fragments(3000000000, text, 3, 9);
    ASSERT_EQ(parts.size(), 3u);
    const std::string part[] = {parts[0].Text, parts[1].Text, parts[2].Text};
    const TFragmentCase cases[] = {
        {"all", {0, 1, 2}, 1, 0, {text}, {text}},
        {"the middle lost", {0, 2}, 1, 0, {part[0] + kBad + part[2]}, {part[0] + kBad + part[2]}},
        {"the middle repeated", {0, 1, 1, 2}, 1, 0, {text}, {text}},
        {"the last repeated", {0, 1, 2, 2}, 1, 70, {text}, {text}},
        {"the last lost", {0, 1}, 55, 10, {}, {part[0] + part[1] + kBad}},
    };
    for (const TFragmentCase& c : cases) {
        std::vector<TFlexFrame> frames(1); // the first frame trains the receiver
        for (const int index : c.Sent) {
            TFlexFrame frame;
            frame.Frame = static_cast<int>(frames.size());
            frame.Messages.push_back(parts[index]);
            frames.push_back(frame);
        }
        TFlexSignal signal;
        signal.Amplitude = 0.4;
        signal.NoiseSigma = 0.04;
        signal.Seed = 5;
        std::vector<float> audio = TFlexGenerator::Audio(TFlexSpeed::F1600_2, frames, signal);
        std::vector<std::string> pages;
        TFlexDecoder decoder(22050, 1600, TCharset::Ascii, [&](const TDecodedPage& page) {
            EXPECT_EQ(page.Capcode, 3000000000) << c.Name;
            pages.push_back(page.Text);
        });
        decoder.Process(audio);
        const std::vector<float> silence(static_cast<std::size_t>(22050 * c.SilenceSeconds), 0.0f);
        decoder.Process(silence);
        EXPECT_EQ(pages, c.BeforeMore) << c.Name;
        const std::vector<float> more(static_cast<std::size_t>(22050 * c.MoreSilence), 0.0f);
        decoder.Process(more);
        decoder.Flush();
        EXPECT_EQ(pages, c.After) << c.Name;
    }
}

TEST(FlexDecoder, RunsBesidePocsagInTheAudioDecoder)
{
    // One stream: a POCSAG transmission, then FLEX at 6400/4 and 1600/2, at 48 kHz and a
    // scale of its own; every page comes out once, with its protocol.
    TPocsagSignal pocsag;
    pocsag.SampleRate = 48000;
    pocsag.Amplitude = 0.2;
    const std::vector<TPocsagMessage> pocsagPages = {{123456, 3, TPocsagKind::Alpha, "POCSAG"}};
    std::vector<float> audio = TPocsagGenerator::Audio(pocsagPages, pocsag);
    for (const TFlexSpeed speed : {TFlexSpeed::F6400_4, TFlexSpeed::F1600_2}) {
        std::vector<TFlexFrame> frames(2);
        frames[1].Cycle = 5;
        frames[1].Frame = 42;
        frames[1].Messages.push_back(
            {3000000 / 2, TFlexKind::Alpha, "FLEX " + std::to_string(FlexMode(speed).Bps)});
        TFlexSignal signal;
        signal.SampleRate = 48000;
        signal.Amplitude = 0.2;
        const std::vector<float> flex = TFlexGenerator::Audio(speed, frames, signal);
        audio.insert(audio.end(), flex.begin(), flex.end());
    }
    std::vector<std::string> lines;
    TAudioDecoder decoder(48000, TCharset::Ascii,
                          [&](const TDecodedPage& page) { lines.push_back(PageLine(2, page)); });
    decoder.Process(audio);
    decoder.Flush();
    const std::vector<std::string> expected = {
        "129\t123456\t3\t1200\tAlpha\t1\tPOCSAG\n",
        "129\t1500000\t0\t6400\t6400/4/A 05.042\t2\tFLEX 6400\n",
        "129\t1500000\t0\t1600\t1600/2/A 05.042\t2\tFLEX 1600\n"};
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(decoder.Stats().Pages, 3);
}

TEST(FlexDecoder, NoiseGivesNoPage)
{
    // One minute of noise at each decoder (the benchmark runs five).
    std::vector<float> noise(22050 * 60, 0.0f);
    TNoiseGenerator(99).Add(noise, 1.0f);
    int pages = 0;
    TFlexDecoder slow(22050, 1600, TCharset::Ascii, [&](const TDecodedPage&) { ++pages; });
    TFlexDecoder fast(22050, 3200, TCharset::Ascii, [&](const TDecodedPage&) { ++pages; });
    slow.Process(noise);
    fast.Process(noise);
    EXPECT_EQ(pages, 0);
}

} // namespace
} // namespace tarvex::radio
