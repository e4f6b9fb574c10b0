#pragma once
// A port on 127.0.0.1 that nothing listens on at the moment, for a server a test starts: never
// a fixed one, since other suites run on the same machine at the same time.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarvex::test {

inline int FreeLocalPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

} // namespace tarvex::test
