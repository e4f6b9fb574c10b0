// The integrations' JSON object and settings: fields, escaping of hostile text, the station
// name, and credentials that are never kept in plain text.

#include "notify/integrationrecord.h"
#include "notify/integrationsettings.h"
#include "store/settingsfile.h"
#include "users/credentials.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tarvex {
namespace {

// Builds a hit with every field set. The text holds double quotes so that escaping is exercised.
// Tests call this again wherever they need a fresh copy or the same values.
TIntegrationRecord SampleHit()
{
    TIntegrationRecord record;
    record.Hit = true;
    record.Page.TimeReceived = VelEncodeDateTime(2026, 12, 13, 10, 20, 30);
    record.Page.ChannelNo = 3;
    record.Page.Capcode = 1234567;
    record.Page.Level = 2;
    record.Page.BaudRate = 1200;
    record.Page.Protocol = QStringLiteral("Pocsag");
    record.Page.MsgText = QStringLiteral("FIRE \"Main St\" 12");
    record.FilterName = QStringLiteral("Fire brigade");
    record.FilterId = 17;
    return record;
}

TEST(IntegrationRecord, HitCarriesEveryField)
{
    // ToJson takes the station name and writes it into the object.
    const QByteArray json = SampleHit().ToJson(QStringLiteral("north"));
    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(json, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json.constData();
    const QDateTime time =
        QDateTime::fromString(object[QStringLiteral("time")].toString(), Qt::ISODate);
    EXPECT_EQ(time, ToQDateTime(SampleHit().Page.TimeReceived));
    // The offset is written, so the time means the same anywhere.
    const QString timeText = object[QStringLiteral("time")].toString();
    // The time must end in Z or in a ±hh:mm offset, and in the offset form the sign sits six
    // characters from the end.
    EXPECT_TRUE(timeText.endsWith(QLatin1Char('Z')) || timeText.at(timeText.size() - 6) == '+' ||
                timeText.at(timeText.size() - 6) == '-')
        << timeText.toStdString();
    EXPECT_EQ(object[QStringLiteral("station")].toString(), QStringLiteral("north"));
    EXPECT_EQ(object[QStringLiteral("channel")].toInt(), 3);
    EXPECT_EQ(object[QStringLiteral("capcode")].toInt(), 1234567);
    EXPECT_EQ(object[QStringLiteral("level")].toInt(), 2);
    EXPECT_EQ(object[QStringLiteral("baud")].toInt(), 1200);
    EXPECT_EQ(object[QStringLiteral("protocol")].toString(), QStringLiteral("Pocsag"));
    EXPECT_EQ(object[QStringLiteral("text")].toString(), SampleHit().Page.MsgText);
    EXPECT_EQ(object[QStringLiteral("filter")].toString(), QStringLiteral("Fire brigade"));
    EXPECT_EQ(object[QStringLiteral("filterId")].toInt(), 17);
}

TEST(IntegrationRecord, MadeFromTheMessageAsReceivedAndFiltered)
{
    // The same values as SampleHit, but built as a message and marked as filtered, so that
    // FromMessage carries the filter name and id across.
    TVelMessage hit(3, 1234567, 2, 1200, QStringLiteral("Pocsag"), QStringLiteral("Engine 4"),
                    QStringLiteral("FIRE \"Main St\" 12"));
    hit.TimeReceived = VelEncodeDateTime(2026, 12, 13, 10, 20, 30);
    hit.Filtered = true;
    hit.FilterName = QStringLiteral("Fire brigade");
    hit.FilterId = 17;
    const QByteArray json = TIntegrationRecord::FromMessage(hit).ToJson(QStringLiteral("north"));
    // The time text depends on the local offset, so it is read back from the output and not
    // written into the expected string.
    const QString time = QJsonDocument::fromJson(json).object()[QStringLiteral("time")].toString();
    // Pins the exact bytes: compact output with no spaces, a fixed key order, and inner quotes
    // written as \".
    EXPECT_EQ(json,
              "{\"time\":\"" + time.toUtf8() +
                  "\",\"station\":\"north\",\"channel\":3,\"capcode\":1234567,\"level\":2,"
                  "\"baud\":1200,\"protocol\":\"Pocsag\",\"text\":\"FIRE \\\"Main St\\\" 12\","
                  "\"filter\":\"Fire brigade\",\"filterId\":17}");
    // The prefix {"time":" is 9 bytes long, so the time value starts at index 9. This shows that
    // both ways of building the record give the same time text.
    EXPECT_EQ(time, SampleHit().ToJson(QStringLiteral("north")).mid(9, time.size()));

    // A page carries no filter, whatever its clone's fields say.
    hit.Filtered = false;
    const QJsonObject page =
        QJsonDocument::fromJson(TIntegrationRecord::FromMessage(hit).ToJson(QStringLiteral("n")))
            .object();
    EXPECT_FALSE(page.contains(QStringLiteral("filter")));
}

TEST(IntegrationRecord, PageHasNoFilterFields)
{
    TIntegrationRecord page = SampleHit();
    page.Hit = false;
    // With Hit false, neither filter key is written, though SampleHit sets FilterName and
    // FilterId.
    const QJsonObject object = QJsonDocument::fromJson(page.ToJson(QStringLiteral("n"))).object();
    EXPECT_FALSE(object.contains(QStringLiteral("filter")));
    EXPECT_FALSE(object.contains(QStringLiteral("filterId")));
}

TEST(IntegrationRecord, HostileTextIsEscapedAndComesBackExactly)
{
    const struct {
        const char* name;
        QString text;
        // Matches the input except where the input holds a lone surrogate. That cannot be encoded,
        // so it comes back as U+FFFD.
        QString expected; // what a JSON reader gets back
    } cases[] = {
        {"quotes and backslashes", QStringLiteral("a\"b\\c\"}"), QStringLiteral("a\"b\\c\"}")},
        {"control characters", QString::fromUtf8("x\x01\x1f\n\r\t\x7fy"),
         QString::fromUtf8("x\x01\x1f\n\r\t\x7fy")},
        {"a NUL", QString(QChar(0)) + QStringLiteral("z"), QString(QChar(0)) + QStringLiteral("z")},
        {"non-ASCII", QString::fromUtf8("Zürich ß € 🚒"), QString::fromUtf8("Zürich ß € 🚒")},
        {"an unpaired surrogate", QString(QChar(0xD800)) + QStringLiteral("a"),
         QString(QChar(0xFFFD)) + QStringLiteral("a")},
        {"a lone low surrogate at the end", QStringLiteral("a") + QChar(0xDC00),
         QStringLiteral("a") + QChar(0xFFFD)},
        {"invalid UTF-8 decoded", QString::fromUtf8("a\xff\xfe b"),
         QString::fromUtf8("a\xff\xfe b")},
    };
    for (const auto& c : cases) {
        TIntegrationRecord record = SampleHit();
        record.Page.MsgText = c.text;
        const QByteArray json = record.ToJson(QStringLiteral("s"));
        // Valid UTF-8 throughout and no raw control byte inside.
        EXPECT_TRUE(QString::fromUtf8(json).toUtf8() == json) << c.name;
        // The cast keeps the bytes of multi-byte UTF-8 characters, which are 0x80 or higher, from
        // reading as negative. Control characters, NUL included, must therefore appear only as
        // escapes.
        for (char byte : json)
            EXPECT_GE(static_cast<unsigned char>(byte), 0x20) << c.name;
        QJsonParseError error;
        const QJsonObject object = QJsonDocument::fromJson(json, &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << c.name << ": " << json.constData();
        EXPECT_EQ(object[QStringLiteral("text")].toString(), c.expected) << c.name;
    }
}

class IntegrationSettingsTest : public ::testing::Test {
protected:
    // The directory is deleted when the test ends, so each test starts from an empty file.
    QTemporaryDir m_dir;
    // Declared after m_dir, so the directory exists before the path is taken from it, because
    // members are set up in the order they are declared.
    TSettingsFile m_ini{m_dir.filePath(QStringLiteral("velIni.ini"))};
    QByteArray FileText()
    {
        // Reads the raw bytes on disk, so a test can check what is really stored there.
        QFile file(m_ini.Path());
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }
};

TEST_F(IntegrationSettingsTest, DefaultsAndStation)
{
    m_ini.WriteString(QStringLiteral("Station"), QStringLiteral("Name"), QStringLiteral("north"));
    TMqttSettings mqtt;
    // Port, Tls and the rest are never written, so the defaults are what gets checked. Only the
    // station name comes from the file, and it goes into both the client id and the topic.
    mqtt.Load(m_ini);
    EXPECT_FALSE(mqtt.Enabled);
    EXPECT_EQ(mqtt.Port, 1883);
    EXPECT_EQ(mqtt.QueueSize, 10000);
    EXPECT_EQ(mqtt.EffectiveClientId(), QStringLiteral("tarvex-north"));
    EXPECT_EQ(mqtt.Topic(QStringLiteral("page")), QStringLiteral("tarvex/north/page"));
    m_ini.WriteBool(TMqttSettings::Section, QStringLiteral("Tls"), true);
    mqtt.Load(m_ini);
    // With no Port key stored, turning Tls on changes the default port from 1883 to 8883.
    EXPECT_EQ(mqtt.Port, 8883);
}

TEST_F(IntegrationSettingsTest, PlainCredentialsAreReplacedByTheirEncryptedForm)
{
    m_ini.WriteString(TMqttSettings::Section, QStringLiteral("Password"),
                      QStringLiteral("broker-pw-1"));
    m_ini.WriteString(TWebhookSettings::Section, QStringLiteral("Secret"),
                      QStringLiteral("hook-secret-2"));
    TMqttSettings mqtt;
    // Loading reads the plain keys and then rewrites the file, as the checks on its contents show.
    mqtt.Load(m_ini);
    TWebhookSettings webhook;
    webhook.Load(m_ini);
    EXPECT_EQ(mqtt.Password, QStringLiteral("broker-pw-1"));
    EXPECT_EQ(webhook.Secret, QStringLiteral("hook-secret-2"));
    const QByteArray text = FileText();
    EXPECT_FALSE(text.contains("broker-pw-1"));
    EXPECT_FALSE(text.contains("hook-secret-2"));
    // The leading newline makes the check match only a key named Password at the start of a line,
    // and not the EPassword key that holds the encrypted form.
    EXPECT_FALSE(text.contains("\nPassword="));
    EXPECT_FALSE(text.contains("\nSecret="));
    EXPECT_EQ(
        DecryptText(m_ini.ReadString(TMqttSettings::Section, QStringLiteral("EPassword"), {})),
        QStringLiteral("broker-pw-1"));
    // Read again from the encrypted keys.
    TMqttSettings again;
    // A second load with no plain keys left proves that the encrypted keys alone give back the
    // values.
    again.Load(m_ini);
    TWebhookSettings webhookAgain;
    webhookAgain.Load(m_ini);
    EXPECT_EQ(again.Password, QStringLiteral("broker-pw-1"));
    EXPECT_EQ(webhookAgain.Secret, QStringLiteral("hook-secret-2"));
}

TEST_F(IntegrationSettingsTest, SaveKeepsOnlyTheEncryptedCredentials)
{
    TMqttSettings mqtt;
    mqtt.Password = QStringLiteral("pw-in-window");
    mqtt.Station = QStringLiteral("s");
    // Values set in memory and saved never reach the file as plain text.
    mqtt.Save(m_ini);
    TWebhookSettings webhook;
    webhook.Secret = QStringLiteral("secret-in-window");
    webhook.Save(m_ini);
    EXPECT_FALSE(FileText().contains("pw-in-window"));
    EXPECT_FALSE(FileText().contains("secret-in-window"));
    TMqttSettings loaded;
    loaded.Load(m_ini);
    // Loading what Save wrote gives back the original password.
    EXPECT_EQ(loaded.Password, QStringLiteral("pw-in-window"));
}

} // namespace
} // namespace tarvex
