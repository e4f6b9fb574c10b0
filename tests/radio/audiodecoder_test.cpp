// The whole decoder on generated audio: each impairment at a moderate SNR, all rates at once,
// damaged words, lost addresses and a stretch of pure noise.

#include "radio/audiodecoder.h"
#include "radio/bch3121.h"
#include "radio/noisegen.h"
#include "radio/pocsaggen.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tarvex::radio {
namespace {

// Runs the audio through one decoder and collects each page its callback receives; calling Flush
// after Process lets the decoder deliver what is still pending at the end of the audio.
std::vector<TDecodedPage> Decode(std::span<const float> audio, double rate,
                                 TCharset charset = TCharset::Ascii)
{
    std::vector<TDecodedPage> pages;
    TAudioDecoder decoder(rate, charset, [&](const TDecodedPage& page) { pages.push_back(page); });
    decoder.Process(audio);
    decoder.Flush();
    return pages;
}

// Noise sigma for a signal of amplitude 1 at the given SNR in dB: 3 dB gives 0.708, 6 dB gives
// 0.501 and 8 dB gives 0.398.
double Sigma(double snrDb)
{
    return std::pow(10.0, -snrDb / 20);
}

// One named case of the table below; Kind and Length default to a 30-character alpha message.
struct TImpairment {
    const char* Name;
    TPocsagSignal Signal;
    TPocsagKind Kind = TPocsagKind::Alpha;
    int Length = 30;
};

// Every case starts at the 3 dB noise level and the lambda then changes the signal; cases that set
// NoiseSigma themselves replace that level.
TPocsagSignal With(auto change)
{
    TPocsagSignal signal;
    signal.NoiseSigma = Sigma(3); // 3 dB: well inside the decoder's reach, far below multimon-ng's
    change(signal);
    return signal;
}

TEST(AudioDecoder, DecodesEachImpairment)
{
    const TImpairment cases[] = {
        {"plain", With([](TPocsagSignal&) {})},
        {"inverted", With([](TPocsagSignal& s) { s.Inverted = true; })},
        {"1% fast", With([](TPocsagSignal& s) { s.RateError = 0.01; })},
        {"1% slow", With([](TPocsagSignal& s) { s.RateError = -0.01; })},
        {"DC offset of a third of the swing", With([](TPocsagSignal& s) { s.DcOffset = 0.67; })},
        {"scale of 16-bit samples", With([](TPocsagSignal& s) {
             // Amplitude and noise are scaled together, so the SNR stays at 3 dB.
             s.Amplitude = 12000;
             s.NoiseSigma *= 12000;
         })},
        {"numeric", With([](TPocsagSignal&) {}), TPocsagKind::Numeric, 20},
        {"80 characters", With([](TPocsagSignal&) {}), TPocsagKind::Alpha, 80},
        {"512 baud", With([](TPocsagSignal& s) { s.Baud = 512; })},
        {"2400 baud", With([](TPocsagSignal& s) {
             s.Baud = 2400;
             // These two cases get less noise than the others' 3 dB: 6 dB here and 8 dB for the
             // 8000 Hz case.
             s.NoiseSigma = Sigma(6);
         })},
        {"8000 Hz", With([](TPocsagSignal& s) {
             s.SampleRate = 8000;
             s.NoiseSigma = Sigma(8);
         })},
        {"48000 Hz", With([](TPocsagSignal& s) { s.SampleRate = 48000; })},
    };
    for (const TImpairment& c : cases) {
        // Each of the four rounds varies the capcode, text seed and noise seed; round 2, for
        // example, uses capcode 125458, text seed 9 and noise seed 1002.
        for (int round = 0; round < 4; ++round) {
            TPocsagMessage message;
            message.Capcode = 123456 + round * 1001;
            // Numeric pages go out with function 0 and alpha pages with 3, and the decoded Level
            // must match it.
            message.Function = c.Kind == TPocsagKind::Numeric ? 0 : 3;
            message.Kind = c.Kind;
            message.Text = c.Kind == TPocsagKind::Numeric
                               ? TPocsagGenerator::RandomNumericText(round + 7, c.Length)
                               : TPocsagGenerator::RandomAlphaText(round + 7, c.Length);
            TPocsagSignal signal = c.Signal;
            signal.Seed = 1000 + round;
            const auto pages =
                Decode(TPocsagGenerator::Audio(std::span(&message, 1), signal), signal.SampleRate);
            // ASSERT rather than EXPECT, so pages[0] is never read from an empty result.
            ASSERT_EQ(pages.size(), 1u) << c.Name << " round " << round;
            EXPECT_EQ(pages[0].Capcode, message.Capcode) << c.Name;
            EXPECT_EQ(pages[0].Level, message.Function) << c.Name;
            EXPECT_EQ(pages[0].Baud, static_cast<int>(signal.Baud)) << c.Name;
            EXPECT_EQ(pages[0].Text, message.Text) << c.Name;
            EXPECT_EQ(pages[0].CapcodeId, c.Kind == TPocsagKind::Numeric ? "Numeric" : "Alpha")
                << c.Name;
            // At these noise levels every word must decode without damage.
            EXPECT_EQ(pages[0].DamagedWords, 0) << c.Name;
        }
    }
}

TEST(AudioDecoder, SeveralPagesOfOneTransmissionAndTones)
{
    // A tone page has empty text; 2097151 is 2^21 - 1, the largest 21-bit capcode; and the last
    // text keeps its CR LF.
    const std::vector<TPocsagMessage> messages = {
        {1000001, 3, TPocsagKind::Alpha, "FIRE AT STATION 7"},
        {1000002, 1, TPocsagKind::Tone, ""},
        {15, 0, TPocsagKind::Numeric, "0123 456-789"},
        {2097151, 2, TPocsagKind::Alpha, "Last page\r\nwith two lines"},
    };
    const auto pages = Decode(TPocsagGenerator::Audio(messages, TPocsagSignal{}), 22050);
    // There is one page per message, in the order sent, so the two vectors are compared index by
    // index.
    ASSERT_EQ(pages.size(), messages.size());
    for (std::size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(pages[i].Capcode, messages[i].Capcode);
        EXPECT_EQ(pages[i].Level, messages[i].Function);
        EXPECT_EQ(pages[i].Text, messages[i].Text);
        EXPECT_EQ(pages[i].Protocol, TProtocol::Pocsag);
    }
    EXPECT_EQ(pages[1].CapcodeId, "Tone");
    EXPECT_EQ(pages[2].CapcodeId, "Numeric");
}

TEST(AudioDecoder, NationalCharacters)
{
    // Under the German variant, '~' becomes ß and '}' becomes ü, as the charset test also expects.
    const TPocsagMessage message{4711, 3, TPocsagKind::Alpha, "Stra~e in M}nchen"};
    const auto pages = Decode(TPocsagGenerator::Audio(std::span(&message, 1), TPocsagSignal{}),
                              22050, TCharset::German);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].Text, "Straße in München");
}

// Code words of a transmission with chosen words hit by errors, as bits.
std::vector<uint8_t> Damaged(const TPocsagMessage& message, std::vector<std::pair<int, int>> hits)
{
    std::vector<uint32_t> words = TPocsagGenerator::CodeWords(std::span(&message, 1));
    // Each hit flips its number of errors in the word at index: bits 3, 12, 21 and 30 for four;
    // five or more would shift past bit 31.
    for (const auto& [index, errors] : hits)
        for (int bit = 0; bit < errors; ++bit)
            words[index] ^= 1u << (3 + bit * 9); // spread, clear of the parity bit
    std::vector<uint8_t> bits;
    // A preamble of alternating bits starting with 1, then each code word sent most significant
    // bit first.
    for (int i = 0; i < TPocsagGenerator::kPreambleBits; ++i)
        bits.push_back((i & 1) == 0);
    for (const uint32_t word : words)
        for (int bit = 31; bit >= 0; --bit)
            bits.push_back((word >> bit) & 1u);
    return bits;
}

TEST(AudioDecoder, DamagedMessageWordShowsReplacementCharacters)
{
    // Capcode 8: frame 0, so word 1 is the address and words 2.. the message.
    const TPocsagMessage message{8, 3, TPocsagKind::Alpha, "FIRE AT STATION 7"};
    // Errors received as clearly as the right bits: one is corrected; more would point at a
    // miscorrection (the code word decoder's tests cover doubtful ones).
    const auto clean = Decode(TPocsagGenerator::Audio(Damaged(message, {{3, 1}}), {}), 22050);
    // One flipped bit in word 3 is corrected and counted, and the text comes out intact.
    ASSERT_EQ(clean.size(), 1u);
    EXPECT_EQ(clean[0].Text, message.Text);
    EXPECT_EQ(clean[0].CorrectedBits, 1);

    // Four errors in the second message word are beyond correction, so the word is counted as
    // damaged and its characters are replaced.
    const auto damaged = Decode(TPocsagGenerator::Audio(Damaged(message, {{3, 4}}), {}), 22050);
    ASSERT_EQ(damaged.size(), 1u);
    EXPECT_EQ(damaged[0].DamagedWords, 1);
    // The second message word holds bits 20..39: characters 2..5 touch it.
    EXPECT_EQ(damaged[0].Text, "FI\uFFFD\uFFFD\uFFFD\uFFFDT STATION 7");
}

TEST(AudioDecoder, PageWithoutACorrectableAddressIsDropped)
{
    const TPocsagMessage message{8, 3, TPocsagKind::Alpha, "FIRE AT STATION 7"};
    // Four errors in word 1, the address: with no address left, the message words have no page to
    // join.
    const auto pages = Decode(TPocsagGenerator::Audio(Damaged(message, {{1, 4}}), {}), 22050);
    EXPECT_TRUE(pages.empty());
}

TEST(AudioDecoder, NoPageFromNoise)
{
    // One minute of white noise at each of two levels; the benchmark runs five.
    for (const float sigma : {0.3f, 3000.0f}) {
        // 30 seconds per level, which is 661500 samples; the 3000 level suits samples on a 16-bit
        // scale, as in the impairment test.
        std::vector<float> noise(22050 * 30, 0.0f);
        // Seed 5 for the loud level and seed 6 for the quiet one.
        TNoiseGenerator(sigma > 1 ? 5 : 6).Add(noise, sigma);
        EXPECT_TRUE(Decode(noise, 22050).empty()) << sigma;
    }
}

TEST(AudioDecoder, MeasuresTheLevel)
{
    TPocsagSignal signal;
    signal.Amplitude = 0.5;
    signal.NoiseSigma = 0.05;
    const TPocsagMessage message{77, 3, TPocsagKind::Alpha, "level"};
    // The callback is empty, but pages are still counted in Stats.
    TAudioDecoder decoder(22050, TCharset::Ascii, {});
    decoder.Process(TPocsagGenerator::Audio(std::span(&message, 1), signal));
    decoder.Flush();
    const TAudioStats stats = decoder.Stats();
    // Peak exceeds the amplitude of 0.5 because the noise adds to it.
    EXPECT_GT(stats.Peak, 0.5f);
    EXPECT_LT(stats.Peak, 0.8f);
    // An estimate: the signal's own edges add a little.
    EXPECT_GT(stats.Noise, 0.04f);
    EXPECT_LT(stats.Noise, 0.1f);
    EXPECT_EQ(stats.Pages, 1);
    // ResetLevel clears the peak but keeps the page count.
    decoder.ResetLevel();
    EXPECT_EQ(decoder.Stats().Peak, 0.0f);
    EXPECT_EQ(decoder.Stats().Pages, 1);
}

TEST(AudioDecoder, RefusesSampleRatesOutOfRange)
{
    // 8000 samples/s is the lowest rate accepted; 7999 below it and 192001 above both throw.
    EXPECT_THROW(TAudioDecoder(7999, TCharset::Ascii, {}), std::invalid_argument);
    EXPECT_THROW(TAudioDecoder(192001, TCharset::Ascii, {}), std::invalid_argument);
    EXPECT_NO_THROW(TAudioDecoder(8000, TCharset::Ascii, {}));
}

} // namespace
} // namespace tarvex::radio
