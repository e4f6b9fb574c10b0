#pragma once
// Scanning steps shared by the line formats: spaces, fixed words and decimal numbers.

#include <cstdint>
#include <string_view>

namespace dorrel {

bool IsSpace(char c);
bool IsDigit(char c);
std::string_view Trim(std::string_view text);
void SkipSpaces(std::string_view& text);
// Drops at most count spaces from the front, so that spaces beyond a known separator stay.
void SkipSpaces(std::string_view& text, std::size_t count);

// A decimal integer in [low, high], spaces around it allowed; a sign only where low < 0.
bool ParseInteger(std::string_view text, int64_t low, int64_t high, int32_t& value);
// Takes the leading decimal digits of text as a number up to high.
bool TakeNumber(std::string_view& text, int64_t high, int64_t& value);
bool TakeDigits(std::string_view& text, int64_t high, int32_t& value);
bool TakeWord(std::string_view& text, std::string_view word);
// Takes text up to the first separator (or all of it) and the separator itself.
std::string_view TakeUntil(std::string_view& text, char separator);

} // namespace dorrel
