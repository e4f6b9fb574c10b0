#include "multimonline.h"

#include "pagetext.h"
#include "textscan.h"

#include <array>
#include <limits>
#include <vector>

namespace dorrel {

namespace {

constexpr int64_t MaxPocsagAddress = (1 << 21) - 1;
constexpr int64_t MaxCapcode = std::numeric_limits<int32_t>::max();
constexpr int32_t NoLevel = -1;
constexpr std::string_view PocsagProtocolId = "1";
constexpr std::string_view FlexProtocolId = "2";
// The time stamp of --timestamp and of FLEX lines; 0 stands for any digit.
constexpr std::string_view TimestampPattern = "0000-00-00 00:00:00";
constexpr std::size_t TimestampLength = TimestampPattern.size();

// The decoders of multimon-ng 1.2.0: each of their lines starts with the name.
constexpr std::array<std::string_view, 28> DecoderNames = {
    "POCSAG512", "POCSAG1200", "POCSAG2400", "FLEX",     "FLEX_NEXT",  "EAS",        "UFSK1200",
    "CLIPFSK",   "FMSFSK",     "AFSK1200",   "AFSK2400", "AFSK2400_2", "AFSK2400_3", "HAPN4800",
    "FSK9600",   "DTMF",       "ZVEI1",      "ZVEI2",    "ZVEI3",      "DZVEI",      "PZVEI",
    "EEA",       "EIA",        "CCIR",       "MORSE_CW", "DUMPCSV",    "X10",        "SCOPE"};

// multimon-ng's lines of its own: the decoders it runs, and the POCSAG statistics of -v 1.
constexpr std::array<std::string_view, 11> OwnLineStarts = {"Enabled demodulators:",
                                                            "===",
                                                            "Words BCH checked:",
                                                            "Corrected errors:",
                                                            "Corrected 1bit errors:",
                                                            "Corrected 2bit errors:",
                                                            "Invalid word or >2 bits errors:",
                                                            "Total bits processed:",
                                                            "Bits processed while in sync:",
                                                            "Bits processed while out of sync:",
                                                            "Successfully decoded:"};

// How a message text ends: Skyper's padding shows as DEL (it shifts every character down by
// one), numeric pages fill their last code word with spaces.
enum class TTextKind { Alpha, Skyper, Numeric };

// The kinds of a POCSAG message part and the spaces multimon-ng puts after the colon.
struct TPocsagKind {
    std::string_view Name;
    std::size_t Spaces;
    TTextKind Text;
};
constexpr std::array<TPocsagKind, 3> PocsagKinds = {{{"Alpha", 3, TTextKind::Alpha},
                                                     {"Numeric", 1, TTextKind::Numeric},
                                                     {"Skyper", 2, TTextKind::Skyper}}};

// FLEX page types as multimon-ng names them, and as the capcode id names them.
struct TFlexKind {
    std::string_view Type;
    std::string_view Name;
    TTextKind Text;
};
constexpr std::array<TFlexKind, 3> FlexKinds = {{{"ALN", "Alpha", TTextKind::Alpha},
                                                 {"NUM", "Numeric", TTextKind::Numeric},
                                                 {"TON", "Tone", TTextKind::Numeric}}};

TParsedLine Ignored()
{
    TParsedLine parsed;
    parsed.Kind = TLineKind::Ignored;
    return parsed;
}

bool IsTimestamp(std::string_view text)
{
    if (text.size() < TimestampLength)
        return false;
    for (std::size_t i = 0; i < TimestampLength; ++i) {
        const char expected = TimestampPattern[i];
        if (expected == '0' ? !IsDigit(text[i]) : text[i] != expected)
            return false;
    }
    return true;
}

bool IsDecoderOutput(std::string_view text)
{
    for (const std::string_view name : DecoderNames) {
        if (text.starts_with(name)) {
            const std::string_view after = text.substr(name.size());
            if (after.empty() || after.front() == ':' || after.front() == '|' ||
                after.front() == ' ')
                return true;
        }
    }
    for (const std::string_view start : OwnLineStarts)
        if (text.starts_with(start))
            return true;
    return false;
}

// Where the pages' own part begins; prefixes are not looked for beyond it.
bool IsMultimonOutput(std::string_view text)
{
    return text.starts_with("POCSAG") || text.starts_with("FLEX") || IsDecoderOutput(text);
}

// The prefixes of --label ("LABEL: ") and --timestamp ("2026-12-13 01:00:00: "). multimon-ng
// writes the label first; either order is taken.
struct TPrefixes {
    std::optional<std::string_view> Label;
    bool Timestamp = false;
};

TPrefixes TakePrefixes(std::string_view& text)
{
    TPrefixes prefixes;
    for (;;) {
        if (IsMultimonOutput(text))
            break;
        if (!prefixes.Timestamp && IsTimestamp(text) &&
            text.substr(TimestampLength).starts_with(": ")) {
            text.remove_prefix(TimestampLength + 2);
            prefixes.Timestamp = true;
            continue;
        }
        // A label holds no tab: the fields of an own-format line come before any ": ".
        const auto end = text.find(": ");
        if (prefixes.Label || end == std::string_view::npos ||
            text.substr(0, end).find('\t') != std::string_view::npos)
            break;
        prefixes.Label = text.substr(0, end);
        text.remove_prefix(end + 2);
    }
    return prefixes;
}

// A label "1".."4" or "CH1".."CH4" (any case) names the channel of its pages.
std::optional<int32_t> LabelChannel(std::optional<std::string_view> label)
{
    if (!label)
        return std::nullopt;
    std::string_view name = *label;
    if (name.size() == 3 && (name[0] | 0x20) == 'c' && (name[1] | 0x20) == 'h')
        name.remove_prefix(2);
    if (name.size() != 1 || name[0] < '1' || name[0] > '4')
        return std::nullopt;
    return 127 + (name[0] - '0');
}

// A message text as multimon-ng prints it, as the page carries it: control characters for
// their names, without padding and end mark.
std::string MessageText(std::string_view text, TTextKind kind)
{
    const std::string decoded = ControlCharacters(text);
    std::string_view kept = decoded;
    while (kind == TTextKind::Skyper && kept.ends_with('\x7F'))
        kept.remove_suffix(1);
    kept = WithoutEndMark(kept);
    while (kind == TTextKind::Numeric && kept.ends_with(' '))
        kept.remove_suffix(1);
    return std::string(kept);
}

TParsedLine OnePage(TPage page)
{
    TParsedLine parsed;
    parsed.Kind = TLineKind::Page;
    parsed.Pages.push_back(std::move(page));
    return parsed;
}

// "POCSAG1200: Address: 1234567  Function: 3  Alpha:   TEST<EOT><NUL>", the message part
// "Alpha:", "Numeric:" or "Skyper:" with its text, or none for a tone-only page.
TParsedLine ParsePocsag(std::string_view rest, int32_t channelCode)
{
    TPage page;
    int32_t address = 0;
    if (!TakeWord(rest, "POCSAG") || !TakeDigits(rest, MaxCapcode, page.BaudRate) ||
        page.BaudRate == 0 || !TakeWord(rest, ":"))
        return Malformed("POCSAG line without a baud rate");
    SkipSpaces(rest);
    if (!TakeWord(rest, "Address:"))
        return Malformed("POCSAG line without an address");
    SkipSpaces(rest);
    // "Address:       -": a page whose address was lost, shown by multimon-ng's -p.
    if (rest.starts_with("-"))
        return Ignored();
    if (!TakeDigits(rest, MaxPocsagAddress, address))
        return Malformed("POCSAG address is not a number from 0 to 2097151");
    SkipSpaces(rest);
    if (!TakeWord(rest, "Function:"))
        return Malformed("POCSAG line without a function");
    SkipSpaces(rest);
    if (!TakeDigits(rest, 3, page.Level))
        return Malformed("POCSAG function is not 0 to 3");
    if (Trim(rest).empty()) {
        page.CapcodeId = "Tone";
    } else {
        if (!rest.starts_with(" "))
            return Malformed("POCSAG function is not 0 to 3");
        SkipSpaces(rest);
        for (const TPocsagKind& kind : PocsagKinds) {
            if (rest.starts_with(kind.Name) && rest.substr(kind.Name.size()).starts_with(":")) {
                rest.remove_prefix(kind.Name.size() + 1);
                SkipSpaces(rest, kind.Spaces);
                page.CapcodeId = kind.Name;
                page.MsgText = MessageText(rest, kind.Text);
                break;
            }
        }
        if (page.CapcodeId.empty())
            return Malformed("POCSAG message part is not Alpha, Numeric or Skyper");
    }
    page.ChannelCode = channelCode;
    page.Capcode = address;
    page.ProtocolId = PocsagProtocolId;
    return OnePage(std::move(page));
}

// The pages of one FLEX page line: one per capcode. Several capcodes make a group message:
// the first is the group's own address and the rest its members, who get the page.
TParsedLine FlexPages(std::string_view speed, std::string_view capcodes, std::string_view type,
                      std::string_view text, int32_t channelCode)
{
    const TFlexKind* kind = nullptr;
    for (const TFlexKind& candidate : FlexKinds)
        if (candidate.Type == type)
            kind = &candidate;
    // Binary and unknown pages ("UNK" with hexadecimal words) carry no text to show.
    if (kind == nullptr)
        return Ignored();
    int32_t baudRate = 0;
    if (!TakeDigits(speed, MaxCapcode, baudRate) || baudRate == 0)
        return Malformed("FLEX speed does not start with a baud rate");
    std::vector<int32_t> addresses;
    while (!capcodes.empty()) {
        int32_t capcode = 0;
        if (!TakeDigits(capcodes, MaxCapcode, capcode) ||
            !(capcodes.empty() || TakeWord(capcodes, " ")))
            return Malformed("FLEX capcode is not a number from 0 to 2147483647");
        addresses.push_back(capcode);
    }
    if (addresses.empty())
        return Malformed("FLEX line without a capcode");

    TParsedLine parsed;
    parsed.Kind = TLineKind::Page;
    TPage page;
    page.ChannelCode = channelCode;
    page.Level = NoLevel;
    page.BaudRate = baudRate;
    page.CapcodeId = kind->Name;
    page.ProtocolId = FlexProtocolId;
    page.MsgText = MessageText(text, kind->Text);
    for (std::size_t i = addresses.size() > 1 ? 1 : 0; i < addresses.size(); ++i) {
        page.Capcode = addresses[i];
        parsed.Pages.push_back(page);
    }
    return parsed;
}

// "FLEX|2026-12-13 01:00:00|1600/2/K/A|03.045|001234567|ALN|text": the text is the rest of
// the line, "|" included.
TParsedLine ParseFlexColumns(std::string_view rest, int32_t channelCode)
{
    rest.remove_prefix(std::string_view("FLEX|").size());
    std::string_view fields[5];
    for (auto& field : fields) {
        if (rest.find('|') == std::string_view::npos)
            return Malformed("FLEX line with fewer than seven |-separated fields");
        field = TakeUntil(rest, '|');
    }
    return FlexPages(fields[1], fields[3], fields[4], rest, channelCode);
}

// "FLEX: 2026-12-13 01:00:01 3200/4/C 05.110 [000200000] NUM 5551234" or "... TON" with no
// text. The same start without the time is one of the decoder's diagnostics.
TParsedLine ParseFlexWords(std::string_view rest, int32_t channelCode)
{
    rest.remove_prefix(std::string_view("FLEX: ").size());
    if (!IsTimestamp(rest))
        return Ignored();
    rest.remove_prefix(TimestampLength);
    if (!TakeWord(rest, " "))
        return Malformed("FLEX line without a speed");
    const std::string_view speed = TakeUntil(rest, ' ');
    TakeUntil(rest, ' '); // cycle and frame
    if (!TakeWord(rest, "[") || rest.find(']') == std::string_view::npos)
        return Malformed("FLEX line without a capcode in brackets");
    const std::string_view capcode = TakeUntil(rest, ']');
    if (!TakeWord(rest, " "))
        return Malformed("FLEX line without a page type");
    const std::string_view type = TakeUntil(rest, ' ');
    return FlexPages(speed, capcode, type, rest, channelCode);
}

} // namespace

std::optional<TParsedLine> ParseMultimonLine(std::string_view line,
                                             const TDefaultChannels& channels)
{
    std::string_view rest = line;
    const TPrefixes prefixes = TakePrefixes(rest);
    const std::optional<int32_t> channel = LabelChannel(prefixes.Label);
    if (rest.starts_with("POCSAG") && rest.find("Address:") != std::string_view::npos)
        return ParsePocsag(rest, channel.value_or(channels.Pocsag));
    if (rest.starts_with("FLEX|"))
        return ParseFlexColumns(rest, channel.value_or(channels.Flex));
    if (rest.starts_with("FLEX: "))
        return ParseFlexWords(rest, channel.value_or(channels.Flex));
    // Only multimon-ng writes the time stamp: whatever follows it is its output.
    if (IsDecoderOutput(rest) || prefixes.Timestamp)
        return Ignored();
    return std::nullopt;
}

} // namespace dorrel
