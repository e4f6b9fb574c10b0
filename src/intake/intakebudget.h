#pragma once
// Bounds the page text between the receiving callback and the user-interface thread: a page
// takes a charge of its length when it is accepted and gives it back when the message is
// freed, which is after the user-interface thread has handled it (and its hits, posted before
// it). The buffers bound the pages by count; this bounds them by size too, so that the pages
// still on their way when a run stops are stored within moments, however long they are. A
// full budget makes the callback wait: sources are paced and catch up. Shared by the system
// (one per run) and the charges of the messages it accepted.

#include <QString>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace tarvex {

class TIntakeCharge;

class TIntakeBudget : public std::enable_shared_from_this<TIntakeBudget> {
public:
    // Characters of page text in flight at most, with PageOverhead counted for every page
    // besides its text (the work a page costs whatever its length).
    static constexpr qint64 DefaultCharacters = 2'000'000;
    static constexpr qint64 PageOverhead = 256;

    explicit TIntakeBudget(qint64 characters = DefaultCharacters) : m_limit(characters) {}

    // Waits until the text fits (a page alone always fits) and returns its charge; null once
    // Cancel was called, before or during the wait.
    std::unique_ptr<TIntakeCharge> Take(const QString& text);
    // Wakes every wait for good: the run is stopping.
    void Cancel();
    qint64 InFlight() const;

private:
    friend class TIntakeCharge;
    void Release(qint64 characters);

    const qint64 m_limit;
    mutable std::mutex m_lock;
    std::condition_variable m_released;
    qint64 m_inFlight = 0;
    bool m_cancelled = false;
};

// The charge a message holds (TVelMessage::Charge); gives its characters back when freed.
class TIntakeCharge {
public:
    TIntakeCharge(std::shared_ptr<TIntakeBudget> budget, qint64 characters)
        : m_budget(std::move(budget)), m_characters(characters)
    {
    }
    ~TIntakeCharge() { m_budget->Release(m_characters); }
    TIntakeCharge(const TIntakeCharge&) = delete;
    TIntakeCharge& operator=(const TIntakeCharge&) = delete;

private:
    std::shared_ptr<TIntakeBudget> m_budget;
    qint64 m_characters;
};

} // namespace tarvex
