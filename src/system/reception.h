#pragma once
// What happens on the user-interface thread when the pipeline delivers: a page is stored when
// it was received on a run that stores pages, a hit raises its sound and popups (and will be
// handed to the senders), an alarm sighting restarts the alarm and closes its popups, a firing
// shows the alarm's popup and writes the alarm log. The window (or the headless front end)
// only adds display, through the signals.

#include "system/repeatcounts.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>

namespace tarvex {

class TVelSystem;
class TVelMessage;
class TVelAlarm;
class TPopupDisplay;
struct TVelThreadInfo;

class TVelReception : public QObject {
    Q_OBJECT
public:
    // Becomes the system's event target; the system must outlive it.
    explicit TVelReception(TVelSystem& system, QObject* parent = nullptr);
    ~TVelReception() override;

    // Where popups appear (not owned); none in a headless run.
    void SetPopupDisplay(TPopupDisplay* popups) { m_popups = popups; }
    // Hooks the alarm lists of the channels; again after the channels change.
    void HookAlarms();

    // Handles every event already posted to it and commits the stored pages. Pages kept for a
    // busy database get up to a few seconds more; what is still kept then counts as failed.
    void Drain();

    // Clears the alarms of one channel or all; closes their popups.
    void ClearAlarms(int channelNo);
    void ClearAllAlarms();
    // "Alarm on channel:  1, 3", or empty.
    QString AlarmChannelsText() const;

    // Pages committed to the database, and pages that could not be stored.
    qint64 StoredCount() const { return m_stored; }
    qint64 StoreFailures() const { return m_storeFailures; }
    // Pages kept in order because the database cannot take them for now (another program
    // holds its lock, or its disk is full); they are stored by a retry on a timer once it can.
    // At most MaxKeptPages are kept: past that the oldest are given up, counted as failures
    // and reported.
    qint64 KeptCount() const { return qint64(m_kept.size()); }
    static constexpr int MaxKeptPages = 100000;
    // While pages are kept, how often the status line is reminded of them.
    static constexpr int ReminderMs = 60000;
    // Commits the pages stored since the last commit. Also done by itself once the events
    // posted before the first of them are handled, after MaxBatchPages pages and when the
    // oldest uncommitted page is MaxBatchMs old: a crash loses no more than that.
    void CommitPages();
    static constexpr int MaxBatchPages = 1000;
    static constexpr int MaxBatchMs = 250;
    // Milliseconds of a steady clock; tests set their own.
    using TMsClock = std::function<qint64()>;
    void SetClock(TMsClock clock) { m_clock = std::move(clock); }

Q_SIGNALS:
    // Every page (not a hit) after it was stored, whether it is to be shown or not.
    void PageReceived(const tarvex::TVelMessage& message);
    // A page to show: its Display mark is set.
    void PageArrived(const tarvex::TVelMessage& message);
    // A page got its stored Id (at arrival, or later when the database was busy then).
    void PageStored(quint64 serial, int id);
    void HitArrived(const tarvex::TVelMessage& message);
    // A repeat was heard: the rows of its first copy (RepeatKey) now show the count and the
    // channels. The repeat itself is neither stored nor shown.
    void PageRepeated(const tarvex::TVelMessage& repeat, int repeats, int heardOn);
    void StatusText(const QString& text, bool show);
    // A channel's level report from the receiver, every second or so: for meters, not to be
    // told as a status (its device-log entries, once a minute, come as StatusText).
    void LevelReport(const QString& text);
    void AlarmFired(int channelNo, const QString& alarmName);
    void AlarmChannelsChanged(const QString& text);
    // The e-mail sender's status (results of hit and alarm e-mails, "Email is disabled ..."):
    // for the status line, and the error box when failures are to be shown.
    void SendResult(bool success, const QString& text);
    // Every e-mail's result, with its recipients.
    void EmailResult(bool success, const QString& recipients, const QString& text);

protected:
    bool event(QEvent* event) override;

private:
    void OnPage(TVelMessage& message);
    void OnRepeat(const TVelMessage& repeat);
    void StorePage(TVelMessage& message);
    // False when the database was busy or full and the page must be kept.
    bool TryStore(TVelMessage& message);
    // False when the database was busy (the batch stays open for the retry) or full (the
    // batch is rolled back and its pages are kept again).
    bool TryCommit();
    // Why pages are kept.
    enum class TOutage { None, Busy, Full, Unreachable };
    // Starts the retry timer and says why, once per outage.
    void StartRetry(TOutage outage, const QString& reason = QString());
    // The disk is full, or the database server is gone: the open batch is rolled back (the
    // server ends it with the connection) and its pages go back before the kept ones, so that
    // every page is stored once, in order.
    void OnWriteLost(TOutage outage, const QString& reason);
    // Gives up the oldest kept pages past MaxKeptPages.
    void BoundKeptPages();
    void RemindKeptPages();
    void RetryKeptPages();
    // Stores the kept pages in order; false when the database cannot take one now.
    bool StoreKeptPages();
    void WaitForBusyDatabase();
    void ReportStoreFailure(const QString& text);
    void OnHit(TVelMessage& message);
    void OnAlarmSeen(int channelNo, int alarmId);
    void OnAlarmFired(int channelNo, TVelAlarm& alarm);
    void OnStatus(const TVelThreadInfo& info);
    void CloseAlarmPopups(const TVelAlarm& alarm);
    void SetAlarmChannel(int channelNo, bool active);

    TVelSystem& m_system;
    TPopupDisplay* m_popups = nullptr;
    QSet<int> m_alarmChannels;
    qint64 m_stored = 0;
    qint64 m_storeFailures = 0;
    bool m_batchOpen = false; // a transaction holds the pages stored since the last commit
    qint64 m_batchCount = 0;
    // Copies of the pages in the open transaction: a full disk may roll it back.
    std::deque<std::unique_ptr<TVelMessage>> m_batch;
    TOutage m_outage = TOutage::None;
    qint64 m_lastReminderMs = 0;
    qint64 m_droppedUnreported = 0; // kept pages given up since the last report
    bool m_lossReported = false;    // the first loss of this outage was told
    qint64 m_batchStartMs = 0;
    TMsClock m_clock;
    QTimer m_commitTimer; // the time bound of a batch when no page follows
    QTimer m_retryTimer;  // runs while the database is busy
    std::deque<std::unique_ptr<TVelMessage>> m_kept;
    TRepeatCounts m_repeatCounts;
};

} // namespace tarvex
