// The built-in POCSAG decoder against multimon-ng on the same generated audio (22050 Hz, 16-bit,
// NRZ through a one-pole low-pass at 0.8 × baud, white Gaussian noise; SNR = 20·log10(A/σ)):
// the 50% points of 40-character alpha pages, the impairments at 10 dB, decoding speed with all
// three rates on, and a run of pure noise.

#include "figures.h"
#include "multimon.h"
#include "radio/audiodecoder.h"
#include "radio/noisegen.h"
#include "radio/pocsaggen.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace tarvex::radio;

// The sample rate of the generated audio, used by the built-in decoder and by the raw file given
// to multimon-ng.
constexpr double kRate = 22050;
constexpr double kAmplitude = 3000; // in 16-bit units: room for the noise of -8 dB unclipped
// Each right page adds 1/60 of the share, about 1.7%.
constexpr int kPagesPerPoint = 60;

struct TStream {
    std::vector<int16_t> Samples;
    std::set<std::pair<uint32_t, std::string>> Sent; // capcode and text of every page
};

// Pages one after another, each its own transmission, with noise in between.
TStream MakeStream(double snrDb, int pages, uint64_t seed,
                   const std::function<void(TPocsagSignal&, TPocsagMessage&)>& change = {})
{
    TStream stream;
    for (int i = 0; i < pages; ++i) {
        TPocsagMessage message;
        // Capcodes step by 2003 from a start that depends on the seed: seed 77 gives 109763, then
        // 111766, so the pages of one stream differ.
        message.Capcode = static_cast<uint32_t>(100000 + seed * 7919 % 100000 + i * 2003);
        message.Function = 3;
        message.Text = TPocsagGenerator::RandomAlphaText(seed * 1000 + i, 40);
        TPocsagSignal signal;
        signal.SampleRate = kRate;
        signal.Amplitude = kAmplitude;
        // Sigma follows from SNR = 20·log10(A/σ): at 10 dB it is 3000 × 10^-0.5 ≈ 949, and at -8
        // dB it is about 7536.
        signal.NoiseSigma = kAmplitude * std::pow(10.0, -snrDb / 20);
        signal.LeadSeconds = 0.15;
        signal.TailSeconds = 0.15;
        signal.Seed = seed * 100000 + i;
        // The optional change runs after the defaults, so it can override them, and the sent
        // record takes the changed capcode and text.
        if (change)
            change(signal, message);
        for (const float x : TPocsagGenerator::Audio(std::span(&message, 1), signal))
            stream.Samples.push_back(
                static_cast<int16_t>(std::clamp(std::lround(x), -32768l, 32767l)));
        stream.Sent.insert({message.Capcode, message.Text});
    }
    return stream;
}

std::vector<float> Floats(const std::vector<int16_t>& samples)
{
    std::vector<float> floats(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i)
        floats[i] = samples[i] / 32768.0f;
    return floats;
}

struct TScore {
    int Right = 0;
    int Wrong = 0; // pages delivered that were not sent so (damaged text or false)
};

TScore OwnScore(const TStream& stream)
{
    TScore score;
    TAudioDecoder decoder(kRate, TCharset::Ascii, [&](const TDecodedPage& page) {
        // A page counts as right only when both its capcode and its text match a sent pair
        // exactly.
        if (stream.Sent.count({static_cast<uint32_t>(page.Capcode), page.Text}))
            ++score.Right;
        else
            ++score.Wrong;
    });
    decoder.Process(Floats(stream.Samples));
    // Flush runs after the whole stream, so the score includes anything the decoder still holds.
    decoder.Flush();
    return score;
}

TScore MultimonScore(const TStream& stream, const char* decoders, bool invert)
{
    TScore score;
    QTemporaryDir folder;
    const std::string path = folder.filePath("audio.raw").toStdString();
    {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        for (int16_t sample : stream.Samples) {
            const int16_t written =
                invert ? static_cast<int16_t>(-std::max<int>(sample, -32767)) : sample;
            std::fwrite(&written, 2, 1, file);
        }
        std::fclose(file);
    }
    for (const auto& page : tarvex::bench::MultimonPocsagPages(path, decoders)) {
        if (stream.Sent.count(page))
            ++score.Right;
        else
            ++score.Wrong;
    }
    return score;
}

// The SNR where the share of right pages crosses 50%, interpolated between the points.
double FiftyPercentPoint(const std::function<TScore(const TStream&)>& score, double from, double to,
                         double step)
{
    // A negative lastShare marks that no point has been measured yet.
    double lastSnr = from, lastShare = -1;
    // The small epsilon lets the loop still reach `to` after repeated floating-point additions of
    // step.
    for (double snr = from; snr <= to + 1e-9; snr += step) {
        const TStream stream =
            MakeStream(snr, kPagesPerPoint, static_cast<uint64_t>(snr * 10 + 500));
        const double share = static_cast<double>(score(stream).Right) / kPagesPerPoint;
        std::printf("  %5.1f dB: %3.0f%%\n", snr, share * 100);
        if (share >= 0.5) {
            // If the very first point already reaches 50%, its SNR is returned without
            // interpolation.
            if (lastShare < 0)
                return snr;
            // Linear interpolation: 40% at 2.0 dB and 70% at 2.5 dB give 2.0 + 0.1 / 0.3 × 0.5 ≈
            // 2.17 dB.
            return lastSnr + (0.5 - lastShare) / (share - lastShare) * (snr - lastSnr);
        }
        lastSnr = snr;
        lastShare = share;
    }
    // A sweep that never reaches 50% reports the top of its range.
    return to;
}

void PocsagSensitivity(benchmark::State& state)
{
    for (auto _ : state) {
        std::printf("Built-in decoder, POCSAG1200, 40-character alpha pages:\n");
        const double own = FiftyPercentPoint(OwnScore, -8, 4, 0.5);
        tarvex::bench::ReportFigure("pocsag1200_snr50_db", own, "dB", true);
        if (!tarvex::bench::HaveMultimon()) {
            state.SkipWithError("multimon-ng is not installed (scripts/install-deps)");
            return;
        }
        // multimon-ng 1.2.0 takes one polarity only: it is given the one it decodes.
        const TStream probe = MakeStream(20, 10, 1);
        // Whichever polarity gives more right pages on the probe is used for the whole sweep; a
        // tie keeps the signal as sent.
        const bool invert = MultimonScore(probe, "-a POCSAG1200", true).Right >
                            MultimonScore(probe, "-a POCSAG1200", false).Right;
        std::printf("multimon-ng -a POCSAG1200 (polarity %s):\n", invert ? "inverted" : "as sent");
        const double multimon = FiftyPercentPoint(
            [invert](const TStream& s) { return MultimonScore(s, "-a POCSAG1200", invert); }, -2,
            16, 0.5);
        tarvex::bench::ReportFigure("multimon_pocsag1200_snr50_db", multimon, "dB", true);
        // A positive gain means the built-in decoder reaches 50% at a lower SNR than multimon-ng.
        tarvex::bench::ReportFigure("pocsag_gain_over_multimon_db", multimon - own, "dB");
    }
}
BENCHMARK(PocsagSensitivity)->Iterations(1)->Unit(benchmark::kSecond);

void PocsagImpairments(benchmark::State& state)
{
    struct TCase {
        const char* Name;
        std::function<void(TPocsagSignal&, TPocsagMessage&)> Change;
    } cases[] = {
        {"inverted", [](TPocsagSignal& s, TPocsagMessage&) { s.Inverted = true; }},
        {"rate_plus1", [](TPocsagSignal& s, TPocsagMessage&) { s.RateError = 0.01; }},
        {"rate_minus1", [](TPocsagSignal& s, TPocsagMessage&) { s.RateError = -0.01; }},
        {"dc_offset", [](TPocsagSignal& s, TPocsagMessage&) { s.DcOffset = s.Amplitude * 2 / 3; }},
        {"numeric",
         [](TPocsagSignal&, TPocsagMessage& m) {
             m.Kind = TPocsagKind::Numeric;
             m.Function = 0;
             // A numeric page with function 0 and 30 digits seeded by its capcode.
             m.Text = TPocsagGenerator::RandomNumericText(m.Capcode, 30);
         }},
        {"alpha80",
         [](TPocsagSignal&, TPocsagMessage& m) {
             m.Text = TPocsagGenerator::RandomAlphaText(m.Capcode, 80);
         }},
        {"baud512", [](TPocsagSignal& s, TPocsagMessage&) { s.Baud = 512; }},
        {"baud2400", [](TPocsagSignal& s, TPocsagMessage&) { s.Baud = 2400; }},
    };
    for (auto _ : state) {
        for (const TCase& c : cases) {
            // Every case uses 100 pages at 10 dB with the same seed, so the Right count is already
            // a percentage and the cases differ only by their change.
            const TStream stream = MakeStream(10, 100, 77, c.Change);
            const TScore score = OwnScore(stream);
            tarvex::bench::ReportFigure(std::string("pocsag_10db_") + c.Name + "_pct", score.Right,
                                        "%");
            tarvex::bench::ReportFigure(std::string("pocsag_10db_") + c.Name + "_wrong_pages",
                                        score.Wrong, "pages", true);
        }
    }
}
BENCHMARK(PocsagImpairments)->Iterations(1)->Unit(benchmark::kSecond);

double CpuSeconds()
{
    // std::clock measures the process's processor time, so time spent waiting or sleeping is not
    // counted.
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

void PocsagSpeed(benchmark::State& state)
{
    const TStream stream = MakeStream(6, 50, 3);
    const std::vector<float> audio = Floats(stream.Samples);
    double best = 0;
    for (auto _ : state) {
        int pages = 0;
        TAudioDecoder decoder(kRate, TCharset::Ascii, [&](const TDecodedPage&) { ++pages; });
        const double start = CpuSeconds();
        decoder.Process(audio);
        decoder.Flush();
        const double used = CpuSeconds() - start;
        benchmark::DoNotOptimize(pages);
        // The real-time factor is audio seconds over CPU seconds, so 20 s of audio decoded in 0.1
        // s gives 200×. The 1e-6 floor avoids dividing by zero, and the best iteration is kept.
        best = std::max(best, audio.size() / kRate / std::max(used, 1e-6));
    }
    // The figure is reported once, after all three iterations.
    tarvex::bench::ReportFigure("pocsag_decode_realtime_x", best, "x");
}
BENCHMARK(PocsagSpeed)->Iterations(3)->Unit(benchmark::kMillisecond);

void PocsagNoise(benchmark::State& state)
{
    for (auto _ : state) {
        int pages = 0;
        TAudioDecoder decoder(kRate, TCharset::Ascii, [&](const TDecodedPage&) { ++pages; });
        // A fixed seed makes the noise the same on every run.
        TNoiseGenerator noise(2026);
        std::vector<float> block(22050);
        // 300 one-second blocks of 22050 samples make five minutes of noise, so every page decoded
        // is a false one.
        for (int second = 0; second < 300; ++second) {
            for (float& x : block)
                x = 0.3f * noise.Next();
            decoder.Process(block);
        }
        decoder.Flush();
        tarvex::bench::ReportFigure("pocsag_false_pages_5min_noise", pages, "pages", true);
    }
}
BENCHMARK(PocsagNoise)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
