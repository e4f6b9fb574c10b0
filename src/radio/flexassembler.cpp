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

void TrimSpaces(std::string& text)
{
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
}

} // namespace

TFlexAssembler::TFlexAssembler(TCharset charset, TPageSink sink)
    : m_charset(charset), m_sink(std::move(sink)),
      m_joiner([this](const TDecodedPage& page) { Deliver(page); })
{
}

void TFlexAssembler::Process(const TFlexRawFrame& frame, double seconds)
{
    m_frame = &frame;
    m_seconds = seconds;
    m_joiner.Expire(seconds);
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
    const int messageEnd = vectorStart + count;
    for (int i = addressStart; i < vectorStart; ++i) {
        TWord address = Word(i, false);
        // Two corrections of doubtful bits (the code word decoder's limit for addresses) are
        // taken only with a clean vector and message below; more are too easily another
        // pager's address.
        address.Valid = address.Valid && address.Corrected <= 2;
        if (!address.Valid) {
            // It may have been the first half of a long address: the words after it cannot be
            // told apart any more.
            m_flexCounts.DroppedPages += vectorStart - i;
            return;
        }
        if (address.Data == 0 || address.Data == 0x1FFFFF)
            continue; // idle
        const int vectorIndex = vectorStart + (i - addressStart);
        int64_t capcode = static_cast<int64_t>(address.Data) - 0x8000;
        // A corrected block information word may point at the wrong words: it counts as well.
        int structureCorrected = info.Corrected + address.Corrected;
        const bool isLong = TFlexCode::IsLongAddress(address.Data);
        if (isLong) {
            if (i + 1 >= vectorStart) {
                ++m_flexCounts.DroppedPages;
                return;
            }
            const TWord second = Word(++i, false);
            if (!second.Valid || second.Corrected + address.Corrected > 1) {
                ++m_flexCounts.DroppedPages;
                continue;
            }
            if (address.Data > 0x8000) {
                ++m_flexCounts.Unknown; // a long address of a numbering not decoded
                continue;
            }
            capcode = TFlexCode::LongCapcode(address.Data, second.Data);
            structureCorrected += second.Corrected;
        }
        const TWord vector = Word(vectorIndex, false);
        if (!vector.Valid || !TFlexCode::CheckNibbleValid(vector.Data)) {
            ++m_flexCounts.DroppedPages;
            continue;
        }
        structureCorrected += vector.Corrected;
        TDecodedPage page;
        page.Protocol = TProtocol::Flex;
        page.Capcode = capcode;
        page.Level = 0;
        page.Baud = mode.Bps;
        page.CapcodeId = capcodeId;
        page.CorrectedBits = structureCorrected;
        const int type = static_cast<int>((vector.Data >> 4) & 7);
        const int start = static_cast<int>((vector.Data >> 7) & 0x7F);
        // The message words: a long address's second vector word holds the first of them.
        std::array<int, TFlexCode::kWordsPerPhase> words{};
        int wordCount = 0;
        const auto takeWords = [&](int length) {
            if (isLong && length > 0)
                words[wordCount++] = vectorIndex + 1;
            const int rest = length - (isLong ? 1 : 0);
            if (rest > 0 && (start < messageEnd || start + rest > TFlexCode::kWordsPerPhase))
                return false;
            for (int w = start; w < start + rest; ++w)
                words[wordCount++] = w;
            return length > 0;
        };
        TAlphaHeader header;
        const TAlphaHeader* alpha = nullptr;
        switch (type) {
        case kAlpha:
        case kBinary: {
            if (!takeWords(static_cast<int>((vector.Data >> 14) & 0x7F))) {
                ++m_flexCounts.DroppedPages;
                continue;
            }
            const std::span<const int> message(words.data(), static_cast<std::size_t>(wordCount));
            if (type == kAlpha) {
                header = Alpha(page, message);
                alpha = &header;
            } else {
                Binary(page, message.subspan(1));
            }
            break;
        }
        case kNumeric:
        case kSpecialNumeric:
        case kNumberedNumeric:
            if (!takeWords(static_cast<int>((vector.Data >> 14) & 7) + 1)) {
                ++m_flexCounts.DroppedPages;
                continue;
            }
            Numeric(page, std::span<const int>(words.data(), static_cast<std::size_t>(wordCount)),
                    type == kNumberedNumeric ? 10 : 2);
            break;
        case kShortMessage:
            // Three numeric characters in the vector word itself; all blank is a tone-only page.
            if (((vector.Data >> 7) & 3) == 0) {
                for (int shift = 9; shift < 21; shift += 4)
                    page.Text += TFlexCode::kNumericCharacters[(vector.Data >> shift) & 0xF];
                TrimSpaces(page.Text);
            }
            break;
        case kInstruction:
            // A group call: the address is given a temporary address for a later frame. With
            // no message to vouch for it, at most one corrected bit.
            if (((vector.Data >> 7) & 7) != 0) {
                ++m_flexCounts.Unknown;
            } else if (structureCorrected > 1) {
                ++m_flexCounts.DroppedPages;
            } else {
                m_groups.Assign(static_cast<int>((vector.Data >> 17) & 0xF), capcode,
                                static_cast<int>((vector.Data >> 10) & 0x7F), frame.Frame,
                                m_seconds);
            }
            continue;
        case kSecure:
            ++m_flexCounts.Secure;
            continue;
        default:
            ++m_flexCounts.Unknown;
            continue;
        }
        // Deep in noise a damaged address can be corrected into another pager's one. When
        // the address or vector needed correction, the page must show that the noise was
        // mild: a message without damaged words, or for a page without message words at
        // most one bit corrected; an address with two corrected bits needs a vector word
        // that needed none.
        const bool doubtful = type == kShortMessage
                                  ? structureCorrected > 1
                                  : (structureCorrected > 0 && page.DamagedWords > 0) ||
                                        (address.Corrected > 1 && vector.Corrected > 0);
        if (doubtful) {
            ++m_flexCounts.DroppedPages;
            continue;
        }
        const int temporary = isLong ? -1 : TFlexCode::TemporaryAddress(address.Data);
        const std::vector<int64_t> members = temporary < 0
                                                 ? std::vector<int64_t>{}
                                                 : m_groups.Take(temporary, frame.Frame, m_seconds);
        // A group call: one page for each member (without members heard, the temporary
        // address's own).
        for (const int64_t member : members) {
            page.Capcode = member;
            Emit(page, alpha);
        }
        if (members.empty())
            Emit(page, alpha);
    }
}

TFlexAssembler::TAlphaHeader TFlexAssembler::Alpha(TDecodedPage& page, std::span<const int> words)
{
    const TWord header = Word(words[0], false);
    // The header's fragment check: the ones' complement of the sum of the bytes of the
    // fragment's words, the check itself taken as zero.
    bool contentValid = true; // the words after the header
    unsigned byteSum = 0;
    for (std::size_t k = 0; k < words.size(); ++k) {
        const TWord word = Word(words[k], k > 0);
        if (k > 0)
            contentValid = contentValid && word.Valid;
        const uint32_t data = k == 0 ? word.Data & ~0x3FFu : word.Data;
        byteSum += (data & 0xFF) + ((data >> 8) & 0xFF) + (data >> 16);
    }
    const bool checkPassed =
        header.Valid && contentValid && ((~byteSum ^ header.Data) & 0x3FF) == 0;
    // Without a readable header the fragment number is unknown: a whole message is the usual
    // case, and its layout is taken. A corrected header is trusted only when the fragment
    // check confirms it; otherwise the whole-message reading is checked by the signature.
    const bool trusted = header.Valid && (header.Corrected == 0 || checkPassed);
    TAlphaHeader info;
    if (trusted) {
        info.Fragment = static_cast<int>((header.Data >> 11) & 3);
        info.Continued = ((header.Data >> 10) & 1) != 0;
        info.MessageNumber = static_cast<int>((header.Data >> 13) & 0x3F);
    }
    // Only the first fragment carries the signature, as its first character.
    const bool hasSignature = info.Fragment == 3;
    // Characters with the word they came from, to mark them when a check fails.
    struct TCharacter {
        uint8_t Code;
        int Word;
    };
    std::array<TCharacter, 3 * TFlexCode::kWordsPerPhase> characters{};
    int characterCount = 0;
    unsigned signature = 0;
    unsigned sum = 0;
    unsigned fillSum = 0;
    int correctedWords = header.Corrected > 0 ? 1 : 0;
    page.CorrectedBits += header.Corrected;
    for (std::size_t k = 1; k < words.size(); ++k) {
        const TWord word = Word(words[k], true);
        if (word.Valid && word.Corrected > 0) {
            page.CorrectedBits += word.Corrected;
            ++correctedWords;
        }
        for (int c = 0; c < 3; ++c) {
            const auto code = static_cast<uint8_t>((word.Data >> (7 * c)) & 0x7F);
            if (k == 1 && c == 0 && hasSignature) {
                signature = code;
                continue;
            }
            if (word.Valid) {
                fillSum += code;
                if (code == kEtx)
                    continue;
                sum += code;
            }
            characters[characterCount++] = {word.Valid ? code : uint8_t{0xFF}, words[k]};
        }
    }
    // A whole message has its signature: the ones' complement of the sum of the characters,
    // with or without the fill (transmitters differ). A fragment has its fragment check,
    // which when it fails casts doubt on the words that needed correction only.
    bool failed = false;
    if (info.Whole() && contentValid)
        failed = ((~sum ^ signature) & 0x7F) != 0 && ((~fillSum ^ signature) & 0x7F) != 0;
    else if (!info.Whole())
        failed = contentValid && !checkPassed;
    const bool allDoubtful = info.Whole() && correctedWords == 0;
    const auto damaged = [&](int index) {
        return !m_words[index].Valid || (failed && (allDoubtful || m_words[index].Corrected > 0));
    };
    for (int i = 0; i < characterCount; ++i) {
        const TCharacter& c = characters[i];
        if (c.Code == 0xFF || damaged(c.Word))
            page.Text += kReplacementCharacter;
        else
            AppendCharacter(m_charset, c.Code, page.Text);
    }
    for (std::size_t k = 1; k < words.size(); ++k)
        if (damaged(words[k]))
            ++page.DamagedWords;
    return info;
}

void TFlexAssembler::Numeric(TDecodedPage& page, std::span<const int> words, int skipBits)
{
    // 4-bit characters, least significant bit first, running on across the words.
    int digit = 0;
    int bits = 0;
    bool damaged = false;
    int skip = skipBits;
    for (const int index : words) {
        const TWord word = Word(index, true);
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

void TFlexAssembler::Binary(TDecodedPage& page, std::span<const int> words)
{
    // The data after the header word as hex digits, 4 bits each, least significant first.
    static const char hex[] = "0123456789ABCDEF";
    for (const int index : words) {
        const TWord word = Word(index, true);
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

void TFlexAssembler::Emit(const TDecodedPage& page, const TAlphaHeader* alpha)
{
    if (alpha == nullptr || alpha->Whole()) {
        Deliver(page);
        return;
    }
    TFlexFragment fragment;
    fragment.Page = page;
    fragment.Number = alpha->Fragment;
    fragment.Continued = alpha->Continued;
    fragment.MessageNumber = alpha->MessageNumber;
    m_joiner.Add(fragment, m_seconds);
}

void TFlexAssembler::Deliver(const TDecodedPage& page)
{
    ++m_counts.Pages;
    if (page.CorrectedBits > 0)
        ++m_counts.CorrectedWords;
    if (page.DamagedWords > 0)
        ++m_counts.DamagedPages;
    m_sink(page);
}

} // namespace tarvex::radio
