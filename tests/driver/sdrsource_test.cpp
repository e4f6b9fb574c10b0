// The dongle sources of the receiver driver, loaded as the program loads it: "iq:" on a
// generated cu8 file and "rtltcp:" against the stand-in server serving it. The channels'
// frequencies come as f commands when the receiver is ready, as the program sends them; a new
// frequency retunes the server live, and a set too wide is refused.

#include "dorrel.h"
#include "radio/iqgenerator.h"
#include "radio/pocsaggen.h"
#include "support/simserver.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <dlfcn.h>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tarvex;
using namespace std::chrono_literals;

constexpr double kRate = 1024000.0;
constexpr double kCenter = 153000000.0;
constexpr double kFrequencies[2] = {152850000.0, 153100000.0};
const std::string kTexts[2] = {"Fire at station 7", "Flood in the north tunnel"};

// Runs Init of the built library on a thread; records pages and status texts and sends the
// channels' frequencies once the receiver is ready.
class TSdrDriverRun {
public:
    TSdrDriverRun()
    {
        Current = this;
        m_library = dlopen(TARVEX_BINARY_DIR "/bin/" DORREL_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
        m_init = reinterpret_cast<TDorrelInitProc>(dlsym(m_library, DORREL_INIT_ROUTINE));
        m_send = reinterpret_cast<TDorrelSendProc>(dlsym(m_library, DORREL_SEND_ROUTINE));
    }
    ~TSdrDriverRun()
    {
        // A stop request after Init has returned would be kept for the next Init.
        if (m_thread.joinable() && !m_returned)
            m_send(DORREL_STOP, "");
        if (m_thread.joinable())
            m_thread.join();
        if (m_library != nullptr)
            dlclose(m_library);
        Current = nullptr;
    }

    bool Loaded() const { return m_init != nullptr && m_send != nullptr; }
    void Start(const std::string& port, std::vector<std::pair<int, std::string>> onReady)
    {
        m_onReady = std::move(onReady);
        m_thread = std::thread([this, port] {
            m_init(port.c_str(), 0, OnPage, OnStatus);
            m_returned = true;
        });
    }
    int32_t Send(int32_t code, const char* text) { return m_send(code, text); }
    // Init ends by itself after a failure to open.
    void Join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

    // Waits until the check holds on the pages and texts; false after 30 s.
    bool WaitFor(const std::function<bool()>& check)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 30s, check);
    }
    bool HasStatus(const std::string& start)
    {
        for (const auto& [show, text] : Statuses)
            if (text.rfind(start, 0) == 0)
                return true;
        return false;
    }

    std::mutex m_mutex;
    std::vector<std::pair<int, std::string>> Pages;     // channel code and text; m_mutex
    std::vector<std::pair<bool, std::string>> Statuses; // m_mutex

private:
    static void OnPage(int32_t channelCode, int32_t, int32_t, int32_t, const char*, const char*,
                       const char* text)
    {
        std::lock_guard lock(Current->m_mutex);
        Current->Pages.push_back({channelCode, text});
        Current->m_changed.notify_all();
    }
    static void OnStatus(int32_t show, const char* text)
    {
        const std::string status = text;
        if (status.rfind("Receiver ready on", 0) == 0)
            for (const auto& [code, command] : Current->m_onReady)
                Current->m_send(code, command.c_str());
        std::lock_guard lock(Current->m_mutex);
        Current->Statuses.push_back({(show & 0xFF) != 0, status});
        Current->m_changed.notify_all();
    }

    static inline TSdrDriverRun* Current = nullptr;
    void* m_library = nullptr;
    TDorrelInitProc m_init = nullptr;
    TDorrelSendProc m_send = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_returned{false};
    std::condition_variable m_changed;
    std::vector<std::pair<int, std::string>> m_onReady;
};

class SdrSource : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_file = m_dir.filePath("paging.cu8").toStdString();
        // A page on each of two channels, with transmitter offsets, at 12 dB C/N.
        const double amplitude = 0.04;
        radio::TIqGenerator generator(
            kRate, kCenter, radio::TIqGenerator::NoiseForCarrierToNoise(amplitude, 12.0, kRate),
            21);
        for (int c = 0; c < 2; ++c) {
            const radio::TPocsagMessage message{uint32_t(200000 + c), 3, radio::TPocsagKind::Alpha,
                                                kTexts[c]};
            generator.AddChannel({kFrequencies[c],
                                  c == 0 ? 2000.0 : -2500.0,
                                  amplitude,
                                  4500.0,
                                  {{0.3, 1200, radio::TPocsagGenerator::Bits({&message, 1})}}});
        }
        std::vector<uint8_t> bytes(std::size_t(kRate * 1.5) * 2);
        generator.Process(bytes);
        std::ofstream(m_file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    static std::vector<std::pair<int, std::string>> ChannelCommands()
    {
        return {{128, "p1\r\n"},
                {128, "f" + std::to_string(int64_t(kFrequencies[0])) + "\r\n"},
                {129, "p1\r\n"},
                {129, "f" + std::to_string(int64_t(kFrequencies[1])) + "\r\n"}};
    }

    static void ExpectBothPages(TSdrDriverRun& run)
    {
        ASSERT_TRUE(run.WaitFor([&] { return run.Pages.size() >= 2; }));
        std::lock_guard lock(run.m_mutex);
        ASSERT_EQ(run.Pages.size(), 2u);
        for (const auto& [code, text] : run.Pages)
            EXPECT_EQ(text, kTexts[code - 128]) << code;
    }

    QTemporaryDir m_dir;
    std::string m_file;
};

TEST_F(SdrSource, IqFileDecodesTheChannelsTheCommandsSet)
{
    TSdrDriverRun run;
    ASSERT_TRUE(run.Loaded());
    run.Start("iq:" + m_file + ";SdrSampleRate=1024000;SdrCenter=153000000", ChannelCommands());
    ExpectBothPages(run);
    ASSERT_TRUE(run.WaitFor([&] { return run.HasStatus("IQ input \"" + m_file + "\" ended"); }));
    std::lock_guard lock(run.m_mutex);
    EXPECT_TRUE(run.HasStatus("IQ input \"" + m_file + "\" opened: 1024000 samples/s"));
    EXPECT_TRUE(run.HasStatus("SDR: tuned to 153.000000 MHz"));
}

TEST_F(SdrSource, SettingsThatCannotBeUsedAreRefused)
{
    struct TCase {
        std::string Port;
        std::string Status;
    };
    const TCase cases[] = {
        {"iq:" + m_file + ";SdrSampleRate=1000000;SdrCenter=153000000",
         "SdrSampleRate 1000000 is not one of 1024000"},
        {"iq:" + m_file + ";SdrSampleRate=1024000", "iq:" + m_file + " needs SdrCenter"},
        {"rtltcp:localhost", "rtl_tcp address \"localhost\" is not HOST:PORT"},
    };
    for (const TCase& c : cases) {
        TSdrDriverRun run;
        ASSERT_TRUE(run.Loaded());
        ::setenv("DORREL_RETRY_MS", "0", 1);
        run.Start(c.Port, {});
        EXPECT_TRUE(run.WaitFor([&] { return run.HasStatus(c.Status); })) << c.Port;
        run.Join();
        ::unsetenv("DORREL_RETRY_MS");
    }
}

TEST_F(SdrSource, RtlTcpIsTunedForTheChannelsAndRetunedLive)
{
    test::TSimServer server("rtltcpsim", {"--file", QString::fromStdString(m_file), "--center",
                                          "153000000", "--rate", "1024000", "--realtime"});
    ASSERT_GT(server.Port(), 0);
    TSdrDriverRun run;
    ASSERT_TRUE(run.Loaded());
    run.Start("rtltcp:127.0.0.1:" + std::to_string(server.Port()) +
                  ";SdrSampleRate=1024000;SdrGain=496;SdrPpm=-3",
              ChannelCommands());
    ExpectBothPages(run);
    for (const char* line : {"COMMAND set_sample_rate 1024000", "COMMAND set_freq_correction -3",
                             "COMMAND set_agc_mode 0", "COMMAND set_gain_mode 1",
                             "COMMAND set_gain 496", "COMMAND set_freq 152975000"})
        EXPECT_FALSE(server.WaitForLine(line).isEmpty()) << line;

    // Channel 2 moves: the centre follows without a restart.
    const int from = int(server.Lines().size());
    ASSERT_EQ(run.Send(129, "f153300000\r\n"), DORREL_OK);
    EXPECT_FALSE(server.WaitForLine("COMMAND set_freq 153075000", 10000, from).isEmpty());

    // A set wider than the band is refused, with the channels and the width needed; the
    // channels keep the last set that fitted.
    ASSERT_EQ(run.Send(130, "f155000000\r\n"), DORREL_OK);
    ASSERT_TRUE(run.WaitFor([&] {
        return run.HasStatus("SDR: channels 1, 2 and 3 need 2.170 MHz of band; 1024000 "
                             "samples/s give 0.819 MHz");
    }));
    // The command's own answer may come after the planner's status.
    EXPECT_TRUE(
        run.WaitFor([&] { return run.HasStatus("Channel 3 frequency 155000000 Hz refused"); }));
}

} // namespace
