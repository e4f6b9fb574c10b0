#pragma once
// The e-mail sender: e-mails of filter hits, traffic-monitor hits, watchdog alarms, report
// runs and the settings test go into a bounded queue with a snapshot of the SMTP settings;
// one background thread sends them and posts each result back. Results reach the handlers on
// the user-interface thread. Owned by the system object; lives on the user-interface thread.
//
// Queueing never waits: with the queue full the e-mail is refused at once and its failure
// comes back like any other result. Every result carries the id that queueing returned, so a
// caller that needs the outcome of its own e-mail (the test dialog) gets exactly that one.

#include "notify/emailresult.h"
#include "notify/emailsettings.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

namespace tarvex {

class TVelMessage;
class TVelAlarm;
class TEmailList;
class TTagSource;
class TEmailLog;
class TEmailThread;
struct TEmailQueueMsg;
template <class T> class TVelMsgBuffer;

// What a report run hands to the sender; the report implements it.
class TEmailReportSource {
public:
    virtual ~TEmailReportSource() = default;
    // The report's id: results come back to OnReportResult with it.
    virtual int ReportId() const = 0;
    // The report's e-mail recipients; their format strings and subjects are expanded with
    // ReportTags().
    virtual const TEmailList& ReportEmailList() const = 0;
    virtual const TTagSource& ReportTags() const = 0;
    // The output files of the run, attached to every e-mail.
    virtual QStringList ReportFiles() const = 0;
};

// The settings as an editor shows them, credentials in plain text: what the settings test
// sends with before anything is stored.
struct TEmailShownSettings {
    TEmailSettings Settings;
    QString UserName;
    QString Password;
};

class TVelEmail {
public:
    // Success and text of an e-mail's result.
    using TStatusHandler = std::function<void(bool success, const QString& text)>;
    using TReportResultHandler =
        std::function<void(int reportId, bool success, const QString& text)>;
    using TResultObserver = std::function<void(const TEmailResult& result)>;

    // Loads the settings and starts the queue when e-mail is enabled.
    explicit TVelEmail(bool sslAvailable);
    // Stops the queue (reporting what was not sent).
    ~TVelEmail();
    TVelEmail(const TVelEmail&) = delete;
    TVelEmail& operator=(const TVelEmail&) = delete;

    // Results of e-mails without a report (hits, alarms, the test without its own handler),
    // and "Email is disabled for the whole application".
    TStatusHandler OnStatus;
    // Results of report e-mails, with the report's id.
    TReportResultHandler OnReportResult;
    // Sees every result first (the headless run prints them); optional.
    TResultObserver OnResult;
    // The failed-mail log: every failed attempt, refused e-mails and those a stop left unsent
    // (not owned; may be null).
    void SetLog(TEmailLog* log);

    bool SslAvailable() const { return m_sslAvailable; }
    bool Modified() const { return m_modified; }
    const TEmailSettings& Settings() const { return m_settings; }
    bool IsRunning() const { return m_thread != nullptr; }

    void LoadSettings();
    void SaveSettings();
    void SaveIfModified();
    // Creates the queue (capacity BufferSize) and the thread when missing, and starts it.
    void StartQueue();
    // Ends the thread (a transfer in progress is cut short), hands out the results that came
    // back meanwhile, and reports how many e-mails were not sent (status and gateway log).
    void StopQueue();

    // Integer settings by kind: 0 Port, 1 NoOfTrials, 2 MaxLength, 3 SendDelay, 4 BufferSize;
    // -1 (and nothing set) for other kinds.
    int GetValue(int kind) const;
    void SetValue(int kind, int value);
    int GetTimeoutSeconds() const { return m_settings.TimeoutInterval / 1000; }
    void SetTimeoutSeconds(int seconds);
    // 0 AdminAddress, 1 SenderAddress.
    QString GetAddress(int kind) const;
    // Takes a text with "@" and "."; otherwise shows the error box and keeps the old value.
    bool SetAddress(int kind, const QString& text);
    // 0 user name, 1 password, in plain text.
    QString GetCredential(int kind) const;
    void SetCredential(int kind, const QString& plainText);
    void SetEnabled(bool enabled);
    void SetSmtpHost(const QString& host);
    void SetUseLogin(bool useLogin);
    void SetAuthType(int value);
    void SetSMTPSecurity(int value);
    void SetSSLType(int value);
    void SetCaFile(const QString& path);
    void SetLoginWithoutTls(bool allowed);
    void SetReplyTimeout(int milliseconds);

    // EmailEnabled; when off, first tells OnStatus that e-mail is disabled.
    bool CheckEnabled();
    // The first MaxLength characters when MaxLength > 0.
    QString LimitLength(const QString& text) const;

    // Queues one e-mail and returns its id; never waits. A refused e-mail (queue full or not
    // running) gets its failure result like a sent one. Does not check EmailEnabled.
    qint64 QueueEmail(const QString& from, const QString& recipients, int tag,
                      const QStringList& attachments, const QStringList& body,
                      const QString& subject);
    // The e-mails of a filter hit: per recipient a traffic-monitor e-mail and an ordinary one,
    // as the recipient's usage bits ask.
    void EmailMessageHit(const TVelMessage& message);
    // One e-mail per recipient of the alarm.
    void EmailAlarmHit(const TVelAlarm& alarm);
    // One e-mail per recipient of the report with the report's files attached; the results
    // go to OnReportResult with the report's id.
    void EmailReportRun(const TEmailReportSource& report);
    // The settings test e-mail to the address, on a connection of its own; its result goes to
    // onResult when given (and not to OnStatus), otherwise to OnStatus. With `shown` it is
    // sent with those settings, and nothing is stored (the sending thread is started when
    // they enable e-mail); otherwise with the current ones. Returns its id, or 0 when e-mail
    // is disabled.
    qint64 SendTestEmail(const QString& address, const QStringList& attachments,
                         TStatusHandler onResult = {}, const TEmailShownSettings* shown = nullptr);

    // E-mails queued whose result has not been handed out yet.
    int PendingCount() const { return m_pending; }
    // E-mails refused because the queue was full or not running, or left unsent by a stop.
    qint64 NotSentCount() const { return m_notSent; }
    // Handles events until every pending result is handed out, the time is up or `cancelled`
    // (asked after each event) says so.
    bool WaitUntilDone(int timeoutMs, const std::function<bool()>& cancelled = {});

private:
    class TNotifier;
    friend class TNotifier;

    void HandResult(const TEmailResult& result);
    // An e-mail with a snapshot of these settings and credentials.
    std::unique_ptr<TEmailQueueMsg> NewEmail(const TEmailSettings& s, const QString& userName,
                                             const QString& password) const;
    // Hands the e-mail to the thread, or refuses it; returns its id.
    qint64 Enqueue(std::unique_ptr<TEmailQueueMsg> email);
    void Refuse(std::unique_ptr<TEmailQueueMsg> email, const QString& why);
    void Status(bool success, const QString& text);
    // Keeps the decrypted credentials beside the stored ones.
    void DecryptCredentials();

    TEmailSettings m_settings;
    const bool m_sslAvailable;
    bool m_modified = false;
    QString m_userName;
    QString m_password;
    std::unique_ptr<QObject> m_notifier;
    std::unique_ptr<TVelMsgBuffer<TEmailQueueMsg>> m_queue;
    std::unique_ptr<TEmailThread> m_thread;
    QHash<qint64, TStatusHandler> m_ownHandlers;
    TEmailLog* m_log = nullptr;
    qint64 m_lastMailId = 0;
    int m_pending = 0;
    qint64 m_notSent = 0;
};

} // namespace tarvex
