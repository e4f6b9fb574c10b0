#include "radio/codeworddecoder.h"

#include <algorithm>
#include <bit>

namespace tarvex::radio {

namespace {

// Measured on generated pages near the sensitivity limit (bench/pocsag_bench.cpp): these keep
// miscorrected words (wrong text without U+FFFD) below one page in a few hundred at -5 dB and
// at none from -4 dB up, while the soft decisions gain about 1.5 dB over hard decoding.
constexpr int kFlipBits = 5;
// The summed reliability of the bits a correction may change (a clean bit has about 1).
// Beyond it the word stays damaged.
constexpr float kMaxSoftDistance = 1.0f;
constexpr int kMaxSoftChanges = 4;
// Two algebraic corrections: of a message word, and of an address word, whose miscorrection
// would deliver a page to the wrong pager.
constexpr float kMaxHardTwoDistance = 1.0f;
constexpr float kMaxAddressDistance = 0.6f;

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
    const float limit = allowSoft ? kMaxHardTwoDistance : kMaxAddressDistance;
    if (hard.Valid && (hard.Corrected < 2 || Distance(hard.Word ^ word, reliability) <= limit)) {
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
        if (distance < best && std::popcount(changed) <= kMaxSoftChanges) {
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
