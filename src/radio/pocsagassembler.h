#pragma once
// Turns the code words of POCSAG transmissions into pages: an address word starts a page, the
// message words after it carry its text (7-bit alphanumeric or BCD numeric, told apart by the
// function bits and the content), and the next address or idle word, or the end of the
// transmission, ends it. A message word that could not be corrected shows as U+FFFD; a page
// whose address could not be corrected never starts.

#include "radio/charset.h"
#include "radio/codeworddecoder.h"
#include "radio/decodedpage.h"
#include "radio/pocsagframer.h"
#include "radio/protocoldecoder.h"

#include <cstdint>
#include <vector>

namespace tarvex::radio {

class TPocsagAssembler {
public:
    static constexpr uint32_t kIdle = 0x7A89C197;
    // Message words beyond this end the page: no text grows without bound.
    static constexpr int kMaxMessageWords = 1024;

    TPocsagAssembler(int baud, TCharset charset, TPageSink sink);
    void Process(std::span<const TFramedWord> words);
    // Delivers the open page, if any (the input ended).
    void Flush() { Finish(); }
    const TDecoderCounts& Counts() const { return m_counts; }

    // The text of message bits (20 per word, in the order sent); damaged marks the bits of
    // words that could not be corrected. Public for the tests.
    static std::string AlphaText(const std::vector<uint8_t>& bits,
                                 const std::vector<uint8_t>& damaged, TCharset charset);
    static std::string NumericText(const std::vector<uint8_t>& bits,
                                   const std::vector<uint8_t>& damaged);
    // Whether the message reads as numeric: by content, the function bits breaking a tie.
    static bool IsNumeric(const std::vector<uint8_t>& bits, int function);

private:
    void Word(const TFramedWord& framed);
    void Finish();

    int m_baud;
    TCharset m_charset;
    TPageSink m_sink;
    TDecoderCounts m_counts;
    bool m_open = false; // a page has started
    TDecodedPage m_page;
    int m_correctedWords = 0;
    int m_messageWords = 0;
    std::vector<uint8_t> m_bits;    // message bits of the open page
    std::vector<uint8_t> m_damaged; // 1 for bits of words that could not be corrected
};

} // namespace tarvex::radio
