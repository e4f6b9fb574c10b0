#pragma once
// The receiver's port: a serial device, a pty or a FIFO, opened for non-blocking reads.

#include <cstdint>
#include <string>
#include <string_view>
#include <termios.h>

namespace dorrel {

class TPort {
public:
    TPort() = default;
    TPort(const TPort&) = delete;
    TPort& operator=(const TPort&) = delete;
    ~TPort() { Close(); }

    // The device path of a port text as the program passes it: one trailing ":" dropped, a
    // leading "\\.\" dropped, "COM"n mapped to /dev/ttyS(n-1). False with a reason otherwise.
    static bool DevicePath(std::string_view text, std::string& path, std::string& error);

    // Opens path; a terminal is set to raw 8N1 at baudRate. On success warning may tell of a
    // baud rate that the port keeps instead.
    bool Open(const std::string& path, int32_t baudRate, std::string& error, std::string& warning);
    void Close();
    int Fd() const { return m_fd; }

private:
    int m_fd = -1;
    bool m_restore = false; // m_saved holds the terminal settings to put back on close
    termios m_saved{};
};

} // namespace dorrel
