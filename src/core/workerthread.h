#pragma once
// A background thread with a terminate flag. Waiting for it on the user-interface thread keeps
// handling that thread's events, because the worker may be waiting for the user-interface
// thread to take what it posted.

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

class QEventLoop;

namespace tarvex {

class TWorkerThread {
public:
    using TBody = std::function<void(const std::atomic<bool>& terminated)>;

    explicit TWorkerThread(TBody body) : m_body(std::move(body)) {}
    // Asks the thread to stop and waits for it.
    ~TWorkerThread();
    TWorkerThread(const TWorkerThread&) = delete;
    TWorkerThread& operator=(const TWorkerThread&) = delete;

    void Start();
    void Terminate() { m_terminated = true; }
    bool IsTerminated() const { return m_terminated.load(); }
    bool IsStarted() const { return m_thread.joinable(); }
    bool IsFinished() const { return m_finished.load(); }
    // Waits for the end of the thread. On the application's main thread the Qt events keep
    // being handled meanwhile.
    void Wait();

private:
    TBody m_body;
    std::thread m_thread;
    std::atomic<bool> m_terminated{false};
    std::atomic<bool> m_finished{false};
    std::mutex m_loopLock;
    QEventLoop* m_loop = nullptr; // the wait that is to be woken, if any
};

} // namespace tarvex
