/*
 * Maps each FLEX speed to its bit rate and level count, sync code and phase letters. It also
 * converts between 21 data bits and 32-bit code words by reversing the data bits around TBch3121,
 * so that data bit 0 goes first on air. The rest works on data words: it computes and checks the
 * check nibble and translates capcodes to and from address words.
 */
#include "radio/flexcode.h"

namespace tarvex::radio {

namespace {

// Bit i moves to bit 20 - i and bits above 20 are dropped, e.g. 1 becomes 0x100000; reversing
// twice restores a 21-bit value, so Encode and Data can share it.
uint32_t Reverse21(uint32_t value)
{
    uint32_t out = 0;
    for (int i = 0; i < 21; ++i)
        out |= ((value >> i) & 1u) << (20 - i);
    return out;
}

// The sum is taken modulo 16; e.g. 0x1FFFF0 gives 1 + 4 × 15 = 61, and 61 & 0xF = 13.
unsigned NibbleSum(uint32_t data21)
{
    unsigned sum = (data21 >> 20) & 1u;
    for (int shift = 0; shift < 20; shift += 4)
        sum += (data21 >> shift) & 0xF;
    return sum & 0xF;
}

} // namespace

TFlexMode FlexMode(TFlexSpeed speed)
{
    switch (speed) {
    case TFlexSpeed::F1600_2:
        return {1600, 2};
    case TFlexSpeed::F3200_2:
        return {3200, 2};
    case TFlexSpeed::F3200_4:
        return {3200, 4};
    case TFlexSpeed::F6400_4:
        return {6400, 4};
    }
    // Reached only for a value outside the four enumerators, giving the default 1600/2 mode.
    return {};
}

uint16_t FlexSyncCode(TFlexSpeed speed)
{
    switch (speed) {
    case TFlexSpeed::F1600_2:
        return 0x870C;
    case TFlexSpeed::F3200_2:
        return 0x7B18;
    case TFlexSpeed::F3200_4:
        return 0xB068;
    case TFlexSpeed::F6400_4:
        return 0xDEA0;
    }
    return 0;
}

char FlexPhaseLetter(TFlexSpeed speed, int phase)
{
    if (speed == TFlexSpeed::F3200_2)
        return phase == 0 ? 'A' : 'C';
    return static_cast<char>('A' + phase);
}

uint32_t TFlexCode::Encode(uint32_t data21)
{
    return TBch3121::Encode(Reverse21(data21 & 0x1FFFFF));
}

uint32_t TFlexCode::Data(uint32_t word)
{
    return Reverse21(TBch3121::Data(word));
}

uint32_t TFlexCode::WithCheckNibble(uint32_t data21)
{
    // The old nibble is cleared first so that it does not count in the sum.
    data21 &= 0x1FFFF0;
    // E.g. cycle 1 (data 0x10): the sum is 1, so the nibble is 0xE and 1 + 0xE gives 0xF.
    return data21 | ((0xF - NibbleSum(data21)) & 0xF);
}

bool TFlexCode::CheckNibbleValid(uint32_t data21)
{
    return NibbleSum(data21) == 0xF;
}

bool TFlexCode::IsLongAddress(uint32_t data21)
{
    return data21 < 0x8001 || (data21 > 0x1E0000 && data21 < 0x1F0001) || data21 > 0x1F7FFE;
}

int64_t TFlexCode::LongCapcode(uint32_t first, uint32_t second)
{
    // E.g. first 1 and second 0x1FFFFE (inverted, 1): 1 + 32768 + 2068480 = 2101249, which is
    // kMinLongCapcode.
    return static_cast<int64_t>(first) + (static_cast<int64_t>(second ^ 0x1FFFFF) << 15) + 2068480;
}

std::optional<std::array<uint32_t, 2>> TFlexCode::LongAddressWords(int64_t capcode)
{
    if (capcode < kMinLongCapcode || capcode > kMaxLongCapcode)
        return std::nullopt;
    // Undoes LongCapcode; the extra 1 keeps the first word in 1..32768. E.g. 2101249 gives value
    // 32768, so the first word is 1 and the second is 1 ^ 0x1FFFFF = 0x1FFFFE.
    const int64_t value = capcode - 2068480 - 1;
    return std::array<uint32_t, 2>{static_cast<uint32_t>(value & 0x7FFF) + 1,
                                   static_cast<uint32_t>(value >> 15) ^ 0x1FFFFF};
}

int TFlexCode::TemporaryAddress(uint32_t data21)
{
    // Signed, so that words below kTemporaryAddressWord come out negative and map to -1.
    const int64_t address = static_cast<int64_t>(data21) - kTemporaryAddressWord;
    return address >= 0 && address < kTemporaryAddresses ? static_cast<int>(address) : -1;
}

} // namespace tarvex::radio
