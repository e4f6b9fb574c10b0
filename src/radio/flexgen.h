#pragma once
// A FLEX transmitter for tests and benchmarks: pages into frames (sync, frame information word,
// 11 blocks of 8 interleaved code words per phase), frames into 2- or 4-level symbols, and
// symbols into baseband audio as a receiver's discriminator would give it, with noise, a
// symbol-rate error, inverted polarity and a DC offset. Every random choice comes from a
// seed, so runs repeat.

#include "radio/flexcode.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tarvex::radio {

// Binary pages are decoded but not generated yet (PhaseWords throws for them). A group
// assignment is the short instruction that gives its address a temporary address for the
// message of a later frame. A secure message carries its text as an alpha one would, for a
// receiver that must not show it.
enum class TFlexKind { Alpha, Numeric, Tone, Binary, GroupAssignment, Secure };

struct TFlexMessage {
    // Short addresses 1..1933312, long ones from 2101249 (TFlexCode), or a temporary address
    // (TFlexCode::TemporaryCapcode).
    int64_t Capcode = 0;
    TFlexKind Kind = TFlexKind::Alpha;
    std::string Text; // alpha: 7-bit codes; numeric: 0-9, space, 'U', '-', '[', ']'
    // Alpha fragments: 3 for the first (or only) one, then 0, 1, 2, 0, ...; Continued while
    // more follow. The message number ties the fragments of one message together.
    int Fragment = 3;
    bool Continued = false;
    int MessageNumber = 0;
    // Group assignments: the temporary address 0..15 and the frame of its message.
    int TemporaryAddress = 0;
    int AssignedFrame = 0;
};

struct TFlexFrame {
    int Cycle = 0; // 0..14
    int Frame = 0; // 0..127
    // Pages of the frame; page i goes out on phase i modulo the speed's phase count.
    std::vector<TFlexMessage> Messages;
};

// How the symbols become audio. SNR in dB is 20·log10(Amplitude / NoiseSigma); 4-level
// symbols are ±Amplitude and ±Amplitude/3.
struct TFlexSignal {
    double SampleRate = 22050;
    double Amplitude = 1;
    double RateError = 0;  // relative: 0.01 sends 1% fast
    bool Inverted = false; // a 1 bit as +Amplitude instead of -Amplitude
    double DcOffset = 0;
    double NoiseSigma = 0;
    double LeadSeconds = 0.05;
    double TailSeconds = 0.05;
    uint64_t Seed = 1;
};

class TFlexGenerator {
public:
    // The 88 data words (21 bits) of one phase: block information word, addresses, vectors,
    // messages and idle words. Throws std::invalid_argument when the pages do not fit.
    static std::vector<uint32_t> PhaseWords(std::span<const TFlexMessage> messages);
    // An alpha message split into fragments of about equal length, one for each frame.
    static std::vector<TFlexMessage> Fragments(int64_t capcode, const std::string& text, int parts,
                                               int messageNumber);
    // The frame information word's 21 data bits, check nibble included.
    static uint32_t FrameInfo(int cycle, int frame);
    // The symbols of frames sent one after another, at the speed's symbol rate: 0..3 from the
    // lowest level to the highest (2-level speeds use 0 and 3 only).
    static std::vector<uint8_t> Symbols(TFlexSpeed speed, std::span<const TFlexFrame> frames);
    // NRZ of the symbols through a one-pole low-pass at 0.8 × symbol rate, then offset and noise.
    static std::vector<float> Audio(std::span<const uint8_t> symbols, double symbolRate,
                                    const TFlexSignal& signal);
    static std::vector<float> Audio(TFlexSpeed speed, std::span<const TFlexFrame> frames,
                                    const TFlexSignal& signal);
};

} // namespace tarvex::radio
