#pragma once
// The complex sample of the radio library's IQ blocks: in-phase and quadrature as one value.

#include <complex>

namespace tarvex::radio {

using TIq = std::complex<float>;

} // namespace tarvex::radio
