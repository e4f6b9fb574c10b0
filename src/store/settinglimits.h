#pragma once
// The ranges of the numbers in the settings file that an editor limits. The editors take their
// ranges from here and the loaders check what they read against the same ranges, so a value
// edited by hand outside its range is used as its editor would store it (clamped), with one
// line in the settings error log.

#include <QString>
#include <climits>

namespace tarvex {

struct TSettingLimit {
    const char* Key;
    int Min;
    int Max;
};

namespace SettingLimits {
// [DemoMsg]
inline constexpr TSettingLimit MsgLength{"MsgLength", 1, 5};
inline constexpr TSettingLimit MsgTimeDelay{"MsgTimeDelay", 0, INT_MAX};
inline constexpr TSettingLimit CapsFrom{"CapsFrom", 1, INT_MAX};
inline constexpr TSettingLimit CapsTo{"CapsTo", 1, INT_MAX};
inline constexpr TSettingLimit AlarmCap{"AlarmCap", 0, INT_MAX};
inline constexpr TSettingLimit AlarmInterval{"AlarmInterval", 0, INT_MAX};
// [Messages]
inline constexpr TSettingLimit BufferSize{"BufferSize", 100, 10000};
inline constexpr TSettingLimit ChBufferSize{"ChBufferSize", 100, 10000};
inline constexpr TSettingLimit DisplayMsgNo{"DisplayMsgNo", 10, 100000};
inline constexpr TSettingLimit MsgDeleteInterval{"MsgDeleteInterval", 0, 3650};
inline constexpr TSettingLimit DuplicateSeconds{"DuplicateSeconds", 0, 3600};
// [MainForm]
inline constexpr TSettingLimit MsgFontSize{"MsgFontSize", 6, 72};
// [Hardware]: a dongle's; the sample rate is one of the five its editor lists. A centre of 0 and
// a gain (tenths of a dB) of -1 are automatic.
inline constexpr TSettingLimit SdrSampleRate{"SdrSampleRate", 1024000, 2400000};
inline constexpr TSettingLimit SdrCenter{"SdrCenter", 0, 2000000000};
inline constexpr TSettingLimit SdrGain{"SdrGain", -1, 1000};
inline constexpr TSettingLimit SdrPpm{"SdrPpm", -1000, 1000};
// [OndraServer]: the error box's time in milliseconds (-1: never closes; the editor shows seconds).
inline constexpr TSettingLimit ShowErrorTimeout{"ShowErrorTimeout", -1, 3600000};
inline constexpr TSettingLimit OndraTestTimeout{"OndraTestTimeout", 1, 3600};
inline constexpr TSettingLimit OndraPort{"Port", 1, 65535};
// The queue of records to the server, and how long a write or a free slot is waited for in
// milliseconds (-1: without limit, 0: the default of 2 s).
inline constexpr TSettingLimit OndraBufferSize{"BufferSize", 1, 100000};
inline constexpr TSettingLimit OndraBufferTimeout{"BufferTimeout", -1, 3600000};
// [CSVFile]: the choice of the delimiter dialog.
inline constexpr TSettingLimit FieldDelimitIdx{"FieldDelimitIdx", 0, 4};
// [EmailSettings]
inline constexpr TSettingLimit EmailPort{"Port", 1, 65535};
inline constexpr TSettingLimit EmailTrials{"NoOfTrials", 1, 7};
inline constexpr TSettingLimit EmailMaxLength{"MaxLength", 0, 5000};
inline constexpr TSettingLimit EmailBufferSize{"BufferSize", 200, 10000};
inline constexpr TSettingLimit EmailSendDelay{"SendDelay", 50, 10000};
// The section of each log.
inline constexpr TSettingLimit LogMaxFiles{"MaxFiles", 1, 1000};
inline constexpr TSettingLimit LogMaxItems{"MaxItems", 1, 1000000};
} // namespace SettingLimits

// The file of the settings error log: Logs/SettingsErrors.txt of the home folder.
QString SettingsErrorLogPath();
// Appends one line (with the time) to the settings error log and says it on stderr. The log
// starts anew past 1 MiB.
void ReportSettingsError(const QString& line);

} // namespace tarvex
