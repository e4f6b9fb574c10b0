#pragma once
// The bounded queue between the receiving path and one integration's sender thread. Putting
// never waits: when the queue is full the oldest record is dropped and counted, so a broker or
// server that is down or slow can only cost old records, never receiving time.

#include "notify/integrationrecord.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

namespace tarvex {

class TIntegrationQueue {
public:
    explicit TIntegrationQueue(int capacity) : m_capacity(capacity > 0 ? capacity : 1) {}

    void Put(TIntegrationRecord record)
    {
        {
            std::lock_guard lock(m_lock);
            if (int(m_records.size()) >= m_capacity) {
                m_records.pop_front();
                ++m_dropped;
            }
            m_records.push_back(std::move(record));
        }
        m_wake.notify_one();
    }

    // Waits up to the timeout for a record or a stop; false when none was taken.
    bool Take(TIntegrationRecord& record, std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_lock);
        m_wake.wait_for(lock, timeout, [this] { return m_stopping || !m_records.empty(); });
        if (m_records.empty())
            return false;
        record = std::move(m_records.front());
        m_records.pop_front();
        return true;
    }

    // Sleeps for the time unless stopped first; true when stopped.
    bool WaitForStop(std::chrono::milliseconds time)
    {
        std::unique_lock lock(m_lock);
        return m_wake.wait_for(lock, time, [this] { return m_stopping; });
    }

    // Wakes the sender at once (a new record, or the stop); the records stay.
    void Stop()
    {
        {
            std::lock_guard lock(m_lock);
            m_stopping = true;
        }
        m_wake.notify_all();
    }
    bool Stopping() const
    {
        std::lock_guard lock(m_lock);
        return m_stopping;
    }

    // Takes every record waiting, oldest first.
    std::deque<TIntegrationRecord> TakeAll()
    {
        std::lock_guard lock(m_lock);
        return std::exchange(m_records, {});
    }

    int Count() const
    {
        std::lock_guard lock(m_lock);
        return int(m_records.size());
    }
    // Records dropped because the queue was full, since it was made.
    qint64 Dropped() const
    {
        std::lock_guard lock(m_lock);
        return m_dropped;
    }

private:
    const int m_capacity;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<TIntegrationRecord> m_records;
    qint64 m_dropped = 0;
    bool m_stopping = false;
};

} // namespace tarvex
