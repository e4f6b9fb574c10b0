// Numbers of the settings file that an editor limits: a value outside the range is used as the
// editor would store it, with one line in the settings error log.

#include "core/messageboxes.h"
#include "intake/demomsg.h"
#include "logs/logdevice.h"
#include "logs/ondralog.h"
#include "notify/emailsettings.h"
#include "notify/ondraprotocol.h"
#include "notify/ondratcp.h"
#include "store/dataaccess.h"
#include "store/settinglimits.h"

#include <QFile>
#include <gtest/gtest.h>
#include <string>
#include <tuple>

using namespace tarvex;

namespace {

// The settings error log as lines; blank lines are dropped and a log that cannot be opened gives
// an empty list, which is what the cases without a line expect.
QStringList LogLines()
{
    QFile file(SettingsErrorLogPath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

TEST(SettingLimits, AValueOutsideItsEditorsRangeIsClampedAndLoggedOnce)
{
    // written is stored as raw text, used is what ReadInteger returns with default 2, and logged
    // is the end of the single log line expected. "0x10" is read as 16 before the range check and
    // becomes 5; "abc" gives the default with a line, while an empty value gives the default with
    // none.
    struct TCase {
        const char* written;
        int used;
        const char* logged; // empty: no line
    } cases[] = {
        {"3", 3, ""},
        {"1", 1, ""},
        {"5", 5, ""},
        {"0", 1, "[DemoMsg] MsgLength: 0 is outside 1..5; 1 is used"},
        {"-7", 1, "[DemoMsg] MsgLength: -7 is outside 1..5; 1 is used"},
        {"1000000", 5, "[DemoMsg] MsgLength: 1000000 is outside 1..5; 5 is used"},
        {"0x10", 5, "[DemoMsg] MsgLength: 16 is outside 1..5; 5 is used"},
        {"abc", 2, "[DemoMsg] MsgLength: \"abc\" is not a number; 2 is used"},
        {"", 2, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.written);
        // Removing the log before each case leaves only that case's lines to count.
        QFile::remove(SettingsErrorLogPath());
        ASSERT_TRUE(TDataAccess::WriteString("DemoMsg", "MsgLength", c.written));
        // Read through the MsgLength limit rather than a key name; the messages show its range as
        // 1..5.
        EXPECT_EQ(TDataAccess::ReadInteger("DemoMsg", SettingLimits::MsgLength, 2), c.used);
        const QStringList lines = LogLines();
        if (*c.logged == 0) {
            EXPECT_TRUE(lines.isEmpty()) << lines.join('\n').toStdString();
        } else {
            ASSERT_EQ(lines.size(), 1);
            // Only the end of the line is compared, so whatever precedes the section name is not
            // checked.
            EXPECT_TRUE(lines[0].endsWith(c.logged)) << lines[0].toStdString();
        }
    }
}

TEST(SettingLimits, TheLoadersCheckEveryLimitedKey)
{
    // Each loader that reads a limited key, with a value far outside.
    TRecordingMessageBoxes boxes;
    // The demo and log-device loaders run with the recording message boxes installed; they are
    // removed before the email settings load.
    InstallMessageBoxes(&boxes);
    TDataAccess::WriteString("DemoMsg", "MsgLength", "1000000");
    TDataAccess::WriteString("DemoMsg", "MsgTimeDelay", "-5");
    TDataAccess::WriteString("DemoMsg", "CapsFrom", "0");
    TDemoMsg demo;
    EXPECT_EQ(demo.MsgLength(), 5);
    // -5 becomes 0 and 0 becomes 1, the lower limits of these two keys.
    EXPECT_EQ(demo.MsgTimeDelay(), 0);
    EXPECT_EQ(demo.CapsFrom(), 1);

    TLogDevice log;
    // The section name comes from the log device itself, which is why the keys checked at the end
    // for its lines have no section name.
    TDataAccess::WriteString(log.SectionName(), "MaxFiles", "0");
    TDataAccess::WriteString(log.SectionName(), "MaxItems", "99999999");
    log.LoadSettings();
    EXPECT_EQ(log.MaxFiles(), 1);
    EXPECT_EQ(log.MaxItems(), 1000000);
    InstallMessageBoxes(nullptr);

    TDataAccess::WriteString(TEmailSettings::Section, "Port", "70000");
    TDataAccess::WriteString(TEmailSettings::Section, "NoOfTrials", "0");
    TDataAccess::WriteString(TEmailSettings::Section, "SendDelay", "1");
    TEmailSettings email;
    email.Load();
    // Port 70000 becomes 65535, 0 trials becomes 1, and a delay of 1 becomes 50.
    EXPECT_EQ(email.Port, 65535);
    EXPECT_EQ(email.NoOfTrials, 1);
    EXPECT_EQ(email.SendDelay, 50);

    // The gateway's queue takes one record and waits without limit at -1.
    for (const auto& [port, size, timeout] :
         {std::tuple{"0", "0", "-2"}, std::tuple{"99999", "1", "-1"}}) {
        // First round: port 0, size 0 and timeout -2 are raised to 1, 1 and -1. Second round: port
        // 99999 is lowered to 65535, while size 1 and timeout -1 are already in range.
        TDataAccess::WriteString("OndraServer", "Port", port);
        TDataAccess::WriteString("OndraServer", "BufferSize", size);
        TDataAccess::WriteString("OndraServer", "BufferTimeout", timeout);
        TOndraProtocol4 codec{[] { return 1; }, [] { return 18; }};
        TOndraLog gatewayLog;
        // The gateway reads its settings when constructed; Settings() is checked with no load call
        // in between.
        TOndraServerTcp4 gateway(codec, gatewayLog, "127.0.0.1");
        EXPECT_EQ(gateway.Settings().Port, std::string(port) == "0" ? 1 : 65535);
        EXPECT_EQ(gateway.Settings().BufferSize, 1);
        EXPECT_EQ(gateway.Settings().BufferTimeout, -1);
    }

    // The log is not removed in this test, so lines from every loader accumulate, and each key
    // must appear followed by a colon and a space.
    const QString lines = LogLines().join('\n');
    for (const char* key :
         {"[DemoMsg] MsgLength", "[DemoMsg] MsgTimeDelay", "[DemoMsg] CapsFrom", "] MaxFiles",
          "] MaxItems", "] Port", "] NoOfTrials", "] SendDelay", "[OndraServer] Port",
          "[OndraServer] BufferSize", "[OndraServer] BufferTimeout"})
        EXPECT_TRUE(lines.contains(QString("%1: ").arg(key))) << key;
}

} // namespace
