// Page texts: UTF-8 repair and multimon-ng's names of control characters.

#include "pagetext.h"

#include <gtest/gtest.h>

#include <string>

namespace dorrel {
namespace {

// One input and the exact output expected for it; the three tables below share this shape.
struct TTextCase {
    std::string Input;
    std::string Expected;
};

// The UTF-8 encoding of U+FFFD, the replacement character, spliced into expected outputs wherever
// a run of bytes is refused.
const std::string Fffd = "\xEF\xBF\xBD";

TEST(PageText, InvalidUtf8BecomesOneReplacementPerMaximalPart)
{
    // A truncated but otherwise valid sequence such as E2 82 becomes a single replacement, while
    // bytes that cannot continue any valid sequence (overlong C0 or E0 80, the surrogate ED A0, F4
    // 90 above the range, F5) each get their own: C0 80 gives two, E0 80 80 gives three.
    const TTextCase cases[] = {
        {"plain ASCII", "plain ASCII"},
        {"\xC3\xA4 \xE2\x82\xAC \xF0\x9F\x93\x9F", "\xC3\xA4 \xE2\x82\xAC \xF0\x9F\x93\x9F"},
        {"a\x80z", "a" + Fffd + "z"}, // a lone continuation byte
        {"a\xC3", "a" + Fffd},        // cut off at the end
        {"\xE2\x82"
         "A",
         Fffd + "A"},                                    // a cut-off sequence is one part
        {"\xC0\x80", Fffd + Fffd},                       // overlong form of NUL
        {"\xE0\x80\x80", Fffd + Fffd + Fffd},            // overlong three-byte form
        {"\xED\xA0\x80", Fffd + Fffd + Fffd},            // a surrogate
        {"\xF4\x90\x80\x80", Fffd + Fffd + Fffd + Fffd}, // above U+10FFFF
        {"\xF5\xFF", Fffd + Fffd},
        {"Latin-1 \xE9t\xE9", "Latin-1 " + Fffd + "t" + Fffd},
        {"", ""},
    };
    // PrintToString makes a failure show the input's raw bytes escaped rather than as broken text.
    for (const auto& item : cases)
        EXPECT_EQ(ValidUtf8(item.Input), item.Expected) << testing::PrintToString(item.Input);
}

TEST(PageText, ControlNamesBecomeTheirCharacters)
{
    // Only the uppercase names inside angle brackets become their bytes, 0x01 to 0x1F and 0x7F;
    // NUL names vanish rather than becoming bytes, and lowercase names, unknown words, empty or
    // unclosed brackets stay as text; in "<<CR>>" only the inner name is replaced.
    const TTextCase cases[] = {
        {"a<CR><LF>b", "a\r\nb"},
        {"<SOH><STX><ETX><EOT><ENQ><ACK><BEL><BS><HT><LF><VT><FF><CR><SO><SI>",
         "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F"},
        {"<DLE><DC1><DC2><DC3><DC4><NAK><SYN><ETB><CAN><EM><SUB><ESC><FS><GS><RS><US><DEL>",
         "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1A\x1B\x1C\x1D\x1E\x1F\x7F"},
        {"end<EOT><NUL><NUL>", "end\x04"},
        {"<world> <cr> <> <NUL <ETX", "<world> <cr> <> <NUL <ETX"},
        {"<<CR>>", "<\r>"},
        {"a < b > c", "a < b > c"},
    };
    for (const auto& item : cases)
        EXPECT_EQ(ControlCharacters(item.Input), item.Expected) << item.Input;
}

TEST(PageText, OneEndMarkIsDropped)
{
    // Only a single final EOT or ETX is removed: "text\x03\x04" keeps its ETX, and an ETX followed
    // by more text stays.
    const TTextCase cases[] = {
        {"text\x04", "text"},
        {"text\x03", "text"},
        {"text\x03\x04", "text\x03"},
        {"text\x03x", "text\x03x"},
        {"", ""},
    };
    for (const auto& item : cases)
        EXPECT_EQ(WithoutEndMark(item.Input), item.Expected) << testing::PrintToString(item.Input);
}

} // namespace
} // namespace dorrel
