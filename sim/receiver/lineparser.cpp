/*
 * Turns one line of receiver output into a TParsedLine. The result is default-constructed for a
 * blank line, a Page with channel code, capcode, level, baud rate, capcode id, protocol id and
 * text, or Malformed with a reason. ParseLine strips trailing CRs, rejects NUL bytes and
 * dispatches on form: a line beginning "POCSAG" goes to the POCSAG parser, and otherwise a line
 * with a tab goes to the seven-field parser. TakeDigits and TakeWord consume from the front of a
 * string_view and leave it untouched on failure. Excerpt gives a short printable form of a line.
 */
#include "lineparser.h"

#include <charconv>
#include <cstdint>
#include <limits>

namespace dorrel {

namespace {

// Channel codes accepted in the tab-separated form; POCSAG lines take theirs from the caller
// instead.
constexpr int32_t FirstChannelCode = 128;
constexpr int32_t LastChannelCode = 131;
// The largest 21-bit address, 2097151.
constexpr int64_t MaxPocsagAddress = (1 << 21) - 1;
constexpr int64_t MaxInt32 = std::numeric_limits<int32_t>::max();
constexpr int64_t MinInt32 = std::numeric_limits<int32_t>::min();
constexpr std::size_t ExcerptLength = 60;

bool IsSpace(char c)
{
    // '\n' is not counted, so Trim leaves a newline in place.
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// Only plain spaces are skipped between the parts of a POCSAG line.
void SkipSpaces(std::string_view& text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
}

// A decimal integer in [low, high], spaces around it allowed; a sign only where low < 0.
bool ParseInteger(std::string_view text, int64_t low, int64_t high, int32_t& value)
{
    // from_chars accepts a leading minus but not a plus; the plus is refused here explicitly, and
    // so is the minus when no negative is allowed. Reading into 64 bits first lets the range check
    // catch 32-bit overflow. For example, " 130 " in 128 to 131 gives 130, while "12a" fails
    // because not every character is consumed.
    text = Trim(text);
    if (text.empty() || text.front() == '+' || (text.front() == '-' && low >= 0))
        return false;
    int64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || number < low || number > high)
        return false;
    value = static_cast<int32_t>(number);
    return true;
}

// Takes the leading decimal digits of text.
bool TakeDigits(std::string_view& text, int64_t high, int32_t& value)
{
    // Only digits are taken, so no sign or space is ever passed on. On failure, text is left as it
    // was.
    std::size_t count = 0;
    while (count < text.size() && text[count] >= '0' && text[count] <= '9')
        ++count;
    if (count == 0 || !ParseInteger(text.substr(0, count), 0, high, value))
        return false;
    text.remove_prefix(count);
    return true;
}

bool TakeWord(std::string_view& text, std::string_view word)
{
    if (!text.starts_with(word))
        return false;
    text.remove_prefix(word.size());
    return true;
}

TParsedLine Malformed(std::string reason)
{
    TParsedLine parsed;
    parsed.Kind = TLineKind::Malformed;
    parsed.Reason = std::move(reason);
    return parsed;
}

// channel code, capcode, level, baud rate, capcode id, protocol id, text: the first six tabs
// separate the fields; the text is the rest of the line and may hold tabs itself.
TParsedLine ParseOwnLine(std::string_view line)
{
    // Each of the six fields ends at a tab, and whatever follows the sixth tab, tabs included, is
    // the text. For example, "129\t7\t-5\t1200\tA\t2\thi\tthere" gives the text "hi\tthere".
    std::string_view fields[6];
    for (auto& field : fields) {
        const auto tab = line.find('\t');
        if (tab == std::string_view::npos)
            return Malformed("fewer than seven tab-separated fields");
        field = line.substr(0, tab);
        line.remove_prefix(tab + 1);
    }
    TParsedLine parsed;
    TPage& page = parsed.Page;
    if (!ParseInteger(fields[0], FirstChannelCode, LastChannelCode, page.ChannelCode))
        return Malformed("channel code is not 128 to 131");
    if (!ParseInteger(fields[1], 0, MaxInt32, page.Capcode))
        return Malformed("capcode is not a number from 0 to 2147483647");
    // Level is the only field that may be negative.
    if (!ParseInteger(fields[2], MinInt32, MaxInt32, page.Level))
        return Malformed("level is not a 32-bit number");
    if (!ParseInteger(fields[3], 0, MaxInt32, page.BaudRate))
        return Malformed("baud rate is not a number from 0 to 2147483647");
    // Capcode id and protocol id are kept as written, untrimmed and possibly empty.
    page.CapcodeId = fields[4];
    page.ProtocolId = fields[5];
    page.MsgText = line;
    parsed.Kind = TLineKind::Page;
    return parsed;
}

// "POCSAG1200: Address: 1234567  Function: 3  Alpha:   TEST", the message part "Alpha:",
// "Numeric:" or "Skyper:" with its text, or none for a tone-only page.
TParsedLine ParseMultimonLine(std::string_view line, int32_t channelCode)
{
    TParsedLine parsed;
    TPage& page = parsed.Page;
    std::string_view rest = line;
    int32_t address = 0;
    // The baud digits must be nonzero and followed directly by a colon. So "POCSAG1200:" passes,
    // while "POCSAG 1200:" and "POCSAG0:" do not.
    if (!TakeWord(rest, "POCSAG") || !TakeDigits(rest, MaxInt32, page.BaudRate) ||
        page.BaudRate == 0 || !TakeWord(rest, ":"))
        return Malformed("POCSAG line without a baud rate");
    SkipSpaces(rest);
    if (!TakeWord(rest, "Address:"))
        return Malformed("POCSAG line without an address");
    SkipSpaces(rest);
    if (!TakeDigits(rest, MaxPocsagAddress, address))
        return Malformed("POCSAG address is not a number from 0 to 2097151");
    SkipSpaces(rest);
    if (!TakeWord(rest, "Function:"))
        return Malformed("POCSAG line without a function");
    SkipSpaces(rest);
    // The function becomes the page level. All the digits are taken, so "34" fails the range check
    // rather than being read as 3.
    if (!TakeDigits(rest, 3, page.Level))
        return Malformed("POCSAG function is not 0 to 3");
    // Text after the function must start with a space, so "Function: 3Alpha:" is refused.
    const bool separated = rest.starts_with(" ");
    rest = Trim(rest);
    if (rest.empty()) {
        // Nothing after the function means a tone-only page, with empty text.
        page.CapcodeId = "Tone";
    } else {
        if (!separated)
            return Malformed("POCSAG function is not 0 to 3");
        // The message kind becomes the capcode id and its trimmed text the message; the example
        // line above gives Alpha and "TEST".
        for (std::string_view kind : {"Alpha", "Numeric", "Skyper"}) {
            if (rest.starts_with(kind) && rest.substr(kind.size()).starts_with(":")) {
                page.CapcodeId = kind;
                page.MsgText = Trim(rest.substr(kind.size() + 1));
                break;
            }
        }
        if (page.CapcodeId.empty())
            return Malformed("POCSAG message part is not Alpha, Numeric or Skyper");
    }
    // Every POCSAG page gets the caller's channel code and protocol id "1".
    page.ChannelCode = channelCode;
    page.Capcode = address;
    page.ProtocolId = "1";
    parsed.Kind = TLineKind::Page;
    return parsed;
}

} // namespace

TParsedLine ParseLine(std::string_view line, int32_t pocsagChannelCode)
{
    // Every trailing CR is removed, so CRLF endings and doubled CRs read alike.
    while (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    // Leading spaces are not removed for dispatch, so an indented POCSAG line is checked as a
    // tab-separated line.
    if (Trim(line).empty())
        return {};
    if (line.find('\0') != std::string_view::npos)
        return Malformed("holds a NUL byte");
    // This is checked before tabs, so a POCSAG line that holds tabs is still read as POCSAG.
    if (line.starts_with("POCSAG"))
        return ParseMultimonLine(line, pocsagChannelCode);
    if (line.find('\t') != std::string_view::npos)
        return ParseOwnLine(line);
    return Malformed("neither tab-separated fields nor a POCSAG line");
}

// Keeps the first 60 bytes after trailing CRs are removed. A tab is shown as the two characters
// \t, and other control bytes or DEL as '?'. "..." is added when the line was longer, and bytes
// from 0x80 up pass unchanged.
std::string Excerpt(std::string_view line)
{
    while (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    std::string text;
    for (const char c : line.substr(0, ExcerptLength)) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\t')
            text += "\\t";
        else if (byte < 0x20 || byte == 0x7F)
            text += '?';
        else
            text += c;
    }
    if (line.size() > ExcerptLength)
        text += "...";
    return text;
}

} // namespace dorrel
