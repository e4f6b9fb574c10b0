// One dongle as the four-channel receiver, on generated cu8 IQ (2-FSK POCSAG at 1200 baud,
// +-4.5 kHz deviation, transmitter offsets of +3, -3, +1.5 and 0 kHz, white Gaussian noise;
// C/N is the carrier against the noise in 12.5 kHz):
// - sdr_snr90_db: the C/N at which 90% of the pages of every channel decode;
// - sdr_reference_snr90_db: the same for a plain FM receiver per channel (mixed down to the
//   channel's frequency, an 8 kHz channel filter, the quadrature discriminator, resampled to
//   22050 Hz, no offset correction) feeding multimon-ng, as users build it with rtl_fm;
// - sdr_reference_zero_offset_snr90_db: that plain receiver with every transmitter exactly on
//   its frequency, where it does its best;
// - sdr_4ch_core_fraction_*: CPU seconds per second of signal for the four channels;
// - sdr_noise_false_pages: pages out of a minute of pure noise IQ.

#include "figures.h"
#include "multimon.h"
#include "radio/cu8converter.h"
#include "radio/firdecimator.h"
#include "radio/firdesign.h"
#include "radio/fmdiscriminator.h"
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
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace tarvex::radio;

constexpr double kCenter = 153.0e6;
constexpr double kFrequencies[4] = {152.65e6, 152.85e6, 153.10e6, 153.35e6};
using TOffsets = std::array<double, 4>;
constexpr TOffsets kOffsets = {3000.0, -3000.0, 1500.0, 0.0};
constexpr TOffsets kNoOffsets = {0.0, 0.0, 0.0, 0.0};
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
TIqRecording MakeIq(double sampleRate, double cnDb, int pages, uint64_t seed,
                    const TOffsets& offsets = kOffsets)
{
    TIqRecording iq;
    TIqGenerator generator(sampleRate, kCenter,
                           TIqGenerator::NoiseForCarrierToNoise(kAmplitude, cnDb, sampleRate),
                           seed);
    double end = 0.0;
    for (int c = 0; c < 4; ++c) {
        TIqChannelSignal signal{kFrequencies[c], offsets[c], kAmplitude, 4500.0, {}};
        double start = 0.05 + 0.03 * c;
        for (int i = 0; i < pages; ++i) {
            TPocsagMessage message;
            message.Capcode = uint32_t(100000 + c * 10000 + i * 37);
            // multimon-ng 1.2.0 loses a page whose transmission ends one idle word after it,
            // as a 40-character page in frame 0 does, even without noise: the reference is to
            // measure the noise it takes, not that.
            if ((message.Capcode & 7) == 0)
                ++message.Capcode;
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

// A plain FM receiver for one channel, as users build it with rtl_fm: mixed down to the
// channel's nominal frequency and decimated to 64 kHz, the 8 kHz channel filter at 32 kHz, the
// quadrature discriminator, and an audio filter before the linear resampler to 22050 Hz. It
// knows nothing of the transmitter's offset.
class TPlainFmChannel {
public:
    static constexpr double kAudioRate = 22050.0;

    TPlainFmChannel(double sampleRate, double shiftHz)
        : m_first(LowPassTaps(21000.0 / sampleRate, 22000.0 / sampleRate, 60.0),
                  int(sampleRate / 64000.0)),
          m_channel(LowPassTaps(8000.0 / 64000.0, 3000.0 / 64000.0, 60.0), 2),
          m_audioFilter(LowPassTaps(9500.0 / 32000.0, 3000.0 / 32000.0, 60.0), 1),
          m_discriminator(32000.0, 4500.0), m_step(32000.0 / kAudioRate)
    {
        m_first.SetShift(shiftHz / sampleRate);
    }

    // Appends the 16-bit audio of the samples (at most kBlock of them).
    void Process(std::span<const TIq> in, std::vector<int16_t>& audio, float gain)
    {
        const std::size_t n1 = m_first.Process(in, m_stage1);
        const std::size_t n2 = m_channel.Process(std::span(m_stage1).first(n1), m_stage2);
        m_discriminator.Process(std::span(m_stage2).first(n2), std::span(m_demodulated).first(n2));
        // The audio filter is real: the discriminator's output goes in as the real part.
        for (std::size_t i = 0; i < n2; ++i)
            m_stage2[i] = TIq(m_demodulated[i], 0.0f);
        const std::size_t n3 = m_audioFilter.Process(std::span(m_stage2).first(n2), m_stage1);
        for (; m_position < double(n3); m_position += m_step) {
            const std::size_t i = std::size_t(m_position);
            const float before = i == 0 ? m_last : m_stage1[i - 1].real();
            const float value =
                float(before + (m_stage1[i].real() - before) * (m_position - double(i)));
            audio.push_back(int16_t(std::clamp(gain * value * 8000.0f, -32767.0f, 32767.0f)));
        }
        m_position -= double(n3);
        if (n3 > 0)
            m_last = m_stage1[n3 - 1].real();
    }

    static constexpr std::size_t kBlock = 16384;

private:
    TFirDecimator m_first;
    TFirDecimator m_channel;
    TFirDecimator m_audioFilter;
    TFmDiscriminator m_discriminator;
    double m_step;
    double m_position = 0.0; // of the resampler, in samples of the filtered audio
    float m_last = 0.0f;
    std::vector<TIq> m_stage1 = std::vector<TIq>(kBlock + 1);
    std::vector<TIq> m_stage2 = std::vector<TIq>(kBlock + 1);
    std::vector<float> m_demodulated = std::vector<float>(kBlock + 1);
};

// The share of the channel's pages that multimon-ng decodes from the audio file.
double MultimonScore(const std::string& path, const TSent& sent)
{
    int right = 0;
    for (const auto& page : tarvex::bench::MultimonPocsagPages(path, "-a POCSAG1200 -f alpha"))
        right += sent.count(page) ? 1 : 0;
    return double(right) / double(sent.size());
}

// The lowest share of pages that the plain FM receivers and multimon-ng decode on any channel.
double ReferenceScore(const TIqRecording& iq, double sampleRate, bool invert)
{
    std::vector<std::unique_ptr<TPlainFmChannel>> channels;
    for (int c = 0; c < 4; ++c)
        channels.push_back(
            std::make_unique<TPlainFmChannel>(sampleRate, kFrequencies[c] - kCenter));
    std::array<std::vector<int16_t>, 4> audio;
    const TCu8Converter converter;
    std::vector<TIq> samples(TPlainFmChannel::kBlock);
    for (std::size_t at = 0; at < iq.Bytes.size(); at += 2 * TPlainFmChannel::kBlock) {
        const std::size_t n =
            converter.Process(std::span(iq.Bytes).subspan(
                                  at, std::min(2 * TPlainFmChannel::kBlock, iq.Bytes.size() - at)),
                              samples);
        for (int c = 0; c < 4; ++c)
            channels[c]->Process(std::span(samples).first(n), audio[c], invert ? -1.0f : 1.0f);
    }
    QTemporaryDir dir;
    double lowest = 1.0;
    for (int c = 0; c < 4; ++c) {
        const std::string path = dir.filePath(QString("ch%1.raw").arg(c)).toStdString();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(audio[c].data()),
                   std::streamsize(audio[c].size() * 2));
        lowest = std::min(lowest, MultimonScore(path, iq.Sent[c]));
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
        if (!tarvex::bench::HaveMultimon()) {
            state.SkipWithError("multimon-ng is not installed (scripts/install-deps)");
            return;
        }
        // multimon-ng 1.2.0 decodes one polarity only: it is given the one it decodes.
        const TIqRecording probe = MakeIq(kRate, 20.0, 2, 5, kNoOffsets);
        const bool invert =
            ReferenceScore(probe, kRate, true) > ReferenceScore(probe, kRate, false);
        const auto referencePoint = [&](const TOffsets& offsets, const char* name) {
            return NinetyPercentPoint(
                [&](double cn) {
                    return ReferenceScore(MakeIq(kRate, cn, kPagesPerChannel, 3, offsets), kRate,
                                          invert);
                },
                2.0, 20.0, name);
        };
        tarvex::bench::ReportFigure(
            "sdr_reference_zero_offset_snr90_db",
            referencePoint(kNoOffsets, "plain FM + multimon-ng, no offsets"), "dB", true);
        const double reference = referencePoint(kOffsets, "plain FM + multimon-ng");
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
