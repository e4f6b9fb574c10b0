#pragma once
// The one thread that sends the queued e-mails, one after another: each is tried up to its
// number of trials, its result is posted to the sender on the user-interface thread, and the
// thread pauses for the e-mail's send delay before taking the next. Only a temporary failure
// (a 4xx reply, a connection that failed or broke) is tried again, after a pause that grows
// with each trial; a permanent one (5xx) is reported at once. Every failed attempt goes into
// the failed-mail log. Owned by the sender.

#include "core/msgbuffer.h"
#include "core/workerthread.h"
#include "notify/emailqueuemsg.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

class QObject;

namespace tarvex {

class TSmtpClient;
class TEmailLog;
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
    // The failed-mail log (not owned; may be null; set at any time).
    void SetLog(TEmailLog* log) { m_log.store(log); }

    // Waits the milliseconds unless a stop comes first.
    using TPause = std::function<void(int milliseconds)>;
    // The pause before trial `trial` + 1: 1 s, 2 s, 4 s ... at most 30 s.
    static int RetryPauseMs(int trial);
    // The outcome of one e-mail after all its attempts; `aborted` when a stop cut it short.
    // Failed attempts go into the log when there is one.
    static TEmailResult Deliver(TSmtpClient& client, const TEmailQueueMsg& email,
                                const std::atomic<bool>& stop, bool& aborted,
                                TEmailLog* log = nullptr, const TPause& pause = {});

private:
    void Execute(const std::atomic<bool>& terminated);
    void Pause(int milliseconds, const std::atomic<bool>& terminated);

    TEmailQueue& m_queue;
    QObject* m_resultTarget;
    std::atomic<TEmailLog*> m_log{nullptr};
    std::mutex m_lock;
    std::condition_variable m_wake;
    TWorkerThread m_worker;
};

} // namespace tarvex
