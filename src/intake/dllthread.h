#pragma once
// The device thread: runs the receiver driver library's Init (or, in demo mode, the demo
// generator), whose pages and status texts arrive through the two callbacks on this thread.
// Also the short-lived driver connections that send channel hardware commands and upload a
// ROM file while the system is stopped.

#include "core/workerthread.h"

#include <QList>
#include <QPair>
#include <QString>
#include <memory>

namespace tarvex {

class TDemoMsg;

// Where the driver's callbacks deliver; the system object implements it.
class TReceiverSink {
public:
    virtual ~TReceiverSink() = default;
    // True when the page was accepted.
    virtual bool OnDevicePage(int channelCode, int capcode, int level, int baudRate,
                              const QString& capcodeId, const QString& protocolId,
                              const QString& text) = 0;
    virtual void OnDeviceStatus(bool show, const QString& text) = 0;
};

// The sink of the callbacks (not owned); null drops everything.
void SetReceiverSink(TReceiverSink* sink);

class TDllThread {
public:
    static constexpr int OpenPauseMs = 100;

    // The library file in the program's folder (or the folder of setting Hardware/DriverPath).
    static QString LibraryPath();
    // A dongle source (rtlsdr:, rtltcp:, iq:), which takes its channels' frequencies from the
    // channel table.
    static bool IsSdrPort(const QString& port);
    // The port text for receiving: a device path or a source text ("audio:...", "pulse:...")
    // as it is, a "COM" name normalised.
    static QString NormalisedPort(const QString& commPort);
    // Whether the port text names a source of the driver by a word and a colon ("audio:/x").
    static bool IsSourcePort(const QString& port);
    // The driver port text: the normalised port, and for a source the settings it reads
    // appended as ";Key=value" (keys without a value left out).
    static QString DriverPort(const QString& commPort,
                              const QList<QPair<QString, QString>>& options);

    // Loads the library unless in demo mode; raises EVelNoFile or EVelNoObject.
    TDllThread(const QString& port, bool demo, int baudRate, TDemoMsg* generator = nullptr);
    ~TDllThread();
    TDllThread(const TDllThread&) = delete;
    TDllThread& operator=(const TDllThread&) = delete;

    const QString& Port() const { return m_port; }
    void Resume();
    // Asks Init (or the generator) to return; the caller then waits.
    void Stop();
    void Wait();
    // The thread has ended (the demo generator had nothing to replay).
    bool IsFinished() const { return m_thread->IsFinished(); }
    // Passes a command to the receiver.
    void Send(int deviceCode, const QString& text);

private:
    void Run(const std::atomic<bool>& terminated);

    QString m_port;
    int m_baudRate;
    bool m_demo;
    TDemoMsg* m_generator;
    void* m_library = nullptr;
    void* m_init = nullptr;
    void* m_send = nullptr;
    std::unique_ptr<TWorkerThread> m_thread;
};

// A short-lived connection on the stored port for hardware commands and ROM uploads.
class TDeviceConnection {
public:
    TDeviceConnection(const QString& commPort, int baudRate);
    ~TDeviceConnection();
    void Send(int deviceCode, const QString& text);

private:
    TDllThread m_thread;
};

} // namespace tarvex
