#pragma once
// Runs one connection test (to a broker or a server, which may take seconds to answer) on its
// own thread, so that the window stays responsive, and hands the answer back as a signal on the
// user-interface thread. Destroying it cancels a test under way and waits for the thread, which
// notices the cancel within a fraction of a second. Owned by the page that shows the answer.

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <thread>

namespace tarvex {

class TConnectionTest : public QObject {
    Q_OBJECT
public:
    // The test; it ends early once cancel is set.
    using TTest = std::function<QString(const std::atomic<bool>& cancel)>;

    using QObject::QObject;
    ~TConnectionTest() override;

    // Starts the test unless one runs; false when one runs.
    bool Run(TTest test);
    bool Running() const { return m_running; }

Q_SIGNALS:
    void Finished(const QString& answer);

private:
    void Join();

    std::thread m_thread;
    std::atomic<bool> m_cancel{false};
    bool m_running = false; // the user-interface thread's view
};

} // namespace tarvex
