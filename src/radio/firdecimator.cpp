/*
 * Implements TFirDecimator. Rotate builds complex taps from the real prototype and the current
 * shift. Process streams input through a buffer holding the last TapCount()-1 samples plus one
 * chunk, and computes only every decimation-th output, turning it back by a running phasor.
 * SetShift may be called between Process calls; it rebuilds the taps and step but leaves the
 * phasor's current phase unchanged.
 */
#include "radio/firdecimator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tarvex::radio {

TFirDecimator::TFirDecimator(std::vector<float> taps, int decimation)
    : m_prototype(std::move(taps)), m_decimation(std::max(decimation, 1))
{
    const std::size_t count = m_prototype.size();
    m_tapRe.resize(count);
    m_tapIm.resize(count);
    // The history starts as count-1 zeros, so the first outputs treat samples before the input as
    // zero.
    m_re.assign(count - 1 + kChunk, 0.0f);
    m_im.assign(count - 1 + kChunk, 0.0f);
    m_fill = count - 1;
    // The first output ends at the D-th input. For example, with 5 taps and D = 4, m_next is 7,
    // the fourth sample after the four zeros of history.
    m_next = count - 1 + m_decimation - 1;
    Rotate();
}

void TFirDecimator::SetShift(double cyclesPerSample)
{
    m_shift = cyclesPerSample;
    Rotate();
}

void TFirDecimator::Rotate()
{
    // y[m] = exp(-j w mD) * sum_k h[k] exp(j w k) x[mD - k]: the taps carry exp(j w k) and the
    // output is turned back by exp(-j w mD).
    const double w = 2.0 * std::numbers::pi * m_shift;
    const std::size_t count = m_prototype.size();
    for (std::size_t k = 0; k < count; ++k) {
        const std::complex<double> tap = double(m_prototype[k]) * std::polar(1.0, w * double(k));
        // The taps are stored reversed, so Process walks taps and samples in the same direction:
        // slot count-1-k meets the sample k steps before the newest.
        m_tapRe[count - 1 - k] = float(tap.real());
        m_tapIm[count - 1 - k] = float(tap.imag());
    }
    // The phase advance of the output correction per kept sample, that is, D input samples.
    m_outStep = std::polar(1.0, -w * m_decimation);
}

std::size_t TFirDecimator::Process(std::span<const TIq> in, std::span<TIq> out)
{
    const std::size_t count = m_prototype.size();
    const float* tapRe = m_tapRe.data();
    const float* tapIm = m_tapIm.data();
    std::size_t written = 0;
    std::size_t taken = 0;
    while (taken < in.size()) {
        const std::size_t n = std::min(kChunk, in.size() - taken);
        for (std::size_t i = 0; i < n; ++i) {
            m_re[m_fill + i] = in[taken + i].real();
            m_im[m_fill + i] = in[taken + i].imag();
        }
        m_fill += n;
        taken += n;
        // An output can be computed only once its newest sample is buffered; any remaining outputs
        // wait for the next chunk.
        for (; m_next < m_fill; m_next += m_decimation) {
            const float* re = m_re.data() + m_next + 1 - count;
            const float* im = m_im.data() + m_next + 1 - count;
            float rr = 0.0f, ii = 0.0f, ri = 0.0f, ir = 0.0f;
#pragma omp simd reduction(+ : rr, ii, ri, ir)
            for (std::size_t k = 0; k < count; ++k) {
                rr += re[k] * tapRe[k];
                ii += im[k] * tapIm[k];
                ri += re[k] * tapIm[k];
                ir += im[k] * tapRe[k];
            }
            // The complex product (re + j·im)(tapRe + j·tapIm) is assembled from the four real
            // sums.
            const std::complex<double> y(double(rr) - ii, double(ri) + ir);
            const std::complex<double> turned = y * m_outPhasor;
            m_outPhasor *= m_outStep;
            out[written++] = TIq(float(turned.real()), float(turned.imag()));
        }
        // The phasor is renormalised once per chunk so that rounding in the repeated
        // multiplication cannot let its magnitude drift from one.
        m_outPhasor /= std::abs(m_outPhasor);
        // Keep the history the next chunk's first outputs need.
        const std::size_t keep = count - 1;
        const std::size_t drop = m_fill - keep;
        std::copy(m_re.begin() + drop, m_re.begin() + m_fill, m_re.begin());
        std::copy(m_im.begin() + drop, m_im.begin() + m_fill, m_im.begin());
        m_fill = keep;
        // Shifting m_next by the same amount as the buffer keeps it on the same sample. After the
        // loop it is at least m_fill, so it stays at or beyond keep.
        m_next -= drop;
    }
    return written;
}

} // namespace tarvex::radio
