/*
 * Connects to the gateway over TCP and carries frames both ways. Connect resolves the host on the
 * calling thread and starts ConnectWork on its own thread. ConnectWork opens the socket, builds
 * the outgoing queue holding a first connect record, then starts ReadLoop and WriteLoop. Records
 * handed to Queue reach WriteLoop, which remembers every written message as unanswered; ReadLoop
 * parses incoming frames, matches send results to those messages by id and posts events.
 * Disconnect cancels a pending attempt and, under m_lock, CloseConnection ends both loops and
 * fails every message still unanswered.
 */
#include "notify/ondratcp.h"

#include "core/exceptions.h"
#include "core/messageboxes.h"
#include "logs/ondralog.h"
#include "notify/carriers.h"
#include "notify/ondraprotocol.h"
#include "notify/ondrasocket.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QTime>
#include <cstring>

namespace tarvex {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString ClockText()
{
    // Millisecond clock text for the start and finish notes of connection events.
    return QTime::currentTime().toString(QStringLiteral("hh:mm:ss:zzz"));
}

bool IsDottedIpv4(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString& part : parts) {
        bool ok = false;
        const int value = part.toInt(&ok);
        if (part.isEmpty() || !ok || value < 0 || value > 255)
            return false;
    }
    return true;
}

QString FrameText(const QByteArray& frame)
{
    return QString::fromUtf8(frame);
}

} // namespace

TOndraServerTcp4::TOndraServerTcp4(TOndraProtocol4& protocol, TOndraLog& log, QString localAddress)
    : TOndraServer4(protocol, log), m_localAddress(std::move(localAddress))
{
}

TOndraServerTcp4::~TOndraServerTcp4()
{
    // Disconnect ends the reader and writer and closes the socket; the connect thread is then
    // joined so that no thread still uses this object.
    Disconnect();
    JoinConnectThread();
}

void TOndraServerTcp4::JoinConnectThread()
{
    if (m_connectThread.joinable())
        m_connectThread.join();
}

void TOndraServerTcp4::Connect()
{
    // Only one attempt at a time: a link that is connected, connecting or open makes this return
    // at once.
    if (m_connected.load() || m_connecting.load() || m_open.load())
        return;
    // A finished attempt must be joined before m_connectThread is assigned again, since assigning
    // to a joinable std::thread calls std::terminate.
    JoinConnectThread(); // an attempt that has ended
    TTarget target;
    target.Port = Settings().Port;
    target.Account = Settings().OndraAccount;
    target.Host = Settings().IPAddress.trimmed();
    // QHostInfo::fromName blocks the calling thread, and the first IPv4 address in the answer is
    // used.
    if (!IsDottedIpv4(target.Host)) {
        const QHostInfo info = QHostInfo::fromName(target.Host);
        QString resolved;
        for (const QHostAddress& address : info.addresses()) {
            if (address.protocol() == QAbstractSocket::IPv4Protocol) {
                resolved = address.toString();
                break;
            }
        }
        if (resolved.isEmpty()) {
            // A lookup that succeeds but yields only non-IPv4 addresses is reported as "No IPv4
            // address".
            const QString error = info.error() == QHostInfo::NoError
                                      ? QStringLiteral("No IPv4 address")
                                      : info.errorString();
            PostEvent(target.Account,
                      QStringLiteral("Resolving host address (\"%1\") failed%2%3")
                          .arg(target.Host, kCrLf, TOndraSocket::ErrorText(EHOSTUNREACH)),
                      4, 0, false, tikConnection, error);
            return;
        }
        target.Host = resolved;
    }
    target.HostAndPort = QStringLiteral("%1:%2").arg(target.Host).arg(target.Port);
    // Set before the thread starts, so a second Connect made in the meantime returns at the guard.
    m_connecting.store(true);
    // Clears a cancel left over from an earlier Disconnect.
    m_cancelConnect.store(false);
    m_connectThread = std::thread(&TOndraServerTcp4::ConnectWork, this, target);
}

void TOndraServerTcp4::ConnectWork(TTarget target)
{
    // m_lock is held for the whole attempt. Disconnect therefore joins this thread before taking
    // the lock; taking it first would leave this thread waiting for a lock whose holder waits for
    // this thread.
    std::unique_lock lock(m_lock);
    // A Disconnect made between Connect and this point has already set the cancel flag, so nothing
    // is posted.
    if (m_cancelConnect.load()) {
        m_connecting.store(false);
        return;
    }
    const QString connecting =
        QStringLiteral("Connecting to Ondra Server on %1").arg(target.HostAndPort);
    PostEvent(target.Account, connecting, 0, 0, false, tikConnection,
              QStringLiteral("Sender: %1; Connect Timeout: %2; Started: %3")
                  .arg(QLatin1String(ConnectThreadName))
                  .arg(ConnectTimeoutMs)
                  .arg(ClockText()));
    auto socket = std::make_unique<TOndraSocket>();
    int error = 0;
    // The cancel flag is passed by reference, so a later Disconnect can cut the connect wait
    // short.
    if (!socket->Connect(target.Host, target.Port, ConnectTimeoutMs, m_cancelConnect, error)) {
        // A cancelled attempt is not reported as a failure.
        if (!m_cancelConnect.load())
            PostEvent(target.Account, TOndraSocket::ErrorText(error), 4, 0, false, tikConnection,
                      QString::fromLocal8Bit(std::strerror(error)));
        m_connecting.store(false);
        return;
    }
    m_target = target;
    m_socket = std::move(socket);
    // A buffer of capacity c holds c - 1 records: one more, so that BufferSize records fit
    // (with BufferSize 1 the log-in's first record would otherwise never find a slot).
    m_queue = std::make_unique<TQueue>(QueueRecords() + 1, QStringLiteral("OndraTcpBufferClient"),
                                       BufferTimeout());
    // Reset before the loops start, because both read these flags from their first pass; an m_stop
    // left true by an earlier CloseConnection would end them at once.
    m_stop.store(false);
    m_connectionLost.store(false);
    m_logoutOnDisconnect.store(false);
    // Posted before the reader starts, so that it never lands after the server's answer.
    PostEvent(target.Account,
              QStringLiteral("Connection request to %1 completed%2Connection Type: %3")
                  .arg(target.HostAndPort, kCrLf, TransportName()),
              0, 0, false, tikConnection,
              QStringLiteral("Sender: %1; Finished: %2")
                  .arg(QLatin1String(ConnectThreadName), ClockText()));
    // A connect record with command 1 carrying the "Connecting" text is the first record the
    // writer sends.
    auto notice = Protocol().BuildConnect(1, target.Account, m_localAddress, connecting);
    m_queue->TryPut(notice); // the new queue is empty: never waits
    // Set before the loops start, so Queue accepts records as soon as the writer can take them.
    m_open.store(true);
    m_reader = std::thread(&TOndraServerTcp4::ReadLoop, this, m_socket.get(), m_queue.get());
    m_writer = std::thread(&TOndraServerTcp4::WriteLoop, this, m_socket.get(), m_queue.get());
    m_connecting.store(false);
}

int TOndraServerTcp4::IoTimeoutMs() const
{
    // A BufferTimeout of zero or less falls back to the queue's default time-out.
    return BufferTimeout() > 0 ? BufferTimeout() : TQueue::DefaultTimeoutMs;
}

void TOndraServerTcp4::ReadLoop(TOndraSocket* socket, TQueue* queue)
{
    const int timeout = IoTimeoutMs();
    // A wait that times out (ready 0) only checks m_stop again; the loop otherwise ends on the
    // first failed read or damaged frame.
    while (!m_stop.load()) {
        const int ready = socket->WaitReadable(timeout);
        if (ready == 0)
            continue;
        QByteArray frame;
        QString error;
        if (ready < 0 || !socket->ReadFrame(frame, timeout, error)) {
            // WaitReadable's -1 leaves no reason, so a general text is used.
            if (error.isEmpty())
                error = QStringLiteral("The connection failed.");
            ConnectionLost(error);
            break;
        }
        try {
            HandleFrame(frame, socket);
        } catch (const EVelException& e) {
            // A damaged frame: kept in the log as received, and the connection counts as lost.
            Log().AddEntry(QStringLiteral("Damaged Frame"), e.Message(), FrameText(frame));
            ConnectionLost(e.Message());
            break;
        }
    }
    (void)queue;
}

void TOndraServerTcp4::HandleFrame(const QByteArray& frame, TOndraSocket* socket)
{
    // An EVelException thrown by parsing, or rethrown below, reaches ReadLoop, which logs the
    // frame and ends the connection.
    std::unique_ptr<TOndraRemoteMsg> msg = Protocol().ParseFrame(frame, m_localAddress);
    const QString raw = FrameText(msg->RawFrame);
    switch (msg->RequestKind) {
    case orTcpError:
        PostEvent(msg->AccountId, msg->Payload, msg->Command, msg->Id, false, tikTcpError, raw,
                  nullptr, msg->Version);
        break;
    case orConnect: {
        // Commands 2, 5 and 12 are posted as a success, and any other connect command as a
        // failure.
        const bool success = msg->Command == 2 || msg->Command == 5 || msg->Command == 12;
        // The server ends the connection after these notices: its close is no loss.
        if (msg->Command == 6 || msg->Command == 7 || msg->Command == 9 || msg->Command == 13)
            m_connectionLost.store(true);
        PostEvent(msg->AccountId, msg->Payload, msg->Command, msg->Id, success, tikConnection, raw,
                  nullptr, msg->Version);
        break;
    }
    case orLogin:
        PostEvent(msg->AccountId, msg->Payload, msg->Command, msg->Id, true, tikLogin, raw, nullptr,
                  msg->Version);
        break;
    case orLoad: {
        // Only commands 18 and 19 carry the carrier list; any other load command is posted as a
        // failure, with an error text only for 20.
        if (msg->Command == 18 || msg->Command == 19) {
            auto carriers = std::make_unique<TOndraCarriers>();
            try {
                // The separator is one byte of the message, taken as a Latin-1 character.
                carriers->LoadFromServerText(msg->Payload, QLatin1Char(msg->Separator));
            } catch (const EVelException& e) {
                // The carriers read before the bad record are handed over, then the
                // connection counts as lost.
                PostEvent(msg->AccountId,
                          QStringLiteral("Error loading carriers from Ondra Server") + kCrLf +
                              e.Message(),
                          msg->Command, msg->Id, false, tikCarriers, raw, std::move(carriers),
                          msg->Version);
                // Rethrown, so that ReadLoop logs the damaged frame and ends the connection.
                throw;
            }
            PostEvent(msg->AccountId,
                      QStringLiteral("All carriers successfully loaded from Ondra Server"),
                      msg->Command, msg->Id, true, tikCarriers, raw, std::move(carriers),
                      msg->Version);
        } else {
            PostEvent(msg->AccountId,
                      msg->Command == 20
                          ? QStringLiteral("Error loading carriers from Ondra Server")
                          : QString(),
                      msg->Command, msg->Id, false, tikCarriers, raw, nullptr, msg->Version);
        }
        break;
    }
    case orMsgSend:
    case orSendEsclt: {
        QString why;
        // TakeUnanswered runs for readable answers too, so each message leaves the unanswered list
        // at its first answer.
        const bool readable = TOndraProtocol4::ParseResult(*msg, &why);
        TOndraMsgItem item;
        const bool known = TakeUnanswered(msg->Id, item);
        if (!readable) {
            Log().AddEntry(QStringLiteral("Unreadable Answer"),
                           QStringLiteral("The answer of Ondra Server to message %1 cannot be "
                                          "read: %2")
                               .arg(msg->Id)
                               .arg(why),
                           raw);
            if (!known)
                break;        // no message of ours to report on
            msg->Command = 0; // a failure
            // The answer's own fields could not be read, so kind, address and text come from the
            // remembered message.
            msg->MessageKind = item.Kind;
            msg->Address = item.Address;
            msg->MessageText = item.Text;
            msg->ResultText = QStringLiteral("The answer of Ondra Server cannot be read: ") + why;
        }
        PostResult(std::move(msg));
        break;
    }
    default:
        break;
    }
    (void)socket;
}

void TOndraServerTcp4::WriteLoop(TOndraSocket* socket, TQueue* queue)
{
    for (;;) {
        // A null record from Get ends the loop only once m_stop is set; otherwise the wait is
        // repeated.
        std::unique_ptr<TOndraRemoteMsg> record = queue->Get();
        if (!record) {
            if (m_stop.load())
                break;
            continue;
        }
        // After CloseConnection sets m_stop, the records left in the queue are still taken, and
        // each is failed instead of written.
        if (m_stop.load()) {
            FailRecord(*record, QStringLiteral("Not sent: the connection to Ondra Server was "
                                               "closed."));
            continue;
        }
        // Once the connection counts as lost, no further write is tried.
        if (m_connectionLost.load()) {
            FailRecord(*record,
                       QStringLiteral("Not sent: the connection to Ondra Server was lost."));
            continue;
        }
        // Remembered before the write: the answer may arrive before the write returns.
        RememberUnanswered(record->Items);
        QString error;
        // On a failed write, only the items still in the unanswered list are failed; an item whose
        // answer already took it is reported by that answer.
        if (!socket->WriteFrame(record->RawFrame, IoTimeoutMs(), error)) {
            std::vector<TOndraMsgItem> unsent;
            for (const TOndraMsgItem& item : record->Items) {
                TOndraMsgItem taken;
                if (TakeUnanswered(item.Id, taken))
                    unsent.push_back(std::move(taken));
            }
            FailItems(unsent, QStringLiteral("Not sent: ") + error);
            ConnectionLost(error);
        }
    }
}

void TOndraServerTcp4::RememberUnanswered(const std::vector<TOndraMsgItem>& items)
{
    std::vector<TOndraMsgItem> dropped;
    {
        std::lock_guard lock(m_unansweredLock);
        for (const TOndraMsgItem& item : items) {
            // Each item gets the next order number, so m_unanswered iterates oldest first, and
            // m_unansweredOrder maps the message id to that number. A repeated id replaces the
            // hash entry, and the older item then leaves only through the overflow below or
            // FailUnanswered.
            m_unansweredOrder.insert(item.Id, m_unansweredNext);
            m_unanswered.emplace(m_unansweredNext++, item);
        }
        // A server that reads and never answers must not make the list grow without end.
        while (int(m_unanswered.size()) > MaxUnanswered) {
            auto oldest = m_unanswered.begin();
            m_unansweredOrder.remove(oldest->second.Id);
            dropped.push_back(std::move(oldest->second));
            m_unanswered.erase(oldest);
        }
    }
    // Called after the lock is released, so reporting the failures does not hold m_unansweredLock.
    FailItems(dropped, QStringLiteral("No answer from Ondra Server while %1 newer messages were "
                                      "sent.")
                           .arg(MaxUnanswered));
}

bool TOndraServerTcp4::TakeUnanswered(int id, TOndraMsgItem& item)
{
    std::lock_guard lock(m_unansweredLock);
    const auto order = m_unansweredOrder.constFind(id);
    // An id that was never written, was already answered or was dropped gives false.
    if (order == m_unansweredOrder.cend())
        return false;
    const auto found = m_unanswered.find(order.value());
    // The hash entry is removed even when its order has no item left.
    m_unansweredOrder.erase(order);
    if (found == m_unanswered.end())
        return false;
    item = std::move(found->second);
    m_unanswered.erase(found);
    return true;
}

void TOndraServerTcp4::FailUnanswered(const QString& reason)
{
    // Every remembered item is moved out under the lock and failed outside it.
    std::vector<TOndraMsgItem> items;
    {
        std::lock_guard lock(m_unansweredLock);
        for (auto& [order, item] : m_unanswered)
            items.push_back(std::move(item));
        m_unanswered.clear();
        m_unansweredOrder.clear();
    }
    FailItems(items, reason);
}

void TOndraServerTcp4::FailRecord(const TOndraRemoteMsg& record, const QString& reason)
{
    // Connect, login and load records carry no items, so their failure reports nothing here.
    if (!record.Items.empty())
        FailItems(record.Items, reason);
}

void TOndraServerTcp4::ConnectionLost(const QString& reason)
{
    // The user is stopping, or we are closing: nothing was lost.
    if (m_logoutOnDisconnect.load() || m_stop.load())
        return;
    // The reader and the writer can both detect the loss; exchange lets only the first one post
    // it, and a close the server announced earlier has already set the flag.
    if (m_connectionLost.exchange(true))
        return;
    // Posted for the target of the last successful connect.
    PostEvent(m_target.Account,
              QStringLiteral("Connection to %1 lost at %2").arg(m_target.HostAndPort, ClockText()),
              10, 0, false, tikConnection, reason);
}

bool TOndraServerTcp4::Queue(std::unique_ptr<TOndraRemoteMsg> record, QString& reason)
{
    // Each refusal fails the record's messages here and returns the reason, so callers that ignore
    // the result still get those messages reported.
    if (!m_open.load() || !m_queue) {
        reason = QStringLiteral("Not sent: %1 is not connected to Ondra Server.")
                     .arg(QLatin1String(AppTitle));
        FailRecord(*record, reason);
        return false;
    }
    // Frames too long for the protocol are refused before they enter the queue.
    if (record->RawFrame.size() > kOndraMaxFrame) {
        reason = QStringLiteral("Not sent: the message takes %1 bytes; Ondra Server takes at "
                                "most %2 in one frame.")
                     .arg(record->RawFrame.size())
                     .arg(kOndraMaxFrame);
        FailRecord(*record, reason);
        return false;
    }
    // Never waits: the caller is the page pipeline or the window.
    if (!m_queue->TryPut(record)) {
        // A put refused after close is reported as a closed connection; any other refusal counts
        // as a full queue.
        reason = m_stop.load() ? QStringLiteral("Not sent: the connection to Ondra Server was "
                                                "closed.")
                               : QStringLiteral("Not sent: the outgoing queue to Ondra Server is "
                                                "full (%1 records).")
                                     .arg(QueueRecords());
        FailRecord(*record, reason);
        return false;
    }
    return true;
}

void TOndraServerTcp4::SendMessages(std::vector<TOndraMsgItem> items)
{
    QString reason;
    // The result is ignored: Queue has already reported any failure.
    Queue(Protocol().BuildMessages(AccountInUse(), m_localAddress, Protocol().Version(),
                                   std::move(items)),
          reason);
}

void TOndraServerTcp4::Login(const QString& account, const QString& localAddress,
                             const QString& password)
{
    if (!m_open.load())
        throw EVelTcpConnection(QStringLiteral("Cannot log in: not connected to Ondra Server."));
    const QString sent = PrepareLogin(account, password);
    auto record =
        Protocol().BuildLogin(account, sent, Settings().EncodePassword ? 2 : 0, localAddress);
    QString reason;
    if (!Queue(std::move(record), reason))
        throw EVelTcpConnection(reason);
}

void TOndraServerTcp4::SendClientReady()
{
    auto record =
        Protocol().BuildConnect(12, AccountInUse(), m_localAddress,
                                QStringLiteral("Client \"%1\" on %2 ready to communicate.")
                                    .arg(AccountInUse(), m_localAddress));
    // The event is posted as a success before queuing, whether or not Queue then accepts the
    // record.
    PostEvent(AccountInUse(), record->Payload, 12, record->Id, true, tikConnection,
              FrameText(record->RawFrame));
    QString reason;
    Queue(std::move(record), reason);
}

void TOndraServerTcp4::LoadCarriers(TOndraCarriers* carriers)
{
    // Set before the request is queued, so it is in place when the answer arrives.
    SetCarrierTarget(carriers);
    QString reason;
    Queue(Protocol().BuildLoadCarriers(AccountInUse(), m_localAddress), reason);
}

void TOndraServerTcp4::CloseConnection()
{
    // Set before Close and Shutdown, so that both loops see it when they wake.
    m_stop.store(true);
    if (m_queue)
        m_queue->Close(); // the writer fails what is left, then ends
    if (m_socket)
        m_socket->Shutdown();
    // Both threads are joined before the unanswered sweep, so that neither one adds or takes items
    // during it.
    if (m_reader.joinable())
        m_reader.join();
    if (m_writer.joinable())
        m_writer.join();
    // Written, and the connection went before the server answered.
    FailUnanswered(m_connectionLost.load()
                       ? QStringLiteral("Connection lost before the answer from Ondra Server.")
                       : QStringLiteral("Connection closed before the answer from Ondra Server."));
    // The socket and the queue are reset only after the joins, because both threads hold raw
    // pointers to them.
    m_open.store(false);
    m_socket.reset();
    m_queue.reset();
}

void TOndraServerTcp4::SendLogout()
{
    const QString text =
        QStringLiteral("Account \"%1\" logging out from Ondra Server").arg(AccountInUse());
    Log().AddEntry(QStringLiteral("Logging Out"), text,
                   QStringLiteral("User disconnects at: ") + ClockText());
    // A separate short connection to the last target; if it cannot be made, no logout is sent and
    // nothing is reported.
    TOndraSocket socket;
    int error = 0;
    std::atomic<bool> cancel{false};
    if (m_target.Host.isEmpty() ||
        !socket.Connect(m_target.Host, m_target.Port, ConnectTimeoutMs, cancel, error))
        return;
    auto record = Protocol().BuildConnect(8, AccountInUse(), m_localAddress, text);
    QString ignored;
    // The write result is ignored: the logout is a single attempt.
    socket.WriteFrame(record->RawFrame, IoTimeoutMs(), ignored);
    socket.Shutdown();
}

void TOndraServerTcp4::Disconnect()
{
    m_connected.store(false);
    // Set before the join, so a pending attempt stops at its next check.
    m_cancelConnect.store(true);
    EndSession();
    // Joined before taking m_lock, because ConnectWork holds that lock for its whole attempt.
    JoinConnectThread();
    std::lock_guard lock(m_lock);
    if (m_open.load() || m_forceClose.load()) {
        m_forceClose.store(false);
        // Read before CloseConnection clears m_open, so the logout follows only a link that was
        // open.
        const bool wasOpen = m_open.load();
        CloseConnection();
        if (wasOpen && m_logoutOnDisconnect.load())
            SendLogout();
    } else if (m_connectionLost.load()) {
        CloseConnection();
    }
    // Cleared last, so that the next connection starts without a recorded loss.
    m_connectionLost.store(false);
}

} // namespace tarvex
