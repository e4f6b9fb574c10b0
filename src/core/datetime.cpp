#include "core/datetime.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

namespace tarvex {

namespace {
// 30 December 1899, made at compile time: a date made by a constructor at start-up would
// still be unset when another file's start-up code converts a date first.
constexpr QDate kEpoch = QDate::fromJulianDay(2415019);
constexpr qint64 kMsPerDay = 86400000;

QString LongTimeFormat()
{
    // Qt's long time format carries the zone name ("t"), which the system's times never show.
    // The trimmed format is kept per thread: a report formats a time for every message it
    // keeps, and building the expression each time cost more than the whole rest of the row.
    static const QRegularExpression zoneName(QStringLiteral("\\s*t+\\s*"));
    thread_local QString lastFormat;
    thread_local QString lastTrimmed;
    const QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    if (format != lastFormat || lastTrimmed.isNull()) {
        lastTrimmed = QString(format).remove(zoneName).trimmed();
        lastFormat = format;
    }
    return lastTrimmed;
}
} // namespace

TDateTime ToVelDateTime(const QDateTime& dateTime)
{
    if (!dateTime.isValid())
        return 0;
    const QDateTime local = dateTime.toLocalTime();
    const qint64 days = kEpoch.daysTo(local.date());
    const double fraction = double(local.time().msecsSinceStartOfDay()) / kMsPerDay;
    // Before the epoch the OLE date keeps the day negative and the time fraction positive.
    return days >= 0 ? double(days) + fraction : double(days) - fraction;
}

bool VelSplitDateTime(TDateTime value, QDate& date, QTime& time)
{
    if (!std::isfinite(value) || std::fabs(value) > 3.0e6)
        return false;
    const double wholeDays = std::trunc(value);
    qint64 ms = std::llround(std::fabs(value - wholeDays) * kMsPerDay);
    qint64 days = static_cast<qint64>(wholeDays);
    if (ms >= kMsPerDay) { // rounding reached the next midnight
        ms -= kMsPerDay;
        days += value >= 0 ? 1 : -1;
    }
    date = kEpoch.addDays(days);
    time = QTime::fromMSecsSinceStartOfDay(int(ms));
    return true;
}

QDateTime ToQDateTime(TDateTime value)
{
    QDate date;
    QTime time;
    if (!VelSplitDateTime(value, date, time))
        return QDateTime();
    return QDateTime(date, time);
}

TDateTime VelNow()
{
    // The local offset is looked up (which costs a time-zone check with system calls) once per
    // quarter of an hour of UTC: every offset change of the world's zones falls on such a
    // boundary.
    constexpr qint64 kQuarterMs = 15 * 60 * 1000;
    constexpr qint64 kUnixEpochDays = 25569; // 1970-01-01 as a day number of this epoch
    thread_local qint64 cachedQuarter = std::numeric_limits<qint64>::min();
    thread_local qint64 offsetMs = 0;
    const qint64 utcMs = QDateTime::currentMSecsSinceEpoch();
    const qint64 quarter = utcMs / kQuarterMs;
    if (quarter != cachedQuarter) {
        offsetMs = qint64(QDateTime::fromMSecsSinceEpoch(utcMs).offsetFromUtc()) * 1000;
        cachedQuarter = quarter;
    }
    const qint64 localMs = utcMs + offsetMs;
    const qint64 days = localMs / kMsPerDay; // today's times are after 1970
    return double(days + kUnixEpochDays) + double(localMs - days * kMsPerDay) / kMsPerDay;
}

TDateTime VelDateOf(TDateTime value) { return std::trunc(value); }

TDateTime VelEncodeDate(int year, int month, int day)
{
    return double(kEpoch.daysTo(QDate(year, month, day)));
}

TDateTime VelEncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                            int msec)
{
    return ToVelDateTime(QDateTime(QDate(year, month, day), QTime(hour, minute, second, msec)));
}

namespace {
// The local date and time that ToQDateTime gives for the value: the value's own, unless the
// clock skips that time (a change to daylight-saving time), which QDateTime may move or refuse
// (false). Asking the time zone costs more than the rest of a report's line, so an hour of the
// clock found to hold no change is remembered (with the zone the environment names): reports
// format thousands of times in a row, hour after hour.
bool LocalDateAndTime(TDateTime value, QDate& date, QTime& time)
{
    if (!VelSplitDateTime(value, date, time))
        return false;
    thread_local QDate steadyDate;
    thread_local int steadyHour = -1;
    thread_local std::string steadyZone;
    const char* zone = std::getenv("TZ");
    const std::string_view zoneName = zone ? zone : "";
    const int hour = time.hour();
    if (date == steadyDate && hour == steadyHour && zoneName == steadyZone)
        return true;
    const QTime first(hour, 0);
    const QTime last(hour, 59, 59, 999);
    const QDateTime start(date, first);
    const QDateTime end(date, last);
    if (start.isValid() && end.isValid() && start.date() == date && start.time() == first &&
        end.date() == date && end.time() == last && start.offsetFromUtc() == end.offsetFromUtc()) {
        steadyDate = date;
        steadyHour = hour;
        steadyZone = zoneName;
        return true;
    }
    const QDateTime dateTime(date, time);
    if (!dateTime.isValid())
        return false;
    date = dateTime.date();
    time = dateTime.time();
    return true;
}
} // namespace

QString VelDateTimeText(TDateTime value)
{
    QDate date;
    QTime time;
    if (!LocalDateAndTime(value, date, time))
        return QString();
    QString text = QLocale::system().toString(date, QLocale::ShortFormat);
    if (time.msecsSinceStartOfDay() != 0)
        text += QLatin1Char(' ') + QLocale::system().toString(time, LongTimeFormat());
    return text;
}

QString VelTimeText(TDateTime value)
{
    const QDateTime dateTime = ToQDateTime(value);
    if (!dateTime.isValid())
        return QString();
    return QLocale::system().toString(dateTime.time(), LongTimeFormat());
}

QString VelDateTimeToIso(TDateTime value)
{
    const QDateTime dateTime = ToQDateTime(value);
    return dateTime.isValid() ? dateTime.toString(Qt::ISODateWithMs) : QString();
}

TDateTime VelDateTimeFromText(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return 0;
    QDateTime dateTime = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (!dateTime.isValid())
        dateTime = QDateTime::fromString(trimmed, Qt::ISODate);
    if (!dateTime.isValid()) {
        const QLocale locale = QLocale::system();
        dateTime = locale.toDateTime(trimmed, locale.dateFormat(QLocale::ShortFormat) +
                                                  QLatin1Char(' ') + LongTimeFormat());
        if (!dateTime.isValid())
            dateTime = locale.toDateTime(trimmed, QLocale::ShortFormat);
        if (!dateTime.isValid()) {
            const QDate date = locale.toDate(trimmed, QLocale::ShortFormat);
            if (date.isValid())
                dateTime = QDateTime(date, QTime(0, 0));
        }
    }
    return dateTime.isValid() ? ToVelDateTime(dateTime) : 0;
}

} // namespace tarvex
