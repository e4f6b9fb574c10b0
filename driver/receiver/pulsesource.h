#pragma once
// "pulse:SOURCE" (or "pulse:" for the default source): records from a sound card through
// PulseAudio, for example a scanner's discriminator output on the line input. A recording
// thread reads blocks of audio and passes them through a socket pair, a bounded buffer, to
// Init's thread, which decodes them like an audio file.

#include "audiofeed.h"
#include "source.h"

#include <atomic>
#include <optional>
#include <thread>

struct pa_simple;

namespace dorrel {

class TPulseSource : public TSource {
public:
    static std::unique_ptr<TSource> Make(const TPortText& port, int32_t baudRate,
                                         const TDefaultChannels& channels, TSourceEvents events);

    TPulseSource(const TPortText& port, TSourceEvents events);
    ~TPulseSource() override;
    bool Open(std::string& error, std::string& warning) override;
    std::string Name() const override { return "pulse:" + m_device; }
    int Fd() const override { return m_fds[0]; }
    bool Read(std::string& reason) override;
    void Tick(TClock::time_point now) override;
    void Finish() override;
    std::string Command(int channel, char kind, int32_t value) override;

private:
    void Record(int blockBytes);
    void Stop();

    TPortText m_port;
    std::string m_device; // empty: the server's default source
    TSourceEvents m_events;
    std::optional<TAudioFeed> m_feed;
    pa_simple* m_stream = nullptr;
    int m_fds[2] = {-1, -1}; // [0] read here, [1] written by the recording thread
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_recordError{0}; // the PulseAudio error that ended recording
    std::thread m_recorder;
};

} // namespace dorrel
