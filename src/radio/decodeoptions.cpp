#include "radio/decodeoptions.h"

#include "radio/decodedpage.h"

#include <charconv>

namespace tarvex::radio {

namespace {

bool Number(const std::string& text, int low, int high, int& value)
{
    const auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), value);
    return fault == std::errc() && end == text.data() + text.size() && value >= low &&
           value <= high;
}

} // namespace

const char* TDecodeOptions::Usage()
{
    return "Usage: tarvex-decode [--rate HZ] [--channel N] [--charset NAME] FILE|-\n"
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
           "Example: rtl_fm -f 153.35M -s 22050 - | tarvex-decode - > /tmp/pager.fifo\n";
}

bool TDecodeOptions::Parse(const std::vector<std::string>& arguments, std::string& error)
{
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            Help = true;
            return true;
        }
        const bool valued =
            argument == "--rate" || argument == "--channel" || argument == "--charset";
        if (valued && i + 1 >= arguments.size()) {
            error = "option " + argument + " needs a value";
            return false;
        }
        if (argument == "--rate") {
            if (!Number(arguments[++i], 8000, 192000, Rate)) {
                error =
                    "--rate takes a sample rate from 8000 to 192000, not \"" + arguments[i] + "\"";
                return false;
            }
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
    return true;
}

std::string PageLine(int channel, const TDecodedPage& page)
{
    std::string line = std::to_string(127 + channel) + '\t' + std::to_string(page.Capcode) + '\t' +
                       std::to_string(page.Level) + '\t' + std::to_string(page.Baud) + '\t' +
                       page.CapcodeId + '\t' + std::to_string(static_cast<int>(page.Protocol)) +
                       '\t';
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
