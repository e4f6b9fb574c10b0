#include "radio/codeworddecoder.h"

#include <algorithm>
#include <bit>

namespace tarvex::radio {

namespace {

constexpr int kFlipBits = 5;
// The summed reliability of the bits a correction may change. A clean bit has about 1; the
// bits the algebraic decoder fixes by itself count too. Beyond this the word stays damaged.
constexpr float kMaxSoftDistance = 1.6f;
constexpr float kMaxHardTwoDistance = 2.4f;

float Distance(uint32_t changed, const std::array<float, 32>& reliability)
{
    float sum = 0;
    while (changed != 0) {
        const int bit = std::countr_zero(changed);
        sum += reliability[bit];
        changed &= changed - 1;
    }
    return sum;
}

} // namespace

TWordDecision TCodeWordDecoder::Decode(uint32_t word, const std::array<float, 32>& reliability,
                                       bool allowSoft)
{
    TWordDecision decision;
    decision.Word = word;
    const TBchResult hard = TBch3121::Decode(word);
    // Two corrections of bits that were received clearly point at more errors than two.
    if (hard.Valid &&
        (hard.Corrected < 2 || Distance(hard.Word ^ word, reliability) <= kMaxHardTwoDistance)) {
        decision.Word = hard.Word;
        decision.Corrected = hard.Corrected;
        decision.Valid = true;
        return decision;
    }
    if (!allowSoft)
        return decision;
    // The least reliable bits, most doubtful first.
    std::array<int, 32> order{};
    for (int i = 0; i < 32; ++i)
        order[i] = i;
    std::partial_sort(order.begin(), order.begin() + kFlipBits, order.end(),
                      [&](int a, int b) { return reliability[a] < reliability[b]; });
    float best = kMaxSoftDistance;
    for (uint32_t pattern = 1; pattern < (1u << kFlipBits); ++pattern) {
        uint32_t flips = 0;
        for (int i = 0; i < kFlipBits; ++i)
            if (pattern & (1u << i))
                flips |= 1u << order[i];
        const TBchResult trial = TBch3121::Decode(word ^ flips);
        if (!trial.Valid)
            continue;
        const uint32_t changed = trial.Word ^ word;
        const float distance = Distance(changed, reliability);
        if (distance < best) {
            best = distance;
            decision.Word = trial.Word;
            decision.Corrected = std::popcount(changed);
            decision.Valid = true;
            decision.Soft = true;
        }
    }
    return decision;
}

} // namespace tarvex::radio
