#pragma once
// Decodes the cu8 stream of a dongle source into pages on four channels. Frequencies come as
// channel commands ('f'); each one replans the centre and retunes the dongle live through the
// Tune callback. Reports each channel's level and carrier, and once a minute the level and
// pages decoded. Lives on Init's thread with its source.

#include "radio/sdrdecoder.h"
#include "source.h"

#include <array>
#include <chrono>
#include <functional>
#include <string>

namespace dorrel {

// The settings of a dongle source from its port text.
struct TSdrSettings {
    static constexpr int kRates[] = {1024000, 1200000, 1800000, 2048000, 2400000};

    int SampleRate = 2048000;
    double Center = 0.0; // 0: chosen for the channels
    int Gain = -1;       // tenths of a dB; -1 automatic
    int Ppm = 0;
    std::array<tarvex::radio::TCharset, 4> Charsets{};

    // From SdrSampleRate, SdrCenter, SdrGain, SdrPpm and Charset1..4; false with the reason.
    bool Read(const TPortText& port, std::string& error, std::string& warning);
    // "49.6 dB" or "automatic".
    std::string GainText() const;
};

class TSdrFeed {
public:
    using TClock = std::chrono::steady_clock;
    // Tunes the dongle to a centre frequency (Hz); false with the reason.
    using TTune = std::function<bool(double centerHz, std::string& error)>;

    TSdrFeed(const TSdrSettings& settings, std::string name, TSourceEvents events, TTune tune);
    void Feed(const uint8_t* data, std::size_t size);
    void Flush();
    void Tick(TClock::time_point now);
    void Finish();
    std::string Command(int channel, char kind, int32_t value);
    const TSdrSettings& Settings() const { return m_settings; }

private:
    void Report();

    TSdrSettings m_settings;
    std::string m_name;
    TSourceEvents m_events;
    TTune m_tune;
    tarvex::radio::TSdrDecoder m_decoder;
    std::array<int64_t, 4> m_pages{};
    std::array<int64_t, 4> m_unfit{}; // pages whose capcode does not fit the receiver's
    TClock::duration m_interval;
    TClock::time_point m_nextReport;
};

} // namespace dorrel
