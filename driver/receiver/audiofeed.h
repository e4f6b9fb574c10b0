#pragma once
// Decodes the audio an audio source reads (raw signed 16-bit little-endian mono) into pages for
// one channel, and reports what it hears: the level once a minute with the counts of pages,
// corrected code words and damaged pages, pages by protocol and FLEX messages not shown.

#include "radio/audiodecoder.h"
#include "source.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace dorrel {

// The interval of the level reports of audio and dongle sources: a second, or DORREL_LEVEL_MS.
int LevelReportIntervalMs();

// The receiver's page of a decoded one on a channel code; false when its capcode (a FLEX long
// address) does not fit the receiver's 32-bit capcodes: such a page is counted, not cut.
bool ReceiverPage(const tarvex::radio::TDecodedPage& decoded, int32_t channelCode, TPage& page);

// The level reports' counts by protocol: "POCSAG 3, FLEX 1; 0 FLEX messages not shown
// (secure or unknown type)", and the pages whose capcode did not fit, when there are any.
std::string ProtocolCounts(const tarvex::radio::TAudioStats& stats, int64_t unfit);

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
    int m_carry = -1;    // the low byte of a sample whose high byte has not come yet
    int64_t m_unfit = 0; // pages whose capcode does not fit the receiver's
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
