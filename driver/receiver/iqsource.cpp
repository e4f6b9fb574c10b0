/*
 * Reads an IQ input from a path and feeds it to a feed built from TSdrSettings. Open checks the
 * settings, requires a centre frequency and a path, opens the input, and only then creates the
 * feed. Read forwards chunks until the input ends. Tick, Finish and Command reach the feed only
 * once it exists.
 */
#include "iqsource.h"
#include "streaminput.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dorrel {

namespace {
constexpr std::size_t ReadChunk = 65536;
}

std::unique_ptr<TSource> TIqSource::Make(const TPortText& port, int32_t, const TDefaultChannels&,
                                         TSourceEvents events)
{
    return std::make_unique<TIqSource>(port, std::move(events));
}

TIqSource::TIqSource(const TPortText& port, TSourceEvents events)
    : m_port(port), m_path(port.Target), m_events(std::move(events))
{
}

TIqSource::~TIqSource()
{
    if (m_fd >= 0)
        close(m_fd);
}

bool TIqSource::Open(std::string& error, std::string& warning)
{
    TSdrSettings settings;
    if (!settings.Read(m_port, error, warning))
        return false;
    // A centre of zero or below counts as unset, and the input is not opened without it.
    if (settings.Center <= 0) {
        error = "iq:" + m_path + " needs SdrCenter, the centre frequency it was recorded at";
        return false;
    }
    if (m_path.empty()) {
        error = "No IQ input given (iq:PATH, or iq:- for standard input)";
        return false;
    }
    m_fd = OpenStreamInput(m_path, "IQ input", error);
    if (m_fd < 0)
        return false;
    m_feed.emplace(settings, Name(), m_events, nullptr);
    m_events.Status(false,
                    "IQ input \"" + m_path + "\" opened: " + std::to_string(settings.SampleRate) +
                        " samples/s around " + std::to_string(int64_t(settings.Center)) + " Hz");
    return true;
}

bool TIqSource::Read(std::string&)
{
    uint8_t buffer[ReadChunk];
    const ssize_t count = read(m_fd, buffer, sizeof buffer);
    if (count > 0) {
        m_bytes += count;
        m_feed->Feed(buffer, static_cast<std::size_t>(count));
        return true;
    }
    // An interrupted or not-ready read is not an end, so Read returns without changing anything.
    if (count < 0 && (errno == EINTR || errno == EAGAIN))
        return true;
    // Every path returns true, so the end shows only through m_ended and the status text. The
    // flush lets pages still open in the feed be delivered.
    m_ended = true;
    m_feed->Flush();
    // The duration uses two bytes per sample and integer division: 4800000 bytes at 2400000
    // samples/s give "1 s".
    m_events.Status(false, "IQ input \"" + m_path + "\" ended after " +
                               std::to_string(m_bytes / 2 / m_feed->Settings().SampleRate) + " s" +
                               (count < 0 ? std::string(": ") + std::strerror(errno) : ""));
    return true;
}

void TIqSource::Tick(TClock::time_point now)
{
    if (m_feed)
        m_feed->Tick(now);
}

void TIqSource::Finish()
{
    if (m_feed)
        m_feed->Finish();
}

std::string TIqSource::Command(int channel, char kind, int32_t value)
{
    // Before Open creates the feed, commands fall back to the base source.
    return m_feed ? m_feed->Command(channel, kind, value) : TSource::Command(channel, kind, value);
}

} // namespace dorrel
