/*
 * Carries out the budget's waits and releases. Take blocks on the condition variable until the
 * page's cost fits, Cancel ends every wait, and each charge's destructor calls Release to give its
 * cost back and wake the waiters.
 */
#include "intake/intakebudget.h"

namespace tarvex {

std::unique_ptr<TIntakeCharge> TIntakeBudget::Take(const QString& text)
{
    const qint64 characters = text.size() + PageOverhead;
    std::unique_lock lock(m_lock);
    // Passing when m_inFlight is 0 lets a page whose cost exceeds the limit through while nothing
    // else is held, so it can never wait forever.
    m_released.wait(
        lock, [&] { return m_cancelled || m_inFlight == 0 || m_inFlight + characters <= m_limit; });
    if (m_cancelled)
        return nullptr;
    m_inFlight += characters;
    return std::make_unique<TIntakeCharge>(shared_from_this(), characters);
}

void TIntakeBudget::Cancel()
{
    {
        std::lock_guard guard(m_lock);
        m_cancelled = true;
    }
    m_released.notify_all();
}

qint64 TIntakeBudget::InFlight() const
{
    std::lock_guard guard(m_lock);
    return m_inFlight;
}

void TIntakeBudget::Release(qint64 characters)
{
    {
        std::lock_guard guard(m_lock);
        m_inFlight -= characters;
    }
    m_released.notify_all();
}

} // namespace tarvex
