#pragma once
// Turns the code words of a FLEX frame into pages: per phase the block information word,
// the short and long addresses with their vector words, and the messages they point at
// (alphanumeric, numeric, hex/binary, tone-only). A page is delivered only when its address
// and vector word are correct; a message word that cannot be corrected gives U+FFFD for its
// characters, and a failed message signature or fragment check marks the words that needed
// correction the same way. A page whose address or vector needed correction and whose message
// is damaged is dropped: that much noise can have turned another pager's address into this
// one. Fragments of long messages are joined (TFlexJoiner), and a message to a temporary
// address goes to every member of the group call that assigned it (TFlexGroups).

#include "radio/charset.h"
#include "radio/decodedpage.h"
#include "radio/flexframer.h"
#include "radio/flexgroups.h"
#include "radio/flexjoiner.h"
#include "radio/protocoldecoder.h"

#include <array>
#include <span>
#include <string>

namespace tarvex::radio {

struct TFlexAssemblerCounts {
    int64_t Secure = 0;       // secure messages: counted, never shown
    int64_t Unknown = 0;      // vector and instruction types that are not decoded
    int64_t DroppedPages = 0; // addresses or vectors that could not be corrected
};

class TFlexAssembler {
public:
    TFlexAssembler(TCharset charset, TPageSink sink);
    // A frame heard at this time (seconds of signal); the time runs the fragment and group
    // call timeouts.
    void Process(const TFlexRawFrame& frame, double seconds = 0);
    // Delivers the fragmented messages that waited too long for their last fragment.
    void Expire(double seconds) { m_joiner.Expire(seconds); }
    // The input ended: messages still waiting for fragments are delivered as they stand.
    void Flush() { m_joiner.Flush(); }
    const TDecoderCounts& Counts() const { return m_counts; }
    const TFlexAssemblerCounts& FlexCounts() const { return m_flexCounts; }

private:
    struct TWord {
        uint32_t Data = 0;
        int Corrected = 0;
        bool Valid = false;
    };
    // What the header word of an alphanumeric message says.
    struct TAlphaHeader {
        int Fragment = 3;
        bool Continued = false;
        int MessageNumber = 0;
        bool Whole() const { return Fragment == 3 && !Continued; }
    };

    void Phase(const TFlexRawFrame& frame, int phase);
    TWord Word(int index, bool allowSoft);
    // The message words are given by index: a long address carries the first one in its
    // second vector word.
    TAlphaHeader Alpha(TDecodedPage& page, std::span<const int> words);
    void Numeric(TDecodedPage& page, std::span<const int> words, int skipBits);
    void Binary(TDecodedPage& page, std::span<const int> words);
    void Emit(const TDecodedPage& page, const TAlphaHeader* alpha);
    void Deliver(const TDecodedPage& page);

    TCharset m_charset;
    TPageSink m_sink;
    TFlexJoiner m_joiner;
    TFlexGroups m_groups;
    TDecoderCounts m_counts;
    TFlexAssemblerCounts m_flexCounts;
    const TFlexRawFrame* m_frame = nullptr; // the frame being taken apart
    double m_seconds = 0;
    int m_phase = 0;
    std::array<TWord, TFlexCode::kWordsPerPhase> m_words{}; // decoded on first use
    std::array<bool, TFlexCode::kWordsPerPhase> m_decoded{};
};

} // namespace tarvex::radio
