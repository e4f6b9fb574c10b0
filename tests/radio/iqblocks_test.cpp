// The IQ blocks of the radio library, each alone with a generated signal.

#include "radio/carriermeter.h"
#include "radio/cu8converter.h"
#include "radio/firdecimator.h"
#include "radio/firdesign.h"
#include "radio/fmdiscriminator.h"
#include "radio/nco.h"
#include "radio/offsetestimator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace tarvex::radio {
namespace {

// Builds a complex exponential: sample i is amplitude·e^(j·2π·cyclesPerSample·i), so a negative
// rate turns the other way and a rate of 0.1 repeats every 10 samples. The phase is formed in
// double and only then narrowed to float.
std::vector<TIq> Tone(double cyclesPerSample, std::size_t count, float amplitude = 1.0f)
{
    std::vector<TIq> samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = std::polar(amplitude, float(2.0 * std::numbers::pi * cyclesPerSample * i));
    return samples;
}

// Averages |s|² over the samples, so a unit tone gives 1.0, which the decimator test reads as 0
// dB.
double MeanPower(std::span<const TIq> samples)
{
    double sum = 0.0;
    for (const TIq s : samples)
        sum += std::norm(s);
    return sum / double(samples.size());
}

TEST(Cu8Converter, MapsBytesToFullScaleAroundTheMiddle)
{
    // Bytes come in I,Q pairs and map as (b − 127.5)/127.5: 0 gives −1, 255 gives +1, and 127 and
    // 128 give ∓0.5/127.5, so zero falls between two codes. Five bytes make two samples.
    const std::vector<uint8_t> in{0, 255, 127, 128, 200};
    std::vector<TIq> out(2);
    ASSERT_EQ(TCu8Converter().Process(in, out), 2u); // the odd byte is left
    EXPECT_FLOAT_EQ(out[0].real(), -1.0f);
    EXPECT_FLOAT_EQ(out[0].imag(), 1.0f);
    EXPECT_NEAR(out[1].real(), -0.5f / 127.5f, 1e-6);
    EXPECT_NEAR(out[1].imag(), 0.5f / 127.5f, 1e-6);
}

TEST(Nco, ShiftsAToneToZeroAcrossBlocks)
{
    std::vector<TIq> samples = Tone(0.1, 3000);
    // The oscillator at −0.1 cancels the tone's +0.1, so every product should sit at 1+0j.
    // Splitting the run at 1000 checks that its phase continues across calls instead of
    // restarting.
    TNco nco(-0.1);
    nco.Process(std::span(samples).first(1000), std::span(samples).first(1000));
    nco.Process(std::span(samples).subspan(1000), std::span(samples).subspan(1000));
    for (std::size_t i = 0; i < samples.size(); i += 250) {
        EXPECT_NEAR(samples[i].real(), 1.0f, 1e-4) << i;
        EXPECT_NEAR(samples[i].imag(), 0.0f, 1e-4) << i;
    }
}

TEST(FirDesign, LowPassHasUnitGainAndOddLength)
{
    // Taps summing to 1 give a DC gain of exactly one, and an odd length gives the filter a middle
    // tap.
    const std::vector<float> taps = LowPassTaps(0.1, 0.05, 60.0);
    EXPECT_EQ(taps.size() % 2, 1u);
    double sum = 0.0;
    for (const float t : taps)
        sum += t;
    EXPECT_NEAR(sum, 1.0, 1e-5);
}

struct TDecimatorCase {
    double Tone;    // cycles per input sample
    double Shift;   // the decimator's translation
    double PowerDb; // expected output power
};

class FirDecimatorTone : public testing::TestWithParam<TDecimatorCase> {};

TEST_P(FirDecimatorTone, PassesOrStopsTheTone)
{
    const TDecimatorCase c = GetParam();
    // Decimating by 8 turns 40000 input samples into 5000 outputs.
    TFirDecimator decimator(LowPassTaps(0.03, 0.02, 60.0), 8);
    decimator.SetShift(c.Shift);
    const std::vector<TIq> in = Tone(c.Tone, 40000);
    std::vector<TIq> out(decimator.MaxOutput(in.size()));
    // In uneven pieces: the history must carry over.
    std::size_t written = 0;
    // 777-sample pieces give 51 full pieces and a last one of 373, none a multiple of 8. Both the
    // filter history and the decimation phase must therefore carry over between calls.
    for (std::size_t start = 0, piece = 777; start < in.size(); start += piece)
        written +=
            decimator.Process(std::span(in).subspan(start, std::min(piece, in.size() - start)),
                              std::span(out).subspan(written));
    EXPECT_EQ(written, 5000u);
    // The first 100 outputs are skipped, so the filter's start-up from an empty history does not
    // pull the mean down.
    const double db = 10.0 * std::log10(MeanPower(std::span(out).subspan(100, written - 100)));
    // A PowerDb below −50 marks a stop case, which only needs to fall under −55 dB. Pass cases
    // must keep the unit tone within 0.1 dB of 0 dB.
    if (c.PowerDb < -50.0)
        EXPECT_LT(db, -55.0);
    else
        EXPECT_NEAR(db, c.PowerDb, 0.1);
}

// Each pass case puts the tone 0.01 cycles per input sample from the shift. Each stop case puts it
// 0.19 or 0.2 away.
INSTANTIATE_TEST_SUITE_P(Tones, FirDecimatorTone,
                         testing::Values(TDecimatorCase{0.01, 0.0, 0.0},
                                         TDecimatorCase{0.2, 0.0, -100.0},
                                         TDecimatorCase{0.21, 0.2, 0.0},
                                         TDecimatorCase{-0.3, -0.31, 0.0},
                                         TDecimatorCase{0.01, 0.2, -100.0}));

TEST(FirDecimator, TranslatedToneKeepsItsOffsetFrequency)
{
    // A tone 0.01 above the shift must come out at 0.08 cycles per output sample.
    TFirDecimator decimator(LowPassTaps(0.03, 0.02, 60.0), 8);
    decimator.SetShift(0.2);
    const std::vector<TIq> in = Tone(0.21, 16000);
    std::vector<TIq> out(decimator.MaxOutput(in.size()));
    const std::size_t written = decimator.Process(in, out);
    // With rate and deviation both 1, the output is in cycles per sample. The last sample is read,
    // far from the filter's start-up.
    TFmDiscriminator discriminator(1.0, 1.0);
    std::vector<float> frequency(written);
    discriminator.Process(std::span(out).first(written), frequency);
    EXPECT_NEAR(frequency[written - 1], 0.08, 1e-4);
}

TEST(FmDiscriminator, GivesTheFrequencyInFullScaleUnits)
{
    const double rate = 32000.0;
    for (const double hz : {4500.0, -4500.0, 2250.0}) {
        // Full scale is the deviation: 4500 Hz reads 1, −4500 Hz reads −1 and 2250 Hz reads 0.5.
        // At an amplitude of only 0.01, the reading must still not depend on level.
        TFmDiscriminator discriminator(rate, 4500.0);
        const std::vector<TIq> in = Tone(hz / rate, 100, 0.01f);
        std::vector<float> out(in.size());
        discriminator.Process(in, out);
        EXPECT_NEAR(out[50], hz / 4500.0, 1e-3) << hz;
    }
}

TEST(OffsetEstimator, FindsTheOffsetOfANoisyTone)
{
    const double rate = 32000.0;
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 0.5f);
    for (const double offset : {3000.0, -2500.0, 0.0}) {
        // The second argument bounds the estimate, as the next test shows by holding a 9 kHz tone
        // within 4000 Hz.
        TOffsetEstimator estimator(rate, 4000.0, 0.2);
        TNco mixer;
        std::vector<TIq> block(1024);
        std::size_t n = 0;
        // This is a closed loop: the mixer shifts each block, the estimator sees what is left, and
        // the mixer is then set to minus the returned estimate in cycles per sample. 60 blocks of
        // 1024 samples last about 1.9 s at 32 kHz. Noise of σ 0.5 per component has power 0.5
        // against the tone's 1, about 3 dB below it.
        for (int round = 0; round < 60; ++round) {
            for (TIq& s : block) {
                // n runs on across blocks, so the tone keeps a continuous phase.
                s = std::polar(1.0f, float(2.0 * std::numbers::pi * offset / rate * double(n++))) +
                    TIq(noise(random), noise(random));
            }
            mixer.Process(block, block);
            mixer.SetFrequency(-estimator.Process(block) / rate);
        }
        EXPECT_NEAR(estimator.EstimateHz(), offset, 100.0) << offset;
    }
}

TEST(OffsetEstimator, StaysNearZeroOnChannelFilteredNoiseAndWithinItsBound)
{
    std::mt19937 random(3);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    TOffsetEstimator estimator(32000.0, 4000.0, 0.2);
    // A decimation of 1 only filters, giving band-limited noise with no tone at all.
    TFirDecimator channelFilter(LowPassTaps(0.25, 0.1, 60.0), 1);
    std::vector<TIq> block(1024), filtered(channelFilter.MaxOutput(block.size()));
    for (int round = 0; round < 60; ++round) {
        for (TIq& s : block)
            s = TIq(noise(random), noise(random));
        const std::size_t n = channelFilter.Process(block, filtered);
        estimator.Process(std::span(filtered).first(n));
    }
    EXPECT_LT(std::abs(estimator.EstimateHz()), 300.0);

    TOffsetEstimator bounded(32000.0, 4000.0, 0.01);
    // A tone at 9000 Hz lies beyond the 4000 Hz bound, and two seconds of it must not drag the
    // estimate past the bound.
    const std::vector<TIq> far = Tone(9000.0 / 32000.0, 32000);
    bounded.Process(far);
    bounded.Process(far);
    EXPECT_LE(std::abs(bounded.EstimateHz()), 4000.0);
}

TEST(CarrierMeter, SeesACarrierAboveTheNoiseFloor)
{
    const double rate = 32000.0;
    std::mt19937 random(5);
    std::normal_distribution<float> noise(0.0f, 0.01f);
    TCarrierMeter meter(rate);
    // 3200 samples are 0.1 s at 32 kHz, so the ten noise blocks feed one second of noise before
    // the first check.
    std::vector<TIq> block(3200);
    const auto noiseBlock = [&] {
        for (TIq& s : block)
            s = TIq(noise(random), noise(random));
        meter.Process(block);
    };
    for (int round = 0; round < 10; ++round)
        noiseBlock();
    EXPECT_FALSE(meter.Carrier());
    EXPECT_FALSE(meter.TakeCarrierHeard());
    EXPECT_NEAR(meter.NoiseFloorDb(), -37.0, 1.0); // 2 * 0.01^2
    // An amplitude of 0.1 gives power 0.01, which is −20 dB, 17 dB above the −37 dB floor.
    const std::vector<TIq> tone = Tone(0.05, 3200, 0.1f);
    meter.Process(tone);
    EXPECT_TRUE(meter.Carrier());
    EXPECT_NEAR(meter.LevelDb(), -20.0, 0.5);
    EXPECT_NEAR(meter.TakePeakDb(), -20.0, 0.5);
    // Taking the peak resets it to kSilenceDb, so a second take reads silence.
    EXPECT_EQ(meter.TakePeakDb(), TCarrierMeter::kSilenceDb);
    // The carrier goes off again before anyone asks: it was heard all the same, once.
    noiseBlock();
    EXPECT_FALSE(meter.Carrier());
    // Carrier() follows the latest block. The heard flag latches any carrier seen since the last
    // take and clears when taken.
    EXPECT_TRUE(meter.TakeCarrierHeard());
    EXPECT_FALSE(meter.TakeCarrierHeard());
}

} // namespace
} // namespace tarvex::radio
