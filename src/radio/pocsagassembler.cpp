/*
 * Decodes each framed word and opens a page on a hard-decoded address word. It gathers the 20
 * payload bits of each following message word, or 20 damaged placeholders. An idle word, end of
 * transmission, a new address or the word limit ends the page: the bits are classed as tone,
 * numeric or alpha and the page goes to the sink. Finish is the only place a page is counted and
 * delivered, and it does nothing unless a page is open.
 */
#include "radio/pocsagassembler.h"

#include <utility>

namespace tarvex::radio {

namespace {

constexpr std::string_view kNumericCharacters = "0123456789*U -)(";
constexpr std::size_t kMaxTextBytes = 8192;
constexpr uint8_t kEot = 0x04;
constexpr uint8_t kEtx = 0x03;

// Reads width bits starting at at as one code, with the first bit least significant: bits 1, 0, 1
// give 5.
uint8_t Code(const std::vector<uint8_t>& bits, std::size_t at, int width)
{
    uint8_t code = 0;
    for (int i = 0; i < width; ++i)
        code |= static_cast<uint8_t>(bits[at + i] << i); // least significant bit first
    return code;
}

bool AnyDamaged(const std::vector<uint8_t>& damaged, std::size_t at, int width)
{
    for (int i = 0; i < width; ++i)
        if (damaged[at + i])
            return true;
    return false;
}

// Every character up to the end mark is printable, or a line break or tab.
bool ReadsAsAlpha(const std::vector<uint8_t>& bits)
{
    // Characters straddle word boundaries because 20 is not a multiple of 7; a remainder under 7
    // bits at the end is ignored.
    for (std::size_t at = 0; at + 7 <= bits.size(); at += 7) {
        const uint8_t code = Code(bits, at, 7);
        // An end mark ends the check with success, so the padding after it is not judged.
        if (code == kEot || code == kEtx)
            return true;
        if (code == 0) // NUL pads the last word
            continue;
        // Control characters other than CR, LF and tab, and DEL below, rule out the alpha reading.
        if (code < 0x20 && code != '\r' && code != '\n' && code != '\t')
            return false;
        if (code == 0x7F)
            return false;
    }
    return true;
}

// Only digits, spaces and hyphens: what numeric pagers are mostly sent.
bool ReadsAsNumeric(const std::vector<uint8_t>& bits)
{
    for (std::size_t at = 0; at + 4 <= bits.size(); at += 4) {
        const uint8_t code = Code(bits, at, 4);
        // Codes 0xC and 0xD are space and hyphen. The other non-digit codes are valid numeric
        // characters but still count against the numeric reading.
        if (code > 9 && code != 0xC && code != 0xD)
            return false;
    }
    return true;
}

} // namespace

TPocsagAssembler::TPocsagAssembler(int baud, TCharset charset, TPageSink sink)
    : m_baud(baud), m_charset(charset), m_sink(std::move(sink))
{
    // Reserves the most a page can hold, 1024 words × 20 bits = 20480, because the word limit
    // stops a page there.
    m_bits.reserve(kMaxMessageWords * 20);
    m_damaged.reserve(kMaxMessageWords * 20);
}

void TPocsagAssembler::Process(std::span<const TFramedWord> words)
{
    for (const TFramedWord& framed : words)
        Word(framed);
}

void TPocsagAssembler::Word(const TFramedWord& framed)
{
    if (framed.EndOfTransmission) {
        Finish();
        return;
    }
    // A corrupted idle word is not caught by this check; it is caught after decoding below.
    if (framed.Bits == kIdle) { // the common case, before any correction
        Finish();
        return;
    }
    // Message words may be corrected beyond two errors only inside a page; a word that would
    // start one must be an address word the algebraic decoder vouches for.
    const TWordDecision decision =
        TCodeWordDecoder::Decode(framed.Bits, framed.Reliability, m_open);
    // An undecodable word outside a page is dropped. Inside a page it stands as 20 damaged bits,
    // so the text keeps its length and later characters stay aligned.
    if (!decision.Valid) {
        if (!m_open)
            return;
        if (m_messageWords >= kMaxMessageWords) {
            Finish();
            return;
        }
        ++m_messageWords;
        m_bits.insert(m_bits.end(), 20, 0);
        m_damaged.insert(m_damaged.end(), 20, 1);
        ++m_page.DamagedWords;
        return;
    }
    const uint32_t word = decision.Word;
    if (word == kIdle) {
        Finish();
        return;
    }
    // The top bit tells message words (1) from address words (0).
    const bool isMessage = (word & 0x80000000u) != 0;
    // A softly corrected message word with no page open has no address to belong to and is
    // dropped.
    if (isMessage && decision.Soft && !m_open)
        return;
    if (!isMessage) {
        if (decision.Soft) { // never an address from flipped doubtful bits
            // Closing the page means the message words after this doubtful address are dropped
            // rather than joined to that page's text.
            if (m_open)
                Finish();
            return;
        }
        // Delivers any page still open before its state is reused.
        Finish();
        const uint32_t data = TBch3121::Data(word);
        m_open = true;
        m_page = TDecodedPage{};
        m_page.Protocol = TProtocol::Pocsag;
        // The 18 address bits, shifted up by three, take the frame (Slot / 2) as their low three
        // bits. For example, address 154320 in slot 14 gives 154320 × 8 + 7 = 1234567.
        m_page.Capcode = static_cast<int64_t>(((data >> 2) & 0x3FFFF) << 3 | (framed.Slot / 2));
        // The two function bits; IsNumeric uses them to break a numeric/alpha tie.
        m_page.Level = static_cast<int>(data & 3);
        m_page.Baud = m_baud;
        m_page.CorrectedBits = decision.Corrected;
        // The address word counts toward corrected words, like the message words after it.
        m_correctedWords = decision.Corrected > 0 ? 1 : 0;
        m_messageWords = 0;
        m_bits.clear();
        m_damaged.clear();
        return;
    }
    if (!m_open)
        return; // message words without their address
    // The word that would exceed the limit is not kept. The page is delivered, and the message
    // words after it are dropped as having no address.
    if (m_messageWords >= kMaxMessageWords) {
        Finish();
        return;
    }
    ++m_messageWords;
    m_page.CorrectedBits += decision.Corrected;
    if (decision.Corrected > 0)
        ++m_correctedWords;
    // The payload sits between the top flag bit and the low 11 bits; its bits are stored
    // first-sent first.
    const uint32_t payload = (word >> 11) & 0xFFFFF;
    for (int bit = 19; bit >= 0; --bit) {
        m_bits.push_back((payload >> bit) & 1u);
        m_damaged.push_back(0);
    }
}

void TPocsagAssembler::Finish()
{
    if (!m_open)
        return;
    m_open = false;
    // An address with no message words is a tone-only page.
    if (m_bits.empty()) {
        m_page.CapcodeId = "Tone";
    } else if (IsNumeric(m_bits, m_page.Level)) {
        m_page.CapcodeId = "Numeric";
        m_page.Text = NumericText(m_bits, m_damaged);
    } else {
        m_page.CapcodeId = "Alpha";
        m_page.Text = AlphaText(m_bits, m_damaged, m_charset);
    }
    ++m_counts.Pages;
    m_counts.CorrectedWords += m_correctedWords;
    // A page counts as damaged once, however many of its words were lost.
    if (m_page.DamagedWords > 0)
        ++m_counts.DamagedPages;
    // Without a sink, the page is still counted.
    if (m_sink)
        m_sink(m_page);
}

std::string TPocsagAssembler::AlphaText(const std::vector<uint8_t>& bits,
                                        const std::vector<uint8_t>& damaged, TCharset charset)
{
    std::string text;
    // No new character is started once the text reaches kMaxTextBytes bytes.
    for (std::size_t at = 0; at + 7 <= bits.size() && text.size() < kMaxTextBytes; at += 7) {
        // Any damaged bit spoils its whole character. Since characters straddle words, one lost
        // word can replace up to four characters.
        if (AnyDamaged(damaged, at, 7)) {
            text += kReplacementCharacter;
            continue;
        }
        const uint8_t code = Code(bits, at, 7);
        // Reading stops at the end mark, and NUL pads are skipped.
        if (code == kEot || code == kEtx)
            break;
        if (code != 0)
            AppendCharacter(charset, code, text);
    }
    return text;
}

std::string TPocsagAssembler::NumericText(const std::vector<uint8_t>& bits,
                                          const std::vector<uint8_t>& damaged)
{
    std::string text;
    // Five characters per word; a 4-bit code always indexes within the 16-entry table.
    for (std::size_t at = 0; at + 4 <= bits.size() && text.size() < kMaxTextBytes; at += 4) {
        if (AnyDamaged(damaged, at, 4))
            text += kReplacementCharacter;
        else
            text += kNumericCharacters[Code(bits, at, 4)];
    }
    // Trailing spaces the sender put there are dropped as well.
    while (!text.empty() && text.back() == ' ') // spaces fill the last word
        text.pop_back();
    return text;
}

bool TPocsagAssembler::IsNumeric(const std::vector<uint8_t>& bits, int function)
{
    const bool alpha = ReadsAsAlpha(bits);
    const bool numeric = ReadsAsNumeric(bits);
    // When exactly one reading fits, it decides; when both or neither fit, function bits 0 mean
    // numeric.
    if (alpha != numeric)
        return numeric;
    return function == 0;
}

} // namespace tarvex::radio
