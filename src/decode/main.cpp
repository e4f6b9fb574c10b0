// tarvex-decode [--rate HZ] [--channel N] [--charset NAME] FILE|-: the built-in POCSAG and FLEX
// decoders on raw 16-bit audio, one line per page on standard output.

#include "radio/audiodecoder.h"
#include "radio/decodeoptions.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace tarvex::radio;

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
    TAudioDecoder decoder(options.Rate, options.Charset, [&](const TDecodedPage& page) {
        const std::string line = PageLine(options.Channel, page);
        // One write per line, flushed at once: a FIFO reader sees whole lines as they come.
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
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
