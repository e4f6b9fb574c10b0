#pragma once
// Turns the bytes read from the port into lines, and each line into a page or a refusal.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dorrel {

// Longest line accepted, in bytes before the line feed.
constexpr std::size_t MaxLineLength = 2048;

// The seven values of one message callback.
struct TPage {
    int32_t ChannelCode = 0;
    int32_t Capcode = 0;
    int32_t Level = 0;
    int32_t BaudRate = 0;
    std::string CapcodeId;
    std::string ProtocolId;
    std::string MsgText;
};

// Blank: nothing at all. Ignored: output of multimon-ng that is no page (its other decoders,
// its diagnostics), counted rather than refused one by one.
enum class TLineKind { Blank, Page, Ignored, Malformed };

struct TParsedLine {
    TLineKind Kind = TLineKind::Blank;
    std::vector<TPage> Pages; // one, or one per capcode of a FLEX group message
    std::string Reason;       // why a malformed line was refused
};

// The channel codes of the lines that carry no channel of their own (multimon-ng's, without a
// label that names one), by protocol.
struct TDefaultChannels {
    int32_t Pocsag = 128;
    int32_t Flex = 128;
};

// Parses one line, without its line feed (a trailing carriage return is allowed).
TParsedLine ParseLine(std::string_view line, const TDefaultChannels& channels);

// A line refused for the reason given.
TParsedLine Malformed(std::string reason);

// A printable excerpt of a refused line for a status text.
std::string Excerpt(std::string_view line);

// Cuts a byte stream at line feeds. A line longer than the limit is reported once and skipped
// up to its line feed, so that its tail never passes for a line of its own.
class TLineSplitter {
public:
    explicit TLineSplitter(std::size_t maxLength = MaxLineLength) : m_maxLength(maxLength) {}

    template <class FLine, class FTooLong>
    void Feed(const char* data, std::size_t size, FLine&& onLine, FTooLong&& onTooLong)
    {
        for (std::size_t i = 0; i < size; ++i) {
            const char c = data[i];
            if (c == '\n') {
                if (!m_skipping)
                    onLine(std::string_view(m_line));
                m_line.clear();
                m_skipping = false;
            } else if (m_skipping) {
                continue;
            } else if (m_line.size() >= m_maxLength) {
                m_line.clear();
                m_skipping = true;
                onTooLong();
            } else {
                m_line.push_back(c);
            }
        }
    }

private:
    std::size_t m_maxLength;
    std::string m_line;
    bool m_skipping = false;
};

} // namespace dorrel
