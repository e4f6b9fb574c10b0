/*
 * Turns the port text into options and a source kind, then builds the matching source. Parse
 * strips ";Key=value" options from the end. It treats a prefix as a kind only when it is a name in
 * kKinds, so a COM name or a path stays whole as a line-source target. Number and Text read the
 * options for the sources. MakeSource dispatches through the same kKinds table and falls back to a
 * line source when no kind was found.
 */
#include "source.h"

#include "audiosource.h"
#include "iqsource.h"
#include "linesource.h"
#include "pulsesource.h"
#include "rtlsdrsource.h"
#include "rtltcpsource.h"

#include <cctype>
#include <charconv>

namespace dorrel {

namespace {

// Lowers ASCII letters byte by byte; the unsigned cast keeps tolower defined for bytes above 127.
std::string Lower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// A key is one or more letters or digits, so "Sdr_Gain" or an empty key does not count as one.
bool IsKey(std::string_view key)
{
    if (key.empty())
        return false;
    for (const char c : key)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return false;
    return true;
}

using TMaker = std::unique_ptr<TSource> (*)(const TPortText&, int32_t, const TDefaultChannels&,
                                            TSourceEvents);

// The source kinds besides the line sources: one line each.
struct TKind {
    std::string_view Name;
    TMaker Make;
};
// Parse and MakeSource both search this table, so adding a kind here makes it both recognised and
// buildable.
const TKind kKinds[] = {
    {"audio", &TAudioSource::Make},
    {"pulse", &TPulseSource::Make},
    {"iq", &TIqSource::Make},
    {"rtltcp", &TRtlTcpSource::Make},
    {"rtlsdr", &TRtlSdrSource::Make},
};

} // namespace

TPortText TPortText::Parse(std::string_view text)
{
    TPortText port;
    // The program ends the port text with a colon, after the options.
    if (text.ends_with(':') && text.find(';') != std::string_view::npos)
        text.remove_suffix(1);
    // Options from the end: each ";Key=value" whose key is a plain word.
    for (;;) {
        // The scan from the right stops at the first item that is not Key=value, so a semicolon
        // inside the target survives: "a;b;Rate=5" keeps the target "a;b".
        const std::size_t semicolon = text.rfind(';');
        if (semicolon == std::string_view::npos)
            break;
        const std::string_view item = text.substr(semicolon + 1);
        const std::size_t equals = item.find('=');
        if (equals == std::string_view::npos || !IsKey(item.substr(0, equals)))
            break;
        // emplace keeps the value stored first for a key. Since parsing runs from the end, a
        // repeated key keeps its last occurrence in the text.
        port.Options.emplace(std::string(item.substr(0, equals)),
                             std::string(item.substr(equals + 1)));
        text = text.substr(0, semicolon);
    }
    // Only the first colon can separate the kind, so "rtltcp:host:1234" gives the kind "rtltcp"
    // and the target "host:1234". A drive path like "C:\x" keeps its colon because "c" is not a
    // known kind.
    const std::size_t colon = text.find(':');
    if (colon != std::string_view::npos) {
        const std::string kind = Lower(text.substr(0, colon));
        for (const TKind& known : kKinds) {
            if (known.Name == kind) {
                port.Kind = kind;
                port.Target = text.substr(colon + 1);
                return port;
            }
        }
    }
    port.Target = text;
    return port;
}

std::optional<long long> TPortText::Number(const std::string& key, long long low, long long high,
                                           long long fallback, std::string& error) const
{
    // An option that is present but empty, like "SdrGain=", counts as absent and gives the
    // fallback.
    const auto found = Options.find(key);
    if (found == Options.end() || found->second.empty())
        return fallback;
    const std::string& value = found->second;
    long long number = 0;
    // The whole value must be a number: "12k" stops at "k" and fails, and from_chars refuses a
    // leading '+'.
    const auto [end, fault] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (fault != std::errc() || end != value.data() + value.size() || number < low ||
        number > high) {
        error = key + " \"" + value + "\" is not a number from " + std::to_string(low) + " to " +
                std::to_string(high);
        return std::nullopt;
    }
    return number;
}

std::string TPortText::Text(const std::string& key, const std::string& fallback) const
{
    const auto found = Options.find(key);
    return found == Options.end() ? fallback : found->second;
}

// The answer text for sources that do not act on channel commands.
std::string TSource::Command(int channel, char kind, int32_t value)
{
    const std::string prefix = "Channel " + std::to_string(channel);
    return kind == 'f' ? prefix + " frequency set to " + std::to_string(value) + " Hz"
                       : prefix + " protocol set to " + std::to_string(value);
}

std::unique_ptr<TSource> MakeSource(const TPortText& port, int32_t baudRate,
                                    const TDefaultChannels& channels, TSourceEvents events,
                                    std::string& error)
{
    // An empty Kind matches no name in the table, so line sources come from the fallback below.
    for (const TKind& kind : kKinds)
        if (kind.Name == port.Kind)
            return kind.Make(port, baudRate, channels, std::move(events));
    if (!port.Kind.empty()) {
        error = "Unknown source kind \"" + port.Kind + "\"";
        return nullptr;
    }
    return TLineSource::Make(port, baudRate, channels, std::move(events));
}

} // namespace dorrel
