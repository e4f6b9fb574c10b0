/*
 * Reads samples from an RTL-SDR dongle through librtlsdr and hands them to an SDR feed on the
 * thread that polls Fd. Open configures the dongle, makes an eventfd and starts a reader thread
 * running rtlsdr_read_async. The library calls OnSamples on that thread; it copies each buffer
 * into a queue capped at kMaxQueued and signals the eventfd. Read drains the queue into the feed
 * outside the lock and keeps emptied buffers for reuse. Tick reports dropped samples at most once
 * a minute. Stop cancels and joins the reader before it closes the device and the eventfd.
 */
#include "rtlsdrsource.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <rtl-sdr.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <utility>

namespace dorrel {

namespace {
constexpr uint32_t BufferBytes = 256 * 1024;

// The device index of "INDEX" or "SERIAL"; -1 when there is no such dongle.
int DeviceIndex(const std::string& text)
{
    int index = 0;
    // A text that is wholly a number is taken as a device index. Anything else, such as "00000001"
    // with trailing letters, is looked up as a serial.
    const auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), index);
    if (fault == std::errc() && end == text.data() + text.size())
        return index < int(rtlsdr_get_device_count()) ? index : -1;
    return rtlsdr_get_index_by_serial(text.c_str());
}
} // namespace

std::unique_ptr<TSource> TRtlSdrSource::Make(const TPortText& port, int32_t,
                                             const TDefaultChannels&, TSourceEvents events)
{
    return std::make_unique<TRtlSdrSource>(port, std::move(events));
}

TRtlSdrSource::TRtlSdrSource(const TPortText& port, TSourceEvents events)
    : m_port(port), m_device(port.Target.empty() ? "0" : port.Target), m_events(std::move(events))
{
}

TRtlSdrSource::~TRtlSdrSource()
{
    Stop();
}

void TRtlSdrSource::Stop()
{
    // Cancelling makes rtlsdr_read_async return so the reader thread can be joined. It is skipped
    // when no reader was started.
    if (m_dev != nullptr && m_reader.joinable())
        rtlsdr_cancel_async(m_dev);
    if (m_reader.joinable())
        m_reader.join();
    if (m_dev != nullptr)
        rtlsdr_close(m_dev);
    m_dev = nullptr;
    if (m_wakeFd >= 0)
        close(m_wakeFd);
    m_wakeFd = -1;
}

bool TRtlSdrSource::Open(std::string& error, std::string& warning)
{
    TSdrSettings settings;
    if (!settings.Read(m_port, error, warning))
        return false;
    const int index = DeviceIndex(m_device);
    if (index < 0) {
        error = "No RTL-SDR dongle \"" + m_device + "\" (" +
                std::to_string(rtlsdr_get_device_count()) + " found)";
        return false;
    }
    // On failure m_dev is reset, so Stop does not close a handle that was never opened.
    if (rtlsdr_open(&m_dev, uint32_t(index)) != 0) {
        m_dev = nullptr;
        error = "Cannot open RTL-SDR dongle \"" + m_device + "\" (in use, or no permission)";
        return false;
    }
    // A negative gain means automatic tuner gain; any other value is a manual gain.
    const bool manual = settings.Gain >= 0;
    if (rtlsdr_set_sample_rate(m_dev, uint32_t(settings.SampleRate)) != 0 ||
        (settings.Ppm != 0 && rtlsdr_set_freq_correction(m_dev, settings.Ppm) != 0) ||
        rtlsdr_set_agc_mode(m_dev, 0) != 0 ||
        rtlsdr_set_tuner_gain_mode(m_dev, manual ? 1 : 0) != 0 ||
        (manual && rtlsdr_set_tuner_gain(m_dev, settings.Gain) != 0) ||
        (settings.Center > 0 && rtlsdr_set_center_freq(m_dev, uint32_t(settings.Center)) != 0) ||
        rtlsdr_reset_buffer(m_dev) != 0) {
        error = "RTL-SDR dongle \"" + m_device + "\" refused the settings";
        Stop();
        return false;
    }
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0) {
        error = std::string("Cannot start the dongle's reader: ") + std::strerror(errno);
        Stop();
        return false;
    }
    // The feed can retune the dongle through this callback, which reports a refusal through fault.
    m_feed.emplace(settings, Name(), m_events, [this](double center, std::string& fault) {
        if (rtlsdr_set_center_freq(m_dev, uint32_t(center)) == 0)
            return true;
        fault = "the tuner refused " + std::to_string(int64_t(center)) + " Hz";
        return false;
    });
    // When the read loop ends for any reason, m_readerEnded is set and the eventfd is signalled.
    // Read then reports the loss after the queue is empty.
    m_reader = std::thread([this] {
        rtlsdr_read_async(m_dev, &TRtlSdrSource::OnSamples, this, 0, BufferBytes);
        std::lock_guard lock(m_mutex);
        m_readerEnded = true;
        const uint64_t one = 1;
        [[maybe_unused]] const auto written = write(m_wakeFd, &one, sizeof one);
    });
    char name[256] = {}, product[256] = {}, serial[256] = {};
    rtlsdr_get_usb_strings(m_dev, name, product, serial);
    m_events.Status(false, "RTL-SDR dongle " + std::to_string(index) + " (" + product +
                               ", serial " + serial +
                               ") opened: " + std::to_string(settings.SampleRate) +
                               " samples/s, gain " + settings.GainText());
    return true;
}

void TRtlSdrSource::OnSamples(unsigned char* data, uint32_t size, void* context)
{
    auto* self = static_cast<TRtlSdrSource*>(context);
    {
        std::lock_guard lock(self->m_mutex);
        // When the queue is full, the incoming buffer is dropped and its bytes are counted for
        // Tick to report.
        if (self->m_queue.size() >= kMaxQueued) {
            self->m_dropped += size;
            return;
        }
        std::vector<uint8_t> buffer;
        // A spare vector keeps its capacity, so assign usually copies into it without allocating.
        if (!self->m_spare.empty()) {
            buffer = std::move(self->m_spare.back());
            self->m_spare.pop_back();
        }
        buffer.assign(data, data + size);
        self->m_queue.push_back(std::move(buffer));
    }
    const uint64_t one = 1;
    [[maybe_unused]] const auto written = write(self->m_wakeFd, &one, sizeof one);
}

bool TRtlSdrSource::Read(std::string& reason)
{
    uint64_t count = 0;
    // One eventfd read clears any number of signals, so the loop below drains every queued buffer.
    [[maybe_unused]] const auto drained = read(m_wakeFd, &count, sizeof count);
    for (;;) {
        std::vector<uint8_t> buffer;
        {
            std::lock_guard lock(m_mutex);
            if (m_queue.empty()) {
                // The end is reported only once the queue is empty, so samples delivered before
                // the reader stopped are still fed.
                if (m_readerEnded) {
                    reason = "the dongle stopped delivering samples (unplugged?)";
                    return false;
                }
                break;
            }
            buffer = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // Fed without the lock, so OnSamples is not held up while the decoder works.
        m_feed->Feed(buffer.data(), buffer.size());
        std::lock_guard lock(m_mutex);
        m_spare.push_back(std::move(buffer));
    }
    return true;
}

void TRtlSdrSource::Tick(TClock::time_point now)
{
    if (!m_feed)
        return;
    m_feed->Tick(now);
    long long dropped = 0;
    {
        std::lock_guard lock(m_mutex);
        // m_nextDropReport starts at the clock's epoch, so the first drop is reported at once.
        // Drops in the following minute accumulate in m_dropped.
        if (now >= m_nextDropReport)
            dropped = std::exchange(m_dropped, 0);
    }
    if (dropped > 0) {
        m_nextDropReport = now + std::chrono::minutes(1);
        m_events.Status(false, "SDR: " + std::to_string(dropped / 2) +
                                   " samples dropped: the decoder fell behind the dongle");
    }
}

void TRtlSdrSource::Finish()
{
    if (m_feed)
        m_feed->Finish();
}

std::string TRtlSdrSource::Command(int channel, char kind, int32_t value)
{
    // Before Open has created a feed, the command falls back to the TSource default.
    return m_feed ? m_feed->Command(channel, kind, value) : TSource::Command(channel, kind, value);
}

} // namespace dorrel
