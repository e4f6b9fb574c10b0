/*
 * Publishes queued records to an MQTT broker through libmosquitto, all on the sender's thread. Run
 * loops: Connect makes a client and waits for the broker's CONNACK, then unacknowledged entries in
 * m_inFlight are sent again. After that, records move from the queue into m_inFlight up to
 * kWindow, each published at QoS 1 while mosquitto_loop is pumped. OnPublish, called from inside
 * that loop, marks acknowledgements and pops the acknowledged head. A lost connection destroys the
 * client and keeps m_inFlight for the next one. TMqttSession is the userdata every callback
 * receives, so it lives beside the client.
 */
#include "notify/mqttpublisher.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <cstring>
#include <mosquitto.h>

namespace tarvex {

namespace {

// Keep-alive in seconds passed to mosquitto_connect_async.
constexpr int kKeepAliveS = 30;
// How long Connect pumps the loop waiting for the broker's CONNACK.
constexpr int kConnAckMs = 10000;
// Messages sent ahead of the broker's acknowledgements: enough to keep a local broker busy.
constexpr size_t kWindow = 1000;
// Reconnect pauses double from here up to kMaxPauseMs.
constexpr int kFirstPauseMs = 250;
constexpr int kMaxPauseMs = 10000;
// Once a stop is requested, Run keeps sending and collecting acknowledgements for at most this
// long.
constexpr int kStopFlushMs = 2000;

void InitLibrary()
{
    // call_once means the publisher thread and TestConnection, which is static and may run
    // elsewhere, initialise the library exactly once.
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

} // namespace

// What libmosquitto's callbacks tell about one connection: its answer, and the TLS library's
// reason, which libmosquitto only logs, for a handshake that failed.
struct TMqttSession {
    // -1 until the connect callback stores the broker's code: 0 is accepted, a positive value is a
    // refusal.
    int ConnAck = -1;
    QString TlsProblem;
    TMqttPublisher* Publisher = nullptr; // gets the acknowledgements; none for a test
};

namespace {

QString ErrorText(int rc, const TMqttSession& session)
{
    // MOSQ_ERR_ERRNO leaves the reason in errno, so strerror must run before any other call can
    // change it.
    if (rc == MOSQ_ERR_ERRNO)
        return QString::fromLocal8Bit(strerror(errno));
    // The OpenSSL reason captured by OnLog, when there is one, says more than libmosquitto's
    // generic TLS text.
    if (rc == MOSQ_ERR_TLS && !session.TlsProblem.isEmpty())
        return QStringLiteral("TLS: ") + session.TlsProblem;
    return QString::fromUtf8(mosquitto_strerror(rc));
}

// "OpenSSL Error[0]: error:0A000086:SSL routines::certificate verify failed": the part after
// the last colon is the reason a user can act on.
void OnLog(mosquitto*, void* owner, int level, const char* text)
{
    // Only error-level lines starting with "OpenSSL Error" count, and only the first per
    // connection, because NewClient clears TlsProblem for each client.
    auto* session = static_cast<TMqttSession*>(owner);
    if (level != MOSQ_LOG_ERR || !session->TlsProblem.isEmpty() ||
        std::strncmp(text, "OpenSSL Error", 13) != 0)
        return;
    // For the sample line above, section(':', -1) yields "certificate verify failed".
    session->TlsProblem = QString::fromUtf8(text).section(QLatin1Char(':'), -1).trimmed();
}

// A client with the log-in, TLS and last will of the settings, telling the session of its
// connection; null when libmosquitto refuses.
mosquitto* NewClient(const TMqttSettings& settings, const QByteArray& clientId,
                     TMqttSession& session, QString& problem)
{
    InitLibrary();
    // The session is reset because Connect reuses one session for every reconnect. A stale ConnAck
    // would otherwise end the wait at once.
    session.ConnAck = -1;
    session.TlsProblem.clear();
    // clean_session is true, and the session is the userdata handed to every callback below.
    mosquitto* client = mosquitto_new(clientId.constData(), true, &session);
    if (!client) {
        problem = QStringLiteral("the MQTT client could not be made");
        return nullptr;
    }
    mosquitto_log_callback_set(client, OnLog);
    mosquitto_connect_callback_set(client, [](mosquitto*, void* owner, int rc) {
        static_cast<TMqttSession*>(owner)->ConnAck = rc;
    });
    mosquitto_int_option(client, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    // Zero lifts libmosquitto's in-flight limit; Run bounds unacknowledged messages itself with
    // kWindow.
    mosquitto_max_inflight_messages_set(client, 0); // the publisher keeps its own window
    int rc = MOSQ_ERR_SUCCESS;
    // The log-in is set only with a user name; an empty password is passed as null, giving a user
    // name alone.
    if (!settings.User.isEmpty()) {
        rc = mosquitto_username_pw_set(
            client, settings.User.toUtf8().constData(),
            settings.Password.isEmpty() ? nullptr : settings.Password.toUtf8().constData());
    }
    const QByteArray statusTopic = settings.Topic(QStringLiteral("status")).toUtf8();
    if (rc == MOSQ_ERR_SUCCESS)
        rc = mosquitto_will_set(client, statusTopic.constData(), 7, "offline", 1, true);
    if (rc == MOSQ_ERR_SUCCESS && settings.Tls) {
        const QByteArray caFile = settings.CaFile.toLocal8Bit();
        // The CA file is used together with the system directory; an empty CaFile passes null,
        // leaving the directory alone.
        rc = mosquitto_tls_set(client, caFile.isEmpty() ? nullptr : caFile.constData(),
                               "/etc/ssl/certs", nullptr, nullptr, nullptr);
    }
    // Any failing step destroys the client, and problem carries the reason for the caller's
    // report.
    if (rc != MOSQ_ERR_SUCCESS) {
        problem = ErrorText(rc, session);
        mosquitto_destroy(client);
        return nullptr;
    }
    return client;
}

} // namespace

// The topics are encoded once because the settings are const. The session is on the heap so the
// userdata address given to libmosquitto stays fixed.
TMqttPublisher::TMqttPublisher(const TMqttSettings& settings)
    : TIntegrationSender(settings.QueueSize), m_settings(settings),
      m_pageTopic(settings.Topic(QStringLiteral("page")).toUtf8()),
      m_hitTopic(settings.Topic(QStringLiteral("hit")).toUtf8()),
      m_statusTopic(settings.Topic(QStringLiteral("status")).toUtf8()),
      m_session(std::make_unique<TMqttSession>())
{
}

TMqttPublisher::~TMqttPublisher()
{
    Stop();
}

void TMqttPublisher::Publish(const TVelMessage& message)
{
    // The record, with its shared strings, is queued; JSON is built later in SendRecord on the
    // sender's thread. Drops from a full queue are counted by the queue and reported by
    // ReportDropped.
    m_queue.Put(TIntegrationRecord::FromMessage(message));
}

void TMqttPublisher::ReportDropped()
{
    const qint64 dropped = m_queue.Dropped();
    // A report is made only when the drop count has changed since the last one, so a steady
    // overflow is not logged on every pass.
    if (dropped == m_reportedDrops)
        return;
    m_reportedDrops = dropped;
    Report(false, QStringLiteral("MQTT queue full (%1 records): %2 oldest dropped so far")
                      .arg(m_settings.QueueSize)
                      .arg(dropped));
}

void TMqttPublisher::Run()
{
    int pauseMs = kFirstPauseMs;
    while (!m_queue.Stopping()) {
        if (!Connect()) {
            ReportDropped();
            // WaitForStop returns true as soon as a stop is requested, so a pending pause never
            // delays the end. Failures give pauses of 250, 500, 1000 … 8000, then 10000 ms each.
            if (m_queue.WaitForStop(std::chrono::milliseconds(pauseMs)))
                break;
            pauseMs = std::min(pauseMs * 2, kMaxPauseMs);
            continue;
        }
        pauseMs = kFirstPauseMs;
        // What the last connection left unacknowledged goes first, in its order.
        bool lost = false;
        // Entries are resent in order. Acknowledged entries still behind an unacknowledged head
        // are skipped, and the short circuit stops sending after the first failed publish.
        for (TInFlight& entry : m_inFlight)
            lost = lost || (!entry.Acked && !SendRecord(entry));
        // Forever until a stop is seen; the first pass after that arms the two-second limit. The
        // loop then ends when the queue and m_inFlight are both empty, or when the limit runs out.
        QDeadlineTimer flushDeadline(QDeadlineTimer::Forever);
        while (!lost) {
            if (m_queue.Stopping()) {
                if (flushDeadline.isForever())
                    flushDeadline.setRemainingTime(kStopFlushMs);
                if ((m_queue.Count() == 0 && m_inFlight.empty()) || flushDeadline.hasExpired())
                    break;
            }
            // When nothing is in flight, Take waits up to 100 ms and only one record is sent
            // before the loop is serviced. With acknowledgements pending, Take(0) fills the window
            // without waiting.
            const bool idle = m_inFlight.empty();
            TIntegrationRecord record;
            while (m_inFlight.size() < kWindow &&
                   m_queue.Take(record, std::chrono::milliseconds(idle ? 100 : 0))) {
                // The entry is appended before publishing, so a failed publish still leaves the
                // record in m_inFlight for the next connection or TakeUndelivered.
                m_inFlight.push_back({0, false, std::move(record)});
                if (!SendRecord(m_inFlight.back())) {
                    lost = true;
                    break;
                }
                if (idle)
                    break; // service the connection soon after a quiet spell
            }
            // The loop blocks 5 ms while acknowledgements are awaited and not at all otherwise,
            // since the empty Take already waited. Any error counts as a lost connection.
            const int rc = mosquitto_loop(m_client, m_inFlight.empty() ? 0 : 5, 1);
            if (rc != MOSQ_ERR_SUCCESS)
                lost = true;
            ReportDropped();
        }
        // On a loss m_inFlight is kept for the resend after reconnecting. m_lastProblem is cleared
        // so the next failed connect is reported again.
        if (lost) {
            m_connected = false;
            Report(false, QStringLiteral("MQTT connection to %1:%2 lost; %3 records wait")
                              .arg(m_settings.Host)
                              .arg(m_settings.Port)
                              .arg(m_inFlight.size() + size_t(m_queue.Count())));
            m_lastProblem.clear();
            mosquitto_destroy(m_client);
            m_client = nullptr;
            continue;
        }
        // Reached only when the stop flush has finished or timed out.
        break;
    }
    // After a loss followed by a stop during the pause, m_client is already null and no disconnect
    // is sent.
    if (m_client)
        Disconnect();
}

// Acknowledged entries are dropped, including ones behind an unacknowledged head, since the broker
// has them.
std::deque<TIntegrationRecord> TMqttPublisher::TakeUndelivered()
{
    // What the broker did not acknowledge may have reached it: QoS 1 sends it again.
    std::deque<TIntegrationRecord> records;
    for (TInFlight& entry : m_inFlight)
        if (!entry.Acked)
            records.push_back(std::move(entry.Record));
    m_inFlight.clear();
    return records;
}

bool TMqttPublisher::Connect()
{
    QString problem;
    // Set before the client exists so the publish callback, which reaches this object through the
    // session, always finds it.
    m_session->Publisher = this;
    m_client = NewClient(m_settings, m_settings.EffectiveClientId().toUtf8(), *m_session, problem);
    if (m_client) {
        // The callback runs inside mosquitto_loop on this thread, so OnPublish changes m_inFlight
        // with no lock.
        mosquitto_publish_callback_set(m_client, [](mosquitto*, void* owner, int mid) {
            static_cast<TMqttSession*>(owner)->Publisher->OnPublish(mid);
        });
        int rc = mosquitto_connect_async(m_client, m_settings.Host.toUtf8().constData(),
                                         m_settings.Port, kKeepAliveS);
        QDeadlineTimer deadline(kConnAckMs);
        // Pumps until the broker answers, the connect or loop fails, kConnAckMs passes, or a stop
        // is requested.
        while (rc == MOSQ_ERR_SUCCESS && m_session->ConnAck < 0 && !deadline.hasExpired() &&
               !m_queue.Stopping())
            rc = mosquitto_loop(m_client, 100, 1);
        if (m_session->ConnAck == 0) {
            // With a log handler libmosquitto formats a line for every message it sends.
            mosquitto_log_callback_set(m_client, nullptr);
            // "online" is retained over the last will; its acknowledgement matches no m_inFlight
            // entry in OnPublish.
            mosquitto_publish(m_client, nullptr, m_statusTopic.constData(), 6, "online", 1, true);
            if (m_settings.Discovery)
                PublishDiscovery();
            m_connected = true;
            m_lastProblem.clear();
            Report(true, QStringLiteral("MQTT connected to %1:%2 as %3")
                             .arg(m_settings.Host)
                             .arg(m_settings.Port)
                             .arg(m_settings.EffectiveClientId()));
            return true;
        }
        // Outcomes are checked in order: a refusal code, then a connect or loop error, otherwise
        // no answer in time, which also covers a stop during the wait.
        if (m_session->ConnAck > 0)
            problem = QStringLiteral("the broker refused the connection: ") +
                      QString::fromUtf8(mosquitto_connack_string(m_session->ConnAck));
        else if (rc != MOSQ_ERR_SUCCESS)
            problem = ErrorText(rc, *m_session);
        else
            problem = QStringLiteral("no answer from the broker");
        mosquitto_destroy(m_client);
        m_client = nullptr;
    }
    // One failure reason is reported once per spell, and nothing is reported while stopping.
    if (problem != m_lastProblem && !m_queue.Stopping()) {
        m_lastProblem = problem;
        Report(false, QStringLiteral("MQTT broker %1:%2 not available (%3); records are queued")
                          .arg(m_settings.Host)
                          .arg(m_settings.Port)
                          .arg(problem));
    }
    return false;
}

void TMqttPublisher::Disconnect()
{
    // A clean disconnect suppresses the last will: say "offline" first.
    int mid = 0;
    // The retained "offline" must reach the broker before the clean disconnect, which suppresses
    // the will. Writes are pumped for at most 500 ms.
    mosquitto_publish(m_client, &mid, m_statusTopic.constData(), 7, "offline", 1, true);
    QDeadlineTimer deadline(500);
    while (!deadline.hasExpired() && mosquitto_want_write(m_client))
        if (mosquitto_loop(m_client, 50, 1) != MOSQ_ERR_SUCCESS)
            break;
    mosquitto_disconnect(m_client);
    // One more loop pass so the DISCONNECT packet is written before the client is destroyed.
    mosquitto_loop(m_client, 50, 1);
    mosquitto_destroy(m_client);
    m_client = nullptr;
    m_connected = false;
}

bool TMqttPublisher::SendRecord(TInFlight& entry)
{
    const QByteArray payload = entry.Record.ToJson(m_settings.Station);
    const QByteArray& topic = entry.Record.Hit ? m_hitTopic : m_pageTopic;
    // mosquitto_publish stores the message id in entry.Mid, so a resent entry gets a new id that
    // OnPublish matches.
    const int rc = mosquitto_publish(m_client, &entry.Mid, topic.constData(), int(payload.size()),
                                     payload.constData(), 1, false);
    if (rc != MOSQ_ERR_SUCCESS)
        return false;
    // Only pages feed the per-channel sensor topics, as a retained QoS 0 copy. Its result is
    // ignored and does not affect the record's delivery.
    if (m_settings.Discovery && !entry.Record.Hit) {
        // The channel's sensor shows the last page: retained, so a new subscriber sees it.
        const QByteArray channelTopic =
            m_settings.Topic(QStringLiteral("channel%1").arg(entry.Record.Page.ChannelNo)).toUtf8();
        mosquitto_publish(m_client, nullptr, channelTopic.constData(), int(payload.size()),
                          payload.constData(), 0, true);
    }
    return true;
}

void TMqttPublisher::OnPublish(int mid)
{
    // An acknowledgement may arrive out of order, so it only marks its entry. Entries are popped
    // and counted only from the front, keeping m_inFlight in send order.
    for (TInFlight& entry : m_inFlight) {
        if (entry.Mid == mid) {
            entry.Acked = true;
            break;
        }
    }
    while (!m_inFlight.empty() && m_inFlight.front().Acked) {
        m_inFlight.pop_front();
        ++m_acknowledged;
    }
}

void TMqttPublisher::PublishDiscovery()
{
    const QString clientId = m_settings.EffectiveClientId();
    // Home Assistant discovery for channels 1 to 4, retained at QoS 1. The sensor's state and
    // attributes come from the retained channel topic, and availability follows the status topic.
    for (int channel = 1; channel <= 4; ++channel) {
        QByteArray config("{\"name\":");
        AppendJsonString(config,
                         QStringLiteral("%1 channel %2").arg(m_settings.Station).arg(channel));
        config.append(",\"unique_id\":");
        AppendJsonString(config, QStringLiteral("%1_channel%2").arg(clientId).arg(channel));
        config.append(",\"state_topic\":");
        AppendJsonString(config, m_settings.Topic(QStringLiteral("channel%1").arg(channel)));
        config.append(",\"value_template\":\"{{ value_json.text }}\"");
        config.append(",\"json_attributes_topic\":");
        AppendJsonString(config, m_settings.Topic(QStringLiteral("channel%1").arg(channel)));
        config.append(",\"availability_topic\":");
        AppendJsonString(config, QString::fromUtf8(m_statusTopic));
        config.append(",\"icon\":\"mdi:pager\"}");
        const QByteArray topic = QStringLiteral("homeassistant/sensor/%1/channel%2/config")
                                     .arg(clientId)
                                     .arg(channel)
                                     .toUtf8();
        mosquitto_publish(m_client, nullptr, topic.constData(), int(config.size()),
                          config.constData(), 1, true);
    }
}

QString TMqttPublisher::TestConnection(const TMqttSettings& settings, int timeoutMs,
                                       const std::atomic<bool>* cancel)
{
    TMqttSession answer;
    QString problem;
    mosquitto* client =
        NewClient(settings, (settings.EffectiveClientId() + "-test").toUtf8(), answer, problem);
    if (!client)
        return QStringLiteral("Cannot connect: ") + problem;
    int rc = mosquitto_connect_async(client, settings.Host.toUtf8().constData(), settings.Port,
                                     kKeepAliveS);
    QDeadlineTimer deadline(timeoutMs);
    // Same wait as Connect, but bounded by the caller's timeout and its optional cancel flag.
    while (rc == MOSQ_ERR_SUCCESS && answer.ConnAck < 0 && !deadline.hasExpired() &&
           !(cancel && cancel->load()))
        rc = mosquitto_loop(client, 100, 1);
    QString text;
    if (answer.ConnAck == 0)
        text = QStringLiteral("Connected: the broker accepted the connection");
    else if (answer.ConnAck > 0)
        text = QStringLiteral("Refused: ") +
               QString::fromUtf8(mosquitto_connack_string(answer.ConnAck));
    else if (rc != MOSQ_ERR_SUCCESS)
        text = QStringLiteral("Cannot connect: ") + ErrorText(rc, answer);
    else
        text = QStringLiteral("Cannot connect: no answer from the broker");
    // Only an accepted connection gets a clean disconnect; the client is destroyed in every case.
    if (answer.ConnAck == 0) {
        mosquitto_disconnect(client);
        mosquitto_loop(client, 50, 1);
    }
    mosquitto_destroy(client);
    return text;
}

} // namespace tarvex
