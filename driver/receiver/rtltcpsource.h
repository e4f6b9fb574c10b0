#pragma once
// "rtltcp:HOST:PORT": a dongle lent by an rtl_tcp server. The source sets the server's sample
// rate, frequency correction and gain at the start and tunes it for every new channel plan.

#include "rtltcpclient.h"
#include "sdrfeed.h"
#include "source.h"

#include <optional>
#include <vector>

namespace dorrel {

class TRtlTcpSource : public TSource {
public:
    static std::unique_ptr<TSource> Make(const TPortText& port, int32_t baudRate,
                                         const TDefaultChannels& channels, TSourceEvents events);

    TRtlTcpSource(const TPortText& port, TSourceEvents events);
    bool Open(std::string& error, std::string& warning) override;
    std::string Name() const override { return "rtltcp:" + m_address; }
    int Fd() const override { return m_client.Fd(); }
    bool Read(std::string& reason) override;
    void Tick(TClock::time_point now) override;
    void Finish() override;
    std::string Command(int channel, char kind, int32_t value) override;

private:
    TPortText m_port;
    std::string m_address;
    TSourceEvents m_events;
    TRtlTcpClient m_client;
    std::optional<TSdrFeed> m_feed;
    std::vector<uint8_t> m_buffer;
};

} // namespace dorrel
