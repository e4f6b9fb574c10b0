#pragma once
// The bounded blocking FIFO that joins threads. A buffer of capacity c holds at most c - 1
// items. Put and Get wait on semaphores, never while holding the mutex.
//
// Shutdown happens under the mutex and every queue access re-checks the mark under it, so no
// call can touch the queue once it has been emptied; waiters woken by Shutdown pass the wake-up
// on, so every waiting Put and Get returns. The destructor waits until no call is inside.
//
// Close is the orderly end: no Put is accepted any more, while Get still hands out everything
// queued and only then returns nothing, so a consumer can drain the buffer before it stops.

#include "core/sllqueue.h"

#include <QString>
#include <atomic>
#include <chrono>
#include <climits>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>

namespace tarvex {

template <class T> class TVelMsgBuffer {
public:
    static constexpr int DefaultCapacity = 1000;
    static constexpr int DefaultTimeoutMs = 2000;
    static constexpr int NoTimeout = -1;
    static constexpr int MutexWaitMs = 1000;

    // capacity 0 means 1000; timeoutMs 0 means 2000 and -1 means without limit.
    TVelMsgBuffer(int capacity, QString name, int timeoutMs)
        : m_capacity(capacity == 0 ? DefaultCapacity : capacity),
          m_timeoutMs(timeoutMs == 0 ? DefaultTimeoutMs : timeoutMs), m_name(std::move(name)),
          m_queue(m_name), m_filled(0), m_free(m_capacity > 1 ? m_capacity - 1 : 0)
    {
    }

    ~TVelMsgBuffer()
    {
        Shutdown();
        for (int inside = m_inside.load(); inside != 0; inside = m_inside.load())
            m_inside.wait(inside);
    }

    TVelMsgBuffer(const TVelMsgBuffer&) = delete;
    TVelMsgBuffer& operator=(const TVelMsgBuffer&) = delete;

    // On true the buffer owns the object (item is left empty); on false the caller keeps it.
    bool Put(std::unique_ptr<T>& item)
    {
        if (!item)
            return false;
        TInside inside(*this);
        return Acquire(m_free) && EnqueueInFreeSlot(item);
    }

    // Put without waiting: false at once when the buffer is full (the caller keeps the item).
    bool TryPut(std::unique_ptr<T>& item)
    {
        if (!item)
            return false;
        TInside inside(*this);
        return m_free.try_acquire() && EnqueueInFreeSlot(item);
    }

    // The oldest item, or nullptr after the time-out or once shut down.
    std::unique_ptr<T> Get()
    {
        TInside inside(*this);
        if (!Acquire(m_filled))
            return nullptr;
        std::unique_lock lock(m_mutex, std::defer_lock);
        if (!LockWithin(lock)) {
            m_filled.release();
            return nullptr;
        }
        if (m_shutDown) {
            lock.unlock();
            m_filled.release(); // pass the wake-up on to the next waiting Get
            return nullptr;
        }
        std::unique_ptr<T> item = m_queue.Dequeue();
        lock.unlock();
        if (!item) { // closed and drained: pass the wake-up on to the next waiting Get
            m_filled.release();
            return nullptr;
        }
        m_free.release();
        return item;
    }

    // Marks the buffer shut down, frees the queued items and wakes every waiter.
    void Shutdown()
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_shutDown)
                return;
            m_shutDown = true;
            m_queue.Clear();
        }
        m_free.release();
        m_filled.release();
    }

    // Refuses further items; Get drains what is queued, then returns nothing.
    void Close()
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_shutDown || m_closed)
                return;
            m_closed = true;
        }
        m_free.release();
        m_filled.release();
    }

    bool IsShutDown() const
    {
        std::lock_guard lock(m_mutex);
        return m_shutDown;
    }
    int Count() const
    {
        std::lock_guard lock(m_mutex);
        return m_queue.Count();
    }
    int Capacity() const { return m_capacity; }
    int TimeoutMs() const { return m_timeoutMs; }
    const QString& Name() const { return m_name; }

private:
    using TSemaphore = std::counting_semaphore<INT_MAX>;

    // Counts the callers inside Put and Get so that destruction waits for them.
    class TInside {
    public:
        explicit TInside(TVelMsgBuffer& buffer) : m_buffer(buffer) { ++m_buffer.m_inside; }
        ~TInside()
        {
            if (--m_buffer.m_inside == 0)
                m_buffer.m_inside.notify_all();
        }

    private:
        TVelMsgBuffer& m_buffer;
    };

    // The mutex is only ever held for a queue step, so a short spin with yields serves as the
    // bounded wait (a plain mutex also stays visible to the thread sanitizer).
    static bool LockWithin(std::unique_lock<std::mutex>& lock)
    {
        if (lock.try_lock())
            return true;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(MutexWaitMs);
        do {
            std::this_thread::yield();
            if (lock.try_lock())
                return true;
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }

    // Called holding one count of m_free, which goes back when the item is not taken.
    bool EnqueueInFreeSlot(std::unique_ptr<T>& item)
    {
        std::unique_lock lock(m_mutex, std::defer_lock);
        if (!LockWithin(lock)) {
            m_free.release(); // the slot was not used
            return false;
        }
        if (m_shutDown || m_closed) {
            lock.unlock();
            m_free.release(); // pass the wake-up on to the next waiting Put
            return false;
        }
        m_queue.Enqueue(std::move(item));
        lock.unlock();
        m_filled.release();
        return true;
    }

    bool Acquire(TSemaphore& semaphore)
    {
        if (m_timeoutMs < 0) {
            semaphore.acquire();
            return true;
        }
        return semaphore.try_acquire_for(std::chrono::milliseconds(m_timeoutMs));
    }

    const int m_capacity;
    const int m_timeoutMs;
    const QString m_name;
    TSLLQueue<T> m_queue;
    TSemaphore m_filled;
    TSemaphore m_free;
    mutable std::mutex m_mutex;
    bool m_shutDown = false;
    bool m_closed = false;

    std::atomic<int> m_inside{0};
};

} // namespace tarvex
