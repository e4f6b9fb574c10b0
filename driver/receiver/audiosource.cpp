#include "audiosource.h"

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
    if (m_path == "-") {
        m_fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    } else {
        struct stat info {};
        if (stat(m_path.c_str(), &info) != 0) {
            error = "Cannot open audio input \"" + m_path + "\": " + std::strerror(errno);
            return false;
        }
        if (!S_ISFIFO(info.st_mode) && !S_ISREG(info.st_mode)) {
            error = "Audio input \"" + m_path + "\" is not a file or FIFO";
            return false;
        }
        // A FIFO is opened for writing too, so that it never reads as ended between writers.
        m_fd = open(m_path.c_str(), (S_ISFIFO(info.st_mode) ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    }
    if (m_fd < 0) {
        error = "Cannot open audio input \"" + m_path + "\": " + std::strerror(errno);
        return false;
    }
    fcntl(m_fd, F_SETFL, fcntl(m_fd, F_GETFL) | O_NONBLOCK);
    m_feed.emplace(settings, Name(), m_events);
    m_events.Status(
        false, "Audio input \"" + m_path + "\" opened: " + std::to_string(settings.SampleRate) +
                   " Hz, 16-bit mono, feeding channel " + std::to_string(settings.Channel));
    return true;
}

bool TAudioSource::Read(std::string&)
{
    char buffer[ReadChunk];
    const ssize_t count = read(m_fd, buffer, sizeof buffer);
    if (count > 0) {
        m_bytes += count;
        m_feed->Feed(buffer, static_cast<std::size_t>(count));
        return true;
    }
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

void TAudioSource::Tick(TClock::time_point now)
{
    if (m_feed)
        m_feed->Tick(now);
}

void TAudioSource::Finish()
{
    if (m_feed)
        m_feed->Finish();
}

std::string TAudioSource::Command(int channel, char kind, int32_t value)
{
    return m_feed ? m_feed->Command(channel, kind, value) : TSource::Command(channel, kind, value);
}

} // namespace dorrel
