/*
 * Runs the receiver singleton. Init holds a whole session on the caller's thread and returns only
 * when the port cannot be opened, the source fails or a stop arrives; Send may be called from any
 * other thread. Init puts a stack-held TSession into m_active under m_mutex. Send-side code queues
 * answers in that session and signals its eventfd, and Receive's poll loop drains them and reports
 * them through onStatus on Init's own thread. A stop sent while no Init runs is kept and makes the
 * next Init return at once. Generation numbers let UploadRom check that the session is unchanged
 * after reading a file without the lock.
 */
#include "receiver.h"

#include "source.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dorrel {

namespace {

constexpr int DefaultRetryMs = 3000;
constexpr int MaxRetryMs = 600000;
constexpr off_t MaxRomSize = 16 * 1024 * 1024;
constexpr std::size_t ReadChunk = 4096;
// The wait given to each poll call, so Tick runs at least every 250 ms even when neither
// descriptor is ready.
constexpr int TickMs = 250; // an idle source still reports its level every second

void Report(TDorrelStatusProc onStatus, bool show, const std::string& text)
{
    onStatus(show ? 1 : 0, text.c_str());
}

// An environment setting read as a number in [low, high]; fallback when unset or invalid.
int EnvironmentNumber(const char* name, int low, int high, int fallback)
{
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0')
        return fallback;
    char* end = nullptr;
    errno = 0;
    // errno is cleared first so that an out-of-range value, which strtol reports only through
    // errno, is caught.
    const long number = std::strtol(value, &end, 10);
    if (errno != 0 || *end != '\0' || number < low || number > high)
        return fallback;
    return static_cast<int>(number);
}

std::string Visible(const std::string& text)
{
    std::string shown;
    for (const char c : text) {
        if (c == '\r')
            shown += "\\r";
        else if (c == '\n')
            shown += "\\n";
        else
            shown += c;
    }
    return shown;
}

// "f<digits>\r\n" or "p<digits>\r\n" with a value that fits 32 bits.
bool ParseChannelCommand(std::string_view text, char& kind, int32_t& value)
{
    // The shortest valid text is one letter, one digit and "\r\n", for example "f1\r\n".
    if (!text.ends_with("\r\n") || text.size() < 4)
        return false;
    text.remove_suffix(2);
    kind = text.front();
    text.remove_prefix(1);
    // At most 10 digits, so stoll cannot overflow; a value such as 9999999999 is refused by the
    // check below. For example, "p1200\r\n" gives kind 'p' and value 1200.
    if ((kind != 'f' && kind != 'p') || text.empty() || text.size() > 10 ||
        text.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    const long long number = std::stoll(std::string(text));
    if (number > INT32_MAX)
        return false;
    value = static_cast<int32_t>(number);
    return true;
}

// Why a ROM file cannot be uploaded, or nothing when it can.
std::string RomFault(int fd)
{
    struct stat info {};
    if (fstat(fd, &info) != 0)
        return std::strerror(errno);
    if (!S_ISREG(info.st_mode))
        return "not a file";
    // Checked on the open descriptor, so the reading loop below runs only for a regular file of 1
    // byte to 16 MiB.
    if (info.st_size == 0)
        return "the file is empty";
    if (info.st_size > MaxRomSize)
        return "the file is larger than 16 MiB";
    return {};
}

// Reads a whole ROM file and gives its size and CRC-32.
bool ReadRom(const std::string& path, long long& size, uint32_t& crc, std::string& error)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    error = RomFault(fd);
    size = 0;
    // This is the standard reflected CRC-32 with polynomial 0xEDB88320: the start value is all
    // ones and the result is inverted.
    crc = 0xFFFFFFFFu;
    char buffer[ReadChunk];
    while (error.empty()) {
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            error = std::strerror(errno);
        if (count <= 0)
            break;
        size += count;
        for (ssize_t i = 0; i < count; ++i) {
            // For each bit, 0u - (crc & 1u) is all ones when the low bit is set, so the polynomial
            // is XORed in only then.
            crc ^= static_cast<unsigned char>(buffer[i]);
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    crc = ~crc;
    close(fd);
    return error.empty();
}

std::string Hex8(uint32_t value)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text(8, '0');
    // Fills the text from the last digit backwards with zero padding. For example, 0x1A2B gives
    // "00001A2B".
    for (int i = 7; i >= 0; --i, value >>= 4)
        text[i] = digits[value & 0xF];
    return text;
}

void DrainWake(int fd)
{
    uint64_t count = 0;
    // Reading the eventfd resets its counter, so several Wake calls lead to a single poll wake-up.
    while (read(fd, &count, sizeof count) < 0 && errno == EINTR) {
    }
}

} // namespace

// Registers a session as the running one and takes it back on every way out of Init.
class TReceiver::TActiveSession {
public:
    // Built only after m_active points to the session, so every return from Init after that point
    // clears m_active and PortOpen under the lock.
    TActiveSession(TReceiver& receiver, TSession& session)
        : m_receiver(receiver), m_session(session)
    {
    }
    ~TActiveSession()
    {
        std::lock_guard lock(m_receiver.m_mutex);
        m_receiver.m_active = nullptr;
        m_session.PortOpen = false;
    }

private:
    TReceiver& m_receiver;
    TSession& m_session;
};

TReceiver& TReceiver::Instance()
{
    // A function-local static, so one receiver exists per loaded library and is created on first
    // use.
    static TReceiver receiver;
    return receiver;
}

int32_t TReceiver::Init(const char* portText, int32_t baudRate, TDorrelMessageProc onMessage,
                        TDorrelStatusProc onStatus)
{
    if (onMessage == nullptr || onStatus == nullptr)
        return DORREL_ERR_ARGUMENT;
    TSession session;
    // The eventfd is non-blocking, so DrainWake returns at once when another drain got there
    // first.
    session.WakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (session.WakeFd < 0) {
        Report(onStatus, true, std::string("Cannot start the receiver: ") + std::strerror(errno));
        return DORREL_ERR_INTERNAL;
    }
    // Closes the eventfd on every return from Init. It is declared before TActiveSession, so it is
    // destroyed after m_active is cleared.
    struct TCloseWake {
        int Fd;
        ~TCloseWake() { close(Fd); }
    } closeWake{session.WakeFd};

    bool busy = false;
    {
        std::lock_guard lock(m_mutex);
        busy = m_active != nullptr;
        // The stop was meant for this Init: the caller asked for it before Init began.
        if (!busy && m_pendingStop) {
            m_pendingStop = false;
            return DORREL_OK;
        }
        if (!busy) {
            session.Generation = ++m_generation;
            m_active = &session;
        }
    }
    if (busy) {
        Report(onStatus, false, "The receiver is open already");
        return DORREL_ERR_BUSY;
    }
    TActiveSession active(*this, session);

    // multimon-ng's lines carry no channel (unless their label names one).
    TDefaultChannels channels;
    // Each setting from 1 to 4 becomes 128 to 131. This is the device-code form that
    // ChannelCommand turns back into a channel by subtracting 127.
    channels.Pocsag = EnvironmentNumber("DORREL_POCSAG_CHANNEL", 1, 4, 1) + 127;
    channels.Flex = EnvironmentNumber("DORREL_FLEX_CHANNEL", 1, 4, 1) + 127;
    const int retryMs = EnvironmentNumber("DORREL_RETRY_MS", 0, MaxRetryMs, DefaultRetryMs);
    std::string error, warning;
    TSourceEvents events;
    // Pages that arrive after a stop request are dropped rather than passed to onMessage.
    events.Page = [&session, onMessage](const TPage& page) {
        if (!session.Stop.load())
            onMessage(page.ChannelCode, page.Capcode, page.Level, page.BaudRate,
                      page.CapcodeId.c_str(), page.ProtocolId.c_str(), page.MsgText.c_str());
    };
    events.Status = [onStatus](bool show, const std::string& text) {
        Report(onStatus, show, text);
    };
    events.Stopping = [&session] { return session.Stop.load(); };
    // A null port is parsed as empty text.
    const TPortText parsed = TPortText::Parse(portText != nullptr ? portText : "");
    std::unique_ptr<TSource> source =
        MakeSource(parsed, baudRate, channels, std::move(events), error);
    // error is filled either by MakeSource or by Open.
    if (source == nullptr || !source->Open(error, warning)) {
        bool show = false;
        {
            std::lock_guard lock(m_mutex);
            // A repeated failure is reported without the show flag, so the same error is shown
            // only once until it changes.
            show = error != m_lastFailure;
            m_lastFailure = error;
        }
        // Waits for retryMs unless a stop request arrives first.
        Report(onStatus, show, error);
        // The caller calls Init again at once; pausing here (until a stop request at most)
        // keeps that from spinning.
        WaitForStop(session, retryMs);
        return DORREL_ERR_PORT;
    }
    {
        std::lock_guard lock(m_mutex);
        m_lastFailure.clear();
        // Commands are accepted only from here on, because TakesCommands requires PortOpen.
        session.PortOpen = true;
    }
    if (!warning.empty())
        Report(onStatus, false, warning);
    Report(onStatus, false, "Receiver ready on \"" + source->Name() + "\"");
    return Receive(session, *source, onStatus);
}

int32_t TReceiver::Receive(TSession& session, TSource& source, TDorrelStatusProc onStatus)
{
    std::vector<TStatus> answers;
    // Answers in the order the commands came; true when a stop request came.
    const auto serve = [&] {
        const bool stop = TakeAnswers(session, answers);
        for (const TStatus& answer : answers) {
            if (answer.Channel > 0)
                Report(onStatus, false, source.Command(answer.Channel, answer.Kind, answer.Value));
            else
                Report(onStatus, answer.Show, answer.Text);
        }
        return stop;
    };
    for (;;) {
        // The wake eventfd is listed first, so stop requests and answers are served before the
        // source is read.
        pollfd fds[2] = {{session.WakeFd, POLLIN, 0}, {source.Fd(), POLLIN, 0}};
        // A source with nothing to read (fd -1) is left out by poll; ticks come once a second.
        if (poll(fds, 2, TickMs) < 0) {
            if (errno == EINTR)
                continue;
            Report(onStatus, true, std::string("Receiver failed: ") + std::strerror(errno));
            return DORREL_ERR_INTERNAL;
        }
        if (fds[0].revents != 0) {
            DrainWake(session.WakeFd);
            if (serve()) {
                // Finish runs before Receive returns, while the source is still alive.
                source.Finish();
                Report(onStatus, false, "Receiver stopped");
                return DORREL_OK;
            }
        }
        // Tick runs on every wake-up, including poll timeouts and wake-ups from Send.
        source.Tick(std::chrono::steady_clock::now());
        if (fds[1].revents == 0)
            continue;
        std::string reason;
        if (source.Read(reason))
            continue;
        // Answers queued before the failure are still delivered before the loss of the port is
        // reported.
        serve();
        source.Finish();
        Report(onStatus, true, "Receiver lost its port: " + reason);
        return DORREL_ERR_PORT;
    }
}

void TReceiver::WaitForStop(TSession& session, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    // Checks Stop both before and after each poll, so a stop set just before the wait is not
    // missed.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (session.Stop.load())
            return;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return;
        pollfd wake{session.WakeFd, POLLIN, 0};
        // The wake is drained so the next poll does not return at once. The loop then re-checks
        // Stop and the time left.
        if (poll(&wake, 1, static_cast<int>(left)) > 0)
            DrainWake(session.WakeFd);
    }
}

bool TReceiver::TakeAnswers(TSession& session, std::vector<TStatus>& answers)
{
    std::lock_guard lock(m_mutex);
    answers.clear();
    // Swapping hands over the queued answers and leaves the session's vector empty for new ones.
    answers.swap(session.Answers);
    return session.Stop.load();
}

bool TReceiver::TakesCommands() const
{
    // The caller must hold m_mutex. A session that is still opening its port, or that has been
    // asked to stop, refuses commands.
    return m_active != nullptr && m_active->PortOpen && !m_active->Stop.load();
}

void TReceiver::Answer(bool show, std::string text)
{
    m_active->Answers.push_back({show, std::move(text)});
    Wake(*m_active);
}

void TReceiver::Wake(TSession& session)
{
    const uint64_t one = 1;
    // A write retried on EINTR. Each successful write adds 1 to the eventfd counter and wakes
    // Receive or WaitForStop.
    while (write(session.WakeFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

int32_t TReceiver::Send(int32_t deviceCode, const char* text)
{
    const std::string command = text != nullptr ? text : "";
    if (deviceCode == DORREL_STOP) {
        std::lock_guard lock(m_mutex);
        if (m_active == nullptr) {
            // No session is running, so the stop is kept for the next Init instead of being lost.
            m_pendingStop = true;
            return DORREL_OK;
        }
        // Set under m_mutex, so Init cannot remove the session between the null check and Wake.
        m_active->Stop.store(true);
        Wake(*m_active);
        return DORREL_OK;
    }
    if (deviceCode == DORREL_ROM_UPLOAD)
        return UploadRom(command);
    return ChannelCommand(deviceCode, command);
}

int32_t TReceiver::ChannelCommand(int32_t deviceCode, const std::string& text)
{
    std::lock_guard lock(m_mutex);
    if (!TakesCommands())
        return DORREL_ERR_NOT_OPEN;
    if (deviceCode < DORREL_CHANNEL_1 || deviceCode > DORREL_CHANNEL_4) {
        Answer(true, "Unknown device code " + std::to_string(deviceCode));
        return DORREL_ERR_COMMAND;
    }
    // Reverses the device-code mapping: code 128 gives channel 1.
    const int channel = deviceCode - 127;
    char kind = 0;
    int32_t value = 0;
    if (!ParseChannelCommand(text, kind, value)) {
        Answer(true, "Channel " + std::to_string(channel) + " command refused: \"" + Visible(text) +
                         "\"");
        return DORREL_ERR_COMMAND;
    }
    // The source answers on Init's thread: an audio source feeds one channel only.
    m_active->Answers.push_back({false, {}, channel, kind, value});
    Wake(*m_active);
    return DORREL_OK;
}

int32_t TReceiver::UploadRom(const std::string& path)
{
    uint64_t generation = 0;
    {
        std::lock_guard lock(m_mutex);
        if (!TakesCommands())
            return DORREL_ERR_NOT_OPEN;
        // Records which session was checked, so a stop followed by a new Init during the file read
        // is recognised.
        generation = m_active->Generation;
    }
    // The file is read without the lock so that a stop request is never held up by it.
    long long size = 0;
    uint32_t crc = 0;
    std::string error = "no file given";
    // An empty path skips reading and keeps the error "no file given".
    const bool read = !path.empty() && ReadRom(path, size, crc, error);
    std::lock_guard lock(m_mutex);
    // Rechecked after the read because the session may have stopped or been replaced without the
    // lock held.
    if (!TakesCommands() || m_active->Generation != generation)
        return DORREL_ERR_NOT_OPEN;
    if (!read) {
        Answer(true, "ROM upload of \"" + path + "\" failed: " + error);
        return DORREL_ERR_FILE;
    }
    Answer(false, "ROM file \"" + path + "\" uploaded: " + std::to_string(size) +
                      " bytes, CRC-32 " + Hex8(crc));
    return DORREL_OK;
}

} // namespace dorrel
