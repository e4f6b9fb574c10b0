/*
 * Compares the latest 64 sync bits with the marker and each speed's code, in both polarities. At
 * two symbols per bit it keeps one register per symbol alignment. It also holds a match for one
 * symbol, so that the other pairing can compete on clarity; Next must get every symbol in order.
 */
#include "radio/flexsync.h"

#include <bit>

namespace tarvex::radio {

TFlexSyncSearch::TFlexSyncSearch(int symbolsPerBit) : m_symbolsPerBit(symbolsPerBit) {}

std::optional<TFlexSyncMatch> TFlexSyncSearch::Match(uint64_t bits)
{
    const uint64_t marker = static_cast<uint64_t>(TFlexCode::kSyncMarker) << 32 |
                            static_cast<uint64_t>(TFlexCode::kSyncB) << 16;
    for (const bool inverted : {false, true}) {
        const uint64_t word = inverted ? ~bits : bits;
        // The middle 32 bits hold the marker and the B word. The outer 16 and 16 bits hold the
        // code and its inverse, checked per speed below.
        const int markerErrors = std::popcount((word ^ marker) & 0x0000FFFFFFFF0000ULL);
        if (markerErrors > kMaxErrorsPerHalf)
            continue;
        for (const TFlexSpeed speed : kFlexSpeeds) {
            const uint64_t code = FlexSyncCode(speed);
            const uint64_t expected = code << 48 | (~code & 0xFFFF);
            const int codeErrors = std::popcount((word ^ expected) & 0xFFFF00000000FFFFULL);
            if (codeErrors <= kMaxErrorsPerHalf)
                return TFlexSyncMatch{speed, inverted, markerErrors + codeErrors};
        }
    }
    return std::nullopt;
}

float TFlexSyncSearch::Clarity() const
{
    float sum = 0;
    for (int i = 0; i < 64; ++i) {
        // Steps back two symbols per bit from the newest, adding each symbol to the one before it,
        // so the pairing that ends at the newest symbol is measured. Adding 2·kHistory keeps the
        // index non-negative.
        const int at = (m_newest - 2 * i + 2 * kHistory) % kHistory;
        sum += std::fabs(m_history[at] + m_history[(at + kHistory - 1) % kHistory]);
    }
    return sum / 64;
}

std::optional<TFlexSyncMatch> TFlexSyncSearch::Next(float scaled)
{
    // Sync bits are sent with 1 as the low level.
    const float bitValue = m_symbolsPerBit == 2 ? scaled + m_previous : scaled;
    m_previous = scaled;
    uint64_t& bits = m_registers[m_position];
    m_position = (m_position + 1) % m_symbolsPerBit;
    bits = bits << 1 | (bitValue < 0 ? 1u : 0u);
    std::optional<TFlexSyncMatch> match = Match(bits);
    if (m_symbolsPerBit == 1)
        return match;
    m_newest = (m_newest + 1) % kHistory;
    m_history[m_newest] = scaled;
    if (m_held) {
        std::optional<TFlexSyncMatch> held = std::move(m_held);
        m_held.reset();
        // A match from the other pairing, one symbol later, wins only if its bits are clearer;
        // otherwise the held match goes out marked one symbol late.
        if (match && Clarity() > m_heldClarity)
            return match;
        held->Late = 1;
        return held;
    }
    if (match) {
        m_held = match;
        m_heldClarity = Clarity();
    }
    return std::nullopt;
}

} // namespace tarvex::radio
