#pragma once
// Publishes every page and filter hit to an MQTT broker (libmosquitto), QoS 1, in order. The
// receiving path only puts a record into a bounded queue; the publisher's own thread owns the
// broker connection, connects again after a loss with a growing pause, and sends again what
// the broker had not acknowledged. Stop sends what is queued while the broker answers (two
// seconds at most) and says "offline"; what is left can be handed to the next publisher. Owned
// by the system object while [Mqtt] Enabled is set.

#include "notify/integrationsender.h"
#include "notify/integrationsettings.h"

#include <QString>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

struct mosquitto;

namespace tarvex {

class TVelMessage;
struct TMqttSession;

class TMqttPublisher : public TIntegrationSender {
public:
    explicit TMqttPublisher(const TMqttSettings& settings);
    ~TMqttPublisher() override;

    // A page or a hit; never waits.
    void Publish(const TVelMessage& message);
    void Publish(TIntegrationRecord record) { m_queue.Put(std::move(record)); }

    bool Connected() const { return m_connected.load(); }
    // Messages the broker acknowledged.
    qint64 Acknowledged() const { return m_acknowledged.load(); }

    // Connects once with the settings and says how the broker answered (for the settings
    // window's test); waits up to the time, or until cancel is set.
    const TMqttSettings& Settings() const { return m_settings; }

    static QString TestConnection(const TMqttSettings& settings, int timeoutMs = 5000,
                                  const std::atomic<bool>* cancel = nullptr);

private:
    struct TInFlight {
        int Mid = 0;
        bool Acked = false;
        TIntegrationRecord Record;
    };

    void Run() override;
    std::deque<TIntegrationRecord> TakeUndelivered() override;
    // True once the broker accepted the log-in; the pause before the next try grows otherwise.
    bool Connect();
    void Disconnect();
    bool SendRecord(TInFlight& entry);
    void OnPublish(int mid);
    void ReportDropped();
    void PublishDiscovery();

    const TMqttSettings m_settings;
    const QByteArray m_pageTopic;
    const QByteArray m_hitTopic;
    const QByteArray m_statusTopic;
    mosquitto* m_client = nullptr;                 // the publisher's thread only
    const std::unique_ptr<TMqttSession> m_session; // the publisher's thread only
    std::deque<TInFlight> m_inFlight;              // sent, not yet acknowledged, in order
    std::atomic<bool> m_connected{false};
    std::atomic<qint64> m_acknowledged{0};
    qint64 m_reportedDrops = 0;
    QString m_lastProblem; // said once per spell
};

} // namespace tarvex
