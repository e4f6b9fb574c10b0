#pragma once
// "rtlsdr:INDEX" or "rtlsdr:SERIAL": a dongle on this machine through librtlsdr. librtlsdr
// reads on a thread of its own; its buffers reach Init's thread through a bounded queue and an
// eventfd. Past the bound the newest buffers are dropped with one message a minute.

#include "sdrfeed.h"
#include "source.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

struct rtlsdr_dev;

namespace dorrel {

class TRtlSdrSource : public TSource {
public:
    static std::unique_ptr<TSource> Make(const TPortText& port, int32_t baudRate,
                                         const TDefaultChannels& channels, TSourceEvents events);

    TRtlSdrSource(const TPortText& port, TSourceEvents events);
    ~TRtlSdrSource() override;
    bool Open(std::string& error, std::string& warning) override;
    std::string Name() const override { return "rtlsdr:" + m_device; }
    int Fd() const override { return m_wakeFd; }
    bool Read(std::string& reason) override;
    void Tick(TClock::time_point now) override;
    void Finish() override;
    std::string Command(int channel, char kind, int32_t value) override;

private:
    static void OnSamples(unsigned char* data, uint32_t size, void* context);
    void Stop();

    static constexpr std::size_t kMaxQueued = 32; // buffers of 256 KiB: about 2 s at 2 MS/s

    TPortText m_port;
    std::string m_device;
    TSourceEvents m_events;
    rtlsdr_dev* m_dev = nullptr;
    int m_wakeFd = -1;
    std::thread m_reader;
    std::mutex m_mutex;
    std::deque<std::vector<uint8_t>> m_queue;  // m_mutex
    std::vector<std::vector<uint8_t>> m_spare; // m_mutex: emptied buffers for reuse
    long long m_dropped = 0;                   // m_mutex
    bool m_readerEnded = false;                // m_mutex
    TClock::time_point m_nextDropReport;
    std::optional<TSdrFeed> m_feed;
};

} // namespace dorrel
