// One dongle as the four-channel receiver, on generated cu8 IQ (2-FSK POCSAG at 1200 baud,
// +-4.5 kHz deviation, transmitter offsets of +3, -3, +1.5 and 0 kHz, white Gaussian noise;
// C/N is the carrier against the noise in 12.5 kHz):
// - sdr_snr90_db: the C/N at which 90% of the pages of every channel decode;
// - sdr_reference_snr90_db: the same for a plain FM receiver per channel (the same 8 kHz
//   channel filter and quadrature discriminator, no offset correction, linearly resampled to
//   22050 Hz) piped into multimon-ng, as users build it with rtl_fm;
// - sdr_4ch_core_fraction_*: CPU seconds per second of signal for the four channels;
// - sdr_noise_false_pages: pages out of a minute of pure noise IQ.

#include "figures.h"
#include "radio/iqgenerator.h"
#include "radio/pocsaggen.h"
#include "radio/sdrdecoder.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace tarvex::radio;

constexpr double kCenter = 153.0e6;
constexpr double kFrequencies[4] = {152.65e6, 152.85e6, 153.10e6, 153.35e6};
constexpr double kOffsets[4] = {3000.0, -3000.0, 1500.0, 0.0};
constexpr double kAmplitude = 0.03;
constexpr int kPagesPerChannel = 12;

using TSent = std::set<std::pair<uint32_t, std::string>>; // capcode and text

struct TIqRecording {
    std::vector<uint8_t> Bytes;
    std::array<TSent, 4> Sent;
};

double CpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Pages on all four channels, each page its own transmission, in noise of the given C/N.
TIqRecording MakeIq(double sampleRate, double cnDb, int pages, uint64_t seed)
{
    TIqRecording iq;
    TIqGenerator generator(sampleRate, kCenter,
                           TIqGenerator::NoiseForCarrierToNoise(kAmplitude, cnDb, sampleRate),
                           seed);
    double end = 0.0;
    for (int c = 0; c < 4; ++c) {
        TIqChannelSignal signal{kFrequencies[c], kOffsets[c], kAmplitude, 4500.0, {}};
        double start = 0.05 + 0.03 * c;
        for (int i = 0; i < pages; ++i) {
            TPocsagMessage message;
            message.Capcode = uint32_t(100000 + c * 10000 + i * 37);
            message.Function = 3;
            message.Text = TPocsagGenerator::RandomAlphaText(seed * 1000 + c * 100 + i, 40);
            iq.Sent[c].insert({message.Capcode, message.Text});
            TIqBurst burst{start, 1200, TPocsagGenerator::Bits({&message, 1})};
            start += double(burst.Bits.size()) / 1200.0 + 0.1;
            signal.Bursts.push_back(std::move(burst));
        }
        end = std::max(end, start);
        generator.AddChannel(std::move(signal));
    }
    iq.Bytes.resize(std::size_t(end * sampleRate) * 2);
    generator.Process(iq.Bytes);
    return iq;
}

// The lowest share of pages decoded right on any channel.
double OwnScore(const TIqRecording& iq, double sampleRate)
{
    std::array<int, 4> right{};
    TSdrDecoder decoder(sampleRate, [&](int channel, const TDecodedPage& page) {
        right[channel] += iq.Sent[channel].count({uint32_t(page.Capcode), page.Text}) ? 1 : 0;
    });
    for (int c = 0; c < 4; ++c)
        decoder.Receiver().SetFrequency(c, kFrequencies[c]);
    decoder.Receiver().Retune(kCenter);
    decoder.Process(iq.Bytes);
    decoder.Flush();
    double lowest = 1.0;
    for (int c = 0; c < 4; ++c)
        lowest = std::min(lowest, double(right[c]) / double(iq.Sent[c].size()));
    return lowest;
}

// The plain FM audio of every channel at 22050 Hz, 16-bit, each into multimon-ng.
double ReferenceScore(const TIqRecording& iq, double sampleRate, bool invert)
{
    constexpr double kAudioRate = 22050.0;
    std::array<std::vector<int16_t>, 4> audio;
    std::array<double, 4> position{}; // resampler position in input samples
    std::array<float, 4> last{};
    TSdrReceiver receiver(sampleRate, [&](int c, std::span<const float> in) {
        const double step = receiver.AudioRate() / kAudioRate;
        // Linear interpolation between the previous block's last sample and this block.
        for (; position[c] < double(in.size()); position[c] += step) {
            const double at = position[c];
            const std::size_t i = std::size_t(at);
            const float before = i == 0 ? last[c] : in[i - 1];
            const float value = float(before + (in[i] - before) * (at - double(i)));
            audio[c].push_back(int16_t(
                std::clamp((invert ? -1.0f : 1.0f) * value * 8000.0f, -32767.0f, 32767.0f)));
        }
        position[c] -= double(in.size());
        last[c] = in.empty() ? last[c] : in.back();
    });
    for (int c = 0; c < 4; ++c) {
        receiver.SetFrequency(c, kFrequencies[c]);
    }
    receiver.Retune(kCenter);
    for (int c = 0; c < 4; ++c)
        receiver.Channel(c)->SetOffsetCorrection(false);
    receiver.Process(iq.Bytes);

    QTemporaryDir dir;
    double lowest = 1.0;
    for (int c = 0; c < 4; ++c) {
        const std::string path = dir.filePath(QString("ch%1.raw").arg(c)).toStdString();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(audio[c].data()),
                   std::streamsize(audio[c].size() * 2));
        const std::string command =
            "multimon-ng -q -t raw -a POCSAG1200 -f alpha '" + path + "' 2>/dev/null";
        std::FILE* pipe = popen(command.c_str(), "r");
        int right = 0;
        char line[4096];
        while (pipe && std::fgets(line, sizeof line, pipe)) {
            unsigned capcode = 0;
            const std::string text = line;
            const std::size_t alpha = text.find("Alpha:   ");
            if (std::sscanf(line, "POCSAG1200: Address: %u", &capcode) != 1 ||
                alpha == std::string::npos)
                continue;
            std::string message = text.substr(alpha + 9);
            const std::size_t end = message.find('<');
            message = message.substr(0, end == std::string::npos ? message.size() - 1 : end);
            right += iq.Sent[c].count({capcode, message}) ? 1 : 0;
        }
        if (pipe)
            pclose(pipe);
        lowest = std::min(lowest, double(right) / double(iq.Sent[c].size()));
    }
    return lowest;
}

// The C/N at which the score first reaches 90%, interpolated between steps of 1 dB.
double NinetyPercentPoint(const std::function<double(double)>& score, double from, double to,
                          const char* name)
{
    double previousCn = from - 1.0, previous = 0.0;
    for (double cn = from; cn <= to; cn += 1.0) {
        const double share = score(cn);
        std::printf("%s C/N %5.1f dB: %5.1f%% of pages\n", name, cn, 100.0 * share);
        if (share >= 0.9) {
            if (cn == from)
                return cn;
            return previousCn + (0.9 - previous) / (share - previous) * (cn - previousCn);
        }
        previousCn = cn;
        previous = share;
    }
    return to + 1.0;
}

void SdrSensitivity(benchmark::State& state)
{
    constexpr double kRate = 1024000.0;
    for (auto _ : state) {
        const double own = NinetyPercentPoint(
            [&](double cn) { return OwnScore(MakeIq(kRate, cn, kPagesPerChannel, 3), kRate); },
            -2.0, 12.0, "tarvex");
        tarvex::bench::ReportFigure("sdr_snr90_db", own, "dB", true);
        if (std::system("command -v multimon-ng >/dev/null 2>&1") != 0) {
            state.SkipWithError("multimon-ng is not installed (scripts/install-deps)");
            return;
        }
        // multimon-ng 1.2.0 decodes one polarity only: it is given the one it decodes.
        const TIqRecording probe = MakeIq(kRate, 20.0, 2, 5);
        const bool invert =
            ReferenceScore(probe, kRate, true) > ReferenceScore(probe, kRate, false);
        const double reference = NinetyPercentPoint(
            [&](double cn) {
                return ReferenceScore(MakeIq(kRate, cn, kPagesPerChannel, 3), kRate, invert);
            },
            2.0, 20.0, "plain FM + multimon-ng");
        tarvex::bench::ReportFigure("sdr_reference_snr90_db", reference, "dB", true);
    }
}

void SdrCoreFraction(benchmark::State& state)
{
    const double rate = double(state.range(0));
    const TIqRecording iq = MakeIq(rate, 10.0, 2, 7);
    const double seconds = double(iq.Bytes.size() / 2) / rate;
    for (auto _ : state) {
        int pages = 0;
        TSdrDecoder decoder(rate, [&](int, const TDecodedPage&) { ++pages; });
        for (int c = 0; c < 4; ++c)
            decoder.Receiver().SetFrequency(c, kFrequencies[c]);
        decoder.Receiver().Retune(kCenter);
        const double start = CpuSeconds();
        decoder.Process(iq.Bytes);
        decoder.Flush();
        const double used = CpuSeconds() - start;
        state.SetIterationTime(used);
        tarvex::bench::ReportFigure("sdr_4ch_core_fraction_" + std::to_string(int64_t(rate)),
                                    used / seconds, "core", true);
        state.counters["pages"] = pages;
    }
}

void SdrNoise(benchmark::State& state)
{
    constexpr double kRate = 2048000.0;
    for (auto _ : state) {
        TIqGenerator generator(kRate, kCenter, 0.2, 11);
        int pages = 0;
        TSdrDecoder decoder(kRate, [&](int, const TDecodedPage&) { ++pages; });
        for (int c = 0; c < 4; ++c)
            decoder.Receiver().SetFrequency(c, kFrequencies[c]);
        decoder.Receiver().Retune(kCenter);
        std::vector<uint8_t> bytes(1 << 20);
        for (double done = 0.0; done < 60.0; done += double(bytes.size() / 2) / kRate) {
            generator.Process(bytes);
            decoder.Process(bytes);
        }
        decoder.Flush();
        tarvex::bench::ReportFigure("sdr_noise_false_pages", pages, "pages/min", true);
    }
}

BENCHMARK(SdrSensitivity)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(SdrCoreFraction)
    ->Arg(2048000)
    ->Arg(1024000)
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(SdrNoise)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
