/*
 * Adapts an rtl_tcp connection to the TSource interface. Open reads the dongle settings from the
 * port options, connects, and pushes the settings to the server before it builds the TSdrFeed that
 * decodes samples. Read moves each chunk from the socket into that feed. The feed retunes the
 * server through a callback that sends SetFrequency over the same client.
 */
#include "rtltcpsource.h"

namespace dorrel {

namespace {
constexpr std::size_t ReadChunk = 65536;
constexpr int ConnectTimeoutMs = 5000;
} // namespace

// This kind makes no use of the baud rate or the default channels.
std::unique_ptr<TSource> TRtlTcpSource::Make(const TPortText& port, int32_t,
                                             const TDefaultChannels&, TSourceEvents events)
{
    return std::make_unique<TRtlTcpSource>(port, std::move(events));
}

// The target is the address, such as "localhost:1234". The buffer is sized once, so each Read
// takes up to 64 KiB.
TRtlTcpSource::TRtlTcpSource(const TPortText& port, TSourceEvents events)
    : m_port(port), m_address(port.Target), m_events(std::move(events)), m_buffer(ReadChunk)
{
}

bool TRtlTcpSource::Open(std::string& error, std::string& warning)
{
    TSdrSettings settings;
    std::string host;
    int port = 0;
    if (!settings.Read(m_port, error, warning) ||
        !TRtlTcpClient::ParseAddress(m_address, host, port, error))
        return false;
    if (!m_client.Connect(host, port, ConnectTimeoutMs, error)) {
        error = "Cannot connect to rtl_tcp at " + m_address + ": " + error;
        return false;
    }
    using C = TRtlTcpClient;
    // A negative gain means automatic: SetGainMode gets 0 and no SetGain is sent, while AGC is
    // switched off in either case. The chain stops at the first command that fails, whose reason
    // is left in error. A centre of 0 sends no frequency here.
    const bool manual = settings.Gain >= 0;
    if (!m_client.Command(C::SetSampleRate, settings.SampleRate, error) ||
        !m_client.Command(C::SetFrequencyCorrection, settings.Ppm, error) ||
        !m_client.Command(C::SetAgcMode, 0, error) ||
        !m_client.Command(C::SetGainMode, manual ? 1 : 0, error) ||
        (manual && !m_client.Command(C::SetGain, settings.Gain, error)) ||
        (settings.Center > 0 &&
         !m_client.Command(C::SetFrequency, int32_t(settings.Center), error))) {
        error = "rtl_tcp at " + m_address + " refused the settings: " + error;
        return false;
    }
    // m_feed stays empty until this point, which is why Tick, Finish and Command test it. The
    // callback captures this, and the feed is a member, so it cannot outlive the client it tunes.
    m_feed.emplace(settings, Name(), m_events, [this](double center, std::string& fault) {
        return m_client.Command(TRtlTcpClient::SetFrequency, int32_t(center), fault);
    });
    m_events.Status(false, "rtl_tcp at " + m_address + " connected: tuner " +
                               std::string(TRtlTcpClient::TunerName(m_client.TunerType())) + ", " +
                               std::to_string(settings.SampleRate) + " samples/s, gain " +
                               settings.GainText());
    return true;
}

bool TRtlTcpSource::Read(std::string& reason)
{
    const long count = m_client.Read(m_buffer, reason);
    if (count > 0) {
        m_feed->Feed(m_buffer.data(), std::size_t(count));
        return true;
    }
    // -2 means nothing has arrived yet; the source stays alive.
    if (count == -2)
        return true;
    if (count == 0)
        reason = "the rtl_tcp server closed the connection";
    // On a closed connection or a read error, the decoder is flushed before the source is given
    // up.
    m_feed->Flush();
    return false;
}

void TRtlTcpSource::Tick(TClock::time_point now)
{
    if (m_feed)
        m_feed->Tick(now);
}

void TRtlTcpSource::Finish()
{
    if (m_feed)
        m_feed->Finish();
}

std::string TRtlTcpSource::Command(int channel, char kind, int32_t value)
{
    return m_feed ? m_feed->Command(channel, kind, value) : TSource::Command(channel, kind, value);
}

} // namespace dorrel
