#pragma once
// Decodes the audio an audio source reads (raw signed 16-bit little-endian mono) into pages for
// one channel, and reports what it hears: the level once a minute with the counts of pages,
// corrected code words and damaged pages.

#include "radio/audiodecoder.h"
#include "source.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace dorrel {

// The interval of the level reports of audio and dongle sources: a second, or DORREL_LEVEL_MS.
int LevelReportIntervalMs();

// The settings an audio source takes from its port text.
struct TAudioSettings {
    int SampleRate = 22050;
    int Channel = 1;
    tarvex::radio::TCharset Charset = tarvex::radio::TCharset::Ascii;

    // From AudioRate, AudioChannel and Charset<channel>; false with the reason.
    bool Read(const TPortText& port, std::string& error, std::string& warning);
};

class TAudioFeed {
public:
    using TClock = std::chrono::steady_clock;

    TAudioFeed(const TAudioSettings& settings, std::string name, TSourceEvents events);
    // Bytes as read; an odd byte waits for its partner.
    void Feed(const char* data, std::size_t size);
    // The input ended: pages still open are delivered.
    void Flush();
    void Tick(TClock::time_point now);
    void Finish();
    std::string Command(int channel, char kind, int32_t value) const;
    const TAudioSettings& Settings() const { return m_settings; }

private:
    void Report();

    TAudioSettings m_settings;
    std::string m_name;
    TSourceEvents m_events;
    tarvex::radio::TAudioDecoder m_decoder;
    std::vector<float> m_samples;
    int m_carry = -1; // the low byte of a sample whose high byte has not come yet
    TClock::duration m_interval;
    TClock::time_point m_nextReport;
};

// A source whose bytes go through an audio feed: the level reports and channel commands are the
// feed's.
class TFeedingSource : public TSource {
public:
    void Tick(TClock::time_point now) override;
    void Finish() override;
    std::string Command(int channel, char kind, int32_t value) override;

protected:
    std::optional<TAudioFeed> m_feed; // set once the source is open
};

} // namespace dorrel
