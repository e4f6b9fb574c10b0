#pragma once
// A simulator of sim/ as a test's server: started on a free port of 127.0.0.1 (--port 0),
// waited for by its "READY host:port" line, fed commands on its input, and read line by line.
// Its output is read whenever the event loop runs, so that a busy simulator never waits on a
// full pipe.

#include "support/childprocess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QStringList>
#include <functional>
#include <memory>

namespace tarvex::test {

class TSimServer {
public:
    // The program's name under bin/ and its options. Check Port() > 0.
    TSimServer(const QString& program, const QStringList& options)
    {
        if (!m_process.Start(QStringLiteral(TARVEX_BINARY_DIR "/bin/") + program,
                             QStringList{QStringLiteral("--port"), QStringLiteral("0")} + options))
            return;
        m_reader =
            std::make_unique<QSocketNotifier>(m_process.OutputDescriptor(), QSocketNotifier::Read);
        QObject::connect(m_reader.get(), &QSocketNotifier::activated, [this] { Collect(); });
        const QString ready = WaitForLine(QStringLiteral("READY "), 10000);
        if (!ready.isEmpty())
            m_port = ready.section(QLatin1Char(':'), -1).toInt();
    }
    ~TSimServer()
    {
        m_reader.reset();
        m_process.Kill();
    }

    int Port() const { return m_port; }

    void Command(const QString& line) { m_process.Write((line + QLatin1Char('\n')).toUtf8()); }
    // Ends the server at once, as a crash would: its connections vanish mid-stream.
    void Kill()
    {
        m_reader.reset();
        m_process.Kill();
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
            if (deadline.hasExpired() || !m_process.Running())
                return QString();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            m_process.WaitForOutput(QDeadlineTimer(5));
        }
    }

private:
    void Collect()
    {
        m_partial += m_process.TakeOutput();
        // At the end of the output the notifier would fire for ever.
        if (m_reader && m_process.OutputDescriptor() < 0)
            m_reader->setEnabled(false);
        for (qsizetype end = m_partial.indexOf('\n'); end >= 0; end = m_partial.indexOf('\n')) {
            m_lines << QString::fromUtf8(m_partial.left(end));
            m_partial.remove(0, end + 1);
        }
    }

    TChildProcess m_process;
    std::unique_ptr<QSocketNotifier> m_reader;
    QByteArray m_partial;
    QStringList m_lines;
    int m_port = 0;
};

} // namespace tarvex::test
