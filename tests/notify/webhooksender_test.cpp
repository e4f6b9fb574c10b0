// The webhook sender against a real HTTP server started by the test: the body and its
// signature, retries after failures in order, giving up, the connection test, and HTTPS with the
// right and a wrong certificate authority.

#include "notify/webhooksender.h"
#include "support/senderstatuses.h"
#include "support/testcertificates.h"
#include "support/webhookserver.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace tarvex {
namespace {

using test::TSenderStatuses;
using test::TTestCertificates;
using test::TWebhookTestServer;

// Enabled settings aimed at the test server; Station "north" is the name later passed to ToJson to
// build the expected body, and a FirstRetryMs of 10 keeps the retry tests short.
TWebhookSettings Settings(const TWebhookTestServer& server, const QString& secret = QString())
{
    TWebhookSettings settings;
    settings.Enabled = true;
    settings.Url = server.Url();
    settings.Secret = secret;
    settings.Station = QStringLiteral("north");
    settings.FirstRetryMs = 10;
    return settings;
}

// The capcode carries the number so that Capcode() can tell which hit a request held, and the
// quoted words in the text make the JSON body need escaping.
TIntegrationRecord Hit(int number)
{
    TIntegrationRecord record;
    record.Hit = true;
    record.Page.TimeReceived = VelEncodeDateTime(2026, 12, 13, 10, 0, 0);
    record.Page.ChannelNo = 2;
    record.Page.Capcode = number;
    record.Page.Protocol = QStringLiteral("Flex");
    record.Page.MsgText = QStringLiteral("hit %1 \"quoted\"").arg(number);
    record.FilterName = QStringLiteral("Alarm");
    record.FilterId = 9;
    return record;
}

// The server reports the body as a string, so it is parsed as JSON again and its capcode read;
// this gives 0 when the body is not an object or has no numeric capcode.
int Capcode(const QJsonObject& request)
{
    return QJsonDocument::fromJson(request[QStringLiteral("body")].toString().toUtf8())
        .object()[QStringLiteral("capcode")]
        .toInt();
}

// The expected value shows the format: the prefix sha256= followed by the lowercase hex of the
// HMAC-SHA256 digest.
TEST(WebhookSender, SignatureIsTheHmacOfTheBody)
{
    // RFC 4231, test case 2.
    EXPECT_EQ(
        WebhookSignature("what do ya want for nothing?", QStringLiteral("Jefe")),
        QByteArray("sha256=5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"));
}

TEST(WebhookSender, PostsTheHitAsJsonSigned)
{
    TWebhookTestServer server;
    const QString secret = QStringLiteral("hook-secret");
    TWebhookSender sender(Settings(server, secret));
    sender.Start();
    sender.Post(Hit(42));
    const QJsonObject request = server.NextRequest();
    // An empty object means no request was recorded, so the checks below would have nothing to
    // read.
    ASSERT_FALSE(request.isEmpty());
    EXPECT_EQ(request[QStringLiteral("path")].toString(), QStringLiteral("/hook"));
    EXPECT_EQ(request[QStringLiteral("contentType")].toString(),
              QStringLiteral("application/json"));
    const QByteArray body = request[QStringLiteral("body")].toString().toUtf8();
    EXPECT_EQ(body, Hit(42).ToJson(QStringLiteral("north")));
    // Checked the way a receiver checks it: its own HMAC of the body received.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // 11 is the length of "hook-secret", the secret handed to Settings above.
    HMAC(EVP_sha256(), "hook-secret", 11, reinterpret_cast<const unsigned char*>(body.constData()),
         size_t(body.size()), digest, &length);
    EXPECT_EQ(request[QStringLiteral("signature")].toString(),
              QStringLiteral("sha256=") +
                  QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
    // The secret only signs the body and never appears in it.
    EXPECT_FALSE(body.contains("hook-secret"));
}

TEST(WebhookSender, WithoutASecretNoSignature)
{
    TWebhookTestServer server;
    TWebhookSender sender(Settings(server));
    sender.Start();
    sender.Post(Hit(1));
    const QJsonObject request = server.NextRequest();
    ASSERT_FALSE(request.isEmpty());
    // With no secret set, the request carries an empty signature.
    EXPECT_TRUE(request[QStringLiteral("signature")].toString().isEmpty());
}

TEST(WebhookSender, RetriesAfterServerErrorsInOrder)
{
    // The server answers its first three requests with 500, 500 and 503 and later ones with 200,
    // as the expected list below shows.
    TWebhookTestServer server(QStringLiteral("500,500,503"));
    TSenderStatuses statuses; // outlives the sender
    TWebhookSender sender(Settings(server));
    statuses.Watch(sender);
    sender.Start();
    for (int i = 1; i <= 3; ++i)
        sender.Post(Hit(i));
    // The first hit is tried until accepted; the others follow it.
    const std::vector<std::pair<int, int>> expected{{1, 500}, {1, 500}, {1, 503},
                                                    {1, 200}, {2, 200}, {3, 200}};
    for (const auto& [capcode, status] : expected) {
        const QJsonObject request = server.NextRequest();
        ASSERT_FALSE(request.isEmpty());
        EXPECT_EQ(Capcode(request), capcode);
        EXPECT_EQ(request[QStringLiteral("status")].toInt(), status);
    }
    // The sender is stopped before the statuses are read, so it has finished before they are
    // checked.
    sender.Stop();
    const std::vector<QString> texts = statuses.All();
    // Three failed attempts came before the first hit was accepted, and the first status reports
    // the first 500.
    ASSERT_GE(texts.size(), 3u);
    EXPECT_TRUE(texts[0].contains(QStringLiteral("HTTP 500"))) << texts[0].toStdString();
}

TEST(WebhookSender, GivesUpAfterTheLastAttemptAndGoesOn)
{
    TWebhookTestServer server(QStringLiteral("500,500"));
    TWebhookSettings settings = Settings(server);
    // Two attempts, both answered 500: hit 1 is given up after its second try, and hit 2 then gets
    // the server's later 200.
    settings.MaxAttempts = 2;
    TWebhookSender sender(settings);
    sender.Start();
    sender.Post(Hit(1));
    sender.Post(Hit(2));
    EXPECT_EQ(Capcode(server.NextRequest()), 1);
    EXPECT_EQ(Capcode(server.NextRequest()), 1);
    // The next hit is posted only after the first was given up.
    EXPECT_EQ(Capcode(server.NextRequest()), 2);
    // Only hit 1 was abandoned; hit 2 was accepted, so it does not count.
    EXPECT_EQ(sender.GivenUp(), 1);
}

TEST(WebhookSender, ConnectionTestShowsTheAnswer)
{
    // The server answers its first request with 403 and the next with 200, so the same call gives
    // two different results in turn.
    TWebhookTestServer server(QStringLiteral("403"));
    // TestConnection is static and posts with the given settings alone, with no sender object or
    // Start.
    EXPECT_EQ(TWebhookSender::TestConnection(Settings(server)), QStringLiteral("Failed: HTTP 403"));
    EXPECT_EQ(TWebhookSender::TestConnection(Settings(server)),
              QStringLiteral("Accepted: HTTP 200"));
    TWebhookSettings nowhere = Settings(server);
    // A URL with the ftp scheme cannot be posted to; only the Failed prefix is checked, not the
    // wording after it.
    nowhere.Url = QStringLiteral("ftp://127.0.0.1/x");
    EXPECT_TRUE(TWebhookSender::TestConnection(nowhere).startsWith(QStringLiteral("Failed")));
}

TEST(WebhookSender, HttpsVerifiesTheServerAgainstTheCaFile)
{
    const TTestCertificates certificates;
    // The server gets the certificate and key that the test CA file vouches for, which makes its
    // URL https.
    TWebhookTestServer server(QString(), false, certificates.CertificateFile(),
                              certificates.KeyFile());
    ASSERT_TRUE(server.Url().startsWith(QStringLiteral("https://")));
    TWebhookSettings settings = Settings(server, QStringLiteral("hook-secret"));
    // With one attempt, the refused handshake is given up at once instead of being retried.
    settings.MaxAttempts = 1;

    // Refused before anything is sent: no request reaches the server.
    settings.CaFile = certificates.OtherCaFile();
    const QString refused = TWebhookSender::TestConnection(settings);
    EXPECT_TRUE(refused.startsWith(QStringLiteral("Failed: SSL certificate problem")))
        << refused.toStdString();
    {
        // This scope makes sure the sender and its statuses are destroyed before the right CA is
        // tried.
        TSenderStatuses statuses;
        TWebhookSender sender(settings);
        statuses.Watch(sender);
        sender.Start();
        sender.Post(Hit(1));
        // With one attempt, the first status reported is the given-up message, and it carries the
        // SSL error text.
        const QString givenUp = statuses.First();
        EXPECT_TRUE(givenUp.contains(QStringLiteral("given up"))) << givenUp.toStdString();
        EXPECT_TRUE(givenUp.contains(QStringLiteral("SSL certificate problem")))
            << givenUp.toStdString();
    }

    settings.CaFile = certificates.CaFile();
    EXPECT_EQ(TWebhookSender::TestConnection(settings), QStringLiteral("Accepted: HTTP 200"));
    // The server queued the connection test's own post; taking it here leaves the hit as the next
    // request.
    EXPECT_FALSE(server.NextRequest().isEmpty()); // the test post
    TWebhookSender sender(settings);
    sender.Start();
    sender.Post(Hit(2));
    const QJsonObject request = server.NextRequest();
    ASSERT_FALSE(request.isEmpty());
    const QByteArray body = request[QStringLiteral("body")].toString().toUtf8();
    EXPECT_EQ(body, Hit(2).ToJson(QStringLiteral("north")));
    // The signature matches one computed over the body as it was received, the way a receiver
    // would check it.
    EXPECT_EQ(request[QStringLiteral("signature")].toString().toUtf8(),
              WebhookSignature(body, QStringLiteral("hook-secret")));
}

} // namespace
} // namespace tarvex
