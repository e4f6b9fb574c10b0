#pragma once
// What the pipeline threads post to the user-interface thread. Each event owns what it
// carries; the receiver takes it out or lets the event free it. Page and status events hold
// a credit of the system's post budget while they wait, so a slow user-interface thread slows
// the pipeline down instead of letting its event queue grow without bound.

#include "core/threadinfo.h"
#include "intake/message.h"

#include <QEvent>
#include <atomic>
#include <chrono>
#include <memory>
#include <semaphore>

namespace tarvex {

inline constexpr QEvent::Type WM_PAGE_MESSAGE = static_cast<QEvent::Type>(0x816A);
inline constexpr QEvent::Type WM_DEVICE_STATUS = static_cast<QEvent::Type>(0x816B);
inline constexpr QEvent::Type WM_ALARM_SEEN = static_cast<QEvent::Type>(0x816C);
// The e-mail thread's results: of e-mails without a report, and of a report's e-mails.
inline constexpr QEvent::Type WM_EMAIL_RESULT = static_cast<QEvent::Type>(0x81D3);
inline constexpr QEvent::Type WM_EMAIL_REPORT_RESULT = static_cast<QEvent::Type>(0x81D4);

// The number of posted events that may wait for the user-interface thread at once. A poster
// waits a short while for a credit and then posts anyway: under a steady overload the budget
// holds, while a user-interface thread that is busy for a moment (waiting for a lock, say) can
// never block the pipeline for good.
class TPostCredits {
public:
    static constexpr int DefaultCredits = 10000;
    static constexpr int WaitMs = 50;
    explicit TPostCredits(int credits = DefaultCredits) : m_free(credits) {}
    bool TryAcquire() { return m_free.try_acquire_for(std::chrono::milliseconds(WaitMs)); }
    void Release() { m_free.release(); }

private:
    std::counting_semaphore<1 << 30> m_free;
};

class TCreditedEvent : public QEvent {
public:
    explicit TCreditedEvent(QEvent::Type type) : QEvent(type) {}
    ~TCreditedEvent() override
    {
        Receive(); // the carried objects are freed here, perhaps unhandled
        if (m_credits)
            m_credits->Release();
    }

    // The poster publishes before it posts, the receiver receives before it looks at an
    // event (its type included). Qt's event queue orders the two already; the pair makes
    // that order visible to the thread sanitizer, which cannot see into the uninstrumented
    // Qt libraries. One counter serves every event: each publication continues its release
    // sequence, so one acquiring read takes in all events posted before.
    static void Publish() { Published().fetch_add(1, std::memory_order_release); }
    static void Receive() { (void)Published().load(std::memory_order_acquire); }
    // Draws a credit for the time the event waits (without one after the short wait).
    void DrawCredit(const std::shared_ptr<TPostCredits>& credits)
    {
        if (credits && !m_credits && credits->TryAcquire())
            m_credits = credits;
    }

private:
    static std::atomic<unsigned>& Published()
    {
        static std::atomic<unsigned> published{0};
        return published;
    }

    std::shared_ptr<TPostCredits> m_credits; // set only while a credit is held
};

class TPageMessageEvent : public TCreditedEvent {
public:
    explicit TPageMessageEvent(std::unique_ptr<TVelMessage> message)
        : TCreditedEvent(WM_PAGE_MESSAGE), Message(std::move(message))
    {
    }
    ~TPageMessageEvent() override { Receive(); } // before the message is freed
    std::unique_ptr<TVelMessage> Message;
};

class TDeviceStatusEvent : public TCreditedEvent {
public:
    explicit TDeviceStatusEvent(std::unique_ptr<TVelThreadInfo> info)
        : TCreditedEvent(WM_DEVICE_STATUS), Info(std::move(info))
    {
    }
    ~TDeviceStatusEvent() override { Receive(); } // before the record is freed
    std::unique_ptr<TVelThreadInfo> Info;
};

class TAlarmSeenEvent : public TCreditedEvent {
public:
    TAlarmSeenEvent(int channelNo, int alarmId)
        : TCreditedEvent(WM_ALARM_SEEN), ChannelNo(channelNo), AlarmId(alarmId)
    {
    }
    int ChannelNo;
    int AlarmId;
};

} // namespace tarvex
