/*
 * Speaks the client side of rtl_tcp over one non-blocking TCP socket held in m_fd, which is -1
 * whenever no connection is held. ParseAddress splits the address text. Connect resolves it and
 * tries each address in turn with a bounded wait, then reads and checks the 12-byte greeting and
 * keeps its tuner type and gain count. After that, Command writes 5-byte tuning messages and Read
 * drains whatever samples have arrived without blocking.
 */
#include "rtltcpclient.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace dorrel {

namespace {

// Assembles four bytes with the most significant first, as the header sends them; bytes 00 00 00
// 05 give 5.
uint32_t BigEndian(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 |
           uint32_t(bytes[3]);
}

// True only when poll reports the descriptor ready; a timeout or any poll failure other than EINTR
// gives false. After an interruption the full timeout starts again.
bool WaitFor(int fd, short events, int timeoutMs)
{
    pollfd entry{fd, events, 0};
    for (;;) {
        const int ready = ::poll(&entry, 1, timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        return ready > 0;
    }
}

} // namespace

bool TRtlTcpClient::ParseAddress(std::string_view text, std::string& host, int& port,
                                 std::string& error)
{
    // The last colon splits, so an IPv6 host keeps its own colons: "[::1]:1234" gives host "[::1]"
    // (the brackets are stripped below) and port 1234. A leading colon means an empty host and is
    // refused.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0) {
        error = "rtl_tcp address \"" + std::string(text) + "\" is not HOST:PORT";
        return false;
    }
    const std::string_view digits = text.substr(colon + 1);
    int number = 0;
    // The whole port text must parse: "12a" stops at the "a" and fails the end check, and an empty
    // port fails inside from_chars.
    const auto [end, fault] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (fault != std::errc() || end != digits.data() + digits.size() || number < 1 ||
        number > 65535) {
        error = "rtl_tcp port \"" + std::string(digits) + "\" is not a number from 1 to 65535";
        return false;
    }
    host = std::string(text.substr(0, colon));
    // [::1]:1234
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    port = number;
    return true;
}

bool TRtlTcpClient::Connect(const std::string& host, int port, int timeoutMs, std::string& error)
{
    // Drops any earlier connection, so m_fd is -1 and the loop below can use m_fd < 0 as its "not
    // yet connected" test.
    Close();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int fault = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found)) {
        error = std::string("cannot resolve ") + host + ": " + ::gai_strerror(fault);
        return false;
    }
    // Holds the reason from the last address that failed; it stays "no address" only when no
    // address got as far as connect.
    error = "no address";
    for (addrinfo* address = found; address && m_fd < 0; address = address->ai_next) {
        const int fd =
            ::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            continue;
        int result = ::connect(fd, address->ai_addr, address->ai_addrlen);
        // The socket is non-blocking, so connect usually returns at once with EINPROGRESS.
        // Completion shows as writability, and SO_ERROR then tells whether it succeeded; the
        // outcome goes back into errno and result so the shared failure branch below reports it.
        if (result != 0 && errno == EINPROGRESS) {
            if (!WaitFor(fd, POLLOUT, timeoutMs)) {
                error = "connection timed out";
                ::close(fd);
                continue;
            }
            int fault = 0;
            socklen_t length = sizeof fault;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &fault, &length);
            errno = fault;
            result = fault == 0 ? 0 : -1;
        }
        if (result != 0) {
            error = std::strerror(errno);
            ::close(fd);
            continue;
        }
        // Storing the descriptor ends the loop through its m_fd < 0 condition, so the first
        // address that connects is kept.
        m_fd = fd;
    }
    ::freeaddrinfo(found);
    if (m_fd < 0)
        return false;
    // Turns off Nagle's algorithm so each 5-byte command goes out at once.
    const int on = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);

    // The greeting may arrive in pieces, and each piece gets its own wait of timeoutMs, so the
    // whole header can take longer than timeoutMs.
    uint8_t header[12];
    std::size_t filled = 0;
    while (filled < sizeof header) {
        if (!WaitFor(m_fd, POLLIN, timeoutMs)) {
            error = "no rtl_tcp header from the server";
            Close();
            return false;
        }
        const ssize_t count = ::read(m_fd, header + filled, sizeof header - filled);
        if (count < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (count <= 0) {
            error = count == 0 ? "the server closed the connection" : std::strerror(errno);
            Close();
            return false;
        }
        filled += std::size_t(count);
    }
    if (std::memcmp(header, "RTL0", 4) != 0) {
        error = "the server is no rtl_tcp server (no RTL0 header)";
        Close();
        return false;
    }
    m_tuner = BigEndian(header + 4);
    m_gains = BigEndian(header + 8);
    return true;
}

void TRtlTcpClient::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

// Indexes the table by the header's tuner type: 5 gives "R820T", and any value past the table,
// such as 7, gives "unknown".
std::string_view TRtlTcpClient::TunerName(uint32_t type)
{
    static constexpr std::string_view names[] = {"unknown", "E4000", "FC0012", "FC0013",
                                                 "FC2580",  "R820T", "R828D"};
    return type < std::size(names) ? names[type] : names[0];
}

bool TRtlTcpClient::Command(ECommand command, int32_t value, std::string& error)
{
    const uint32_t bits = uint32_t(value);
    // A negative value such as -1 goes out as its two's-complement bits FF FF FF FF after the
    // command byte.
    const uint8_t message[5] = {command, uint8_t(bits >> 24), uint8_t(bits >> 16),
                                uint8_t(bits >> 8), uint8_t(bits)};
    std::size_t sent = 0;
    while (sent < sizeof message) {
        // MSG_NOSIGNAL makes a closed peer fail with an error instead of raising SIGPIPE. A full
        // send buffer is waited on for up to a second at a time; if that wait ends without room,
        // the EAGAIN is reported as the error.
        const ssize_t count = ::send(m_fd, message + sent, sizeof message - sent, MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && errno == EAGAIN && WaitFor(m_fd, POLLOUT, 1000))
            continue;
        if (count < 0) {
            error = std::strerror(errno);
            return false;
        }
        sent += std::size_t(count);
    }
    return true;
}

// Returns the result of at most one read. EAGAIN becomes -2, so the caller can go back to polling
// instead of treating an empty socket as an error.
long TRtlTcpClient::Read(std::span<uint8_t> buffer, std::string& error)
{
    for (;;) {
        const ssize_t count = ::read(m_fd, buffer.data(), buffer.size());
        if (count >= 0)
            return long(count);
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN)
            return -2;
        error = std::strerror(errno);
        return -1;
    }
}

} // namespace dorrel
