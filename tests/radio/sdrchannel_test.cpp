// One channel taken out of a generated dongle stream: the FSK bits come out of the
// discriminator at every sample rate, with the frequency offsets a transmitter or dongle has,
// and a neighbouring channel does not disturb them.

#include "radio/cu8converter.h"
#include "radio/iqgenerator.h"
#include "radio/sdrchannel.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace tarvex::radio {
namespace {

constexpr double kCenter = 153.0e6;

std::vector<uint8_t> RandomBits(std::size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bits(count);
    for (uint8_t& bit : bits)
        bit = uint8_t(random() & 1u);
    return bits;
}

// Runs the cu8 stream through the channel and gives the audio.
std::vector<float> Receive(TSdrChannel& channel, TIqGenerator& generator, double seconds,
                           double sampleRate)
{
    std::vector<float> audio;
    std::vector<uint8_t> bytes(2 * TSdrChannel::kMaxInput);
    std::vector<TIq> samples(TSdrChannel::kMaxInput);
    const TCu8Converter converter;
    for (std::size_t done = 0; done < std::size_t(seconds * sampleRate);
         done += TSdrChannel::kMaxInput) {
        generator.Process(bytes);
        converter.Process(bytes, samples);
        const std::span<const float> out = channel.Process(samples);
        audio.insert(audio.end(), out.begin(), out.end());
    }
    return audio;
}

// Bit errors of the audio against the bits, integrated over each bit, at the best delay.
int BitErrors(const std::vector<float>& audio, double audioRate, double startSeconds, int baud,
              const std::vector<uint8_t>& bits)
{
    int best = int(bits.size());
    const double perBit = audioRate / baud;
    for (int delay = 0; delay < int(audioRate * 0.003); delay += 2) {
        int errors = 0;
        // The first bits go to the offset loop settling.
        for (std::size_t b = 200; b < bits.size(); ++b) {
            const std::size_t from = std::size_t(startSeconds * audioRate + b * perBit) + delay;
            const std::size_t to = std::size_t(startSeconds * audioRate + (b + 1) * perBit) + delay;
            if (to > audio.size())
                return -1;
            double sum = 0.0;
            for (std::size_t i = from + 1; i + 1 < to; ++i)
                sum += audio[i];
            errors += (sum < 0.0) != (bits[b] != 0);
        }
        best = std::min(best, errors);
    }
    return best;
}

struct TChannelCase {
    double SampleRate;
    double ChannelOffset; // from the centre
    double CarrierOffset; // the transmitter's error
    int Baud;
};

class SdrChannelBits : public testing::TestWithParam<TChannelCase> {};

TEST_P(SdrChannelBits, ComeOutOfTheDiscriminator)
{
    const TChannelCase c = GetParam();
    const std::vector<uint8_t> bits = RandomBits(size_t(c.Baud * 1.2), 11);
    const double amplitude = 0.05;
    TIqGenerator generator(c.SampleRate, kCenter,
                           TIqGenerator::NoiseForCarrierToNoise(amplitude, 15.0, c.SampleRate), 42);
    generator.AddChannel(
        {kCenter + c.ChannelOffset, c.CarrierOffset, amplitude, 4500.0, {{0.1, c.Baud, bits}}});
    // A strong neighbour 100 kHz away.
    generator.AddChannel({kCenter + c.ChannelOffset + 100000.0,
                          0.0,
                          0.3,
                          4500.0,
                          {{0.0, 1200, RandomBits(2400, 5)}}});
    TSdrChannel channel(c.SampleRate);
    channel.SetOffset(c.ChannelOffset);
    const std::vector<float> audio = Receive(channel, generator, 1.4, c.SampleRate);
    EXPECT_NEAR(channel.OffsetEstimateHz(), c.CarrierOffset, 800.0);
    EXPECT_LE(BitErrors(audio, channel.AudioRate(), 0.1, c.Baud, bits), 0);
}

INSTANTIATE_TEST_SUITE_P(Rates, SdrChannelBits,
                         testing::Values(TChannelCase{2048000, -700000, 3000, 1200},
                                         TChannelCase{1024000, 200000, -3000, 2400},
                                         TChannelCase{1200000, -150000, 2000, 512},
                                         TChannelCase{2400000, 900000, 0, 1200}));

TEST(SdrChannel, AudioRateIsAboutThirtyTwoKilohertz)
{
    for (const double rate : {1024000.0, 1200000.0, 1800000.0, 2048000.0, 2400000.0}) {
        const double audio = TSdrChannel(rate).AudioRate();
        EXPECT_GE(audio, 30000.0) << rate;
        EXPECT_LE(audio, 32000.0) << rate;
    }
}

} // namespace
} // namespace tarvex::radio
