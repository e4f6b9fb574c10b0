#pragma once
// The SMTP client of the sending thread: one libcurl handle for the thread's life, so that
// e-mails to the same server can share a connection. Transport security: TLS 1.2 or later
// with the server's certificate checked against the system's CAs (and the configured CA
// file), implicit ("On connection") or by STARTTLS ("On request"). A password is never sent
// over a connection without TLS unless the settings allow it.

#include <QString>
#include <atomic>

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

    // One attempt: connect (or reuse), log in, send. `fresh` forbids reusing a connection.
    TSmtpAttempt Send(const TEmailQueueMsg& email, const TSmtpMessage& message, bool fresh);

private:
    const std::atomic<bool>& m_stop;
    CURL* m_curl = nullptr;
};

} // namespace tarvex
