#pragma once
// One page as a decoder of src/radio delivers it, before it reaches the receiver contract.

#include <cstdint>
#include <functional>
#include <string>

namespace tarvex::radio {

enum class TProtocol { Pocsag = 1, Flex = 2 }; // the receiver contract's protocol ids

struct TDecodedPage {
    TProtocol Protocol = TProtocol::Pocsag;
    int64_t Capcode = 0; // FLEX long addresses go beyond 32 bits
    int Level = 0;       // POCSAG: the function bits 0..3; FLEX: 0
    int Baud = 0;        // 512, 1200, 2400; FLEX 1600, 3200, 6400
    std::string CapcodeId;
    std::string Text;      // UTF-8; U+FFFD where a code word could not be corrected
    int CorrectedBits = 0; // bits the error correction changed in this page
    int DamagedWords = 0;  // message code words that could not be corrected
};

using TPageSink = std::function<void(const TDecodedPage&)>;

} // namespace tarvex::radio
