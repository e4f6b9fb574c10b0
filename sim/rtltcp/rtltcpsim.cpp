// rtltcpsim: a stand-in for rtl_tcp, the server that lends a dongle over TCP. It serves a cu8
// file as a dongle tuned elsewhere would see it and prints every command it receives, so that
// tests run the receiver's rtl_tcp source end to end. See README.md.

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <numbers>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// Filled by main from the command line; Run requires a non-empty file and a positive center, which
// main checks.
struct TOptions {
    std::string host = "127.0.0.1";
    int port = 1234;
    std::string file;
    double center = 0.0; // the file's centre frequency
    double rate = 2048000.0;
    std::string atEnd = "idle"; // idle, loop or close
    bool realtime = false;
    uint32_t tuner = 5; // R820T
    // Sent to each client as the third word of the 12-byte header.
    uint32_t gains = 29;
    // Path that every printed line is appended to; empty means no copy is kept.
    std::string record;
};

constexpr std::size_t kChunkSamples = 8192;

// Maps an rtl_tcp command byte to its printed name; for any other byte it returns null, and
// ReadCommands prints the byte in hex as unknown.
const char* CommandName(uint8_t command)
{
    switch (command) {
    case 0x01:
        return "set_freq";
    case 0x02:
        return "set_sample_rate";
    case 0x03:
        return "set_gain_mode";
    case 0x04:
        return "set_gain";
    case 0x05:
        return "set_freq_correction";
    case 0x06:
        return "set_if_gain";
    case 0x07:
        return "set_test_mode";
    case 0x08:
        return "set_agc_mode";
    case 0x09:
        return "set_direct_sampling";
    case 0x0a:
        return "set_offset_tuning";
    case 0x0b:
        return "set_rtl_xtal";
    case 0x0c:
        return "set_tuner_xtal";
    case 0x0d:
        return "set_gain_by_index";
    case 0x0e:
        return "set_bias_tee";
    default:
        return nullptr;
    }
}

// Single-threaded poll loop that owns the file, the listening socket and at most one client
// socket, and prints one line per event.
class TServer {
public:
    explicit TServer(TOptions options) : m_options(std::move(options)) {}

    int Run()
    {
        // The record is opened for appending, so lines from successive runs accumulate in one
        // file.
        if (!m_options.record.empty() && !(m_record = std::fopen(m_options.record.c_str(), "a")))
            return Fail("cannot open " + m_options.record);
        m_file = std::fopen(m_options.file.c_str(), "rb");
        if (!m_file)
            return Fail("cannot open " + m_options.file + ": " + std::strerror(errno));
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(m_options.port));
        // inet_pton takes only a dotted IPv4 literal, so a host name fails here and Run returns 1.
        if (::inet_pton(AF_INET, m_options.host.c_str(), &address.sin_addr) != 1 ||
            ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listen, 1) != 0)
            return Fail("cannot listen on " + m_options.host + ":" +
                        std::to_string(m_options.port) + ": " + std::strerror(errno));
        // The bound port is read back so that --port 0 reports, in the READY line, the port the
        // kernel chose.
        socklen_t length = sizeof address;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
        // Starting at the file's centre makes the rotation step zero, so samples pass through
        // unturned until a set_freq arrives.
        m_tuned = m_options.center;
        Print("READY " + m_options.host + ":" + std::to_string(ntohs(address.sin_port)));
        while (!m_quit) {
            // A descriptor of -1 makes poll skip its slot: stdin after its end, and the client
            // slot while none is connected. POLLOUT is asked for only while Sending is true.
            pollfd fds[3] = {{m_listen, POLLIN, 0},
                             {m_stdinOpen ? 0 : -1, POLLIN, 0},
                             {m_client, short(POLLIN | (Sending() ? POLLOUT : 0)), 0}};
            // In realtime mode poll wakes at least every 5 ms so SendSamples can pace the stream;
            // otherwise it blocks until a socket or stdin is ready.
            const int timeout = m_client >= 0 && m_options.realtime && !m_ended ? 5 : -1;
            if (::poll(fds, 3, timeout) < 0 && errno != EINTR)
                return 1;
            if (fds[0].revents & POLLIN)
                Accept();
            if (fds[1].revents & (POLLIN | POLLHUP))
                ReadStdin();
            // POLLHUP and POLLERR are routed to ReadCommands so that its read returns 0 or an
            // error and closes the client.
            if (m_client >= 0 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR)))
                ReadCommands();
            // Because & binds tighter than ||, realtime mode calls SendSamples on every wake-up,
            // whether or not the socket reported POLLOUT.
            if (m_client >= 0 && (fds[2].revents & POLLOUT || m_options.realtime))
                SendSamples();
        }
        if (m_client >= 0)
            ::close(m_client);
        ::close(m_listen);
        return 0;
    }

private:
    int Fail(const std::string& text)
    {
        std::fprintf(stderr, "rtltcpsim: %s\n", text.c_str());
        return 1;
    }

    void Print(const std::string& line)
    {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
        if (m_record) {
            std::fprintf(m_record, "%s\n", line.c_str());
            std::fflush(m_record);
        }
    }

    // After END, once the buffer has drained, POLLOUT is dropped, so an idle client does not keep
    // poll returning at once.
    bool Sending() const { return m_client >= 0 && (!m_ended || m_pending < m_out.size()); }

    void Accept()
    {
        // Non-blocking, so reads and sends on the client return EAGAIN instead of stalling the
        // loop.
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;
        if (m_client >= 0) { // rtl_tcp lends its dongle to one client at a time
            ::close(fd);
            Print("REFUSED second client");
            return;
        }
        m_client = fd;
        // Little buffered, so that a retune shows in the stream soon after the command.
        const int buffer = 256 * 1024;
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
        // The 12-byte header: magic, tuner type and number of gains, big-endian.
        uint8_t header[12] = {'R', 'T', 'L', '0'};
        const uint32_t tuner = htonl(m_options.tuner), gains = htonl(m_options.gains);
        std::memcpy(header + 4, &tuner, 4);
        std::memcpy(header + 8, &gains, 4);
        // The header is the first thing queued. NextChunk runs only once m_pending reaches
        // m_out.size(), so samples follow only after all 12 bytes are sent.
        m_out.assign(header, header + 12);
        // Each new client gets the file from its start and a fresh pacing clock, while m_tuned and
        // m_phase keep the previous client's values.
        m_pending = 0;
        m_ended = false;
        m_sent = 0;
        m_start = std::chrono::steady_clock::now();
        std::fseek(m_file, 0, SEEK_SET);
        Print("CLIENT connected");
    }

    void CloseClient(const char* why)
    {
        ::close(m_client);
        m_client = -1;
        // Dropping the partial command stops this client's leftover bytes from prefixing the next
        // client's first command.
        m_commandFill = 0;
        Print(std::string("CLIENT closed (") + why + ")");
    }

    // Reads until EAGAIN. Each command is 5 bytes, a command byte and a 32-bit big-endian value,
    // and partial reads accumulate in m_command across calls.
    void ReadCommands()
    {
        for (;;) {
            // Asking only for the bytes the current command still lacks means the buffer never
            // holds more than one command.
            const ssize_t count =
                ::read(m_client, m_command + m_commandFill, sizeof m_command - m_commandFill);
            if (count == 0) {
                CloseClient("by the client");
                return;
            }
            if (count < 0) {
                if (errno == EINTR)
                    continue;
                // EAGAIN means everything available has been read; the client stays connected.
                if (errno != EAGAIN)
                    CloseClient(std::strerror(errno));
                return;
            }
            m_commandFill += std::size_t(count);
            if (m_commandFill < sizeof m_command)
                continue;
            m_commandFill = 0;
            uint32_t value = 0;
            // Example: bytes 01 05 F5 E1 00 give value 0x05F5E100, printed as "COMMAND set_freq
            // 100000000".
            std::memcpy(&value, m_command + 1, 4);
            value = ntohl(value);
            const char* name = CommandName(m_command[0]);
            // Gain and frequency correction are shown signed, so a value of 0xFFFFFFFE prints as
            // -2.
            const std::string shown = m_command[0] == 0x05 || m_command[0] == 0x04
                                          ? std::to_string(int32_t(value))
                                          : std::to_string(value);
            if (!name) {
                Print("COMMAND unknown 0x" + Hex(m_command[0]) + " " + shown);
                continue;
            }
            Print(std::string("COMMAND ") + name + " " + shown);
            // Only set_freq affects the stream; every other command is just printed. Chunks
            // already queued keep the old tuning.
            if (m_command[0] == 0x01)
                m_tuned = double(value);
        }
    }

    static std::string Hex(uint8_t value)
    {
        char text[3];
        // The three bytes hold two lowercase hex digits and the terminator.
        std::snprintf(text, sizeof text, "%02x", value);
        return text;
    }

    // Reads the next chunk of the file and turns it by the difference between the file's
    // centre and the tuned frequency.
    bool NextChunk()
    {
        std::vector<uint8_t> chunk(2 * kChunkSamples);
        std::size_t count = std::fread(chunk.data(), 1, chunk.size(), m_file);
        // In loop mode a short read wraps to the file's start and fills the rest, so one chunk can
        // span the end and the start. Only one wrap happens per call.
        if (count < chunk.size() && m_options.atEnd == "loop") {
            std::fseek(m_file, 0, SEEK_SET);
            count += std::fread(chunk.data() + count, 1, chunk.size() - count, m_file);
        }
        // An odd trailing byte is dropped so I/Q pairs stay whole.
        count &= ~std::size_t(1);
        // Zero bytes means the file has no more data (or, in loop mode, is empty), and SendSamples
        // then reports END.
        if (count == 0)
            return false;
        // Phase advance per sample. Example: centre 100 MHz, tuned 100.1 MHz, rate 2048000 gives
        // 2π(−100000)/2048000 ≈ −0.307 rad. That moves a signal 100 kHz above the file's centre to
        // 0 Hz.
        const double step = 2.0 * std::numbers::pi * (m_options.center - m_tuned) / m_options.rate;
        for (std::size_t i = 0; i < count; i += 2) {
            // Bytes 0..255 map to about −1..+1 around 127.5.
            const std::complex<double> sample((chunk[i] - 127.5) / 127.5,
                                              (chunk[i + 1] - 127.5) / 127.5);
            const std::complex<double> turned = sample * std::polar(1.0, m_phase);
            // fmod keeps the phase within one turn of zero, and m_phase carries across chunks, so
            // the rotation stays continuous.
            m_phase = std::fmod(m_phase + step, 2.0 * std::numbers::pi);
            // Rotation can push a component past ±1 (a corner sample has magnitude √2), so the
            // rounded value is clamped to 0..255.
            chunk[i] = uint8_t(std::clamp(std::lround(127.5 + 127.5 * turned.real()), 0L, 255L));
            chunk[i + 1] =
                uint8_t(std::clamp(std::lround(127.5 + 127.5 * turned.imag()), 0L, 255L));
        }
        m_out.insert(m_out.end(), chunk.begin(), chunk.begin() + long(count));
        return true;
    }

    // One send per call. When the queue is empty it is refilled with the next chunk, or the end of
    // the file is reported once.
    void SendSamples()
    {
        if (m_options.realtime && !m_ended) {
            const double elapsed =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
            // Example: at rate 2048000, after 0.5 s up to 1024000 samples, or 2048000 bytes, may
            // go out; m_sent includes the header. Pacing skips only when nothing is pending, so a
            // partly sent chunk is always finished.
            if (double(m_sent) / 2.0 > elapsed * m_options.rate && m_pending == m_out.size())
                return;
        }
        if (m_pending == m_out.size()) {
            m_out.clear();
            m_pending = 0;
            // After END no more reads happen. In idle mode the connection stays open without data;
            // in close mode it is closed.
            if (m_ended || !NextChunk()) {
                if (!m_ended) {
                    m_ended = true;
                    Print("END of file");
                    if (m_options.atEnd == "close")
                        CloseClient("end of file");
                }
                return;
            }
        }
        const ssize_t count =
            ::send(m_client, m_out.data() + m_pending, m_out.size() - m_pending, MSG_NOSIGNAL);
        if (count < 0) {
            // EAGAIN means the socket buffer is full; the rest goes out at a later call.
            if (errno != EAGAIN && errno != EINTR)
                CloseClient(std::strerror(errno));
            return;
        }
        m_pending += std::size_t(count);
        m_sent += std::size_t(count);
    }

    // Reads control lines from stdin: quit ends the loop and drop closes the client. Every
    // complete line, known or not, is answered with DONE.
    void ReadStdin()
    {
        char buffer[256];
        const ssize_t count = ::read(0, buffer, sizeof buffer);
        // End of input or an error removes stdin from the poll set; the server keeps running.
        if (count <= 0) {
            m_stdinOpen = false;
            return;
        }
        // A partial line waits in m_input until its newline arrives.
        m_input.append(buffer, std::size_t(count));
        for (std::size_t end = m_input.find('\n'); end != std::string::npos;
             end = m_input.find('\n')) {
            const std::string line = m_input.substr(0, end);
            m_input.erase(0, end + 1);
            if (line == "quit")
                m_quit = true;
            else if (line == "drop" && m_client >= 0)
                CloseClient("dropped");
            // DONE is printed after the action, so "CLIENT closed (dropped)" always comes before
            // "DONE drop".
            Print("DONE " + line);
        }
    }

    TOptions m_options;
    std::FILE* m_record = nullptr;
    std::FILE* m_file = nullptr;
    int m_listen = -1;
    int m_client = -1;
    bool m_stdinOpen = true;
    bool m_quit = false;
    // Set once the file gives no more data for the current client; Accept clears it.
    bool m_ended = false;
    std::string m_input;
    uint8_t m_command[5] = {};
    // Bytes of m_command filled so far, 0 to 5.
    std::size_t m_commandFill = 0;
    std::vector<uint8_t> m_out;
    // Offset in m_out of the first byte not yet sent.
    std::size_t m_pending = 0;
    // Bytes sent to the current client, header included, used for realtime pacing.
    std::size_t m_sent = 0;
    // Frequency from the last set_freq, or the file's centre until one arrives.
    double m_tuned = 0.0;
    double m_phase = 0.0;
    std::chrono::steady_clock::time_point m_start;
};

int Usage()
{
    std::fprintf(stderr,
                 "usage: rtltcpsim --file CU8 --center HZ [--rate HZ] [--host ADDR] [--port N]\n"
                 "                 [--at-end idle|loop|close] [--realtime] [--tuner N]\n"
                 "                 [--gains N] [--record FILE]\n");
    // Exit code 2 for any bad command line.
    return 2;
}

} // namespace

// Every option except --realtime takes the next argument as its value; a missing value, an unknown
// option or a rejected value prints the usage.
int main(int argc, char** argv)
{
    TOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--realtime") {
            options.realtime = true;
            continue;
        }
        if (i + 1 >= argc)
            return Usage();
        const std::string value = argv[++i];
        char* end = nullptr;
        const double number = std::strtod(value.c_str(), &end);
        // A value counts as numeric only if strtod consumed the whole non-empty string.
        const bool numeric = end && *end == '\0' && !value.empty();
        if (option == "--file")
            options.file = value;
        else if (option == "--host")
            options.host = value;
        else if (option == "--record")
            options.record = value;
        else if (option == "--at-end" && (value == "idle" || value == "loop" || value == "close"))
            options.atEnd = value;
        else if (option == "--center" && numeric && number > 0)
            options.center = number;
        else if (option == "--rate" && numeric && number > 0)
            options.rate = number;
        else if (option == "--port" && numeric && number >= 0 && number < 65536)
            options.port = int(number);
        else if (option == "--tuner" && numeric && number >= 0)
            options.tuner = uint32_t(number);
        else if (option == "--gains" && numeric && number >= 0)
            options.gains = uint32_t(number);
        else
            return Usage();
    }
    // The file and a positive centre have no defaults, so both must be given.
    if (options.file.empty() || options.center <= 0)
        return Usage();
    return TServer(std::move(options)).Run();
}
