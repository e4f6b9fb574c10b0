/*
 * Keeps one running instance per data folder. Acquire takes the folder's lock file and, only when
 * it gets it, listens on a local server named after the folder. A later instance calls AskToRaise,
 * which sends "raise" and waits for "raised". Requests that arrive before SetRaiseHandler supplies
 * a handler are queued and answered once it does.
 */
#include "ui/singleinstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>
#include <QWidget>
#include <utility>

namespace tarvex {

namespace {

const QByteArray kRaise = QByteArrayLiteral("raise\n");
const QByteArray kRaised = QByteArrayLiteral("raised\n");

QString LockPath(const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral("tarvex.lock"));
}

} // namespace

TSingleInstance::TSingleInstance(const QString& folder, QObject* parent)
    : QObject(parent),
      m_serverName(
          QStringLiteral("tarvex-") +
          QString::fromLatin1(QCryptographicHash::hash(QDir(folder).absolutePath().toUtf8(),
                                                       QCryptographicHash::Sha1)
                                  .toHex()
                                  .left(16))),
      m_lock(LockPath(folder))
{
}

TSingleInstance::~TSingleInstance()
{
    if (m_server)
        m_server->close();
}

TInstanceLock::TResult TSingleInstance::Acquire()
{
    const TInstanceLock::TResult result = m_lock.Acquire();
    // Any result other than Acquired is returned without starting a server.
    if (result != TInstanceLock::TResult::Acquired)
        return result;
    m_server = std::make_unique<QLocalServer>();
    // UserAccessOption limits connections to the same user.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // A server file left by an instance that crashed would block the name.
    QLocalServer::removeServer(m_serverName);
    m_server->listen(m_serverName);
    connect(m_server.get(), &QLocalServer::newConnection, this, &TSingleInstance::OnConnection);
    return result;
}

void TSingleInstance::OnConnection()
{
    // Drains every queued connection, not just one per signal.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // Waits for a whole line; a partial one stays buffered until more arrives.
            if (!socket->canReadLine())
                return;
            if (socket->readLine() != kRaise) {
                socket->disconnectFromServer();
                return;
            }
            if (m_raise)
                Answer(socket);
            else
                m_waiting.emplace_back(socket);
        });
    }
}

void TSingleInstance::Answer(QLocalSocket* socket)
{
    m_raise();
    socket->write(kRaised);
    socket->flush();
    socket->disconnectFromServer();
}

void TSingleInstance::SetRaiseHandler(std::function<void()> raise)
{
    m_raise = std::move(raise);
    // An empty handler leaves any queued requests waiting.
    if (!m_raise)
        return;
    // std::exchange empties the queue before answering, so each queued socket is answered once.
    for (const QPointer<QLocalSocket>& socket : std::exchange(m_waiting, {})) {
        if (socket)
            Answer(socket);
    }
}

bool TSingleInstance::AskToRaise(int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    // Each step waits up to timeoutMs on its own, so the whole call can take longer than
    // timeoutMs.
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(kRaise);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    }
    // Only the exact line "raised\n" counts as success.
    return socket.readLine() == kRaised;
}

void RaiseWindow(QWidget& window)
{
    if (window.isMinimized())
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}

} // namespace tarvex
