#pragma once
// The command line of tarvex-decode and its output lines, here so that the tests reach them.

#include "radio/charset.h"
#include "radio/decodedpage.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tarvex::radio {

struct TDecodeOptions {
    int Rate = 22050;
    int Channel = 1;
    TCharset Charset = TCharset::Ascii;
    std::string Input; // a path, or "-" for standard input
    bool Help = false;
    // --iq cu8: the input is a dongle's IQ at Rate around Center, with a frequency per
    // channel (0: off) from --channel N=FREQ_HZ.
    bool Iq = false;
    int64_t Center = 0;
    std::array<int64_t, 4> Frequencies{};

    // False with one line saying what is wrong.
    bool Parse(const std::vector<std::string>& arguments, std::string& error);
    static const char* Usage();

private:
    bool CheckAudio(std::string& error) const;
    bool CheckIq(bool rateGiven, std::string& error);
};

// One page as one line of the receiver's own format (seven tab-separated fields). Line breaks
// in the text become spaces and other control characters are dropped: the line must stay one.
std::string PageLine(int channel, const TDecodedPage& page);

} // namespace tarvex::radio
