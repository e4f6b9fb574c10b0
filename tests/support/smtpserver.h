#pragma once
// A real SMTP server for the e-mail tests: tests/support/smtpserver.py (aiosmtpd) run by
// /usr/bin/python3 on a free 127.0.0.1 port, plain, with STARTTLS or with implicit TLS on a
// self-signed certificate made here with the openssl program. Each delivered message is read
// back as the server's JSON summary. Also a port that accepts connections and never answers.

#include "notify/emailsettings.h"
#include "support/childprocess.h"
#include "support/pump.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace tarvex::test {

struct TSmtpServerOptions {
    QString Tls = QStringLiteral("none"); // "none", "starttls" or "implicit"
    QString User;
    QString Password;
    QString Mechanisms = QStringLiteral("PLAIN,LOGIN,CRAM-MD5");
    bool AuthInClear = false;
    // Refuses the first messages at DATA with this reply.
    int RefuseFirst = 0;
    QString RefuseReply = QStringLiteral("451 4.3.0 Try again later");
    // Seconds before the greeting (an anti-spam pause).
    double GreetingDelay = 0;
    // Closes the connection after its 354 reply to DATA.
    bool CloseInData = false;
    // After this many delivered messages nothing more is answered, QUIT included; -1 never.
    int StallAfter = -1;
};

class TSmtpTestServer {
public:
    explicit TSmtpTestServer(const TSmtpServerOptions& options = {})
    {
        const QString mailDir = MailDir();
        QDir().mkpath(mailDir);
        QStringList arguments{QStringLiteral(TARVEX_SOURCE_DIR "/tests/support/smtpserver.py"),
                              QStringLiteral("--maildir"),
                              mailDir,
                              QStringLiteral("--tls"),
                              options.Tls,
                              QStringLiteral("--mechanisms"),
                              options.Mechanisms,
                              QStringLiteral("--refuse-first"),
                              QString::number(options.RefuseFirst),
                              QStringLiteral("--refuse-code"),
                              options.RefuseReply,
                              QStringLiteral("--greeting-delay"),
                              QString::number(options.GreetingDelay),
                              QStringLiteral("--stall-after"),
                              QString::number(options.StallAfter)};
        if (!options.User.isEmpty())
            arguments << QStringLiteral("--user") << options.User << QStringLiteral("--password")
                      << options.Password;
        if (options.AuthInClear)
            arguments << QStringLiteral("--auth-in-clear");
        if (options.CloseInData)
            arguments << QStringLiteral("--close-in-data");
        if (options.Tls != QLatin1String("none")) {
            MakeCertificate();
            arguments << QStringLiteral("--cert") << CertificatePath() << QStringLiteral("--key")
                      << m_dir.filePath(QStringLiteral("key.pem"));
        }
        if (!m_process.Start(QStringLiteral("/usr/bin/python3"), arguments))
            throw std::runtime_error("the SMTP test server could not be started");
        // The server says when it listens, and on which port.
        const QByteArray line = m_process.ReadLine(QDeadlineTimer(30000));
        if (!line.startsWith("READY "))
            throw std::runtime_error("the SMTP test server did not start: " + line.toStdString());
        m_port = line.mid(6).trimmed().toInt();
    }

    ~TSmtpTestServer()
    {
        m_process.CloseInput(); // the server ends with its input
        if (!m_process.WaitForFinished(QDeadlineTimer(5000)))
            m_process.Kill();
    }

    int Port() const { return m_port; }
    QString MailDir() const { return m_dir.filePath(QStringLiteral("mail")); }
    QString CertificatePath() const { return m_dir.filePath(QStringLiteral("cert.pem")); }

    // The summaries of the delivered messages, oldest first.
    std::vector<QJsonObject> Messages() const
    {
        std::vector<QJsonObject> messages;
        const QDir dir(MailDir());
        for (const QString& name :
             dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
            QFile file(dir.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                messages.push_back(QJsonDocument::fromJson(file.readAll()).object());
        }
        return messages;
    }
    int MessageCount() const
    {
        return int(QDir(MailDir()).entryList({QStringLiteral("*.json")}, QDir::Files).size());
    }
    // The message as the server received it.
    QByteArray RawMessage(int index) const
    {
        QFile file(QDir(MailDir()).filePath(
            QStringLiteral("%1.eml").arg(index + 1, 5, 10, QLatin1Char('0'))));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The AUTH outcomes ("PLAIN ok", "CRAM-MD5 failed"), oldest first.
    QStringList AuthLog() const { return LogLines(QStringLiteral("auth.log")); }
    // Connections and DATA outcomes ("CONNECT", "DATA ok", "DATA refused 554", "DATA closed").
    QStringList EventLog() const { return LogLines(QStringLiteral("events.log")); }
    int Connections() const { return int(EventLog().count(QStringLiteral("CONNECT"))); }

private:
    QStringList LogLines(const QString& name) const
    {
        QFile file(QDir(MailDir()).filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    void MakeCertificate()
    {
        TChildProcess openssl;
        const bool started = openssl.Start(
            QStringLiteral("openssl"),
            QStringList{QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                        QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                        QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                        QStringLiteral("-keyout"), m_dir.filePath(QStringLiteral("key.pem")),
                        QStringLiteral("-out"), CertificatePath(), QStringLiteral("-days"),
                        QStringLiteral("2"), QStringLiteral("-subj"),
                        QStringLiteral("/CN=localhost"), QStringLiteral("-addext"),
                        QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1")});
        if (!started || !openssl.WaitForFinished(QDeadlineTimer(30000)) || openssl.ExitCode() != 0)
            throw std::runtime_error("openssl could not make a certificate: " +
                                     openssl.TakeOutput().toStdString());
    }

    QTemporaryDir m_dir;
    TChildProcess m_process;
    int m_port = 0;
};

// A 127.0.0.1 port whose connections complete but are never answered (the kernel accepts
// them into the backlog): a server that hangs.
class TSilentPort {
public:
    TSilentPort()
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(m_socket, 64) != 0 ||
            ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        m_port = ntohs(address.sin_port);
    }
    ~TSilentPort() { ::close(m_socket); }
    int Port() const { return m_port; }

private:
    int m_socket = -1;
    int m_port = 0;
};

// A 127.0.0.1 port with nothing listening: a server that is down.
inline int ClosedPort()
{
    TSilentPort port;
    return port.Port(); // closed again when the object goes
}

// E-mail settings for a test server on 127.0.0.1 on that port: e-mail on, no pause between
// e-mails, a 10 s time-out. Tests change what they need and save them.
inline TEmailSettings TestServerEmailSettings(int port)
{
    TEmailSettings s;
    s.SmtpHost = QStringLiteral("127.0.0.1");
    s.Port = port;
    s.SenderAddress = QStringLiteral("tarvex@test.example");
    s.EmailEnabled = true;
    s.SendDelay = 0;
    s.TimeoutInterval = 10000;
    return s;
}

} // namespace tarvex::test
