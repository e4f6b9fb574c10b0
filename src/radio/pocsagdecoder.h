#pragma once
// The POCSAG decoder of one bit rate: matched filter, clock recovery, slicer, framer and page
// assembler joined in a chain. The audio decoder runs one for each of 512, 1200 and 2400 baud.

#include "radio/charset.h"
#include "radio/clockrecovery.h"
#include "radio/decodedpage.h"
#include "radio/movingaverage.h"
#include "radio/pocsagassembler.h"
#include "radio/pocsagframer.h"
#include "radio/protocoldecoder.h"
#include "radio/slicer.h"

#include <vector>

namespace tarvex::radio {

class TPocsagDecoder : public TProtocolDecoder {
public:
    TPocsagDecoder(double sampleRate, int baud, TCharset charset, TPageSink sink);
    void Process(std::span<const float> audio) override;
    void Flush() override { m_assembler.Flush(); }
    TDecoderCounts Counts() const override { return m_assembler.Counts(); }
    TProtocol Protocol() const override { return TProtocol::Pocsag; }
    int Baud() const { return m_baud; }

private:
    int m_baud;
    TMovingAverage m_filter;
    TClockRecovery m_clock;
    TSlicer m_slicer;
    TPocsagFramer m_framer;
    TPocsagAssembler m_assembler;
    std::vector<float> m_filtered; // work buffers, sized once for kMaxChunk samples
    std::vector<float> m_bits;
    std::vector<float> m_soft;
    std::vector<TFramedWord> m_words;
};

} // namespace tarvex::radio
