/*
 * Builds test transmissions in three steps. CodeWords places each address word in the slot pair of
 * its frame with its message words after it, then groups slots into batches behind sync words.
 * Bits prepends an alternating preamble and serialises the words, and Audio turns the bits into
 * smoothed NRZ with DC offset and noise. Random texts come from the same seeded generator.
 */
#include "radio/pocsaggen.h"

#include "radio/bch3121.h"
#include "radio/noisegen.h"

#include <cmath>
#include <numbers>

namespace tarvex::radio {

namespace {

uint8_t NumericCode(char c)
{
    // Mirrors the decoder's numeric character table; any other character becomes a space.
    switch (c) {
    case '*':
        return 0xA;
    case 'U':
        return 0xB;
    case ' ':
        return 0xC;
    case '-':
        return 0xD;
    case ')':
        return 0xE;
    case '(':
        return 0xF;
    default:
        return (c >= '0' && c <= '9') ? static_cast<uint8_t>(c - '0') : 0xC;
    }
}

// The message bits of a page in the order sent; each character least significant bit first.
std::vector<uint8_t> MessageBits(const TPocsagMessage& message)
{
    std::vector<uint8_t> bits;
    const auto append = [&bits](unsigned code, int width) {
        for (int i = 0; i < width; ++i)
            bits.push_back((code >> i) & 1u);
    };
    // Alpha text uses 7 bits per character plus the end mark, zero-padded to whole words: "HI"
    // gives 21 bits, padded to 40, which is two message words.
    if (message.Kind == TPocsagKind::Alpha) {
        for (const char c : message.Text)
            append(static_cast<uint8_t>(c) & 0x7F, 7);
        append(0x04, 7); // EOT ends the text; the rest of the word is NUL
        while (bits.size() % 20 != 0)
            bits.push_back(0);
    } else if (message.Kind == TPocsagKind::Numeric) {
        // Five 4-bit codes fill a word, so "123" gives 12 bits plus two padding spaces.
        for (const char c : message.Text)
            append(NumericCode(c), 4);
        while (bits.size() % 20 != 0)
            append(0xC, 4); // spaces fill the last word
    }
    // A tone page returns no bits, so only its address word is sent.
    return bits;
}

} // namespace

std::vector<uint32_t> TPocsagGenerator::CodeWords(std::span<const TPocsagMessage> messages)
{
    std::vector<uint32_t> slots; // the 16 words of each batch, batches one after another
    for (const TPocsagMessage& message : messages) {
        // The low three capcode bits pick the frame and the rest go into the address: capcode
        // 1234567 gives frame 7 (slot 14) and address bits 154320.
        const int frame = static_cast<int>(message.Capcode & 7);
        // Idle words up to the page's frame, in this batch or the next.
        while (slots.size() % 16 != static_cast<std::size_t>(frame * 2))
            slots.push_back(kIdle);
        // A 20-bit payload of 18 capcode bits above 2 function bits, with bit 20 clear, unlike the
        // message words below.
        const uint32_t address = ((message.Capcode >> 3) & 0x3FFFF) << 2 | (message.Function & 3);
        slots.push_back(TBch3121::Encode(address));
        const std::vector<uint8_t> bits = MessageBits(message);
        // Message words follow the address without gaps and may run past the end of a batch; sync
        // words are inserted when the slots are regrouped.
        for (std::size_t at = 0; at < bits.size(); at += 20) {
            uint32_t payload = 0;
            // Bits go in first-sent highest, so the decoder's top-down unpacking restores their
            // order.
            for (int i = 0; i < 20; ++i)
                payload = payload << 1 | bits[at + i];
            // Setting bit 20 above the payload tells a message word from an address.
            slots.push_back(TBch3121::Encode(1u << 20 | payload));
        }
    }
    // At least one batch is sent even with no messages, and the last batch is filled with idle
    // words.
    while (slots.empty() || slots.size() % 16 != 0)
        slots.push_back(kIdle);
    std::vector<uint32_t> words;
    // A sync word leads each group of 16 slots, so n batches give 17n words.
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (i % 16 == 0)
            words.push_back(kSync);
        words.push_back(slots[i]);
    }
    return words;
}

std::vector<uint8_t> TPocsagGenerator::Bits(std::span<const TPocsagMessage> messages,
                                            int preambleBits)
{
    std::vector<uint8_t> bits;
    for (int i = 0; i < preambleBits; ++i)
        bits.push_back((i & 1) == 0 ? 1 : 0);
    for (const uint32_t word : CodeWords(messages))
        for (int bit = 31; bit >= 0; --bit)
            bits.push_back((word >> bit) & 1u);
    return bits;
}

std::vector<float> TPocsagGenerator::Audio(std::span<const uint8_t> bits,
                                           const TPocsagSignal& signal)
{
    // A positive rate error shortens each bit: 22050 samples/s at 1200 baud is 18.375 samples per
    // bit, and at 1% fast about 18.19.
    const double samplesPerBit = signal.SampleRate / (signal.Baud * (1.0 + signal.RateError));
    const auto lead = static_cast<std::size_t>(signal.LeadSeconds * signal.SampleRate);
    const auto tail = static_cast<std::size_t>(signal.TailSeconds * signal.SampleRate);
    const auto body = static_cast<std::size_t>(std::ceil(bits.size() * samplesPerBit));
    // The lead stays at zero before offset and noise are added; over the tail the smoothed level
    // decays toward zero.
    std::vector<float> audio(lead + body + tail, 0.0f);
    // One-pole coefficient for a corner at 0.8 × baud: at 1200 baud and 22050 samples/s it is
    // about 0.24.
    const double alpha =
        1.0 - std::exp(-2.0 * std::numbers::pi * 0.8 * signal.Baud / signal.SampleRate);
    const double one = signal.Inverted ? signal.Amplitude : -signal.Amplitude;
    double filtered = 0;
    for (std::size_t n = 0; n < body + tail; ++n) {
        // Each sample takes the bit its time falls in; past the last bit the level is zero.
        const auto bit = static_cast<std::size_t>(n / samplesPerBit);
        const double level = bit < bits.size() ? (bits[bit] ? one : -one) : 0.0;
        filtered += alpha * (level - filtered);
        audio[lead + n] = static_cast<float>(filtered);
    }
    for (float& sample : audio)
        sample += static_cast<float>(signal.DcOffset);
    // The noise is seeded from the signal settings, so the same settings give the same audio.
    TNoiseGenerator noise(signal.Seed);
    noise.Add(audio, static_cast<float>(signal.NoiseSigma));
    return audio;
}

std::vector<float> TPocsagGenerator::Audio(std::span<const TPocsagMessage> messages,
                                           const TPocsagSignal& signal)
{
    return Audio(Bits(messages), signal);
}

std::string TPocsagGenerator::RandomAlphaText(uint64_t seed, int length)
{
    TNoiseGenerator random(seed);
    std::string text;
    for (int i = 0; i < length; ++i)
        text += static_cast<char>(0x20 + static_cast<int>(random.Uniform() * 95));
    return text;
}

std::string TPocsagGenerator::RandomNumericText(uint64_t seed, int length)
{
    static const char digits[] = "0123456789-"; // no space: trailing ones are padding
    TNoiseGenerator random(seed);
    std::string text;
    for (int i = 0; i < length; ++i)
        text += digits[static_cast<int>(random.Uniform() * 11)];
    return text;
}

} // namespace tarvex::radio
