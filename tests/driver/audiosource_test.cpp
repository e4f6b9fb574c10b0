// The audio sources of the receiver driver, loaded as the program loads it: "audio:" on a file
// and on standard input's kin, and "pulse:" against a PulseAudio server the test starts with a
// null sink, playing generated POCSAG audio into it. Also tarvex-decode on the same audio.

#include "dorrel.h"
#include "radio/flexgen.h"
#include "radio/pocsaggen.h"
#include "support/childprocess.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tarvex;
using namespace std::chrono_literals;

// Bound on every wait for pages, statuses and child processes, so a silent driver fails the test
// instead of hanging it.
constexpr auto WaitLimit = 20s;

// One call of the page callback. The C strings are copied into std::string when stored, so the
// record does not depend on the driver's buffers once the callback returns.
struct TPageLine {
    int32_t ChannelCode;
    int32_t Capcode;
    int32_t Level;
    int32_t Baud;
    std::string Id;
    std::string Protocol;
    std::string Text;
};

// Runs Init of the built library on a thread and records what the callbacks deliver.
class TDriverRun {
public:
    // Sets Current first, because the static callbacks get no context pointer and reach the run
    // only through it; one TDriverRun may exist at a time. RTLD_NOW resolves the library's symbols
    // at load, and Loaded reports whether both entry points were found.
    TDriverRun()
    {
        Current = this;
        m_library = dlopen(TARVEX_BINARY_DIR "/bin/" DORREL_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
        m_init = reinterpret_cast<TDorrelInitProc>(dlsym(m_library, DORREL_INIT_ROUTINE));
        m_send = reinterpret_cast<TDorrelSendProc>(dlsym(m_library, DORREL_SEND_ROUTINE));
    }
    // Stops and joins Init's thread before dlclose, so no thread is still in the library's code
    // when it is unloaded.
    ~TDriverRun()
    {
        Stop();
        if (m_library != nullptr)
            dlclose(m_library);
        Current = nullptr;
    }

    bool Loaded() const { return m_init != nullptr && m_send != nullptr; }

    // Init runs on its own thread until the receiver ends. Its return value lands in m_result, to
    // be read through Result after Stop or Join. The port is captured by value, so the thread
    // keeps its own copy.
    void Start(const std::string& port)
    {
        m_thread =
            std::thread([this, port] { m_result = m_init(port.c_str(), 0, OnPage, OnStatus); });
    }
    // Does nothing when no thread is running or it was already joined. Otherwise it sends
    // DORREL_STOP and waits, so Result is final afterwards.
    void Stop()
    {
        if (!m_thread.joinable())
            return;
        m_send(DORREL_STOP, "");
        m_thread.join();
    }
    // Init ends by itself (a failure to open with no pause): no stop request that would be
    // kept for the next Init.
    void Join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    int32_t Send(int32_t code, const char* text) { return m_send(code, text); }
    int32_t Result() const { return m_result; }

    // Waits under m_mutex until at least count pages have arrived, rechecking after each notify.
    // Returns false when WaitLimit passes first.
    bool WaitForPages(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, WaitLimit, [&] { return m_pages.size() >= count; });
    }
    // Statuses received before the call match as well, so a status that arrived early is not
    // missed.
    bool WaitForStatus(const std::string& prefix)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, WaitLimit, [&] { return HasLocked(prefix); });
    }
    // Returns a copy taken under the lock, so callers can iterate while the driver thread keeps
    // appending.
    std::vector<TPageLine> Pages()
    {
        std::lock_guard lock(m_mutex);
        return m_pages;
    }
    std::vector<std::string> Statuses()
    {
        std::lock_guard lock(m_mutex);
        return m_statuses;
    }
    // Each status ends in a newline, so a search can match a whole status line, as the summary
    // checks do.
    std::string AllStatuses()
    {
        std::string all;
        for (const std::string& text : Statuses())
            all += text + "\n";
        return all;
    }

private:
    // Called from the WaitForStatus predicate, which runs with m_mutex held.
    bool HasLocked(const std::string& prefix) const
    {
        for (const std::string& text : m_statuses)
            if (text.starts_with(prefix))
                return true;
        return false;
    }
    // Runs on Init's thread. It appends under the lock and notifies after releasing it, so the
    // woken waiter can take the lock at once.
    static void OnPage(int32_t channelCode, int32_t capcode, int32_t level, int32_t baud,
                       const char* id, const char* protocol, const char* text)
    {
        {
            std::lock_guard lock(Current->m_mutex);
            Current->m_pages.push_back({channelCode, capcode, level, baud, id, protocol, text});
        }
        Current->m_changed.notify_all();
    }
    static void OnStatus(int32_t, const char* text)
    {
        {
            std::lock_guard lock(Current->m_mutex);
            Current->m_statuses.emplace_back(text);
        }
        Current->m_changed.notify_all();
    }

    static inline TDriverRun* Current = nullptr;
    void* m_library = nullptr;
    TDorrelInitProc m_init = nullptr;
    TDorrelSendProc m_send = nullptr;
    std::thread m_thread;
    // Holds 1 until Init's return value replaces it.
    int32_t m_result = 1;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<TPageLine> m_pages;
    std::vector<std::string> m_statuses;
};

// Capcode, function, kind and text of each POCSAG page. The '~' in the third text comes out as
// "Straße" when the channel's charset is german and stays unchanged otherwise, as the tests below
// expect.
const std::vector<radio::TPocsagMessage> kMessages = {
    {1234567, 3, radio::TPocsagKind::Alpha, "FIRE AT STATION 7"},
    {7654, 0, radio::TPocsagKind::Numeric, "0800 555-0100"},
    {99, 2, radio::TPocsagKind::Alpha, "Stra~e"},
};

QByteArray Bytes(const std::vector<float>& samples)
{
    QByteArray bytes;
    for (const float x : samples) {
        const auto sample = static_cast<int16_t>(x);
        bytes.append(static_cast<char>(sample & 0xFF));
        bytes.append(static_cast<char>((sample >> 8) & 0xFF));
    }
    return bytes;
}

QByteArray Audio(double rate)
{
    radio::TPocsagSignal signal;
    signal.SampleRate = rate;
    signal.Amplitude = 9000;
    signal.NoiseSigma = 900;
    signal.Inverted = true;
    return Bytes(radio::TPocsagGenerator::Audio(kMessages, signal));
}

// FLEX at 1600/2 after the POCSAG pages: a short and two long capcodes, one beyond 32 bits,
// and a secure message.
QByteArray AudioWithFlex()
{
    // Only frames[1] carries messages. Its cycle 4 and frame 21 reappear in the expected id as
    // "04.021".
    std::vector<radio::TFlexFrame> frames(2);
    frames[1].Cycle = 4;
    frames[1].Frame = 21;
    frames[1].Messages = {{1234, radio::TFlexKind::Alpha, "FLEX short"},
                          {2000000000, radio::TFlexKind::Alpha, "FLEX long"},
                          {3000000000, radio::TFlexKind::Alpha, "FLEX beyond 32 bits"},
                          {4321, radio::TFlexKind::Secure, "secret"}};
    radio::TFlexSignal signal;
    signal.Amplitude = 9000;
    signal.NoiseSigma = 900;
    return Audio(22050) +
           Bytes(radio::TFlexGenerator::Audio(radio::TFlexSpeed::F1600_2, frames, signal));
}

// Pages must arrive in the order of kMessages, all at 1200 baud on protocol "1", with the function
// as the level. The third text is passed in because it depends on the charset.
void ExpectMessages(const std::vector<TPageLine>& pages, int32_t channelCode, const char* straße)
{
    ASSERT_EQ(pages.size(), kMessages.size());
    for (std::size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(pages[i].ChannelCode, channelCode);
        EXPECT_EQ(pages[i].Capcode, static_cast<int32_t>(kMessages[i].Capcode));
        EXPECT_EQ(pages[i].Level, kMessages[i].Function);
        EXPECT_EQ(pages[i].Baud, 1200);
        EXPECT_EQ(pages[i].Protocol, "1");
    }
    EXPECT_EQ(pages[0].Id, "Alpha");
    EXPECT_EQ(pages[0].Text, "FIRE AT STATION 7");
    EXPECT_EQ(pages[1].Id, "Numeric");
    EXPECT_EQ(pages[1].Text, "0800 555-0100");
    EXPECT_EQ(pages[2].Text, straße);
}

TEST(AudioSource, DecodesAFileOntoItsChannelAndStaysOpen)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("pages.raw");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Audio(48000));
    file.close();

    TDriverRun run;
    ASSERT_TRUE(run.Loaded());
    // AudioChannel=2 routes the pages to DORREL_CHANNEL_2, and Charset2=german sets that channel's
    // charset, which is why ExpectMessages gets "Straße" here.
    run.Start("audio:" + path.toStdString() + ";AudioRate=48000;AudioChannel=2;Charset2=german:");
    // The end of the input does not end the receiver: commands are still answered below, and Stop
    // is still needed.
    ASSERT_TRUE(run.WaitForStatus("Audio input \"" + path.toStdString() + "\" ended after "))
        << run.AllStatuses();
    ExpectMessages(run.Pages(), DORREL_CHANNEL_2, "Straße");
    // A command for channel 3 is accepted with DORREL_OK but only reported as ignored, because the
    // file feeds channel 2.
    EXPECT_EQ(run.Send(DORREL_CHANNEL_3, "f153350000\r\n"), DORREL_OK);
    EXPECT_EQ(run.Send(DORREL_CHANNEL_2, "p1\r\n"), DORREL_OK);
    ASSERT_TRUE(run.WaitForStatus("Channel 2 protocol set to 1")) << run.AllStatuses();
    run.Stop();
    EXPECT_EQ(run.Result(), DORREL_OK);
    const std::vector<std::string> statuses = run.Statuses();
    const std::vector<std::string> expected = {
        "Audio input \"" + path.toStdString() +
            "\" opened: 48000 Hz, 16-bit mono, feeding channel 2",
        "Receiver ready on \"audio:" + path.toStdString() + "\"",
        "Channel 3 command ignored: audio:" + path.toStdString() + " feeds channel 2",
        "Channel 2 protocol set to 1",
        "Audio level on channel 2: peak ",
        "Receiver stopped"};
    // Each expected status must start some status line, in this order, with other lines allowed
    // between them. The audio level line is matched only by its prefix.
    std::size_t next = 0;
    for (const std::string& text : statuses)
        if (next < expected.size() && text.starts_with(expected[next]))
            ++next;
    EXPECT_EQ(next, expected.size()) << run.AllStatuses();
    // The summary is searched together with its trailing newline, so extra text after it fails the
    // check.
    EXPECT_NE(run.AllStatuses().find(
                  "3 pages, 0 corrected code words, 0 damaged pages; POCSAG 3, FLEX 0; 0 FLEX "
                  "messages not shown (secure or unknown type)\n"),
              std::string::npos)
        << run.AllStatuses();
}

TEST(AudioSource, CountsPagesByProtocolAndKeepsLongCapcodesWhole)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("pages.raw");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(AudioWithFlex());
    file.close();

    TDriverRun run;
    ASSERT_TRUE(run.Loaded());
    run.Start("audio:" + path.toStdString() + ";AudioRate=22050:");
    ASSERT_TRUE(run.WaitForStatus("Audio input \"" + path.toStdString() + "\" ended after "))
        << run.AllStatuses();
    run.Stop();
    const std::vector<TPageLine> pages = run.Pages();
    // Five pages: three POCSAG pages and the short and long FLEX ones. The secure message and
    // capcode 3000000000, which is above 2147483647, are not passed on.
    ASSERT_EQ(pages.size(), 5u);
    // The capcode beyond 32 bits is not cut to fit the receiver's: that page is counted.
    EXPECT_EQ(pages[3].Capcode, 1234);
    EXPECT_EQ(pages[3].Protocol, "2");
    EXPECT_EQ(pages[3].Id, "1600/2/A 04.021");
    EXPECT_EQ(pages[4].Capcode, 2000000000);
    EXPECT_EQ(pages[4].Text, "FLEX long");
    // The counts add up: 6 pages = 3 POCSAG + 3 FLEX, of which 6 − 1 = 5 reached the callback. The
    // secure message is counted apart as not shown.
    EXPECT_NE(run.AllStatuses().find("6 pages, 0 corrected code words, 0 damaged pages; POCSAG "
                                     "3, FLEX 3; 1 FLEX message not shown (secure or unknown "
                                     "type); 1 page to capcodes above 2147483647 not passed on\n"),
              std::string::npos)
        << run.AllStatuses();
}

TEST(AudioSource, RefusesBadSettings)
{
    struct TCase {
        std::string Port;
        std::string Failure;
    } cases[] = {
        {"audio:/tmp;AudioRate=22050", "Audio input \"/tmp\" is not a file or FIFO"},
        {"audio:-;AudioRate=300", "AudioRate \"300\" is not a number from 8000 to 192000"},
        {"audio:-;AudioChannel=5", "AudioChannel \"5\" is not a number from 1 to 4"},
        {"audio:", "No audio input given (audio:PATH, or audio:- for standard input)"},
    };
    // A retry pause of 0 lets Init return on the failure to open, which Join below waits for. The
    // variable is removed once all cases have run.
    setenv("DORREL_RETRY_MS", "0", 1);
    // Each case builds a fresh run, which resets Current for the callbacks. The cases are a
    // directory as input, a rate of 300 (below 8000), channel 5 (above 4) and no path at all.
    for (const TCase& c : cases) {
        TDriverRun run;
        ASSERT_TRUE(run.Loaded());
        run.Start(c.Port);
        run.Join();
        // After Join every status has arrived, so the wait only decides whether the failure text
        // is among them.
        EXPECT_TRUE(run.WaitForStatus(c.Failure)) << c.Port << "\n" << run.AllStatuses();
        EXPECT_EQ(run.Result(), DORREL_ERR_PORT);
    }
    unsetenv("DORREL_RETRY_MS");
}

TEST(AudioSource, TarvexDecodePrintsTheReceiversLines)
{
    test::TChildProcess decode;
    // --channel 4 shows up as channel code 131 in the first column, since channels 1 to 4 are
    // codes 128 to 131. The columns follow the page callback's order: channel code, capcode,
    // level, baud, id, protocol, text.
    ASSERT_TRUE(decode.Start(TARVEX_BINARY_DIR "/bin/tarvex-decode",
                             {"--rate", "16000", "--channel", "4", "--charset", "german", "-"}));
    ASSERT_TRUE(decode.Write(Audio(16000)));
    decode.CloseInput();
    ASSERT_TRUE(decode.WaitForFinished(QDeadlineTimer(WaitLimit)));
    EXPECT_EQ(decode.ExitCode(), 0);
    EXPECT_EQ(decode.TakeOutput(), "131\t1234567\t3\t1200\tAlpha\t1\tFIRE AT STATION 7\n"
                                   "131\t7654\t0\t1200\tNumeric\t1\t0800 555-0100\n"
                                   "131\t99\t2\t1200\tAlpha\t1\tStraße\n");

    // FLEX beside POCSAG, long capcodes printed whole; the secure message is not shown.
    test::TChildProcess flex;
    // Without options, channel code 128 is used and no charset applies, so the third text keeps
    // its '~'.
    ASSERT_TRUE(flex.Start(TARVEX_BINARY_DIR "/bin/tarvex-decode", {"-"}));
    ASSERT_TRUE(flex.Write(AudioWithFlex()));
    flex.CloseInput();
    ASSERT_TRUE(flex.WaitForFinished(QDeadlineTimer(WaitLimit)));
    EXPECT_EQ(flex.ExitCode(), 0);
    // The decoder prints capcode 3000000000 whole, unlike the driver, and the secure message gives
    // no line.
    EXPECT_EQ(flex.TakeOutput(), "128\t1234567\t3\t1200\tAlpha\t1\tFIRE AT STATION 7\n"
                                 "128\t7654\t0\t1200\tNumeric\t1\t0800 555-0100\n"
                                 "128\t99\t2\t1200\tAlpha\t1\tStra~e\n"
                                 "128\t1234\t0\t1600\t1600/2/A 04.021\t2\tFLEX short\n"
                                 "128\t2000000000\t0\t1600\t1600/2/A 04.021\t2\tFLEX long\n"
                                 "128\t3000000000\t0\t1600\t1600/2/A 04.021\t2\tFLEX "
                                 "beyond 32 bits\n");

    // A rate of 1 and a missing file: each must exit nonzero without printing a page.
    for (const QStringList& arguments :
         {QStringList{"--rate", "1", "-"}, QStringList{"/nonexistent/audio.raw"}}) {
        test::TChildProcess bad;
        ASSERT_TRUE(bad.Start(TARVEX_BINARY_DIR "/bin/tarvex-decode", arguments));
        ASSERT_TRUE(bad.WaitForFinished(QDeadlineTimer(WaitLimit)));
        EXPECT_NE(bad.ExitCode(), 0) << arguments.join(' ').toStdString();
        EXPECT_TRUE(bad.TakeOutput().isEmpty());
    }
}

// A PulseAudio server of the test's own, on a socket in a temporary folder, with a null sink
// whose monitor the driver records from.
class TPulseServer {
public:
    // HOME and XDG_RUNTIME_DIR point into the temporary folder, so the server keeps its state
    // there. -n skips the default startup script, so only the null sink and the anonymous socket
    // are loaded.
    TPulseServer()
    {
        const QString dir = m_folder.path();
        m_socket = dir + "/native";
        m_server.Start(
            "env", {"HOME=" + dir, "XDG_RUNTIME_DIR=" + dir, "pulseaudio", "-n", "--daemonize=no",
                    "--exit-idle-time=-1", "--use-pid-file=no", "--log-target=stderr",
                    "--log-level=0", "-L", "module-null-sink sink_name=tarvex_null", "-L",
                    "module-native-protocol-unix socket=" + m_socket + " auth-anonymous=1"});
        // Ready when a client gets an answer; each try waits for pactl to end.
        for (int attempt = 0; attempt < 100 && !m_ready; ++attempt) {
            // At most 100 probes, each given 5000 ms to finish and spaced 50 ms apart after a
            // failure. Ready stays false if none succeeds.
            test::TChildProcess probe;
            probe.Start("env", {"PULSE_SERVER=unix:" + m_socket, "pactl", "info"});
            probe.WaitForFinished(QDeadlineTimer(5000));
            m_ready = probe.ExitCode() == 0;
            if (!m_ready)
                std::this_thread::sleep_for(50ms); // the server is still starting: retry
        }
    }
    bool Ready() const { return m_ready; }
    QString Server() const { return "unix:" + m_socket; }

private:
    // Declared first, so the folder holding the socket is destroyed last, after m_server.
    QTemporaryDir m_folder;
    QString m_socket;
    test::TChildProcess m_server;
    bool m_ready = false;
};

TEST(AudioSource, RecordsFromPulseAudio)
{
    TPulseServer server;
    ASSERT_TRUE(server.Ready());
    // Set before the run is created, so the library's sound client connects to this test server.
    setenv("PULSE_SERVER", server.Server().toUtf8().constData(), 1);
    TDriverRun run;
    ASSERT_TRUE(run.Loaded());
    run.Start("pulse:tarvex_null.monitor;AudioRate=22050;AudioChannel=3:");
    ASSERT_TRUE(run.WaitForStatus("Receiver ready on \"pulse:tarvex_null.monitor\""))
        << run.AllStatuses();

    // Playing starts only after the ready status, so the source is already recording from the
    // monitor when the pages are played.
    test::TChildProcess player;
    ASSERT_TRUE(player.Start("pacat", {"--playback", "--raw", "--format=s16le", "--rate=22050",
                                       "--channels=1", "--device=tarvex_null"}));
    ASSERT_TRUE(player.Write(Audio(22050)));
    player.CloseInput();
    EXPECT_TRUE(player.WaitForFinished(QDeadlineTimer(WaitLimit)));
    ASSERT_TRUE(run.WaitForPages(kMessages.size())) << run.AllStatuses();
    run.Stop();
    unsetenv("PULSE_SERVER");
    // The pages land on channel 3 because of AudioChannel=3. No charset is set, so the third text
    // stays "Stra~e".
    ExpectMessages(run.Pages(), DORREL_CHANNEL_3, "Stra~e");
    EXPECT_NE(run.AllStatuses().find("Sound source \"tarvex_null.monitor\" opened: 22050 Hz"),
              std::string::npos)
        << run.AllStatuses();
}

TEST(AudioSource, UnknownPulseSourceIsAFailureToOpen)
{
    TPulseServer server;
    ASSERT_TRUE(server.Ready());
    setenv("PULSE_SERVER", server.Server().toUtf8().constData(), 1);
    // An unknown source fails like a bad port: with no retry pause, Init returns DORREL_ERR_PORT,
    // and Join waits for that end.
    setenv("DORREL_RETRY_MS", "0", 1);
    TDriverRun run;
    run.Start("pulse:no_such_source");
    run.Join();
    EXPECT_TRUE(run.WaitForStatus("Cannot open sound source \"no_such_source\": "))
        << run.AllStatuses();
    EXPECT_EQ(run.Result(), DORREL_ERR_PORT);
    unsetenv("DORREL_RETRY_MS");
    unsetenv("PULSE_SERVER");
}

} // namespace
