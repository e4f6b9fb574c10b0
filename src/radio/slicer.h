#pragma once
// Turns bit values into soft bits: it follows the two signal levels (decision directed), so a
// DC offset or a change of scale does not move the decision threshold away from the middle.
// Out: about +1 for a high bit, -1 for a low one; the magnitude is the bit's reliability.

#include <span>

namespace tarvex::radio {

class TSlicer {
public:
    // out must be as long as in.
    void Process(std::span<const float> in, std::span<float> out);

private:
    bool m_started = false;
    double m_high = 0; // mean of the values above the threshold
    double m_low = 0;  // mean of the values below it
};

} // namespace tarvex::radio
