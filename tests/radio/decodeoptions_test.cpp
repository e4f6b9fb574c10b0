/*
 * Tests two things: parsing a command line into TDecodeOptions, where a failure must leave a
 * non-empty one-line error and a success sets rate, channel, charset and input; and formatting a
 * decoded page as one tab-separated output line.
 */
#include "radio/decodeoptions.h"

#include <gtest/gtest.h>

namespace tarvex::radio {
namespace {

TEST(DecodeOptions, CommandLines)
{
    struct TCase {
        std::vector<std::string> Arguments;
        bool Ok;
        int Rate;
        int Channel;
        TCharset Charset;
        std::string Input;
    } cases[] = {
        {{"-"}, true, 22050, 1, TCharset::Ascii, "-"},
        {{"--rate", "48000", "--channel", "3", "--charset", "German", "a.raw"},
         true,
         48000,
         3,
         TCharset::German,
         "a.raw"},
        {{"--rate", "7999", "-"}, false, 0, 0, TCharset::Ascii, ""},
        {{"--rate", "192000x", "-"}, false, 0, 0, TCharset::Ascii, ""},
        {{"--channel", "5", "-"}, false, 0, 0, TCharset::Ascii, ""},
        {{"--charset", "klingon", "-"}, false, 0, 0, TCharset::Ascii, ""},
        {{"--rate"}, false, 0, 0, TCharset::Ascii, ""},
        {{"--verbose", "-"}, false, 0, 0, TCharset::Ascii, ""},
        {{"a", "b"}, false, 0, 0, TCharset::Ascii, ""},
        {{}, false, 0, 0, TCharset::Ascii, ""},
    };
    for (const TCase& c : cases) {
        TDecodeOptions options;
        std::string error;
        const bool ok = options.Parse(c.Arguments, error);
        // ASSERT, because the options are only read when parsing succeeded.
        ASSERT_EQ(ok, c.Ok) << testing::PrintToString(c.Arguments);
        if (!ok) {
            EXPECT_FALSE(error.empty());
            // The error text must hold no line break.
            EXPECT_EQ(error.find('\n'), std::string::npos);
            continue;
        }
        EXPECT_EQ(options.Rate, c.Rate);
        EXPECT_EQ(options.Channel, c.Channel);
        EXPECT_EQ(options.Charset, c.Charset);
        EXPECT_EQ(options.Input, c.Input);
    }
    TDecodeOptions help;
    std::string error;
    // --help alone parses, even though an empty argument list fails.
    EXPECT_TRUE(help.Parse({"--help"}, error));
    EXPECT_TRUE(help.Help);
}

TEST(DecodeOptions, PageLineIsOneLineOfSevenFields)
{
    TDecodedPage page;
    page.Capcode = 1234567;
    page.Level = 3;
    page.Baud = 1200;
    page.CapcodeId = "Alpha";
    page.Text = "Fire\r\nMain\tStreet\x01";
    // The text's CR LF becomes one space and the control byte 0x01 is dropped, while its tab is
    // kept as it is.
    EXPECT_EQ(PageLine(2, page), "129\t1234567\t3\t1200\tAlpha\t1\tFire Main\tStreet\n");
}

} // namespace
} // namespace tarvex::radio
