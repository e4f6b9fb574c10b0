#pragma once
// What the MQTT publisher and the webhook sender share: the bounded queue that the receiving
// path fills, the sender's own thread, and the outcomes that go to the log and a handler.

#include "notify/integrationqueue.h"

#include <QString>
#include <functional>
#include <mutex>
#include <thread>

namespace tarvex {

class TIntegrationSender {
public:
    TIntegrationSender(const TIntegrationSender&) = delete;
    TIntegrationSender& operator=(const TIntegrationSender&) = delete;

    void Start();
    // Wakes the thread and waits for its end; a subclass calls it in its own destructor, while
    // what Run uses still exists.
    void Stop();

    // After Stop: every record not delivered, in order (the one under way first), for a sender
    // that takes over; this one is empty after.
    std::deque<TIntegrationRecord> TakeUnsent();
    // Before Start: records a stopped sender left, to go out ahead of new ones.
    void Adopt(std::deque<TIntegrationRecord> records);

    // Outcomes, already written to the log; called on the sender's thread.
    using TStatusHandler = std::function<void(bool success, const QString& text)>;
    void SetStatusHandler(TStatusHandler handler);

    // Records dropped from the full queue, and records waiting.
    qint64 Dropped() const { return m_queue.Dropped(); }
    int Queued() const { return m_queue.Count(); }

protected:
    explicit TIntegrationSender(int queueSize) : m_queue(queueSize) {}
    virtual ~TIntegrationSender();
    // The thread's work; returns once the queue is stopped.
    virtual void Run() = 0;
    // After Run: the records it took from the queue and did not deliver, in order.
    virtual std::deque<TIntegrationRecord> TakeUndelivered() = 0;
    void Report(bool success, const QString& text);

    TIntegrationQueue m_queue;

private:
    std::thread m_thread;
    std::mutex m_handlerLock;
    TStatusHandler m_handler;
};

} // namespace tarvex
