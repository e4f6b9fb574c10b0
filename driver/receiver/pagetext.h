#pragma once
// Texts as they reach the message callback, which reads them as UTF-8.

#include <string>
#include <string_view>

namespace dorrel {

// The text with every invalid UTF-8 sequence replaced by U+FFFD, one for each maximal invalid
// part, so that a damaged byte costs a character and never the page.
std::string ValidUtf8(std::string_view text);

// multimon-ng writes control characters as their names in angle brackets ("<CR>", "<EOT>",
// "<DEL>"): turns the names of 0x01..0x1F and 0x7F back into the characters and drops "<NUL>",
// the padding after the end of a message. Other text in angle brackets stays as it is.
std::string ControlCharacters(std::string_view text);

// The text without one end-of-text or end-of-transmission character at its end.
std::string_view WithoutEndMark(std::string_view text);

} // namespace dorrel
