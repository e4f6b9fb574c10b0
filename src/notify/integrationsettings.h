#pragma once
// The keys of sections [Mqtt], [Webhook] and [Station]. The broker password and the webhook
// secret are kept encrypted (keys EPassword and ESecret, like the SMTP log-in); a plain
// Password or Secret written into the file by hand is taken and replaced by its encrypted form
// when the settings are loaded. Here they are held in plain text, for the senders only.

#include <QString>

namespace tarvex {

class TSettingsFile;

// Key Name of section [Station]; the host name when it is not set.
QString StationName(const TSettingsFile& ini);

struct TMqttSettings {
    static const QString Section;
    bool Enabled = false;
    QString Host = QStringLiteral("localhost");
    int Port = 1883;
    QString User;
    QString Password;
    bool Tls = false;
    QString CaFile; // besides the system's CA store
    QString TopicPrefix = QStringLiteral("tarvex");
    QString ClientId; // empty: tarvex-<station>
    int QueueSize = 10000;
    bool Discovery = false; // Home Assistant sensors, one per channel
    QString Station;

    // Loads the keys and the station name; encrypts a plain password in the file.
    void Load(TSettingsFile& ini);
    void Save(TSettingsFile& ini) const;
    QString EffectiveClientId() const;
    bool operator==(const TMqttSettings&) const = default;
    // "<prefix>/<station>/<leaf>"
    QString Topic(const QString& leaf) const;
};

struct TWebhookSettings {
    static const QString Section;
    bool Enabled = false;
    QString Url;
    QString Secret;
    QString CaFile; // an https server's authority, besides the system's CA store
    int QueueSize = 1000;
    int MaxAttempts = 8;     // tries of one post before it is given up
    int FirstRetryMs = 1000; // doubles with each failed try
    int MaxRetryMs = 60000;
    int TimeoutMs = 10000; // of one post
    QString Station;

    void Load(TSettingsFile& ini);
    void Save(TSettingsFile& ini) const;
    bool operator==(const TWebhookSettings&) const = default;
};

} // namespace tarvex
