/*
 * Opens a sample stream for a source and returns a non-blocking descriptor, or -1 with a message.
 */
#include "streaminput.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dorrel {

int OpenStreamInput(const std::string& path, const std::string& what, std::string& error)
{
    int fd = -1;
    if (path == "-") {
        // Standard input is duplicated with close-on-exec, so the caller can close its descriptor
        // without closing descriptor 0.
        fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    } else {
        struct stat info {};
        if (stat(path.c_str(), &info) != 0) {
            error = "Cannot open " + what + " \"" + path + "\": " + std::strerror(errno);
            return -1;
        }
        // Devices, directories and sockets are refused. The stream name is capitalised to start
        // the message, so "audio input" becomes "Audio input".
        if (!S_ISFIFO(info.st_mode) && !S_ISREG(info.st_mode)) {
            std::string named = what;
            if (!named.empty())
                named[0] = char(std::toupper(static_cast<unsigned char>(named[0])));
            error = named + " \"" + path + "\" is not a file or FIFO";
            return -1;
        }
        fd = open(path.c_str(), (S_ISFIFO(info.st_mode) ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    }
    if (fd < 0) {
        error = "Cannot open " + what + " \"" + path + "\": " + std::strerror(errno);
        return -1;
    }
    // Once this flag is set, reads with no data waiting return EAGAIN instead of blocking.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

} // namespace dorrel
