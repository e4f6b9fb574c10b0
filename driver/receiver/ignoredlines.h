#pragma once
// Counts the lines that are no pages (multimon-ng's other decoders and diagnostics) and says
// so now and then rather than once a line, which would flood the status line of a busy feed.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace dorrel {

class TIgnoredLines {
public:
    using TClock = std::chrono::steady_clock;

    static constexpr TClock::duration DefaultInterval = std::chrono::seconds(60);

    explicit TIgnoredLines(TClock::duration interval = DefaultInterval) : m_interval(interval) {}

    // Counts one line. Gives the status text when one is due: at the first line, then at the
    // first line once the interval has passed since the last text.
    std::optional<std::string> Count(TClock::time_point now);
    // The text for the lines counted since the last one, if any (when the receiver stops).
    std::optional<std::string> Rest();

private:
    std::string Text();

    TClock::duration m_interval;
    std::optional<TClock::time_point> m_lastText;
    std::size_t m_count = 0;
};

} // namespace dorrel
