/*
 * Checks the alarm log's entries and the storage of its format string. Entries are numbered from
 * one, with a time line after the header. Every line break in the text becomes CR LF. The format
 * string is saved with its line breaks escaped as a backslash and n, and comes back with CR LF.
 */
#include "logs/alertlog.h"
#include "store/dataaccess.h"
#include "support/logfiles.h"

#include <gtest/gtest.h>

using namespace tarvex;

namespace {

const char* const kDefaultFmtStr =
    "Alarm on channel <Channel No>\r\nCapcode <Capcode> has not appeared from <Time From> to "
    "<Time To>";

TEST(AlertLog, EntryFormat) {
    TAlertLog log;
    EXPECT_EQ(log.TitleName(), "Alarm Log");
    EXPECT_TRUE(log.LogFileName().endsWith("/Logs/OndraAlarmLog1.txt"));
    const QString alarmText = "Alarm on channel 1\r\nCapcode 1234 has not appeared from 10:00 to "
                              "11:00";
    // The time line shows up as <T> in what AddAndRead returns, and the alarm number goes from 1
    // to 2 across calls on the same log.
    EXPECT_EQ(test::AddAndRead(log, [&] { log.AddAlarmEntry(alarmText); }),
              "Alarm No: 1\r\n<T>\r\n" + alarmText + "\r\n");
    // Caption and extra text are not part of the entry; any line break becomes CR LF and no
    // line of the text may pass for an entry header.
    EXPECT_EQ(
        test::AddAndRead(log, [&] { log.AddEntry("caption", "a\nb\rc\r\nAlarm No: 9", "extra"); }),
        "Alarm No: 2\r\n<T>\r\na\r\nb\r\nc\r\n Alarm No: 9\r\n");
}

TEST(AlertLog, FormatStringKeptWithEscapedLineBreaks) {
    {
        TAlertLog log;
        EXPECT_EQ(log.FmtStr(), kDefaultFmtStr);
        log.SaveSettings();
        const TKeyValues section = TDataAccess::ReadSection("AlarmLog");
        ASSERT_FALSE(section.isEmpty());
        // SaveSettings puts FmtStr last in the section, with each CR LF stored as the two
        // characters backslash and n.
        EXPECT_EQ(section.last(),
                  qMakePair(QString("FmtStr"),
                            QString("Alarm on channel <Channel No>\\nCapcode <Capcode> has not "
                                    "appeared from <Time From> to <Time To>")));
        // A CR LF and a bare LF are saved as the same escape, so after a reload both come back as
        // CR LF.
        log.SetFmtStr("<Capcode>\r\nsilent\nsince <Time From>");
        log.SaveSettings();
    }
    EXPECT_EQ(TDataAccess::ReadString("AlarmLog", "FmtStr", ""),
              "<Capcode>\\nsilent\\nsince <Time From>");
    TAlertLog log;
    EXPECT_EQ(log.FmtStr(), "<Capcode>\r\nsilent\r\nsince <Time From>");
    // LoadSettings on an existing log rereads the stored value and expands the escape.
    TDataAccess::WriteString("AlarmLog", "FmtStr", "one\\ntwo");
    log.LoadSettings();
    EXPECT_EQ(log.FmtStr(), "one\r\ntwo");
}

} // namespace
