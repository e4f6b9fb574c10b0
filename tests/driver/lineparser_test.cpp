// The receiver's line formats: its own tab-separated line and what multimon-ng 1.2.0 prints,
// with and without the prefixes of its --label and --timestamp options. The multimon-ng lines
// are its output for generated POCSAG signals, or follow its FLEX output formats.

#include "lineparser.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace dorrel {

// Compares all seven fields, so EXPECT_EQ can compare vectors of pages. It is defined in namespace
// dorrel so that argument-dependent lookup finds it for TPage.
bool operator==(const TPage& a, const TPage& b)
{
    return a.ChannelCode == b.ChannelCode && a.Capcode == b.Capcode && a.Level == b.Level &&
           a.BaudRate == b.BaudRate && a.CapcodeId == b.CapcodeId && a.ProtocolId == b.ProtocolId &&
           a.MsgText == b.MsgText;
}

// GoogleTest calls PrintTo to show a TPage in failure messages. PrintToString quotes the text, so
// control and non-ASCII bytes stay visible.
void PrintTo(const TPage& page, std::ostream* out)
{
    *out << "{" << page.ChannelCode << ", " << page.Capcode << ", " << page.Level << ", "
         << page.BaudRate << ", \"" << page.CapcodeId << "\", \"" << page.ProtocolId << "\", "
         << testing::PrintToString(page.MsgText) << "}";
}

namespace {

using namespace std::string_literals;

// Distinct defaults, so that a page on the wrong protocol's channel shows.
constexpr TDefaultChannels Defaults{.Pocsag = 129, .Flex = 130};

// One line can give several pages, as a FLEX group message does, so each case lists all of them in
// order.
struct TPageCase {
    const char* What;
    std::string Line;
    std::vector<TPage> Pages;
};

TEST(LineParser, MultimonAndOwnLinesGiveTheirPages)
{
    // Pages read channel code, capcode, level, baud, id, protocol, text. POCSAG lines give
    // protocol "1" and their function as the level; FLEX lines give "2" and level -1. The baud is
    // the number after POCSAG or the first number of the FLEX speed, so "6400/4/F/D" gives 6400. A
    // label CHn or n, in either case, for n from 1 to 4 gives code 127 + n, so CH3 gives 130. Any
    // other label leaves the default: 129 for POCSAG, 130 for FLEX.
    const TPageCase cases[] = {
        // POCSAG, as multimon-ng -a POCSAG512 -a POCSAG1200 -a POCSAG2400 prints it.
        {"alpha with end mark and padding",
         "POCSAG1200: Address: 1234567  Function: 3  Alpha:   Fire alarm Main "
         "Street<EOT><NUL><NUL>",
         {{129, 1234567, 3, 1200, "Alpha", "1", "Fire alarm Main Street"}}},
        {"numeric filled with spaces",
         "POCSAG1200: Address:   12345  Function: 0  Numeric: 0123 456  ",
         {{129, 12345, 0, 1200, "Numeric", "1", "0123 456"}}},
        {"numeric with urgency and dash",
         "POCSAG1200: Address:       8  Function: 0  Numeric: 112-U",
         {{129, 8, 0, 1200, "Numeric", "1", "112-U"}}},
        {"tone only",
         "POCSAG1200: Address:  999999  Function: 1 ",
         {{129, 999999, 1, 1200, "Tone", "1", ""}}},
        {"control characters, line breaks and text in brackets",
         "POCSAG1200: Address:  100200  Function: 2  Alpha:   Line1<CR><LF>Line2 <world> "
         "<DEL><SOH>x<ETX>",
         {{129, 100200, 2, 1200, "Alpha", "1", "Line1\r\nLine2 <world> \x7F\x01x"}}},
        {"end of text inside the message stays",
         "POCSAG1200: Address: 2097151  Function: 1  Alpha:   A<ETX>B<EOT>",
         {{129, 2097151, 1, 1200, "Alpha", "1",
           "A\x03"
           "B"}}},
        {"German charset (-C DE) as UTF-8",
         "POCSAG1200: Address: 1234567  Function: 3  Alpha:   Stra\xC3\x9F"
         "e M\xC3\xBCnchen \xC3\xA4\xC3\x84<EOT><NUL><NUL>",
         {{129, 1234567, 3, 1200, "Alpha", "1",
           "Stra\xC3\x9F"
           "e M\xC3\xBCnchen \xC3\xA4\xC3\x84"}}},
        {"leading spaces of the message stay",
         "POCSAG1200: Address:     555  Function: 2  Alpha:      indented<EOT><NUL><NUL>",
         {{129, 555, 2, 1200, "Alpha", "1", "   indented"}}},
        {"Skyper pads with DEL",
         "POCSAG1200: Address: 1234567  Function: 3  Skyper:  Hello world<EOT><DEL><DEL>",
         {{129, 1234567, 3, 1200, "Skyper", "1", "Hello world"}}},
        {"512 baud",
         "POCSAG512: Address:      42  Function: 1  Alpha:   slow<EOT>",
         {{129, 42, 1, 512, "Alpha", "1", "slow"}}},
        {"2400 baud",
         "POCSAG2400: Address:      42  Function: 1  Alpha:   fast<EOT>",
         {{129, 42, 1, 2400, "Alpha", "1", "fast"}}},
        {"carriage return before the line feed",
         "POCSAG1200: Address:      42  Function: 1  Alpha:   crlf<EOT>\r",
         {{129, 42, 1, 1200, "Alpha", "1", "crlf"}}},
        {"invalid UTF-8 is replaced",
         "POCSAG1200: Address:      42  Function: 1  Alpha:   caf\xE9 ok<EOT>",
         {{129, 42, 1, 1200, "Alpha", "1", "caf\xEF\xBF\xBD ok"}}},

        // --label and --timestamp: a label that names a channel sends the page there.
        {"label CH3",
         "CH3: POCSAG1200: Address: 1234567  Function: 3  Alpha:   x<EOT>",
         {{130, 1234567, 3, 1200, "Alpha", "1", "x"}}},
        {"label ch4 in lower case",
         "ch4: POCSAG1200: Address:      42  Function: 0  Numeric: 1",
         {{131, 42, 0, 1200, "Numeric", "1", "1"}}},
        {"label 1",
         "1: POCSAG1200: Address:      42  Function: 0  Numeric: 1",
         {{128, 42, 0, 1200, "Numeric", "1", "1"}}},
        {"label CH5 names no channel",
         "CH5: POCSAG1200: Address:      42  Function: 0  Numeric: 1",
         {{129, 42, 0, 1200, "Numeric", "1", "1"}}},
        {"label of another kind",
         "north: POCSAG1200: Address:      42  Function: 0  Numeric: 1",
         {{129, 42, 0, 1200, "Numeric", "1", "1"}}},
        {"time stamp",
         "2026-12-13 01:36:17: POCSAG1200: Address:  999999  Function: 1 ",
         {{129, 999999, 1, 1200, "Tone", "1", ""}}},
        {"label, then time stamp",
         "CH2: 2026-12-13 01:36:17: POCSAG1200: Address:  100200  Function: 2  Alpha:   "
         "a<CR><LF>b<ETX>",
         {{129, 100200, 2, 1200, "Alpha", "1", "a\r\nb"}}},
        {"time stamp, then label",
         "2026-12-13 01:36:17: 4: POCSAG1200: Address:  100200  Function: 2  Alpha:   a<EOT>",
         {{131, 100200, 2, 1200, "Alpha", "1", "a"}}},

        // FLEX, both forms of multimon-ng -a FLEX.
        {"FLEX alphanumeric",
         "FLEX|2026-12-13 01:00:00|1600/2/K/A|03.045|001234567|ALN|Call 555-0100 | room 4",
         {{130, 1234567, -1, 1600, "Alpha", "2", "Call 555-0100 | room 4"}}},
        {"FLEX alphanumeric fragment at 6400 baud",
         "FLEX|2026-12-13 01:00:00|6400/4/F/D|12.127|000000001|ALN|first part",
         {{130, 1, -1, 6400, "Alpha", "2", "first part"}}},
        {"FLEX alphanumeric with control names and end mark",
         "FLEX|2026-12-13 01:00:00|3200/2/K/B|03.045|001234567|ALN|a<CR><LF>b<ETX><NUL>",
         {{130, 1234567, -1, 3200, "Alpha", "2", "a\r\nb"}}},
        {"FLEX empty alphanumeric",
         "FLEX|2026-12-13 01:00:00|1600/2/K/A|03.045|001234567|ALN|",
         {{130, 1234567, -1, 1600, "Alpha", "2", ""}}},
        {"FLEX group message: one page per member",
         "FLEX|2026-12-13 01:00:00|1600/2/K/A|03.045|002029568 000123456 000234567|ALN|Group",
         {{130, 123456, -1, 1600, "Alpha", "2", "Group"},
          {130, 234567, -1, 1600, "Alpha", "2", "Group"}}},
        {"FLEX numeric",
         "FLEX: 2026-12-13 01:00:01 3200/4/C 05.110 [000200000] NUM 5551234",
         {{130, 200000, -1, 3200, "Numeric", "2", "5551234"}}},
        {"FLEX numeric with fill",
         "FLEX: 2026-12-13 01:00:01 1600/2/A 05.110 [000200000] NUM 911  ",
         {{130, 200000, -1, 1600, "Numeric", "2", "911"}}},
        {"FLEX tone only",
         "FLEX: 2026-12-13 01:00:02 1600/2/A 00.003 [001234567] TON ",
         {{130, 1234567, -1, 1600, "Tone", "2", ""}}},
        {"FLEX tone only without the space",
         "FLEX: 2026-12-13 01:00:02 1600/2/A 00.003 [001234567] TON",
         {{130, 1234567, -1, 1600, "Tone", "2", ""}}},
        {"FLEX short numeric",
         "FLEX: 2026-12-13 01:00:02 1600/2/A 00.003 [001234567] TON 123",
         {{130, 1234567, -1, 1600, "Tone", "2", "123"}}},
        {"FLEX with label and time stamp",
         "CH1: 2026-12-13 01:00:03: FLEX|2026-12-13 01:00:03|1600/2/K/A|03.046|000000042|ALN|hi",
         {{128, 42, -1, 1600, "Alpha", "2", "hi"}}},
        {"FLEX with a label that names no channel",
         "north: FLEX: 2026-12-13 01:00:01 3200/4/C 05.110 [000200000] NUM 1",
         {{130, 200000, -1, 3200, "Numeric", "2", "1"}}},

        // The own format keeps its text as it is, apart from invalid UTF-8.
        {"own format",
         "131\t7\t-1\t6400\tid\t2\ttext <CR> stays",
         {{131, 7, -1, 6400, "id", "2", "text <CR> stays"}}},
        {"own format, invalid UTF-8",
         "128\t7\t0\t1200\t\xFF\t1\tbad \xC3(",
         {{128, 7, 0, 1200, "\xEF\xBF\xBD", "1", "bad \xEF\xBF\xBD("}}},
        {"own format with a colon in the capcode id",
         "130\t7\t0\t1200\tid: x\t1\tAlarm: fire",
         {{130, 7, 0, 1200, "id: x", "1", "Alarm: fire"}}},
    };
    // Text rules the cases fix: a trailing <EOT> with its <NUL> or <DEL> padding, a final <ETX>
    // and trailing spaces are dropped, while an <ETX> inside the text stays as its control byte.
    // Text starts nine characters after the part name begins ("Alpha:   ", "Numeric: ", "Skyper:
    // "), so "Alpha:" with six spaces keeps three before "indented". FLEX capcodes lose their
    // leading zeros. Of a FLEX group's capcodes, the first gives no page and each later one gives
    // its own.
    for (const auto& item : cases) {
        const TParsedLine parsed = ParseLine(item.Line, Defaults);
        // The reason is printed, so a line that was not taken as a page says why. Own-format lines
        // keep <CR> as written, and a colon in their fields is not taken for a label.
        EXPECT_EQ(parsed.Kind, TLineKind::Page) << item.What << ": " << parsed.Reason;
        EXPECT_EQ(parsed.Pages, item.Pages) << item.What;
    }
}

// Lines that are neither pages nor errors: startup and statistics output, warnings, a POCSAG line
// whose address is "-", FLEX sync and group reports, FLEX types other than ALN, NUM and TON, other
// formats, and prefixes followed by no page, such as the continuation of a message that held a
// line feed.
TEST(LineParser, OtherMultimonOutputIsIgnoredWithoutPages)
{
    const char* lines[] = {
        "Enabled demodulators: POCSAG512 POCSAG1200 POCSAG2400 FLEX",
        "POCSAG1200: Warning: Message too long",
        "POCSAG1200: Address:       -  Function: -  Alpha:   partial",
        "===POCSAG1200 stats===",
        "Words BCH checked: 1024",
        "Successfully decoded: 99.804688%",
        "FLEX: Locked",
        "FLEX: SyncInfoWord: sync_code=0x870c baud=1600 levels=2 polarity=NEG zero=0.000000 "
        "envelope=0.000000 symrate=1600.000000",
        "FLEX Group message output: Groupbit: 0 Total Capcodes; 2; index 1; Capcode: [000123456]",
        "FLEX: 2026-12-13 01:00:01 1600/2/A 00.003 [001234567] UNK 001f2a3b 00000000",
        "FLEX|2026-12-13 01:00:00|1600/2/K/A|03.045|001234567|BIN|00ff",
        "FLEX_NEXT|1600/2|03.045.A|0001234567|LS|3|ALN|hello",
        "EAS: ZCZC-WXR-TOR-029037+0030-1051700-KEAX/NWS-",
        "DTMF: 5",
        "AFSK1200: fm DB0ABC-0 to APRS-0 UI  pid=F0",
        "CH2: FLEX: Synchronisation Lost",
        "CH2: 2026-12-13 01:00:00: ZVEI1: 12345",
        "2026-12-13 01:00:00: the rest of a message that held a line feed",
    };
    for (const char* line : lines) {
        const TParsedLine parsed = ParseLine(line, Defaults);
        EXPECT_EQ(parsed.Kind, TLineKind::Ignored) << line << ": " << parsed.Reason;
        // Ignored lines must also carry no pages.
        EXPECT_TRUE(parsed.Pages.empty()) << line;
    }
}

// Each reason is compared word for word. A label is not stripped before the own format, so "CH2:
// 128" fails as a channel code. 2097152 is one above the 21-bit maximum 2097151, and 4297068542
// exceeds 2147483647. The last line uses a std::string literal, so its NUL byte stays inside the
// line.
TEST(LineParser, MalformedLinesSayWhy)
{
    const struct {
        std::string Line;
        const char* Reason;
    } cases[] = {
        {"hello world", "neither tab-separated fields nor a POCSAG or FLEX line"},
        {"north: hello", "neither tab-separated fields nor a POCSAG or FLEX line"},
        {"129\t1\t2", "fewer than seven tab-separated fields"},
        {"CH2: 128\t1\t0\t1200\tid\t1\ttext", "channel code is not 128 to 131"},
        {"CH2: POCSAG1200: Address: 2097152  Function: 0",
         "POCSAG address is not a number from 0 to 2097151"},
        {"POCSAG1200: Address: 1  Function: 3  Beta:   X",
         "POCSAG message part is not Alpha, Numeric or Skyper"},
        {"FLEX|2026-12-13 01:00:00|1600/2/K/A|03.045|001234567",
         "FLEX line with fewer than seven |-separated fields"},
        {"FLEX|2026-12-13 01:00:00|fast/2/K/A|03.045|001234567|ALN|x",
         "FLEX speed does not start with a baud rate"},
        {"FLEX|2026-12-13 01:00:00|1600/2/K/A|03.045|4297068542|ALN|x",
         "FLEX capcode is not a number from 0 to 2147483647"},
        {"FLEX|2026-12-13 01:00:00|1600/2/K/A|03.045|00123x|ALN|x",
         "FLEX capcode is not a number from 0 to 2147483647"},
        {"FLEX|2026-12-13 01:00:00|1600/2/K/A|03.045||ALN|x", "FLEX line without a capcode"},
        {"FLEX: 2026-12-13 01:00:01", "FLEX line without a speed"},
        {"FLEX: 2026-12-13 01:00:01 3200/4/C 05.110 000200000 NUM 1",
         "FLEX line without a capcode in brackets"},
        {"FLEX: 2026-12-13 01:00:01 3200/4/C 05.110 [000200000]", "FLEX line without a page type"},
        {"POCSAG1200: Address: 1  Function: 0  Alpha:   a\0b"s, "holds a NUL byte"},
    };
    for (const auto& item : cases) {
        const TParsedLine parsed = ParseLine(item.Line, Defaults);
        EXPECT_EQ(parsed.Kind, TLineKind::Malformed) << item.Line;
        EXPECT_EQ(parsed.Reason, item.Reason) << item.Line;
        // A malformed line gives its reason and no pages.
        EXPECT_TRUE(parsed.Pages.empty()) << item.Line;
    }
}

// Excerpts are at most 60 bytes, plus "..." when cut, and no multibyte character is split. 59 x
// and a two-byte character make 61 bytes, so the character is dropped whole, while 58 x leave room
// for it; 60 y fit without a mark. A tab shows as \t, another control byte as '?', the final \r
// vanishes and invalid bytes are replaced.
TEST(LineParser, ExcerptsArePrintableAndCutBetweenCharacters)
{
    const struct {
        std::string Line;
        std::string Excerpt;
    } cases[] = {
        {"a\tb\x01\r", "a\\tb?"},
        {std::string(59, 'x') + "\xC3\xA4" + "tail", std::string(59, 'x') + "..."},
        {std::string(58, 'x') + "\xC3\xA4" + "tail", std::string(58, 'x') + "\xC3\xA4..."},
        {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},
        {std::string(60, 'y'), std::string(60, 'y')},
    };
    for (const auto& item : cases)
        EXPECT_EQ(Excerpt(item.Line), item.Excerpt) << item.Line;
}

} // namespace
} // namespace dorrel
