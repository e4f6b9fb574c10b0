/*
 * Builds and owns the program's parts around one database and runs the receiving pipeline. Start
 * makes a main buffer, a distributor and a driver thread. The driver's callbacks OnDevicePage and
 * OnDeviceStatus feed the pipeline from that thread. Results reach the user-interface thread as
 * credited events posted to the event target. Stop closes the intake before draining the pipeline
 * stage by stage, so accepted pages are still delivered. Settings are read into m_settings by
 * LoadSettings and written by SaveSettings, or by setters that each write their one key when the
 * value changes.
 */
#include "system/velsystem.h"

#include "core/exceptions.h"
#include "core/messageboxes.h"
#include "core/textutils.h"
#include "filtering/alarm.h"
#include "filtering/filter.h"
#include "intake/channellevel.h"
#include "intake/demomsg.h"
#include "intake/distributor.h"
#include "intake/events.h"
#include "intake/intakebudget.h"
#include "intake/protocols.h"
#include "logs/alertlog.h"
#include "logs/emaillog.h"
#include "logs/logdevice.h"
#include "logs/ondralog.h"
#include "notify/carriers.h"
#include "notify/email.h"
#include "notify/integrationsettings.h"
#include "notify/mqttpublisher.h"
#include "notify/ondraprotocol.h"
#include "notify/ondratcp.h"
#include "notify/webhooksender.h"
#include "reports/report.h"
#include "store/dataaccess.h"
#include "store/folders.h"
#include "store/settingsfile.h"
#include "system/reportemail.h"
#include "system/startup.h"
#include "users/login.h"
#include "users/user.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QHostInfo>
#include <QLocale>
#include <QNetworkInterface>
#include <QSerialPortInfo>
#include <QThread>
#include <curl/curl.h>

namespace tarvex {

namespace {

// Read through Instance; the destructor clears it only while it still holds that system.
std::atomic<TVelSystem*> g_instance{nullptr};

const QString kMessages = QStringLiteral("Messages");
const QString kHardware = QStringLiteral("Hardware");
const QString kFiles = QStringLiteral("Files");
const QString kMainForm = QStringLiteral("MainForm");
const QString kDisplay = QStringLiteral("Display");
const QString kOndra = QStringLiteral("OndraServer");
const QString kCsv = QStringLiteral("CSVFile");
// Events that may wait for the window at once. Qt hands the window every event waiting when
// it looks, before it sees a stop: this many long pages still take well under a second.
constexpr int kWindowCredits = 1000;

// Indexed like DefaultColours: LoadSettings pairs each key with the default at the same index, and
// SaveSettings writes them back in this order.
const char* const kColourKeys[6] = {"DefaultCapColour",     "DefaultTextColour",
                                    "DefaultCapFontColour", "DefaultTextFontColour",
                                    "DefaultComboColour",   "DefaultComboFontColour"};

// Gives the first non-loopback IPv4 address in the order Qt lists them, or the loopback text when
// there is none. The gateway client and its login get this as the host address.
QString FirstIpv4Address()
{
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
            return address.toString();
    }
    return QStringLiteral("127.0.0.1");
}

} // namespace

TVelSystem* TVelSystem::Instance()
{
    return g_instance.load();
}

// The database object comes first, on the configured path: the filters, users, channels and
// reports below are given its pointer. The channels also get this object, and the report mailer
// joins the sender and the reports, so both must exist before it.
TVelSystem::TVelSystem()
    : m_dataAccess(std::make_unique<TDataAccess>(ConfiguredDatabasePath())),
      m_credits(std::make_shared<TPostCredits>(kWindowCredits)),
      m_pageCut([this](const QString& source, qint64 count) { ReportCutPages(source, count); })
{
    CreateFolders();
    // Every stored page names the station that received it.
    m_dataAccess->SetStation(StationName(TDataAccess::Settings()));
    m_demo = std::make_unique<TDemoMsg>();
    m_protocols = std::make_unique<TVelProtocols>();
    m_filters = std::make_unique<TVelFilters>(m_dataAccess.get());
    // New filters follow the colours as set now, saved or not.
    m_filters->SetDefaultColourSource([this](int index) { return GetDefaultColour(index); });
    m_users = std::make_unique<TVelUsers>(m_dataAccess.get());
    m_login = std::make_unique<TVelLogin>(*m_users);
    m_channels = std::make_unique<TVelChannels>(m_filters.get(), m_dataAccess.get(),
                                                m_protocols.get(), this);
    // Whether the curl library in use has SSL decides what the e-mail sender is told it may use.
    const curl_version_info_data* curl = curl_version_info(CURLVERSION_NOW);
    m_sslAvailable = curl && (curl->features & CURL_VERSION_SSL);
    m_emailSender = std::make_unique<TVelEmail>(m_sslAvailable);
    m_reports = std::make_unique<TVelReports>(m_dataAccess.get());
    m_reports->SetCsvDelimiterSource([this] { return CsvDelimiter(); });
    m_reports->SetDefaultColourSource([this](int index) { return GetDefaultColour(index); });
    m_reportEmail = std::make_unique<TReportEmail>(*m_emailSender, *m_reports);
    m_alertLog = std::make_unique<TAlertLog>();
    m_gatewayLog = std::make_unique<TOndraLog>();
    m_emailLog = std::make_unique<TEmailLog>();
    m_emailSender->SetLog(m_emailLog.get());
    m_deviceLog = std::make_unique<TLogDevice>();
    // Message ids and the protocol version are read through these lambdas at each use, so a
    // version set later by SetOndraProtocol applies without rebuilding the protocol.
    m_gatewayProtocol = std::make_unique<TOndraProtocol4>(
        [this] { return NextGatewayMsgId(); }, [this] { return m_gatewayVersion.load(); });
    m_carriers = std::make_unique<TOndraCarriers>();
    m_hostName = QHostInfo::localHostName();
    m_hostAddress = FirstIpv4Address();
    // Ticks every hour; OnDeleteTimer itself decides whether the hour is one to delete in.
    m_deleteTimer.setInterval(3600000);
    connect(&m_deleteTimer, &QTimer::timeout, this, &TVelSystem::OnDeleteTimer);
    // Published only after every part above exists.
    g_instance.store(this);
    SetReceiverSink(this);
}

TVelSystem::~TVelSystem()
{
    // Stop first: the pipeline uses the filters, protocols and generator freed below.
    Stop();
    m_deleteTimer.stop();
    SetReceiverSink(nullptr);
    // Report runs read the database on their own threads: cancelled and waited for first.
    m_reportEmail.reset();
    // The mailer goes before the reports and the sender it joins, since its destructor unhooks
    // itself from both.
    m_reports.reset();
    StopIntegrations();
    StopGatewayClient();
    m_gatewayClient.reset();
    m_carriers.reset();
    m_gatewayProtocol.reset();
    m_channels.reset();
    m_emailSender.reset();
    m_login.reset();
    m_users.reset();
    m_filters.reset();
    m_protocols.reset();
    m_demo.reset();
    m_deviceLog.reset();
    m_emailLog.reset();
    m_gatewayLog.reset();
    m_alertLog.reset();
    m_dataAccess.reset();
    TVelSystem* self = this;
    // Cleared only when it still points here, so a system registered later stays published.
    g_instance.compare_exchange_strong(self, nullptr);
}

// Order matters here. The database must be connected before protocols, filters, users and channels
// load from it, and the channels load after the filters and protocols they use. A failed
// connection throws. A failed hardware setting is only shown, and a busy database only skips the
// deletion of old pages.
void TVelSystem::Load(const TProgress& progress)
{
    LoadSettings();
    if (progress)
        progress(QStringLiteral("Checking communication ports"));
    m_comPorts.clear();
    // Ports known to Qt by system path, sorted as plain text, so COM10 comes before COM2.
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts())
        m_comPorts << port.systemLocation();
    m_comPorts.sort();
    // A connection made earlier is reused; only when none is open is one tried, and its failure
    // stops the load.
    if (!m_dataAccess->IsConnected() && !m_dataAccess->Connect())
        throw EVelException(
            QStringLiteral("Cannot open database file \"%1\".").arg(m_dataAccess->DatabasePath()));
    m_protocols->Load(progress);
    m_filters->Load(progress);
    m_users->Load(progress);
    m_login->SelectFirstUser();
    m_channels->Load(progress);
    if (m_settings.SetAllChannels) {
        if (progress)
            progress(QStringLiteral("Setting Hardware..."));
        try {
            SetHardwareAll();
        } catch (const EVelException& e) {
            MessageBoxes().Error(e.Message());
        }
    }
    m_reports->Load(progress);
    if (progress)
        progress(QStringLiteral("Setting Ondra Server..."));
    m_carriers->LoadFromFile();
    CreateGatewayClient();
    StartIntegrations();
    if (m_settings.MsgAutoDelete) {
        // Pages disappear here: say how many, and which setting does it.
        QString report;
        try {
            report = QStringLiteral("Deleted %1 stored pages older than %2 days (MsgAutoDelete "
                                    "in section [Messages])")
                         .arg(DeleteOldMessages(false))
                         .arg(m_settings.MsgDeleteInterval);
        } catch (const EVelDatabaseBusy& e) {
            // Another program's lock must not stop the start; the hourly check tries again.
            report = QStringLiteral("Old pages not deleted: %1").arg(e.Message());
        }
        if (progress)
            progress(report);
    }
    // The hourly deletion starts only once everything else has loaded.
    m_deleteTimer.start();
}

QString TVelSystem::ChannelCharset(int channelNo)
{
    // Reads section Channel<n>, key Charset, with ascii as the default; the value is trimmed and
    // lower-cased, so " UTF-8 " reads as "utf-8".
    return TDataAccess::Settings()
        .ReadString(QStringLiteral("Channel%1").arg(channelNo), QStringLiteral("Charset"),
                    QStringLiteral("ascii"))
        .trimmed()
        .toLower();
}

void TVelSystem::SetChannelCharset(int channelNo, const QString& name)
{
    TDataAccess::WriteString(QStringLiteral("Channel%1").arg(channelNo), QStringLiteral("Charset"),
                             name);
}

QList<QPair<QString, QString>> TVelSystem::DriverOptions() const
{
    // Read when the receiver starts, so that a changed key takes effect with the next start.
    const TSettingsFile ini = TDataAccess::Settings();
    QList<QPair<QString, QString>> options;
    for (const char* key : {"AudioRate", "AudioChannel"}) {
        const QString name = QString::fromLatin1(key);
        options.append({name, ini.ReadString(kHardware, name, QString()).trimmed()});
    }
    // A dongle's numbers are checked against their editor's ranges; one not given is left to
    // the driver's default.
    const std::pair<TSettingLimit, int> dongle[] = {{SettingLimits::SdrSampleRate, 2048000},
                                                    {SettingLimits::SdrCenter, 0},
                                                    {SettingLimits::SdrGain, -1},
                                                    {SettingLimits::SdrPpm, 0}};
    // A key left empty or absent goes to the driver as an empty value; a given one goes as the
    // number ReadInteger makes of it with that limit and fallback.
    for (const auto& [limit, fallback] : dongle) {
        const QString name = QString::fromLatin1(limit.Key);
        const QString text = ini.ReadString(kHardware, name, QString()).trimmed();
        options.append({name, text.isEmpty()
                                  ? text
                                  : QString::number(ini.ReadInteger(kHardware, limit, fallback))});
    }
    // The character set of each channel's alphanumeric pages, for the driver's own decoder.
    for (int channel = 1; channel <= TVelChannels::MaxChannels; ++channel)
        options.append({QStringLiteral("Charset%1").arg(channel), ChannelCharset(channel)});
    return options;
}

// Filters are replaced under their write lock. Then each channel's alarms are cleared and reloaded
// under its alarms lock while the channel list is write-locked. Alarms restart and integrations
// are replaced only after those locks are released.
void TVelSystem::Reload(const TProgress& progress)
{
    LoadSettings();
    {
        // The channel threads match under the shared lock: they wait for the new filters.
        TWriteLock lock(*m_filters);
        m_filters->Clear();
        m_filters->Load(progress);
    }
    {
        TWriteLock lock(*m_channels);
        for (int i = 0; i < m_channels->Count(); ++i) {
            TVelChannel* channel = m_channels->Channel(i);
            TWriteLock alarmsLock(channel->Alarms());
            channel->Alarms().Clear();
            channel->Load();
        }
        m_channels->Load(progress); // channels added since
    }
    m_channels->RestartAllAlarms();
    StartIntegrations();
    // Starting and stopping wait for the channel's thread, which needs the shared lock.
    if (m_runState == rsStopped)
        return;
    // Only in a run: channels switched on but not running are started, and running ones switched
    // off are stopped, each outside the channel lock.
    for (int i = 0; i < m_channels->Count(); ++i) {
        TVelChannel* channel = m_channels->Channel(i);
        if (channel->IsOn() && !channel->IsRunning())
            channel->Start();
        else if (!channel->IsOn() && channel->IsRunning())
            channel->Stop();
    }
}

// Meant to be called repeatedly: each call compares with the figures kept by the previous one.
// Example: a call seeing backlog 5 with 100 taken, followed by one seeing backlog 7 and still 100
// taken, reports the intake stuck. When stopped or not fully built it reports alive.
bool TVelSystem::IsIntakeAlive()
{
    if (m_runState == rsStopped || !m_mainBuffer || !m_distributor || !m_deviceThread)
        return true;
    const qint64 taken = m_distributor->Taken();
    const int backlog = m_mainBuffer->Count();
    const bool stuck = m_watchedBacklog > 0 && backlog > 0 && taken == m_watchedTaken;
    m_watchedTaken = taken;
    m_watchedBacklog = backlog;
    // The demo generator ends by itself when it has nothing to replay; the receiver's never.
    const bool sourceGone = m_runState == rsReceiver && m_deviceThread->IsFinished();
    return !stuck && !sourceGone && !m_distributor->IsFinished();
}

namespace {

// Keeps a running sender whose settings are unchanged; otherwise stops it and starts one with
// the new settings (none when disabled), which sends first what the old one had not delivered.
template <class TSender, class TSettings>
void Replace(std::unique_ptr<TSender>& sender, const TSettings& settings, bool wanted,
             const TIntegrationSender::TStatusHandler& status)
{
    if (sender && wanted && sender->Settings() == settings)
        return;
    std::deque<TIntegrationRecord> unsent;
    if (sender) {
        // Records the old sender had not delivered move to the new one; when no sender is wanted
        // any more they go with this local list.
        unsent = sender->TakeUnsent();
        sender.reset();
    }
    if (!wanted)
        return;
    sender = std::make_unique<TSender>(settings);
    sender->SetStatusHandler(status);
    sender->Adopt(std::move(unsent));
    sender->Start();
}

} // namespace

void TVelSystem::StartIntegrations()
{
    // The MQTT and webhook settings are read afresh each time; a sender whose settings compare
    // equal keeps running.
    TSettingsFile ini = TDataAccess::Settings();
    // Outcomes arrive on the senders' threads: handed to the user-interface thread as events.
    const auto status = [this](bool success, const QString& text) {
        QMetaObject::invokeMethod(
            this, [this, success, text] { Q_EMIT IntegrationStatus(success, text); },
            Qt::QueuedConnection);
    };
    TMqttSettings mqtt;
    mqtt.Load(ini);
    Replace(m_mqtt, mqtt, mqtt.Enabled, status);
    TWebhookSettings webhook;
    webhook.Load(ini);
    // A webhook is only wanted when it is enabled and has a URL.
    Replace(m_webhook, webhook, webhook.Enabled && !webhook.Url.isEmpty(), status);
}

void TVelSystem::StopIntegrations()
{
    m_mqtt.reset();
    m_webhook.reset();
}

void TVelSystem::LoadSettings()
{
    // Each key has a default; keys with a SettingLimits entry are read within that limit. The
    // repeat filter's window, the gateway protocol version and the demo generator's baud rate take
    // their new values at once.
    const TSettingsFile ini = TDataAccess::Settings();
    TSystemSettings& s = m_settings;
    s.BufferSize = ini.ReadInteger(kMessages, SettingLimits::BufferSize, 1000);
    s.ChBufferSize = ini.ReadInteger(kMessages, SettingLimits::ChBufferSize, 1000);
    s.DisplayMsgNo = ini.ReadInteger(kMessages, SettingLimits::DisplayMsgNo, 1000);
    s.MsgAutoDelete = ini.ReadBool(kMessages, QStringLiteral("MsgAutoDelete"), true);
    s.MsgDeleteInterval = ini.ReadInteger(kMessages, SettingLimits::MsgDeleteInterval, 60);
    s.DuplicateSeconds = ini.ReadInteger(kMessages, SettingLimits::DuplicateSeconds, 30);
    m_repeatFilter.SetWindowSeconds(s.DuplicateSeconds);
    s.MsgLastDeleted = ini.ReadDateTime(kMessages, QStringLiteral("MsgLastDeleted"), 0);
    s.CommPort = ini.ReadString(kHardware, QStringLiteral("CommPort"), QStringLiteral("COM1"));
    s.BaudRate = ini.ReadInteger(kHardware, QStringLiteral("BaudRate"), 57600);
    s.Autostart = ini.ReadBool(kHardware, QStringLiteral("Autostart"), false);
    s.SetAllChannels = ini.ReadBool(kHardware, QStringLiteral("SetAllChannels"), false);
    s.KrxConnection = ini.ReadInteger(kHardware, QStringLiteral("KrxConnection"), 0);
    s.RomFile = ini.ReadString(kFiles, QStringLiteral("RomFile"), QString());
    s.Authentication = ini.ReadBool(kMainForm, QStringLiteral("Authentication"), true);
    s.MsgFillColour = ini.ReadInteger(kMainForm, QStringLiteral("MsgFillColour"), 0xF0FBFF);
    s.MsgFontColour = ini.ReadInteger(kMainForm, QStringLiteral("MsgFontColour"), 0);
    s.MsgSelectColour = ini.ReadInteger(kMainForm, QStringLiteral("MsgSelectColour"), 255);
    s.MsgFontSize = ini.ReadInteger(kMainForm, SettingLimits::MsgFontSize, 10);
    s.MsgFontName =
        ini.ReadString(kMainForm, QStringLiteral("MsgFontName"), QStringLiteral("Tahoma"));
    // Any style above 0 counts as bold; SaveSettings writes it back as 1 or 0.
    s.MsgFontBold = ini.ReadInteger(kMainForm, QStringLiteral("MsgFontStyle"), 1) > 0;
    s.FormTitle = ini.ReadString(kMainForm, QStringLiteral("FormTitle"), QString());
    const int defaults[6] = {0xFFFF80, 0x80FFFF, 255, 0xFF0000, 0x80FF80, 255};
    for (int i = 0; i < 6; ++i)
        s.DefaultColours[i] =
            ini.ReadInteger(kDisplay, QString::fromLatin1(kColourKeys[i]), defaults[i]);
    s.Type = ini.ReadInteger(kOndra, QStringLiteral("Type"), 0);
    s.OndraTestTimeout = ini.ReadInteger(kOndra, SettingLimits::OndraTestTimeout, 75);
    s.ConnectionPrompt = ini.ReadBool(kOndra, QStringLiteral("ConnectionPrompt"), true);
    s.ShowSendError = ini.ReadBool(kOndra, QStringLiteral("ShowSendError"), false);
    s.ShowErrorTimeout = ini.ReadInteger(kOndra, SettingLimits::ShowErrorTimeout, 0);
    s.OndraProtocol = ini.ReadInteger(kOndra, QStringLiteral("OndraProtocol"), 18);
    m_gatewayVersion.store(s.OndraProtocol);
    s.FieldDelimitIdx = ini.ReadInteger(kCsv, SettingLimits::FieldDelimitIdx, 1);
    s.FieldDelimit = ini.ReadString(kCsv, QStringLiteral("FieldDelimit"), QStringLiteral("#"));
    {
        // Under the same lock as NextGatewayMsgId, so a reload never falls between a step of the
        // id and its write.
        std::lock_guard guard(m_msgIdLock);
        m_msgId = ini.ReadInteger(kOndra, QStringLiteral("MsgId"), 0);
    }
    m_demo->SetBaudRate(s.BaudRate);
}

void TVelSystem::SaveSettings()
{
    // ShowSendError, ConnectionPrompt, OndraProtocol, ShowErrorTimeout and MsgId are not written
    // here: their setters, and NextGatewayMsgId for MsgId, write them as they change.
    const TSystemSettings& s = m_settings;
    m_repeatFilter.SetWindowSeconds(s.DuplicateSeconds); // takes effect at once
    const auto b = [](bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); };
    const auto n = [](int value) { return QString::number(value); };
    TDataAccess::WriteSection(
        kMessages, {{QStringLiteral("BufferSize"), n(s.BufferSize)},
                    {QStringLiteral("ChBufferSize"), n(s.ChBufferSize)},
                    {QStringLiteral("DisplayMsgNo"), n(s.DisplayMsgNo)},
                    {QStringLiteral("MsgAutoDelete"), b(s.MsgAutoDelete)},
                    {QStringLiteral("MsgDeleteInterval"), n(s.MsgDeleteInterval)},
                    {QStringLiteral("DuplicateSeconds"), n(s.DuplicateSeconds)},
                    {QStringLiteral("MsgLastDeleted"), VelDateTimeToIso(s.MsgLastDeleted)}});
    TDataAccess::WriteSection(kHardware, {{QStringLiteral("CommPort"), s.CommPort},
                                          {QStringLiteral("BaudRate"), n(s.BaudRate)}});
    TDataAccess::WriteString(kFiles, QStringLiteral("RomFile"), s.RomFile);
    TDataAccess::WriteBool(kMainForm, QStringLiteral("Authentication"), s.Authentication);
    TDataAccess::WriteSection(kHardware, {{QStringLiteral("Autostart"), b(s.Autostart)},
                                          {QStringLiteral("SetAllChannels"), b(s.SetAllChannels)}});
    TDataAccess::WriteSection(kMainForm, {{QStringLiteral("MsgFillColour"), n(s.MsgFillColour)},
                                          {QStringLiteral("MsgFontColour"), n(s.MsgFontColour)},
                                          {QStringLiteral("MsgSelectColour"), n(s.MsgSelectColour)},
                                          {QStringLiteral("MsgFontSize"), n(s.MsgFontSize)},
                                          {QStringLiteral("MsgFontName"), s.MsgFontName},
                                          {QStringLiteral("MsgFontStyle"), b(s.MsgFontBold)},
                                          {QStringLiteral("FormTitle"), s.FormTitle}});
    TKeyValues colours;
    for (int i : {0, 1, 2, 3, 4, 5})
        colours.append({QString::fromLatin1(kColourKeys[i]), n(s.DefaultColours[i])});
    TDataAccess::WriteSection(kDisplay, colours);
    TDataAccess::WriteSection(kOndra,
                              {{QStringLiteral("Type"), n(s.Type)},
                               {QStringLiteral("OndraTestTimeout"), n(s.OndraTestTimeout)}});
    TDataAccess::WriteSection(kCsv, {{QStringLiteral("FieldDelimitIdx"), n(s.FieldDelimitIdx)},
                                     {QStringLiteral("FieldDelimit"), s.FieldDelimit}});
}

// A buffer of capacity c holds c - 1 pages: capacity 1 would hold none and block for good.
// Zero (and a negative value) gives the default capacity.
static int BufferCapacity(int setting)
{
    // For example, 1000 stays 1000 and holds 999 pages, 1 becomes 2, and -5 becomes 0.
    return setting == 1 ? 2 : std::max(setting, 0);
}

int TVelSystem::ChannelBufferSize() const
{
    return BufferCapacity(m_settings.ChBufferSize);
}

int TVelSystem::Start(int mode)
{
    // Nothing starts while a run or a stop is under way; the current state is returned. Mode 1
    // runs the demo generator, any other value the receiver.
    if (m_runState != rsStopped || m_stopping)
        return m_runState;
    const bool demo = mode == 1;
    m_runState = demo ? rsDemo : rsReceiver;
    try {
        m_mainBuffer =
            std::make_shared<TMessageBuffer>(BufferCapacity(m_settings.BufferSize),
                                             QStringLiteral("Main"), TMessageBuffer::NoTimeout);
        m_repeatFilter.SetWindowSeconds(m_settings.DuplicateSeconds);
        m_distributor =
            std::make_unique<TVelDistributor>(*m_mainBuffer, *m_channels, &m_repeatFilter);
        {
            // The intake is published only once both the buffer and the budget exist, so a
            // callback sees both or neither.
            std::lock_guard guard(m_intakeLock);
            m_intake = m_mainBuffer;
            m_intakeBudget = std::make_shared<TIntakeBudget>();
        }
        m_demo->SetBaudRate(m_settings.BaudRate);
        m_levelLog = TLevelLog(); // each run logs its first reports at once
        m_deviceThread = std::make_unique<TDllThread>(
            TDllThread::DriverPort(m_settings.CommPort, DriverOptions()), demo, m_settings.BaudRate,
            m_demo.get());
        // The source is resumed before the channels and the distributor start; what it delivers
        // meanwhile waits in the main buffer.
        m_deviceThread->Resume();
        m_channels->StartAll();
        m_distributor->Start();
    } catch (const std::exception& e) {
        // On any exception, everything built so far is undone in pipeline order and the state goes
        // back to stopped before the error is shown.
        m_runState = rsStopped;
        CloseIntake();
        if (m_deviceThread) {
            m_deviceThread->Stop();
            m_deviceThread->Wait();
            m_deviceThread.reset();
        }
        if (m_mainBuffer)
            m_mainBuffer->Shutdown();
        m_channels->StopAll();
        if (m_distributor)
            m_distributor->Wait();
        m_distributor.reset();
        m_mainBuffer.reset();
        // An exception of the program's own type carries its message text; any other gives what()
        // in the local 8-bit encoding.
        const auto* own = dynamic_cast<const EVelException*>(&e);
        MessageBoxes().Error(own ? own->Message() : QString::fromLocal8Bit(e.what()));
    }
    return m_runState;
}

int TVelSystem::Stop()
{
    const int state = m_runState;
    if (state != rsReceiver && state != rsDemo)
        return state;
    // Keeps Start from beginning a new run while the pipeline drains and the posted events are
    // handled.
    m_stopping = true;
    m_runState = rsStopped; // the callback takes no more pages from here on
    CloseIntake();
    StopPipeline();
    m_pageCut.Flush(); // the cuts of the last minute are told too
    m_stopping = false;
    return m_runState;
}

void TVelSystem::CloseIntake()
{
    // The buffer and budget are dropped under the lock; a callback that copied them earlier keeps
    // its own references.
    std::lock_guard guard(m_intakeLock);
    m_intake.reset();
    // A callback waiting for room gives up its page: it was never accepted.
    if (m_intakeBudget)
        m_intakeBudget->Cancel();
    m_intakeBudget.reset();
}

void TVelSystem::StopPipeline()
{
    // The source first, then every buffer drains in the order of the pipeline, so each page
    // that was accepted reaches the window (the waits keep its events flowing).
    if (m_deviceThread) {
        m_deviceThread->Stop();
        m_deviceThread->Wait();
        m_deviceThread.reset();
    }
    // The driver's last reports, with the pages counted to the end, reach the log too.
    for (const QString& entry : m_levelLog.Flush())
        LogLevel(entry);
    if (m_mainBuffer)
        m_mainBuffer->Close();
    if (m_distributor)
        m_distributor->Wait();
    // The channels stop only after the distributor has ended, so nothing is handed to them once
    // they stop.
    m_channels->StopAll();
    m_distributor.reset();
    m_mainBuffer.reset();
    // What the channel threads posted last is handled now, so Stop returns with every
    // accepted page stored. The second pass takes what the handler posted to itself on the
    // first (the reception's commit of the pages it stored), which Qt leaves for later.
    QObject* target = nullptr;
    {
        std::shared_lock guard(m_targetLock);
        target = m_eventTarget;
    }
    const QCoreApplication* app = QCoreApplication::instance();
    // Posted events are delivered here only on the application's thread; from any other thread
    // they are left to the event loop.
    if (target && app && QThread::currentThread() == app->thread()) {
        QCoreApplication::sendPostedEvents(target);
        QCoreApplication::sendPostedEvents(target);
    }
}

void TVelSystem::SetEventTarget(QObject* target)
{
    // Exclusive lock: PostToWindow and StopPipeline read the target under the shared lock, so a
    // target removed here gets no event posted after this returns.
    std::unique_lock guard(m_targetLock);
    m_eventTarget = target;
}

void TVelSystem::PostToWindow(std::unique_ptr<TCreditedEvent> event)
{
    event->DrawCredit(m_credits); // may wait a little: not under the lock
    event->Publish();
    std::shared_lock guard(m_targetLock);
    // With no target, the event is freed when its pointer goes out of scope.
    if (m_eventTarget)
        QCoreApplication::postEvent(m_eventTarget, event.release());
}

// Runs on the driver's thread. True only when the page was accepted into the main buffer. False
// when no run is on, the intake is closed, the budget wait was cancelled or the buffer refused the
// page. The buffer and budget are copied under the intake lock, so CloseIntake may reset them
// while this call still uses its copies.
bool TVelSystem::OnDevicePage(int channelCode, int capcode, int level, int baudRate,
                              const QString& capcodeId, const QString& protocolId,
                              const QString& text)
{
    const int state = m_runState;
    if (state != rsReceiver && state != rsDemo)
        return false;
    std::shared_ptr<TMessageBuffer> buffer;
    std::shared_ptr<TIntakeBudget> budget;
    {
        std::lock_guard guard(m_intakeLock);
        buffer = m_intake;
        budget = m_intakeBudget;
    }
    if (!buffer || !budget)
        return false;
    bool ok = false;
    // A protocol id that is not a decimal number, such as "x", counts as protocol 0; " 12 " is
    // read as 12.
    int protocol = protocolId.trimmed().toInt(&ok, 10);
    if (!ok)
        protocol = 0;
    QString bounded = text;
    m_pageCut.Cut(state == rsDemo ? QStringLiteral("demo generator") : QStringLiteral("receiver"),
                  bounded);
    auto message =
        std::make_unique<TVelMessage>(channelCode - 127, capcode, level, baudRate,
                                      m_protocols->FindName(protocol), capcodeId, bounded);
    message->TimeReceived = VelNow();
    // Storing is decided here, at reception, not by the run state when the page arrives.
    message->Store = state == rsReceiver || m_demo->DoSaveDemo();
    // Waits while the pages on their way hold too much text.
    message->Charge = budget->Take(message->MsgText);
    if (!message->Charge)
        return false;
    // Waits while the buffer is full; refused (and freed here) once Stop has closed it.
    if (!buffer->Put(message))
        return false;
    // Counted only after the buffer took the page.
    ++m_acceptedPages;
    return true;
}

// Called by the page cutter with a source and how many of its pages were cut. The text goes to the
// debug log and, when one exists, to the device log.
void TVelSystem::ReportCutPages(const QString& source, qint64 count)
{
    const QString text = QStringLiteral("%1 page(s) from the %2 were longer than %3 characters "
                                        "and were cut")
                             .arg(count)
                             .arg(source)
                             .arg(MaxPageLength);
    qWarning().noquote() << text;
    if (m_deviceLog)
        m_deviceLog->AddEntry(QStringLiteral("Page cut"), text, QString());
}

void TVelSystem::OnDeviceStatus(bool show, const QString& text)
{
    // A dongle source tunes its channels from the channel table: they go to it each time it
    // opens, whether or not the settings are sent at start-up. Callbacks may call Send.
    if (text.startsWith(QStringLiteral("Receiver ready on")) && m_deviceThread &&
        TDllThread::IsSdrPort(m_deviceThread->Port()))
        SendChannelSettings(*m_deviceThread);
    // The driver's level reports (every second per channel) feed the channel panels; once a
    // minute per channel they are the device log's record of what the receiver heard, and are
    // told as a status.
    if (TChannelLevel::FromStatus(text)) {
        // Posted as an unshown meter report. At most once a minute per channel the level log
        // returns an entry, which is also logged and told as a status.
        PostDeviceStatus(false, text, true);
        if (const std::optional<QString> entry = m_levelLog.Take(text, TLevelLog::TClock::now()))
            LogLevel(*entry);
        // Returning here keeps a level report from also going out as an ordinary status.
        return;
    }
    PostDeviceStatus(show, text, false);
}

void TVelSystem::PostDeviceStatus(bool show, const QString& text, bool meter)
{
    auto info = std::make_unique<TVelThreadInfo>();
    info->Text = text;
    info->Success = show;
    info->Meter = meter;
    // Posted either way: a box the user has to close must never hold up the driver's thread.
    PostToWindow(std::make_unique<TDeviceStatusEvent>(std::move(info)));
}

void TVelSystem::LogLevel(const QString& entry)
{
    if (m_deviceLog)
        m_deviceLog->AddEntry(QStringLiteral("Signal level"), entry, QString());
    // Each entry goes both to the device log and, as an unshown status, to the window.
    PostDeviceStatus(false, entry, false);
}

int TVelSystem::GetDefaultColour(int index) const
{
    // Indexes 0 to 5 follow kColourKeys; any other index gives 0xFFFFFF.
    return index >= 0 && index < 6 ? m_settings.DefaultColours[index] : 0xFFFFFF;
}

void TVelSystem::SetDefaultColour(int index, int value)
{
    // Out-of-range indexes are ignored; the change stays in memory until SaveSettings.
    if (index >= 0 && index < 6)
        m_settings.DefaultColours[index] = value;
}

QString TVelSystem::CsvDelimiter() const
{
    // Index 4 uses the user's own FieldDelimit text; an index outside 0 to 4 gives an empty
    // delimiter.
    switch (m_settings.FieldDelimitIdx) {
    case 0:
        // Locales that write decimal commas separate lists with semicolons.
        return QLocale::system().decimalPoint() == QStringLiteral(",") ? QStringLiteral(";")
                                                                       : QStringLiteral(",");
    case 1:
        return QStringLiteral(",");
    case 2:
        return QStringLiteral("\t");
    case 3:
        return QStringLiteral(";");
    case 4:
        return m_settings.FieldDelimit;
    default:
        return QString();
    }
}

void TVelSystem::SetCsvDelimiterIndex(int index)
{
    // This setter and the ones below write their one key only when the value changes, so repeated
    // calls leave the file alone.
    if (index == m_settings.FieldDelimitIdx)
        return;
    m_settings.FieldDelimitIdx = index;
    TDataAccess::WriteInteger(kCsv, QStringLiteral("FieldDelimitIdx"), index);
}

void TVelSystem::SetCsvDelimiter(const QString& delimiter)
{
    if (delimiter == m_settings.FieldDelimit)
        return;
    m_settings.FieldDelimit = delimiter;
    TDataAccess::WriteString(kCsv, QStringLiteral("FieldDelimit"), delimiter);
}

void TVelSystem::SetBaudRate(int value)
{
    if (value == m_settings.BaudRate)
        return;
    m_settings.BaudRate = value;
    TDataAccess::WriteInteger(kHardware, QStringLiteral("BaudRate"), value);
}

void TVelSystem::SetCommPort(const QString& name)
{
    // Device paths differ by letter case on Linux; "COM" names do not.
    const bool same = name.startsWith(QLatin1Char('/')) ? name == m_settings.CommPort
                                                        : SameTextAscii(name, m_settings.CommPort);
    // An empty name is ignored; "com1" counts as the same as "COM1" and is not written, while
    // "/dev/ttyusb0" differs from "/dev/ttyUSB0".
    if (name.isEmpty() || same)
        return;
    m_settings.CommPort = name;
    TDataAccess::WriteString(kHardware, QStringLiteral("CommPort"), name);
}

// Gives empty text when the path is usable, otherwise the first problem found: no name, a suffix
// other than rom in any letter case, or no file there.
QString TVelSystem::RomFileProblem(const QString& path)
{
    if (path.isEmpty())
        return QStringLiteral("ROM file name is missing");
    if (!SameTextAscii(QFileInfo(path).suffix(), QStringLiteral("rom")))
        return QStringLiteral("File \"%1\" is not ROM file").arg(path);
    if (!QFileInfo(path).isFile())
        return QStringLiteral("Could not find \"%1\" ROM file").arg(path);
    return QString();
}

bool TVelSystem::SetRomFile(const QString& path)
{
    const QString problem = RomFileProblem(path);
    if (!problem.isEmpty()) {
        MessageBoxes().Error(problem);
        return false;
    }
    // Kept in memory only; SaveSettings writes RomFile.
    m_settings.RomFile = path;
    return true;
}

int TVelSystem::GetShowErrorTimeout() const
{
    // Stored in milliseconds, with -1 for none: -1 reads as 0 seconds, 5000 as 5.
    return m_settings.ShowErrorTimeout == -1 ? 0 : m_settings.ShowErrorTimeout / 1000;
}

void TVelSystem::SetShowErrorTimeout(int seconds)
{
    // 0 seconds is stored as -1 and any other value as milliseconds, e.g. 5 as 5000.
    const int ms = seconds == 0 ? -1 : seconds * 1000;
    if (ms == m_settings.ShowErrorTimeout)
        return;
    m_settings.ShowErrorTimeout = ms;
    TDataAccess::WriteInteger(kOndra, QStringLiteral("ShowErrorTimeout"), ms);
}

void TVelSystem::SetShowSendError(bool show)
{
    if (show == m_settings.ShowSendError)
        return;
    m_settings.ShowSendError = show;
    TDataAccess::WriteBool(kOndra, QStringLiteral("ShowSendError"), show);
}

void TVelSystem::SetConnectionPrompt(bool prompt)
{
    if (prompt == m_settings.ConnectionPrompt)
        return;
    m_settings.ConnectionPrompt = prompt;
    TDataAccess::WriteBool(kOndra, QStringLiteral("ConnectionPrompt"), prompt);
}

void TVelSystem::SetOndraProtocol(int value)
{
    if (value == m_settings.OndraProtocol)
        return;
    m_settings.OndraProtocol = value;
    // The protocol reads the version through this atomic, so the change reaches it at once;
    // OnVersion calls this when the server names its version.
    m_gatewayVersion.store(value);
    TDataAccess::WriteInteger(kOndra, QStringLiteral("OndraProtocol"), value);
}

int TVelSystem::NextGatewayMsgId()
{
    // One lock over the step and the write: two threads never get the same id, and the file
    // never ends up holding an older id than one already given out.
    std::lock_guard guard(m_msgIdLock);
    // Counts 1, 2, ... and starts again at 1 once it reaches 0x7FFFFFFE, staying inside the int
    // range; each new id is written to the settings at once.
    m_msgId = m_msgId >= 0x7FFFFFFE ? 1 : m_msgId + 1;
    TDataAccess::WriteInteger(kOndra, QStringLiteral("MsgId"), m_msgId);
    return m_msgId;
}

void TVelSystem::CreateGatewayClient()
{
    // Any previous client is disconnected and freed before the new one is made; the handlers
    // belong to the client object, so they are set again.
    if (m_gatewayClient)
        m_gatewayClient->Disconnect();
    m_gatewayClient.reset();
    m_gatewayClient =
        std::make_unique<TOndraServerTcp4>(*m_gatewayProtocol, *m_gatewayLog, m_hostAddress);
    HookGatewayClient();
}

void TVelSystem::HookGatewayClient()
{
    TOndraServer4& client = *m_gatewayClient;
    const auto status = [this](const QString& text) { Q_EMIT GatewayStatus(text); };
    client.OnConnection = [this, status](int code, const QString& text) {
        status(text);
        // Connection codes 7 and 9 also open an information box; every code goes to the status
        // line and the gateway state.
        if (code == 7 || code == 9)
            MessageBoxes().Info(text);
        SetGatewayState(code, text);
    };
    client.OnConnectResult = [this](bool success, const QString& text) {
        if (!success)
            SetGatewayState(0, text);
    };
    client.OnLoginRequest = [this, status](int, const QString& text) {
        status(text);
        try {
            // A login request is answered with the account and password from the client's settings
            // and the host address.
            m_gatewayClient->Login(m_gatewayClient->Settings().OndraAccount, m_hostAddress,
                                   m_gatewayClient->Settings().OndraPassword);
        } catch (const EVelException& e) {
            // Without a login the server would only hold the connection open.
            status(e.Message());
            m_gatewayLog->AddEntry(QStringLiteral("Login Error"), e.Message(), QString());
            m_gatewayClient->SetForceClose(true);
            m_gatewayClient->Disconnect();
            SetGatewayState(0, e.Message());
            MessageBoxes().Error(e.Message());
        }
    };
    client.OnLoginResult = [this, status](int code, const QString& text, const QString&) {
        status(text);
        // Only result code 2 goes on to load the carriers; the loading mark stays set until
        // OnGatewayCarriers runs.
        if (code != 2)
            return;
        m_gatewayClient->LoadingCarriers = true;
        m_gatewayClient->LoadCarriers(m_carriers.get());
    };
    client.OnLoginFailure = [status](int, const QString& text) { status(text); };
    client.OnTcpError = [status](int, const QString& text) { status(text); };
    client.OnCarriers = [this](bool success, const QString& text) {
        OnGatewayCarriers(success, text);
    };
    client.OnVersion = [this](int version) { SetOndraProtocol(version); };
    client.OnPageResult = [this](bool success, const QString& text) {
        // GatewayResult's first number tells which handler reported: 1 for pages, 2 for SMS, 3 for
        // e-mail.
        Q_EMIT GatewayResult(1, success, text);
    };
    client.OnSmsResult = [this](bool success, const QString& text) {
        Q_EMIT GatewayResult(2, success, text);
    };
    client.OnEmailResult = [this](bool success, const QString& text) {
        Q_EMIT GatewayResult(3, success, text);
    };
}

// The loading mark is cleared either way. On success the carriers are saved, the carrier of the
// SMS type and then of the page type are checked, and the client is told it is ready only after
// both. A failure is only logged and reported.
void TVelSystem::OnGatewayCarriers(bool success, const QString& text)
{
    TOndraServer4& client = *m_gatewayClient;
    client.LoadingCarriers = false;
    if (!success) {
        m_gatewayLog->AddEntry(QStringLiteral("Loading Carriers Failed"), text, QString());
        Q_EMIT GatewayStatus(QStringLiteral("Loading Carriers Failed\r\n") + text);
        return;
    }
    m_carriers->SaveToFile();
    QStringList notes;
    for (const int type : {client.Settings().SmsType, client.Settings().PageType}) {
        QString note;
        const TOndraCarrier* carrier =
            m_carriers->ValidateCarrier(client.GetCarrierId(type), type, note);
        if (!carrier) {
            MessageBoxes().Error(note);
            continue;
        }
        client.SetCarrierId(type, carrier->carrierId);
        const int found = carrier->carrierType;
        // A carrier of type 2 or 5 sets the SMS type; any other type from 0 to 8 except 3 sets the
        // page type; the rest change neither.
        if (found == 2 || found == 5)
            client.SetSmsType(found);
        else if (found >= 0 && found < 9 && found != 3)
            client.SetPageType(found);
        if (!note.isEmpty())
            notes << note;
    }
    const QString texts = (QStringList{text} + notes).join(QStringLiteral("\r\n"));
    m_gatewayLog->AddEntry(QStringLiteral("Loading Carriers Success"), texts, QString());
    Q_EMIT GatewayStatus(QStringLiteral("Loading Carriers Success\r\n") + texts);
    Q_EMIT CarriersLoaded();
    client.SendClientReady();
}

void TVelSystem::SetGatewayState(int state, const QString& text)
{
    // Emits only on a change; StartGatewayClient and StopGatewayClient set the state directly.
    if (state == m_gatewayState)
        return;
    m_gatewayState = state;
    Q_EMIT GatewayStateChanged(state, text);
}

void TVelSystem::StartGatewayClient(bool ask)
{
    // Without a client this is a programming error and throws. When neither paging nor mobile is
    // enabled it goes on only with ask set and a Yes answer. State 0 is set without a signal, so
    // the next connection state is emitted.
    if (!m_gatewayClient)
        throw EVelNoObject(QStringLiteral("%1 programming error!%2TOndraServer object not created.")
                               .arg(QLatin1String(AppTitle), QStringLiteral("\r\n")));
    if (!m_gatewayClient->AnyEnabled()) {
        if (!ask ||
            MessageBoxes().Confirm(
                QStringLiteral("Neither \"Paging\" nor \"Mobile\" functionality is enabled.%1To "
                               "auto-start the server enable one or both of them.%1Do you want to "
                               "start the server anyway?")
                    .arg(QStringLiteral("\r\n"))) != TBoxAnswer::Yes)
            return;
    }
    m_gatewayState = 0;
    Q_EMIT GatewayStatus(QStringLiteral("Connecting to Ondra Server - %1 connection")
                             .arg(m_gatewayClient->TransportName()));
    m_gatewayClient->Connect();
}

void TVelSystem::StopGatewayClient()
{
    if (!m_gatewayClient)
        return;
    m_gatewayClient->SetLogoutOnDisconnect(true);
    m_gatewayClient->Disconnect();
    m_gatewayState = 0;
    // Unlike SetGatewayState, emits state 0 even when the state was already 0.
    Q_EMIT GatewayStateChanged(0, GatewayStatusText());
}

bool TVelSystem::IsGatewayConnected() const
{
    return m_gatewayClient && m_gatewayClient->Connected();
}

bool TVelSystem::GatewayEmailEnabled() const
{
    return m_gatewayClient && m_gatewayClient->IsEnabled(3);
}

QString TVelSystem::GatewayStatusText() const
{
    // Every client here is a TCP client, whatever Type says.
    const QString state =
        IsGatewayConnected() ? QStringLiteral("Connected") : QStringLiteral("NOT connected");
    return QStringLiteral("%1 to Ondra Server on %2")
        .arg(state, m_gatewayClient ? m_gatewayClient->Settings().IPAddress : QString());
}

TOndraCarrier* TVelSystem::FindCarrier(int type, int carrierId, bool report)
{
    // With no carriers loaded it returns null, warning only when report is set; otherwise it
    // returns ValidateCarrier's result, with that function's note shown as a warning on request.
    if (m_carriers->Count() == 0) {
        if (report)
            MessageBoxes().Warning(QStringLiteral("There are no carriers defined on Ondra Server"));
        return nullptr;
    }
    QString note;
    TOndraCarrier* carrier = m_carriers->ValidateCarrier(carrierId, type, note);
    if (report && !note.isEmpty())
        MessageBoxes().Warning(note);
    return carrier;
}

int TVelSystem::DeleteOldMessages(bool ask)
{
    const TDateTime today = VelDateOf(VelNow());
    // The cut-off is today's date less MsgDeleteInterval days, e.g. 60 days before today; a
    // negative interval puts it after today, and nothing is deleted.
    const TDateTime cutOff = today - m_settings.MsgDeleteInterval;
    return cutOff <= today ? DeleteMessagesOlderThan(ask, cutOff) : 0;
}

int TVelSystem::DeleteMessagesOlderThan(bool ask, TDateTime cutOff)
{
    // With ask, the user confirms the cut-off date shown in the long local format; a No deletes
    // nothing and returns 0.
    if (ask) {
        const QString date =
            QLocale::system().toString(ToQDateTime(cutOff).date(), QLocale::LongFormat);
        const QString text =
            QStringLiteral(
                "All messages older than %1- %2 %3will be deleted permanently.%4Delete anyway?")
                .arg(QStringLiteral("\r\n"), date, QStringLiteral("\r\n"), QStringLiteral("\r\n"));
        if (!ConfirmDelete(text))
            return 0;
    }
    const int deleted = m_dataAccess->DeleteMessagesBefore(VelDateOf(cutOff));
    // Changed in memory only, for SaveSettings to write.
    m_settings.MsgLastDeleted = VelDateOf(VelNow());
    return deleted;
}

void TVelSystem::OnDeleteTimer()
{
    const int hour = QTime::currentTime().hour();
    // Acts only when MsgAutoDelete is on and the local hour is 0 or 1.
    if (!m_settings.MsgAutoDelete || (hour != 0 && hour != 1))
        return;
    // Nothing may be thrown out of the event loop; a busy database is tried at the next tick.
    try {
        const int deleted = DeleteOldMessages(false);
        qInfo().noquote() << "Deleted" << deleted << "stored pages older than"
                          << m_settings.MsgDeleteInterval << "days";
    } catch (const EVelException& e) {
        qWarning().noquote() << "Old pages not deleted:" << e.Message();
    }
}

static QString HardwareCommand(char letter, qint64 value)
{
    // Builds the letter, the number and CR LF; for example, 'f' with 0 gives f0 followed by CR LF.
    return QStringLiteral("%1%2\r\n").arg(QLatin1Char(letter)).arg(value);
}

// The frequency a dongle source is given for a channel: none for a channel switched off, so
// that it takes no band and is not decoded.
static int SdrFrequency(const TVelChannel& channel)
{
    return channel.IsOn() ? channel.Frequency() : 0;
}

void TVelSystem::SendChannelSettings(TDllThread& thread)
{
    // Under the channel read lock, each channel gets its protocol id line and then its frequency
    // line; the code is the channel number plus 127.
    TReadLock lock(*m_channels);
    for (int i = 0; i < m_channels->Count(); ++i) {
        const TVelChannel* channel = m_channels->Channel(i);
        const int code = channel->ChannelNo() + 127;
        thread.Send(code, HardwareCommand('p', channel->ProtocolId()));
        thread.Send(code, HardwareCommand('f', SdrFrequency(*channel)));
    }
}

bool TVelSystem::RetunesLive() const
{
    // True only in a receiver run whose port is a dongle source; on any other port a change needs
    // the run stopped.
    return m_runState == rsReceiver && m_deviceThread &&
           TDllThread::IsSdrPort(m_deviceThread->Port());
}

void TVelSystem::ApplyHardware(const TVelChannel& channel)
{
    // A dongle retunes while it runs.
    if (RetunesLive()) {
        const int code = channel.ChannelNo() + 127;
        m_deviceThread->Send(code, HardwareCommand('p', channel.ProtocolId()));
        m_deviceThread->Send(code, HardwareCommand('f', SdrFrequency(channel)));
        return;
    }
    if (m_runState != rsStopped) {
        MessageBoxes().Warning(QStringLiteral("To set the hardware, you must stop \"%1\".")
                                   .arg(QString::fromLatin1(AppTitle)));
        return;
    }
    // When stopped, a direct connection on the configured port and baud rate sends the channel's
    // frequency whether the channel is switched on or not.
    TDeviceConnection connection(m_settings.CommPort, m_settings.BaudRate);
    const int code = channel.ChannelNo() + 127;
    connection.Send(code, HardwareCommand('p', channel.ProtocolId()));
    connection.Send(code, HardwareCommand('f', channel.Frequency()));
}

void TVelSystem::SetHardwareAll()
{
    // Each channel gets its frequency and then its protocol over one direct connection, under the
    // channel read lock; a thrown error is shown by Load rather than stopping it.
    TDeviceConnection connection(m_settings.CommPort, m_settings.BaudRate);
    TReadLock lock(*m_channels);
    for (int i = 0; i < m_channels->Count(); ++i) {
        const TVelChannel* channel = m_channels->Channel(i);
        const int code = channel->ChannelNo() + 127;
        connection.Send(code, HardwareCommand('f', channel->Frequency()));
        connection.Send(code, HardwareCommand('p', channel->ProtocolId()));
    }
}

void TVelSystem::UploadRom(const QString& path)
{
    // The path must name an existing file; it is then sent with code 136 over a direct connection.
    if (!QFileInfo(path).isFile()) {
        MessageBoxes().Error(QStringLiteral("Could not find file \"%1\"").arg(path));
        return;
    }
    TDeviceConnection connection(m_settings.CommPort, m_settings.BaudRate);
    connection.Send(136, path);
}

} // namespace tarvex
