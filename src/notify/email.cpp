/*
 * Implements the e-mail sender. Setters mark the settings modified only on a real change. Each
 * hit, alarm, report run or test builds e-mails that carry a copy of the settings and credentials,
 * and Enqueue hands them to a bounded queue read by one TEmailThread. Results come back as posted
 * TEmailResultEvents to a hidden notifier, which calls HandResult on the user-interface thread;
 * refusals are posted the same way. m_pending counts the e-mails whose result is still due and
 * drives both WaitUntilDone and the unsent count in StopQueue.
 */
#include "notify/email.h"

#include "core/exceptions.h"
#include "core/messageboxes.h"
#include "core/msgbuffer.h"
#include "core/textutils.h"
#include "filtering/alarm.h"
#include "filtering/occurrence.h"
#include "intake/message.h"
#include "logs/emaillog.h"
#include "notify/emailqueuemsg.h"
#include "notify/emailthread.h"
#include "notify/formatstring.h"
#include "notify/outmsg.h"
#include "users/credentials.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QEventLoop>
#include <QTimer>
#include <curl/curl.h>
#include <mutex>
#include <utility>

namespace tarvex {

namespace {

const QString kDisabled = QStringLiteral("Email is disabled for the whole application");

// A handler's failure must not stop the results after it.
template <typename F> void CallSafely(F&& call)
{
    // Only EVelException and std::exception are caught and logged; any other exception still
    // propagates.
    try {
        call();
    } catch (const EVelException& e) {
        qWarning().noquote() << "Email result handler failed:" << e.Message();
    } catch (const std::exception& e) {
        qWarning().noquote() << "Email result handler failed:" << e.what();
    }
}

template <typename T> void Change(T& member, const T& value, bool& modified)
{
    // The flag is marked only on an actual change, so setting the same value again leaves
    // Modified() false and SaveIfModified doing nothing.
    if (member == value)
        return;
    member = value;
    modified = true;
}

} // namespace

// The hidden window of the sender: receives the thread's results on the user-interface
// thread.
class TVelEmail::TNotifier : public QObject {
public:
    explicit TNotifier(TVelEmail& owner) : m_owner(owner) {}

protected:
    bool event(QEvent* event) override
    {
        // Runs for every event the notifier gets, whatever its type; Refuse calls the matching
        // TCreditedEvent::Publish before each of its posts.
        TCreditedEvent::Receive();
        if (event->type() != WM_EMAIL_RESULT && event->type() != WM_EMAIL_REPORT_RESULT)
            return QObject::event(event);
        m_owner.HandResult(static_cast<TEmailResultEvent*>(event)->Result());
        return true; // the event frees the record
    }

private:
    TVelEmail& m_owner;
};

TVelEmail::TVelEmail(bool sslAvailable) : m_sslAvailable(sslAvailable)
{
    // Once, before any thread makes a handle.
    static std::once_flag curlReady;
    std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    LoadSettings();
    // The notifier must exist before StartQueue, which gives its pointer to the thread as the
    // target for results.
    m_notifier = std::make_unique<TNotifier>(*this);
    if (m_settings.EmailEnabled)
        StartQueue();
}

TVelEmail::~TVelEmail()
{
    StopQueue();
}

void TVelEmail::LoadSettings()
{
    m_settings.Load();
    // Decrypting right after loading keeps m_userName and m_password in step with the stored EData
    // fields.
    DecryptCredentials();
}

void TVelEmail::SaveSettings()
{
    m_settings.Save();
}

void TVelEmail::SaveIfModified()
{
    if (!m_modified)
        return;
    SaveSettings();
    m_modified = false;
}

void TVelEmail::DecryptCredentials()
{
    // A credential that cannot be decrypted becomes empty and only logs a warning, so loading the
    // settings does not fail because of it.
    const auto decrypt = [](const QString& stored, const char* what) {
        try {
            return DecryptText(stored);
        } catch (const std::exception& e) {
            qWarning().noquote() << "Stored SMTP" << what << "cannot be read:" << e.what();
            return QString();
        }
    };
    m_userName = decrypt(m_settings.EData1, "user name");
    m_password = decrypt(m_settings.EData2, "password");
}

void TVelEmail::SetLog(TEmailLog* log)
{
    m_log = log;
    // StartQueue also passes m_log to a thread it creates, so SetLog works whether it is called
    // before or after the queue starts.
    if (m_thread)
        m_thread->SetLog(log);
}

void TVelEmail::StartQueue()
{
    // The capacity is read only when the queue is created; a BufferSize changed later takes effect
    // only after StopQueue has dropped the queue.
    if (!m_queue)
        m_queue = std::make_unique<TEmailQueue>(m_settings.BufferSize, QStringLiteral("Email"),
                                                TEmailQueue::NoTimeout);
    if (!m_thread) {
        m_thread = std::make_unique<TEmailThread>(*m_queue, m_notifier.get());
        m_thread->SetLog(m_log);
    }
    m_thread->Start();
}

void TVelEmail::StopQueue()
{
    if (!m_thread && !m_queue)
        return;
    // The order is Stop, Close, then Wait: joining before the queue is closed could block on a
    // thread still waiting for the next e-mail.
    if (m_thread)
        m_thread->Stop();
    if (m_queue)
        m_queue->Close(); // wakes a thread waiting for the next e-mail
    if (m_thread)
        m_thread->Wait();
    m_thread.reset();
    // Results posted before the thread ended still count as sent or failed.
    if (QCoreApplication::instance())
        QCoreApplication::sendPostedEvents(m_notifier.get(), 0);
    m_queue.reset();
    // Whatever is still pending after the posted results were handled never got a result. Example:
    // three queued and one result posted before the thread ended; sendPostedEvents handles it,
    // which leaves 2 and the text "2 queued email(s) not sent".
    const int notSent = m_pending;
    m_pending = 0;
    // The own-result handlers are removed even when nothing is unsent; when something is, each of
    // them receives the stop text as a failure.
    const QHash<qint64, TStatusHandler> waiting = std::exchange(m_ownHandlers, {});
    if (notSent == 0)
        return;
    m_notSent += notSent;
    const QString text = QStringLiteral("Email stopped: %1 queued email(s) not sent").arg(notSent);
    for (const TStatusHandler& handler : waiting)
        CallSafely([&] { handler(false, text); });
    Status(false, text);
    if (m_log)
        m_log->AddFailure(QString(), QString(), text, QStringLiteral("not retried"));
}

int TVelEmail::GetValue(int kind) const
{
    switch (kind) {
    case 0:
        return m_settings.Port;
    case 1:
        return m_settings.NoOfTrials;
    case 2:
        return m_settings.MaxLength;
    case 3:
        return m_settings.SendDelay;
    case 4:
        return m_settings.BufferSize;
    default:
        return -1;
    }
}

void TVelEmail::SetValue(int kind, int value)
{
    // The kinds index this table in the order GetValue uses; a kind outside 0 to 4 is ignored.
    int* const fields[] = {&m_settings.Port, &m_settings.NoOfTrials, &m_settings.MaxLength,
                           &m_settings.SendDelay, &m_settings.BufferSize};
    if (kind >= 0 && kind < 5)
        Change(*fields[kind], value, m_modified);
}

void TVelEmail::SetTimeoutSeconds(int seconds)
{
    // Stored in milliseconds: 30 seconds becomes 30000.
    Change(m_settings.TimeoutInterval, seconds * 1000, m_modified);
}

QString TVelEmail::GetAddress(int kind) const
{
    if (kind == 0)
        return m_settings.AdminAddress;
    if (kind == 1)
        return m_settings.SenderAddress;
    return QString();
}

bool TVelEmail::SetAddress(int kind, const QString& text)
{
    QString* const field = kind == 0   ? &m_settings.AdminAddress
                           : kind == 1 ? &m_settings.SenderAddress
                                       : nullptr;
    if (!field)
        return false;
    // An address that SameTextAscii finds equal counts as accepted, and the settings are not
    // marked modified.
    if (SameTextAscii(text, *field))
        return true;
    if (!text.contains(QLatin1Char('@')) || !text.contains(QLatin1Char('.'))) {
        MessageBoxes().Error(QStringLiteral("\"%1\" is not valid email address").arg(text));
        return false;
    }
    *field = text;
    m_modified = true;
    return true;
}

QString TVelEmail::GetCredential(int kind) const
{
    if (kind == 0)
        return m_userName;
    if (kind == 1)
        return m_password;
    return QString();
}

void TVelEmail::SetCredential(int kind, const QString& plainText)
{
    // The encrypted form goes into the stored settings and the plain form stays in memory for new
    // e-mails; an unchanged value or an unknown kind changes nothing.
    if ((kind != 0 && kind != 1) || plainText == GetCredential(kind))
        return;
    (kind == 0 ? m_settings.EData1 : m_settings.EData2) = EncryptText(plainText);
    (kind == 0 ? m_userName : m_password) = plainText;
    m_modified = true;
}

void TVelEmail::SetEnabled(bool enabled)
{
    if (enabled == m_settings.EmailEnabled)
        return;
    m_settings.EmailEnabled = enabled;
    m_modified = true;
    // Takes effect at once: enabling starts the queue, and disabling stops it and reports any
    // e-mails left unsent.
    if (enabled)
        StartQueue();
    else
        StopQueue();
}

void TVelEmail::SetSmtpHost(const QString& host)
{
    if (SameTextAscii(host, m_settings.SmtpHost))
        return;
    m_settings.SmtpHost = host;
    m_modified = true;
}

void TVelEmail::SetUseLogin(bool useLogin)
{
    Change(m_settings.UseLogin, useLogin, m_modified);
}

void TVelEmail::SetAuthType(int value)
{
    // The value is narrowed to unsigned char, so 257, for example, is stored as 1.
    Change(m_settings.AuthType, static_cast<unsigned char>(value), m_modified);
}

void TVelEmail::SetSMTPSecurity(int value)
{
    Change(m_settings.SMTPSecurity, static_cast<unsigned char>(value), m_modified);
}

void TVelEmail::SetSSLType(int value)
{
    Change(m_settings.SSLType, static_cast<unsigned char>(value), m_modified);
}

void TVelEmail::SetCaFile(const QString& path)
{
    Change(m_settings.CaFile, path, m_modified);
}

void TVelEmail::SetLoginWithoutTls(bool allowed)
{
    Change(m_settings.LoginWithoutTls, allowed, m_modified);
}

void TVelEmail::SetReplyTimeout(int milliseconds)
{
    Change(m_settings.ReplyTimeout, milliseconds, m_modified);
}

bool TVelEmail::CheckEnabled()
{
    if (!m_settings.EmailEnabled)
        Status(false, kDisabled);
    return m_settings.EmailEnabled;
}

QString TVelEmail::LimitLength(const QString& text) const
{
    // A MaxLength of 0 or less means no limit; with 5, "Hello world" becomes "Hello".
    return m_settings.MaxLength > 0 && text.size() > m_settings.MaxLength
               ? text.left(m_settings.MaxLength)
               : text;
}

qint64 TVelEmail::QueueEmail(const QString& from, const QString& recipients, int tag,
                             const QStringList& attachments, const QStringList& body,
                             const QString& subject)
{
    // Uses the stored settings as they are now; changes made later do not reach an e-mail that is
    // already built.
    std::unique_ptr<TEmailQueueMsg> email = NewEmail(m_settings, m_userName, m_password);
    email->From = from;
    email->Recipients = recipients;
    // The subject and the body are each limited to MaxLength on their own.
    email->Subject = LimitLength(subject);
    // The limit bounds the whole body, line breaks included.
    SplitLines(LimitLength(JoinLines(body)), email->Body);
    email->Attachments = attachments;
    email->Tag = tag;
    return Enqueue(std::move(email));
}

std::unique_ptr<TEmailQueueMsg>
TVelEmail::NewEmail(const TEmailSettings& s, const QString& userName, const QString& password) const
{
    auto email = std::make_unique<TEmailQueueMsg>();
    email->Host = s.SmtpHost;
    email->UserName = userName;
    email->Password = password;
    email->Port = s.Port;
    email->NoOfTrials = s.NoOfTrials;
    // Rounds down to whole seconds: a TimeoutInterval of 2500 gives 2000.
    email->ConnectTimeout = s.TimeoutInterval / 1000 * 1000;
    email->ReplyTimeout = s.ReplyTimeout;
    email->SendDelay = s.SendDelay;
    email->AuthType = s.AuthType;
    email->SMTPSecurity = s.SMTPSecurity;
    email->SSLType = s.SSLType;
    email->UseLogin = s.UseLogin;
    email->SslAvailable = m_sslAvailable;
    email->LoginWithoutTls = s.LoginWithoutTls;
    email->CaFile = s.CaFile;
    return email;
}

qint64 TVelEmail::Enqueue(std::unique_ptr<TEmailQueueMsg> email)
{
    // Ids start at 1, so the 0 that SendTestEmail returns when e-mail is disabled never names a
    // queued e-mail.
    email->MailId = ++m_lastMailId;
    const qint64 id = email->MailId;
    // The e-mail is counted even when refused, because a refusal also comes back through
    // HandResult, which takes the count down again.
    ++m_pending;
    if (!m_queue)
        Refuse(std::move(email), QStringLiteral("email is not running"));
    else if (!m_queue->TryPut(email))
        Refuse(std::move(email), QStringLiteral("the email queue is full"));
    return id;
}

void TVelEmail::Refuse(std::unique_ptr<TEmailQueueMsg> email, const QString& why)
{
    // The refusal is counted and logged at once; only its result waits for the event loop.
    ++m_notSent;
    if (m_log)
        m_log->AddFailure(email->Recipients, email->Subject, why, QStringLiteral("not retried"));
    const TEmailResult result{
        email->MailId, email->Tag, email->Recipients, false,
        QStringLiteral("Email to \"%1\" not sent: %2").arg(email->Recipients, why)};
    // Handed out later like the thread's results, never inside the caller's loop.
    auto* event = new TEmailResultEvent(result);
    TCreditedEvent::Publish(); // after the event is made: the receiver reads it too
    QCoreApplication::postEvent(m_notifier.get(), event);
}

void TVelEmail::EmailMessageHit(const TVelMessage& message)
{
    if (!CheckEnabled())
        return;
    // A message without an e-mail list sends nothing.
    const TEmailList* recipients = message.EmailList();
    if (!recipients)
        return;
    const TOccurrence& monitor = message.OccurrenceSettings();
    QStringList body;
    for (int i = 0; i < recipients->Count(); ++i) {
        const TOutMsg& recipient = *recipients->Item(i);
        // Both branches can fire for one recipient and give two e-mails; the traffic-monitor one
        // needs the occurrence hit, the monitor's e-mail switch and the recipient's bit.
        if (message.OccurrenceHit && monitor.EmailEnabled() && recipient.OccurrenceHitOn()) {
            // With a unique message, the monitor's format string and subject replace the
            // recipient's.
            const bool own = monitor.UseUniqueMsg();
            Expand(own ? monitor.FormatStr() : recipient.FormatStr(), message, body);
            // Tag -1 makes HandResult send the result to OnStatus rather than to the report
            // handler.
            QueueEmail(m_settings.SenderAddress, recipient.Address(), -1, {}, body,
                       ExpandToText(own ? monitor.EmailSubject() : recipient.Subject(), message));
        }
        if (recipient.FilterHitOn()) {
            Expand(recipient.FormatStr(), message, body);
            QueueEmail(m_settings.SenderAddress, recipient.Address(), -1, {}, body,
                       ExpandToText(recipient.Subject(), message));
        }
    }
}

void TVelEmail::EmailAlarmHit(const TVelAlarm& alarm)
{
    if (!CheckEnabled())
        return;
    // The tag values are built once from the alarm and shared by every recipient's expansion.
    const TAlarmTags tags(alarm);
    const TEmailList& recipients = alarm.EmailList();
    QStringList body;
    for (int i = 0; i < recipients.Count(); ++i) {
        const TOutMsg& recipient = *recipients.Item(i);
        Expand(recipient.FormatStr(), tags, body);
        QueueEmail(m_settings.SenderAddress, recipient.Address(), -1, {}, body,
                   ExpandToText(recipient.Subject(), tags));
    }
}

void TVelEmail::EmailReportRun(const TEmailReportSource& report)
{
    if (!CheckEnabled())
        return;
    const TTagSource& tags = report.ReportTags();
    const TEmailList& recipients = report.ReportEmailList();
    // The files are fetched once and attached to every recipient's e-mail.
    const QStringList files = report.ReportFiles();
    QStringList body;
    for (int i = 0; i < recipients.Count(); ++i) {
        const TOutMsg& recipient = *recipients.Item(i);
        Expand(recipient.FormatStr(), tags, body);
        // The report id becomes the tag, so HandResult sends the result to OnReportResult only
        // when the id is above 0.
        QueueEmail(m_settings.SenderAddress, recipient.Address(), report.ReportId(), files, body,
                   ExpandToText(recipient.Subject(), tags));
    }
}

qint64 TVelEmail::SendTestEmail(const QString& address, const QStringList& attachments,
                                TStatusHandler onResult, const TEmailShownSettings* shown)
{
    // With shown settings, the test uses them both for the enabled check and for the e-mail
    // itself, and m_settings stays untouched.
    const TEmailSettings& s = shown ? shown->Settings : m_settings;
    if (!s.EmailEnabled) {
        if (onResult)
            CallSafely([&] { onResult(false, kDisabled); });
        else
            Status(false, kDisabled);
        return 0;
    }
    if (!m_thread)
        StartQueue(); // e-mail is on in the settings shown, not yet in the stored ones
    QStringList body{
        QStringLiteral("This is a %1 email settings test").arg(QString::fromLatin1(AppTitle)),
        QStringLiteral("Settings:"), QStringLiteral("- SMTP Server: ") + s.SmtpHost,
        QStringLiteral("- SMTP Port: ") + QString::number(s.Port),
        QStringLiteral("- Sender Address: ") + s.SenderAddress};
    // The security lines appear only when SSL is available; the start-TLS line reads "None" when
    // SMTPSecurity is esNone.
    if (m_sslAvailable) {
        body << QStringLiteral("- Authentication: ") + EmailAuthTypeName(s.AuthType)
             << QStringLiteral("- Connection security: ") + EmailSecurityName(s.SMTPSecurity)
             << QStringLiteral("- Start SSL/TLS: ") + (s.SMTPSecurity != esNone
                                                           ? EmailSslTypeName(s.SSLType)
                                                           : QStringLiteral("None"));
    }
    body << QStringLiteral("Your email settings are correct.") << QStringLiteral("Thank You");
    std::unique_ptr<TEmailQueueMsg> email =
        shown ? NewEmail(s, shown->UserName, shown->Password) : NewEmail(s, m_userName, m_password);
    email->From = s.SenderAddress;
    email->Recipients = address;
    email->Subject = QStringLiteral("Vel Email Test");
    email->Body = body;
    email->Attachments = attachments;
    email->OwnConnection = true;
    const qint64 id = Enqueue(std::move(email));
    // Registering the handler after Enqueue works because even a refusal is only posted, so no
    // result can be handled before the handler is in place.
    if (onResult)
        m_ownHandlers.insert(id, std::move(onResult));
    return id;
}

void TVelEmail::HandResult(const TEmailResult& result)
{
    if (m_pending > 0)
        --m_pending;
    if (OnResult)
        CallSafely([&] { OnResult(result); });
    // take removes the handler so it runs only once; an own handler also keeps the result away
    // from OnStatus and the report handler.
    if (TStatusHandler own = m_ownHandlers.take(result.MailId)) {
        CallSafely([&] { own(result.Success, result.Text); });
    } else if (result.Tag > 0) {
        if (OnReportResult)
            CallSafely([&] { OnReportResult(result.Tag, result.Success, result.Text); });
    } else {
        Status(result.Success, result.Text);
    }
}

void TVelEmail::Status(bool success, const QString& text)
{
    if (OnStatus)
        CallSafely([&] { OnStatus(success, text); });
}

bool TVelEmail::WaitUntilDone(int timeoutMs, const std::function<bool()>& cancelled)
{
    QDeadlineTimer deadline(timeoutMs);
    QTimer tick; // wakes the wait now and then to look at the deadline
    tick.start(20);
    // A timeout of -1 makes QDeadlineTimer never expire, and 0 expires at once, so the loop checks
    // only once without waiting.
    while (m_pending > 0 && !deadline.hasExpired() && !(cancelled && cancelled()))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // True only when every pending result has been handed out; false after a timeout or a
    // cancellation with e-mails still due.
    return m_pending == 0;
}

} // namespace tarvex
