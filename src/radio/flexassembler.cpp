#include "radio/flexassembler.h"

#include "radio/codeworddecoder.h"

#include <cstdio>
#include <utility>

namespace tarvex::radio {

namespace {

enum TVectorType {
    kSecure = 0,
    kInstruction = 1,
    kShortMessage = 2,
    kNumeric = 3,
    kSpecialNumeric = 4,
    kAlpha = 5,
    kBinary = 6,
    kNumberedNumeric = 7
};

constexpr uint8_t kEtx = 0x03; // fills the last word of an alphanumeric message

bool IsLongAddress(uint32_t data)
{
    return data < 0x8001 || (data > 0x1E0000 && data < 0x1F0001) || data > 0x1F7FFE;
}

void TrimSpaces(std::string& text)
{
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
}

} // namespace

TFlexAssembler::TFlexAssembler(TCharset charset, TPageSink sink)
    : m_charset(charset), m_sink(std::move(sink))
{
}

void TFlexAssembler::Process(const TFlexRawFrame& frame)
{
    m_frame = &frame;
    for (int phase = 0; phase < FlexMode(frame.Speed).Phases(); ++phase)
        Phase(frame, phase);
    m_frame = nullptr;
}

TFlexAssembler::TWord TFlexAssembler::Word(int index, bool allowSoft)
{
    if (!m_decoded[index]) {
        const TWordDecision decision = TCodeWordDecoder::Decode(
            m_frame->Words[m_phase][index], m_frame->Reliability[m_phase][index], allowSoft);
        m_words[index] = {TFlexCode::Data(decision.Word), decision.Corrected, decision.Valid};
        m_decoded[index] = true;
    }
    return m_words[index];
}

void TFlexAssembler::Phase(const TFlexRawFrame& frame, int phase)
{
    m_phase = phase;
    m_decoded.fill(false);
    // Structure words (block information, addresses, vectors) take no soft guesses: a wrong
    // one would send a page to the wrong pager or read the wrong words as its message.
    const TWord info = Word(0, false);
    if (!info.Valid || !TFlexCode::CheckNibbleValid(info.Data))
        return;
    const int addressStart = static_cast<int>((info.Data >> 8) & 3) + 1;
    const int vectorStart = static_cast<int>((info.Data >> 10) & 0x3F);
    const int count = vectorStart - addressStart;
    if (count <= 0 || vectorStart + count > TFlexCode::kWordsPerPhase)
        return;
    char capcodeId[32];
    const TFlexMode mode = FlexMode(frame.Speed);
    std::snprintf(capcodeId, sizeof capcodeId, "%d/%d/%c %02d.%03d", mode.Bps, mode.Levels,
                  FlexPhaseLetter(frame.Speed, phase), frame.Cycle, frame.Frame);
    for (int i = addressStart; i < vectorStart; ++i) {
        TWord address = Word(i, false);
        // Two corrections in an address are too easily another pager's address.
        address.Valid = address.Valid && address.Corrected <= 1;
        if (!address.Valid) {
            // It may have been the first half of a long address: the words after it cannot be
            // told apart any more.
            m_flexCounts.DroppedPages += vectorStart - i;
            return;
        }
        if (address.Data == 0 || address.Data == 0x1FFFFF)
            continue; // idle
        if (IsLongAddress(address.Data)) {
            ++m_flexCounts.LongAddresses;
            ++i; // its second word
            continue;
        }
        const TWord vector = Word(vectorStart + (i - addressStart), false);
        if (!vector.Valid || !TFlexCode::CheckNibbleValid(vector.Data)) {
            ++m_flexCounts.DroppedPages;
            continue;
        }
        TDecodedPage page;
        page.Protocol = TProtocol::Flex;
        page.Capcode = static_cast<int64_t>(address.Data) - 0x8000;
        page.Level = 0;
        page.Baud = mode.Bps;
        page.CapcodeId = capcodeId;
        page.CorrectedBits = address.Corrected + vector.Corrected;
        const int type = static_cast<int>((vector.Data >> 4) & 7);
        const int start = static_cast<int>((vector.Data >> 7) & 0x7F);
        const int messageEnd = vectorStart + count;
        switch (type) {
        case kAlpha:
        case kBinary: {
            const int length = static_cast<int>((vector.Data >> 14) & 0x7F);
            if (length < 1 || start < messageEnd || start + length > TFlexCode::kWordsPerPhase) {
                ++m_flexCounts.DroppedPages;
                continue;
            }
            if (type == kAlpha)
                Alpha(page, start, length);
            else
                Binary(page, start, length);
            break;
        }
        case kNumeric:
        case kSpecialNumeric:
        case kNumberedNumeric: {
            const int length = static_cast<int>((vector.Data >> 14) & 7) + 1;
            if (start < messageEnd || start + length > TFlexCode::kWordsPerPhase) {
                ++m_flexCounts.DroppedPages;
                continue;
            }
            Numeric(page, start, length, type == kNumberedNumeric ? 10 : 2);
            break;
        }
        case kShortMessage:
            // Three numeric characters in the vector word itself; all blank is a tone-only page.
            if (((vector.Data >> 7) & 3) == 0) {
                for (int shift = 9; shift < 21; shift += 4)
                    page.Text += TFlexCode::kNumericCharacters[(vector.Data >> shift) & 0xF];
                TrimSpaces(page.Text);
            }
            break;
        default:
            ++m_flexCounts.Skipped;
            continue;
        }
        // Deep in noise a damaged address can be corrected into another pager's one. When
        // the address or vector needed correction, the page must show that the noise was
        // mild: a message without damaged words, or for a page without message words at
        // most one bit corrected.
        const int structureCorrected = address.Corrected + vector.Corrected;
        const bool doubtful = type == kShortMessage
                                  ? structureCorrected > 1
                                  : structureCorrected > 0 && page.DamagedWords > 0;
        if (doubtful) {
            ++m_flexCounts.DroppedPages;
            continue;
        }
        Deliver(page);
    }
}

void TFlexAssembler::Alpha(TDecodedPage& page, int start, int length)
{
    const TWord header = Word(start, false);
    // Without a readable header the fragment number is unknown: the first fragment is the
    // usual case, and its layout is taken.
    // A corrected header that claims a later or continued fragment is not trusted either:
    // the first-fragment reading is then checked by the signature.
    const bool trusted = header.Valid && header.Corrected == 0;
    const int fragment = trusted ? static_cast<int>((header.Data >> 11) & 3) : 3;
    const bool continued = trusted && ((header.Data >> 10) & 1) != 0;
    const bool checkSignature = fragment == 3 && !continued;
    // Characters with the word they came from, to mark them when the signature fails.
    struct TCharacter {
        uint8_t Code;
        int Word;
    };
    std::array<TCharacter, 3 * TFlexCode::kWordsPerPhase> characters{};
    int characterCount = 0;
    unsigned signature = 0;
    unsigned sum = 0;
    unsigned fillSum = 0;
    bool allValid = true;
    int correctedWords = header.Corrected > 0 ? 1 : 0;
    page.CorrectedBits += header.Corrected;
    for (int w = start + 1; w < start + length; ++w) {
        const TWord word = Word(w, true);
        allValid = allValid && word.Valid;
        if (word.Valid && word.Corrected > 0) {
            page.CorrectedBits += word.Corrected;
            ++correctedWords;
        }
        for (int c = 0; c < 3; ++c) {
            const auto code = static_cast<uint8_t>((word.Data >> (7 * c)) & 0x7F);
            if (w == start + 1 && c == 0 && fragment == 3) {
                signature = code;
                continue;
            }
            if (word.Valid) {
                fillSum += code;
                if (code == kEtx)
                    continue;
                sum += code;
            }
            characters[characterCount++] = {word.Valid ? code : uint8_t{0xFF}, w};
        }
    }
    // The signature: the ones' complement of the sum of the characters, with or without the
    // fill (transmitters differ).
    bool signatureFailed = false;
    if (checkSignature && allValid)
        signatureFailed = ((~sum ^ signature) & 0x7F) != 0 && ((~fillSum ^ signature) & 0x7F) != 0;
    for (int i = 0; i < characterCount; ++i) {
        const TCharacter& c = characters[i];
        const bool damaged =
            c.Code == 0xFF ||
            (signatureFailed && (correctedWords == 0 || m_words[c.Word].Corrected > 0));
        if (damaged)
            page.Text += kReplacementCharacter;
        else
            AppendCharacter(m_charset, c.Code, page.Text);
    }
    for (int w = start + 1; w < start + length; ++w)
        if (!m_words[w].Valid ||
            (signatureFailed && (correctedWords == 0 || m_words[w].Corrected > 0)))
            ++page.DamagedWords;
}

void TFlexAssembler::Numeric(TDecodedPage& page, int start, int length, int skipBits)
{
    // 4-bit characters, least significant bit first, running on across the words.
    int digit = 0;
    int bits = 0;
    bool damaged = false;
    int skip = skipBits;
    for (int w = start; w < start + length; ++w) {
        const TWord word = Word(w, true);
        if (!word.Valid)
            ++page.DamagedWords;
        else
            page.CorrectedBits += word.Corrected;
        for (int b = 0; b < 21; ++b) {
            if (skip > 0) {
                --skip;
                continue;
            }
            digit |= static_cast<int>((word.Data >> b) & 1u) << bits;
            damaged = damaged || !word.Valid;
            if (++bits == 4) {
                if (damaged)
                    page.Text += kReplacementCharacter;
                else
                    page.Text += TFlexCode::kNumericCharacters[digit];
                digit = 0;
                bits = 0;
                damaged = false;
            }
        }
    }
    TrimSpaces(page.Text);
}

void TFlexAssembler::Binary(TDecodedPage& page, int start, int length)
{
    // The data after the header word as hex digits, 4 bits each, least significant first.
    static const char hex[] = "0123456789ABCDEF";
    for (int w = start + 1; w < start + length; ++w) {
        const TWord word = Word(w, true);
        if (!word.Valid)
            ++page.DamagedWords;
        else
            page.CorrectedBits += word.Corrected;
        for (int shift = 0; shift + 4 <= 21; shift += 4) {
            if (word.Valid)
                page.Text += hex[(word.Data >> shift) & 0xF];
            else
                page.Text += kReplacementCharacter;
        }
    }
}

void TFlexAssembler::Deliver(TDecodedPage& page)
{
    ++m_counts.Pages;
    if (page.CorrectedBits > 0)
        ++m_counts.CorrectedWords;
    if (page.DamagedWords > 0)
        ++m_counts.DamagedPages;
    m_sink(page);
}

} // namespace tarvex::radio
