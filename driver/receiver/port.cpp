/*
 * DevicePath maps port text such as "COM3" to a device path. Open checks that the path is a FIFO
 * or a terminal and opens it non-blocking. For a terminal, Open also saves the current attributes,
 * switches to raw mode and sets the speed. Close puts back the saved attributes, if Open changed
 * them, and closes the descriptor. Open calls Close first, so opening again drops the earlier
 * descriptor.
 */
#include "port.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dorrel {

namespace {

// Compares ASCII letters without regard to case; "com" equals "COM".
bool SameTextAscii(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

// Only the listed rates map to a speed. Any other rate returns false, and Open keeps the port's
// current speed with a warning.
bool SpeedOf(int32_t baudRate, speed_t& speed)
{
    static const struct {
        int32_t Rate;
        speed_t Speed;
    } speeds[] = {{1200, B1200},     {2400, B2400},     {4800, B4800},    {9600, B9600},
                  {19200, B19200},   {38400, B38400},   {57600, B57600},  {115200, B115200},
                  {230400, B230400}, {460800, B460800}, {921600, B921600}};
    for (const auto& entry : speeds) {
        if (entry.Rate == baudRate) {
            speed = entry.Speed;
            return true;
        }
    }
    return false;
}

std::string Quoted(const std::string& path)
{
    return "\"" + path + "\"";
}

} // namespace

// "\\.\COM3:" loses its ":" and "\\.\" prefix and becomes "/dev/ttyS2". "COM0", "COM" and "COM-1"
// are refused. "COMPORT" and "COM12345" are taken as paths unchanged.
bool TPort::DevicePath(std::string_view text, std::string& path, std::string& error)
{
    if (text.ends_with(":"))
        text.remove_suffix(1);
    if (text.starts_with("\\\\.\\"))
        text.remove_prefix(4);
    if (text.empty()) {
        error = "No port given";
        return false;
    }
    // "COM"n as the program normalises it; "COM-1" is what it makes of a name without digits.
    if (text.size() >= 3 && SameTextAscii(text.substr(0, 3), "COM")) {
        const std::string_view digits = text.substr(3);
        const bool numbered = !digits.empty() && digits.size() <= 4 &&
                              digits.find_first_not_of("0123456789") == std::string_view::npos;
        // At most four digits, so stoi cannot go out of range.
        const int number = numbered ? std::stoi(std::string(digits)) : 0;
        if (number > 0) {
            path = "/dev/ttyS" + std::to_string(number - 1);
            return true;
        }
        if (numbered || digits.empty() || digits == "-1") {
            error = "Port \"" + std::string(text) + "\" is not a valid port name";
            return false;
        }
    }
    path = text;
    return true;
}

bool TPort::Open(const std::string& path, int32_t baudRate, std::string& error,
                 std::string& warning)
{
    Close();
    struct stat info {};
    // The file type has to be known before opening, because it decides the open flags.
    if (stat(path.c_str(), &info) != 0) {
        error = "Cannot open port " + Quoted(path) + ": " + std::strerror(errno);
        return false;
    }
    // A FIFO is opened for writing too, so that it never reads as ended while no writer has it
    // open: writers may come and go.
    const bool fifo = S_ISFIFO(info.st_mode);
    if (!fifo && !S_ISCHR(info.st_mode)) {
        error = "Port " + Quoted(path) + " is not a serial device, pty or FIFO";
        return false;
    }
    // O_NOCTTY keeps the terminal from becoming the process's controlling terminal.
    const int flags = (fifo ? O_RDWR : O_RDONLY | O_NOCTTY) | O_NONBLOCK | O_CLOEXEC;
    m_fd = open(path.c_str(), flags);
    if (m_fd < 0) {
        error = "Cannot open port " + Quoted(path) + ": " + std::strerror(errno);
        return false;
    }
    // The path is checked again on the open descriptor, because it may have been replaced since
    // stat.
    if (fstat(m_fd, &info) != 0 || S_ISFIFO(info.st_mode) != fifo) {
        error = "Port " + Quoted(path) + " changed while it was opened";
        Close();
        return false;
    }
    if (fifo)
        return true;
    // A character device that is not a terminal is refused. The attributes saved here are the ones
    // Close puts back.
    if (!isatty(m_fd) || tcgetattr(m_fd, &m_saved) != 0) {
        error = "Port " + Quoted(path) + " is not a serial device, pty or FIFO";
        Close();
        return false;
    }
    termios raw = m_saved;
    cfmakeraw(&raw);
    raw.c_cflag |= CLOCAL | CREAD;
    // Reads return as soon as one byte arrives, with no timer.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    speed_t speed = B0;
    if (SpeedOf(baudRate, speed)) {
        cfsetispeed(&raw, speed);
        cfsetospeed(&raw, speed);
    } else {
        warning = "Baud rate " + std::to_string(baudRate) + " is not supported; port " +
                  Quoted(path) + " keeps its speed";
    }
    if (tcsetattr(m_fd, TCSANOW, &raw) != 0) {
        error = "Cannot set up port " + Quoted(path) + ": " + std::strerror(errno);
        Close();
        return false;
    }
    // Set only after tcsetattr succeeds, so Close restores attributes only when they were actually
    // changed.
    m_restore = true;
    return true;
}

void TPort::Close()
{
    if (m_fd < 0)
        return;
    if (m_restore)
        tcsetattr(m_fd, TCSANOW, &m_saved);
    close(m_fd);
    m_fd = -1;
    m_restore = false;
}

} // namespace dorrel
