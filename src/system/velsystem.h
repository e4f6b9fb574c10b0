#pragma once
// The system object: owns every long-lived part (database, protocol table, filters, channels,
// logs, demo generator and, while receiving, the "Main" buffer, distributor and device
// thread), holds the system-wide settings and the run state, and starts and stops the
// receiving pipeline. Lives on the user-interface thread; one instance at a time.

#include "core/datetime.h"
#include "intake/channel.h"
#include "intake/dllthread.h"
#include "intake/levellog.h"
#include "intake/pagecut.h"
#include "intake/pipelinehost.h"
#include "intake/repeatfilter.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>

namespace tarvex {

class TDataAccess;
class TVelProtocols;
class TVelFilters;
class TVelUsers;
class TVelLogin;
class TVelChannels;
class TVelReports;
class TReportEmail;
class TDemoMsg;
class TVelDistributor;
class TDllThread;
class TAlertLog;
class TEmailLog;
class TOndraLog;
class TLogDevice;
class TPostCredits;
class TIntakeBudget;
class TVelEmail;
class TOndraCarriers;
class TOndraCarrier;
class TOndraProtocol4;
class TOndraServer4;
class TMqttPublisher;
class TWebhookSender;

enum TRunState { rsStopped = 0, rsReceiver = 1, rsDemo = 2 };

// The settings of sections Messages, Hardware, MainForm, Display and CSVFile that the system
// object owns.
struct TSystemSettings {
    int BufferSize = 1000;
    int ChBufferSize = 1000;
    int DisplayMsgNo = 1000;
    bool MsgAutoDelete = true;
    int MsgDeleteInterval = 60;
    // A page like one heard this many seconds before is a repeat of it; 0 off.
    int DuplicateSeconds = 30;
    TDateTime MsgLastDeleted = 0;
    QString CommPort = QStringLiteral("COM1");
    int BaudRate = 57600;
    bool Autostart = false;
    bool SetAllChannels = false;
    int KrxConnection = 0;
    QString RomFile;
    bool Authentication = true;
    int MsgFillColour = 0xF0FBFF;
    int MsgFontColour = 0;
    int MsgSelectColour = 255;
    int MsgFontSize = 10;
    QString MsgFontName = QStringLiteral("Tahoma");
    bool MsgFontBold = true;
    QString FormTitle;
    int DefaultColours[6] = {0xFFFF80, 0x80FFFF, 255, 0xFF0000, 0x80FF80, 255};
    int Type = 0;
    int OndraTestTimeout = 75;
    bool ConnectionPrompt = true;
    bool ShowSendError = false;
    int ShowErrorTimeout = 0; // milliseconds; -1: the box stays
    int OndraProtocol = 18;
    int FieldDelimitIdx = 1;
    QString FieldDelimit = QStringLiteral("#");
};

class TVelSystem : public QObject, public TPipelineHost, public TReceiverSink {
    Q_OBJECT
public:
    // Creates the parts in their order; the database is opened by Load.
    TVelSystem();
    // Stops receiving first, then frees the parts in the reverse order of their use.
    ~TVelSystem() override;

    // The one system object while it exists.
    static TVelSystem* Instance();

    // Settings, protocols, filters, users, channels, old-message deletion, hourly timer.
    void Load(const TProgress& progress = {});
    void LoadSettings();
    void SaveSettings();
    // Reads the settings, filters, channels and their alarms from the database again while
    // receiving goes on (a service reload): channels switched on or off start or stop.
    void Reload(const TProgress& progress = {});
    TSystemSettings& Settings() { return m_settings; }

    TDataAccess& DataAccess() const { return *m_dataAccess; }
    TVelProtocols& Protocols() const { return *m_protocols; }
    TVelFilters& Filters() const { return *m_filters; }
    TVelUsers& Users() const { return *m_users; }
    // The log-in rules and the user logged on.
    TVelLogin& Login() const { return *m_login; }
    TVelChannels& Channels() const { return *m_channels; }
    TVelReports& Reports() const { return *m_reports; }
    TVelEmail& EmailSender() const { return *m_emailSender; }
    // The MQTT publisher and the webhook sender while enabled in the settings, else null.
    TMqttPublisher* MqttPublisher() const { return m_mqtt.get(); }
    TWebhookSender* WebhookSender() const { return m_webhook.get(); }
    // Reads [Mqtt] and [Webhook] and starts the enabled senders; done by Load and Reload. A
    // sender whose settings changed is replaced, and what it had not delivered goes out through
    // its successor. A plain password or secret in the file is replaced by its encrypted form.
    void StartIntegrations();
    void StopIntegrations();
    TDemoMsg& DemoGenerator() const { return *m_demo; }
    TAlertLog& AlertLog() const { return *m_alertLog; }
    TOndraLog& GatewayLog() const { return *m_gatewayLog; }
    TEmailLog& EmailLog() const { return *m_emailLog; }
    TLogDevice& DeviceLog() const { return *m_deviceLog; }
    // Cuts page texts longer than MaxPageLength and reports the cuts in the device log; every
    // source of pages passes its texts through it (OnDevicePage does).
    TPageCut& PageCut() { return m_pageCut; }
    const QStringList& ComPorts() const { return m_comPorts; }
    const QString& HostName() const { return m_hostName; }
    const QString& HostAddress() const { return m_hostAddress; }
    bool SslAvailable() const { return m_sslAvailable; }

    // Mode 0 the receiver, 1 the demo generator. A failure leaves the system stopped and is
    // shown in the error box; the result is the run state. Refused (0) while a stop is under
    // way: the waits of Stop keep handling events, a run command among them.
    int Start(int mode);
    // Stops the source, lets every page already accepted drain through to the window, ends
    // the threads and hands the window what was posted; the result is the run state.
    int Stop();
    bool IsStopping() const { return m_stopping; }
    // Pages the callback took into the "Main" buffer since the system object was made.
    qint64 AcceptedPages() const { return m_acceptedPages.load(); }
    // Whether the receiving path moves (user-interface thread, called at intervals): the
    // device and distributor threads run, and pages that waited in the "Main" buffer at the
    // previous call have been taken since. Always true while stopped.
    bool IsIntakeAlive();
    // The "Main" buffer while receiving, else null (user-interface thread).
    const TMessageBuffer* MainBuffer() const { return m_mainBuffer.get(); }

    // Receives the pipeline's events on the user-interface thread (not owned). Once it has
    // returned, nothing is posted to the previous target any more, so that may be freed.
    void SetEventTarget(QObject* target);

    int GetDefaultColour(int index) const;
    void SetDefaultColour(int index, int value);
    QString CsvDelimiter() const;
    void SetCsvDelimiterIndex(int index);
    void SetCsvDelimiter(const QString& delimiter);
    void SetBaudRate(int value);
    // The character set of a channel's alphanumeric pages ("ascii", "german", "swedish",
    // "danish", "french"), kept in the settings file: section [Channel<n>], key Charset.
    static QString ChannelCharset(int channelNo);
    static void SetChannelCharset(int channelNo, const QString& name);
    // The [Hardware] settings a driver source reads, appended to its port text, and the
    // channels' character sets as Charset1..Charset4.
    QList<QPair<QString, QString>> DriverOptions() const;
    void SetCommPort(const QString& name);
    bool SetRomFile(const QString& path);
    // Why SetRomFile would refuse the path, or empty.
    static QString RomFileProblem(const QString& path);
    // Seconds: 0 for a box that stays (stored as -1).
    int GetShowErrorTimeout() const;
    void SetShowErrorTimeout(int seconds);
    void SetShowSendError(bool show);
    void SetConnectionPrompt(bool prompt);
    void SetOndraProtocol(int value);
    // Takes effect when the gateway client is made again; persisted by SaveSettings.
    void SetType(int value) { m_settings.Type = value; }
    // Thread-safe: the gateway's connection threads take ids too.
    int NextGatewayMsgId();
    // Both give the number of messages deleted (0 when the user said No).
    int DeleteOldMessages(bool ask);
    int DeleteMessagesOlderThan(bool ask, TDateTime cutOff);

    // The paging gateway: carriers, codec and client (the client may be null before Load).
    TOndraCarriers& Carriers() const { return *m_carriers; }
    TOndraProtocol4& GatewayProtocol() const { return *m_gatewayProtocol; }
    TOndraServer4* GatewayClient() const { return m_gatewayClient.get(); }
    // Frees the client and makes a new one (TCP: there is no local transport here) with the
    // system's handlers on its events.
    void CreateGatewayClient();
    // Connects when a kind is enabled, or when asked and the user agrees. Raises EVelNoObject
    // without a client.
    void StartGatewayClient(bool ask);
    // Logs out and disconnects.
    void StopGatewayClient();
    bool IsGatewayConnected() const;
    bool GatewayEmailEnabled() const;
    QString GatewayStatusText() const;
    int GatewayState() const { return m_gatewayState; }
    // The carrier of that id and type, or a default one, by the carriers' rules; warns when
    // report is set.
    TOndraCarrier* FindCarrier(int type, int carrierId, bool report);

    // Hardware commands (refused while receiving) and the ROM upload.
    // Stopped, through a connection of its own; a running dongle source is retuned live.
    void ApplyHardware(const TVelChannel& channel);
    // True while a dongle source runs: Apply then retunes it without a restart.
    bool RetunesLive() const;
    void SetHardwareAll();
    void UploadRom(const QString& path);

    // TPipelineHost
    int RunState() const override { return m_runState.load(); }
    int ChannelBufferSize() const override;
    void PostToWindow(std::unique_ptr<TCreditedEvent> event) override;

    // TReceiverSink: the driver's callbacks, on the device thread (any thread may call them).
    // True when the page was accepted into the "Main" buffer.
    bool OnDevicePage(int channelCode, int capcode, int level, int baudRate,
                      const QString& capcodeId, const QString& protocolId,
                      const QString& text) override;
    void OnDeviceStatus(bool show, const QString& text) override;
    void PostDeviceStatus(bool show, const QString& text, bool meter);
    void LogLevel(const QString& entry); // a channel's level, in the device log and as a status

Q_SIGNALS:
    // A gateway status text, as the connection prompt and settings dialog list them.
    void GatewayStatus(const QString& text);
    void GatewayStateChanged(int state, const QString& text);
    // The carrier list was loaded from the server (the settings dialog shows it again).
    void CarriersLoaded();
    // The outcome of one message sent through the gateway (kind 1 page, 2 SMS, 3 e-mail).
    void GatewayResult(int kind, bool success, const QString& text);
    // A connection or delivery outcome of the MQTT publisher or the webhook sender.
    void IntegrationStatus(bool success, const QString& text);

private:
    void ReportCutPages(const QString& source, qint64 count);
    // Every channel's protocol and frequency to the running driver.
    void SendChannelSettings(TDllThread& thread);
    void HookGatewayClient();
    void OnGatewayCarriers(bool success, const QString& text);
    void SetGatewayState(int state, const QString& text);
    // The callback takes no more pages; one waiting for room returns without it.
    void CloseIntake();
    void StopPipeline();
    void OnDeleteTimer();

    TSystemSettings m_settings;
    std::atomic<int> m_runState{rsStopped};
    std::unique_ptr<TDataAccess> m_dataAccess;
    std::unique_ptr<TDemoMsg> m_demo;
    std::unique_ptr<TVelProtocols> m_protocols;
    std::unique_ptr<TVelFilters> m_filters;
    std::unique_ptr<TVelUsers> m_users;
    std::unique_ptr<TVelLogin> m_login;
    std::unique_ptr<TVelChannels> m_channels;
    std::unique_ptr<TVelEmail> m_emailSender;
    std::unique_ptr<TVelReports> m_reports;
    // Mails the reports' files through the sender.
    std::unique_ptr<TReportEmail> m_reportEmail;
    std::unique_ptr<TOndraProtocol4> m_gatewayProtocol;
    std::unique_ptr<TOndraCarriers> m_carriers;
    std::unique_ptr<TOndraServer4> m_gatewayClient;
    std::unique_ptr<TMqttPublisher> m_mqtt;
    std::unique_ptr<TWebhookSender> m_webhook;
    int m_gatewayState = 0;
    std::unique_ptr<TAlertLog> m_alertLog;
    std::unique_ptr<TOndraLog> m_gatewayLog;
    std::unique_ptr<TEmailLog> m_emailLog;
    std::unique_ptr<TLogDevice> m_deviceLog;
    QStringList m_comPorts;
    QString m_hostName;
    QString m_hostAddress;
    bool m_sslAvailable = false;
    QTimer m_deleteTimer;

    // Shared with the callback, which may still be inside Put when Stop lets go of it.
    std::shared_ptr<TMessageBuffer> m_mainBuffer;
    std::mutex m_intakeLock;
    std::shared_ptr<TMessageBuffer>
        m_intake; // the buffer the callback puts into; null when stopped
    std::shared_ptr<TIntakeBudget> m_intakeBudget; // of the run; with m_intake
    std::unique_ptr<TVelDistributor> m_distributor;
    TRepeatFilter m_repeatFilter; // used by the distributor thread while it runs
    std::unique_ptr<TDllThread> m_deviceThread;
    std::shared_ptr<TPostCredits> m_credits;
    std::shared_mutex m_targetLock; // shared while posting, exclusive while the target changes
    QObject* m_eventTarget = nullptr;
    std::atomic<qint64> m_acceptedPages{0};
    TPageCut m_pageCut;
    TLevelLog m_levelLog; // on the driver's thread while it runs
    // What IsIntakeAlive saw at its previous call.
    qint64 m_watchedTaken = 0;
    int m_watchedBacklog = 0;
    bool m_stopping = false;
    std::mutex m_msgIdLock;
    int m_msgId = 0;
    std::atomic<int> m_gatewayVersion{18}; // OndraProtocol, for the gateway's threads
};

} // namespace tarvex
