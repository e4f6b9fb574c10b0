#pragma once
// Low-pass filter design by the Kaiser-windowed sinc: the taps for a cut-off, a transition
// width and a stop-band attenuation, with a gain of one at zero frequency.

#include <vector>

namespace tarvex::radio {

// cutoff and transition in cycles per sample (cutoff in the middle of the transition band).
// The number of taps follows from Kaiser's estimate and is odd.
std::vector<float> LowPassTaps(double cutoff, double transition, double attenuationDb);

} // namespace tarvex::radio
