#include "ui/connectiontest.h"

namespace tarvex {

TConnectionTest::~TConnectionTest()
{
    m_cancel = true;
    Join();
}

void TConnectionTest::Join()
{
    if (m_thread.joinable())
        m_thread.join();
}

bool TConnectionTest::Run(TTest test)
{
    if (m_running)
        return false;
    Join(); // the last test's thread has posted its answer and is ending
    m_running = true;
    m_cancel = false;
    m_thread = std::thread([this, test = std::move(test)] {
        const QString answer = test(m_cancel);
        // Posted: this object lives until the thread is joined, and an event still pending when
        // it is destroyed is dropped with it.
        QMetaObject::invokeMethod(
            this,
            [this, answer] {
                m_running = false;
                Q_EMIT Finished(answer);
            },
            Qt::QueuedConnection);
    });
    return true;
}

} // namespace tarvex
