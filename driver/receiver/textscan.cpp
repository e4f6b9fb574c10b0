/*
 * Small scanners over string_view for the line parsers. TakeNumber, TakeDigits and TakeWord
 * advance the view only when they succeed and leave it unchanged on failure. TakeUntil always
 * consumes.
 */
#include "textscan.h"

#include <charconv>

namespace dorrel {

// Newline is not counted as a space, so Trim keeps it.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// Only plain spaces are skipped; tabs are left in place.
void SkipSpaces(std::string_view& text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
}

void SkipSpaces(std::string_view& text, std::size_t count)
{
    while (count-- > 0 && !text.empty() && text.front() == ' ')
        text.remove_prefix(1);
}

bool ParseInteger(std::string_view text, int64_t low, int64_t high, int32_t& value)
{
    text = Trim(text);
    // A minus is refused up front when low is not negative, so "-0" fails there even though its
    // value is in range; a '+' is never allowed.
    if (text.empty() || text.front() == '+' || (text.front() == '-' && low >= 0))
        return false;
    int64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || number < low || number > high)
        return false;
    // The cast keeps the value intact only while [low, high] lies within int32_t.
    value = static_cast<int32_t>(number);
    return true;
}

bool TakeNumber(std::string_view& text, int64_t high, int64_t& value)
{
    std::size_t count = 0;
    while (count < text.size() && IsDigit(text[count]))
        ++count;
    int64_t number = 0;
    // A run of digits too long for int64_t makes from_chars fail, which is treated like a value
    // above high.
    const auto [end, error] = std::from_chars(text.data(), text.data() + count, number);
    if (count == 0 || error != std::errc() || number > high)
        return false;
    value = number;
    text.remove_prefix(count);
    return true;
}

bool TakeDigits(std::string_view& text, int64_t high, int32_t& value)
{
    int64_t number = 0;
    if (!TakeNumber(text, high, number))
        return false;
    value = static_cast<int32_t>(number);
    return true;
}

bool TakeWord(std::string_view& text, std::string_view word)
{
    if (!text.starts_with(word))
        return false;
    text.remove_prefix(word.size());
    return true;
}

std::string_view TakeUntil(std::string_view& text, char separator)
{
    const auto end = text.find(separator);
    const std::string_view taken = text.substr(0, end);
    // When the separator is missing, the whole text is taken and the view is left empty. "a,b"
    // with ',' gives "a" and leaves "b".
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    return taken;
}

} // namespace dorrel
