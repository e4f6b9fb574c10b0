#include "pagetext.h"

#include <array>
#include <cstdint>

namespace dorrel {

namespace {

constexpr char Replacement[] = "\xEF\xBF\xBD"; // U+FFFD
constexpr char EndOfText = '\x03';
constexpr char EndOfTransmission = '\x04';
constexpr char Delete = '\x7F';

// The ASCII names of the control characters 0x00..0x1F, in order.
constexpr std::array<std::string_view, 32> ControlNames = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",
    "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
    "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};

// The character named between the brackets, or -1 for text that names none.
int ControlCharacter(std::string_view name)
{
    if (name == "DEL")
        return Delete;
    for (std::size_t i = 0; i < ControlNames.size(); ++i)
        if (ControlNames[i] == name)
            return static_cast<int>(i);
    return -1;
}

bool IsContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at the start of text, or 0 when there is none; then
// invalidLength is the length of its maximal invalid part (at least 1).
std::size_t SequenceLength(std::string_view text, std::size_t& invalidLength)
{
    const auto lead = static_cast<unsigned char>(text[0]);
    invalidLength = 1;
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    // The range of the second byte narrows for the leads that would give overlong forms,
    // surrogates or code points above U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= text.size())
            return 0;
        const auto byte = static_cast<unsigned char>(text[i]);
        const bool valid = i == 1 ? byte >= low && byte <= high : IsContinuation(byte);
        if (!valid)
            return 0;
        invalidLength = i + 1;
    }
    return length;
}

} // namespace

std::string ValidUtf8(std::string_view text)
{
    std::string valid;
    valid.reserve(text.size());
    while (!text.empty()) {
        std::size_t invalidLength = 0;
        const std::size_t length = SequenceLength(text, invalidLength);
        if (length > 0) {
            valid.append(text.substr(0, length));
            text.remove_prefix(length);
        } else {
            valid += Replacement;
            text.remove_prefix(invalidLength);
        }
    }
    return valid;
}

std::string ControlCharacters(std::string_view text)
{
    std::string decoded;
    decoded.reserve(text.size());
    while (!text.empty()) {
        // The longest name is three letters: "<NUL>".
        const auto close =
            text.front() == '<' ? text.substr(0, 5).find('>') : std::string_view::npos;
        const int character =
            close != std::string_view::npos ? ControlCharacter(text.substr(1, close - 1)) : -1;
        if (character < 0) {
            decoded += text.front();
            text.remove_prefix(1);
            continue;
        }
        if (character != 0)
            decoded += static_cast<char>(character);
        text.remove_prefix(close + 1);
    }
    return decoded;
}

std::string_view WithoutEndMark(std::string_view text)
{
    if (!text.empty() && (text.back() == EndOfText || text.back() == EndOfTransmission))
        text.remove_suffix(1);
    return text;
}

} // namespace dorrel
