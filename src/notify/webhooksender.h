#pragma once
// POSTs every filter hit to a web address (libcurl) as the integrations' JSON object, signed
// with HMAC-SHA256 of the body when a secret is set. A failed post is tried again after a
// pause that doubles each time, before the hits behind it, so hits arrive in order; after
// MaxAttempts it is given up and logged. The receiving path only queues (bounded, the oldest
// dropped when full); the sender's own thread does the rest. Stop cuts a post under way short;
// that hit and those queued can be handed to the next sender. Owned by the system object.

#include "notify/integrationsender.h"
#include "notify/integrationsettings.h"

#include <QString>
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace tarvex {

class TVelMessage;

// "sha256=<hex HMAC-SHA256 of the body under the secret>"
QByteArray WebhookSignature(const QByteArray& body, const QString& secret);

class TWebhookSender : public TIntegrationSender {
public:
    explicit TWebhookSender(const TWebhookSettings& settings);
    ~TWebhookSender() override;

    void Post(const TVelMessage& hit);
    void Post(TIntegrationRecord record) { m_queue.Put(std::move(record)); }

    qint64 Delivered() const { return m_delivered.load(); }
    qint64 GivenUp() const { return m_givenUp.load(); }

    // Posts one test body and says how the server answered (for the settings window's test);
    // cancel set ends the wait for the answer.
    const TWebhookSettings& Settings() const { return m_settings; }

    static QString TestConnection(const TWebhookSettings& settings,
                                  const std::atomic<bool>* cancel = nullptr);

private:
    void Run() override;
    std::deque<TIntegrationRecord> TakeUndelivered() override;

    const TWebhookSettings m_settings;
    std::atomic<qint64> m_delivered{0};
    std::atomic<qint64> m_givenUp{0};
    qint64 m_reportedDrops = 0;
    std::deque<TIntegrationRecord> m_undelivered; // the hit a stop cut short; the thread's
};

} // namespace tarvex
