/*
 * Parses the tarvex-decode command line into TDecodeOptions and formats each decoded page as one
 * output line. Parse walks the arguments once, taking the next argument as the value of each
 * valued option. It then hands over to CheckAudio or CheckIq, depending on whether --iq cu8 was
 * seen. Those two reject combinations that belong to the other mode, and CheckIq also fills in the
 * IQ default rate. PageLine does not use the options; its caller passes the channel number and the
 * page.
 */
#include "radio/decodeoptions.h"

#include "radio/decodedpage.h"

#include <algorithm>
#include <charconv>

namespace tarvex::radio {

namespace {

// Succeeds only if the whole of text is a number of type T within [low, high]. Empty text,
// overflow or an out-of-range number all give false. When the range or trailing-character check
// fails, value may already hold the parsed number.
template <typename T> bool Number(const std::string& text, T low, T high, T& value)
{
    const auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Requiring end to reach the end of text rejects input such as "22050k", which std::from_chars
    // alone would read as 22050.
    return fault == std::errc() && end == text.data() + text.size() && value >= low &&
           value <= high;
}

} // namespace

const char* TDecodeOptions::Usage()
{
    return "Usage: tarvex-decode [--rate HZ] [--channel N] [--charset NAME] FILE|-\n"
           "       tarvex-decode --iq cu8 [--rate HZ] --center HZ --channel N=FREQ_HZ\n"
           "                     [--channel N=FREQ_HZ ...] [--charset NAME] FILE|-\n"
           "\n"
           "Decodes POCSAG pages (512, 1200 and 2400 baud) and FLEX pages (1600/2, 3200/2,\n"
           "3200/4 and 6400/4), all at once, from raw signed 16-bit little-endian mono audio,\n"
           "such as 'rtl_fm -s 22050 -' writes, and prints one line per page in the Tarvex\n"
           "receiver's own format: channel code (128..131), capcode, function (FLEX: 0), baud\n"
           "rate, capcode id (POCSAG: Alpha, Numeric, Tone; FLEX: speed, phase, cycle and\n"
           "frame as '3200/4/C 05.042'), protocol id (1 POCSAG, 2 FLEX) and the text,\n"
           "separated by tabs. Line breaks in a text are printed as spaces; characters of a\n"
           "code word that could not be corrected as U+FFFD.\n"
           "\n"
           "  --rate HZ       sample rate of the audio, 8000 to 192000 (default 22050)\n"
           "  --channel N     Tarvex channel 1 to 4 the pages are for (default 1)\n"
           "  --charset NAME  alphanumeric character set: ascii (default), german, swedish,\n"
           "                  danish, french\n"
           "  --help          show this text\n"
           "  FILE|-          the audio file or FIFO, or - for standard input\n"
           "\n"
           "With --iq cu8 the input is unsigned 8-bit interleaved IQ as rtl_sdr writes it,\n"
           "recorded at --rate samples/s (1024000, 1200000, 1800000, 2048000 (default) or\n"
           "2400000) around --center Hz; each --channel N=FREQ_HZ decodes the channel at that\n"
           "frequency and prints its pages with channel code 127 + N.\n"
           "\n"
           "Examples: rtl_fm -f 153.35M -s 22050 - | tarvex-decode - > /tmp/pager.fifo\n"
           "  rtl_sdr -f 153000000 -s 2048000 - | tarvex-decode --iq cu8 --center 153000000 \\\n"
           "      --channel 1=152837500 --channel 2=153350000 -\n";
}

bool TDecodeOptions::Parse(const std::vector<std::string>& arguments, std::string& error)
{
    // Lets CheckIq tell an explicit --rate from the 22050 audio default, which it replaces with
    // 2048000.
    bool rateGiven = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Returns success at once, so any later arguments, even invalid ones, and a missing input
        // are never checked.
        if (argument == "--help" || argument == "-h") {
            Help = true;
            return true;
        }
        const bool valued = argument == "--rate" || argument == "--channel" ||
                            argument == "--charset" || argument == "--iq" ||
                            argument == "--center";
        // Checked before the branches below, each of which reads arguments[++i]; without it the
        // index could pass the end of the vector.
        if (valued && i + 1 >= arguments.size()) {
            error = "option " + argument + " needs a value";
            return false;
        }
        if (argument == "--rate") {
            // This is the wider range that admits IQ rates. CheckAudio narrows it to 192000 later,
            // because --iq may come after --rate.
            if (!Number(arguments[++i], 8000, 3200000, Rate)) {
                error = "--rate takes a sample rate, not \"" + arguments[i] + "\"";
                return false;
            }
            rateGiven = true;
        } else if (argument == "--iq") {
            if (arguments[++i] != "cu8") {
                error = "--iq takes cu8 (unsigned 8-bit interleaved IQ), not \"" + arguments[i] +
                        "\"";
                return false;
            }
            Iq = true;
        } else if (argument == "--center") {
            if (!Number<int64_t>(arguments[++i], 1, 3000000000, Center)) {
                error = "--center takes a frequency in Hz, not \"" + arguments[i] + "\"";
                return false;
            }
        } else if (argument == "--channel" && arguments[i + 1].find('=') != std::string::npos) {
            const std::string& value = arguments[++i];
            const std::size_t equals = value.find('=');
            int channel = 0;
            int64_t hz = 0;
            // An empty side, as in "=152837500" or "1=", fails Number. Giving the same N twice
            // keeps the later frequency.
            if (!Number(value.substr(0, equals), 1, 4, channel) ||
                !Number<int64_t>(value.substr(equals + 1), 1, 3000000000, hz)) {
                error = "--channel takes N=FREQ_HZ with N from 1 to 4, not \"" + value + "\"";
                return false;
            }
            // Channel N uses slot N-1. A zero slot means the channel is off, which is why
            // frequencies must be at least 1.
            Frequencies[channel - 1] = hz;
        } else if (argument == "--channel") {
            if (!Number(arguments[++i], 1, 4, Channel)) {
                error = "--channel takes a channel from 1 to 4, not \"" + arguments[i] + "\"";
                return false;
            }
        } else if (argument == "--charset") {
            const auto charset = CharsetFromName(arguments[++i]);
            if (!charset) {
                error = "unknown character set \"" + arguments[i] +
                        "\" (ascii, german, swedish, danish, french)";
                return false;
            }
            Charset = *charset;
        } else if (argument.size() > 1 && argument[0] == '-') {
            error = "unknown option " + argument;
            return false;
        } else if (!Input.empty()) {
            error = "more than one input given";
            return false;
        } else {
            Input = argument;
        }
    }
    if (Input.empty()) {
        error = "no input given (a file, or - for standard input)";
        return false;
    }
    // The mode checks run after every argument is read, so the order of the options does not
    // matter.
    return Iq ? CheckIq(rateGiven, error) : CheckAudio(error);
}

bool TDecodeOptions::CheckAudio(std::string& error) const
{
    // For example, --rate 2048000 without --iq passes Number in Parse but is rejected here.
    if (Rate > 192000) {
        error = "--rate takes a sample rate from 8000 to 192000, not \"" + std::to_string(Rate) +
                "\"";
        return false;
    }
    // Any --channel N=FREQ_HZ leaves a nonzero slot, so the array differs from a value-initialised
    // one.
    if (Center != 0 || Frequencies != std::array<int64_t, 4>{}) {
        error = "--center and --channel N=FREQ_HZ need --iq cu8";
        return false;
    }
    return true;
}

bool TDecodeOptions::CheckIq(bool rateGiven, std::string& error)
{
    static constexpr int kRates[] = {1024000, 1200000, 1800000, 2048000, 2400000};
    if (!rateGiven)
        Rate = 2048000;
    // Only these exact rates are accepted; for example, 2000000 fails.
    if (std::find(std::begin(kRates), std::end(kRates), Rate) == std::end(kRates)) {
        error = "--rate takes 1024000, 1200000, 1800000, 2048000 or 2400000 with --iq";
        return false;
    }
    if (Center == 0) {
        error = "--iq needs --center, the frequency the IQ was recorded at";
        return false;
    }
    if (Frequencies == std::array<int64_t, 4>{}) {
        error = "--iq needs at least one --channel N=FREQ_HZ";
        return false;
    }
    return true;
}

std::string PageLine(int channel, const TDecodedPage& page)
{
    // Channel 1 gives code 128. page.Level fills the function field, and the protocol enum is
    // printed as its integer value.
    std::string line = std::to_string(127 + channel) + '\t' + std::to_string(page.Capcode) + '\t' +
                       std::to_string(page.Level) + '\t' + std::to_string(page.Baud) + '\t' +
                       page.CapcodeId + '\t' + std::to_string(static_cast<int>(page.Protocol)) +
                       '\t';
    // lastBreak collapses a run of CR and LF into a single space, so "a\r\nb" becomes "a b".
    bool lastBreak = false;
    for (const char c : page.Text) {
        const bool lineBreak = c == '\r' || c == '\n';
        if (lineBreak && !lastBreak)
            line += ' ';
        else if (!lineBreak && (static_cast<unsigned char>(c) >= 0x20 || c == '\t'))
            line += c;
        lastBreak = lineBreak;
    }
    line += '\n';
    return line;
}

} // namespace tarvex::radio
