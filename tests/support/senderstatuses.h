#pragma once
// The statuses an integration sender reports, kept as they come from its thread.

#include "notify/integrationsender.h"

#include <QString>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace tarvex::test {

class TSenderStatuses {
public:
    // Before the sender starts.
    void Watch(TIntegrationSender& sender)
    {
        sender.SetStatusHandler([this](bool, const QString& text) {
            std::lock_guard lock(m_lock);
            m_texts.push_back(text);
            m_came.notify_all();
        });
    }
    // The first status; empty when none came in time.
    QString First()
    {
        std::unique_lock lock(m_lock);
        m_came.wait_for(lock, std::chrono::seconds(20), [this] { return !m_texts.empty(); });
        return m_texts.empty() ? QString() : m_texts.front();
    }
    std::vector<QString> All()
    {
        std::lock_guard lock(m_lock);
        return m_texts;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_came;
    std::vector<QString> m_texts;
};

} // namespace tarvex::test
