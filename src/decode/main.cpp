// tarvex-decode [--rate HZ] [--channel N] [--charset NAME] FILE|-: the built-in POCSAG and FLEX
// decoders on raw 16-bit audio, one line per page on standard output. With --iq cu8 it decodes
// up to four channels of a dongle's IQ instead.

#include "radio/audiodecoder.h"
#include "radio/decodeoptions.h"
#include "radio/sdrdecoder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace tarvex::radio;

namespace {

void PrintLine(const std::string& line)
{
    // One write per line, flushed at once: a FIFO reader sees whole lines as they come.
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

// The channels of a dongle's IQ; false with the reason when the channels do not fit the band.
bool DecodeIq(const TDecodeOptions& options, std::FILE* input)
{
    TSdrDecoder decoder(options.Rate, [](int channel, const TDecodedPage& page) {
        PrintLine(PageLine(channel + 1, page));
    });
    for (int c = 0; c < TSdrReceiver::kChannels; ++c) {
        decoder.Receiver().SetFrequency(c, double(options.Frequencies[c]));
        decoder.SetCharset(c, options.Charset);
    }
    const TChannelPlan plan = decoder.Receiver().Retune(double(options.Center));
    if (!plan.Ok) {
        std::fprintf(stderr, "tarvex-decode: %s\n", plan.Status.c_str());
        return false;
    }
    std::vector<uint8_t> bytes(1 << 16);
    for (std::size_t count; (count = std::fread(bytes.data(), 1, bytes.size(), input)) > 0;)
        decoder.Process(std::span(bytes).first(count));
    decoder.Flush();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    TDecodeOptions options;
    std::string error;
    if (!options.Parse(std::vector<std::string>(argv + 1, argv + argc), error)) {
        std::fprintf(stderr, "tarvex-decode: %s (see --help)\n", error.c_str());
        return 2;
    }
    if (options.Help) {
        std::fputs(TDecodeOptions::Usage(), stdout);
        return 0;
    }
    std::FILE* input = options.Input == "-" ? stdin : std::fopen(options.Input.c_str(), "rb");
    if (input == nullptr) {
        std::fprintf(stderr, "tarvex-decode: cannot open \"%s\": %s\n", options.Input.c_str(),
                     std::strerror(errno));
        return 1;
    }
    if (options.Iq) {
        if (!DecodeIq(options, input))
            return 2;
        if (std::ferror(input) != 0) {
            std::fprintf(stderr, "tarvex-decode: cannot read \"%s\": %s\n",
                         options.Input.c_str(), std::strerror(errno));
            return 1;
        }
        return 0;
    }
    TAudioDecoder decoder(options.Rate, options.Charset, [&](const TDecodedPage& page) {
        PrintLine(PageLine(options.Channel, page));
    });
    std::vector<unsigned char> bytes(16384);
    std::vector<float> samples(bytes.size() / 2);
    std::size_t held = 0; // an odd byte kept for the next read
    for (;;) {
        const std::size_t count = std::fread(bytes.data() + held, 1, bytes.size() - held, input);
        if (count == 0)
            break;
        const std::size_t total = held + count;
        const std::size_t pairs = total / 2;
        for (std::size_t i = 0; i < pairs; ++i)
            samples[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8) / 32768.0f;
        decoder.Process(std::span<const float>(samples.data(), pairs));
        held = total % 2;
        if (held != 0)
            bytes[0] = bytes[total - 1];
    }
    const bool failed = std::ferror(input) != 0;
    decoder.Flush();
    if (failed) {
        std::fprintf(stderr, "tarvex-decode: cannot read \"%s\": %s\n", options.Input.c_str(),
                     std::strerror(errno));
        return 1;
    }
    return 0;
}
