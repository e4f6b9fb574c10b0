#pragma once
// The gateway's TCP client socket: connect with a time-out that can be cancelled, a wait for
// input, and whole frames (a 16-bit big-endian length, then the frame's bytes) read and
// written. One thread may read while another writes; Shutdown wakes both.

#include <QByteArray>
#include <QString>
#include <atomic>

namespace tarvex {

class TOndraSocket {
public:
    TOndraSocket() = default;
    ~TOndraSocket();
    TOndraSocket(const TOndraSocket&) = delete;
    TOndraSocket& operator=(const TOndraSocket&) = delete;

    // An IPv4 address in dotted form. On failure `error` is the errno value.
    bool Connect(const QString& address, int port, int timeoutMs, const std::atomic<bool>& cancel,
                 int& error);
    // 1 when input waits, 0 after the time-out, -1 when the socket failed.
    int WaitReadable(int timeoutMs);
    // One frame; false with the reason on end of stream, error, time-out inside a frame or a
    // length the protocol does not allow.
    bool ReadFrame(QByteArray& frame, int timeoutMs, QString& error);
    // False with the reason on error, or when the peer takes no byte for timeoutMs.
    bool WriteFrame(const QByteArray& frame, int timeoutMs, QString& error);
    // Ends both directions and wakes a thread waiting in a read or write.
    void Shutdown();
    bool IsOpen() const { return m_fd >= 0; }

    // The texts of the socket error table for an errno value.
    static QString ErrorText(int error);

private:
    bool ReadExact(char* data, int size, int timeoutMs, QString& error);

    int m_fd = -1;
    QByteArray m_in; // bytes received and not yet taken
    int m_inPos = 0;
};

} // namespace tarvex
