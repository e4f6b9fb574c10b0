/*
 * Count limits the status text to one per interval, and Rest reports whatever remains. Each text
 * resets the count, so no line is counted into two texts.
 */
#include "ignoredlines.h"

namespace dorrel {

std::optional<std::string> TIgnoredLines::Count(TClock::time_point now)
{
    ++m_count;
    if (m_lastText && now - *m_lastText < m_interval)
        return std::nullopt;
    m_lastText = now;
    return Text();
}

std::optional<std::string> TIgnoredLines::Rest()
{
    if (m_count == 0)
        return std::nullopt;
    return Text();
}

std::string TIgnoredLines::Text()
{
    const std::size_t count = m_count;
    m_count = 0;
    if (count == 1)
        return "Ignored 1 line that is not a page";
    return "Ignored " + std::to_string(count) + " lines that are not pages";
}

} // namespace dorrel
