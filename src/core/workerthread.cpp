/*
 * Runs a body on a std::thread. On the main thread, Wait blocks in a nested event loop that the
 * worker quits when the body returns.
 */
#include "core/workerthread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

namespace tarvex {

TWorkerThread::~TWorkerThread()
{
    Terminate();
    Wait();
}

void TWorkerThread::Start()
{
    if (m_thread.joinable())
        return;
    m_thread = std::thread([this] {
        m_body(m_terminated);
        // m_finished and m_loop change under one lock, so either Wait sees the body finished and
        // skips exec, or the worker sees the loop and queues its quit; the wake-up cannot be lost.
        std::lock_guard guard(m_loopLock);
        m_finished = true;
        if (m_loop)
            QMetaObject::invokeMethod(m_loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
}

void TWorkerThread::Wait()
{
    if (!m_thread.joinable())
        return;
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        QEventLoop loop;
        bool wait = false;
        {
            std::lock_guard guard(m_loopLock);
            wait = !m_finished;
            if (wait)
                m_loop = &loop;
        }
        if (wait)
            loop.exec();
        std::lock_guard guard(m_loopLock);
        m_loop = nullptr;
    }
    // Off the main thread, or without an application, Wait only joins.
    m_thread.join();
}

} // namespace tarvex
