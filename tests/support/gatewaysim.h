#pragma once
// The gateway simulator (ondrasim) as a test's server: started on a free port of 127.0.0.1,
// waited for by its ready line, fed commands on its input, and read line by line.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <functional>

namespace tarvex::test {

class TGatewaySim {
public:
    // Extra options as ondrasim takes them (--account, --disabled ...). Check Port() > 0.
    explicit TGatewaySim(const QStringList& options = {})
    {
        m_process.setProgram(QStringLiteral(TARVEX_BINARY_DIR "/bin/ondrasim"));
        m_process.setArguments(QStringList{QStringLiteral("--port"), QStringLiteral("0")} +
                               options);
        m_process.start();
        if (!m_process.waitForStarted(10000))
            return;
        const QString ready = WaitForLine(QStringLiteral("READY "), 10000);
        if (!ready.isEmpty())
            m_port = ready.section(QLatin1Char(':'), -1).toInt();
    }
    ~TGatewaySim()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    int Port() const { return m_port; }

    void Command(const QString& line)
    {
        m_process.write((line + QLatin1Char('\n')).toUtf8());
        m_process.waitForBytesWritten(1000);
    }
    // Ends the server at once, as a crash would: its connections vanish mid-stream.
    void Kill()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    // Every line printed so far.
    const QStringList& Lines()
    {
        Collect();
        return m_lines;
    }
    QStringList LinesStartingWith(const QString& prefix)
    {
        return Lines().filter(
            QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(prefix)));
    }

    // The first line from `from` on that starts with the prefix, waited for with the event
    // loop running; empty after the time-out.
    QString WaitForLine(const QString& prefix, int timeoutMs = 10000, int from = 0)
    {
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            Collect();
            for (int i = from; i < m_lines.size(); ++i) {
                if (m_lines[i].startsWith(prefix))
                    return m_lines[i];
            }
            if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
                return QString();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            m_process.waitForReadyRead(5);
        }
    }

private:
    void Collect()
    {
        m_partial += m_process.readAllStandardOutput();
        for (qsizetype end = m_partial.indexOf('\n'); end >= 0; end = m_partial.indexOf('\n')) {
            m_lines << QString::fromUtf8(m_partial.left(end));
            m_partial.remove(0, end + 1);
        }
    }

    QProcess m_process;
    QByteArray m_partial;
    QStringList m_lines;
    int m_port = 0;
};

} // namespace tarvex::test
