/*
 * TLineSource reads lines from a port opened through TPort and passes each page to the events.
 * Open has to succeed before Read, because Read uses the port's descriptor. Read takes up to 4096
 * bytes at a time and lets the splitter cut them into lines. Line parses each line and hands it
 * on. Malformed lines are reported one by one, while ignored lines only raise the occasional
 * summary from m_ignored. Finish sends whatever count that summary still holds.
 */
#include "linesource.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace dorrel {

namespace {

constexpr std::size_t ReadChunk = 4096;

} // namespace

std::unique_ptr<TSource> TLineSource::Make(const TPortText& port, int32_t baudRate,
                                           const TDefaultChannels& channels, TSourceEvents events)
{
    return std::make_unique<TLineSource>(port.Target, baudRate, channels, std::move(events));
}

TLineSource::TLineSource(std::string text, int32_t baudRate, const TDefaultChannels& channels,
                         TSourceEvents events)
    : m_text(std::move(text)), m_baudRate(baudRate), m_channels(channels),
      m_events(std::move(events))
{
}

bool TLineSource::Open(std::string& error, std::string& warning)
{
    // DevicePath first turns COM-style names into a device path; Open only runs when that
    // succeeds.
    return TPort::DevicePath(m_text, m_path, error) &&
           m_port.Open(m_path, m_baudRate, error, warning);
}

bool TLineSource::Read(std::string& reason)
{
    char buffer[ReadChunk];
    // The port is non-blocking, so a read with no data fails with EAGAIN rather than waiting.
    const ssize_t count = read(m_port.Fd(), buffer, sizeof buffer);
    if (count > 0) {
        m_splitter.Feed(
            buffer, static_cast<std::size_t>(count), [this](std::string_view line) { Line(line); },
            [this] {
                if (!m_events.Stopping())
                    m_events.Status(false, "Line longer than " + std::to_string(MaxLineLength) +
                                               " bytes ignored");
            });
        return true;
    }
    // An interrupted or empty read keeps the source alive.
    if (count < 0 && (errno == EINTR || errno == EAGAIN))
        return true;
    // A hung-up terminal or a pty whose other side closed: the port is gone.
    reason = count == 0 ? "end of input" : std::strerror(errno);
    return false;
}

void TLineSource::Line(std::string_view line)
{
    // Once stopping, lines are still consumed but raise no pages or status.
    if (m_events.Stopping())
        return;
    const TParsedLine parsed = ParseLine(line, m_channels);
    // Every page of a line, one per member capcode for a FLEX group message, is delivered before
    // any status about that line.
    for (const TPage& page : parsed.Pages)
        m_events.Page(page);
    if (parsed.Kind == TLineKind::Malformed) {
        m_events.Status(false, "Malformed line ignored (" + parsed.Reason + "): " + Excerpt(line));
    } else if (parsed.Kind == TLineKind::Ignored) {
        // Count returns text only when a summary is due, so most ignored lines raise no status.
        if (const auto text = m_ignored.Count(std::chrono::steady_clock::now()))
            m_events.Status(false, *text);
    }
}

void TLineSource::Finish()
{
    if (const auto text = m_ignored.Rest())
        m_events.Status(false, *text);
}

} // namespace dorrel
