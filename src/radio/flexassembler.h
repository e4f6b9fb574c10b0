#pragma once
// Turns the code words of a FLEX frame into pages: per phase the block information word,
// the short addresses with their vector words, and the messages they point at (alphanumeric,
// numeric, hex/binary, tone-only). A page is delivered only when its address and vector word
// are correct; a message word that cannot be corrected gives U+FFFD for its characters, and a
// failed message signature marks the words that needed correction the same way. A page whose
// address or vector needed correction and whose message is damaged is dropped: that much
// noise can have turned another pager's address into this one.

#include "radio/charset.h"
#include "radio/decodedpage.h"
#include "radio/flexframer.h"
#include "radio/protocoldecoder.h"

#include <array>
#include <string>

namespace tarvex::radio {

struct TFlexAssemblerCounts {
    int64_t LongAddresses = 0; // pages to long addresses, not decoded yet
    int64_t Skipped = 0;       // secure, instruction and unknown vector types
    int64_t DroppedPages = 0;  // addresses or vectors that could not be corrected
};

class TFlexAssembler {
public:
    TFlexAssembler(TCharset charset, TPageSink sink);
    void Process(const TFlexRawFrame& frame);
    const TDecoderCounts& Counts() const { return m_counts; }
    const TFlexAssemblerCounts& FlexCounts() const { return m_flexCounts; }

private:
    struct TWord {
        uint32_t Data = 0;
        int Corrected = 0;
        bool Valid = false;
    };

    void Phase(const TFlexRawFrame& frame, int phase);
    TWord Word(int index, bool allowSoft);
    void Alpha(TDecodedPage& page, int start, int length);
    void Numeric(TDecodedPage& page, int start, int length, int skipBits);
    void Binary(TDecodedPage& page, int start, int length);
    void Deliver(TDecodedPage& page);

    TCharset m_charset;
    TPageSink m_sink;
    TDecoderCounts m_counts;
    TFlexAssemblerCounts m_flexCounts;
    const TFlexRawFrame* m_frame = nullptr; // the frame being taken apart
    int m_phase = 0;
    std::array<TWord, TFlexCode::kWordsPerPhase> m_words{}; // decoded on first use
    std::array<bool, TFlexCode::kWordsPerPhase> m_decoded{};
};

} // namespace tarvex::radio
