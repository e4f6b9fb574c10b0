/*
 * Turns raw 16-bit audio bytes into receiver pages and periodic status texts for one channel. Feed
 * rebuilds samples across reads and hands each batch to the decoder. The decoder's callback
 * converts each page with ReceiverPage and either passes it on or counts it as unfit. Tick emits a
 * level report once per interval, and Finish flushes and reports a last time. TFeedingSource
 * forwards to its feed once one exists.
 */
#include "audiofeed.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace dorrel {

namespace {

using namespace tarvex::radio;

// For example, a level of 0.5 gives 20 × log10(0.5) = -6.0 dBFS. Zero or below has no logarithm,
// so it reads as minus infinity.
std::string Dbfs(float level)
{
    if (level <= 0)
        return "-inf dBFS";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f dBFS", 20 * std::log10(level));
    return text;
}

std::string Counted(int64_t count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

} // namespace

int LevelReportIntervalMs()
{
    // Every second, for the program's level meters (it logs them once a minute); tests may
    // change the interval.
    constexpr int DefaultIntervalMs = 1000;
    const char* value = std::getenv("DORREL_LEVEL_MS");
    // An unset or non-numeric value gives 0 through atoi, and anything outside 10 ms to one hour,
    // such as "5", falls back to the default.
    const int ms = value != nullptr ? std::atoi(value) : 0;
    return ms >= 10 && ms <= 3600000 ? ms : DefaultIntervalMs;
}

bool ReceiverPage(const TDecodedPage& decoded, int32_t channelCode, TPage& page)
{
    // The check comes before the narrowing cast, so a capcode outside 0..2147483647 is refused
    // rather than wrapped into another one.
    if (decoded.Capcode < 0 || decoded.Capcode > std::numeric_limits<int32_t>::max())
        return false;
    page.ChannelCode = channelCode;
    page.Capcode = static_cast<int32_t>(decoded.Capcode);
    page.Level = decoded.Level;
    page.BaudRate = decoded.Baud;
    page.CapcodeId = decoded.CapcodeId;
    page.ProtocolId = std::to_string(static_cast<int>(decoded.Protocol));
    page.MsgText = decoded.Text;
    return true;
}

std::string ProtocolCounts(const TAudioStats& stats, int64_t unfit)
{
    std::string text = "POCSAG " + std::to_string(stats.PocsagPages) + ", FLEX " +
                       std::to_string(stats.FlexPages) + "; " +
                       Counted(stats.Unshown, "FLEX message", "FLEX messages") +
                       " not shown (secure or unknown type)";
    if (unfit > 0)
        text +=
            "; " + Counted(unfit, "page", "pages") + " to capcodes above 2147483647 not passed on";
    return text;
}

bool TAudioSettings::Read(const TPortText& port, std::string& error, std::string& warning)
{
    const auto rate = port.Number("AudioRate", 8000, 192000, 22050, error);
    const auto channel = port.Number("AudioChannel", 1, 4, 1, error);
    if (!rate || !channel)
        return false;
    SampleRate = static_cast<int>(*rate);
    Channel = static_cast<int>(*channel);
    // The key follows the channel, so AudioChannel 2 reads Charset2. An unknown name keeps the
    // current Charset and only warns, and Read still succeeds.
    const std::string name = port.Text("Charset" + std::to_string(Channel), "ascii");
    if (const auto charset = CharsetFromName(name))
        Charset = *charset;
    else
        warning = "Character set \"" + name + "\" is unknown; channel " + std::to_string(Channel) +
                  " uses ASCII";
    return true;
}

// The decoder's callback uses m_settings, m_events and m_unfit, which are declared before
// m_decoder and so are already built when it is constructed.
TAudioFeed::TAudioFeed(const TAudioSettings& settings, std::string name, TSourceEvents events)
    : m_settings(settings), m_name(std::move(name)), m_events(std::move(events)),
      m_decoder(settings.SampleRate, settings.Charset,
                [this](const TDecodedPage& decoded) {
                    TPage page;
                    // Channels 1..4 become receiver channel codes 128..131.
                    if (ReceiverPage(decoded, 127 + m_settings.Channel, page))
                        m_events.Page(page);
                    else
                        ++m_unfit;
                }),
      m_interval(std::chrono::milliseconds(LevelReportIntervalMs())),
      m_nextReport(TClock::now() + m_interval)
{
    m_samples.reserve(8192);
}

void TAudioFeed::Feed(const char* data, std::size_t size)
{
    m_samples.clear();
    std::size_t i = 0;
    const auto byte = [data](std::size_t at) { return static_cast<unsigned char>(data[at]); };
    if (m_carry >= 0 && size > 0) {
        // The held byte is the low half and this call's first byte the high half, so a carry of
        // 0x78 followed by 0x56 gives 0x5678. The int16_t cast keeps samples in [-1, 1).
        m_samples.push_back(static_cast<int16_t>(m_carry | byte(0) << 8) / 32768.0f);
        m_carry = -1;
        i = 1;
    }
    for (; i + 1 < size; i += 2)
        m_samples.push_back(static_cast<int16_t>(byte(i) | byte(i + 1) << 8) / 32768.0f);
    // Bytes 34 12 78 give one sample, and 78 is carried to the next call.
    if (i < size)
        m_carry = byte(i);
    m_decoder.Process(m_samples);
}

void TAudioFeed::Flush()
{
    m_decoder.Flush();
}

void TAudioFeed::Tick(TClock::time_point now)
{
    if (now < m_nextReport)
        return;
    // The deadline counts from now, not from the missed one, so a late tick yields one report
    // rather than a burst.
    m_nextReport = now + m_interval;
    Report();
}

void TAudioFeed::Report()
{
    const TAudioStats stats = m_decoder.Stats();
    // Resetting after reading makes peak and noise cover only the time since the previous report.
    m_decoder.ResetLevel();
    m_events.Status(
        false, "Audio level on channel " + std::to_string(m_settings.Channel) + ": peak " +
                   Dbfs(stats.Peak) + ", noise " + Dbfs(stats.Noise) + "; " +
                   Counted(stats.Pages, "page", "pages") + ", " +
                   Counted(stats.CorrectedWords, "corrected code word", "corrected code words") +
                   ", " + Counted(stats.DamagedPages, "damaged page", "damaged pages") + "; " +
                   ProtocolCounts(stats, m_unfit));
}

void TAudioFeed::Finish()
{
    m_decoder.Flush();
    Report();
}

std::string TAudioFeed::Command(int channel, char kind, int32_t value) const
{
    // Every branch only returns a text, and nothing in the feed changes. Any kind other than 'f'
    // is reported as a protocol.
    if (channel != m_settings.Channel)
        return "Channel " + std::to_string(channel) + " command ignored: " + m_name +
               " feeds channel " + std::to_string(m_settings.Channel);
    const std::string prefix = "Channel " + std::to_string(channel);
    return kind == 'f' ? prefix + " frequency " + std::to_string(value) + " Hz noted: " + m_name +
                             " is tuned outside Tarvex"
                       : prefix + " protocol set to " + std::to_string(value);
}

void TFeedingSource::Tick(TClock::time_point now)
{
    if (m_feed)
        m_feed->Tick(now);
}

void TFeedingSource::Finish()
{
    if (m_feed)
        m_feed->Finish();
}

std::string TFeedingSource::Command(int channel, char kind, int32_t value)
{
    return m_feed ? m_feed->Command(channel, kind, value) : TSource::Command(channel, kind, value);
}

} // namespace dorrel
