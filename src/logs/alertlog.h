#pragma once
// The alarm log: one entry per watchdog alarm that fires, written by the main window.

#include "logs/customlog.h"

namespace tarvex {

class TAlertLog : public TCustomLog {
public:
    TAlertLog();

    QString TitleName() const override { return QStringLiteral("Alarm Log"); }
    void LoadSettings() override;

    // The format of the alarm text, with alarm tags (<Channel No>, <Capcode>, <Time From>,
    // <Time To>); kept in the settings file with its line breaks as "\n".
    QString FmtStr() const { return Locked(m_fmtStr); }
    void SetFmtStr(const QString& value) { SetLocked(m_fmtStr, value); }

    // Writes an entry for an alarm whose text the caller has already expanded from FmtStr()
    // with the alarm's tags (the format-string expansion of the notify layer); the log itself
    // knows no alarms.
    void AddAlarmEntry(const QString& alarmText) { AddEntry(QString(), alarmText, QString()); }

protected:
    // "Alarm No: N", the date and time, the alarm text and a line break; caption and extra are
    // not used.
    QString FormatEntry(int number, const QString& caption, const QString& text,
                        const QString& extra) const override;
    TKeyValues SettingsValues() const override;

private:
    void LoadFmtStr();

    QString m_fmtStr;
};

} // namespace tarvex
