#pragma once
// "iq:PATH": unsigned 8-bit interleaved IQ (cu8, what rtl_sdr writes) from a file, a FIFO or
// "-" (standard input), recorded at the centre frequency SdrCenter. A file is read to its end
// once; a FIFO stays open for writers that come and go. Nothing is tuned: channels must lie in
// the band around SdrCenter.

#include "sdrfeed.h"
#include "source.h"

#include <optional>

namespace dorrel {

class TIqSource : public TSource {
public:
    static std::unique_ptr<TSource> Make(const TPortText& port, int32_t baudRate,
                                         const TDefaultChannels& channels, TSourceEvents events);

    TIqSource(const TPortText& port, TSourceEvents events);
    ~TIqSource() override;
    bool Open(std::string& error, std::string& warning) override;
    std::string Name() const override { return "iq:" + m_path; }
    int Fd() const override { return m_ended ? -1 : m_fd; }
    bool Read(std::string& reason) override;
    void Tick(TClock::time_point now) override;
    void Finish() override;
    std::string Command(int channel, char kind, int32_t value) override;

private:
    TPortText m_port;
    std::string m_path;
    TSourceEvents m_events;
    std::optional<TSdrFeed> m_feed;
    int m_fd = -1;
    bool m_ended = false;
    long long m_bytes = 0;
};

} // namespace dorrel
