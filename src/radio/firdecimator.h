#pragma once
// A decimating FIR filter for complex samples that can also translate: with a shift f (cycles
// per input sample) it mixes the input down by f, low-pass filters and keeps every D-th
// sample in one step, by turning the real prototype taps into complex ones. Only the kept
// outputs are computed, so it costs taps / D multiply-adds per input sample.

#include "radio/iq.h"

#include <cstddef>
#include <span>
#include <vector>

namespace tarvex::radio {

class TFirDecimator {
public:
    // taps: the real low-pass prototype (see firdesign.h).
    TFirDecimator(std::vector<float> taps, int decimation);

    void SetShift(double cyclesPerSample);
    int Decimation() const { return m_decimation; }
    std::size_t TapCount() const { return m_prototype.size(); }
    // The most outputs that in.size() inputs can give.
    std::size_t MaxOutput(std::size_t inputs) const { return inputs / m_decimation + 1; }

    // Filters in and writes the kept samples to out (which must hold MaxOutput(in.size()));
    // returns how many were written.
    std::size_t Process(std::span<const TIq> in, std::span<TIq> out);

private:
    static constexpr std::size_t kChunk = 4096; // inputs buffered at a time

    void Rotate();

    std::vector<float> m_prototype;
    int m_decimation;
    // The complex taps in reverse order, real and imaginary parts apart so that the dot
    // product vectorises.
    std::vector<float> m_tapRe, m_tapIm;
    // The last TapCount() - 1 inputs followed by the current chunk, parts apart.
    std::vector<float> m_re, m_im;
    std::size_t m_fill = 0; // samples in m_re / m_im
    std::size_t m_next = 0; // index of the newest sample of the next output
    double m_shift = 0.0;
    std::complex<double> m_outStep{1.0, 0.0};
    std::complex<double> m_outPhasor{1.0, 0.0};
};

} // namespace tarvex::radio
