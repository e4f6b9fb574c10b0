#pragma once
// The SMTP client of the sending thread: one libcurl handle for the thread's life, so that
// e-mails to the same server with the same settings share a connection; a change of settings
// drops the kept connections. Transport security: TLS 1.2 or later with the server's
// certificate checked against the system's CAs (and the configured CA file), implicit ("On
// connection") or by STARTTLS ("On request"). A password is never sent over a connection
// without TLS unless the settings allow it.
//
// Time limits: the connect time-out bounds the TCP connect (made here, so that it bounds
// nothing else) and an implicit-TLS handshake; every reply of the server, the greeting
// included, is bounded by the reply time-out. Kept connections are closed without waiting for the server, so a stalled server
// cannot hold the end of a run.

#include <QByteArray>
#include <QString>
#include <atomic>
#include <set>

typedef void CURL;

namespace tarvex {

struct TEmailQueueMsg;
class TSmtpMessage;

struct TSmtpAttempt {
    bool Success = false;
    // Why it failed; never carries a credential.
    QString Error;
    // The attempt ran on a connection kept from an earlier e-mail.
    bool Reused = false;
    // Ended because the sender is stopping.
    bool Aborted = false;
    // The server refused for good (a 5xx reply) or the settings cannot work: another trial
    // would fail the same way. Temporary refusals (4xx) and lost connections are not.
    bool Permanent = false;
};

// The sockets of the client's connections; lives as long as the client, because libcurl
// closes kept connections (and calls back) after the transfer that opened them.
struct TSmtpSockets {
    std::set<int> Open;
    // The server had closed the connection when it was closed here.
    bool ClosedByServer = false;
};

class TSmtpClient {
public:
    // `stop` ends a transfer in progress within about a second (not owned).
    explicit TSmtpClient(const std::atomic<bool>& stop);
    ~TSmtpClient();
    TSmtpClient(const TSmtpClient&) = delete;
    TSmtpClient& operator=(const TSmtpClient&) = delete;

    // Why the e-mail may not go out with its settings (a password over a connection without
    // TLS), or empty.
    static QString SecurityRefusal(const TEmailQueueMsg& email);

    // One attempt: connect (or reuse), log in, send. `fresh` forbids reusing a connection;
    // so does an e-mail that asks for its own connection, whose connection is not kept.
    TSmtpAttempt Send(const TEmailQueueMsg& email, const TSmtpMessage& message, bool fresh);

    // Closes the kept connections at once, without a QUIT that a stalled server would let
    // wait.
    void DropConnections();

private:
    // After a broken transfer: the server had closed the connection.
    bool ClosedByServer(CURL* curl) const;

    const std::atomic<bool>& m_stop;
    CURL* m_curl = nullptr;
    TSmtpSockets m_sockets;
    // A digest of the settings the kept connections were made with.
    QByteArray m_settingsKey;
};

} // namespace tarvex
