#pragma once
// What the FLEX transmitter and receiver share: the four speeds, the sync codes that name them,
// and the code words. A FLEX code word is the BCH(31,21) code word of TBch3121 with the data
// sent least significant bit first: data bit 0 is the first bit on air.

#include "radio/bch3121.h"

#include <array>
#include <cstdint>
#include <optional>

namespace tarvex::radio {

enum class TFlexSpeed { F1600_2, F3200_2, F3200_4, F6400_4 };

struct TFlexMode {
    int Bps = 1600;
    int Levels = 2;
    int SymbolRate() const { return Bps / (Levels == 4 ? 2 : 1); }
    int Phases() const { return Bps / 1600; } // 1, 2 or 4 phases of 1600 bit/s each
};

inline constexpr TFlexSpeed kFlexSpeeds[] = {TFlexSpeed::F1600_2, TFlexSpeed::F3200_2,
                                             TFlexSpeed::F3200_4, TFlexSpeed::F6400_4};

TFlexMode FlexMode(TFlexSpeed speed);
// The 16-bit code of sync 1 that names the speed; sync bits are sent with 1 as the low level,
// data bits with 1 as the high level.
uint16_t FlexSyncCode(TFlexSpeed speed);
// The phase letter of phase index 0..Phases()-1 (3200/2 uses A and C).
char FlexPhaseLetter(TFlexSpeed speed, int phase);

class TFlexCode {
public:
    static constexpr uint16_t kSyncMarker = 0xA6C6; // the second half of sync word A
    static constexpr uint16_t kSyncB = 0xAAAA;
    static constexpr int kBlocks = 11;
    static constexpr int kWordsPerBlock = 8;
    static constexpr int kWordsPerPhase = kBlocks * kWordsPerBlock;
    // The 4-bit characters of numeric pages by code (0xA is a spare shown as 'A'); 0xC, the
    // space, also fills the last word.
    static constexpr char kNumericCharacters[] = "0123456789AU -][";
    static constexpr int kNumericSpace = 0xC;

    // The code word of 21 data bits, the first bit on air as bit 31.
    static uint32_t Encode(uint32_t data21);
    // Corrects a received word (first bit on air as bit 31); Word of the result holds the
    // corrected code word, Data() its 21 data bits.
    static TBchResult Decode(uint32_t word) { return TBch3121::Decode(word); }
    static uint32_t Data(uint32_t word);
    // The check nibble (bits 0..3) that makes the sum of the nibbles and bit 20 fifteen, as
    // the frame information, block information and vector words carry it.
    static uint32_t WithCheckNibble(uint32_t data21);
    static bool CheckNibbleValid(uint32_t data21);

    // Address words. A short address is one word: the capcode plus 32768. A long address is
    // two: the first from 1..32768, the second one more word that, inverted, counts in steps
    // of 32768 above 2068480; that numbering puts long capcodes at 2101249 and beyond.
    // Temporary addresses (0..15) are the short address words a group call is sent to.
    static constexpr int64_t kMaxShortCapcode = 0x1E0000 - 0x8000;
    static constexpr int64_t kMinLongCapcode = 2068480 + 1 + (int64_t{1} << 15);
    static constexpr int64_t kMaxLongCapcode = 2068480 + 0x8000 + (int64_t{0x1FFFFE} << 15);
    static constexpr uint32_t kTemporaryAddressWord = 0x1F7800;
    static constexpr int kTemporaryAddresses = 16;
    // Whether an address word starts a long address (or is one the receiver cannot place).
    static bool IsLongAddress(uint32_t data21);
    static int64_t LongCapcode(uint32_t first, uint32_t second);
    // The two words of a long capcode; nothing outside kMinLongCapcode..kMaxLongCapcode.
    static std::optional<std::array<uint32_t, 2>> LongAddressWords(int64_t capcode);
    static int64_t TemporaryCapcode(int address)
    {
        return kTemporaryAddressWord + address - 0x8000;
    }
    // The temporary address 0..15 of an address word, or -1.
    static int TemporaryAddress(uint32_t data21);
};

} // namespace tarvex::radio
