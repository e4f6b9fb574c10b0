#pragma once
// Decodes paging audio (a receiver's discriminator output, at any sample rate from 8000 to
// 192000 Hz and any scale) into pages: the level is measured for the operator, the audio
// normalised, and every protocol decoder gets the same samples. POCSAG runs at 512, 1200 and
// 2400 baud and FLEX at all four speeds at once; each page carries its protocol. Owned by whoever
// reads the audio (the receiver driver, tarvex-decode).

#include "radio/autogain.h"
#include "radio/charset.h"
#include "radio/decodedpage.h"
#include "radio/levelmeter.h"
#include "radio/protocoldecoder.h"

#include <memory>
#include <span>
#include <vector>

namespace tarvex::radio {

struct TAudioStats {
    float Peak = 0;  // since ResetLevel, in the input's units
    float Noise = 0; // noise estimate (standard deviation) since ResetLevel, in the input's units
    int64_t Pages = 0;
    int64_t CorrectedWords = 0;
    int64_t DamagedPages = 0;
    int64_t PocsagPages = 0;
    int64_t FlexPages = 0;
    int64_t Unshown = 0; // secure and unknown FLEX messages: counted, never shown
};

class TAudioDecoder {
public:
    static constexpr double kMinSampleRate = 8000;
    static constexpr double kMaxSampleRate = 192000;

    // Throws std::invalid_argument for a sample rate outside kMinSampleRate..kMaxSampleRate.
    // The sink is called on the thread that calls Process.
    TAudioDecoder(double sampleRate, TCharset charset, TPageSink sink);
    ~TAudioDecoder();
    TAudioDecoder(const TAudioDecoder&) = delete;
    TAudioDecoder& operator=(const TAudioDecoder&) = delete;

    void Process(std::span<const float> samples);
    // The input ended: pages still open are delivered.
    void Flush();
    TAudioStats Stats() const;
    // Starts a new level measurement (peak and noise); the page counts go on.
    void ResetLevel();
    double SampleRate() const { return m_sampleRate; }

private:
    double m_sampleRate;
    TLevelMeter m_meter;
    TAutoGain m_gain;
    std::vector<std::unique_ptr<TProtocolDecoder>> m_decoders;
    std::vector<float> m_normalised; // kMaxChunk samples
};

} // namespace tarvex::radio
