#pragma once
// One instance per home folder: a lock file in the settings folder, and a local server through
// which a second start asks the running instance to bring its window to the front.

#include "system/instancelock.h"

#include <QLocalServer>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class QLocalSocket;

namespace tarvex {

class TSingleInstance : public QObject {
    Q_OBJECT
public:
    // The lock and the server name belong to the folder (the home folder's settings folder).
    explicit TSingleInstance(const QString& folder, QObject* parent = nullptr);
    ~TSingleInstance() override;

    // Acquired when no other instance runs on the folder: the lock is taken and the server
    // listens for raise requests.
    TInstanceLock::TResult Acquire();
    // Why the lock could not be made, and the stale locks that were taken over.
    const QString& Problem() const { return m_lock.Problem(); }
    const QStringList& Notes() const { return m_lock.Notes(); }
    // Asks the running instance to raise its window; true when it answered in time.
    bool AskToRaise(int timeoutMs = 3000);

    const QString& ServerName() const { return m_serverName; }
    // Called on the user-interface thread for every raise request. Requests that come while
    // there is no handler (the window is not up yet) wait for the next one.
    void SetRaiseHandler(std::function<void()> raise);

private:
    void OnConnection();
    void Answer(QLocalSocket* socket);

    QString m_serverName;
    TInstanceLock m_lock;
    std::unique_ptr<QLocalServer> m_server;
    std::function<void()> m_raise;
    std::vector<QPointer<QLocalSocket>> m_waiting;
};

// Brings a window to the front, restoring it when minimised.
void RaiseWindow(QWidget& window);

} // namespace tarvex
