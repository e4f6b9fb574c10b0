/*
 * Wraps one IPv4 TCP socket that carries frames with a two-byte length prefix. Connect opens the
 * descriptor without blocking and polls for completion in slices so a cancel flag can stop the
 * wait, then switches the socket to blocking mode. Reads go through a shared buffer (m_in,
 * m_inPos) that ReadExact refills 64 KiB at a time, so WaitReadable and ReadFrame see bytes
 * already received. WriteFrame sends without blocking and waits on poll between partial sends.
 * Connect must succeed before any read or write; the destructor closes the descriptor.
 */
#include "notify/ondrasocket.h"

#include "notify/ondraremotemsg.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarvex {

// Connect's failure path resets m_fd to -1, so only a descriptor still open is closed here.
TOndraSocket::~TOndraSocket()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QString TOndraSocket::ErrorText(int error)
{
    // Unlisted codes, including 0, get the generic text; time-out and host-unreachable both read
    // as a wrong host.
    switch (error) {
    case EADDRNOTAVAIL:
        return QStringLiteral("Cannot assign requested address. The address is not valid.");
    case ENETUNREACH:
        return QStringLiteral("Network is unreachable.");
    case ECONNRESET:
    case EPIPE:
        return QStringLiteral("Network connection has been reset or lost.");
    case ETIMEDOUT:
    case EHOSTUNREACH:
        return QStringLiteral("Wrong host address");
    case ECONNREFUSED:
        return QStringLiteral("Wrong port number or the server is not running");
    case ENETDOWN:
        return QStringLiteral("Client not connected to the network or the network is down");
    default:
        return QStringLiteral("Unknown connection error");
    }
}

bool TOndraSocket::Connect(const QString& address, int port, int timeoutMs,
                           const std::atomic<bool>& cancel, int& error)
{
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(quint16(port));
    // inet_pton accepts only a dotted IPv4 address and resolves no host names; a bad address and a
    // bad port both report EADDRNOTAVAIL.
    if (port <= 0 || port > 65535 ||
        ::inet_pton(AF_INET, address.toLatin1().constData(), &peer.sin_addr) != 1) {
        error = EADDRNOTAVAIL;
        return false;
    }
    // Non-blocking, so connect returns at once and the wait below can be sliced.
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_fd < 0) {
        error = errno;
        return false;
    }
    // Closing and resetting m_fd leaves no half-open descriptor for the destructor or a later
    // Connect.
    const auto fail = [this, &error](int code) {
        error = code;
        ::close(m_fd);
        m_fd = -1;
        return false;
    };
    if (::connect(m_fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) {
        if (errno != EINPROGRESS)
            return fail(errno);
        // Waited in slices so that a disconnect need not wait for the whole time-out.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // Each poll waits at most 100 ms, so the cancel flag is checked about ten times a second;
        // with timeoutMs 5000 that is about 50 slices. The deadline is checked after each poll, so
        // the wait can run up to 100 ms past it.
        for (;;) {
            if (cancel.load())
                return fail(ECONNABORTED);
            pollfd p{m_fd, POLLOUT, 0};
            const int ready = ::poll(&p, 1, 100);
            if (ready > 0)
                break;
            if (ready < 0 && errno != EINTR)
                return fail(errno);
            if (std::chrono::steady_clock::now() >= deadline)
                return fail(ETIMEDOUT);
        }
        // Being writable does not mean connected; SO_ERROR holds the outcome of the pending
        // connect.
        int soError = 0;
        socklen_t length = sizeof soError;
        ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &soError, &length);
        if (soError != 0)
            return fail(soError);
    }
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);
    // Turns off Nagle's delay so each small frame goes out at once.
    const int on = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return true;
}

int TOndraSocket::WaitReadable(int timeoutMs)
{
    // Bytes left in the buffer count as readable without polling. Otherwise the result is -1 with
    // no socket and 0 on time-out or interrupt.
    if (m_inPos < m_in.size())
        return 1;
    if (m_fd < 0)
        return -1;
    pollfd p{m_fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, timeoutMs);
    if (ready < 0)
        return errno == EINTR ? 0 : -1;
    return ready > 0 ? 1 : 0;
}

bool TOndraSocket::ReadExact(char* data, int size, int timeoutMs, QString& error)
{
    while (size > 0) {
        // Refill: the buffer is sized for recv and then trimmed to the bytes received, so
        // m_in.size() marks the end of valid data.
        if (m_inPos >= m_in.size()) {
            m_in.resize(65536);
            m_inPos = 0;
            pollfd p{m_fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, timeoutMs);
            if (ready == 0) {
                m_in.clear();
                error = QStringLiteral("- Check TCP connection data size and character encoding "
                                       "settings\r\n\r\nReported error: Read time-out inside a "
                                       "frame");
                return false;
            }
            // A failed poll takes the same path as a failed recv and reports poll's errno.
            const ssize_t got = ready < 0 ? -1 : ::recv(m_fd, m_in.data(), m_in.size(), 0);
            if (got <= 0) {
                const int code = got < 0 ? errno : 0;
                m_in.clear();
                // An interrupted call retries with the full time-out again.
                if (got < 0 && code == EINTR)
                    continue;
                error = got == 0
                            ? QStringLiteral("The server closed the connection.")
                            : ErrorText(code) + QStringLiteral(" (") +
                                  QString::fromLocal8Bit(std::strerror(code)) + QLatin1Char(')');
                return false;
            }
            m_in.resize(int(got));
        }
        // With 100 bytes buffered and 300 wanted, 100 are copied now and the rest after the next
        // refill.
        const int take = std::min(size, int(m_in.size()) - m_inPos);
        std::memcpy(data, m_in.constData() + m_inPos, size_t(take));
        m_inPos += take;
        data += take;
        size -= take;
    }
    return true;
}

bool TOndraSocket::ReadFrame(QByteArray& frame, int timeoutMs, QString& error)
{
    unsigned char header[2];
    if (!ReadExact(reinterpret_cast<char*>(header), 2, timeoutMs, error))
        return false;
    // Big-endian: header bytes 0x01 0x2C give a length of 300.
    const int length = header[0] << 8 | header[1];
    // The length is a signed 16-bit number on the wire: the upper half cannot be a frame.
    if (length > kOndraMaxFrame) {
        error = QStringLiteral("Frame length %1 is out of range").arg(length);
        return false;
    }
    // A zero length yields an empty frame; ReadExact returns true without reading.
    frame.resize(length);
    return ReadExact(frame.data(), length, timeoutMs, error);
}

bool TOndraSocket::WriteFrame(const QByteArray& frame, int timeoutMs, QString& error)
{
    if (frame.size() > kOndraMaxFrame) {
        error = QStringLiteral("Frame of %1 bytes is too long").arg(frame.size());
        return false;
    }
    QByteArray out;
    out.reserve(frame.size() + 2);
    // High byte first, matching what ReadFrame decodes.
    out.append(char(frame.size() >> 8 & 0xFF));
    out.append(char(frame.size() & 0xFF));
    out.append(frame);
    const char* data = out.constData();
    qsizetype left = out.size();
    while (left > 0) {
        // Never blocking in send: a peer that stops reading must not hold the writer for ever.
        const ssize_t sent = ::send(m_fd, data, size_t(left), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            const int code = errno;
            if (code == EINTR)
                continue;
            if (code == EAGAIN || code == EWOULDBLOCK) {
                pollfd p{m_fd, POLLOUT, 0};
                // A negative timeout makes poll wait without limit.
                const int ready = ::poll(&p, 1, timeoutMs < 0 ? -1 : timeoutMs);
                if (ready == 0) {
                    error = QStringLiteral("Write time-out: Ondra Server took no data for %1 ms")
                                .arg(timeoutMs);
                    return false;
                }
                continue; // writable, closed or failed: the next send tells which
            }
            error = ErrorText(code) + QStringLiteral(" (") +
                    QString::fromLocal8Bit(std::strerror(code)) + QLatin1Char(')');
            return false;
        }
        // send may take only part of the data; the loop resumes after the bytes it took.
        data += sent;
        left -= sent;
    }
    return true;
}

// Ends both directions but keeps the descriptor, which the destructor closes; a poll waiting in
// ReadExact then wakes, and recv returns 0.
void TOndraSocket::Shutdown()
{
    if (m_fd >= 0)
        ::shutdown(m_fd, SHUT_RDWR);
}

} // namespace tarvex
