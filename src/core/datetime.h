#pragma once
// Date-times as the system keeps them: days since 30 December 1899 plus the fraction of the
// day, in local time (the OLE date). One place converts them to and from Qt.

#include <QDateTime>
#include <QString>

namespace tarvex {

using TDateTime = double;

TDateTime ToVelDateTime(const QDateTime& dateTime);
QDateTime ToQDateTime(TDateTime value);
// The calendar date and clock time of a value, without a time zone (cheap: no local-time
// lookup); false for a value out of range.
bool VelSplitDateTime(TDateTime value, QDate& date, QTime& time);
TDateTime VelNow();
// Midnight of the day of the value.
TDateTime VelDateOf(TDateTime value);
TDateTime VelEncodeDate(int year, int month, int day);
TDateTime VelEncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                            int msec = 0);

// The locale's short date, a space and its long time; the time is left out at exact midnight.
QString VelDateTimeText(TDateTime value);
// The locale's long time format without the time-zone name.
QString VelTimeText(TDateTime value);

// ISO 8601 for files; reading also takes the locale's short date and time form.
QString VelDateTimeToIso(TDateTime value);
// 0 when the text is neither form.
TDateTime VelDateTimeFromText(const QString& text);

} // namespace tarvex
