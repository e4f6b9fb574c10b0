#pragma once
// A POCSAG transmitter for tests and benchmarks: pages into code words and bits, and bits
// into baseband audio as a receiver's discriminator would give it, with the impairments that
// real receivers show (noise, bit-rate error, inverted polarity, a DC offset). Every random
// choice comes from a seed, so runs repeat.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvex::radio {

enum class TPocsagKind { Alpha, Numeric, Tone };

struct TPocsagMessage {
    uint32_t Capcode = 0; // 0..2097151
    int Function = 0;     // 0..3
    TPocsagKind Kind = TPocsagKind::Alpha;
    std::string Text; // alpha: 7-bit codes; numeric: 0-9, space, '-', 'U', '*', '(', ')'
};

// How the bits become audio. SNR in dB is 20·log10(Amplitude / NoiseSigma).
struct TPocsagSignal {
    double SampleRate = 22050;
    double Baud = 1200;
    double Amplitude = 1;
    double RateError = 0;      // relative: 0.01 sends 1% fast
    bool Inverted = false;     // a 1 bit as +Amplitude instead of -Amplitude
    double DcOffset = 0;       // added to every sample
    double NoiseSigma = 0;     // white Gaussian noise at the sample rate
    double LeadSeconds = 0.05; // noise before and after the transmission
    double TailSeconds = 0.05;
    uint64_t Seed = 1;
};

class TPocsagGenerator {
public:
    static constexpr uint32_t kSync = 0x7CD215D8;
    static constexpr uint32_t kIdle = 0x7A89C197;
    static constexpr int kPreambleBits = 576;

    // The code words of one transmission (batches of a sync word and 16 words; no preamble).
    static std::vector<uint32_t> CodeWords(std::span<const TPocsagMessage> messages);
    // Preamble and code words as bits, the first sent first (one bit per byte, 0 or 1).
    static std::vector<uint8_t> Bits(std::span<const TPocsagMessage> messages,
                                     int preambleBits = kPreambleBits);
    // NRZ of the bits through a one-pole low-pass at 0.8 × baud, then offset and noise.
    static std::vector<float> Audio(std::span<const uint8_t> bits, const TPocsagSignal& signal);
    static std::vector<float> Audio(std::span<const TPocsagMessage> messages,
                                    const TPocsagSignal& signal);

    // Random page texts of a given length for sensitivity runs.
    static std::string RandomAlphaText(uint64_t seed, int length);
    static std::string RandomNumericText(uint64_t seed, int length);
};

} // namespace tarvex::radio
