/*
 * Carries the dongle settings read from port options into a TSdrDecoder and turns its output into
 * receiver pages and status reports. Raw bytes go in through Feed. Decoded pages come back through
 * the decoder's callback, which counts them per channel and hands the ones ReceiverPage accepts to
 * the Page event. A frequency command changes one channel, asks the receiver for a new plan and
 * retunes through the TTune callback, while Tick paces the level reports.
 */
#include "sdrfeed.h"

#include "audiofeed.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace dorrel {

namespace {

using namespace tarvex::radio;

// Prints one decimal, so -23.456 gives "-23.5 dBFS".
std::string Decibels(double db)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f dBFS", db);
    return text;
}

} // namespace

bool TSdrSettings::Read(const TPortText& port, std::string& error, std::string& warning)
{
    // Each option is checked against its own range. All four are read even when one is bad, so
    // error holds the message of the last bad one.
    const auto rate = port.Number("SdrSampleRate", 0, 100000000, 2048000, error);
    const auto center = port.Number("SdrCenter", 0, 2000000000, 0, error);
    const auto gain = port.Number("SdrGain", -1, 1000, -1, error);
    const auto ppm = port.Number("SdrPpm", -1000, 1000, 0, error);
    if (!rate || !center || !gain || !ppm)
        return false;
    // The range check above lets in any rate up to 100000000; only the five listed rates pass
    // here, so 2000000 is refused.
    if (std::find(std::begin(kRates), std::end(kRates), *rate) == std::end(kRates)) {
        error = "SdrSampleRate " + std::to_string(*rate) +
                " is not one of 1024000, 1200000, 1800000, 2048000, 2400000";
        return false;
    }
    SampleRate = int(*rate);
    Center = double(*center);
    Gain = int(*gain);
    Ppm = int(*ppm);
    // A missing CharsetN option reads as "ascii". An unknown name falls back to ASCII with a
    // warning, and only the last such warning is kept.
    for (int c = 0; c < 4; ++c) {
        const std::string name = port.Text("Charset" + std::to_string(c + 1), "ascii");
        if (const auto charset = CharsetFromName(name)) {
            Charsets[c] = *charset;
        } else {
            Charsets[c] = TCharset::Ascii;
            warning = "Character set \"" + name + "\" is unknown; channel " +
                      std::to_string(c + 1) + " uses ASCII";
        }
    }
    return true;
}

std::string TSdrSettings::GainText() const
{
    // Gain is in tenths of a dB, so 496 prints "49.6 dB".
    if (Gain < 0)
        return "automatic";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f dB", Gain / 10.0);
    return text;
}

TSdrFeed::TSdrFeed(const TSdrSettings& settings, std::string name, TSourceEvents events, TTune tune)
    : m_settings(settings), m_name(std::move(name)), m_events(std::move(events)),
      m_tune(std::move(tune)), m_decoder(settings.SampleRate,
                                         [this](int channel, const TDecodedPage& decoded) {
                                             // Every decoded page counts in m_pages, even one that
                                             // ReceiverPage rejects; the rejected ones are also
                                             // counted in m_unfit. Channel c is passed to
                                             // ReceiverPage as 128 + c.
                                             ++m_pages[channel];
                                             TPage page;
                                             if (ReceiverPage(decoded, 128 + channel, page))
                                                 m_events.Page(page);
                                             else
                                                 ++m_unfit[channel];
                                         }),
      m_interval(std::chrono::milliseconds(LevelReportIntervalMs())),
      m_nextReport(TClock::now() + m_interval)
{
    // The decoder is built before the body runs, so its charsets are set before any sample reaches
    // it.
    for (int c = 0; c < 4; ++c)
        m_decoder.SetCharset(c, settings.Charsets[c]);
}

void TSdrFeed::Feed(const uint8_t* data, std::size_t size)
{
    m_decoder.Process({data, size});
}

void TSdrFeed::Flush()
{
    m_decoder.Flush();
}

// Channels are 1..4 in commands and 0..3 in the receiver. A protocol command only produces its
// answer text and changes nothing in the decoder.
std::string TSdrFeed::Command(int channel, char kind, int32_t value)
{
    const std::string prefix = "Channel " + std::to_string(channel);
    if (kind != 'f')
        return prefix + " protocol set to " + std::to_string(value);
    TSdrReceiver& receiver = m_decoder.Receiver();
    // The old frequency is kept so that a plan which cannot cover all channels can be undone.
    const double previous = receiver.Frequency(channel - 1);
    receiver.SetFrequency(channel - 1, double(value));
    const TChannelPlan plan = receiver.Retune(m_settings.Center);
    if (!plan.Ok) {
        // The channels keep the last set that fitted.
        receiver.SetFrequency(channel - 1, previous);
        m_events.Status(true, plan.Status);
        return prefix + " frequency " + std::to_string(value) + " Hz refused";
    }
    std::string error;
    // With no tune callback, the new plan is reported as if it had been tuned. After a failed tune
    // the error is shown, but the receiver keeps the new frequencies.
    if (m_tune && !m_tune(plan.CenterHz, error))
        m_events.Status(true, "SDR: cannot tune " + m_name + ": " + error);
    else
        m_events.Status(false, plan.Status);
    return prefix + " frequency set to " + std::to_string(value) + " Hz";
}

void TSdrFeed::Tick(TClock::time_point now)
{
    // Reports at most once per interval. The next slot counts from now, so a late tick pushes
    // later reports back and does not cause a burst.
    if (now < m_nextReport)
        return;
    m_nextReport = now + m_interval;
    Report();
}

void TSdrFeed::Report()
{
    TSdrReceiver& receiver = m_decoder.Receiver();
    for (int c = 0; c < 4; ++c) {
        // Channel slots with no receiver channel are left out of the report.
        TSdrChannel* channel = receiver.Channel(c);
        if (channel == nullptr)
            continue;
        TCarrierMeter& meter = channel->Level();
        char offset[32];
        // The sign is always printed, as in "+120 Hz" or "-35 Hz".
        std::snprintf(offset, sizeof offset, "%+.0f Hz", channel->OffsetEstimateHz());
        m_events.Status(false, "SDR level on channel " + std::to_string(c + 1) + ": peak " +
                                   Decibels(meter.TakePeakDb()) + ", noise floor " +
                                   Decibels(meter.NoiseFloorDb()) + ", carrier " +
                                   (meter.TakeCarrierHeard() ? "on" : "off") + ", offset " + offset + "; " +
                                   std::to_string(m_pages[c]) +
                                   (m_pages[c] == 1 ? " page" : " pages") + "; " +
                                   ProtocolCounts(m_decoder.Stats(c), m_unfit[c]));
    }
}

void TSdrFeed::Finish()
{
    // Flushing first means the final report counts whatever the flush decodes.
    m_decoder.Flush();
    Report();
}

} // namespace dorrel
