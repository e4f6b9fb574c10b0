#pragma once
// The client side of the rtl_tcp protocol: a TCP connection to a server that lends its dongle.
// The server opens with a 12-byte header ("RTL0", tuner type, number of gains, big-endian)
// and then streams cu8 samples; the client tunes it with 5-byte commands (a command byte and
// a big-endian 32-bit value).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace dorrel {

class TRtlTcpClient {
public:
    enum ECommand : uint8_t {
        SetFrequency = 0x01,
        SetSampleRate = 0x02,
        SetGainMode = 0x03,            // 0 automatic, 1 manual
        SetGain = 0x04,                // tenths of a dB
        SetFrequencyCorrection = 0x05, // ppm
        SetAgcMode = 0x08,
    };

    TRtlTcpClient() = default;
    TRtlTcpClient(const TRtlTcpClient&) = delete;
    TRtlTcpClient& operator=(const TRtlTcpClient&) = delete;
    ~TRtlTcpClient() { Close(); }

    // "HOST:PORT" split; false with a reason when it is not that.
    static bool ParseAddress(std::string_view text, std::string& host, int& port,
                             std::string& error);

    // Connects and reads the header, waiting at most timeoutMs for each; false with a reason.
    bool Connect(const std::string& host, int port, int timeoutMs, std::string& error);
    void Close();
    int Fd() const { return m_fd; }
    uint32_t TunerType() const { return m_tuner; }
    uint32_t GainCount() const { return m_gains; }
    static std::string_view TunerName(uint32_t type);

    bool Command(ECommand command, int32_t value, std::string& error);
    // Reads what has arrived (the socket is non-blocking): the bytes read, 0 when the server
    // closed, -1 on an error (with a reason) and -2 when nothing is there yet.
    long Read(std::span<uint8_t> buffer, std::string& error);

private:
    int m_fd = -1;
    uint32_t m_tuner = 0;
    uint32_t m_gains = 0;
};

} // namespace dorrel
