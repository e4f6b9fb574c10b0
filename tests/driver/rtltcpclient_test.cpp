// The rtl_tcp protocol between the receiver's client and the stand-in server: the header, the
// commands as the server logs them, and the samples shifted as a dongle tuned elsewhere sees
// them.

#include "rtltcpclient.h"
#include "support/simserver.h"

#include "radio/cu8converter.h"
#include "radio/fmdiscriminator.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <poll.h>
#include <vector>

namespace dorrel {
namespace {

using tarvex::test::TSimServer;

constexpr double kRate = 1024000.0;
constexpr double kFileCenter = 153000000.0;
constexpr double kTone = 100000.0; // above the file's centre
// 2^20 = 1048576 samples of two bytes each, so the file holds 2 MiB, the count
// ServesTheFileShiftedByTheTuning expects to read back.
constexpr std::size_t kSamples = 1 << 20;

class RtlTcpClient : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_file = m_dir.filePath("tone.cu8");
        std::ofstream out(m_file.toStdString(), std::ios::binary);
        for (std::size_t i = 0; i < kSamples; ++i) {
            const double phase = 2.0 * std::numbers::pi * kTone / kRate * double(i);
            out.put(char(std::lround(127.5 + 100.0 * std::cos(phase))));
            out.put(char(std::lround(127.5 + 100.0 * std::sin(phase))));
        }
    }

    // The 'f', 0 format writes 153000000 and 1024000 as plain digits rather than in exponent form;
    // atEnd chooses between keeping the connection ("idle") and closing it ("close") once the file
    // is served.
    QStringList Options(const QString& atEnd) const
    {
        return {"--file",   m_file,
                "--center", QString::number(kFileCenter, 'f', 0),
                "--rate",   QString::number(kRate, 'f', 0),
                "--at-end", atEnd};
    }

    // Reads until the server closes; false on an error or after ten seconds without data.
    static bool ReadAll(TRtlTcpClient& client, std::vector<uint8_t>& bytes)
    {
        std::vector<uint8_t> buffer(65536);
        std::string error;
        for (;;) {
            // A poll result of zero (ten seconds without data) or below zero (an error) both end
            // the read as a failure.
            pollfd entry{client.Fd(), POLLIN, 0};
            if (::poll(&entry, 1, 10000) <= 0)
                return false;
            // Read gives 0 when the server closes, which is the success case, and -1 on an error;
            // any other negative count just polls again.
            const long count = client.Read(buffer, error);
            if (count == 0)
                return true;
            if (count == -1)
                return false;
            if (count > 0)
                bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + count);
        }
    }

    QTemporaryDir m_dir;
    QString m_file;
};

TEST_F(RtlTcpClient, ReadsTheHeaderAndTheServerLogsEveryCommand)
{
    // "idle" keeps the server connected after the file ends, so the commands can still be logged.
    TSimServer server("rtltcpsim", Options("idle"));
    ASSERT_GT(server.Port(), 0);
    TRtlTcpClient client;
    std::string error;
    ASSERT_TRUE(client.Connect("127.0.0.1", server.Port(), 5000, error)) << error;
    EXPECT_EQ(client.TunerType(), 5u);
    EXPECT_EQ(TRtlTcpClient::TunerName(client.TunerType()), "R820T");
    EXPECT_EQ(client.GainCount(), 29u);

    struct TCase {
        TRtlTcpClient::ECommand Command;
        int32_t Value;
        const char* Logged;
    };
    // Each command with the exact line the server logs for it.
    const TCase cases[] = {
        {TRtlTcpClient::SetSampleRate, 2048000, "COMMAND set_sample_rate 2048000"},
        {TRtlTcpClient::SetFrequencyCorrection, -12, "COMMAND set_freq_correction -12"},
        {TRtlTcpClient::SetGainMode, 1, "COMMAND set_gain_mode 1"},
        {TRtlTcpClient::SetGain, 496, "COMMAND set_gain 496"},
        {TRtlTcpClient::SetAgcMode, 0, "COMMAND set_agc_mode 0"},
        {TRtlTcpClient::SetFrequency, 153350000, "COMMAND set_freq 153350000"},
    };
    // All commands are sent before any log is checked.
    for (const TCase& c : cases)
        ASSERT_TRUE(client.Command(c.Command, c.Value, error)) << error;
    // from moves past each matched line, so the lines must appear in the order of the cases.
    int from = 0;
    for (const TCase& c : cases) {
        const QString line = server.WaitForLine(c.Logged, 10000, from);
        ASSERT_EQ(line, c.Logged);
        from = int(server.Lines().indexOf(line)) + 1;
    }
}

TEST_F(RtlTcpClient, ServesTheFileShiftedByTheTuning)
{
    // "close" makes the server drop the connection at the end of the file, which is what lets
    // ReadAll return true.
    TSimServer server("rtltcpsim", Options("close"));
    ASSERT_GT(server.Port(), 0);
    TRtlTcpClient client;
    std::string error;
    ASSERT_TRUE(client.Connect("127.0.0.1", server.Port(), 5000, error)) << error;
    // Tuned 25 kHz below the tone: the tone shows at +25 kHz.
    ASSERT_TRUE(
        client.Command(TRtlTcpClient::SetFrequency, int32_t(kFileCenter + kTone - 25000), error));
    // Waiting for the logged set_freq ensures the retune took effect before the stream is drained.
    ASSERT_FALSE(server.WaitForLine("COMMAND set_freq").isEmpty());
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadAll(client, bytes));
    EXPECT_EQ(bytes.size(), 2 * kSamples);
    ASSERT_FALSE(server.WaitForLine("END of file").isEmpty());

    // The end of the stream, long after the command, holds the shifted tone.
    std::vector<tarvex::radio::TIq> samples(4096);
    // The last 8192 bytes give the final 4096 I/Q samples.
    tarvex::radio::TCu8Converter().Process(std::span(bytes).last(2 * samples.size()), samples);
    std::vector<float> frequency(samples.size());
    tarvex::radio::TFmDiscriminator(kRate, 1.0).Process(samples, frequency);
    // The loop starts at 1 and divides by size - 1, so this is the mean of the other 4095 outputs;
    // the tuning is 153.075 MHz against a tone at 153.1 MHz, a 25 kHz difference.
    double mean = 0.0;
    for (std::size_t i = 1; i < frequency.size(); ++i)
        mean += frequency[i] / double(frequency.size() - 1);
    EXPECT_NEAR(mean, 25000.0, 50.0);
}

TEST_F(RtlTcpClient, RefusesAServerWithoutTheHeaderAndABadAddress)
{
    std::string host, error;
    int port = 0;
    EXPECT_TRUE(TRtlTcpClient::ParseAddress("192.168.1.5:1234", host, port, error));
    EXPECT_EQ(host, "192.168.1.5");
    EXPECT_EQ(port, 1234);
    // The brackets around an IPv6 host are removed.
    EXPECT_TRUE(TRtlTcpClient::ParseAddress("[::1]:7", host, port, error));
    EXPECT_EQ(host, "::1");
    // In order: no port, port 0, a port above 65535, an empty host, and a port with a non-digit.
    for (const char* bad : {"localhost", "localhost:0", "host:99999", ":1234", "host:12a"})
        EXPECT_FALSE(TRtlTcpClient::ParseAddress(bad, host, port, error)) << bad;

    // The gateway simulator speaks another protocol: no RTL0 header.
    tarvex::test::TSimServer other("ondrasim", {});
    ASSERT_GT(other.Port(), 0);
    TRtlTcpClient client;
    // Connect fails because the header never arrives within the 300 timeout.
    EXPECT_FALSE(client.Connect("127.0.0.1", other.Port(), 300, error));
}

} // namespace
} // namespace dorrel
