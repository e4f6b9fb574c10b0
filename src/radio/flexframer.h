#pragma once
// Reads FLEX frames out of symbol strobes: hunts for sync 1, decodes the frame information
// word, skips sync 2 and gathers the 11 blocks of every phase of the speed, undoing the
// interleaving. Each complete frame goes to the sink with every code word as received and
// the reliability of each of its bits. One framer works at one symbol rate (1600 or 3200 per
// second) and takes the speeds sent at that rate.

#include "radio/flexcode.h"
#include "radio/flexslicer.h"
#include "radio/flexsync.h"

#include <array>
#include <functional>
#include <span>

namespace tarvex::radio {

struct TFlexRawFrame {
    static constexpr int kMaxPhases = 4;

    TFlexSpeed Speed = TFlexSpeed::F1600_2;
    int Cycle = 0;
    int Frame = 0;
    // Per phase, the code words in frame order, the first bit on air as bit 31.
    std::array<std::array<uint32_t, TFlexCode::kWordsPerPhase>, kMaxPhases> Words{};
    // Reliability of each bit (indexed like the word's bits), about 1 for a clean bit.
    std::array<std::array<std::array<float, 32>, TFlexCode::kWordsPerPhase>, kMaxPhases>
        Reliability{};
};

using TFlexFrameSink = std::function<void(const TFlexRawFrame&)>;

class TFlexFramer {
public:
    // symbolRate: 1600 or 3200. The sink is called from Process.
    TFlexFramer(int symbolRate, TFlexFrameSink sink);
    // Symbol strobes of the clock recovery, unscaled.
    void Process(std::span<const float> strobes);
    // Frames whose information word was valid, and frames handed on.
    int64_t FramesStarted() const { return m_started; }

private:
    enum class TState { Hunt, Dotting, FrameInfo, Sync2, Blocks };

    void Next(float strobe);
    void StartFrame(const TFlexSyncMatch& match);
    void FrameInfoBit(float value);
    void DataSymbol(float scaled);
    void Hunt();

    int m_symbolsPerBit;
    TFlexFrameSink m_sink;
    TFlexSlicer m_slicer;
    TFlexSyncSearch m_sync;
    TState m_state = TState::Hunt;
    int m_count = 0;    // symbols (or bits) taken in the present state
    float m_bitSum = 0; // the symbols of the present 1600 bit/s bit
    bool m_inverted = false;
    uint32_t m_fiw = 0;
    std::array<float, 32> m_fiwReliability{};
    TFlexMode m_mode;
    TFlexRawFrame m_frame;
    int64_t m_started = 0;
};

} // namespace tarvex::radio
