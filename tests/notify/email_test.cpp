// The e-mail sender against a real SMTP server (aiosmtpd) on 127.0.0.1: settings, the queue
// and its limits, delivery with TLS and every log-in, retries and failures, attachments, the
// routing of results, and hits and alarm firings from the real pipeline.

#include "notify/email.h"

#include "core/messageboxes.h"
#include "filtering/occurrence.h"
#include "intake/pipelinetest.h"
#include "logs/emaillog.h"
#include "notify/emailqueuemsg.h"
#include "notify/outmsg.h"
#include "notify/smtpclient.h"
#include "notify/smtpmessage.h"
#include "store/dataaccess.h"
#include "support/logfiles.h"
#include "support/smtpserver.h"
#include "users/credentials.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <chrono>
#include <future>
#include <gtest/gtest.h>

using namespace tarvex;
using namespace tarvex::test;

namespace {

constexpr int WaitMs = 60000; // generous: a loaded machine must not fail a test
// Credentials the test servers accept. The tests check that this password never shows in results
// or logs.
const QString kUser = QStringLiteral("pager-ops");
const QString kPassword = QStringLiteral("s3cr3t-Pa55");

// Stores the e-mail settings of a test: enabled, this server, no pause between e-mails.
void StoreSettings(int port, const std::function<void(TEmailSettings&)>& adjust = {})
{
    // The reply timeout is raised to 20 s before the test's own changes, so adjust can still lower
    // it.
    TEmailSettings s = TestServerEmailSettings(port);
    s.ReplyTimeout = 20000;
    if (adjust)
        adjust(s);
    // Saved to the settings store, which a sender made afterwards reads, so StoreSettings has to
    // come before MakeSender.
    s.Save();
}

// Turns log-in on with the given AuthType. User and password are stored only through EncryptText,
// as the settings file keeps them.
void WithLogin(TEmailSettings& s, int authType, const QString& password = kPassword)
{
    s.UseLogin = true;
    s.AuthType = static_cast<unsigned char>(authType);
    s.EData1 = EncryptText(kUser);
    s.EData2 = EncryptText(password);
}

// One call of a status or report handler: the success flag and its text.
struct TStatus {
    bool Success;
    QString Text;
};

// Fixture that records every result the sender reports through its three handlers, so tests can
// check which handler got which result.
class EmailTest : public testing::Test {
protected:
    // Message boxes are recorded instead of shown, so an error box can be checked and never blocks
    // the run.
    void SetUp() override { InstallMessageBoxes(&boxes); }
    void TearDown() override
    {
        // The sender goes before the boxes are uninstalled, so anything it shows while stopping is
        // still recorded.
        sender.reset();
        InstallMessageBoxes(nullptr);
    }

    // With sslAvailable false the sender acts as if no TLS library were present, as the log-in
    // cases use.
    void MakeSender(bool sslAvailable = true)
    {
        sender = std::make_unique<TVelEmail>(sslAvailable);
        sender->SetLog(&log);
        // OnStatus receives hit results, and OnReportResult receives report-run results with the
        // report's id. OnResult receives every result, including those of test e-mails.
        sender->OnStatus = [this](bool success, const QString& text) {
            statuses.push_back({success, text});
        };
        sender->OnReportResult = [this](int reportId, bool success, const QString& text) {
            reports.push_back({reportId, {success, text}});
        };
        sender->OnResult = [this](const TEmailResult& result) { results.push_back(result); };
    }

    qint64 Send(const QString& subject = QStringLiteral("Subject"),
                const QStringList& body = {QStringLiteral("Body")},
                const QStringList& attachments = {})
    {
        // Queues to address 1 of the settings. The result of this queueing reaches OnStatus as
        // well as OnResult.
        return sender->QueueEmail(sender->GetAddress(1), QStringLiteral("ops@test.example"), -1,
                                  attachments, body, subject);
    }

    // Waits for this many results in all.
    bool WaitForResults(size_t count)
    {
        // Compares against the running total, not new arrivals, so callers pass the total they
        // expect.
        return PumpUntil([&] { return results.size() >= count; }, WaitMs);
    }

    // Sends one e-mail and returns its result.
    TEmailResult SendOne(const QString& subject = QStringLiteral("Subject"),
                         const QStringList& body = {QStringLiteral("Body")},
                         const QStringList& attachments = {})
    {
        const size_t before = results.size();
        Send(subject, body, attachments);
        // On a timeout the test goes on with an empty result, so later checks fail with their own
        // messages instead of reading past the end of results.
        EXPECT_TRUE(WaitForResults(before + 1)) << "no result came back";
        return results.size() > before ? results.back() : TEmailResult{};
    }

    // The failed-mail log's whole text.
    QString LogText() const { return QString::fromUtf8(ReadWholeFile(log.LogFileName())); }

    TRecordingMessageBoxes boxes;
    // The failed-mail log that the sender writes to after SetLog.
    TEmailLog log;
    std::unique_ptr<TVelEmail> sender;
    std::vector<TStatus> statuses;
    // Report results, paired with their report ids.
    std::vector<std::pair<int, TStatus>> reports;
    std::vector<TEmailResult> results;
};

// Index 5 of GetValue reads -1 and ignores SetValue, and setting an unchanged value leaves
// Modified false.
TEST_F(EmailTest, SettingsHaveTheirDefaultsAndTheCredentialsLeaveTheFileWithoutALogin)
{
    MakeSender();
    EXPECT_EQ(sender->GetValue(0), 25);
    EXPECT_EQ(sender->GetValue(1), 1);
    EXPECT_EQ(sender->GetValue(2), 0);
    EXPECT_EQ(sender->GetValue(3), 400);
    EXPECT_EQ(sender->GetValue(4), 1000);
    EXPECT_EQ(sender->GetValue(5), -1);
    // GetTimeoutSeconds is TimeoutInterval in seconds. The default of 1000 ms reads 1, and
    // SetTimeoutSeconds(7) stores 7000.
    EXPECT_EQ(sender->GetTimeoutSeconds(), 1);
    EXPECT_FALSE(sender->Settings().EmailEnabled);
    EXPECT_FALSE(sender->IsRunning());
    EXPECT_FALSE(sender->Modified());

    sender->SetValue(5, 9); // ignored
    EXPECT_FALSE(sender->Modified());
    sender->SetValue(0, 25); // unchanged
    EXPECT_FALSE(sender->Modified());
    sender->SetTimeoutSeconds(7);
    EXPECT_TRUE(sender->Modified());
    sender->SetUseLogin(true);
    sender->SetCredential(0, kUser);
    sender->SetCredential(1, kPassword);
    EXPECT_EQ(sender->GetCredential(1), kPassword);
    // SaveIfModified writes the settings and clears Modified. The credentials reach the file
    // encrypted, so neither the plain user nor the password appears in its bytes.
    sender->SaveIfModified();
    EXPECT_FALSE(sender->Modified());

    const QByteArray file = ReadWholeFile(TDataAccess::SettingsPath());
    EXPECT_FALSE(file.contains(kPassword.toUtf8())) << "stored only encrypted";
    EXPECT_FALSE(file.contains(kUser.toUtf8()));
    EXPECT_EQ(TDataAccess::ReadInteger("EmailSettings", "TimeoutInterval", 0), 7000);
    EXPECT_EQ(TEmailSettings().TimeoutInterval, 1000);
    {
        // A new sender reads and decrypts the stored credentials, and the block ends it before
        // log-in is turned off.
        TVelEmail reloaded(true);
        EXPECT_EQ(reloaded.GetCredential(0), kUser);
        EXPECT_EQ(reloaded.GetCredential(1), kPassword);
    }

    // With log-in off, saving clears EData1 and EData2 from the file while other settings such as
    // Port stay.
    sender->SetUseLogin(false);
    sender->SaveIfModified();
    EXPECT_TRUE(TDataAccess::ReadString("EmailSettings", "EData1", "").isEmpty());
    EXPECT_TRUE(TDataAccess::ReadString("EmailSettings", "EData2", "").isEmpty());
    EXPECT_EQ(TDataAccess::ReadInteger("EmailSettings", "Port", 0), 25);
}

// SetAddress refuses a text without "@" and ".", shows one error box and leaves the stored address
// unchanged. Address 0 keeps the placeholder and address 2 stays empty.
TEST_F(EmailTest, AnAddressWithoutAtAndDotIsRefusedWithTheErrorBox)
{
    MakeSender();
    EXPECT_TRUE(sender->SetAddress(1, "night@ops.example"));
    EXPECT_TRUE(sender->Modified());
    EXPECT_FALSE(sender->SetAddress(0, "nobody"));
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].Text, "\"nobody\" is not valid email address");
    EXPECT_EQ(sender->GetAddress(0), TEmailSettings::PlaceholderAddress);
    EXPECT_EQ(sender->GetAddress(1), "night@ops.example");
    EXPECT_EQ(sender->GetAddress(2), "");
}

// With e-mail disabled, a hit with three recipients gives a single failed status rather than one
// per recipient, and nothing is queued.
TEST_F(EmailTest, DisabledEmailSaysSoOncePerHitAndQueuesNothing)
{
    MakeSender();
    TVelMessage hit(1, 1234, 1, 1200, "Pocsag", "Id", "FIRE");
    hit.SetEmail(true);
    TEmailList recipients(5, okFilter);
    for (const char* address : {"a@test.example", "b@test.example", "c@test.example"})
        recipients.AddNew(address);
    hit.SetEmailList(&recipients);
    ASSERT_EQ(hit.EmailList()->Count(), 3);
    sender->EmailMessageHit(hit);
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_FALSE(statuses[0].Success);
    EXPECT_EQ(statuses[0].Text, "Email is disabled for the whole application");
    EXPECT_EQ(sender->PendingCount(), 0);
}

TEST_F(EmailTest, APlainEmailArrivesAsACorrectUtf8Message)
{
    TSmtpTestServer server;
    StoreSettings(server.Port(), [](TEmailSettings& s) { s.MaxLength = 10; });
    MakeSender();
    EXPECT_TRUE(sender->IsRunning());

    // The limit cuts the subject, and the body as a whole (line breaks count two).
    TEmailResult result = SendOne("0123456789AB", {"abcdef", "ghijkl"});
    EXPECT_TRUE(result.Success) << result.Text.toStdString();
    EXPECT_EQ(result.Text, "Email to \"ops@test.example\" successfully sent to SMTP server");
    ASSERT_EQ(server.MessageCount(), 1);
    QJsonObject message = server.Messages()[0];
    EXPECT_EQ(message["subject"].toString(), "0123456789");
    // "abcdef" (6) plus its line break (2) makes 8 of the 10, so only "gh" of the second line
    // fits.
    EXPECT_EQ(message["body"].toString(), "abcdef\r\ngh\r\n");

    // SetValue(2, 0) turns the length limit off, so the texts below arrive whole.
    sender->SetValue(2, 0);
    const QString text = QString::fromUtf8("Grüße aus Zürich — 日本");
    // Non-ASCII text goes as an encoded-word subject and a quoted-printable body. An empty line
    // and a lone "." line must come through as text.
    result = SendOne(text, {text, "", ".", "end"});
    EXPECT_TRUE(result.Success) << result.Text.toStdString();
    ASSERT_EQ(server.MessageCount(), 2);
    message = server.Messages()[1];
    EXPECT_EQ(message["subject"].toString(), text);
    EXPECT_TRUE(message["rawSubject"].toString().startsWith("=?UTF-8?B?"));
    EXPECT_EQ(message["body"].toString(), text + "\r\n\r\n.\r\nend\r\n");
    EXPECT_EQ(message["contentType"].toString(), "text/plain");
    EXPECT_EQ(message["transferEncoding"].toString(), "quoted-printable");
    EXPECT_EQ(message["from"].toString(), "tarvex@test.example");
    EXPECT_EQ(message["to"].toArray(), QJsonArray{"ops@test.example"});
    const QJsonArray headers = message["headers"].toArray();
    for (const char* name : {"From", "To", "Subject", "Date", "Message-ID", "MIME-Version"})
        EXPECT_TRUE(headers.contains(QString::fromLatin1(name))) << name;
    // No TLS is used unless the settings ask for it, and the server records null for tls.
    EXPECT_TRUE(message["tls"].isNull());
}

// A line break in the subject becomes one space and the trailing one is dropped, so no Bcc header
// appears. SMTP commands and a lone dot in the body arrive as plain body lines, and the recipient
// list is unchanged.
TEST_F(EmailTest, PageTextCanNeitherAddAHeaderNorEndTheMessageEarly)
{
    TSmtpTestServer server;
    StoreSettings(server.Port());
    MakeSender();
    const TEmailResult result =
        SendOne("Fire\r\nBcc: evil@test.example\r\n",
                {"first", ".", "QUIT", "MAIL FROM:<evil@test.example>", "Bcc: x@test.example"});
    EXPECT_TRUE(result.Success) << result.Text.toStdString();
    ASSERT_EQ(server.MessageCount(), 1);
    const QJsonObject message = server.Messages()[0];
    EXPECT_EQ(message["subject"].toString(), "Fire Bcc: evil@test.example");
    EXPECT_FALSE(message["headers"].toArray().contains("Bcc"));
    EXPECT_EQ(message["to"].toArray(), QJsonArray{"ops@test.example"});
    EXPECT_EQ(message["body"].toString(),
              "first\r\n.\r\nQUIT\r\nMAIL FROM:<evil@test.example>\r\nBcc: x@test.example\r\n");
}

TEST_F(EmailTest, TlsAndEveryLoginDeliver)
{
    // Each case holds the server's TLS mode, SSLType, AuthType, the mechanisms offered and the one
    // the server saw. The encrypted password takes CRAM-MD5 when offered and otherwise a plain
    // mechanism over TLS. The normal password used PLAIN when offered and LOGIN otherwise.
    const struct {
        const char* tls;
        int sslType;
        int authType;
        const char* offered;
        const char* used;
    } cases[] = {
        {"starttls", etOnRequest, eaNormalPassword, "PLAIN,LOGIN,CRAM-MD5", "PLAIN"},
        {"implicit", etOnConnection, eaNormalPassword, "LOGIN", "LOGIN"},
        {"starttls", etOnRequest, eaEncryptedPassword, "PLAIN,LOGIN,CRAM-MD5", "CRAM-MD5"},
        {"implicit", etOnConnection, eaEncryptedPassword, "PLAIN,LOGIN,CRAM-MD5", "CRAM-MD5"},
        // Without CRAM-MD5 the password goes only over TLS.
        {"starttls", etOnRequest, eaEncryptedPassword, "PLAIN,LOGIN", "PLAIN"},
        {"implicit", etOnConnection, eaEncryptedPassword, "LOGIN", "LOGIN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tls) + " " + c.used);
        TSmtpTestServer server({c.tls, kUser, kPassword, c.offered});
        StoreSettings(server.Port(), [&](TEmailSettings& s) {
            WithLogin(s, c.authType);
            s.SMTPSecurity = esTLS;
            s.SSLType = static_cast<unsigned char>(c.sslType);
            // The server's own certificate is trusted through CaFile, so verification succeeds.
            s.CaFile = server.CertificatePath();
        });
        MakeSender();
        const TEmailResult result = SendOne();
        EXPECT_TRUE(result.Success) << result.Text.toStdString();
        ASSERT_EQ(server.MessageCount(), 1);
        const QJsonObject message = server.Messages()[0];
        EXPECT_EQ(message["auth"].toString(), c.used);
        const QString version = message["tls"].toString();
        EXPECT_TRUE(version == "TLSv1.2" || version == "TLSv1.3") << version.toStdString();
        // Each case ends its sender before the next server starts, so no kept connection carries
        // over.
        sender.reset();
    }
}

// Without CaFile, no trusted authority signed the test server's certificate. The send fails with a
// text naming the certificate, and no message arrives.
TEST_F(EmailTest, AServerCertificateThatNoTrustedAuthoritySignedIsRefused)
{
    TSmtpTestServer server({"implicit", "", ""});
    StoreSettings(server.Port(), [](TEmailSettings& s) { s.SMTPSecurity = esSSL; });
    MakeSender();
    const TEmailResult result = SendOne();
    EXPECT_FALSE(result.Success);
    EXPECT_TRUE(result.Text.contains("certificate", Qt::CaseInsensitive))
        << result.Text.toStdString();
    EXPECT_EQ(server.MessageCount(), 0);
}

// One server without TLS offers every mechanism. A password may cross only when LoginWithoutTls is
// set. CRAM-MD5 is accepted without it, yet with sslAvailable false the encrypted password is
// refused even though CRAM-MD5 is offered.
TEST_F(EmailTest, APasswordNeverCrossesAConnectionWithoutTlsUnlessAllowed)
{
    TSmtpTestServer server({"none", kUser, kPassword, "PLAIN,LOGIN,CRAM-MD5", true});
    const struct {
        const char* what;
        bool sslAvailable;
        int authType;
        bool allowed;
        const char* auth; // the log-in seen by the server, empty when refused
    } cases[] = {
        {"plain log-in refused", true, eaNormalPassword, false, ""},
        {"without TLS libraries also refused", false, eaEncryptedPassword, false, ""},
        {"CRAM-MD5 sends no password", true, eaEncryptedPassword, false, "CRAM-MD5"},
        {"allowed by the setting", true, eaNormalPassword, true, "PLAIN"},
    };
    int delivered = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StoreSettings(server.Port(), [&](TEmailSettings& s) {
            WithLogin(s, c.authType);
            s.LoginWithoutTls = c.allowed;
        });
        MakeSender(c.sslAvailable);
        const TEmailResult result = SendOne();
        EXPECT_FALSE(result.Text.contains(kPassword));
        // An empty auth text marks a case the sender must refuse before any log-in.
        if (*c.auth) {
            EXPECT_TRUE(result.Success) << result.Text.toStdString();
            ASSERT_EQ(server.MessageCount(), ++delivered);
            EXPECT_EQ(server.Messages().back()["auth"].toString(), c.auth);
        } else {
            EXPECT_FALSE(result.Success);
            EXPECT_TRUE(result.Text.contains("without TLS")) << result.Text.toStdString();
            EXPECT_EQ(server.MessageCount(), delivered);
        }
        sender.reset();
    }
    // AuthLog proves that the refused cases never started a log-in.
    EXPECT_EQ(server.AuthLog(), (QStringList{"CRAM-MD5 ok", "PLAIN ok"}))
        << "no password reached the server before it was allowed";
}

// Three failures, each with 2 trials allowed. A wrong password gets a final 535, a closed port
// fails to connect, and a silent port runs into the 1 s reply timeout.
TEST_F(EmailTest, FailuresComeBackAsResultsWithoutSecretsAndNothingHangs)
{
    TSmtpTestServer server({"starttls", kUser, kPassword});
    TSilentPort silent;
    const struct {
        const char* what;
        int port;
        const char* contains;
    } cases[] = {
        {"wrong password", server.Port(), "535"},
        {"server down", ClosedPort(), "connect"},
        {"server silent", silent.Port(), "timeout"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StoreSettings(c.port, [&](TEmailSettings& s) {
            WithLogin(s, eaNormalPassword, QStringLiteral("wrong-") + kPassword);
            s.SMTPSecurity = esTLS;
            s.SSLType = etOnRequest;
            s.CaFile = server.CertificatePath();
            s.ReplyTimeout = 1000;
            s.NoOfTrials = 2;
        });
        MakeSender();
        const TEmailResult result = SendOne();
        EXPECT_FALSE(result.Success);
        EXPECT_TRUE(result.Text.startsWith("Sending email to \"ops@test.example\" failed"))
            << result.Text.toStdString();
        EXPECT_TRUE(result.Text.contains(c.contains, Qt::CaseInsensitive))
            << result.Text.toStdString();
        EXPECT_FALSE(result.Text.contains(kPassword));
        ASSERT_EQ(statuses.size(), 1u) << "a hit's result goes to the status handler";
        EXPECT_EQ(statuses[0].Text, result.Text);
        statuses.clear();
        sender.reset();
    }
    EXPECT_EQ(server.MessageCount(), 0);
    EXPECT_EQ(server.AuthLog(), QStringList{"PLAIN failed"}) << "a 535 is final: no second trial";

    // Every failed attempt is in the failed-mail log, with what happens next.
    const QString text = LogText();
    EXPECT_FALSE(text.contains(kPassword));
    EXPECT_EQ(text.count("Email No: "), 5) << text.toStdString(); // 1 + 2 + 2
    EXPECT_TRUE(text.contains("To: ops@test.example\r\nSubject: Subject\r\nServer: "))
        << text.toStdString();
    EXPECT_TRUE(text.contains("535")) << text.toStdString();
    // Each entry says what follows: a final refusal, a retry after 1 s with its trial count, or
    // the last trial.
    EXPECT_TRUE(text.contains("Retry: not retried: the server refused it for good"));
    EXPECT_TRUE(text.contains("Retry: retried in 1 s (trial 1 of 2)"));
    EXPECT_TRUE(text.contains("Retry: not retried: trial 2 of 2"));
}

// RefuseFirst 2 makes the server refuse DATA on the first two connections with the given reply. A
// 451 with three trials is delivered on the third connection, while a 554 stops after one attempt
// whatever the trials.
TEST_F(EmailTest, OnlyTemporaryRefusalsAreTriedAgain)
{
    const struct {
        const char* reply;
        int trials;
        bool delivered;
        QStringList events;
    } cases[] = {
        {"451 4.3.0 Try again later", 1, false, {"CONNECT", "DATA refused 451"}},
        {"451 4.3.0 Try again later",
         3,
         true,
         {"CONNECT", "DATA refused 451", "CONNECT", "DATA refused 451", "CONNECT", "DATA ok"}},
        {"554 5.7.1 Rejected", 3, false, {"CONNECT", "DATA refused 554"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.reply) + " " + std::to_string(c.trials));
        TSmtpServerOptions options;
        options.RefuseFirst = 2;
        options.RefuseReply = c.reply;
        TSmtpTestServer server(options);
        StoreSettings(server.Port(), [&](TEmailSettings& s) { s.NoOfTrials = c.trials; });
        MakeSender();
        const TEmailResult result = SendOne();
        EXPECT_EQ(result.Success, c.delivered) << result.Text.toStdString();
        EXPECT_EQ(server.MessageCount(), c.delivered ? 1 : 0);
        if (!c.delivered)
            EXPECT_TRUE(result.Text.contains(QString::fromLatin1(c.reply).left(3)))
                << result.Text.toStdString();
        // EventLog lists each connection and its DATA outcome, which shows how many attempts were
        // made.
        EXPECT_EQ(server.EventLog(), c.events);
        sender.reset();
    }
}

// A connection closed during DATA is reported in plain words with no errno text, and the event log
// shows a single attempt.
TEST_F(EmailTest, AServerThatClosesInTheMiddleOfDataIsNamedAsSuch)
{
    TSmtpServerOptions options;
    options.CloseInData = true;
    TSmtpTestServer server(options);
    StoreSettings(server.Port());
    MakeSender();
    const TEmailResult result = SendOne();
    EXPECT_FALSE(result.Success);
    EXPECT_TRUE(result.Text.endsWith("failed: the server closed the connection"))
        << result.Text.toStdString();
    EXPECT_FALSE(result.Text.contains("errno"));
    EXPECT_EQ(server.EventLog(), (QStringList{"CONNECT", "DATA closed"}));
}

// The 2 s greeting delay exceeds TimeoutInterval (1 s) but not ReplyTimeout (30 s). The greeting
// is waited for as a reply, not under the connect timeout.
TEST_F(EmailTest, AGreetingSlowerThanTheConnectTimeoutIsWaitedForUpToTheReplyTimeout)
{
    TSmtpServerOptions options;
    options.GreetingDelay = 2; // an anti-spam pause, longer than the connect time-out
    TSmtpTestServer server(options);
    StoreSettings(server.Port(), [](TEmailSettings& s) {
        s.TimeoutInterval = 1000;
        s.ReplyTimeout = 30000;
    });
    MakeSender();
    const TEmailResult result = SendOne();
    EXPECT_TRUE(result.Success) << result.Text.toStdString();
    EXPECT_EQ(server.MessageCount(), 1);
}

// With implicit TLS the handshake falls under TimeoutInterval, 1000 ms, not the 600000 ms reply
// timeout, so the silent port fails in about a second.
TEST_F(EmailTest, AnImplicitTlsHandshakeHasTheConnectTimeout)
{
    TSilentPort silent; // connects, and never answers the TLS hello
    StoreSettings(silent.Port(), [](TEmailSettings& s) {
        s.SMTPSecurity = esSSL;
        s.SSLType = etOnConnection;
        s.TimeoutInterval = 1000;
        s.ReplyTimeout = 600000;
    });
    MakeSender();
    const TEmailResult result = SendOne();
    EXPECT_FALSE(result.Success);
    EXPECT_TRUE(result.Text.contains("TLS handshake timed out after 1000 ms"))
        << result.Text.toStdString();
}

// A kept connection serves only while the settings are unchanged. After SetAuthType the sender
// opens a new connection and checks log-in anew, which fails because only plain mechanisms are
// offered without TLS.
TEST_F(EmailTest, AChangeOfSettingsIsNeverHiddenByAKeptConnection)
{
    // Only PLAIN, without TLS: "Normal Password" may use it where allowed; "Encrypted
    // Password" never sends the password in the clear.
    TSmtpTestServer server({"none", kUser, kPassword, "PLAIN,LOGIN", true});
    StoreSettings(server.Port(), [](TEmailSettings& s) {
        WithLogin(s, eaNormalPassword);
        s.LoginWithoutTls = true;
    });
    MakeSender();
    TEmailResult result = SendOne();
    EXPECT_TRUE(result.Success) << result.Text.toStdString();
    result = SendOne();
    EXPECT_TRUE(result.Success) << result.Text.toStdString();
    EXPECT_EQ(server.Connections(), 1) << "unchanged settings share the connection";

    // Changes the live settings without saving. The next e-mail must not ride on the connection
    // that logged in with PLAIN.
    sender->SetAuthType(eaEncryptedPassword);
    result = SendOne();
    EXPECT_FALSE(result.Success) << "a fresh start fails with these settings";
    EXPECT_TRUE(result.Text.contains("the server offers") && result.Text.contains("PLAIN"))
        << result.Text.toStdString();
    EXPECT_EQ(server.Connections(), 2);
    // Only one log-in reached the server, since the second connection was refused before log-in.
    EXPECT_EQ(server.AuthLog(), QStringList{"PLAIN ok"});
    EXPECT_EQ(server.MessageCount(), 2);
}

// SendTestEmail opens a connection of its own and does not keep it, while the hit connection stays
// open and serves the third e-mail.
TEST_F(EmailTest, TheSettingsTestAlwaysOpensAConnectionOfItsOwn)
{
    TSmtpTestServer server;
    StoreSettings(server.Port());
    MakeSender();
    EXPECT_TRUE(SendOne().Success);
    std::vector<TStatus> tests;
    sender->SendTestEmail("admin@test.example", {}, [&](bool success, const QString& text) {
        tests.push_back({success, text});
    });
    // Two results in all, the hit's and the test's, both counted through OnResult.
    ASSERT_TRUE(WaitForResults(2));
    ASSERT_EQ(tests.size(), 1u);
    EXPECT_TRUE(tests[0].Success) << tests[0].Text.toStdString();
    EXPECT_EQ(server.Connections(), 2);
    EXPECT_TRUE(SendOne().Success);
    EXPECT_EQ(server.Connections(), 2) << "the test's connection is not kept, the other one is";
    EXPECT_EQ(server.MessageCount(), 3);
}

// The stored settings point to a closed port with e-mail disabled. The test e-mail uses the shown
// settings, lists them in its body, and leaves the file, the live settings and Modified untouched.
TEST_F(EmailTest, TheSettingsTestSendsWithTheSettingsShownAndStoresNothing)
{
    TSmtpTestServer server;
    StoreSettings(ClosedPort(), [](TEmailSettings& s) { s.EmailEnabled = false; });
    const QByteArray before = ReadWholeFile(TDataAccess::SettingsPath());
    MakeSender();
    // Carries the settings to try, with the other two members left empty here.
    TEmailShownSettings shown{TestServerEmailSettings(server.Port()), {}, {}};
    std::vector<TStatus> tests;
    sender->SendTestEmail(
        "admin@test.example", {},
        [&](bool success, const QString& text) {
            tests.push_back({success, text});
        },
        &shown);
    ASSERT_TRUE(WaitForResults(1));
    ASSERT_EQ(tests.size(), 1u);
    EXPECT_TRUE(tests[0].Success) << tests[0].Text.toStdString();
    EXPECT_EQ(server.MessageCount(), 1);
    EXPECT_TRUE(server.Messages()[0]["body"].toString().contains(
        QStringLiteral("- SMTP Port: %1\r\n").arg(server.Port())));
    EXPECT_EQ(ReadWholeFile(TDataAccess::SettingsPath()), before);
    EXPECT_FALSE(sender->Settings().EmailEnabled);
    EXPECT_FALSE(sender->Modified());
}

// Drives TSmtpClient directly. With the stop flag set, destroying the client must end although
// ReplyTimeout is 120 s.
TEST_F(EmailTest, AStalledServerCannotHoldTheEndOfTheSender)
{
    // The connection kept after the first e-mail is closed at the end; the server, stalled
    // by then, would never answer a QUIT.
    TSmtpServerOptions options;
    options.StallAfter = 1;
    TSmtpTestServer server(options);
    TEmailSettings s = TestServerEmailSettings(server.Port());
    s.ReplyTimeout = 120000;
    std::atomic<bool> stop{false};
    // The client is given this flag, and setting it below is what lets the destruction end
    // promptly.
    auto client = std::make_unique<TSmtpClient>(stop);
    TEmailQueueMsg email;
    email.From = s.SenderAddress;
    email.Recipients = QStringLiteral("ops@test.example");
    email.Subject = QStringLiteral("Subject");
    email.Body = QStringList{QStringLiteral("Body")};
    email.Host = s.SmtpHost;
    email.Port = s.Port;
    email.ConnectTimeout = s.TimeoutInterval;
    email.ReplyTimeout = s.ReplyTimeout;
    const TSmtpMessage message(email);
    // One e-mail goes first, so that a connection is left open for the end to close.
    const TSmtpAttempt sent = client->Send(email, message, false);
    ASSERT_TRUE(sent.Success) << sent.Error.toStdString();
    ASSERT_EQ(server.MessageCount(), 1);

    stop = true;
    // Destroying on another thread lets wait_for notice a hang within 60 s.
    auto end = std::async(std::launch::async, [&client] { client.reset(); });
    EXPECT_EQ(end.wait_for(std::chrono::seconds(60)), std::future_status::ready)
        << "hang guard: the end waited for the server";
}

// 200 KiB of random bytes must arrive unchanged. A path that does not exist is dropped without
// failing the e-mail, and with no attachment left the message is still multipart/mixed.
TEST_F(EmailTest, AttachmentsArriveByteForByteAndMissingFilesAreSkipped)
{
    TSmtpTestServer server;
    StoreSettings(server.Port());
    MakeSender();
    QByteArray data(200 * 1024, '\0');
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char(QRandomGenerator::global()->bounded(256));
    // These five bytes would end an SMTP DATA block if sent unencoded.
    data.replace(0, 5, QByteArray("\r\n.\r\n"));
    const QString path = THomeFolder::Path() + "/Report 1.bin";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
    file.close();

    TEmailResult result = SendOne("Report", {"See attached"}, {path, "/nonexistent/gone.csv"});
    EXPECT_TRUE(result.Success) << result.Text.toStdString();
    result = SendOne("Nothing left", {"Body only"}, {"/nonexistent/gone.csv"});
    EXPECT_TRUE(result.Success) << result.Text.toStdString();

    ASSERT_EQ(server.MessageCount(), 2);
    const QJsonObject first = server.Messages()[0];
    EXPECT_EQ(first["contentType"].toString(), "multipart/mixed");
    EXPECT_EQ(first["body"].toString(), "See attached\r\n");
    const QJsonArray attachments = first["attachments"].toArray();
    ASSERT_EQ(attachments.size(), 1);
    EXPECT_EQ(attachments[0].toObject()["name"].toString(), "Report 1.bin");
    EXPECT_EQ(ReadWholeFile(attachments[0].toObject()["path"].toString()), data);

    const QJsonObject second = server.Messages()[1];
    EXPECT_EQ(second["contentType"].toString(), "multipart/mixed");
    EXPECT_EQ(second["body"].toString(), "Body only\r\n");
    EXPECT_TRUE(second["attachments"].toArray().isEmpty());
}

// A report as the reports hand it to the sender.
class TTestReport : public TEmailReportSource, public TTagSource {
public:
    TTestReport(int id, QStringList files) : m_id(id), m_files(std::move(files)), m_list(id, 6) {}
    int ReportId() const override { return m_id; }
    const TEmailList& ReportEmailList() const override { return m_list; }
    const TTagSource& ReportTags() const override { return *this; }
    QStringList ReportFiles() const override { return m_files; }
    // Only the "Report Id" tag is known, compared regardless of case. Any other name returns empty
    // with known false.
    QString TagValue(const QString& name, bool& known) const override
    {
        known = name.compare("Report Id", Qt::CaseInsensitive) == 0;
        return known ? QString::number(m_id) : QString();
    }
    QStringList TagNames() const override { return {"Report Id"}; }
    TEmailList& List() { return m_list; }

private:
    int m_id;
    QStringList m_files;
    TEmailList m_list;
};

// A hit, a settings test and a report run are queued together. Each result must reach only its own
// handler: the test's callback, OnStatus, or OnReportResult with id 7.
TEST_F(EmailTest, ResultsReachTheirOwnHandlersByTheirIds)
{
    TSmtpTestServer server;
    StoreSettings(server.Port());
    MakeSender();
    const QString csv = THomeFolder::Path() + "/report.csv";
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("a,b\r\n1,2\r\n");
    file.close();
    TTestReport report(7, {csv});
    TOutMsg* recipient = report.List().AddNew("boss@test.example");
    // Tags in the recipient's body and subject are filled from the report, so "<Report Id>"
    // becomes 7.
    recipient->SetFormatStr("Report <Report Id> attached");
    recipient->SetSubject("Report <Report Id>");

    std::vector<TStatus> testResults;
    Send("A hit");
    const qint64 testId =
        sender->SendTestEmail("admin@test.example", {}, [&](bool success, const QString& text) {
            testResults.push_back({success, text});
        });
    // SendTestEmail returns a positive id for the queued test.
    EXPECT_GT(testId, 0);
    sender->EmailReportRun(report);
    ASSERT_TRUE(WaitForResults(3));

    ASSERT_EQ(testResults.size(), 1u);
    EXPECT_EQ(testResults[0].Text,
              "Email to \"admin@test.example\" successfully sent to SMTP server");
    ASSERT_EQ(statuses.size(), 1u) << "the test's result never reaches the status line";
    EXPECT_EQ(statuses[0].Text, "Email to \"ops@test.example\" successfully sent to SMTP server");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].first, 7);
    EXPECT_TRUE(reports[0].second.Success);

    ASSERT_EQ(server.MessageCount(), 3);
    // Messages arrive in queue order: hit, test, report.
    const QJsonObject test = server.Messages()[1];
    EXPECT_EQ(test["subject"].toString(), "Vel Email Test");
    EXPECT_TRUE(test["body"].toString().startsWith(
        "This is a Tarvex email settings test\r\nSettings:\r\n- SMTP Server: 127.0.0.1\r\n"));
    EXPECT_TRUE(test["body"].toString().contains("- Start SSL/TLS: None\r\n"));
    const QJsonObject mailed = server.Messages()[2];
    EXPECT_EQ(mailed["subject"].toString(), "Report 7");
    EXPECT_EQ(mailed["body"].toString(), "Report 7 attached\r\n");
    EXPECT_EQ(ReadWholeFile(mailed["attachments"].toArray()[0].toObject()["path"].toString()),
              QByteArray("a,b\r\n1,2\r\n"));
}

TEST_F(EmailTest, AFullQueueRefusesAtOnceAndAStopCountsWhatWasNotSent)
{
    // With BufferSize 4 the queue accepts a few e-mails, and every one beyond that fails at once
    // with "queue is full". Stopping then reports how many queued e-mails were dropped.
    TSilentPort silent; // the first e-mail hangs in the thread, the rest wait in the queue
    StoreSettings(silent.Port(), [](TEmailSettings& s) {
        s.BufferSize = 4; // holds 3
        s.ReplyTimeout = 600000;
    });
    MakeSender();
    // Sending until NotSentCount turns positive fills the queue however many e-mails the thread
    // has already taken, so the test does not depend on timing.
    ASSERT_TRUE(PumpUntil(
        [&] {
            Send();
            return sender->NotSentCount() > 0;
        },
        WaitMs));
    // One fewer than PendingCount, matching the count the stop message gives, which leaves out the
    // e-mail hanging in the thread.
    const int accepted = sender->PendingCount() - 1;

    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 20; ++i)
        Send();
    EXPECT_LT(timer.elapsed(), 5000) << "queueing never waits for the server";
    // The first refusal plus these 20 make 21 not sent.
    ASSERT_TRUE(PumpUntil([&] { return sender->NotSentCount() == 21; }, WaitMs));
    ASSERT_TRUE(WaitForResults(21));
    for (const TEmailResult& result : results) {
        EXPECT_FALSE(result.Success);
        EXPECT_EQ(result.Text, "Email to \"ops@test.example\" not sent: the email queue is full");
    }

    statuses.clear();
    sender->SetEnabled(false); // cuts the hanging transfer short
    EXPECT_FALSE(sender->IsRunning());
    ASSERT_EQ(statuses.size(), 1u);
    // The stop reports the dropped count once, in both the status and the log, and empties the
    // queue.
    EXPECT_EQ(statuses[0].Text,
              QStringLiteral("Email stopped: %1 queued email(s) not sent").arg(accepted));
    EXPECT_EQ(sender->PendingCount(), 0);
    EXPECT_TRUE(LogText().contains(QStringLiteral("%1 queued email(s) not sent").arg(accepted)));
    EXPECT_EQ(LogText().count("Server: the email queue is full"), 21);

    statuses.clear();
    // After the stop, a new e-mail fails at once because the sender is no longer running.
    Send();
    ASSERT_TRUE(WaitForResults(22));
    EXPECT_EQ(results.back().Text, "Email to \"ops@test.example\" not sent: email is not running");
}

// Runs the real reception pipeline against a test SMTP server. Each EmailResult signal is kept as
// "success recipients text" for checks and failure messages.
class EmailPipelineTest : public TPipelineTest {
protected:
    void SetUp() override
    {
        TPipelineTest::SetUp();
        server = std::make_unique<TSmtpTestServer>();
        StoreSettings(server->Port());
        MakeSystem();
        QObject::connect(reception.get(), &TVelReception::EmailResult,
                         [this](bool success, const QString& recipients, const QString& text) {
                             // arg(success) writes the bool as 1 or 0, as the expected "1
                             // crew@..." text shows.
                             results
                                 << QStringLiteral("%1 %2 %3").arg(success).arg(recipients, text);
                         });
    }
    void TearDown() override
    {
        // The pipeline is torn down first, while the server it sends to still exists.
        TPipelineTest::TearDown();
        server.reset();
    }

    std::unique_ptr<TSmtpTestServer> server;
    QStringList results;
};

// One page hits a filter that has e-mail on and a traffic monitor set for a single occurrence.
// This gives two e-mails, the monitor's first and then the filter's, each with its tags expanded
// from the page.
TEST_F(EmailPipelineTest, AFilterHitArrivesAsAnEmailWithItsExpandedTexts)
{
    TVelFilter* filter = AddTextFilter("Fire words", "FIRE");
    filter->SetFlag(fsEmail, true);
    TOutMsg* recipient = filter->EmailList().AddNew("crew@test.example");
    recipient->SetUsage(1, true); // traffic-monitor hits too
    recipient->SetSubject("<Filter Name> on channel <Channel No>");
    recipient->SetFormatStr("Capcode <Capcode>:\r\n<Message Text>");
    filter->SetOccurrence(true);
    TOccurrence& monitor = filter->OccurrenceSettings();
    monitor.SetFlag(TOccurrence::ofEmail, true);
    monitor.SetFlag(TOccurrence::ofUseUniqueMsg, true);
    // A count of 1 within 60 s makes the monitor fire on this first page.
    monitor.SetCount(1);
    monitor.SetInterval(iuSeconds, 60);
    monitor.SetFormatStr("Often: <Message Text>");
    monitor.SetEmailSubject("Busy <Capcode>");
    StartFed();
    ASSERT_TRUE(Feed(2, 1234567, QString::fromUtf8("FIRE at Hauptstraße 5")));
    // On a timeout, the collected EmailResult texts are printed to show what happened.
    ASSERT_TRUE(PumpUntil([&] { return server->MessageCount() == 2; }, WaitMs))
        << results.join('\n').toStdString();
    system->Stop();

    const std::vector<QJsonObject> messages = server->Messages();
    EXPECT_EQ(messages[0]["subject"].toString(), "Busy 1234567");
    EXPECT_EQ(messages[0]["body"].toString(),
              QString::fromUtf8("Often: FIRE at Hauptstraße 5\r\n"));
    EXPECT_EQ(messages[1]["subject"].toString(), "Fire words on channel 2");
    EXPECT_EQ(messages[1]["body"].toString(),
              QString::fromUtf8("Capcode 1234567:\r\nFIRE at Hauptstraße 5\r\n"));
    EXPECT_EQ(messages[1]["to"].toArray(), QJsonArray{"crew@test.example"});
    // Results arrive separately from delivery, so they are waited for on their own. The second is
    // the filter's e-mail to its crew address.
    ASSERT_TRUE(PumpUntil([&] { return results.size() == 2; }, WaitMs));
    EXPECT_EQ(
        results[1],
        "1 crew@test.example Email to \"crew@test.example\" successfully sent to SMTP server");
}

// The alarm watches capcode 888 on channel 3 for 90 s. It fires when the test clock advances 90 s
// with no page, and its e-mail expands the alarm name and interval.
TEST_F(EmailPipelineTest, AnAlarmFiringArrivesAsAnEmail)
{
    TVelAlarm* alarm = WatchCapcode(3, 888, 90);
    alarm->SetName("Gate 3");
    alarm->SetFlag(asEmail, true);
    TOutMsg* recipient = alarm->EmailList().AddNew("guard@test.example");
    recipient->SetSubject("Alarm <Alarm Name>");
    recipient->SetFormatStr("Capcode <Capcode> silent for <Interval> s");
    // Alarms are hooked to the reception before they start, and the clock moves only after both.
    reception->HookAlarms();
    Channel(3).Alarms().StartAll();
    clock.AdvanceSeconds(90);
    ASSERT_TRUE(PumpUntil([&] { return server->MessageCount() == 1; }, WaitMs))
        << results.join('\n').toStdString();
    const QJsonObject message = server->Messages()[0];
    EXPECT_EQ(message["subject"].toString(), "Alarm Gate 3");
    EXPECT_EQ(message["body"].toString(), "Capcode 888 silent for 90 s\r\n");
    EXPECT_EQ(message["to"].toArray(), QJsonArray{"guard@test.example"});
}

} // namespace
