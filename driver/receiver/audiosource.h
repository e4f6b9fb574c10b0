#pragma once
// "audio:PATH": raw signed 16-bit little-endian mono audio from a FIFO, a file or "-" (standard
// input), for example what "rtl_fm -s 22050 -" writes. A file or standard input is read to its
// end once; a FIFO stays open for writers that come and go.

#include "audiofeed.h"
#include "source.h"

#include <optional>

namespace dorrel {

class TAudioSource : public TSource {
public:
    static std::unique_ptr<TSource> Make(const TPortText& port, int32_t baudRate,
                                         const TDefaultChannels& channels, TSourceEvents events);

    TAudioSource(const TPortText& port, TSourceEvents events);
    ~TAudioSource() override;
    bool Open(std::string& error, std::string& warning) override;
    std::string Name() const override { return "audio:" + m_path; }
    int Fd() const override { return m_ended ? -1 : m_fd; }
    bool Read(std::string& reason) override;
    void Tick(TClock::time_point now) override;
    void Finish() override;
    std::string Command(int channel, char kind, int32_t value) override;

private:
    TPortText m_port;
    std::string m_path;
    TSourceEvents m_events;
    std::optional<TAudioFeed> m_feed;
    int m_fd = -1;
    bool m_ended = false;
    long long m_bytes = 0;
};

} // namespace dorrel
