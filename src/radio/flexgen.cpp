/*
 * Builds FLEX test signals in three stages. PhaseWords lays out the 88 data words of a phase: a
 * block information word, address words, vector words, message words and idle fill. Symbols puts
 * sync 1, the frame information word and sync 2 in front of each frame, then interleaves the
 * encoded words of all phases into level symbols 0..3. Audio turns these into low-passed NRZ with
 * a DC offset and seeded noise. Fragments splits alpha text across frames, and pages that cannot
 * be represented throw std::invalid_argument.
 */
#include "radio/flexgen.h"

#include "radio/noisegen.h"

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string_view>

namespace tarvex::radio {

namespace {

// The 32 alternating bits sent before the sync words.
constexpr int kBitSyncBits = 32;
constexpr double kSync2Seconds = 0.025;

// Any character not in the table is sent as a space, e.g. 'x' becomes 0xC.
uint8_t NumericCode(char c)
{
    const std::string_view codes(TFlexCode::kNumericCharacters);
    const std::size_t code = codes.find(c);
    return code == std::string_view::npos ? TFlexCode::kNumericSpace : static_cast<uint8_t>(code);
}

// Bits into 21-bit words, the first bit into bit 0 of the first word.
class TWordPacker {
public:
    // Bits go in least significant first; a new word is opened only when a bit arrives and the
    // current word already holds 21. E.g. Append(5, 3) into an empty packer sets bits 0 and 2.
    void Append(uint32_t value, int width)
    {
        for (int i = 0; i < width; ++i) {
            if (m_used == 21) {
                Words.push_back(0);
                m_used = 0;
            }
            Words.back() |= ((value >> i) & 1u) << m_used++;
        }
    }
    // 0 when the last word is exactly full; 21 never occurs, because words are opened only to take
    // a bit.
    int FreeBits() const { return 21 - m_used; }
    std::vector<uint32_t> Words{0};

private:
    int m_used = 0;
};

// The header is 10 + 1 + 2 + 6 + 2 = 21 bits and fills word 0 exactly. After it, 7-bit codes pack
// three to a word.
std::vector<uint32_t> AlphaWords(const TFlexMessage& message)
{
    // Only the first fragment carries the signature (here over its own characters).
    const bool first = message.Fragment == 3;
    // The sum of the 7-bit codes, stored complemented in 7 bits at the start of a first fragment.
    unsigned signature = 0;
    for (const char c : message.Text)
        signature += static_cast<uint8_t>(c) & 0x7F;
    TWordPacker packer;
    packer.Append(0, 10); // fragment check, filled in below
    packer.Append(message.Continued ? 1 : 0, 1);
    packer.Append(static_cast<uint32_t>(message.Fragment) & 3, 2);
    packer.Append(static_cast<uint32_t>(message.MessageNumber) & 0x3F, 6);
    packer.Append(0, 2); // retrieval and mail-drop flags
    if (first)
        packer.Append(~signature & 0x7F, 7);
    for (const char c : message.Text)
        packer.Append(static_cast<uint8_t>(c) & 0x7F, 7);
    // Pads a part-filled last word with ETX; e.g. the signature plus four characters leaves 2
    // codes in the third word, so one ETX is added.
    while (packer.FreeBits() >= 7 && packer.FreeBits() < 21)
        packer.Append(0x03, 7); // ETX fills the last word
    std::vector<uint32_t> words = std::move(packer.Words);
    unsigned sum = 0;
    // The bytes at bits 0..7 and 8..15 and the 5 bits at 16..20 of every word are summed while the
    // check field of word 0 is still zero. The complement of the low 10 bits then goes into that
    // field.
    for (const uint32_t word : words)
        sum += (word & 0xFF) + ((word >> 8) & 0xFF) + (word >> 16);
    words[0] |= ~sum & 0x3FF;
    return words;
}

// Four bits per digit after a 2-bit field, so digits straddle words: word 0 holds 2 + 4 × 4 = 18
// bits, and the fifth digit is split 3 and 1. At most 3 free bits are left as zeros.
std::vector<uint32_t> NumericWords(const std::string& text)
{
    TWordPacker packer;
    packer.Append(0, 2); // the message check's low bits (the rest is in the vector word)
    for (const char c : text)
        packer.Append(NumericCode(c), 4);
    while (packer.FreeBits() >= 4 && packer.FreeBits() < 21)
        packer.Append(TFlexCode::kNumericSpace, 4); // spaces fill the last word
    return packer.Words;
}

// Most significant bit first, unlike TWordPacker.
void AppendBits(std::vector<uint8_t>& bits, uint32_t value, int width)
{
    for (int i = width - 1; i >= 0; --i)
        bits.push_back((value >> i) & 1u);
}

} // namespace

uint32_t TFlexGenerator::FrameInfo(int cycle, int frame)
{
    // E.g. FrameInfo(1, 0): cycle 1 at bits 4..7 gives 0x10, and the check nibble 0xE makes it
    // 0x1E.
    return TFlexCode::WithCheckNibble(static_cast<uint32_t>(cycle & 0xF) << 4 |
                                      static_cast<uint32_t>(frame & 0x7F) << 8);
}

std::vector<uint32_t> TFlexGenerator::PhaseWords(std::span<const TFlexMessage> messages)
{
    // First pass: every message gets its address words and a flag for whether the address is long.
    std::vector<uint32_t> addresses;
    std::vector<bool> longAddress;
    for (const TFlexMessage& message : messages) {
        const int64_t capcode = message.Capcode;
        const bool temporary =
            capcode >= TFlexCode::TemporaryCapcode(0) &&
            capcode < TFlexCode::TemporaryCapcode(TFlexCode::kTemporaryAddresses);
        if ((capcode >= 1 && capcode <= TFlexCode::kMaxShortCapcode) || temporary) {
            // A temporary address lands on its word, e.g. TemporaryCapcode(0) + 0x8000 =
            // kTemporaryAddressWord.
            addresses.push_back(static_cast<uint32_t>(capcode + 0x8000));
            longAddress.push_back(false);
        } else if (const auto words = TFlexCode::LongAddressWords(capcode)) {
            addresses.insert(addresses.end(), words->begin(), words->end());
            longAddress.push_back(true);
        } else {
            throw std::invalid_argument("FLEX capcode out of the address ranges");
        }
    }
    // Word 0 is the block information word, so the vectors start after it and the address words.
    const auto vectorStart = static_cast<uint32_t>(1 + addresses.size());
    std::vector<uint32_t> words;
    // Block information word: one of them, no priority addresses, vectors after the addresses.
    words.push_back(TFlexCode::WithCheckNibble(vectorStart << 10));
    words.insert(words.end(), addresses.begin(), addresses.end());
    std::vector<uint32_t> content;
    // A short address has one vector word and a long one has two, so the vectors take as many
    // words as the addresses. next is therefore the first word after them.
    uint32_t next = vectorStart + static_cast<uint32_t>(addresses.size());
    for (std::size_t m = 0; m < messages.size(); ++m) {
        const TFlexMessage& message = messages[m];
        uint32_t vector = 0;
        std::vector<uint32_t> body;
        switch (message.Kind) {
        case TFlexKind::Alpha:
        case TFlexKind::Secure:
            body = AlphaWords(message);
            // Vector layout: type at bits 4..6, start word at 7..13, length at 14 and above. E.g.
            // one short address with 2 alpha words gives vectorStart 2 and next 3, so the vector
            // is 5 << 4 | 3 << 7 | 2 << 14.
            vector = (message.Kind == TFlexKind::Alpha ? 5u : 0u) << 4 | next << 7 |
                     static_cast<uint32_t>(body.size()) << 14;
            break;
        case TFlexKind::Numeric:
            body = NumericWords(message.Text);
            if (body.size() > 8)
                throw std::invalid_argument("FLEX numeric page too long");
            // The numeric length is stored minus one, so it fits 1..8 words.
            vector = 3u << 4 | next << 7 | static_cast<uint32_t>(body.size() - 1) << 14;
            break;
        case TFlexKind::Tone:
            // No message words: the 12 bits from bit 9 hold three space codes (0xC each).
            vector = 2u << 4 | 0xCCCu << 9; // a short message of three blank digits
            break;
        case TFlexKind::GroupAssignment:
            // No message words: the assigned frame goes at bit 10 and the temporary address at bit
            // 17.
            vector = 1u << 4 | static_cast<uint32_t>(message.AssignedFrame & 0x7F) << 10 |
                     static_cast<uint32_t>(message.TemporaryAddress & 0xF) << 17;
            break;
        case TFlexKind::Binary:
            throw std::invalid_argument("FLEX binary pages are not generated");
        }
        words.push_back(TFlexCode::WithCheckNibble(vector));
        // The first message word moves into the second vector word (0 if there is none), and next
        // advances only by the words that stay in the content.
        if (longAddress[m]) {
            // The second vector word of a long address carries the message's first word.
            if (body.empty()) {
                words.push_back(0);
            } else {
                words.push_back(body.front());
                body.erase(body.begin());
            }
        }
        content.insert(content.end(), body.begin(), body.end());
        next += static_cast<uint32_t>(body.size());
    }
    words.insert(words.end(), content.begin(), content.end());
    // Checked before padding, so a layout over 88 words throws rather than being cut short.
    if (words.size() > static_cast<std::size_t>(TFlexCode::kWordsPerPhase))
        throw std::invalid_argument("FLEX pages do not fit in one frame");
    // Idle words alternate all zeros and all ones, so that the interleaved bits keep changing.
    for (std::size_t i = words.size(); i < static_cast<std::size_t>(TFlexCode::kWordsPerPhase); ++i)
        words.push_back(i % 2 == 0 ? 0 : 0x1FFFFF);
    return words;
}

std::vector<TFlexMessage> TFlexGenerator::Fragments(int64_t capcode, const std::string& text,
                                                    int parts, int messageNumber)
{
    std::vector<TFlexMessage> fragments;
    std::size_t at = 0;
    for (int i = 0; i < parts; ++i) {
        // Split points are size × (i + 1) / parts, e.g. 10 characters in 3 parts end at 3, 6 and
        // 10, giving lengths 3, 3 and 4. A parts value of 0 or less gives no fragments.
        const std::size_t end = text.size() * static_cast<std::size_t>(i + 1) / parts;
        TFlexMessage fragment;
        fragment.Capcode = capcode;
        fragment.Text = text.substr(at, end - at);
        fragment.Fragment = i == 0 ? 3 : (i - 1) % 3;
        fragment.Continued = i + 1 < parts;
        fragment.MessageNumber = messageNumber;
        fragments.push_back(std::move(fragment));
        at = end;
    }
    return fragments;
}

std::vector<uint8_t> TFlexGenerator::Symbols(TFlexSpeed speed, std::span<const TFlexFrame> frames)
{
    const TFlexMode mode = FlexMode(speed);
    // 1 at a 1600 symbol rate and 2 at 3200, so sync 1 and the frame information word always take
    // the time of 1600 bit/s.
    const int repeat = mode.SymbolRate() / 1600; // sync 1 and the frame info at 1600 symbols/s
    // Data bits: 1 high. The sync words are written as the complement (1 low).
    const auto bitSymbol = [](int bit) -> uint8_t { return bit ? 3 : 0; };
    const auto syncSymbol = [](int bit) -> uint8_t { return bit ? 0 : 3; };
    std::vector<uint8_t> symbols;
    for (const TFlexFrame& frame : frames) {
        std::vector<uint8_t> head;
        for (int i = 0; i < kBitSyncBits; ++i)
            head.push_back(i % 2 == 0 ? 1 : 0);
        const uint16_t code = FlexSyncCode(speed);
        AppendBits(head, code, 16);
        AppendBits(head, TFlexCode::kSyncMarker, 16);
        AppendBits(head, TFlexCode::kSyncB, 16);
        AppendBits(head, static_cast<uint16_t>(~code), 16);
        AppendBits(head, static_cast<uint16_t>(~TFlexCode::kSyncMarker), 16);
        for (const uint8_t bit : head)
            for (int r = 0; r < repeat; ++r)
                symbols.push_back(syncSymbol(bit));
        head.clear();
        AppendBits(head, TFlexCode::Encode(FrameInfo(frame.Cycle, frame.Frame)), 32);
        for (const uint8_t bit : head)
            for (int r = 0; r < repeat; ++r)
                symbols.push_back(bitSymbol(bit));
        // Sync 2: dotting at the frame's symbol rate.
        const int sync2 = static_cast<int>(kSync2Seconds * mode.SymbolRate());
        for (int i = 0; i < sync2; ++i)
            symbols.push_back(bitSymbol(i % 2 == 0 ? 1 : 0));
        // The code words of each phase, as bits in the order sent within each block.
        const int phases = mode.Phases();
        std::vector<std::vector<uint32_t>> phaseWords;
        for (int p = 0; p < phases; ++p) {
            std::vector<TFlexMessage> mine;
            // Message i goes to phase i % phases; a phase with no messages still gets a block
            // information word and idle fill.
            for (std::size_t i = p; i < frame.Messages.size(); i += phases)
                mine.push_back(frame.Messages[i]);
            std::vector<uint32_t> data = PhaseWords(mine);
            // Each 21-bit word becomes its 32-bit code word, with the first bit on air at bit 31.
            for (uint32_t& word : data)
                word = TFlexCode::Encode(word);
            phaseWords.push_back(std::move(data));
        }
        // Interleaving: bit k of the 8 words of a block one after another, bit 0 first.
        const auto bitOf = [&](int phase, int block, int index) -> int {
            // Bit index i (0..255) is bit i / 8 (counted from bit 31) of word i % 8, so the first
            // bits of all 8 words are sent before any second bits.
            const int word = block * TFlexCode::kWordsPerBlock + index % TFlexCode::kWordsPerBlock;
            const int bit = index / TFlexCode::kWordsPerBlock;
            return (phaseWords[phase][word] >> (31 - bit)) & 1u;
        };
        for (int block = 0; block < TFlexCode::kBlocks; ++block) {
            for (int i = 0; i < 32 * TFlexCode::kWordsPerBlock; ++i) {
                // One symbol per phase per bit index: at 3200/2 the symbols alternate between
                // phase indices 0 and 1.
                if (mode.Levels == 2) {
                    // Phases A and C alternate at 3200/2.
                    for (int p = 0; p < phases; ++p)
                        symbols.push_back(bitSymbol(bitOf(p, block, i)));
                } else {
                    // Two bits a symbol: A and B, then C and D at 6400/4. The first bit picks
                    // the side, the second the inner level (Gray code).
                    for (int p = 0; p < phases; p += 2) {
                        const int a = bitOf(p, block, i);
                        const int b = bitOf(p + 1, block, i);
                        const uint8_t outer = a ? 3 : 0;
                        // a = 1, b = 0 gives 3; a = 0, b = 0 gives 0; a = 1, b = 1 gives 2; a = 0,
                        // b = 1 gives 1. 3200/4 sends one symbol per bit index and 6400/4 two.
                        symbols.push_back(b ? (a ? 2 : 1) : outer);
                    }
                }
            }
        }
    }
    return symbols;
}

std::vector<float> TFlexGenerator::Audio(std::span<const uint8_t> symbols, double symbolRate,
                                         const TFlexSignal& signal)
{
    // A positive RateError shortens symbols, e.g. 22050 / (1600 × 1.01) ≈ 13.64 samples.
    const double samplesPerSymbol = signal.SampleRate / (symbolRate * (1.0 + signal.RateError));
    const auto lead = static_cast<std::size_t>(signal.LeadSeconds * signal.SampleRate);
    const auto tail = static_cast<std::size_t>(signal.TailSeconds * signal.SampleRate);
    // Rounded up so that the last symbol keeps its full length.
    const auto body = static_cast<std::size_t>(std::ceil(symbols.size() * samplesPerSymbol));
    std::vector<float> audio(lead + body + tail, 0.0f);
    // E.g. at 1600 symbols per second and 22050 Hz: exp(-2π × 1280 / 22050) ≈ 0.694, so alpha ≈
    // 0.306.
    const double alpha =
        1.0 - std::exp(-2.0 * std::numbers::pi * 0.8 * symbolRate / signal.SampleRate);
    static constexpr double kLevels[4] = {-1.0, -1.0 / 3, 1.0 / 3, 1.0};
    const double scale = signal.Inverted ? -signal.Amplitude : signal.Amplitude;
    double filtered = 0;
    // The lead stays zero; the tail runs at level 0 so that the filter output decays.
    for (std::size_t n = 0; n < body + tail; ++n) {
        const auto index = static_cast<std::size_t>(n / samplesPerSymbol);
        const double level = index < symbols.size() ? scale * kLevels[symbols[index] & 3] : 0.0;
        filtered += alpha * (level - filtered);
        audio[lead + n] = static_cast<float>(filtered);
    }
    // The offset is added to every sample, the lead and tail included.
    for (float& sample : audio)
        sample += static_cast<float>(signal.DcOffset);
    TNoiseGenerator noise(signal.Seed);
    noise.Add(audio, static_cast<float>(signal.NoiseSigma));
    return audio;
}

std::vector<float> TFlexGenerator::Audio(TFlexSpeed speed, std::span<const TFlexFrame> frames,
                                         const TFlexSignal& signal)
{
    // Takes the symbol rate from the speed, e.g. 3200 for 6400/4.
    return Audio(Symbols(speed, frames), FlexMode(speed).SymbolRate(), signal);
}

} // namespace tarvex::radio
