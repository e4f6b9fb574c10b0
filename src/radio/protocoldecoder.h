#pragma once
// One protocol's decoder inside the audio decoder: it takes the normalised audio (unit mean
// square, at the audio decoder's sample rate) and hands its pages to a sink.

#include "radio/decodedpage.h"

#include <cstdint>
#include <span>

namespace tarvex::radio {

struct TDecoderCounts {
    int64_t Pages = 0;
    int64_t CorrectedWords = 0; // code words of delivered pages that needed correction
    int64_t DamagedPages = 0;   // pages delivered with U+FFFD in their text
    int64_t Unshown = 0;        // secure and unknown message types: counted, never shown
};

class TProtocolDecoder {
public:
    // The audio decoder never passes more samples than this in one call, so that the
    // decoders' work buffers are allocated once.
    static constexpr std::size_t kMaxChunk = 4096;

    virtual ~TProtocolDecoder() = default;
    virtual void Process(std::span<const float> audio) = 0;
    // The input ended: a page still open is delivered as it is.
    virtual void Flush() = 0;
    virtual TDecoderCounts Counts() const = 0;
    virtual TProtocol Protocol() const = 0;
};

} // namespace tarvex::radio
