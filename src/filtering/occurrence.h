#pragma once
// The traffic monitor of a filter: a hit counts as an occurrence hit when the filter was hit
// often enough within a time window. Each filter owns one definition and one hit history;
// every hit carries a copy of the definition. Stored in VelOccurrence, one row per filter.

#include "core/storageflags.h"
#include "core/datetime.h"

#include <QString>
#include <cstdint>
#include <mutex>
#include <vector>

namespace tarvex {

class TDataAccess;
struct TOccurrenceRow;

// Interval units of GetInterval and SetInterval.
enum TIntervalUnit { iuMilliseconds = 0, iuSeconds = 1, iuMinutes = 2, iuHours = 3 };

// The hit times of one filter, newest first, kept in memory only. Channel threads record hits
// of the same filter at the same time while holding only the filter list's shared lock, so
// the history guards itself.
class THitTimes {
public:
    void Clear();
    int Count() const;
    // A copy of the times, newest first.
    std::vector<TDateTime> Times() const;

private:
    friend class TOccurrence;
    mutable std::mutex m_lock;
    std::vector<TDateTime> m_times;
};

class TOccurrence : public TStorageFlags {
public:
    // Switch indexes.
    enum { ofEmail = 0, ofPage = 1, ofSms = 2, ofPopup = 3, ofUseUniqueMsg = 4 };

    explicit TOccurrence(int ownerId = 0) : m_ownerId(ownerId) {}

    int OwnerId() const { return m_ownerId; }

    // Seconds.
    int OccurrenceInterval() const { return m_interval; }
    int OccurrenceCount() const { return m_count; }
    bool EmailEnabled() const { return m_emailEnabled; }
    bool PageEnabled() const { return m_pageEnabled; }
    bool SmsEnabled() const { return m_smsEnabled; }
    bool PopupEnabled() const { return m_popupEnabled; }
    bool UseUniqueMsg() const { return m_useUniqueMsg; }
    const QString& FormatStr() const { return m_formatStr; }
    const QString& EmailSubject() const { return m_emailSubject; }

    // Indexes 0..4 as above; others read false and write nothing.
    bool GetFlag(int index) const;
    void SetFlag(int index, bool value);
    void SetCount(int count);
    // The interval in a unit of TIntervalUnit; 64 bits because a 30-day window does not fit
    // 32-bit milliseconds. An unknown unit reads 0 and writes nothing; a value beyond the
    // 32-bit range of seconds is clamped to it.
    std::int64_t GetInterval(int unit) const;
    void SetInterval(int unit, std::int64_t value);
    void SetIntervalHoursMinutes(int hours, int minutes);
    // (whole minutes / 60, whole minutes % 60)
    void GetIntervalHoursMinutes(int& hours, int& minutes) const;
    void SetFormatStr(const QString& text);
    void SetEmailSubject(const QString& text);

    // Copies every setting, not the owner id and not the storage flags; a change marks this
    // object modified like a setter would.
    void CopyFrom(const TOccurrence& source);

    // Records a hit received at `timeReceived` in the filter's history and tells whether it is
    // an occurrence hit: after dropping the oldest entries beyond the count and every entry
    // more than the interval away from `now` (whole seconds), at least count entries remain
    // with the new one. `now` is the clock unless a test passes its own.
    bool RecordHit(THitTimes& history, TDateTime timeReceived, TDateTime now = VelNow()) const;

    // The summary line with the item marker. The owning filter lives in the system's filter
    // list, which this class does not know: the caller says whether that filter exists.
    QString GetCriteriaText(bool ownerExists) const;

    // Reads the owner's row through the setters; without a row the object keeps its values
    // and stays new. Either way it is not modified afterwards.
    void Load(TDataAccess& db);
    // Inserts when new, else updates when modified; then the object is clean.
    void Save(TDataAccess& db);

private:
    TOccurrenceRow ToRow() const;

    int m_ownerId;
    int m_interval = 0;
    int m_count = 0;
    bool m_emailEnabled = false;
    bool m_pageEnabled = false;
    bool m_smsEnabled = false;
    bool m_popupEnabled = false;
    bool m_useUniqueMsg = true;
    QString m_formatStr;
    QString m_emailSubject;
};

} // namespace tarvex
