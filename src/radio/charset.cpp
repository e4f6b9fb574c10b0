/*
 * Maps charset names to enum values and 7-bit codes to UTF-8. A code at one of the eleven ISO 646
 * national positions takes the variant's replacement text when that text is not empty; any other
 * code is appended as it is.
 */
#include "radio/charset.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace tarvex::radio {

namespace {

struct TVariant {
    TCharset Charset;
    std::string_view Name;
    // Replacements of the ISO 646 national positions, in this order:
    // # @ [ \ ] ^ ` { | } ~ (an empty text keeps the ASCII character).
    std::array<std::string_view, 11> National;
};

constexpr std::string_view kPositions = "#@[\\]^`{|}~";

// Variant indexes this array by the enum's value, so the entries must stay in TCharset's order; a
// new charset goes in at the same position in both.
constexpr std::array<TVariant, 5> kVariants{{
    {TCharset::Ascii, "ascii", {}},
    {TCharset::German, "german", {"", "", "Ä", "Ö", "Ü", "", "", "ä", "ö", "ü", "ß"}},
    {TCharset::SwedishFinnish, "swedish", {"", "", "Ä", "Ö", "Å", "", "", "ä", "ö", "å", ""}},
    {TCharset::DanishNorwegian, "danish", {"", "", "Æ", "Ø", "Å", "", "", "æ", "ø", "å", ""}},
    {TCharset::French, "french", {"£", "à", "°", "ç", "§", "", "µ", "é", "ù", "è", "¨"}},
}};

const TVariant& Variant(TCharset charset)
{
    return kVariants[static_cast<size_t>(charset)];
}

} // namespace

std::optional<TCharset> CharsetFromName(std::string_view name)
{
    for (const TVariant& variant : kVariants) {
        if (variant.Name.size() == name.size() &&
            std::equal(name.begin(), name.end(), variant.Name.begin(), [](char a, char b) {
                // Only the input is folded to lower case; the stored names are already lower case,
                // so "German" matches "german".
                return std::tolower(static_cast<unsigned char>(a)) == b;
            }))
            return variant.Charset;
    }
    return std::nullopt;
}

std::string_view CharsetName(TCharset charset)
{
    return Variant(charset).Name;
}

void AppendCharacter(TCharset charset, uint8_t code, std::string& out)
{
    // Only the low seven bits count: 0xDB becomes 0x5B '[', which the german variant turns into
    // 'Ä'.
    code &= 0x7F;
    const size_t position = kPositions.find(static_cast<char>(code));
    if (position != std::string_view::npos && code != 0) {
        const std::string_view replacement = Variant(charset).National[position];
        if (!replacement.empty()) {
            out.append(replacement);
            return;
        }
    }
    out.push_back(static_cast<char>(code));
}

} // namespace tarvex::radio
