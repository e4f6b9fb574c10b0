/*
 * Loads and saves the [Mqtt] and [Webhook] sections, filling each struct from its own member
 * defaults and adding the [Station] name on every load. Credentials go through ReadCredential,
 * which moves a hand-written plain value to its encrypted key when loaded. Save writes only the
 * encrypted key. The MQTT client id and topics are built from the prefix and the station name.
 */
#include "notify/integrationsettings.h"

#include "store/settingsfile.h"
#include "users/credentials.h"

#include <QDebug>
#include <QHostInfo>
#include <stdexcept>

namespace tarvex {

const QString TMqttSettings::Section = QStringLiteral("Mqtt");
const QString TWebhookSettings::Section = QStringLiteral("Webhook");

namespace {

// The plain value of a credential: a hand-written plain key is taken and replaced in the file
// by the encrypted key.
QString ReadCredential(TSettingsFile& ini, const QString& section, const QString& plainKey,
                       const QString& encryptedKey)
{
    // A plain key wins over the encrypted one: its value is encrypted into the encrypted key, the
    // plain key is deleted from the file, and the plain value is returned for this load.
    const QString plain = ini.ReadString(section, plainKey, QString());
    if (!plain.isEmpty()) {
        ini.WriteString(section, encryptedKey, EncryptText(plain));
        ini.DeleteKeys(section, {plainKey});
        qInfo().noquote() << QStringLiteral("[%1] %2 was stored encrypted as %3")
                                 .arg(section, plainKey, encryptedKey);
        return plain;
    }
    // A value that DecryptText rejects by throwing becomes an empty credential with a warning, so
    // one bad key does not stop the rest of the section from loading.
    try {
        return DecryptText(ini.ReadString(section, encryptedKey, QString()));
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("[%1] %2 cannot be read: %3")
                                    .arg(section, encryptedKey, QString::fromUtf8(e.what()));
        return QString();
    }
}

QString Flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

QString StationName(const TSettingsFile& ini)
{
    const QString name =
        ini.ReadString(QStringLiteral("Station"), QStringLiteral("Name"), QString());
    // An empty or missing Name falls back to the local host name.
    return name.isEmpty() ? QHostInfo::localHostName() : name;
}

void TMqttSettings::Load(TSettingsFile& ini)
{
    // A default-constructed instance supplies each key's default, so the defaults live only in the
    // member initializers.
    const TMqttSettings d;
    Enabled = ini.ReadBool(Section, QStringLiteral("Enabled"), d.Enabled);
    Host = ini.ReadString(Section, QStringLiteral("Host"), d.Host);
    Tls = ini.ReadBool(Section, QStringLiteral("Tls"), d.Tls);
    // Tls is read before Port because it picks the default: 8883 with TLS, otherwise d.Port
    // (1883). An explicit Port key overrides both.
    Port = ini.ReadInteger(Section, QStringLiteral("Port"), Tls ? 8883 : d.Port);
    User = ini.ReadString(Section, QStringLiteral("User"), QString());
    Password =
        ReadCredential(ini, Section, QStringLiteral("Password"), QStringLiteral("EPassword"));
    CaFile = ini.ReadString(Section, QStringLiteral("CaFile"), QString());
    TopicPrefix = ini.ReadString(Section, QStringLiteral("TopicPrefix"), d.TopicPrefix);
    ClientId = ini.ReadString(Section, QStringLiteral("ClientId"), QString());
    // Clamped so a zero or negative QueueSize in the file becomes 1.
    QueueSize = std::max(1, ini.ReadInteger(Section, QStringLiteral("QueueSize"), d.QueueSize));
    Discovery = ini.ReadBool(Section, QStringLiteral("Discovery"), d.Discovery);
    // Station comes from [Station], not [Mqtt], and Save does not write it.
    Station = StationName(ini);
}

void TMqttSettings::Save(TSettingsFile& ini) const
{
    // The password goes out only as EPassword, encrypted, and no plain Password key is written.
    ini.WriteSection(Section, {{QStringLiteral("Enabled"), Flag(Enabled)},
                               {QStringLiteral("Host"), Host},
                               {QStringLiteral("Port"), QString::number(Port)},
                               {QStringLiteral("User"), User},
                               {QStringLiteral("EPassword"), EncryptText(Password)},
                               {QStringLiteral("Tls"), Flag(Tls)},
                               {QStringLiteral("CaFile"), CaFile},
                               {QStringLiteral("TopicPrefix"), TopicPrefix},
                               {QStringLiteral("ClientId"), ClientId},
                               {QStringLiteral("QueueSize"), QString::number(QueueSize)},
                               {QStringLiteral("Discovery"), Flag(Discovery)}});
}

QString TMqttSettings::EffectiveClientId() const
{
    // For example, with no ClientId set and station "north", the id is "tarvex-north".
    return ClientId.isEmpty() ? QStringLiteral("tarvex-") + Station : ClientId;
}

QString TMqttSettings::Topic(const QString& leaf) const
{
    // For example, prefix "tarvex", station "north" and leaf "page" give "tarvex/north/page". A
    // '/' inside the station name adds topic levels.
    return TopicPrefix + QLatin1Char('/') + Station + QLatin1Char('/') + leaf;
}

void TWebhookSettings::Load(TSettingsFile& ini)
{
    const TWebhookSettings d;
    Enabled = ini.ReadBool(Section, QStringLiteral("Enabled"), d.Enabled);
    // MaxAttempts, FirstRetryMs, MaxRetryMs and TimeoutMs are not read from the file. They keep
    // whatever values this object already holds.
    Url = ini.ReadString(Section, QStringLiteral("Url"), QString());
    Secret = ReadCredential(ini, Section, QStringLiteral("Secret"), QStringLiteral("ESecret"));
    CaFile = ini.ReadString(Section, QStringLiteral("CaFile"), QString());
    QueueSize = std::max(1, ini.ReadInteger(Section, QStringLiteral("QueueSize"), d.QueueSize));
    Station = StationName(ini);
}

void TWebhookSettings::Save(TSettingsFile& ini) const
{
    ini.WriteSection(Section, {{QStringLiteral("Enabled"), Flag(Enabled)},
                               {QStringLiteral("Url"), Url},
                               {QStringLiteral("ESecret"), EncryptText(Secret)},
                               {QStringLiteral("CaFile"), CaFile},
                               {QStringLiteral("QueueSize"), QString::number(QueueSize)}});
}

} // namespace tarvex
