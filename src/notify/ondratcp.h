#pragma once
// The gateway client over TCP: a connect thread per attempt, then a reader thread and a
// writer thread while connected. The writer is the only thread that writes to the socket; the
// user-interface thread hands it records through the outgoing queue "OndraTcpBufferClient".
// A record that is never written (full queue, closed connection, failed write) reports every
// message it carried as failed.

#include "core/msgbuffer.h"
#include "notify/ondraserver.h"

#include <QHash>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace tarvex {

class TOndraSocket;

class TOndraServerTcp4 : public TOndraServer4 {
public:
    using TQueue = TVelMsgBuffer<TOndraRemoteMsg>;

    // localAddress: this computer's IPv4 address, sent in every record.
    TOndraServerTcp4(TOndraProtocol4& protocol, TOndraLog& log, QString localAddress);
    ~TOndraServerTcp4() override;

    void SendMessages(std::vector<TOndraMsgItem> items) override;
    // Raises EVelTcpConnection when no connection is open, EVelNoFile when the password
    // cannot be encoded.
    void Login(const QString& account, const QString& localAddress,
               const QString& password) override;
    void Connect() override;
    void Disconnect() override;
    void SendClientReady() override;
    void LoadCarriers(TOndraCarriers* carriers) override;
    QString TransportName() const override { return QStringLiteral("Remote (TCP/IP)"); }
    bool IsLinkOpen() const override { return m_open.load(); }

    // Milliseconds a connection attempt may take.
    static constexpr int ConnectTimeoutMs = 10000;
    static constexpr const char* ConnectThreadName = "TTcpConnectThread";
    // Messages written and not answered that are remembered; past it the oldest is failed.
    static constexpr int MaxUnanswered = 10000;

private:
    struct TTarget {
        QString Host; // dotted IPv4
        QString HostAndPort;
        int Port = 0;
        QString Account;
    };

    void ConnectWork(TTarget target);
    void ReadLoop(TOndraSocket* socket, TQueue* queue);
    void WriteLoop(TOndraSocket* socket, TQueue* queue);
    void HandleFrame(const QByteArray& frame, TOndraSocket* socket);
    void ConnectionLost(const QString& reason);
    void FailRecord(const TOndraRemoteMsg& record, const QString& reason);
    // Ends the threads, fails what is still queued and closes the socket; under m_lock.
    void CloseConnection();
    void SendLogout();
    void JoinConnectThread();
    // The wait for a frame inside a read, and for the server to take data on a write.
    int IoTimeoutMs() const;
    // Messages written and not answered yet, by order of writing; any thread.
    void RememberUnanswered(const std::vector<TOndraMsgItem>& items);
    bool TakeUnanswered(int id, TOndraMsgItem& item);
    void FailUnanswered(const QString& reason);
    bool Queue(std::unique_ptr<TOndraRemoteMsg> record, QString& reason);

    const QString m_localAddress;
    TTarget m_target;
    std::mutex m_lock; // connecting and disconnecting never overlap
    std::unique_ptr<TOndraSocket> m_socket;
    std::unique_ptr<TQueue> m_queue;
    std::thread m_connectThread;
    std::thread m_reader;
    std::thread m_writer;
    std::atomic<bool> m_connecting{false};
    std::atomic<bool> m_open{false};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_cancelConnect{false};
    std::atomic<bool> m_connectionLost{false};
    std::mutex m_unansweredLock;
    std::map<quint64, TOndraMsgItem> m_unanswered; // by order of writing
    QHash<int, quint64> m_unansweredOrder;         // message id -> order
    quint64 m_unansweredNext = 0;
};

} // namespace tarvex
