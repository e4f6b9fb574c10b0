#pragma once
// A real HTTP server for the webhook tests: tests/support/webhookserver.py run by
// /usr/bin/python3 on a free 127.0.0.1 port. Each request is read back as the server's JSON
// line; the first answers may be failures (statuses given at the start). With a certificate and
// its key it speaks HTTPS.

#include "support/childprocess.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <stdexcept>

namespace tarvex::test {

class TWebhookTestServer {
public:
    explicit TWebhookTestServer(const QString& statuses = QString(), bool quiet = false,
                                const QString& certificateFile = {}, const QString& keyFile = {})
        : m_scheme(certificateFile.isEmpty() ? QStringLiteral("http") : QStringLiteral("https"))
    {
        QStringList arguments{QStringLiteral(TARVEX_SOURCE_DIR "/tests/support/webhookserver.py"),
                              QStringLiteral("--statuses"), statuses};
        if (quiet)
            arguments << QStringLiteral("--quiet");
        if (!certificateFile.isEmpty())
            arguments << QStringLiteral("--certfile") << certificateFile
                      << QStringLiteral("--keyfile") << keyFile;
        if (!m_process.Start(QStringLiteral("/usr/bin/python3"), arguments))
            throw std::runtime_error("the webhook test server could not be started");
        const QByteArray line = m_process.ReadLine(QDeadlineTimer(30000));
        if (!line.startsWith("READY "))
            throw std::runtime_error("the webhook test server did not start");
        m_port = line.mid(6).trimmed().toInt();
    }
    ~TWebhookTestServer()
    {
        m_process.CloseInput();
        if (!m_process.WaitForFinished(QDeadlineTimer(5000)))
            m_process.Kill();
    }

    QString Url() const
    {
        return QStringLiteral("%1://127.0.0.1:%2/hook").arg(m_scheme).arg(m_port);
    }

    // The next request as the server saw it; empty when none came in time.
    QJsonObject NextRequest(int timeoutMs = 20000)
    {
        const QByteArray line = m_process.ReadLine(QDeadlineTimer(timeoutMs));
        return QJsonDocument::fromJson(line).object();
    }

private:
    TChildProcess m_process;
    QString m_scheme;
    int m_port = 0;
};

} // namespace tarvex::test
