/*
 * Runs one worker thread per sender over a shared bounded queue: Start launches the subclass's
 * Run, and Stop stops the queue and joins the thread. TakeUnsent and Adopt hand the records a
 * stopped sender left to the sender that replaces it, oldest first.
 */
#include "notify/integrationsender.h"

#include <QDebug>

namespace tarvex {

TIntegrationSender::~TIntegrationSender()
{
    Stop();
}

void TIntegrationSender::Start()
{
    // A second Start while the thread is joinable does nothing, so at most one Run is active.
    if (!m_thread.joinable())
        m_thread = std::thread([this] { Run(); });
}

void TIntegrationSender::Stop()
{
    m_queue.Stop();
    if (m_thread.joinable())
        m_thread.join();
}

std::deque<TIntegrationRecord> TIntegrationSender::TakeUnsent()
{
    // Stop comes first so Run has returned, and the subclass's undelivered records can be read
    // without the thread touching them.
    Stop();
    std::deque<TIntegrationRecord> unsent = TakeUndelivered();
    for (TIntegrationRecord& record : m_queue.TakeAll())
        unsent.push_back(std::move(record));
    return unsent;
}

void TIntegrationSender::Adopt(std::deque<TIntegrationRecord> records)
{
    for (TIntegrationRecord& record : records)
        m_queue.Put(std::move(record));
}

void TIntegrationSender::SetStatusHandler(TStatusHandler handler)
{
    std::lock_guard lock(m_handlerLock);
    m_handler = std::move(handler);
}

void TIntegrationSender::Report(bool success, const QString& text)
{
    if (success)
        qInfo().noquote() << text;
    else
        qWarning().noquote() << text;
    // The handler is swapped under the same lock, so SetStatusHandler from another thread never
    // races a call in progress.
    std::lock_guard lock(m_handlerLock);
    if (m_handler)
        m_handler(success, text);
}

} // namespace tarvex
