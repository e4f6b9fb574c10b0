#include "radio/flexcode.h"

namespace tarvex::radio {

namespace {

uint32_t Reverse21(uint32_t value)
{
    uint32_t out = 0;
    for (int i = 0; i < 21; ++i)
        out |= ((value >> i) & 1u) << (20 - i);
    return out;
}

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
    data21 &= 0x1FFFF0;
    return data21 | ((0xF - NibbleSum(data21)) & 0xF);
}

bool TFlexCode::CheckNibbleValid(uint32_t data21)
{
    return NibbleSum(data21) == 0xF;
}

} // namespace tarvex::radio
