/*
 * Records 16-bit mono audio from PulseAudio on a thread of its own and hands it to the thread that
 * polls Fd and calls Read. Open reads the audio settings, opens the stream, makes a socket pair
 * with a non-blocking read end and then starts Record, which pushes whole blocks into the write
 * end. Read passes whatever has arrived to the audio feed. Stop, run by the destructor and by
 * Finish, shuts the write end and joins the thread before it frees the stream and closes both
 * descriptors, so the thread never uses a freed stream or a closed descriptor.
 */
#include "pulsesource.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace dorrel {

namespace {

constexpr std::size_t ReadChunk = 16384;
// Each recorded block holds this many milliseconds of audio.
constexpr int BlockMs = 50;

} // namespace

std::unique_ptr<TSource> TPulseSource::Make(const TPortText& port, int32_t, const TDefaultChannels&,
                                            TSourceEvents events)
{
    return std::make_unique<TPulseSource>(port, std::move(events));
}

TPulseSource::TPulseSource(const TPortText& port, TSourceEvents events)
    : m_port(port), m_device(port.Target), m_events(std::move(events))
{
}

TPulseSource::~TPulseSource()
{
    Stop();
}

void TPulseSource::Stop()
{
    // Set first so that Record leaves its loop at the next check instead of reading another block.
    m_stopping.store(true);
    // A recording thread blocked on a full socket gets an error and ends.
    if (m_fds[1] >= 0)
        shutdown(m_fds[1], SHUT_RDWR);
    // The join must come before pa_simple_free, because the recording thread may still be inside
    // pa_simple_read on m_stream.
    if (m_recorder.joinable())
        m_recorder.join();
    if (m_stream != nullptr)
        pa_simple_free(m_stream);
    m_stream = nullptr;
    // Descriptors are reset to -1, so Stop may run twice (Finish and then the destructor) without
    // closing anything twice.
    for (int& fd : m_fds) {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
}

bool TPulseSource::Open(std::string& error, std::string& warning)
{
    TAudioSettings settings;
    if (!settings.Read(m_port, error, warning))
        return false;
    pa_sample_spec sampleFormat{};
    sampleFormat.format = PA_SAMPLE_S16LE;
    sampleFormat.rate = static_cast<uint32_t>(settings.SampleRate);
    sampleFormat.channels = 1;
    // Two bytes per sample. For example, at 48000 Hz a block is 48000 * 50 / 1000 * 2 = 4800
    // bytes. The division comes before the doubling, so the size is always even and never splits a
    // sample.
    const int blockBytes = settings.SampleRate * BlockMs / 1000 * 2;
    pa_buffer_attr attributes{};
    // With (uint32_t)-1 the server picks the maximum buffer length. fragsize asks for fragments of
    // one block.
    attributes.maxlength = static_cast<uint32_t>(-1);
    attributes.fragsize = static_cast<uint32_t>(blockBytes);
    int fault = 0;
    m_stream = pa_simple_new(nullptr, "Tarvex", PA_STREAM_RECORD,
                             m_device.empty() ? nullptr : m_device.c_str(), "Paging receiver",
                             &sampleFormat, nullptr, &attributes, &fault);
    if (m_stream == nullptr) {
        error = "Cannot open sound source \"" + (m_device.empty() ? "default" : m_device) +
                "\": " + pa_strerror(fault);
        return false;
    }
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, m_fds) != 0) {
        error = std::string("Cannot start recording: ") + std::strerror(errno);
        // Stop frees the stream that was already opened. No thread runs yet, so nothing is joined.
        Stop();
        return false;
    }
    // Only the read end is non-blocking, so Read never stalls. The recording thread can still wait
    // in send until the socket has room.
    fcntl(m_fds[0], F_SETFL, fcntl(m_fds[0], F_GETFL) | O_NONBLOCK);
    m_feed.emplace(settings, Name(), m_events);
    m_recorder = std::thread([this, blockBytes] { Record(blockBytes); });
    m_events.Status(false, "Sound source \"" + (m_device.empty() ? "default" : m_device) +
                               "\" opened: " + std::to_string(settings.SampleRate) +
                               " Hz, 16-bit mono, feeding channel " +
                               std::to_string(settings.Channel));
    return true;
}

void TPulseSource::Record(int blockBytes)
{
    std::vector<char> block(static_cast<std::size_t>(blockBytes));
    while (!m_stopping.load()) {
        int fault = 0;
        // Blocks until a whole block of audio has been recorded.
        if (pa_simple_read(m_stream, block.data(), block.size(), &fault) < 0) {
            // A failure reported with code 0 is stored as PA_ERR_UNKNOWN, so Read still sees a
            // nonzero error and can name it.
            m_recordError.store(fault == 0 ? PA_ERR_UNKNOWN : fault);
            break;
        }
        std::size_t sent = 0;
        while (sent < block.size()) {
            // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE.
            const ssize_t count =
                send(m_fds[1], block.data() + sent, block.size() - sent, MSG_NOSIGNAL);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                return; // the reading side is gone
            sent += static_cast<std::size_t>(count);
        }
    }
    // The reading side sees the end and reports the error.
    shutdown(m_fds[1], SHUT_WR);
}

bool TPulseSource::Read(std::string& reason)
{
    char buffer[ReadChunk];
    const ssize_t count = recv(m_fds[0], buffer, sizeof buffer, 0);
    if (count > 0) {
        m_feed->Feed(buffer, static_cast<std::size_t>(count));
        return true;
    }
    // EAGAIN means poll woke with nothing buffered, and EINTR means the call was interrupted; both
    // leave the source running.
    if (count < 0 && (errno == EINTR || errno == EAGAIN))
        return true;
    // Reached on end of stream (count 0) or on any other recv error. A stored PulseAudio error
    // takes precedence in the reason.
    const int fault = m_recordError.load();
    reason = fault != 0 ? std::string("sound source failed: ") + pa_strerror(fault)
                        : std::string("recording ended");
    return false;
}

void TPulseSource::Finish()
{
    TFeedingSource::Finish();
    Stop();
}

} // namespace dorrel
