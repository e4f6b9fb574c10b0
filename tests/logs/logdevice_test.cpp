/*
 * Checks the device log entry layout: a blank-line separator before each numbered item, a trimmed
 * description, and control characters in the debug info written as escapes.
 */
#include "logs/logdevice.h"
#include "support/logfiles.h"

#include <gtest/gtest.h>

using namespace tarvex;

namespace {

TEST(LogDevice, EntryFormat) {
    TLogDevice log;
    EXPECT_EQ(log.TitleName(), "Device Log");
    EXPECT_TRUE(log.LogFileName().endsWith("/Logs/MRDeviceLog1.txt"));
    EXPECT_EQ(test::AddAndRead(log, [&] { log.AddEntry("Init", " COM1: opened ", "raw data"); }),
              "\r\n\r\nLog Item: 1 (<T>)\r\nAction: Init\r\nDescription: COM1: opened\r\n"
              "Debug Info: raw data");
    // Item numbers keep counting within one log object.
    EXPECT_EQ(test::AddAndRead(log, [&] { log.AddEntry("Send", "x", "1\r\n2\x1B"); }),
              "\r\n\r\nLog Item: 2 (<T>)\r\nAction: Send\r\nDescription: x\r\n"
              "Debug Info: 1\\r\\n2\\x1B");
}

} // namespace
