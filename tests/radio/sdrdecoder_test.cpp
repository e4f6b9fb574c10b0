// Pages out of a generated dongle stream: four channels with their transmitters' frequency
// offsets, in noise, and nothing from noise alone.

#include "radio/flexgen.h"
#include "radio/iqgenerator.h"
#include "radio/pocsaggen.h"
#include "radio/sdrdecoder.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace tarvex::radio {
namespace {

// Tuned to 153.0 MHz at this rate, the dongle spans ±512 kHz, so the channels sit 150 kHz below
// and 50, 100 and 350 kHz above the centre. kOffsets holds each transmitter's carrier error and
// kBauds each channel's bit rate, both indexed by channel.
constexpr double kRate = 1024000.0;
constexpr double kFrequencies[4] = {152.85e6, 153.05e6, 153.10e6, 153.35e6};
constexpr double kOffsets[4] = {3000.0, -3000.0, 1500.0, 0.0};
constexpr int kBauds[4] = {1200, 512, 2400, 1200};

struct TReceived {
    int Channel;
    TDecodedPage Page;
};

std::vector<TReceived> Decode(TIqGenerator& generator, double seconds, TSdrDecoder& decoder)
{
    // 65536 bytes are 32768 IQ samples, or 32 ms at kRate. The time counter steps by that much, so
    // 2.6 s takes 82 calls.
    std::vector<uint8_t> bytes(65536);
    for (double done = 0; done < seconds; done += double(bytes.size() / 2) / kRate) {
        generator.Process(bytes);
        decoder.Process(bytes);
    }
    // Flush comes after the last block. Pages reach the test only through the decoder's callback,
    // so the vector returned here is empty.
    decoder.Flush();
    return {};
}

// The pages of the four channels tuned to kFrequencies, in the order they come out.
std::vector<TReceived> Receive(TIqGenerator& generator, double seconds)
{
    std::vector<TReceived> received;
    // The callback appends each page with its channel index. received is declared before the local
    // decoder, so it outlives it.
    TSdrDecoder decoder(kRate, [&](int channel, const TDecodedPage& page) {
        received.push_back({channel, page});
    });
    // All four channels are assigned before the single Retune to the shared centre.
    for (int c = 0; c < 4; ++c)
        decoder.Receiver().SetFrequency(c, kFrequencies[c]);
    EXPECT_TRUE(decoder.Receiver().Retune(153.0e6).Ok);
    Decode(generator, seconds, decoder);
    return received;
}

TEST(SdrDecoder, DecodesFourChannelsWithOffsetsInNoise)
{
    const double amplitude = 0.04;
    TIqGenerator generator(kRate, 153.0e6,
                           TIqGenerator::NoiseForCarrierToNoise(amplitude, 12.0, kRate), 9);
    // sent is keyed by channel index, so pages can be checked in whatever order they arrive.
    std::map<int, std::string> sent;
    for (int c = 0; c < 4; ++c) {
        // Each channel carries one alphanumeric page with capcode 100000+c and function 3,
        // starting at 0.1 s.
        const TPocsagMessage message{uint32_t(100000 + c), 3, TPocsagKind::Alpha,
                                     "Channel " + std::to_string(c + 1) + " fire at station 7"};
        sent[c] = message.Text;
        generator.AddChannel({kFrequencies[c],
                              kOffsets[c],
                              amplitude,
                              4500.0,
                              {{0.1, kBauds[c], TPocsagGenerator::Bits({&message, 1})}}});
    }
    const std::vector<TReceived> received = Receive(generator, 2.6);

    // Exactly one page per channel is expected, so a duplicate or a false page changes the count.
    ASSERT_EQ(received.size(), 4u);
    for (const TReceived& r : received) {
        EXPECT_EQ(r.Page.Text, sent[r.Channel]) << r.Channel;
        EXPECT_EQ(r.Page.Capcode, 100000 + r.Channel);
        EXPECT_EQ(r.Page.Baud, kBauds[r.Channel]);
    }
}

TEST(SdrDecoder, CarriesFourLevelFlexThroughTheDiscriminator)
{
    // 4-FSK at ±4800 and ±1600 Hz: 3200/4 and 6400/4 on two channels, with offsets, at 20 dB
    // C/N; the channel's discriminator and the audio decoder's matched filter take them.
    const double amplitude = 0.04;
    TIqGenerator generator(kRate, 153.0e6,
                           TIqGenerator::NoiseForCarrierToNoise(amplitude, 20.0, kRate), 12);
    const TFlexSpeed speeds[2] = {TFlexSpeed::F3200_4, TFlexSpeed::F6400_4};
    for (int c = 0; c < 2; ++c) {
        std::vector<TFlexFrame> frames(2); // the first trains the receiver
        frames[1].Cycle = 1;
        frames[1].Frame = 1;
        frames[1].Messages.push_back(
            {3000000000 + c, TFlexKind::Alpha, "Channel " + std::to_string(c + 1) + " 4-FSK"});
        const std::vector<uint8_t> symbols = TFlexGenerator::Symbols(speeds[c], frames);
        // The trailing 4 gives the four levels of this burst, and its rate is the speed's symbol
        // rate; the page's Baud is then checked against the bit rate, Bps.
        TIqBurst burst{0.05, FlexMode(speeds[c]).SymbolRate(), symbols, 4};
        generator.AddChannel({kFrequencies[c], kOffsets[c], amplitude, 4800.0, {burst}});
    }
    const std::vector<TReceived> received = Receive(generator, 3.9);

    ASSERT_EQ(received.size(), 2u);
    for (const TReceived& r : received) {
        EXPECT_EQ(r.Page.Protocol, TProtocol::Flex);
        EXPECT_EQ(r.Page.Capcode, 3000000000 + r.Channel);
        EXPECT_EQ(r.Page.Text, "Channel " + std::to_string(r.Channel + 1) + " 4-FSK");
        EXPECT_EQ(r.Page.Baud, FlexMode(speeds[r.Channel]).Bps);
    }
}

TEST(SdrDecoder, GivesNoPageFromNoise)
{
    // Only noise at 0.2 goes in, with no channel added, over five seconds.
    TIqGenerator generator(kRate, 153.0e6, 0.2, 4);
    int pages = 0;
    TSdrDecoder decoder(kRate, [&](int, const TDecodedPage&) { ++pages; });
    for (int c = 0; c < 4; ++c)
        decoder.Receiver().SetFrequency(c, kFrequencies[c]);
    ASSERT_TRUE(decoder.Receiver().Retune(153.0e6).Ok);
    Decode(generator, 5.0, decoder);
    // Any page from noise alone counts as a false decode.
    EXPECT_EQ(pages, 0);
}

} // namespace
} // namespace tarvex::radio
