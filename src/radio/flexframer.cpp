/*
 * Runs a state machine over symbol strobes, scaling each one through the slicer first. Hunt waits
 * for a sync match at this framer's symbol rate. Dotting skips the rest of sync 1, and FrameInfo
 * reads 32 bits, averaging the symbols of each bit, then corrects and checks them. Sync2 is
 * skipped with the slicer switched to four levels when the speed needs it, and Blocks
 * de-interleaves the data into m_frame before handing it to the sink and hunting again. m_count is
 * the only counter and is reset at each change of state.
 */
#include "radio/flexframer.h"

#include "radio/codeworddecoder.h"

#include <cmath>
#include <utility>

namespace tarvex::radio {

namespace {

constexpr int kDottingBits = 16;      // the second half of the inverted sync word A
constexpr int kSync2Symbols1600 = 40; // 25 ms
constexpr int kBlockBits = 32 * TFlexCode::kWordsPerBlock;

} // namespace

// 1 at 1600 symbols per second and 2 at 3200; m_sync is built after m_symbolsPerBit because it is
// declared after it.
TFlexFramer::TFlexFramer(int symbolRate, TFlexFrameSink sink)
    : m_symbolsPerBit(symbolRate / 1600), m_sink(std::move(sink)), m_sync(m_symbolsPerBit)
{
}

void TFlexFramer::Process(std::span<const float> strobes)
{
    for (const float strobe : strobes)
        Next(strobe);
}

void TFlexFramer::Hunt()
{
    m_state = TState::Hunt;
    m_slicer.SetFourLevel(false);
    m_slicer.SetInFrame(false);
}

void TFlexFramer::Next(float strobe)
{
    const float scaled = m_slicer.Next(strobe);
    switch (m_state) {
    case TState::Hunt:
        if (const auto match = m_sync.Next(scaled)) {
            // At 1600 this accepts 1600/2 and 3200/4, at 3200 it accepts 3200/2 and 6400/4.
            if (FlexMode(match->Speed).SymbolRate() == 1600 * m_symbolsPerBit)
                StartFrame(*match);
        }
        return;
    case TState::Dotting:
        if (++m_count == kDottingBits * m_symbolsPerBit) {
            m_state = TState::FrameInfo;
            m_count = 0;
            m_bitSum = 0;
        }
        return;
    case TState::FrameInfo:
        m_bitSum += scaled;
        // At 3200 symbols per second the two symbols of each 1600 bit/s bit are averaged.
        if (++m_count % m_symbolsPerBit == 0) {
            FrameInfoBit(m_bitSum / static_cast<float>(m_symbolsPerBit));
            m_bitSum = 0;
        }
        return;
    case TState::Sync2:
        if (++m_count == kSync2Symbols1600 * m_symbolsPerBit) {
            m_state = TState::Blocks;
            m_count = 0;
            m_slicer.SetFourLevel(m_mode.Levels == 4);
        }
        return;
    case TState::Blocks:
        // Inverted polarity flips the data symbols here; the frame information bits are flipped in
        // FrameInfoBit.
        DataSymbol(m_inverted ? -scaled : scaled);
        return;
    }
}

void TFlexFramer::StartFrame(const TFlexSyncMatch& match)
{
    m_inverted = match.Inverted;
    m_mode = FlexMode(match.Speed);
    m_frame.Speed = match.Speed;
    m_state = TState::Dotting;
    m_slicer.SetInFrame(true);
    // Symbols the sync search took after the match count toward the dotting.
    m_count = match.Late;
    // Bits are only OR-ed into m_fiw, so it must start empty.
    m_fiw = 0;
}

void TFlexFramer::FrameInfoBit(float value)
{
    if (m_inverted)
        value = -value;
    // m_count has already been incremented, so the first bit (m_count == m_symbolsPerBit) gets
    // index 0.
    const int index = m_count / m_symbolsPerBit - 1; // 0 for the first bit on air
    const int bit = 31 - index;
    if (value > 0)
        m_fiw |= 1u << bit;
    m_fiwReliability[bit] = std::fabs(value);
    if (index < 31)
        return;
    const TWordDecision decision = TCodeWordDecoder::Decode(m_fiw, m_fiwReliability, false);
    const uint32_t data = TFlexCode::Data(decision.Word);
    const int cycle = static_cast<int>((data >> 4) & 0xF);
    // Cycles run 0..14, so 15 is rejected like a word that failed its check.
    if (!decision.Valid || !TFlexCode::CheckNibbleValid(data) || cycle > 14) {
        Hunt();
        return;
    }
    m_frame.Cycle = cycle;
    // The frame number is in bits 8..14.
    m_frame.Frame = static_cast<int>((data >> 8) & 0x7F);
    ++m_started;
    m_state = TState::Sync2;
    m_count = 0;
}

void TFlexFramer::DataSymbol(float scaled)
{
    // Which phases this symbol carries: 2-level speeds one bit, 4-level ones two; at 3200
    // symbols per second the symbols alternate between phases A(B) and C(D).
    const int symbolsPerBlock = kBlockBits * m_symbolsPerBit;
    // De-interleaving: bit index i of a block goes to word i % 8, bit 31 - i / 8; e.g. index 9
    // becomes word 1, bit 30.
    const int block = m_count / symbolsPerBlock;
    const int inBlock = m_count % symbolsPerBlock;
    const int index = inBlock / m_symbolsPerBit; // bit index within the block
    const int alternate = inBlock % m_symbolsPerBit;
    const int word = block * TFlexCode::kWordsPerBlock + index % TFlexCode::kWordsPerBlock;
    const int bit = 31 - index / TFlexCode::kWordsPerBlock;
    const auto put = [&](int phase, bool one, float reliability) {
        uint32_t& w = m_frame.Words[phase][word];
        // Both values are written because m_frame is reused from frame to frame.
        w = one ? (w | 1u << bit) : (w & ~(1u << bit));
        m_frame.Reliability[phase][word][bit] = reliability;
    };
    if (m_mode.Levels == 2) {
        // At 3200/2, alternate 0 and 1 are phase indices 0 and 1 (letters A and C).
        put(alternate, scaled > 0, std::fabs(scaled));
    } else {
        // Reliabilities in units of half the distance between neighbouring levels.
        const float magnitude = std::fabs(scaled);
        // The sign gives the first bit of a pair and a magnitude below kInner the second; at
        // 6400/4 alternate 1 fills phases 2 and 3.
        put(2 * alternate, scaled > 0, 3 * magnitude);
        put(2 * alternate + 1, magnitude < TFlexSlicer::kInner,
            3 * std::fabs(magnitude - TFlexSlicer::kInner));
    }
    // A frame ends after 11 × 256 bits, each taking m_symbolsPerBit symbols.
    if (++m_count == TFlexCode::kBlocks * symbolsPerBlock) {
        m_sink(m_frame);
        Hunt();
    }
}

} // namespace tarvex::radio
