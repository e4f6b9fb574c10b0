/*
 * Reads raw audio from a path and feeds it to a TAudioFeed. Open validates the settings and the
 * path, opens the input, and only then creates the feed. Read passes each chunk on until end of
 * input or a read error. It then flushes the feed and reports how long the input lasted.
 */
#include "audiosource.h"
#include "streaminput.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dorrel {

namespace {

constexpr std::size_t ReadChunk = 16384;

std::string Seconds(long long bytes, int rate)
{
    // The duration comes from the byte count at 2 bytes per sample, truncated: 441000 bytes at
    // 22050 Hz give "10 s".
    return std::to_string(bytes / 2 / rate) + " s";
}

} // namespace

std::unique_ptr<TSource> TAudioSource::Make(const TPortText& port, int32_t, const TDefaultChannels&,
                                            TSourceEvents events)
{
    return std::make_unique<TAudioSource>(port, std::move(events));
}

TAudioSource::TAudioSource(const TPortText& port, TSourceEvents events)
    : m_port(port), m_path(port.Target), m_events(std::move(events))
{
}

TAudioSource::~TAudioSource()
{
    if (m_fd >= 0)
        close(m_fd);
}

bool TAudioSource::Open(std::string& error, std::string& warning)
{
    TAudioSettings settings;
    if (!settings.Read(m_port, error, warning))
        return false;
    if (m_path.empty()) {
        error = "No audio input given (audio:PATH, or audio:- for standard input)";
        return false;
    }
    m_fd = OpenStreamInput(m_path, "audio input", error);
    if (m_fd < 0)
        return false;
    // The feed exists only after a successful open, and Read relies on it without a check.
    m_feed.emplace(settings, Name(), m_events);
    m_events.Status(
        false, "Audio input \"" + m_path + "\" opened: " + std::to_string(settings.SampleRate) +
                   " Hz, 16-bit mono, feeding channel " + std::to_string(settings.Channel));
    return true;
}

// Every path returns true, so the end of input shows only through m_ended and the status text.
bool TAudioSource::Read(std::string&)
{
    char buffer[ReadChunk];
    const ssize_t count = read(m_fd, buffer, sizeof buffer);
    if (count > 0) {
        m_bytes += count;
        m_feed->Feed(buffer, static_cast<std::size_t>(count));
        return true;
    }
    // An interrupted or not-ready read is not an end, so Read returns without changing anything.
    if (count < 0 && (errno == EINTR || errno == EAGAIN))
        return true;
    // A file or standard input came to its end: its pages are all out; the receiver stays
    // open (reading it again would deliver them twice).
    m_ended = true;
    m_feed->Flush();
    m_events.Status(false, "Audio input \"" + m_path + "\" ended after " +
                               Seconds(m_bytes, m_feed->Settings().SampleRate) +
                               (count < 0 ? std::string(": ") + std::strerror(errno) : ""));
    return true;
}

} // namespace dorrel
