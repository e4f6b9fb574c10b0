/*
 * Keeps a filter's traffic monitor: a hit history guarded by its own mutex, and a stored window
 * definition. RecordHit takes the history's lock, trims and extends the history, and answers
 * whether the window holds enough hits. The interval setters convert any unit to whole seconds,
 * saturating and then clamping to the int range. Load and Save move the settings through a row
 * keyed by the owner id.
 */
#include "filtering/occurrence.h"

#include "core/criteria.h"
#include "store/dataaccess.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>

namespace tarvex {

void THitTimes::Clear()
{
    std::lock_guard guard(m_lock);
    m_times.clear();
}

int THitTimes::Count() const
{
    std::lock_guard guard(m_lock);
    return static_cast<int>(m_times.size());
}

std::vector<TDateTime> THitTimes::Times() const
{
    std::lock_guard guard(m_lock);
    return m_times;
}

bool TOccurrence::GetFlag(int index) const
{
    switch (index) {
    case ofEmail:
        return m_emailEnabled;
    case ofPage:
        return m_pageEnabled;
    case ofSms:
        return m_smsEnabled;
    case ofPopup:
        return m_popupEnabled;
    case ofUseUniqueMsg:
        return m_useUniqueMsg;
    default:
        return false;
    }
}

void TOccurrence::SetFlag(int index, bool value)
{
    switch (index) {
    case ofEmail:
        Change(m_emailEnabled, value);
        break;
    case ofPage:
        Change(m_pageEnabled, value);
        break;
    case ofSms:
        Change(m_smsEnabled, value);
        break;
    case ofPopup:
        Change(m_popupEnabled, value);
        break;
    case ofUseUniqueMsg:
        Change(m_useUniqueMsg, value);
        break;
    default:
        break;
    }
}

void TOccurrence::SetCount(int count)
{
    Change(m_count, count);
}

std::int64_t TOccurrence::GetInterval(int unit) const
{
    switch (unit) {
    case iuMilliseconds:
        // The interval is widened before multiplying, because 2147483647 s is about 2.1e12 ms,
        // which is beyond 32 bits.
        return std::int64_t(m_interval) * 1000;
    case iuSeconds:
        return m_interval;
    case iuMinutes:
        // Minutes and hours truncate: 5400 s reads as 90 minutes and as 1 hour.
        return m_interval / 60;
    case iuHours:
        return m_interval / 3600;
    default:
        return 0;
    }
}

static int ClampedSeconds(std::int64_t seconds)
{
    return static_cast<int>(std::clamp<std::int64_t>(seconds, INT_MIN, INT_MAX));
}

// Multiplies without overflowing 64 bits either.
static std::int64_t SaturatedTimes(std::int64_t value, std::int64_t factor)
{
    // The factor here is 60 or 3600. For example, 2e17 minutes times 60 would pass INT64_MAX, so
    // the product saturates and ClampedSeconds then gives INT_MAX.
    if (value > INT64_MAX / factor)
        return INT64_MAX;
    if (value < INT64_MIN / factor)
        return INT64_MIN;
    return value * factor;
}

void TOccurrence::SetInterval(int unit, std::int64_t value)
{
    switch (unit) {
    case iuMilliseconds:
        // Division truncates toward zero: 1999 ms sets 1 s, and -1999 ms sets -1 s.
        Change(m_interval, ClampedSeconds(value / 1000));
        break;
    case iuSeconds:
        Change(m_interval, ClampedSeconds(value));
        break;
    case iuMinutes:
        Change(m_interval, ClampedSeconds(SaturatedTimes(value, 60)));
        break;
    case iuHours:
        Change(m_interval, ClampedSeconds(SaturatedTimes(value, 3600)));
        break;
    default:
        break;
    }
}

void TOccurrence::SetIntervalHoursMinutes(int hours, int minutes)
{
    // For int inputs each term stays far below the 64-bit limit, so the sum cannot overflow; 2
    // hours 30 minutes gives 9000 s.
    SetInterval(iuSeconds, SaturatedTimes(hours, 3600) + SaturatedTimes(minutes, 60));
}

void TOccurrence::GetIntervalHoursMinutes(int& hours, int& minutes) const
{
    // Leftover seconds are dropped: 9059 s gives 150 whole minutes, so 2 hours 30 minutes.
    const int wholeMinutes = m_interval / 60;
    hours = wholeMinutes / 60;
    minutes = wholeMinutes % 60;
}

void TOccurrence::SetFormatStr(const QString& text)
{
    Change(m_formatStr, text);
}

void TOccurrence::SetEmailSubject(const QString& text)
{
    Change(m_emailSubject, text);
}

void TOccurrence::CopyFrom(const TOccurrence& source)
{
    if (&source == this)
        return;
    Change(m_interval, source.m_interval);
    SetCount(source.m_count);
    for (int i = ofEmail; i <= ofUseUniqueMsg; ++i)
        SetFlag(i, source.GetFlag(i));
    SetFormatStr(source.m_formatStr);
    SetEmailSubject(source.m_emailSubject);
}

// Whole seconds between two date-times; through rounded milliseconds, so that an entry
// exactly n seconds old never reads as n - 1 or n + 1 from floating-point noise.
static std::int64_t WholeSecondsBetween(TDateTime a, TDateTime b)
{
    // Date-time differences are in days, and 86400000 turns them into milliseconds. A non-finite
    // or huge span counts as infinitely old, so that entry gets dropped.
    const double ms = std::fabs(a - b) * 86400000.0;
    if (!std::isfinite(ms) || ms >= 9.0e18)
        return INT64_MAX;
    return std::llround(ms) / 1000;
}

bool TOccurrence::RecordHit(THitTimes& history, TDateTime timeReceived, TDateTime now) const
{
    // A negative count is treated as 0, which makes every hit an occurrence hit.
    const std::int64_t count = std::max(m_count, 0);
    std::lock_guard guard(history.m_lock);
    std::vector<TDateTime>& times = history.m_times;
    // The history is newest first, so resizing keeps the newest count entries. With the new hit it
    // may hold count + 1 entries until the next call trims it.
    if (std::int64_t(times.size()) > count)
        times.resize(static_cast<size_t>(count));
    // Only entries strictly older than the interval are dropped: with an interval of 600, an entry
    // exactly 600 s before now stays.
    std::erase_if(
        times, [&](TDateTime t) { return WholeSecondsBetween(now, t) > std::int64_t(m_interval); });
    // upper_bound with greater keeps the descending order even for a late-arriving time, placing
    // it after any equal times. For example, with count 3 and interval 600, entries 100 s and 300
    // s old plus the new hit make 3, so this is an occurrence hit.
    times.insert(std::upper_bound(times.begin(), times.end(), timeReceived, std::greater<>()),
                 timeReceived);
    return std::int64_t(times.size()) >= count;
}

QString TOccurrence::GetCriteriaText(bool ownerExists) const
{
    if (!ownerExists)
        return ItemMarker + QStringLiteral("Undefined occurrence criteria");
    // Whole minutes, plural only above one: 90 s reads "1 minute" and 0 s reads "0 minute".
    const int minutes = m_interval / 60;
    return QStringLiteral("%1Filter hit occurred %2 or more times inside %3 minute%4 interval")
        .arg(ItemMarker)
        .arg(m_count)
        .arg(minutes)
        .arg(minutes > 1 ? QStringLiteral("s") : QString());
}

TOccurrenceRow TOccurrence::ToRow() const
{
    TOccurrenceRow row;
    row.OwnerId = m_ownerId;
    row.OccurrenceInterval = m_interval;
    row.OccurrenceCount = m_count;
    row.EmailEnabled = m_emailEnabled;
    row.PageEnabled = m_pageEnabled;
    row.SmsEnabled = m_smsEnabled;
    row.PopupEnabled = m_popupEnabled;
    row.UseUniqueMsg = m_useUniqueMsg;
    row.FormatStr = m_formatStr;
    row.EmailSubject = m_emailSubject;
    return row;
}

void TOccurrence::Load(TDataAccess& db)
{
    TOccurrenceRow row;
    row.OwnerId = m_ownerId;
    if (db.LoadOccurrence(row)) {
        SetInterval(iuSeconds, row.OccurrenceInterval);
        SetCount(row.OccurrenceCount);
        SetFlag(ofEmail, row.EmailEnabled);
        SetFlag(ofPage, row.PageEnabled);
        SetFlag(ofSms, row.SmsEnabled);
        SetFlag(ofPopup, row.PopupEnabled);
        SetFlag(ofUseUniqueMsg, row.UseUniqueMsg);
        SetFormatStr(row.FormatStr);
        SetEmailSubject(row.EmailSubject);
        m_isNew = false;
    }
    // The modified flag is cleared after the setters have run, whether or not a row was found.
    m_isModified = false;
}

void TOccurrence::Save(TDataAccess& db)
{
    if (m_isNew)
        db.InsertOccurrence(ToRow());
    else if (m_isModified)
        db.UpdateOccurrence(ToRow());
    SetFlags(false, false);
}

} // namespace tarvex
