#pragma once
// What happens on the user-interface thread when the pipeline delivers: a page is stored when
// it was received on a run that stores pages, a hit raises its sound and popups (and will be
// handed to the senders), an alarm sighting restarts the alarm and closes its popups, a firing
// shows the alarm's popup and writes the alarm log. The window (or the headless front end)
// only adds display, through the signals.

#include <QObject>
#include <QSet>
#include <QString>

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

    // Handles every event already posted to it and commits the stored pages.
    void Drain();

    // Clears the alarms of one channel or all; closes their popups.
    void ClearAlarms(int channelNo);
    void ClearAllAlarms();
    // "Alarm on channel:  1, 3", or empty.
    QString AlarmChannelsText() const;

    // Pages committed to the database, and pages that could not be stored.
    qint64 StoredCount() const { return m_stored; }
    qint64 StoreFailures() const { return m_storeFailures; }
    // Commits the pages stored since the last commit (also done by itself once the events
    // posted before the first of them are handled).
    void CommitPages();

Q_SIGNALS:
    // Every page (not a hit) after it was stored, whether it is to be shown or not.
    void PageReceived(const tarvex::TVelMessage& message);
    // A page to show: its Display mark is set.
    void PageArrived(const tarvex::TVelMessage& message);
    void HitArrived(const tarvex::TVelMessage& message);
    void StatusText(const QString& text, bool show);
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
    void StorePage(TVelMessage& message);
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
};

} // namespace tarvex
