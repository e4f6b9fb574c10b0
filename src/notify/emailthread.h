#pragma once
// The one thread that sends the queued e-mails, one after another: each is tried up to its
// number of trials, its result is posted to the sender on the user-interface thread, and the
// thread pauses for the e-mail's send delay before taking the next. Owned by the sender.

#include "core/msgbuffer.h"
#include "core/workerthread.h"
#include "notify/emailqueuemsg.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

class QObject;

namespace tarvex {

class TSmtpClient;
struct TEmailResult;

using TEmailQueue = TVelMsgBuffer<TEmailQueueMsg>;

class TEmailThread {
public:
    // Takes from the queue and posts results to the target (neither owned; both outlive the
    // thread).
    TEmailThread(TEmailQueue& queue, QObject* resultTarget);
    // Stops and waits.
    ~TEmailThread();
    TEmailThread(const TEmailThread&) = delete;
    TEmailThread& operator=(const TEmailThread&) = delete;

    void Start() { m_worker.Start(); }
    // Asks the thread to end: the pause between e-mails and a transfer in progress end at
    // once; nothing more is taken from the queue and an e-mail cut short posts no result.
    void Stop();
    void Wait() { m_worker.Wait(); }

    // The outcome of one e-mail after all its attempts; `aborted` when a stop cut it short.
    static TEmailResult Deliver(TSmtpClient& client, const TEmailQueueMsg& email,
                                const std::atomic<bool>& stop, bool& aborted);

private:
    void Execute(const std::atomic<bool>& terminated);
    void Pause(int milliseconds, const std::atomic<bool>& terminated);

    TEmailQueue& m_queue;
    QObject* m_resultTarget;
    std::mutex m_lock;
    std::condition_variable m_wake;
    TWorkerThread m_worker;
};

} // namespace tarvex
