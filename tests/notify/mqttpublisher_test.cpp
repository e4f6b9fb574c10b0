// The MQTT publisher against a real mosquitto broker started by the test: topics and payloads,
// the status and its last will, log-in refused and accepted, TLS with the right and a wrong
// certificate authority, a broker that starts late, and a broker killed in the middle of a stream.

#include "notify/mqttpublisher.h"
#include "support/mqttbroker.h"
#include "support/senderstatuses.h"
#include "support/testcertificates.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <set>

namespace tarvex {
namespace {

using test::TMqttReceived;
using test::TMqttTestBroker;
using test::TMqttTestSubscriber;
using test::TMqttUser;
using test::TSenderStatuses;
using test::TTestCertificates;

// Runs the MQTT publisher against a broker the test starts on a local port, and checks what a
// subscriber on that broker receives. Settings builds a publisher configuration for a port and an
// optional user. Page builds a record whose capcode equals its number, and Capcodes and
// WaitForPages turn what the subscriber collected into the ordered list of page capcodes. Some
// tests must keep the publisher out at first. Those start the broker knowing only the reader's
// account and add the publisher's account once the subscriber listens, so the subscriber sees the
// first page the publisher manages to deliver.
const TMqttUser kPublisher{QStringLiteral("tarvex"), QStringLiteral("pub-secret-pw")};
const TMqttUser kReader{QStringLiteral("reader"), QStringLiteral("reader-pw")};

// Every test uses the same station, so every topic the tests expect starts with tarvex/north. An
// empty user leaves both name and password empty; tests whose broker was started without a user
// list pass that default.
TMqttSettings Settings(int port, const TMqttUser& user = {})
{
    TMqttSettings settings;
    settings.Enabled = true;
    settings.Host = QStringLiteral("127.0.0.1");
    settings.Port = port;
    settings.User = user.Name;
    settings.Password = user.Password;
    settings.Station = QStringLiteral("north");
    return settings;
}

// The channel cycles from 1 to 4 with the number, so number 5 gives channel 2. The capcode equals
// the number, which is how Capcodes recovers the order in which pages were sent. A hit also
// carries filter F with id 5, the values the first test reads back from the hit topic.
TIntegrationRecord Page(int number, bool hit = false)
{
    TIntegrationRecord record;
    record.Hit = hit;
    record.Page.TimeReceived = VelEncodeDateTime(2026, 12, 13, 10, 0, 0);
    record.Page.ChannelNo = 1 + number % 4;
    record.Page.Capcode = number;
    record.Page.Level = 1;
    record.Page.BaudRate = 1200;
    record.Page.Protocol = QStringLiteral("Pocsag");
    record.Page.MsgText = QStringLiteral("page %1").arg(number);
    if (hit) {
        record.FilterName = QStringLiteral("F");
        record.FilterId = 5;
    }
    return record;
}

// The capcodes of the page messages, in the order they arrived.
std::vector<int> Capcodes(const std::vector<TMqttReceived>& messages)
{
    std::vector<int> capcodes;
    // Status, hit and discovery messages are skipped by their topic. A payload that does not parse
    // as a JSON object yields capcode 0.
    for (const TMqttReceived& message : messages)
        if (message.Topic.endsWith("/page"))
            capcodes.push_back(QJsonDocument::fromJson(message.Payload)
                                   .object()[QStringLiteral("capcode")]
                                   .toInt());
    return capcodes;
}

size_t PageCount(const std::vector<TMqttReceived>& messages)
{
    return Capcodes(messages).size();
}

// WaitFor counts every message, status and hits included, so asking for exactly `pages` messages
// could return before the last page. The loop therefore raises the count one step at a time until
// enough page messages are among them. It returns early when WaitFor gives fewer than asked, and
// the caller's comparison then shows the shortfall.
std::vector<TMqttReceived> WaitForPages(TMqttTestSubscriber& subscriber, size_t pages)
{
    for (size_t want = pages;; ++want) {
        const std::vector<TMqttReceived> received = subscriber.WaitFor(want);
        if (PageCount(received) >= pages || received.size() < want)
            return received;
    }
}

TEST(MqttPublisher, PagesAndHitsGoToTheirTopicsWithStatusOnline)
{
    TMqttTestBroker broker;
    broker.Start();
    TMqttTestSubscriber subscriber(broker.Port(), "tarvex/#");
    TMqttPublisher publisher(Settings(broker.Port()));
    publisher.Start();
    TIntegrationRecord hostile = Page(1);
    // The text holds a quote, a closing brace, a backslash and a newline, all of which must be
    // escaped in JSON. It ends with a lone high surrogate, which is not valid UTF-16.
    hostile.Page.MsgText = QStringLiteral("\"}\\\n") + QChar(0xD800);
    publisher.Publish(hostile);
    publisher.Publish(Page(2, true));
    ASSERT_TRUE(subscriber.WaitForPayload("tarvex/north/status", "online"));
    // Three leaves room for the online status besides the one page and the one hit.
    const std::vector<TMqttReceived> received = subscriber.WaitFor(3);
    std::vector<TMqttReceived> pages;
    std::vector<TMqttReceived> hits;
    for (const TMqttReceived& message : received) {
        if (message.Topic == "tarvex/north/page")
            pages.push_back(message);
        if (message.Topic == "tarvex/north/hit")
            hits.push_back(message);
    }
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_EQ(hits.size(), 1u);
    // The page payload must equal the record's own ToJson for the station. Once parsed, the
    // escaped characters survive and the lone surrogate comes back as U+FFFD.
    EXPECT_EQ(pages[0].Payload, hostile.ToJson(QStringLiteral("north")));
    const QJsonObject page = QJsonDocument::fromJson(pages[0].Payload).object();
    EXPECT_EQ(page[QStringLiteral("text")].toString(), QStringLiteral("\"}\\\n") + QChar(0xFFFD));
    const QJsonObject hit = QJsonDocument::fromJson(hits[0].Payload).object();
    EXPECT_EQ(hit[QStringLiteral("filter")].toString(), QStringLiteral("F"));
    EXPECT_EQ(hit[QStringLiteral("filterId")].toInt(), 5);
    EXPECT_EQ(hit[QStringLiteral("station")].toString(), QStringLiteral("north"));
    EXPECT_TRUE(publisher.Connected());
}

TEST(MqttPublisher, StoppingLeavesOfflineRetained)
{
    TMqttTestBroker broker;
    broker.Start();
    TMqttTestSubscriber subscriber(broker.Port(), "tarvex/+/status");
    {
        TMqttPublisher publisher(Settings(broker.Port()));
        publisher.Start();
        ASSERT_TRUE(subscriber.WaitForPayload("tarvex/north/status", "online"));
    }
    EXPECT_TRUE(subscriber.WaitForPayload("tarvex/north/status", "offline"));
    // The retained status is what a new subscriber sees first.
    TMqttTestSubscriber late(broker.Port(), "tarvex/+/status");
    const std::vector<TMqttReceived> first = late.WaitFor(1);
    ASSERT_FALSE(first.empty());
    // Retained shows the broker stored the offline status and replays it to a subscriber that
    // arrives after it was sent.
    EXPECT_TRUE(first[0].Retained);
    EXPECT_EQ(first[0].Payload, "offline");
}

TEST(MqttPublisher, PasswordLogInRefusedAndAccepted)
{
    TMqttTestBroker broker({kReader, kPublisher});
    broker.Start();
    // Only the opening word of TestConnection's text is checked, Connected or Refused. The refused
    // text must not echo the wrong password.
    EXPECT_TRUE(TMqttPublisher::TestConnection(Settings(broker.Port(), kPublisher))
                    .startsWith(QStringLiteral("Connected")));
    const TMqttUser wrong{kPublisher.Name, QStringLiteral("not-the-password")};
    const QString refused = TMqttPublisher::TestConnection(Settings(broker.Port(), wrong));
    EXPECT_TRUE(refused.startsWith(QStringLiteral("Refused"))) << refused.toStdString();
    EXPECT_FALSE(refused.contains(wrong.Password));

    // A refused publisher keeps its pages; the statuses it reports never show the password.
    TSenderStatuses statuses;
    {
        TMqttPublisher publisher(Settings(broker.Port(), wrong));
        statuses.Watch(publisher);
        publisher.Start();
        publisher.Publish(Page(1));
        const QString first = statuses.First();
        // The first reported status must name the authorization refusal.
        EXPECT_TRUE(first.contains(QStringLiteral("not authori"))) << first.toStdString();
        publisher.Stop();
        EXPECT_FALSE(publisher.Connected());
        // The broker never accepted the log-in, so no page was acknowledged.
        EXPECT_EQ(publisher.Acknowledged(), 0);
    }
    for (const QString& text : statuses.All())
        EXPECT_FALSE(text.contains(wrong.Password)) << text.toStdString();

    // The subscriber logs in as the reader, because this broker knows only the two listed
    // accounts.
    TMqttTestSubscriber subscriber(broker.Port(), "tarvex/#", kReader);
    TMqttPublisher publisher(Settings(broker.Port(), kPublisher));
    publisher.Start();
    publisher.Publish(Page(7));
    EXPECT_EQ(Capcodes(WaitForPages(subscriber, 1)), std::vector<int>{7});
}

TEST(MqttPublisher, TlsVerifiesTheBrokerAgainstTheCaFile)
{
    const TTestCertificates certificates;
    TMqttTestBroker broker;
    // The broker serves the test certificate. The first case trusts its authority and must
    // connect. The second trusts another authority and must fail verification, both in
    // TestConnection and in the publisher's first status.
    broker.SetTls(certificates.CertificateFile(), certificates.KeyFile());
    broker.Start();
    struct TCase {
        QString CaFile;
        QString Test;   // how the connection test begins
        QString Status; // what the publisher's first status says
    };
    const TCase cases[] = {
        {certificates.CaFile(), QStringLiteral("Connected"), QStringLiteral("MQTT connected")},
        {certificates.OtherCaFile(),
         QStringLiteral("Cannot connect: TLS: certificate verify failed"),
         QStringLiteral("TLS: certificate verify failed")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.CaFile.toStdString());
        TMqttSettings settings = Settings(broker.Port());
        settings.Tls = true;
        settings.CaFile = c.CaFile;
        const QString answer = TMqttPublisher::TestConnection(settings);
        EXPECT_TRUE(answer.startsWith(c.Test)) << answer.toStdString();
        TSenderStatuses statuses;
        TMqttPublisher publisher(settings);
        statuses.Watch(publisher);
        publisher.Start();
        const QString first = statuses.First();
        EXPECT_TRUE(first.contains(c.Status)) << first.toStdString();
    }

    // The subscriber also verifies the broker against the right authority, without a user.
    TMqttTestSubscriber subscriber(broker.Port(), "tarvex/#", {}, certificates.CaFile());
    TMqttSettings settings = Settings(broker.Port());
    settings.Tls = true;
    settings.CaFile = certificates.CaFile();
    TMqttPublisher publisher(settings);
    publisher.Start();
    publisher.Publish(Page(3));
    EXPECT_EQ(Capcodes(WaitForPages(subscriber, 1)), std::vector<int>{3});
}

TEST(MqttPublisher, PagesFromBeforeTheBrokerStartedArriveInOrder)
{
    TMqttTestBroker broker({kReader});
    // The broker is constructed but not started, so the publisher begins with nothing to connect
    // to and must hold all 300 pages.
    TMqttPublisher publisher(Settings(broker.Port(), kPublisher));
    publisher.Start();
    std::vector<int> sent;
    for (int i = 1; i <= 300; ++i) {
        publisher.Publish(Page(i));
        sent.push_back(i);
    }
    // The publisher is let in only once the subscriber listens.
    broker.Start();
    TMqttTestSubscriber subscriber(broker.Port(), "tarvex/#", kReader);
    // The publisher's account is added only after the subscriber listens. The expected list is
    // therefore the full run from 1 to 300, with nothing lost before subscription.
    broker.AddUser(kPublisher);
    EXPECT_EQ(Capcodes(WaitForPages(subscriber, sent.size())), sent);
}

TEST(MqttPublisher, ABrokerKilledMidStreamLosesNothingAndKeepsTheOrder)
{
    TMqttTestBroker broker;
    broker.Start();
    TMqttPublisher publisher(Settings(broker.Port(), kPublisher));
    publisher.Start();
    // Capcodes from both broker lifetimes are collected, since pages delivered before the kill may
    // be sent again after the restart.
    std::set<int> seen;
    {
        TMqttTestSubscriber before(broker.Port(), "tarvex/#");
        for (int i = 1; i <= 200; ++i)
            publisher.Publish(Page(i));
        // Killed once it passed on what it had acknowledged: a broker without persistence
        // loses what it acknowledged and had not delivered, which no client can help.
        for (int capcode : Capcodes(WaitForPages(before, 200)))
            seen.insert(capcode);
        broker.Kill();
        // The publisher learns of the loss only by sending into the dead connection.
        for (int i = 201; i <= 400; ++i)
            publisher.Publish(Page(i));
    }
    // The restarted broker first knows only the reader, so the publisher cannot resend anything
    // before the new subscriber listens.
    broker.SetUsers({kReader});
    broker.Start();
    TMqttTestSubscriber after(broker.Port(), "tarvex/#", kReader);
    broker.AddUser(kPublisher);
    // Sent again from the first page the broker had not acknowledged, each once, in order.
    std::vector<int> arrived;
    // Each round waits for one more page until 400 is the latest to arrive. A round that returns
    // fewer pages than wanted stops the test through the assertion instead of looping on.
    for (int want = 1; arrived.empty() || arrived.back() != 400; ++want) {
        arrived = Capcodes(WaitForPages(after, size_t(want)));
        ASSERT_GE(arrived.size(), size_t(want)) << "pages stopped arriving";
    }
    // Consecutive capcodes show that each resent page arrives once, in order and without gaps.
    for (size_t i = 1; i < arrived.size(); ++i)
        ASSERT_EQ(arrived[i], arrived[i - 1] + 1);
    seen.insert(arrived.begin(), arrived.end());
    // Together with the pages seen before the kill, all 400 capcodes from 1 must appear. The
    // resend must start no later than 201, the first page published after the kill.
    EXPECT_EQ(seen.size(), 400u);
    EXPECT_EQ(*seen.begin(), 1);
    EXPECT_LE(arrived.front(), 201);
}

TEST(MqttPublisher, AFullQueueDropsTheOldest)
{
    TMqttTestBroker broker({kReader});
    TMqttSettings settings = Settings(broker.Port(), kPublisher);
    // With room for 10 and 25 pages published before Start, the 15 oldest, 1 to 15, are dropped
    // and 16 to 25 remain.
    settings.QueueSize = 10;
    TMqttPublisher publisher(settings);
    for (int i = 1; i <= 25; ++i)
        publisher.Publish(Page(i));
    EXPECT_EQ(publisher.Dropped(), 15);
    broker.Start();
    TMqttTestSubscriber subscriber(broker.Port(), "tarvex/#", kReader);
    broker.AddUser(kPublisher);
    // Start comes after the reader subscribed and the publisher's account was added, so the whole
    // queue reaches the subscriber.
    publisher.Start();
    const std::vector<int> expected{16, 17, 18, 19, 20, 21, 22, 23, 24, 25};
    EXPECT_EQ(Capcodes(WaitForPages(subscriber, 10)), expected);
}

TEST(MqttPublisher, DiscoveryAnnouncesOneSensorPerChannel)
{
    TMqttTestBroker broker;
    broker.Start();
    TMqttTestSubscriber subscriber(broker.Port(), "homeassistant/#");
    TMqttSettings settings = Settings(broker.Port());
    settings.Discovery = true;
    TMqttPublisher publisher(settings);
    publisher.Start();
    // Four configurations are expected, one per channel in channel order. Each state topic points
    // back under the station's topic prefix.
    const std::vector<TMqttReceived> configs = subscriber.WaitFor(4);
    ASSERT_EQ(configs.size(), 4u);
    for (int channel = 1; channel <= 4; ++channel) {
        EXPECT_EQ(configs[size_t(channel - 1)].Topic,
                  QStringLiteral("homeassistant/sensor/tarvex-north/channel%1/config")
                      .arg(channel)
                      .toUtf8());
        const QJsonObject config =
            QJsonDocument::fromJson(configs[size_t(channel - 1)].Payload).object();
        EXPECT_EQ(config[QStringLiteral("state_topic")].toString(),
                  QStringLiteral("tarvex/north/channel%1").arg(channel));
    }
}

} // namespace
} // namespace tarvex
