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
    // Pages are delivered at the end of their frame: nothing stays open.
    void Flush() override {}
    TDecoderCounts Counts() const override { return m_assembler.Counts(); }
    const TFlexAssemblerCounts& FlexCounts() const { return m_assembler.FlexCounts(); }

private:
    TMovingAverage m_filter;
    TClockRecovery m_clock;
    TFlexAssembler m_assembler;
    TFlexFramer m_framer;
    std::vector<float> m_filtered; // work buffers, sized once for kMaxChunk samples
    std::vector<float> m_symbols;
};

} // namespace tarvex::radio
