/*
 * Sums IQ power over windows of 20 ms (at least one sample each). At each window's end it updates
 * the level, the floor, the peak and the carrier-heard flag; the Take methods read the last two
 * and reset them.
 */
#include "radio/carriermeter.h"

#include <algorithm>
#include <cmath>

namespace tarvex::radio {

namespace {
constexpr double kWindowSeconds = 0.02;
constexpr double kFloorRiseDbPerSecond = 1.0;
} // namespace

TCarrierMeter::TCarrierMeter(double sampleRate)
    : m_floorRisePerWindow(kFloorRiseDbPerSecond * kWindowSeconds),
      m_windowLength(std::max<std::size_t>(1, std::size_t(sampleRate * kWindowSeconds)))
{
}

void TCarrierMeter::Process(std::span<const TIq> in)
{
    for (const TIq sample : in) {
        m_sum += double(std::norm(sample));
        if (++m_count == m_windowLength)
            EndWindow();
    }
}

void TCarrierMeter::EndWindow()
{
    const double power = m_sum / double(m_count);
    // Zero power would have no logarithm, so it reads as -150 dB, which is also the lowest level
    // reported.
    m_levelDb = power > 0.0 ? std::max(kSilenceDb, 10.0 * std::log10(power)) : kSilenceDb;
    // The floor drops to the level at once but climbs at most 0.02 dB per window, which is 1 dB
    // per second.
    m_floorDb = std::min(m_levelDb, m_floorDb + m_floorRisePerWindow);
    m_peakDb = std::max(m_peakDb, m_levelDb);
    m_heard = m_heard || Carrier();
    m_sum = 0.0;
    m_count = 0;
}

double TCarrierMeter::TakePeakDb()
{
    const double peak = m_peakDb;
    m_peakDb = kSilenceDb;
    return peak;
}

bool TCarrierMeter::TakeCarrierHeard()
{
    const bool heard = m_heard;
    m_heard = false;
    return heard;
}

} // namespace tarvex::radio
