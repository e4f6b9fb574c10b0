/*
 * Tests the conversion of 7-bit national character variants to UTF-8, done byte by byte through
 * AppendCharacter, and the lookup of charset names, which ignores case and gives no value for an
 * unknown or empty name.
 */
#include "radio/charset.h"

#include <gtest/gtest.h>

namespace tarvex::radio {
namespace {

std::string Convert(TCharset charset, std::string_view text)
{
    std::string out;
    // Each char is cast to uint8_t first, so a byte above 127 is not passed as a negative value.
    for (char c : text)
        AppendCharacter(charset, static_cast<uint8_t>(c), out);
    return out;
}

TEST(Charset, NationalVariantsBecomeUtf8)
{
    struct TCase {
        TCharset Charset;
        std::string_view In;
        std::string_view Out;
    };
    // Ascii passes the symbols unchanged, each variant replaces its own set, and text without
    // those symbols passes unchanged.
    const TCase cases[] = {
        {TCharset::Ascii, "[\\]{|}~ #@", "[\\]{|}~ #@"},
        {TCharset::German, "[\\]{|}~ #@", "ÄÖÜäöüß #@"},
        {TCharset::SwedishFinnish, "[\\]{|}~", "ÄÖÅäöå~"},
        {TCharset::DanishNorwegian, "[\\]{|}", "ÆØÅæøå"},
        {TCharset::French, "#@[\\]`{|}~", "£à°ç§µéùè¨"},
        {TCharset::German, "FIRE 12", "FIRE 12"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Convert(c.Charset, c.In), c.Out) << CharsetName(c.Charset);
}

TEST(Charset, NamesRoundTripIgnoringCase)
{
    for (TCharset charset : {TCharset::Ascii, TCharset::German, TCharset::SwedishFinnish,
                             TCharset::DanishNorwegian, TCharset::French})
        EXPECT_EQ(CharsetFromName(CharsetName(charset)), charset);
    EXPECT_EQ(CharsetFromName("GERMAN"), TCharset::German);
    EXPECT_FALSE(CharsetFromName("klingon").has_value());
    EXPECT_FALSE(CharsetFromName("").has_value());
}

} // namespace
} // namespace tarvex::radio
