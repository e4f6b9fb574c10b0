#pragma once
// Colours are 32-bit: 0x00BBGGRR for a plain colour, 0xFF0000nn for system colour nn.

#include <cstdint>

namespace tarvex {

using TColor = std::int32_t;

inline constexpr TColor SystemColor(int index) { return static_cast<TColor>(0xFF000000u | unsigned(index)); }
inline constexpr TColor clWindow = SystemColor(5);
inline constexpr TColor clWindowText = SystemColor(8);

} // namespace tarvex
