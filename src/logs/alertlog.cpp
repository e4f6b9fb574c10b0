/*
 * Binds the alarm log to section AlarmLog and the OndraAlarmLog%d.txt files. It keeps the alarm
 * format string beside the base settings. Each entry is formatted as a numbered header, the time
 * and the caller's alarm text.
 */
#include "logs/alertlog.h"

#include "store/dataaccess.h"

#include <QRegularExpression>

namespace tarvex {

namespace {
const QString kSection = QStringLiteral("AlarmLog");
const QString kFmtStrKey = QStringLiteral("FmtStr");
const QString kDefaultFmtStr = QStringLiteral(
    "Alarm on channel <Channel No>\r\nCapcode <Capcode> has not appeared from <Time From> to "
    "<Time To>");
} // namespace

TAlertLog::TAlertLog() : TCustomLog(kSection, QStringLiteral("OndraAlarmLog%d.txt")) {
    LoadFmtStr();
}

void TAlertLog::LoadSettings() {
    TCustomLog::LoadSettings();
    LoadFmtStr();
}

void TAlertLog::LoadFmtStr() {
    QString value = TDataAccess::ReadString(kSection, kFmtStrKey, kDefaultFmtStr);
    // Stored "\n" pairs become CR LF, the reverse of SettingsValues, so a multi-line format
    // survives as one line of the settings file.
    value.replace(QLatin1String("\\n"), QLatin1String("\r\n"));
    SetFmtStr(value);
}

TKeyValues TAlertLog::SettingsValues() const {
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    TKeyValues values = TCustomLog::SettingsValues();
    values.append({kFmtStrKey, QString(m_fmtStr).replace(lineBreak, QStringLiteral("\\n"))});
    return values;
}

QString TAlertLog::FormatEntry(int number, const QString&, const QString& text,
                               const QString&) const {
    // The text passes through SafeLines with the header, so an alarm line beginning "Alarm No:"
    // gets a leading blank.
    return QStringLiteral("Alarm No: %1\r\n%2\r\n%3\r\n")
        .arg(QString::number(number), EntryTime(),
             SafeLines(CapField(text), QStringLiteral("Alarm No:")));
}

} // namespace tarvex
