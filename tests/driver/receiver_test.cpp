// The simulated receiver driver library, loaded as the program loads it, fed through a pty or a
// FIFO and commanded through Send.

#include "dorrel.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Every wait for a callback or for Init's result gives up after this long, so a hang becomes a
// failed expectation instead of blocking the run.
constexpr auto WaitLimit = std::chrono::seconds(5);
// Prefix of the status text the tests wait for before writing lines or sending commands to a
// freshly started Init.
constexpr const char* Ready = "Receiver ready on";

// One call of the message callback, with its strings copied out of the library's buffers and the
// id of the thread it ran on.
struct TPageRecord {
    int32_t ChannelCode;
    int32_t Capcode;
    int32_t Level;
    int32_t BaudRate;
    std::string CapcodeId;
    std::string ProtocolId;
    std::string MsgText;
    // Left at its default in the expected values of the tables, which is why SameFields compares
    // every field but this one.
    std::thread::id Thread{};

    bool SameFields(const TPageRecord& other) const
    {
        return ChannelCode == other.ChannelCode && Capcode == other.Capcode &&
               Level == other.Level && BaudRate == other.BaudRate && CapcodeId == other.CapcodeId &&
               ProtocolId == other.ProtocolId && MsgText == other.MsgText;
    }
};

// Lets gtest failure messages print a page as a braced list of its fields.
std::ostream& operator<<(std::ostream& out, const TPageRecord& page)
{
    return out << "{" << page.ChannelCode << ", " << page.Capcode << ", " << page.Level << ", "
               << page.BaudRate << ", \"" << page.CapcodeId << "\", \"" << page.ProtocolId
               << "\", \"" << page.MsgText << "\"}";
}

struct TStatusRecord {
    int32_t Show;
    std::string Text;
    std::thread::id Thread;
};

// Collects what the library's callbacks deliver; the callbacks are plain functions, so the
// recorder of the running test is reached through a static pointer.
class TRecorder {
public:
    // Each recorder makes itself the target of the static callbacks and clears it when destroyed;
    // the fixture holds one per test.
    TRecorder() { Current = this; }
    ~TRecorder() { Current = nullptr; }

    // Copies the C strings into a record under the lock, so the pointers are only read during the
    // call, then wakes every waiter so their predicates recheck.
    static void OnMessage(int32_t channelCode, int32_t capcode, int32_t level, int32_t baudRate,
                          const char* capcodeId, const char* protocolId, const char* msgText)
    {
        TRecorder& self = *Current;
        {
            std::lock_guard lock(self.m_mutex);
            self.m_pages.push_back({channelCode, capcode, level, baudRate, capcodeId, protocolId,
                                    msgText, std::this_thread::get_id()});
        }
        // Notifying after the lock is released lets the woken waiter take the mutex at once.
        self.m_changed.notify_all();
    }

    static void OnStatus(int32_t show, const char* text)
    {
        TRecorder& self = *Current;
        {
            std::lock_guard lock(self.m_mutex);
            // Only the low byte of show is kept, so expectations compare it with 0 or 1 whatever
            // the higher bits hold.
            self.m_statuses.push_back({show & 0xFF, text, std::this_thread::get_id()});
        }
        self.m_changed.notify_all();
        // The hook runs after the lock is released, so a hook that calls Send, whose answer comes
        // back through OnStatus, does not lock the non-recursive m_mutex twice.
        if (self.StatusHook)
            self.StatusHook(text);
    }

    // Called after each status text, outside the recorder's lock; set before Init starts.
    std::function<void(const std::string&)> StatusHook;

    // Waits for a running total, not for count more pages; tests that work in rounds pass the
    // total so far.
    bool WaitForPages(std::size_t count)
    {
        return WaitUntil([&] { return m_pages.size() >= count; });
    }

    // Counts every matching status recorded since the test began, so the second round of a test
    // passes 2.
    bool WaitForStatus(const std::string& prefix, std::size_t count = 1)
    {
        return WaitUntil([&] { return CountLocked(prefix) >= count; });
    }

    // The total includes the "Receiver ready on" text, which is why the command tests read their
    // answers from index 1 on.
    bool WaitUntilStatusCount(std::size_t count)
    {
        return WaitUntil([&] { return m_statuses.size() >= count; });
    }

    // Returns a copy taken under the lock, so the caller can read it while the library keeps
    // appending.
    std::vector<TPageRecord> Pages()
    {
        std::lock_guard lock(m_mutex);
        return m_pages;
    }

    std::vector<TStatusRecord> Statuses()
    {
        std::lock_guard lock(m_mutex);
        return m_statuses;
    }

    std::vector<TStatusRecord> StatusesStartingWith(const std::string& prefix)
    {
        std::lock_guard lock(m_mutex);
        std::vector<TStatusRecord> found;
        for (const auto& status : m_statuses)
            if (status.Text.starts_with(prefix))
                found.push_back(status);
        return found;
    }

private:
    // With a predicate, wait_for checks done under the lock before sleeping and after every wake,
    // and returns false only if WaitLimit passed with the condition still unmet.
    bool WaitUntil(const std::function<bool()>& done)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, WaitLimit, done);
    }

    // Expects m_mutex to be held already; it is only called from inside WaitUntil's predicate.
    std::size_t CountLocked(const std::string& prefix) const
    {
        std::size_t count = 0;
        for (const auto& status : m_statuses)
            count += status.Text.starts_with(prefix) ? 1 : 0;
        return count;
    }

    static inline TRecorder* Current = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<TPageRecord> m_pages;
    std::vector<TStatusRecord> m_statuses;
};

// Runs Init on its own thread, as the device thread does, and keeps its result.
class TInitRun {
public:
    // The port string is captured by value so the thread does not depend on the caller's argument;
    // m_send is kept so the destructor can stop Init.
    TInitRun(TDorrelInitProc init, TDorrelSendProc send, std::string port, int32_t baud = 57600)
        : m_send(send)
    {
        m_thread = std::thread([this, init, port, baud] {
            // Init blocks this thread until it is stopped or fails; its return code is stored
            // under the lock and announced to Result.
            const int32_t result =
                init(port.c_str(), baud, &TRecorder::OnMessage, &TRecorder::OnStatus);
            {
                std::lock_guard lock(m_mutex);
                m_result = result;
            }
            m_done.notify_all();
        });
    }

    // If Init has not returned yet, a stop is sent first so that the join cannot wait for ever; a
    // run that has already ended is only joined.
    ~TInitRun()
    {
        bool done = false;
        {
            std::lock_guard lock(m_mutex);
            done = m_result.has_value();
        }
        if (!done)
            m_send(DORREL_STOP, "");
        m_thread.join();
    }

    // The result once Init has returned, waiting for that at most WaitLimit.
    std::optional<int32_t> Result()
    {
        // Result yields an empty optional if Init is still running after WaitLimit, which an
        // EXPECT_EQ against a return code reports as a mismatch.
        std::unique_lock lock(m_mutex);
        m_done.wait_for(lock, WaitLimit, [&] { return m_result.has_value(); });
        return m_result;
    }

    // Compared with the thread ids recorded by the callbacks to show they run on Init's thread.
    std::thread::id ThreadId() const { return m_thread.get_id(); }

private:
    TDorrelSendProc m_send;
    std::mutex m_mutex;
    std::condition_variable m_done;
    std::optional<int32_t> m_result;
    std::thread m_thread;
};

// Retries on EINTR and loops over short writes; any other failure, or a write of zero bytes, fails
// the test through ASSERT_GT, which returns only from this helper.
void WriteAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t count = write(fd, data.data(), data.size());
        if (count < 0 && errno == EINTR)
            continue;
        ASSERT_GT(count, 0) << std::strerror(errno);
        data.remove_prefix(static_cast<std::size_t>(count));
    }
}

// A pseudo-terminal pair: the library reads the slave, the test writes the master.
class TPty {
public:
    // Any failing step leaves m_slave empty, so IsOpen is false; a master that opened is still
    // closed by the destructor.
    TPty()
    {
        m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char name[128] = {};
        if (m_master >= 0 && grantpt(m_master) == 0 && unlockpt(m_master) == 0 &&
            ptsname_r(m_master, name, sizeof name) == 0)
            m_slave = name;
    }
    ~TPty() { CloseMaster(); }

    bool IsOpen() const { return m_master >= 0 && !m_slave.empty(); }
    // Every port string handed to Init in these tests ends in a colon; the path before it is the
    // slave device.
    std::string Port() const { return m_slave + ":"; }
    void Write(std::string_view data) { WriteAll(m_master, data); }
    // Called early to hang up the slave while Init still reads it; resetting to -1 keeps the
    // destructor from closing the descriptor twice.
    void CloseMaster()
    {
        if (m_master >= 0)
            close(m_master);
        m_master = -1;
    }

private:
    int m_master = -1;
    std::string m_slave;
};

// Sets an environment variable for the library during one test.
class TEnvironment {
public:
    // Overwrites any value already set, and the destructor removes the variable rather than
    // restoring it; only the pointer to the name is kept, so it must outlive the object, as the
    // string literals passed here do.
    TEnvironment(const char* name, const char* value) : m_name(name) { setenv(name, value, 1); }
    ~TEnvironment() { unsetenv(m_name); }

private:
    const char* m_name;
};

// Counts the entries of /proc/self/fd, including "." and ".." and the directory's own descriptor;
// the result is only compared with another count taken the same way, so these extras cancel out.
// It is 0 if the directory cannot be opened.
std::size_t OpenFdCount()
{
    std::size_t count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir) != nullptr)
            ++count;
        closedir(dir);
    }
    return count;
}

class DorrelLibrary : public testing::Test {
protected:
    void SetUp() override
    {
        // RTLD_NOW makes unresolved symbols fail the load here rather than at the first call, and
        // RTLD_LOCAL keeps the library's symbols out of the global namespace.
        m_handle = dlopen(TARVEX_BINARY_DIR "/bin/" DORREL_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_handle, nullptr) << dlerror();
        m_init = reinterpret_cast<TDorrelInitProc>(dlsym(m_handle, DORREL_INIT_ROUTINE));
        m_send = reinterpret_cast<TDorrelSendProc>(dlsym(m_handle, DORREL_SEND_ROUTINE));
        ASSERT_NE(m_init, nullptr);
        ASSERT_NE(m_send, nullptr);
    }

    // Runs after the test body, whose TInitRun objects have by then stopped Init and joined their
    // threads.
    void TearDown() override
    {
        if (m_handle != nullptr)
            dlclose(m_handle);
    }

    // Starts Init on the pty and waits until the port is open.
    std::unique_ptr<TInitRun> StartOn(const TPty& pty)
    {
        // A failed pty is only reported, so the run still starts and the Ready wait fails after
        // WaitLimit.
        EXPECT_TRUE(pty.IsOpen());
        auto run = std::make_unique<TInitRun>(m_init, m_send, pty.Port());
        EXPECT_TRUE(m_recorder.WaitForStatus(Ready));
        return run;
    }

    TRecorder m_recorder;
    void* m_handle = nullptr;
    TDorrelInitProc m_init = nullptr;
    TDorrelSendProc m_send = nullptr;
};

struct TLineCase {
    const char* Line;
    TPageRecord Expected;
};

TEST_F(DorrelLibrary, OwnAndMultimonLinesGiveTheirFieldsExactly)
{
    // The own format has seven tab-separated fields: channel code, capcode, level, baud rate, id,
    // protocol and text. Tabs inside the text and spaces around it are kept, the numbers may be
    // padded with spaces, and a trailing CR is dropped. POCSAG lines get channel 128 and protocol
    // "1", take the word before the text as id, become "Tone" with empty text when there is no
    // text, lose trailing spaces and a final ETX, and may carry colons in their text.
    const TLineCase cases[] = {
        {"128\t1234567\t3\t1200\tCAP1\t1\tHello world\n",
         {128, 1234567, 3, 1200, "CAP1", "1", "Hello world"}},
        {"131\t0\t0\t512\t\t4\t\r\n", {131, 0, 0, 512, "", "4", ""}},
        {"130\t42\t-1\t2400\tid\tx\ttext\twith tabs \n",
         {130, 42, -1, 2400, "id", "x", "text\twith tabs "}},
        {"129\t 2147483647 \t2\t0\t \t 2 \t  spaced  \n",
         {129, 2147483647, 2, 0, " ", " 2 ", "  spaced  "}},
        {"POCSAG1200: Address: 1234567  Function: 3  Alpha:   TEST\n",
         {128, 1234567, 3, 1200, "Alpha", "1", "TEST"}},
        {"POCSAG512: Address:   12345  Function: 0  Numeric: 0123 456 \r\n",
         {128, 12345, 0, 512, "Numeric", "1", "0123 456"}},
        {"POCSAG2400: Address:       8  Function: 1 \n", {128, 8, 1, 2400, "Tone", "1", ""}},
        {"POCSAG1200: Address: 2097151  Function: 2\n", {128, 2097151, 2, 1200, "Tone", "1", ""}},
        {"POCSAG1200: Address:  100200  Function: 2  Skyper:  abc<ETX>\n",
         {128, 100200, 2, 1200, "Skyper", "1", "abc"}},
        {"POCSAG1200: Address:  100200  Function: 1  Alpha:   A: B:\tC\n",
         {128, 100200, 1, 1200, "Alpha", "1", "A: B:\tC"}},
    };
    TPty pty;
    auto run = StartOn(pty);
    for (const auto& item : cases)
        pty.Write(item.Line);
    // Waiting for all the pages before reading them means every line has been handled; the pages
    // are compared in the order they were written.
    ASSERT_TRUE(m_recorder.WaitForPages(std::size(cases)));

    const auto pages = m_recorder.Pages();
    ASSERT_EQ(pages.size(), std::size(cases));
    for (std::size_t i = 0; i < pages.size(); ++i) {
        EXPECT_TRUE(pages[i].SameFields(cases[i].Expected))
            << "line " << i << " gave " << pages[i] << ", expected " << cases[i].Expected;
        EXPECT_EQ(pages[i].Thread, run->ThreadId()) << "callbacks run on the thread of Init";
    }
    // No line of the table may be refused.
    EXPECT_TRUE(m_recorder.StatusesStartingWith("Malformed").empty());
}

TEST_F(DorrelLibrary, MultimonLinesTakeTheConfiguredChannel)
{
    // Channel 3 maps to code 130: code = 127 + channel, with 128 for channel 1 when nothing is
    // configured, as the table above shows.
    TEnvironment channel("DORREL_POCSAG_CHANNEL", "3");
    TPty pty;
    auto run = StartOn(pty);
    pty.Write("POCSAG1200: Address:      77  Function: 0  Alpha:   x\n");
    ASSERT_TRUE(m_recorder.WaitForPages(1));
    EXPECT_EQ(m_recorder.Pages()[0].ChannelCode, 130);
}

// The number of lines that the "Ignored N lines that are not pages" texts add up to.
std::size_t IgnoredLineCount(const std::vector<TStatusRecord>& statuses)
{
    std::size_t count = 0;
    for (const auto& status : statuses) {
        EXPECT_EQ(status.Show, 0) << status.Text;
        // stoul stops at the space after the number, so "Ignored 1 line that is not a page" adds
        // 1.
        count += std::stoul(status.Text.substr(std::string("Ignored ").size()));
    }
    return count;
}

struct TFeedCase {
    const char* Line;
    std::vector<TPageRecord> Pages; // none: a line that is not a page
};

// What multimon-ng 1.2.0 writes to its standard output, with --label and --timestamp or
// without, for POCSAG and FLEX; the default channels come from the environment.
TEST_F(DorrelLibrary, MultimonOutputGivesItsPagesAndCountsTheRest)
{
    // POCSAG channel 2 gives 129 and FLEX channel 3 gives 130, while a CH4 or ch1 label, in either
    // case, overrides them (131, 128). FLEX pages have level -1 and protocol "2"; the group line
    // gives two pages, for its second and third addresses, and UNK, warnings, sync messages and
    // EAS lines are not pages. The Latin-1 byte E9 becomes U+FFFD, and control names and NUL
    // padding are resolved.
    const TFeedCase cases[] = {
        {"Enabled demodulators: POCSAG512 POCSAG1200 POCSAG2400 FLEX\n", {}},
        {"POCSAG1200: Address: 1234567  Function: 3  Alpha:   Fire alarm Main "
         "Street<EOT><NUL><NUL>\n",
         {{129, 1234567, 3, 1200, "Alpha", "1", "Fire alarm Main Street"}}},
        {"POCSAG1200: Address:   12345  Function: 0  Numeric: 0123 456  \n",
         {{129, 12345, 0, 1200, "Numeric", "1", "0123 456"}}},
        {"CH4: 2026-12-13 01:36:17: POCSAG1200: Address:  100200  Function: 2  Alpha:   "
         "Line1<CR><LF>Line2 <world><ETX>\n",
         {{131, 100200, 2, 1200, "Alpha", "1", "Line1\r\nLine2 <world>"}}},
        {"2026-12-13 01:36:18: POCSAG512: Address:      77  Function: 3  Alpha:   "
         "Gr\xC3\xBC\xC3\x9F"
         "e \xE9<EOT>\n",
         {{129, 77, 3, 512, "Alpha", "1",
           "Gr\xC3\xBC\xC3\x9F"
           "e \xEF\xBF\xBD"}}},
        {"POCSAG1200: Warning: Message too long\n", {}},
        {"FLEX|2026-12-13 01:00:00|1600/2/K/A|03.045|001234567|ALN|Call 555-0100\n",
         {{130, 1234567, -1, 1600, "Alpha", "2", "Call 555-0100"}}},
        {"FLEX: 2026-12-13 01:00:01 3200/4/C 05.110 [000200000] NUM 5551234\n",
         {{130, 200000, -1, 3200, "Numeric", "2", "5551234"}}},
        {"FLEX: Synchronisation Lost\n", {}},
        {"ch1: FLEX: 2026-12-13 01:00:02 1600/2/A 00.003 [001234567] TON \n",
         {{128, 1234567, -1, 1600, "Tone", "2", ""}}},
        {"FLEX|2026-12-13 01:00:03|1600/2/K/A|03.046|002029568 000123456 000234567|ALN|All\n",
         {{130, 123456, -1, 1600, "Alpha", "2", "All"},
          {130, 234567, -1, 1600, "Alpha", "2", "All"}}},
        {"FLEX: 2026-12-13 01:00:04 1600/2/A 00.004 [001234567] UNK 001f2a3b\n", {}},
        {"EAS: ZCZC-WXR-TOR-029037+0030-1051700-KEAX/NWS-\n", {}},
        {"CH2: 2026-12-13 01:36:19: POCSAG2400: Address:       8  Function: 1 \n",
         {{129, 8, 1, 2400, "Tone", "1", ""}}},
    };
    TEnvironment pocsag("DORREL_POCSAG_CHANNEL", "2");
    TEnvironment flex("DORREL_FLEX_CHANNEL", "3");
    TPty pty;
    auto run = StartOn(pty);
    std::vector<TPageRecord> expected;
    std::size_t ignoredLines = 0;
    for (const auto& item : cases) {
        pty.Write(item.Line);
        expected.insert(expected.end(), item.Pages.begin(), item.Pages.end());
        // Each line with no pages counts as one ignored line.
        ignoredLines += item.Pages.empty() ? 1 : 0;
    }
    ASSERT_TRUE(m_recorder.WaitForPages(expected.size()));
    // Stopping before counting matters: the remaining ignored lines are only reported when Init
    // stops.
    EXPECT_EQ(m_send(DORREL_STOP, ""), DORREL_OK);
    EXPECT_EQ(run->Result(), DORREL_OK);

    const auto pages = m_recorder.Pages();
    ASSERT_EQ(pages.size(), expected.size());
    for (std::size_t i = 0; i < pages.size(); ++i)
        EXPECT_TRUE(pages[i].SameFields(expected[i]))
            << "page " << i << " is " << pages[i] << ", expected " << expected[i];
    EXPECT_TRUE(m_recorder.StatusesStartingWith("Malformed").empty());
    const auto ignored = m_recorder.StatusesStartingWith("Ignored ");
    ASSERT_FALSE(ignored.empty());
    EXPECT_EQ(ignored.front().Text, "Ignored 1 line that is not a page") << "the first at once";
    EXPECT_EQ(IgnoredLineCount(ignored), ignoredLines) << "the rest is said when Init stops";
    // The ignored count therefore comes before the final "Receiver stopped" text.
    EXPECT_EQ(m_recorder.Statuses().back().Text, "Receiver stopped");
}

// One multimon-ng per frequency, each with the label of its channel, writing into one FIFO a
// line at a time (as "sed -u" passes them on).
TEST_F(DorrelLibrary, LabelledFeedsShareOneFifoAndKeepTheirChannels)
{
    constexpr int PagesPerFeed = 50;
    QTemporaryDir dir;
    const std::string fifo = dir.filePath("receiver.fifo").toStdString();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Init opens the FIFO for reading; the blocking opens of the writers below wait until a reader
    // exists.
    TInitRun run(m_init, m_send, fifo + ":");
    ASSERT_TRUE(m_recorder.WaitForStatus(Ready));
    // Each feed opens its own write end and writes one whole line per write call; POSIX keeps pipe
    // writes of up to PIPE_BUF bytes unbroken, so lines of both feeds interleave but are never
    // mixed within a line.
    const auto feed = [&](const std::string& label, int firstCapcode) {
        const int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        for (int i = 0; i < PagesPerFeed; ++i)
            WriteAll(fd, label + ": 2026-12-13 01:36:17: POCSAG1200: Address: " +
                             std::to_string(firstCapcode + i) + "  Function: 3  Alpha:   from " +
                             label + "<EOT><NUL>\n");
        close(fd);
    };
    std::thread first(feed, "CH1", 1000);
    std::thread second(feed, "ch4", 2000);
    first.join();
    second.join();
    ASSERT_TRUE(m_recorder.WaitForPages(2 * PagesPerFeed));

    const auto pages = m_recorder.Pages();
    ASSERT_EQ(pages.size(), 2u * PagesPerFeed);
    // Pages of the two feeds may arrive interleaved, but within each feed the capcodes must follow
    // one another in the order written.
    int next[2] = {1000, 2000};
    for (const auto& page : pages) {
        const bool fromFirst = page.Capcode < 2000;
        EXPECT_EQ(page.ChannelCode, fromFirst ? 128 : 131) << page;
        EXPECT_EQ(page.MsgText, fromFirst ? "from CH1" : "from ch4") << page;
        EXPECT_EQ(page.Capcode, next[fromFirst ? 0 : 1]++) << "each feed keeps its order";
    }
}

TEST_F(DorrelLibrary, MalformedLinesGiveStatusTextsAndNoPage)
{
    // Refused for, in order: no known format, too few fields, channel codes 127 and 132 outside
    // 128 to 131, a capcode that is not a number, negative or one above 2147483647, a negative
    // baud rate, a level that is a letter or has a plus sign, POCSAG without a rate or at rate 0,
    // a bad address, an address one above the 2097151 accepted earlier, functions 4 and 33, no
    // space before the type word, an unknown type, and fields in the wrong order.
    const char* lines[] = {
        "hello world\n",
        "129\t1\t2\n",
        "127\t1\t0\t1200\tid\t1\ttext\n",
        "132\t1\t0\t1200\tid\t1\ttext\n",
        "128\tx\t0\t1200\tid\t1\ttext\n",
        "128\t-5\t0\t1200\tid\t1\ttext\n",
        "128\t2147483648\t0\t1200\tid\t1\ttext\n",
        "128\t1\t0\t-1200\tid\t1\ttext\n",
        "128\t1\tA\t1200\tid\t1\ttext\n",
        "128\t1\t+1\t1200\tid\t1\ttext\n",
        "POCSAG: Address: 1  Function: 0\n",
        "POCSAG0: Address: 1  Function: 0\n",
        "POCSAG1200: Address: abc  Function: 3  Alpha:   X\n",
        "POCSAG1200: Address: 2097152  Function: 0\n",
        "POCSAG1200: Address: 1  Function: 4  Alpha:   X\n",
        "POCSAG1200: Address: 1  Function: 33\n",
        "POCSAG1200: Address: 1  Function: 3Alpha: X\n",
        "POCSAG1200: Address: 1  Function: 3  Beta:   X\n",
        "POCSAG1200: Function: 3 Address: 1\n",
    };
    // The explicit length of 27 keeps the embedded NUL and the bytes after it; the C-string
    // constructor would stop at the NUL.
    const std::string withNul("128\t1\t0\t1200\tid\t1\tnul\0here\n", 27);
    TPty pty;
    auto run = StartOn(pty);
    for (const char* line : lines)
        pty.Write(line);
    pty.Write(withNul);
    // A valid line after all the refusals shows that reading goes on, and waiting for its page
    // means every earlier line has been handled.
    pty.Write("128\t9\t0\t1200\tid\t1\tafter\n");
    ASSERT_TRUE(m_recorder.WaitForPages(1));

    const auto pages = m_recorder.Pages();
    ASSERT_EQ(pages.size(), 1u) << pages[0];
    EXPECT_EQ(pages[0].MsgText, "after");
    const auto refused = m_recorder.StatusesStartingWith("Malformed line ignored (");
    // One refusal per line of the table plus one for the line with the NUL.
    ASSERT_EQ(refused.size(), std::size(lines) + 1);
    for (const auto& status : refused)
        EXPECT_EQ(status.Show, 0) << status.Text;
    // The refusals quote the line without its line end, with tabs written as \t and a NUL shown as
    // "?".
    EXPECT_EQ(refused[0].Text,
              "Malformed line ignored (neither tab-separated fields nor a POCSAG or FLEX line): "
              "hello world");
    EXPECT_EQ(refused[1].Text,
              "Malformed line ignored (fewer than seven tab-separated fields): 129\\t1\\t2");
    EXPECT_EQ(refused.back().Text,
              "Malformed line ignored (holds a NUL byte): 128\\t1\\t0\\t1200\\tid\\t1\\tnul?here");
}

TEST_F(DorrelLibrary, OverLongLinesAreRefusedWholeAndBlankLinesIgnored)
{
    const std::string prefix = "128\t1\t0\t1200\tid\t1\t";
    // The prefix is 18 bytes, so longest is exactly 2048 bytes before its newline and carries 2030
    // bytes of text; one byte more is refused.
    const std::string longest = prefix + std::string(2048 - prefix.size(), 'L');
    TPty pty;
    auto run = StartOn(pty);
    // An empty line, a line of only CR and one of only spaces and tabs give neither a page nor a
    // status.
    pty.Write("\n\r\n   \t \n");
    // The 5018-byte line is refused whole: no page comes from its remainder, as the two pages
    // counted below show.
    pty.Write(prefix + std::string(5000, 'A') + "\n");
    pty.Write(longest + "X\n");
    pty.Write(longest + "\n");
    pty.Write("128\t2\t0\t1200\tid\t1\tshort\n");
    ASSERT_TRUE(m_recorder.WaitForPages(2));

    const auto pages = m_recorder.Pages();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].MsgText, std::string(2048 - prefix.size(), 'L'));
    EXPECT_EQ(pages[1].MsgText, "short");
    const auto statuses = m_recorder.Statuses();
    ASSERT_EQ(statuses.size(), 3u) << "ready and one refusal per long line, nothing for blanks";
    EXPECT_EQ(statuses[1].Text, "Line longer than 2048 bytes ignored");
    EXPECT_EQ(statuses[2].Text, "Line longer than 2048 bytes ignored");
}

TEST_F(DorrelLibrary, FifoKeepsReadingWhileWritersComeAndGo)
{
    QTemporaryDir dir;
    const std::string fifo = dir.filePath("receiver.fifo").toStdString();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    TInitRun run(m_init, m_send, fifo + ":");
    ASSERT_TRUE(m_recorder.WaitForStatus(Ready));
    // Each round opens a new writer and closes it again, so Init must still hold the FIFO open for
    // reading when the next writer arrives.
    for (int writer = 1; writer <= 3; ++writer) {
        // Not blocking: with nobody reading any more the open fails at once.
        const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fd, 0) << "writer " << writer << ": " << std::strerror(errno);
        WriteAll(fd, "128\t" + std::to_string(writer) + "\t0\t1200\tid\t1\tfrom a writer\n");
        close(fd);
        const auto count = static_cast<std::size_t>(writer);
        ASSERT_TRUE(m_recorder.WaitForPages(count));
        // A round trip through the reading loop while no writer has the FIFO open.
        EXPECT_EQ(m_send(DORREL_CHANNEL_1, "p1\r\n"), DORREL_OK);
        // The answers accumulate, so round n waits for the n-th one.
        ASSERT_TRUE(m_recorder.WaitForStatus("Channel 1 protocol set to 1", count));
    }
    const auto pages = m_recorder.Pages();
    ASSERT_EQ(pages.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(pages[i].Capcode, i + 1);
    EXPECT_EQ(m_send(DORREL_STOP, ""), DORREL_OK);
    EXPECT_EQ(run.Result(), DORREL_OK);
}

TEST_F(DorrelLibrary, StopEndsInitWhichRunsAgainWithoutLeakingFds)
{
    TPty pty;
    // Counted after the pty is open and before any Init, so the final comparison covers only
    // descriptors that the two runs left open.
    const std::size_t fdsBefore = OpenFdCount();
    for (int round = 1; round <= 2; ++round) {
        TInitRun run(m_init, m_send, pty.Port());
        // Each round produces one more Ready text, so round n waits for n of them.
        ASSERT_TRUE(m_recorder.WaitForStatus(Ready, static_cast<std::size_t>(round)));
        pty.Write("128\t" + std::to_string(round) + "\t0\t1200\tid\t1\tround\n");
        ASSERT_TRUE(m_recorder.WaitForPages(static_cast<std::size_t>(round)));
        EXPECT_EQ(m_send(DORREL_STOP, ""), DORREL_OK);
        EXPECT_EQ(run.Result(), DORREL_OK);
        EXPECT_EQ(m_recorder.StatusesStartingWith("Receiver stopped").size(),
                  static_cast<std::size_t>(round));
    }
    EXPECT_EQ(OpenFdCount(), fdsBefore);
    // Once Init has returned, Send refuses channel commands.
    EXPECT_EQ(m_send(DORREL_CHANNEL_1, "f1\r\n"), DORREL_ERR_NOT_OPEN)
        << "after the stop there is no receiver to command";
}

// A command sent to Send, the code it must return, and the Show value and text of the status
// answering it.
struct TCommandCase {
    int32_t DeviceCode;
    const char* Text;
    int32_t Result;
    int32_t Show;
    const char* Answer;
};

TEST_F(DorrelLibrary, SendAnswersChannelCommandsOnTheThreadOfInit)
{
    // Device codes 128 to 131 are channels 1 to 4. "f" sets a frequency from 0 to 2147483647 Hz
    // and "p" a protocol, each ending in CR LF; a missing line end, a negative or overflowing
    // number, an unknown letter, an empty value or a null text is refused with Show 1 and the
    // command quoted with escapes, a null text quoted as empty.
    const TCommandCase cases[] = {
        {129, "f152837500\r\n", DORREL_OK, 0, "Channel 2 frequency set to 152837500 Hz"},
        {131, "p4\r\n", DORREL_OK, 0, "Channel 4 protocol set to 4"},
        {128, "f0\r\n", DORREL_OK, 0, "Channel 1 frequency set to 0 Hz"},
        {130, "f2147483647\r\n", DORREL_OK, 0, "Channel 3 frequency set to 2147483647 Hz"},
        {128, "f2147483648\r\n", DORREL_ERR_COMMAND, 1,
         "Channel 1 command refused: \"f2147483648\\r\\n\""},
        {128, "f-5\r\n", DORREL_ERR_COMMAND, 1, "Channel 1 command refused: \"f-5\\r\\n\""},
        {128, "x1\r\n", DORREL_ERR_COMMAND, 1, "Channel 1 command refused: \"x1\\r\\n\""},
        {128, "f12", DORREL_ERR_COMMAND, 1, "Channel 1 command refused: \"f12\""},
        {128, "p\r\n", DORREL_ERR_COMMAND, 1, "Channel 1 command refused: \"p\\r\\n\""},
        {128, nullptr, DORREL_ERR_COMMAND, 1, "Channel 1 command refused: \"\""},
        {127, "f1\r\n", DORREL_ERR_COMMAND, 1, "Unknown device code 127"},
        {132, "f1\r\n", DORREL_ERR_COMMAND, 1, "Unknown device code 132"},
        {-1, "", DORREL_ERR_COMMAND, 1, "Unknown device code -1"},
    };
    TPty pty;
    auto run = StartOn(pty);
    for (const auto& item : cases)
        EXPECT_EQ(m_send(item.DeviceCode, item.Text), item.Result) << item.Answer;
    // The Ready text plus one answer per command; the answers arrive through OnStatus on Init's
    // thread, so index i + 1 skips Ready.
    ASSERT_TRUE(m_recorder.WaitUntilStatusCount(1 + std::size(cases)));

    const auto statuses = m_recorder.Statuses();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& status = statuses[i + 1];
        EXPECT_EQ(status.Text, cases[i].Answer);
        EXPECT_EQ(status.Show, cases[i].Show) << status.Text;
        EXPECT_EQ(status.Thread, run->ThreadId());
    }
}

TEST_F(DorrelLibrary, RomUploadAnswersWithSizeAndChecksum)
{
    QTemporaryDir dir;
    const std::string rom = dir.filePath("receiver.rom").toStdString();
    const std::string empty = dir.filePath("empty.rom").toStdString();
    const std::string missing = dir.filePath("missing.rom").toStdString();
    {
        // Nine bytes for the checksum case, and an empty file beside it.
        const int fd = open(rom.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        WriteAll(fd, "123456789");
        close(fd);
        close(open(empty.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    }
    TPty pty;
    auto run = StartOn(pty);
    EXPECT_EQ(m_send(DORREL_ROM_UPLOAD, rom.c_str()), DORREL_OK);
    EXPECT_EQ(m_send(DORREL_ROM_UPLOAD, missing.c_str()), DORREL_ERR_FILE);
    EXPECT_EQ(m_send(DORREL_ROM_UPLOAD, empty.c_str()), DORREL_ERR_FILE);
    EXPECT_EQ(m_send(DORREL_ROM_UPLOAD, dir.path().toStdString().c_str()), DORREL_ERR_FILE);
    EXPECT_EQ(m_send(DORREL_ROM_UPLOAD, ""), DORREL_ERR_FILE);
    // The Ready text plus the five upload answers.
    ASSERT_TRUE(m_recorder.WaitUntilStatusCount(6));

    const auto statuses = m_recorder.Statuses();
    // 0xCBF43926 is the CRC-32 check value of "123456789".
    EXPECT_EQ(statuses[1].Text, "ROM file \"" + rom + "\" uploaded: 9 bytes, CRC-32 CBF43926");
    EXPECT_EQ(statuses[1].Show, 0);
    EXPECT_EQ(statuses[2].Text,
              "ROM upload of \"" + missing + "\" failed: No such file or directory");
    EXPECT_EQ(statuses[3].Text, "ROM upload of \"" + empty + "\" failed: the file is empty");
    EXPECT_EQ(statuses[4].Text,
              "ROM upload of \"" + dir.path().toStdString() + "\" failed: not a file");
    EXPECT_EQ(statuses[5].Text, "ROM upload of \"\" failed: no file given");
    // Every failed upload is shown, while the success goes to the status line only.
    for (int i = 2; i <= 5; ++i)
        EXPECT_EQ(statuses[i].Show, 1) << statuses[i].Text;
}

TEST_F(DorrelLibrary, SendWithoutReceiverFailsAndAnEarlyStopEndsTheNextInit)
{
    // Before any Init, every command returns DORREL_ERR_NOT_OPEN, even the unknown code 99, while
    // a stop is still accepted.
    EXPECT_EQ(m_send(DORREL_CHANNEL_1, "f152837500\r\n"), DORREL_ERR_NOT_OPEN);
    EXPECT_EQ(m_send(DORREL_ROM_UPLOAD, "/tmp/x.rom"), DORREL_ERR_NOT_OPEN);
    EXPECT_EQ(m_send(99, "anything"), DORREL_ERR_NOT_OPEN);

    // A stop that comes before Init began (the device thread was told to stop between its
    // check and its call) must not leave Init running for ever.
    EXPECT_EQ(m_send(DORREL_STOP, ""), DORREL_OK);
    TPty pty;
    TInitRun early(m_init, m_send, pty.Port());
    // Init returns DORREL_OK at once without opening the port or reporting anything.
    EXPECT_EQ(early.Result(), DORREL_OK);
    EXPECT_TRUE(m_recorder.Statuses().empty()) << "the port was not even opened";

    // The second Init reaches Ready, so the early stop ended only the first one.
    TInitRun next(m_init, m_send, pty.Port());
    ASSERT_TRUE(m_recorder.WaitForStatus(Ready)) << "the early stop counts once only";
}

TEST_F(DorrelLibrary, MissingOrUnusablePortsFailWithAShownText)
{
    QTemporaryDir dir;
    const std::string file = dir.filePath("plain.txt").toStdString();
    close(open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    const struct {
        std::string Port;
        std::string Text;
    } cases[] = {
        {"", "No port given"},
        {":", "No port given"},
        {"COM0:", "Port \"COM0\" is not a valid port name"},
        {"COM-1:", "Port \"COM-1\" is not a valid port name"},
        {"COM99:", "Cannot open port \"/dev/ttyS98\": No such file or directory"},
        {"\\\\.\\COM99:", "Cannot open port \"/dev/ttyS98\": No such file or directory"},
        {"/nonexistent/tty:", "Cannot open port \"/nonexistent/tty\": No such file or directory"},
        {file + ":", "Port \"" + file + "\" is not a serial device, pty or FIFO"},
        {"/dev/null:", "Port \"/dev/null\" is not a serial device, pty or FIFO"},
    };
    // With no pause after a failure, each Init returns DORREL_ERR_PORT at once.
    TEnvironment noPause("DORREL_RETRY_MS", "0");
    for (const auto& item : cases) {
        TInitRun run(m_init, m_send, item.Port);
        EXPECT_EQ(run.Result(), DORREL_ERR_PORT) << item.Port;
    }
    const auto statuses = m_recorder.Statuses();
    ASSERT_EQ(statuses.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(statuses[i].Text, cases[i].Text);
        // Both spellings of COM99 fail alike: the second is not shown again.
        EXPECT_EQ(statuses[i].Show, i == 5 || i == 1 ? 0 : 1) << statuses[i].Text;
    }
}

TEST_F(DorrelLibrary, RepeatedFailureIsShownOnceAndThePauseEndsOnStop)
{
    // A pause of 600000 ms, ten minutes, is far beyond WaitLimit, so Result returning in time
    // shows that the stop cut the pause short.
    TEnvironment longPause("DORREL_RETRY_MS", "600000");
    for (int attempt = 1; attempt <= 2; ++attempt) {
        TInitRun run(m_init, m_send, "/nonexistent/tty:");
        ASSERT_TRUE(
            m_recorder.WaitForStatus("Cannot open port", static_cast<std::size_t>(attempt)));
        // During the pause after the failure there is no receiver to command.
        EXPECT_EQ(m_send(DORREL_CHANNEL_1, "f1\r\n"), DORREL_ERR_NOT_OPEN);
        EXPECT_EQ(m_send(DORREL_STOP, ""), DORREL_OK);
        EXPECT_EQ(run.Result(), DORREL_ERR_PORT) << "the stop cuts the pause short";
    }
    const auto failures = m_recorder.StatusesStartingWith("Cannot open port");
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0].Show, 1);
    // The second attempt is a new Init, yet the repeated text is not shown again, so the last
    // failure is remembered from one Init to the next.
    EXPECT_EQ(failures[1].Show, 0) << "the same failure again goes to the status line only";
}

TEST_F(DorrelLibrary, OneInitAtATimeAndCallbacksAreRequired)
{
    TPty pty;
    auto run = StartOn(pty);
    // A second Init on the test thread is refused while the first runs and reports it through
    // OnStatus.
    EXPECT_EQ(m_init(pty.Port().c_str(), 57600, &TRecorder::OnMessage, &TRecorder::OnStatus),
              DORREL_ERR_BUSY);
    EXPECT_EQ(m_recorder.StatusesStartingWith("The receiver is open already").size(), 1u);
    // A null callback gives DORREL_ERR_ARGUMENT even while another run is active.
    EXPECT_EQ(m_init(pty.Port().c_str(), 57600, nullptr, &TRecorder::OnStatus),
              DORREL_ERR_ARGUMENT);
    EXPECT_EQ(m_init(pty.Port().c_str(), 57600, &TRecorder::OnMessage, nullptr),
              DORREL_ERR_ARGUMENT);
    // The refused calls left the first run working.
    pty.Write("128\t1\t0\t1200\tid\t1\tstill running\n");
    EXPECT_TRUE(m_recorder.WaitForPages(1));
}

TEST_F(DorrelLibrary, CallbacksMayCallSend)
{
    // The busy text from the refused second Init sets channel 1's protocol, and that command's
    // answer sends the stop, so Init ends only if Send works from inside a status callback.
    m_recorder.StatusHook = [this](const std::string& text) {
        if (text == "The receiver is open already") {
            EXPECT_EQ(m_send(DORREL_CHANNEL_1, "p2\r\n"), DORREL_OK);
        } else if (text == "Channel 1 protocol set to 2") {
            EXPECT_EQ(m_send(DORREL_STOP, ""), DORREL_OK);
        }
    };
    TPty pty;
    auto run = StartOn(pty);
    EXPECT_EQ(m_init(pty.Port().c_str(), 57600, &TRecorder::OnMessage, &TRecorder::OnStatus),
              DORREL_ERR_BUSY);
    EXPECT_EQ(run->Result(), DORREL_OK) << "the stop sent from the status callback ends Init";
}

TEST_F(DorrelLibrary, ClosedPtyEndsInitWithAShownText)
{
    TPty pty;
    auto run = StartOn(pty);
    // Closing the master hangs up the slave that Init reads, which ends Init with DORREL_ERR_PORT
    // and one shown text.
    pty.CloseMaster();
    EXPECT_EQ(run->Result(), DORREL_ERR_PORT);
    const auto lost = m_recorder.StatusesStartingWith("Receiver lost its port: ");
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0].Show, 1);
}

TEST_F(DorrelLibrary, PagesKeepTheirOrderWhileCommandsArrive)
{
    constexpr int Pages = 2000;
    constexpr int Commands = 200;
    TPty pty;
    auto run = StartOn(pty);
    // Pages are written on this thread while the test thread sends commands, so the reading loop
    // handles both at once.
    std::thread writer([&] {
        for (int i = 0; i < Pages; ++i)
            pty.Write("129\t" + std::to_string(i) + "\t1\t1200\tid\t1\tload\n");
    });
    for (int i = 0; i < Commands; ++i)
        EXPECT_EQ(m_send(DORREL_CHANNEL_1 + i % 4, ("f" + std::to_string(i) + "\r\n").c_str()),
                  DORREL_OK);
    writer.join();
    ASSERT_TRUE(m_recorder.WaitForPages(Pages));
    // Every answer to a frequency command starts with "Channel ", so this waits for all 200.
    ASSERT_TRUE(m_recorder.WaitForStatus("Channel ", Commands));

    const auto pages = m_recorder.Pages();
    ASSERT_EQ(pages.size(), static_cast<std::size_t>(Pages));
    // The capcodes must come back as 0, 1, 2 and so on, in the order written.
    for (int i = 0; i < Pages; ++i)
        ASSERT_EQ(pages[i].Capcode, i);
    EXPECT_EQ(m_send(DORREL_STOP, ""), DORREL_OK);
    EXPECT_EQ(run->Result(), DORREL_OK);
}

} // namespace
