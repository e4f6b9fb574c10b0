#include "notify/emailthread.h"

#include "logs/emaillog.h"
#include "notify/emailresult.h"
#include "notify/smtpclient.h"
#include "notify/smtpmessage.h"

#include <QCoreApplication>
#include <algorithm>
#include <chrono>

namespace tarvex {

TEmailThread::TEmailThread(TEmailQueue& queue, QObject* resultTarget)
    : m_queue(queue), m_resultTarget(resultTarget),
      m_worker([this](const std::atomic<bool>& terminated) { Execute(terminated); })
{
}

TEmailThread::~TEmailThread()
{
    Stop();
    Wait();
}

void TEmailThread::Stop()
{
    m_worker.Terminate();
    {
        std::lock_guard guard(m_lock); // a pause that has not begun waiting yet sees the flag
    }
    m_wake.notify_all();
}

void TEmailThread::Execute(const std::atomic<bool>& terminated)
{
    TSmtpClient client(terminated);
    while (!terminated) {
        std::unique_ptr<TEmailQueueMsg> email = m_queue.Get();
        // Nothing comes once the queue is closed; an e-mail taken after the stop is left
        // unsent, and the sender counts it.
        if (!email || terminated)
            break;
        bool aborted = false;
        const TEmailResult result =
            Deliver(client, *email, terminated, aborted, m_log.load(),
                    [this, &terminated](int milliseconds) { Pause(milliseconds, terminated); });
        if (aborted)
            break;
        auto* event = new TEmailResultEvent(result);
        TCreditedEvent::Publish(); // after the event is made: the receiver reads it too
        QCoreApplication::postEvent(m_resultTarget, event);
        const int delay = email->SendDelay;
        email.reset();
        Pause(delay, terminated);
    }
}

void TEmailThread::Pause(int milliseconds, const std::atomic<bool>& terminated)
{
    if (milliseconds <= 0)
        return;
    std::unique_lock lock(m_lock);
    m_wake.wait_for(lock, std::chrono::milliseconds(milliseconds),
                    [&terminated] { return terminated.load(); });
}

// The last error's text, or the general one when the error said nothing.
static QString FailureText(const QString& recipients, const QString& error)
{
    if (error.isEmpty())
        return QStringLiteral(
                   "Sending email to \"%1\" failed.%2Check the recipient's email address")
            .arg(recipients, QStringLiteral("\r\n"));
    return QStringLiteral("Sending email to \"%1\" failed: %2").arg(recipients, error);
}

int TEmailThread::RetryPauseMs(int trial)
{
    return std::min(30000, 1000 << std::clamp(trial - 1, 0, 5));
}

TEmailResult TEmailThread::Deliver(TSmtpClient& client, const TEmailQueueMsg& email,
                                   const std::atomic<bool>& stop, bool& aborted, TEmailLog* log,
                                   const TPause& pause)
{
    TEmailResult result{email.MailId, email.Tag, email.Recipients, false, QString()};
    const auto logFailure = [&](const QString& answer, const QString& retry) {
        if (log)
            log->AddFailure(email.Recipients, email.Subject, answer, retry);
    };
    const TSmtpMessage message(email);
    // Addresses and security settings do not change between attempts: no trial for them.
    QString refusal = message.Error();
    if (refusal.isEmpty())
        refusal = TSmtpClient::SecurityRefusal(email);
    if (!refusal.isEmpty()) {
        logFailure(refusal, QStringLiteral("not retried: the settings do not allow it"));
        result.Text = FailureText(email.Recipients, refusal);
        return result;
    }
    bool fresh = false;
    for (int attempt = 1;; ++attempt) {
        TSmtpAttempt sent = client.Send(email, message, fresh);
        // A kept connection may have been closed by the server meanwhile: once more on a new
        // one, which does not count as a trial.
        if (!sent.Success && !sent.Aborted && sent.Reused && !stop)
            sent = client.Send(email, message, true);
        if (sent.Aborted || stop) {
            aborted = true;
            return result;
        }
        if (sent.Success) {
            result.Success = true;
            result.Text = QStringLiteral("Email to \"%1\" successfully sent to SMTP server")
                              .arg(email.Recipients);
            return result;
        }
        // So at least one attempt is always made.
        if (sent.Permanent || attempt >= email.NoOfTrials) {
            logFailure(sent.Error,
                       sent.Permanent
                           ? QStringLiteral("not retried: the server refused it for good")
                           : QStringLiteral("not retried: trial %1 of %1").arg(attempt));
            result.Text = FailureText(email.Recipients, sent.Error);
            return result;
        }
        const int wait = RetryPauseMs(attempt);
        logFailure(sent.Error, QStringLiteral("retried in %1 s (trial %2 of %3)")
                                   .arg(wait / 1000)
                                   .arg(attempt)
                                   .arg(email.NoOfTrials));
        if (pause)
            pause(wait);
        if (stop) {
            aborted = true;
            return result;
        }
        fresh = true; // after a failure the client starts on a new connection
    }
}

} // namespace tarvex
