/*
 * ParseLine turns one line into a page, a refusal or nothing. It strips carriage returns, drops
 * blank lines and refuses NUL bytes. It then tries multimon-ng's format, then the receiver's own
 * tab-separated format, and finally makes every text field valid UTF-8. Malformed builds the
 * refusal used here and by the multimon-ng parser, and Excerpt shortens a refused line into
 * printable text for a status message.
 */
#include "lineparser.h"

#include "multimonline.h"
#include "pagetext.h"
#include "textscan.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace dorrel {

namespace {

// Own lines may only name channel codes 128 to 131, the same range that labels "1" to "4" map to.
constexpr int32_t FirstChannelCode = 128;
constexpr int32_t LastChannelCode = 131;
constexpr int64_t MaxInt32 = std::numeric_limits<int32_t>::max();
constexpr int64_t MinInt32 = std::numeric_limits<int32_t>::min();
constexpr std::size_t ExcerptLength = 60;

// channel code, capcode, level, baud rate, capcode id, protocol id, text: the first six tabs
// separate the fields; the text is the rest of the line and may hold tabs itself.
TParsedLine ParseOwnLine(std::string_view line)
{
    // Each pass cuts one field off the front of line. What is left after six passes is the text,
    // tabs included: "128\t5\t0\t1200\tAlpha\t1\ta\tb" gives the text "a\tb".
    std::string_view fields[6];
    for (auto& field : fields) {
        if (line.find('\t') == std::string_view::npos)
            return Malformed("fewer than seven tab-separated fields");
        field = TakeUntil(line, '\t');
    }
    TPage page;
    // The checks run in field order, so the first bad field is the one named in the reason.
    if (!ParseInteger(fields[0], FirstChannelCode, LastChannelCode, page.ChannelCode))
        return Malformed("channel code is not 128 to 131");
    if (!ParseInteger(fields[1], 0, MaxInt32, page.Capcode))
        return Malformed("capcode is not a number from 0 to 2147483647");
    if (!ParseInteger(fields[2], MinInt32, MaxInt32, page.Level))
        return Malformed("level is not a 32-bit number");
    if (!ParseInteger(fields[3], 0, MaxInt32, page.BaudRate))
        return Malformed("baud rate is not a number from 0 to 2147483647");
    page.CapcodeId = fields[4];
    page.ProtocolId = fields[5];
    page.MsgText = line;
    TParsedLine parsed;
    parsed.Kind = TLineKind::Page;
    parsed.Pages.push_back(std::move(page));
    return parsed;
}

bool IsUtf8Continuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

TParsedLine Malformed(std::string reason)
{
    TParsedLine parsed;
    parsed.Kind = TLineKind::Malformed;
    parsed.Reason = std::move(reason);
    return parsed;
}

// The multimon-ng parser gets the first chance. A line only falls through to the own format when
// that parser returns nothing and the line holds a tab.
TParsedLine ParseLine(std::string_view line, const TDefaultChannels& channels)
{
    while (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    // A default TParsedLine is Blank with no pages.
    if (Trim(line).empty())
        return {};
    if (line.find('\0') != std::string_view::npos)
        return Malformed("holds a NUL byte");
    std::optional<TParsedLine> parsed = ParseMultimonLine(line, channels);
    if (!parsed && line.find('\t') != std::string_view::npos)
        parsed = ParseOwnLine(line);
    if (!parsed)
        return Malformed("neither tab-separated fields nor a POCSAG or FLEX line");
    // The program reads the texts as UTF-8: a damaged byte must not take the page with it.
    for (TPage& page : parsed->Pages) {
        page.CapcodeId = ValidUtf8(page.CapcodeId);
        page.ProtocolId = ValidUtf8(page.ProtocolId);
        page.MsgText = ValidUtf8(page.MsgText);
    }
    return std::move(*parsed);
}

std::string Excerpt(std::string_view line)
{
    while (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    std::size_t length = std::min(line.size(), ExcerptLength);
    // Cut between characters, not inside one.
    while (length > 0 && length < line.size() && IsUtf8Continuation(line[length]))
        --length;
    std::string text;
    for (const char c : line.substr(0, length)) {
        const auto byte = static_cast<unsigned char>(c);
        // A tab shows as the two characters "\t"; other control bytes and DEL show as '?'.
        if (c == '\t')
            text += "\\t";
        else if (byte < 0x20 || byte == 0x7F)
            text += '?';
        else
            text += c;
    }
    if (line.size() > length)
        text += "...";
    // The cut keeps whole sequences, but the bytes before it may still be invalid UTF-8.
    return ValidUtf8(text);
}

} // namespace dorrel
