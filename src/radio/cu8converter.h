#pragma once
// Turns the unsigned 8-bit interleaved IQ of an RTL-SDR dongle (cu8: I, Q, I, Q ..., 127.5 is
// zero) into complex samples of full scale 1.

#include "radio/iq.h"

#include <array>
#include <cstdint>
#include <span>

namespace tarvex::radio {

class TCu8Converter {
public:
    TCu8Converter();
    // Converts in.size() / 2 samples (a trailing odd byte is left alone); out must hold them.
    // Returns the number of samples written.
    std::size_t Process(std::span<const uint8_t> in, std::span<TIq> out) const;

private:
    std::array<float, 256> m_table{};
};

} // namespace tarvex::radio
