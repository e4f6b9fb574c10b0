/*
 * Converts cu8 bytes to complex samples through a 256-entry table, which is built once per
 * converter.
 */
#include "radio/cu8converter.h"

#include <algorithm>

namespace tarvex::radio {

TCu8Converter::TCu8Converter()
{
    for (int i = 0; i < 256; ++i)
        m_table[i] = (float(i) - 127.5f) / 127.5f;
}

std::size_t TCu8Converter::Process(std::span<const uint8_t> in, std::span<TIq> out) const
{
    const std::size_t count = std::min(in.size() / 2, out.size());
    for (std::size_t i = 0; i < count; ++i)
        out[i] = TIq(m_table[in[2 * i]], m_table[in[2 * i + 1]]);
    return count;
}

} // namespace tarvex::radio
