/*
 * Runs the receiver driver, or the demo generator, on a worker thread and routes pages and status
 * texts to the one registered sink. For a real device, TDllThread loads the driver library with
 * dlopen and resolves its send and init routines. Its thread then calls init over and over until
 * terminated, and init delivers pages through the two C callbacks. Stop terminates the thread,
 * then stops the generator or sends the driver's stop code so init returns; Wait joins.
 * TDeviceConnection wraps a non-demo thread for sending commands.
 */
#include "intake/dllthread.h"

#include "core/exceptions.h"
#include "intake/demomsg.h"
#include "store/dataaccess.h"
#include "store/folders.h"

#include "dorrel.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <atomic>
#include <dlfcn.h>
#include <thread>

namespace tarvex {

namespace {

// The sink is atomic because the driver's callbacks read it on the device thread while another
// thread sets it. With no sink, pages and status texts are dropped.
std::atomic<TReceiverSink*> g_sink{nullptr};

extern "C" void DeviceMessageCallback(int32_t channelCode, int32_t capcode, int32_t level,
                                      int32_t baudRate, const char* capcodeId,
                                      const char* protocolId, const char* msgText)
{
    if (TReceiverSink* sink = g_sink.load())
        sink->OnDevicePage(channelCode, capcode, level, baudRate, QString::fromUtf8(capcodeId),
                           QString::fromUtf8(protocolId), QString::fromUtf8(msgText));
}

extern "C" void DeviceStatusCallback(int32_t show, const char* text)
{
    // Only the low byte of show decides whether the text is shown.
    if (TReceiverSink* sink = g_sink.load())
        sink->OnDeviceStatus((show & 0xFF) != 0, QString::fromUtf8(text));
}

QString LibraryName()
{
    return QStringLiteral(DORREL_LIBRARY_FILE);
}

} // namespace

void SetReceiverSink(TReceiverSink* sink)
{
    g_sink.store(sink);
}

QString TDllThread::LibraryPath()
{
    return tarvex::LibraryPath(TDataAccess::ReadString(QStringLiteral("Hardware"),
                                                       QStringLiteral("DriverPath"), QString()),
                               LibraryName());
}

bool TDllThread::IsSourcePort(const QString& port)
{
    // A source port is two or more letters and a colon, not starting with "COM" in any case.
    // "rtlsdr:" matches, while "C:" and "com3:" do not.
    static const QRegularExpression source(QStringLiteral("^[A-Za-z]{2,}:"));
    return source.match(port).hasMatch() &&
           !port.startsWith(QStringLiteral("COM"), Qt::CaseInsensitive);
}

QString TDllThread::DriverPort(const QString& commPort,
                               const QList<QPair<QString, QString>>& options)
{
    QString port = NormalisedPort(commPort);
    if (!IsSourcePort(port))
        return port;
    // Options are added only to source ports, and empty values are skipped. For example, "rtlsdr:"
    // with gain 30 and an empty ppm gives "rtlsdr:;gain=30".
    for (const auto& [key, value] : options)
        if (!value.isEmpty())
            port += QStringLiteral(";%1=%2").arg(key, value);
    return port;
}

bool TDllThread::IsSdrPort(const QString& port)
{
    static const QRegularExpression sdr(QStringLiteral("^(rtlsdr|rtltcp|iq):"),
                                        QRegularExpression::CaseInsensitiveOption);
    return sdr.match(port).hasMatch();
}

QString TDllThread::NormalisedPort(const QString& commPort)
{
    // Paths starting with '/' and source ports pass unchanged. Other text keeps only its digits:
    // "port 3" gives "COM3", "COM12" gives "\\.\COM12", and text without digits, or too many to
    // convert, gives "COM-1".
    if (commPort.startsWith(QLatin1Char('/')) || IsSourcePort(commPort))
        return commPort;
    QString digits = commPort;
    digits.remove(QRegularExpression(QStringLiteral("[^0-9]")));
    bool ok = false;
    const int number = digits.toInt(&ok);
    const int n = ok ? number : -1;
    return n <= 9 ? QStringLiteral("COM%1").arg(n) : QStringLiteral("\\\\.\\COM%1").arg(n);
}

TDllThread::TDllThread(const QString& port, bool demo, int baudRate, TDemoMsg* generator)
    : m_port(port + QLatin1Char(':')), m_baudRate(baudRate), m_demo(demo), m_generator(generator)
{
    // Demo mode loads no library, so Send later does nothing.
    if (!demo) {
        const QString path = LibraryPath();
        if (!QFileInfo::exists(path))
            throw EVelNoFile(QStringLiteral("Cannot find \"%1\" file.").arg(LibraryName()));
        m_library = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!m_library)
            throw EVelNoFile(QStringLiteral("Cannot find \"%1\" file.").arg(LibraryName()));
        m_send = dlsym(m_library, DORREL_SEND_ROUTINE);
        // Init is looked up only when send was found, so the error names "Send" when send is
        // missing and "Init" otherwise.
        m_init = m_send ? dlsym(m_library, DORREL_INIT_ROUTINE) : nullptr;
        if (!m_send || !m_init) {
            // A constructor that throws runs no destructor, so the library is closed here.
            dlclose(m_library);
            m_library = nullptr;
            throw EVelNoObject(
                QStringLiteral("Library \"%1\" does not contain \"%2\" routine.")
                    .arg(LibraryName(), m_send ? QStringLiteral("Init") : QStringLiteral("Send")));
        }
    }
    // The thread is created but not started; Resume starts it.
    m_thread = std::make_unique<TWorkerThread>(
        [this](const std::atomic<bool>& terminated) { Run(terminated); });
}

TDllThread::~TDllThread()
{
    // The thread is stopped only while it runs, and it is destroyed before dlclose, since its code
    // calls into the library.
    if (m_thread && m_thread->IsStarted() && !m_thread->IsFinished())
        Stop();
    m_thread.reset();
    if (m_library)
        dlclose(m_library);
}

void TDllThread::Resume()
{
    m_thread->Start();
}

void TDllThread::Run(const std::atomic<bool>& terminated)
{
    if (m_demo) {
        if (!m_generator)
            return;
        const auto deliver = [](int channelCode, int capcode, int level, int baudRate,
                                const QString& capcodeId, const QString& protocolId,
                                const QString& text) {
            if (TReceiverSink* sink = g_sink.load())
                sink->OnDevicePage(channelCode, capcode, level, baudRate, capcodeId, protocolId,
                                   text);
        };
        // A file without lines ends the thread: nothing to replay.
        while (!terminated && m_generator->Run(deliver)) {
        }
        return;
    }
    // The port is converted once, so the same bytes stay valid for every init call.
    const QByteArray port = m_port.toLocal8Bit();
    const auto init = reinterpret_cast<TDorrelInitProc>(m_init);
    while (!terminated)
        init(port.constData(), m_baudRate, &DeviceMessageCallback, &DeviceStatusCallback);
}

void TDllThread::Stop()
{
    // Terminating first keeps the loop from calling init again after the stop code makes it
    // return.
    m_thread->Terminate();
    if (m_demo) {
        if (m_generator)
            m_generator->Stop();
        return;
    }
    // The caller waits for the thread to end, which is when Init has returned: no fixed pause.
    Send(DORREL_STOP, QString());
}

void TDllThread::Wait()
{
    m_thread->Wait();
}

void TDllThread::Send(int deviceCode, const QString& text)
{
    if (!m_send)
        return;
    // The converted text lives until the full expression ends, so it outlasts the call.
    reinterpret_cast<TDorrelSendProc>(m_send)(deviceCode, text.toLocal8Bit().constData());
}

TDeviceConnection::TDeviceConnection(const QString& commPort, int baudRate)
    : m_thread(commPort, false, baudRate)
{
    m_thread.Resume();
    // The constructor blocks for OpenPauseMs after starting the thread.
    std::this_thread::sleep_for(std::chrono::milliseconds(TDllThread::OpenPauseMs));
}

TDeviceConnection::~TDeviceConnection()
{
    // Stop, then Wait, so the thread has ended before its members are destroyed.
    m_thread.Stop();
    m_thread.Wait();
}

void TDeviceConnection::Send(int deviceCode, const QString& text)
{
    m_thread.Send(deviceCode, text);
}

} // namespace tarvex
