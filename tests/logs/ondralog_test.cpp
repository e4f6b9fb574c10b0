/*
 * Checks how protocol frames and entries are written to this log. ReadableText quotes printable
 * runs and writes other characters as hex codes. Entries trim and escape their texts, so a logged
 * title cannot pass for an entry header.
 */
#include "logs/ondralog.h"
#include "support/logfiles.h"

#include <gtest/gtest.h>

using namespace tarvex;

namespace {

// Expected forms: each hex code is followed by a space, and a code above FF, such as 2028, takes
// four digits.
TEST(OndraLog, ReadableFrames) {
    struct TCase {
        QString frame;
        QString readable;
    } cases[] = {
        {"AB\x1F"
         "CD",
         "\"AB\" 1F \"CD\""},
        // A frame of protocol version 12 with its field separators.
        {"\x0C"
         "12\x1FLOGIN\x1Duser\x02",
         "0C \"12\" 1F \"LOGIN\" 1D \"user\" 02 "},
        {"\x01\x02", "01 02 "},
        {"", ""},
        {"plain text", "\"plain text\""},
        {"\r\n", "0D 0A "},
        {QString("del") + QChar(0x7F) + QChar(0x2028), "\"del\" 7F 2028 "},
        // Frames starting with 0x0E are quoted whole, inner quotes doubled.
        {"\x0E  say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\x0E line\r\nbreak", "\"line\\r\\nbreak\""},
    };
    // The frame is added to the failure message, since frames with control characters are hard to
    // tell apart otherwise.
    for (const auto& c : cases)
        EXPECT_EQ(TOndraLog::ReadableText(c.frame), c.readable) << c.frame.toStdString();
}

TEST(OndraLog, EntryFormat) {
    TOndraLog log;
    EXPECT_EQ(log.TitleName(), "Ondra Log");
    EXPECT_TRUE(log.LogFileName().endsWith("/Logs/OndraLog1.txt"));
    EXPECT_EQ(test::AddAndRead(log,
                               [&] {
                                   log.AddEntry("Login Accepted", "  user admin \r\n",
                                                "\x0C"
                                                "12\x1FOK");
                               }),
              "Log Item: 1 (<T>)\r\nLogin Accepted\r\nDescription: user admin\r\n"
              "Debug Info: 0C \"12\" 1F \"OK\"\r\n\r\n");
    // A title that looks like an item header is indented by one space, so only the log's own "Log
    // Item:" lines start at the beginning of a line.
    EXPECT_EQ(test::AddAndRead(log, [&] { log.AddEntry("Log Item: 7 (forged)", "a\nb", ""); }),
              "Log Item: 2 (<T>)\r\n Log Item: 7 (forged)\r\nDescription: a\\nb\r\n"
              "Debug Info: \r\n\r\n");
}

} // namespace
