#pragma once
// Where the receiver's pages come from. The port text picks the kind: a path or COM name is a
// line source (the receiver's own lines and multimon-ng's), "audio:PATH" and "pulse:SOURCE"
// are audio decoded here. A source is opened and read on Init's thread; the receiver polls its
// descriptor together with its wake-up descriptor.

#include "lineparser.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace dorrel {

// The port text taken apart: "<kind>:<target>;Key=value;Key=value". The program appends the
// keys of its [Hardware] section (AudioRate, AudioChannel, ...) as options.
struct TPortText {
    std::string Kind;   // lower case: "audio", "pulse", ...; empty for a line source
    std::string Target; // the rest after "<kind>:", or the whole text of a line source
    std::map<std::string, std::string> Options;

    static TPortText Parse(std::string_view text);
    // The option as a whole number in [low, high]: fallback when absent; nothing (and error
    // set) when present but not such a number.
    std::optional<long long> Number(const std::string& key, long long low, long long high,
                                    long long fallback, std::string& error) const;
    std::string Text(const std::string& key, const std::string& fallback = {}) const;
};

// What a source hands to the receiver, on Init's thread.
struct TSourceEvents {
    std::function<void(const TPage&)> Page;
    std::function<void(bool show, const std::string& text)> Status;
    // A stop request came: the rest of what was read is dropped.
    std::function<bool()> Stopping;
};

class TSource {
public:
    using TClock = std::chrono::steady_clock;

    virtual ~TSource() = default;
    // False with the reason when the source cannot be opened; warning may hold a remark.
    virtual bool Open(std::string& error, std::string& warning) = 0;
    // How "Receiver ready on" names the source.
    virtual std::string Name() const = 0;
    // The descriptor to poll for input; negative while there is nothing more to read.
    virtual int Fd() const = 0;
    // Reads what is there and delivers it. False when the source is lost, with the reason.
    virtual bool Read(std::string& reason) = 0;
    // Called at least once a second: for reports that come with time.
    virtual void Tick(TClock::time_point) {}
    // Init is about to return: last reports.
    virtual void Finish() {}
    // The answer to a channel command ('f' frequency, 'p' protocol) for channel 1..4.
    virtual std::string Command(int channel, char kind, int32_t value);
};

// Builds the source the port text asks for; nothing with error set for an unknown kind.
std::unique_ptr<TSource> MakeSource(const TPortText& port, int32_t baudRate,
                                    const TDefaultChannels& channels, TSourceEvents events,
                                    std::string& error);

} // namespace dorrel
