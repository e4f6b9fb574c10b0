#pragma once
// The FLEX decoder of one symbol rate: matched filter, clock recovery, frame reader (with its
// 4-level slicer and sync search) and page assembler joined in a chain. The audio decoder runs
// one at 1600 symbols per second (1600/2 and 3200/4) and one at 3200 (3200/2 and 6400/4).

#include "radio/charset.h"
#include "radio/clockrecovery.h"
#include "radio/decodedpage.h"
#include "radio/flexassembler.h"
#include "radio/flexframer.h"
#include "radio/movingaverage.h"
#include "radio/protocoldecoder.h"

#include <vector>

namespace tarvex::radio {

class TFlexDecoder : public TProtocolDecoder {
public:
    TFlexDecoder(double sampleRate, int symbolRate, TCharset charset, TPageSink sink);
    void Process(std::span<const float> audio) override;
    // Pages are delivered at the end of their frame; messages waiting for fragments are
    // delivered as they stand.
    void Flush() override { m_assembler.Flush(); }
    TDecoderCounts Counts() const override;
    TProtocol Protocol() const override { return TProtocol::Flex; }
    const TFlexAssemblerCounts& FlexCounts() const { return m_assembler.FlexCounts(); }

private:
    TMovingAverage m_filter;
    TClockRecovery m_clock;
    TFlexAssembler m_assembler;
    TFlexFramer m_framer;
    std::vector<float> m_filtered; // work buffers, sized once for kMaxChunk samples
    std::vector<float> m_symbols;
    double m_sampleRate;
    int64_t m_samples = 0; // taken so far: the signal's time for the fragment timeouts
};

} // namespace tarvex::radio
