#pragma once
// Scales the symbol strobes of FLEX audio to the nominal levels: it follows the two outer
// levels (decision directed), so that a DC offset or a change of scale moves the thresholds
// with the signal. Out: about ±1 for the outer levels and ±1/3 for the inner ones of 4-level
// symbols. The frame reader says which kind of symbols come: with two levels every symbol
// moves the level on its side; with four only the outer ones do, the inner ones move both
// levels by what they imply (the outer level lies at three times an inner one from the middle).
// 4-level symbols also lose part of their distance to the symbol before them (the receiver's
// filters smear each step into the next symbol), which the close inner levels cannot afford:
// a decision-feedback canceller learns that share from the decided 4-level symbols
// (never from the noise between frames) and takes it off; the levels follow without it.

#include <span>

namespace tarvex::radio {

class TFlexSlicer {
public:
    static constexpr float kInner = 2.0f / 3; // the threshold between inner and outer levels

    void SetFourLevel(bool fourLevel) { m_fourLevel = fourLevel; }
    // Inside a frame the symbols are signal: the smear is taken off and learned there only.
    void SetInFrame(bool inFrame) { m_inFrame = inFrame; }
    float Next(float value);
    // out must be as long as in.
    void Process(std::span<const float> in, std::span<float> out);
    // The symbol 0..3 (lowest level to highest) of a scaled value.
    static int Symbol(float scaled)
    {
        return scaled < 0 ? (scaled < -kInner ? 0 : 1) : (scaled > kInner ? 3 : 2);
    }
    // The share of the step from the previous symbol that remains in a symbol, as learned.
    double Smear() const { return m_smear; }

private:
    bool m_fourLevel = false;
    bool m_inFrame = false;
    bool m_started = false;
    double m_high = 0; // the upper outer level
    double m_low = 0;  // the lower outer level
    double m_smear = 0;
    double m_previous = 0; // the previous decision, a nominal level (±1, ±1/3)
};

} // namespace tarvex::radio
