// The built-in FLEX decoder against multimon-ng on the same generated audio: NRZ symbols of
// outer amplitude A (4-level: ±A and ±A/3) through a one-pole low-pass at 0.8 × the symbol
// rate, white Gaussian noise of standard deviation σ at 22050 Hz, SNR = 20·log10(A/σ), one
// 40-character alpha page per frame, 40 pages a point. Every page that comes out is checked:
// a wrong capcode, or a wrong text without U+FFFD marks, counts as a false page.

#include "figures.h"
#include "radio/audiodecoder.h"
#include "radio/flexgen.h"
#include "radio/noisegen.h"
#include "radio/pocsaggen.h"
#include "support/multimonflex.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace tarvex::radio;

constexpr int kPages = 40;
constexpr double kAmplitude = 0.1; // leaves room for the noise in 16-bit samples
constexpr double kSampleRate = 22050;

int64_t g_falsePages = 0;

struct TRun {
    std::vector<TFlexFrame> Frames;
    std::map<int64_t, std::string> Sent;
};

TRun Pages(uint64_t seed, TFlexKind kind)
{
    TRun run;
    for (int i = 0; i < kPages; ++i) {
        TFlexFrame frame;
        frame.Cycle = 2;
        frame.Frame = i;
        TFlexMessage page;
        page.Capcode = 100000 + static_cast<int64_t>(seed % 1000) * 100 + i;
        page.Kind = kind;
        page.Text = kind == TFlexKind::Alpha
                        ? TPocsagGenerator::RandomAlphaText(seed * 1000 + i, 40)
                        : TPocsagGenerator::RandomNumericText(seed * 1000 + i, 20);
        frame.Messages.push_back(page);
        run.Sent[page.Capcode] = page.Text;
        run.Frames.push_back(frame);
    }
    return run;
}

// Messages of 120 characters in three fragments, one fragment a frame; the 40 messages' frames
// interleave, as a network sends other pages between a message's fragments.
TRun FragmentedPages(uint64_t seed)
{
    TRun run;
    std::vector<std::vector<TFlexMessage>> parts;
    for (int i = 0; i < kPages; ++i) {
        const int64_t capcode = 3000000000 + static_cast<int64_t>(seed % 1000) * 100 + i;
        const std::string text = TPocsagGenerator::RandomAlphaText(seed * 1000 + i, 120);
        run.Sent[capcode] = text;
        parts.push_back(TFlexGenerator::Fragments(capcode, text, 3, i % 64));
    }
    for (int fragment = 0; fragment < 3; ++fragment)
        for (int i = 0; i < kPages; i += 2) {
            TFlexFrame frame;
            frame.Cycle = 2;
            frame.Frame = static_cast<int>(run.Frames.size() % 128);
            frame.Messages = {parts[i][fragment], parts[i + 1][fragment]};
            run.Frames.push_back(frame);
        }
    return run;
}

struct TImpairment {
    bool Inverted = false;
    double RateError = 0;
};

std::vector<float> Audio(TFlexSpeed speed, const TRun& run, double snrDb, uint64_t seed,
                         TImpairment impairment = {})
{
    TFlexSignal signal;
    signal.SampleRate = kSampleRate;
    signal.Amplitude = kAmplitude;
    signal.NoiseSigma = kAmplitude * std::pow(10.0, -snrDb / 20);
    signal.Inverted = impairment.Inverted;
    signal.RateError = impairment.RateError;
    signal.LeadSeconds = 0.5;
    signal.TailSeconds = 0.5;
    signal.Seed = seed;
    return TFlexGenerator::Audio(speed, run.Frames, signal);
}

// Share of the pages that came out exactly right, counting false pages on the way.
double Ours(const TRun& run, const std::vector<float>& audio)
{
    int right = 0;
    TAudioDecoder decoder(kSampleRate, TCharset::Ascii, [&](const TDecodedPage& page) {
        const auto sent = run.Sent.find(page.Capcode);
        if (page.Protocol == TProtocol::Flex && sent != run.Sent.end() && page.Text == sent->second)
            ++right;
        else if (sent == run.Sent.end() ||
                 page.Text.find(kReplacementCharacter) == std::string::npos) {
            ++g_falsePages;
            std::printf("  false page: protocol %d capcode %lld %s \"%s\"\n",
                        static_cast<int>(page.Protocol), static_cast<long long>(page.Capcode),
                        page.CapcodeId.c_str(), page.Text.c_str());
        }
    });
    decoder.Process(audio);
    decoder.Flush();
    return static_cast<double>(right) / kPages;
}

int64_t g_multimonFalsePages = 0;

double Multimon(const TRun& run, const std::vector<float>& audio)
{
    int right = 0;
    for (const std::string& page : RunMultimonFlex(audio)) {
        const std::size_t space = page.find(' ');
        const auto sent = run.Sent.find(std::atoll(page.substr(0, space).c_str()));
        if (sent != run.Sent.end() && page.substr(space + 1) == sent->second)
            ++right;
        else if (g_multimonFalsePages++ < 5)
            std::printf("  multimon-ng false page: %s\n", page.c_str());
    }
    return static_cast<double>(right) / kPages;
}

// The SNR where the share first reaches the target, interpolated between 1-dB steps.
double Crossing(double from, double to, double target, const std::function<double(double)>& share)
{
    double previousSnr = from - 1;
    double previous = 0;
    for (double snr = from; snr <= to; snr += 1) {
        const double value = share(snr);
        std::printf("  %5.1f dB: %5.1f%%\n", snr, 100 * value);
        if (value >= target) {
            if (snr == from)
                return snr;
            return previousSnr + (target - previous) / (value - previous) * (snr - previousSnr);
        }
        previousSnr = snr;
        previous = value;
    }
    return to + 1;
}

void Flex_Sensitivity1600(benchmark::State& state)
{
    for (auto _ : state) {
        std::printf("FLEX 1600/2, built-in decoder:\n");
        const auto ours = [](double snr) {
            const TRun run = Pages(static_cast<uint64_t>(snr * 10 + 500), TFlexKind::Alpha);
            return Ours(run, Audio(TFlexSpeed::F1600_2, run, snr, 7));
        };
        const double snr50 = Crossing(-8, 10, 0.5, ours);
        const double snr95 = Crossing(-8, 10, 0.95, ours);
        tarvex::bench::ReportFigure("flex1600_snr50_db", snr50, "dB", true);
        tarvex::bench::ReportFigure("flex1600_snr95_db", snr95, "dB", true);
        if (!MultimonInstalled()) {
            state.SkipWithError("multimon-ng is not installed (scripts/install-deps)");
            return;
        }
        std::printf("FLEX 1600/2, multimon-ng -a FLEX:\n");
        const double multimon50 = Crossing(-4, 20, 0.5, [](double snr) {
            const TRun run = Pages(static_cast<uint64_t>(snr * 10 + 500), TFlexKind::Alpha);
            return Multimon(run, Audio(TFlexSpeed::F1600_2, run, snr, 7));
        });
        tarvex::bench::ReportFigure("multimon_flex1600_snr50_db", multimon50, "dB", true);
        tarvex::bench::ReportFigure("flex_gain_over_multimon_db", multimon50 - snr50, "dB");
        tarvex::bench::ReportFigure("multimon_flex_false_pages",
                                    static_cast<double>(g_multimonFalsePages), "pages", true);
    }
}
BENCHMARK(Flex_Sensitivity1600)->Iterations(1)->Unit(benchmark::kSecond);

void Flex_SpeedsAndImpairments(benchmark::State& state)
{
    for (auto _ : state) {
        const struct {
            TFlexSpeed Speed;
            const char* Name;
        } speeds[] = {{TFlexSpeed::F3200_2, "flex3200_2_snr95_db"},
                      {TFlexSpeed::F3200_4, "flex3200_4_snr95_db"},
                      {TFlexSpeed::F6400_4, "flex6400_4_snr95_db"}};
        for (const auto& speed : speeds) {
            std::printf("%s:\n", speed.Name);
            const double snr95 = Crossing(0, 24, 0.95, [&](double snr) {
                const TRun run = Pages(static_cast<uint64_t>(snr * 10 + 900), TFlexKind::Alpha);
                return Ours(run, Audio(speed.Speed, run, snr, 9));
            });
            tarvex::bench::ReportFigure(speed.Name, snr95, "dB", true);
        }
        const struct {
            const char* Name;
            TImpairment Impairment;
            TFlexKind Kind;
        } cases[] = {{"flex_10db_inverted_pct", {true, 0}, TFlexKind::Alpha},
                     {"flex_10db_fast_pct", {false, 0.005}, TFlexKind::Alpha},
                     {"flex_10db_slow_pct", {false, -0.005}, TFlexKind::Alpha},
                     {"flex_10db_numeric_pct", {}, TFlexKind::Numeric}};
        for (const auto& c : cases) {
            const TRun run = Pages(31, c.Kind);
            const double share = Ours(run, Audio(TFlexSpeed::F1600_2, run, 10, 13, c.Impairment));
            tarvex::bench::ReportFigure(c.Name, 100 * share, "%");
        }
        // Long messages in fragments to long addresses, joined exactly.
        const TRun fragmented = FragmentedPages(41);
        const double joined = Ours(fragmented, Audio(TFlexSpeed::F1600_2, fragmented, 10, 17));
        tarvex::bench::ReportFigure("flex_fragments_10db_pct", 100 * joined, "%");
    }
}
BENCHMARK(Flex_SpeedsAndImpairments)->Iterations(1)->Unit(benchmark::kSecond);

void Flex_Realtime(benchmark::State& state)
{
    for (auto _ : state) {
        // Seconds of audio per CPU second through the whole audio decoder (POCSAG at three
        // rates and FLEX at both symbol rates), on 6400/4 frames at 10 dB.
        const TRun run = Pages(77, TFlexKind::Alpha);
        const std::vector<float> audio = Audio(TFlexSpeed::F6400_4, run, 10, 21);
        const std::clock_t start = std::clock();
        const double share = Ours(run, audio);
        const double cpu = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
        benchmark::DoNotOptimize(share);
        tarvex::bench::ReportFigure("radio_decode_realtime_x",
                                    static_cast<double>(audio.size()) / kSampleRate / cpu, "x");
    }
}
BENCHMARK(Flex_Realtime)->Iterations(1)->Unit(benchmark::kSecond);

void Flex_FalsePages(benchmark::State& state)
{
    for (auto _ : state) {
        // Five minutes of noise through the whole audio decoder: no page may come out.
        std::vector<float> noise(static_cast<std::size_t>(kSampleRate * 300), 0.0f);
        TNoiseGenerator(2026).Add(noise, static_cast<float>(kAmplitude));
        int pages = 0;
        TAudioDecoder decoder(kSampleRate, TCharset::Ascii, [&](const TDecodedPage&) { ++pages; });
        decoder.Process(noise);
        decoder.Flush();
        g_falsePages += pages;
        tarvex::bench::ReportFigure("flex_false_pages_5min_noise", pages, "pages", true);
        // Over every point of every curve measured before in this run, and the noise.
        tarvex::bench::ReportFigure("flex_false_pages", static_cast<double>(g_falsePages), "pages",
                                    true);
    }
}
BENCHMARK(Flex_FalsePages)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
