#pragma once
// The 7-bit character sets of alphanumeric pages: plain ASCII and the national variants of
// ISO 646 that paging networks use, turned into UTF-8. Chosen per channel.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvex::radio {

enum class TCharset { Ascii, German, SwedishFinnish, DanishNorwegian, French };

// The names used in settings and on the command line: "ascii", "german", "swedish",
// "danish", "french" (letter case ignored).
std::optional<TCharset> CharsetFromName(std::string_view name);
std::string_view CharsetName(TCharset charset);

// Appends the character of a 7-bit code as UTF-8. Control codes are appended as they are.
void AppendCharacter(TCharset charset, uint8_t code, std::string& out);

// U+FFFD, for characters of a code word that could not be corrected.
inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

} // namespace tarvex::radio
