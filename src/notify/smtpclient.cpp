#include "notify/smtpclient.h"

#include "notify/emailqueuemsg.h"
#include "notify/emailsettings.h"
#include "notify/smtpmessage.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <curl/curl.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarvex {

namespace {

struct TSlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using TSlist = std::unique_ptr<curl_slist, TSlistDeleter>;

struct TMimeDeleter {
    void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};
using TMime = std::unique_ptr<curl_mime, TMimeDeleter>;

void Append(TSlist& list, const QByteArray& line)
{
    curl_slist* grown = curl_slist_append(list.get(), line.constData());
    if (grown) {
        (void)list.release();
        list.reset(grown);
    }
}

// What the transfer reads: the whole plain message from memory.
struct TUpload {
    QByteArray Data;
    qsizetype Sent = 0;
};

size_t ReadUpload(char* buffer, size_t size, size_t count, void* user)
{
    auto* upload = static_cast<TUpload*>(user);
    const size_t room = size * count;
    const size_t left = size_t(upload->Data.size() - upload->Sent);
    const size_t chunk = std::min(room, left);
    std::memcpy(buffer, upload->Data.constData() + upload->Sent, chunk);
    upload->Sent += qsizetype(chunk);
    return chunk;
}

// What the callbacks of one transfer share.
struct TTransfer {
    const std::atomic<bool>* Stop = nullptr;
    int ConnectTimeoutMs = 1000;
    TSmtpSockets* Sockets = nullptr;
    // Why the TCP connect failed, when it did.
    QString ConnectError;
    // The server's last refusal (a 4xx or 5xx reply), for the failure text.
    QString LastRefusal;
    // The log-in mechanisms the server offered in its EHLO reply.
    QString OfferedAuth;
    CURL* Handle = nullptr;
    // With implicit TLS: the TLS handshake has until then, counted from the TCP connect.
    bool ImplicitTls = false;
    std::optional<QDeadlineTimer> TlsDeadline;
};

// Ends the transfer on a stop, and an implicit-TLS handshake that outlasts the connect
// time-out (libcurl bounds it only with the whole log-in).
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* transfer = static_cast<TTransfer*>(user);
    if (*transfer->Stop)
        return 1;
    if (!transfer->TlsDeadline || !transfer->TlsDeadline->hasExpired())
        return 0;
    curl_off_t tlsDone = 0;
    curl_easy_getinfo(transfer->Handle, CURLINFO_APPCONNECT_TIME_T, &tlsDone);
    if (tlsDone > 0) {
        transfer->TlsDeadline.reset();
        return 0;
    }
    transfer->ConnectError =
        QStringLiteral("TLS handshake timed out after %1 ms").arg(transfer->ConnectTimeoutMs);
    return 1;
}

// Only what the server sent is looked at: what we send carries the credentials.
int OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* user)
{
    if (type != CURLINFO_HEADER_IN || size < 4)
        return 0;
    auto* transfer = static_cast<TTransfer*>(user);
    const QString line =
        TSmtpMessage::OneLine(QString::fromUtf8(data, qsizetype(std::min<size_t>(size, 300))));
    if (data[0] == '4' || data[0] == '5')
        transfer->LastRefusal = line;
    else if (line.mid(4).startsWith(QLatin1String("AUTH "), Qt::CaseInsensitive))
        transfer->OfferedAuth = line.mid(9).trimmed();
    return 0;
}

// The TCP connect, bounded by the connect time-out alone and ended by a stop.
QString ConnectWithin(int fd, const sockaddr* address, socklen_t size, int timeoutMs,
                      const std::atomic<bool>& stop)
{
    if (::connect(fd, address, size) == 0)
        return QString();
    if (errno != EINPROGRESS)
        return QString::fromLocal8Bit(std::strerror(errno));
    const QDeadlineTimer deadline(timeoutMs);
    while (!stop) {
        if (deadline.hasExpired())
            return QStringLiteral("Connection timed out after %1 ms").arg(timeoutMs);
        pollfd wait{fd, POLLOUT, 0};
        const int ready = ::poll(&wait, 1, int(std::min<qint64>(deadline.remainingTime(), 200)));
        if (ready < 0 && errno != EINTR)
            return QString::fromLocal8Bit(std::strerror(errno));
        if (ready > 0) {
            int error = 0;
            socklen_t length = sizeof error;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
            return error == 0 ? QString() : QString::fromLocal8Bit(std::strerror(error));
        }
    }
    return QStringLiteral("Stopped");
}

curl_socket_t OpenSocket(void* user, curlsocktype, curl_sockaddr* address)
{
    auto* transfer = static_cast<TTransfer*>(user);
    const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                            address->protocol);
    if (fd < 0) {
        transfer->ConnectError = QString::fromLocal8Bit(std::strerror(errno));
        return CURL_SOCKET_BAD;
    }
    const QString error = ConnectWithin(fd, &address->addr, address->addrlen,
                                        transfer->ConnectTimeoutMs, *transfer->Stop);
    if (!error.isEmpty()) {
        ::close(fd);
        transfer->ConnectError = error;
        return CURL_SOCKET_BAD;
    }
    transfer->Sockets->Open.insert(fd);
    if (transfer->ImplicitTls)
        transfer->TlsDeadline = QDeadlineTimer(transfer->ConnectTimeoutMs);
    return fd;
}

int SocketConnected(void*, curl_socket_t, curlsocktype)
{
    return CURL_SOCKOPT_ALREADY_CONNECTED; // OpenSocket has connected it
}

// The server has ended the connection: the end of the stream (or a reset) is waiting.
bool ClosedByPeer(int fd)
{
    char byte = 0;
    const ssize_t got = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return got == 0 || (got < 0 && errno == ECONNRESET);
}

int CloseSocket(void* user, curl_socket_t fd)
{
    auto* sockets = static_cast<TSmtpSockets*>(user);
    if (ClosedByPeer(fd))
        sockets->ClosedByServer = true;
    sockets->Open.erase(fd);
    return ::close(fd);
}

// Another trial may succeed: a temporary refusal (4xx) or a connection that failed or broke.
bool IsTemporary(CURLcode code, long reply)
{
    if (reply >= 500)
        return false;
    if (reply >= 400)
        return true;
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_ABORTED_BY_CALLBACK: // only a handshake that took too long
        return true;
    default:
        return false;
    }
}

bool IsBrokenConnection(CURLcode code)
{
    return code == CURLE_SEND_ERROR || code == CURLE_RECV_ERROR || code == CURLE_GOT_NOTHING;
}

bool UsesTls(const TEmailQueueMsg& email)
{
    return email.SslAvailable && email.SMTPSecurity != esNone;
}

// Without the TLS libraries only the plain log-in exists, whatever is stored.
int EffectiveAuthType(const TEmailQueueMsg& email)
{
    return email.SslAvailable ? int(email.AuthType) : int(eaNormalPassword);
}

bool LogsIn(const TEmailQueueMsg& email)
{
    return EffectiveAuthType(email) != eaNone && !email.UserName.isEmpty();
}

// The log-in mechanisms allowed, strongest first. CRAM-MD5 proves the password without
// sending it; LOGIN and PLAIN send it as it is, so "Encrypted Password" takes them only over
// TLS. libcurl takes the strongest of these that the server offers.
const char* LoginOptions(const TEmailQueueMsg& email)
{
    if (EffectiveAuthType(email) == eaNormalPassword)
        return "AUTH=PLAIN;AUTH=LOGIN";
    return UsesTls(email) ? "AUTH=CRAM-MD5;AUTH=PLAIN;AUTH=LOGIN" : "AUTH=CRAM-MD5";
}

// A digest of every setting a connection depends on (the password only as part of it).
QByteArray SettingsKey(const TEmailQueueMsg& e)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const QStringList fields{e.Host,
                             QString::number(e.Port),
                             e.UserName,
                             e.Password,
                             QString::number(EffectiveAuthType(e)),
                             QString::number(e.SMTPSecurity),
                             QString::number(e.SSLType),
                             e.CaFile,
                             QString::number(e.LoginWithoutTls),
                             QString::number(e.UseLogin),
                             QString::number(e.ConnectTimeout),
                             QString::number(e.ReplyTimeout)};
    for (const QString& field : fields) {
        hash.addData(field.toUtf8());
        hash.addData(QByteArrayView("\0", 1));
    }
    return hash.result();
}

QByteArray ServerUrl(const TEmailQueueMsg& email)
{
    const bool implicitTls = UsesTls(email) && email.SSLType == etOnConnection;
    QString host = email.Host.trimmed();
    if (host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('[')))
        host = QLatin1Char('[') + host + QLatin1Char(']'); // an IPv6 address
    return QStringLiteral("%1://%2:%3")
        .arg(implicitTls ? QStringLiteral("smtps") : QStringLiteral("smtp"), host)
        .arg(email.Port)
        .toUtf8();
}

} // namespace

TSmtpClient::TSmtpClient(const std::atomic<bool>& stop) : m_stop(stop), m_curl(curl_easy_init()) {}

TSmtpClient::~TSmtpClient()
{
    for (const int fd : m_sockets.Open)
        ::shutdown(fd, SHUT_RDWR); // the QUIT of the clean-up fails at once
    if (m_curl)
        curl_easy_cleanup(m_curl);
}

bool TSmtpClient::ClosedByServer(CURL* curl) const
{
    // The broken connection may still be open here, or closed already.
    curl_socket_t fd = CURL_SOCKET_BAD;
    if (curl_easy_getinfo(curl, CURLINFO_ACTIVESOCKET, &fd) == CURLE_OK && fd != CURL_SOCKET_BAD)
        return ClosedByPeer(fd);
    return m_sockets.ClosedByServer;
}

void TSmtpClient::DropConnections()
{
    if (m_sockets.Open.empty())
        return;
    for (const int fd : m_sockets.Open)
        ::shutdown(fd, SHUT_RDWR);
    if (m_curl)
        curl_easy_cleanup(m_curl);
    m_curl = curl_easy_init();
}

QString TSmtpClient::SecurityRefusal(const TEmailQueueMsg& email)
{
    // CRAM-MD5 proves the password without sending it; PLAIN and LOGIN send it as it is.
    if (!LogsIn(email) || UsesTls(email) || EffectiveAuthType(email) == eaEncryptedPassword ||
        email.LoginWithoutTls)
        return QString();
    return QStringLiteral(
        "The SMTP password would go over a connection without TLS. Choose a connection "
        "security, or allow a login without TLS in the email settings");
}

TSmtpAttempt TSmtpClient::Send(const TEmailQueueMsg& email, const TSmtpMessage& message, bool fresh)
{
    TSmtpAttempt attempt;
    // Kept connections were made with the settings of earlier e-mails: a change of settings
    // must show, not be hidden by a connection that is already logged in.
    if (!email.OwnConnection) {
        const QByteArray key = SettingsKey(email);
        if (key != m_settingsKey)
            DropConnections();
        m_settingsKey = key;
    }
    if (!m_curl) {
        attempt.Error = QStringLiteral("The SMTP client could not be created");
        attempt.Permanent = true;
        return attempt;
    }
    CURL* curl = m_curl;
    curl_easy_reset(curl); // keeps the open connections
    m_sockets.ClosedByServer = false;

    char errors[CURL_ERROR_SIZE] = {};
    TTransfer transfer;
    transfer.Stop = &m_stop;
    transfer.ConnectTimeoutMs = std::max(email.ConnectTimeout, 1000);
    transfer.Sockets = &m_sockets;
    transfer.Handle = curl;
    transfer.ImplicitTls = UsesTls(email) && email.SSLType == etOnConnection;
    const QByteArray url = ServerUrl(email);
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errors);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, OpenSocket);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_SOCKOPTFUNCTION, SocketConnected);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETFUNCTION, CloseSocket);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETDATA, &m_sockets);
    // A server that stops answering must not hold the queue for good: each reply has the
    // reply time-out. libcurl's connect time-out covers the whole log-in (greeting, EHLO,
    // STARTTLS, TLS, AUTH), so it only caps that many replies; OpenSocket bounds the TCP
    // connect.
    const long replySeconds = std::max(1L, long(email.ReplyTimeout / 1000));
    constexpr long kLoginReplies = 8;
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                     long(transfer.ConnectTimeoutMs) + kLoginReplies * replySeconds * 1000);
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, replySeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, replySeconds);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, OnDebug);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L); // feeds OnDebug only
    if (fresh || email.OwnConnection)
        curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
    if (email.OwnConnection)
        curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);

    const QByteArray caFile = QFileInfo(email.CaFile).absoluteFilePath().toLocal8Bit();
    if (UsesTls(email)) {
        curl_easy_setopt(curl, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!email.CaFile.isEmpty())
            curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData()); // system CAs stay
        if (email.SSLType == etOnRequest)
            curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    }
    const QByteArray user = email.UserName.toUtf8();
    const QByteArray password = email.Password.toUtf8();
    if (LogsIn(email)) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
        curl_easy_setopt(curl, CURLOPT_LOGIN_OPTIONS, LoginOptions(email));
    }

    const QByteArray from = "<" + message.FromAddress() + ">";
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
    TSlist recipients;
    for (const QByteArray& address : message.RecipientAddresses())
        Append(recipients, "<" + address + ">");
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients.get());

    TSlist headers;
    TMime mime;
    TUpload upload;
    const QByteArray body = message.BodyText();
    QList<QByteArray> paths;
    if (message.IsMultipart()) {
        for (const QByteArray& header : message.Headers())
            Append(headers, header);
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
        mime.reset(curl_mime_init(curl));
        curl_mimepart* text = curl_mime_addpart(mime.get());
        curl_mime_data(text, body.constData(), size_t(body.size()));
        curl_mime_type(text, "text/plain; charset=utf-8");
        curl_mime_encoder(text, "quoted-printable");
        for (const QString& path : message.ExistingAttachments()) {
            paths << QFile::encodeName(path);
            curl_mimepart* file = curl_mime_addpart(mime.get());
            curl_mime_filedata(file, paths.last().constData());
            curl_mime_type(file, "application/octet-stream");
            curl_mime_encoder(file, "base64");
        }
        curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime.get());
    } else {
        upload.Data = message.PlainMessage();
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadUpload);
        curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(upload.Data.size()));
    }

    const CURLcode code = curl_easy_perform(curl);
    long connects = 0;
    curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &connects);
    attempt.Reused = connects == 0;
    attempt.Success = code == CURLE_OK;
    attempt.Aborted = code == CURLE_ABORTED_BY_CALLBACK && m_stop;
    if (!attempt.Success) {
        long reply = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply);
        attempt.Permanent = !IsTemporary(code, reply);
        if (!transfer.ConnectError.isEmpty())
            attempt.Error = QStringLiteral("Failed to connect to %1 port %2: %3")
                                .arg(email.Host.trimmed())
                                .arg(email.Port)
                                .arg(transfer.ConnectError);
        else if (IsBrokenConnection(code) && ClosedByServer(curl))
            attempt.Error = QStringLiteral("the server closed the connection");
        else
            attempt.Error =
                QString::fromUtf8(*errors ? errors : curl_easy_strerror(code)).trimmed();
        const QString& refusal = transfer.LastRefusal;
        if (!refusal.isEmpty() && !attempt.Error.contains(refusal))
            attempt.Error += QStringLiteral(" (server: %1)").arg(refusal);
        if (code == CURLE_LOGIN_DENIED && refusal.isEmpty() && !transfer.OfferedAuth.isEmpty())
            attempt.Error += QStringLiteral(" (the server offers %1)").arg(transfer.OfferedAuth);
    }
    // Nothing of this e-mail stays in the handle for the next one.
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, nullptr);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(curl, CURLOPT_MIMEPOST, nullptr);
    curl_easy_setopt(curl, CURLOPT_PASSWORD, "");
    return attempt;
}

} // namespace tarvex
