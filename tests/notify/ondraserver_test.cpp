// The gateway client end to end: the real system object and pipeline against the simulated
// gateway server over TCP on 127.0.0.1, from the log-in to Ready, through hits and results,
// to every refusal, disconnect and failure of the connection.

#include "intake/pipelinetest.h"
#include "logs/ondralog.h"
#include "notify/carriers.h"
#include "notify/ondraprotocol.h"
#include "notify/ondrasystemtest.h"
#include "notify/ondratcp.h"
#include "notify/outmsg.h"
#include "notify/xmlcarrier.h"
#include "support/gatewaysim.h"
#include "support/logfiles.h"
#include "users/credentials.h"

using namespace tarvex;
using namespace tarvex::test;

namespace {

// Drives the gateway client through the system object against a simulated server process, which
// prints a line for each event the tests wait for. The fixture writes the client's settings into
// this section before a system is made, and records every gateway status and every result as text.
// Each result is stored as kind, success as 1 or 0, then the text; FailedWith and the string
// checks match on that form. ConnectToReady chains the server start, a new system, the client
// start and the waits for both the server's CLIENT-READY line and the client's ready status. Waits
// pump the event loop with time limits.
const QString kSection = QStringLiteral("OndraServer");
// The password holds a comma, the payload separator. Several tests check that it appears in no
// log, status or server output.
const QString kPassword = QStringLiteral("s3cret,pw");

class OndraServerTest : public TPipelineTest {
protected:
    void SetUp() override
    {
        TPipelineTest::SetUp();
        // Message boxes go to the fixture's recorder, so tests count the boxes shown instead of
        // blocking on a dialog.
        InstallMessageBoxes(&boxes);
    }

    // Starts the server and writes the client's settings for it.
    void StartServer(QStringList options = {})
    {
        // The default account is added only when the caller passed none, so a wrong-password case
        // replaces it.
        if (!options.join(' ').contains("--account"))
            options << "--account"
                    << "Marlo:" + kPassword;
        sim = std::make_unique<TGatewaySim>(options);
        // An ASSERT in a void helper leaves only this helper, so a simulator that failed to start
        // is reported here while the caller goes on.
        ASSERT_GT(sim->Port(), 0) << "the simulator did not start";
        const auto write = [](const char* key, const QString& value) {
            TDataAccess::WriteString(kSection, QString::fromLatin1(key), value);
        };
        write("IPAddress", "127.0.0.1");
        write("Port", QString::number(sim->Port()));
        write("PageEnabled", "1");
        write("SmsEnabled", "1");
        write("EmailEnabled", "1");
        write("EmailCarrierId", "3");
        write("OndraAccount", "Marlo");
        // The password is stored encrypted. CryptPath names the directory where the client looks
        // for its password encoder, unless a test set cryptPath beforehand.
        write("OndraPassword", EncryptText(kPassword));
        write("EncodePassword", "1");
        write("BufferTimeout", "500");
        if (cryptPath.isEmpty())
            cryptPath = QStringLiteral(TARVEX_BINARY_DIR "/bin");
        write("CryptPath", cryptPath);
    }

    // A fresh system object that records the gateway's statuses and results.
    void MakeGatewaySystem()
    {
        // The lists are cleared before the new system is connected, so a test looping over cases
        // sees only the current system's statuses and results.
        statuses.clear();
        results.clear();
        MakeSystem();
        QObject::connect(system.get(), &TVelSystem::GatewayStatus,
                         [this](const QString& text) { statuses << text; });
        QObject::connect(system.get(), &TVelSystem::GatewayResult,
                         [this](int kind, bool success, const QString& text) {
                             results << QStringLiteral("%1 %2 %3").arg(kind).arg(success).arg(text);
                         });
    }

    TOndraServer4& Client() { return *system->GatewayClient(); }

    // Server, system and connection up to the client's ready notice.
    void ConnectToReady(QStringList options = {})
    {
        StartServer(options);
        MakeGatewaySystem();
        system->StartGatewayClient(false);
        // Both sides must agree: the server printed its ready line, and the client reported being
        // connected and ready. On failure, the statuses gathered so far are printed.
        ASSERT_FALSE(sim->WaitForLine("CLIENT-READY").isEmpty())
            << statuses.join('\n').toStdString();
        ASSERT_TRUE(PumpUntil([this] {
            return Client().Connected() && statuses.join('\n').contains("ready to communicate");
        }));
    }

    QString GatewayLogText()
    {
        return QString::fromUtf8(ReadWholeFile(system->GatewayLog().LogFileName()));
    }

    bool WaitForLog(const QString& caption)
    {
        // The gateway log is read again from its file on each poll, for up to ten seconds.
        return PumpUntil([&] { return GatewayLogText().contains(caption); }, 10000);
    }

    QStringList WaitForResults(int count)
    {
        // The list is returned even after a time-out, so callers check its size themselves.
        PumpUntil([&] { return results.size() >= count; }, 10000);
        return results;
    }

    std::unique_ptr<TGatewaySim> sim;
    QString cryptPath;
    QStringList statuses;
    QStringList results;
};

TEST_F(OndraServerTest, TheLoginRunsToReadyAndChoosesDefaultCarriers)
{
    ConnectToReady();
    const QStringList received = sim->LinesStartingWith("RECV ");
    // Four frames reach the server during the log-in: connect, login, load carriers and the
    // client's ready connect.
    ASSERT_EQ(received.size(), 4) << received.join('\n').toStdString();
    EXPECT_TRUE(received[0].contains("   CONNECT01")) << received[0].toStdString();
    EXPECT_TRUE(received[0].contains("Connecting to Ondra Server on 127.0.0.1:"));
    EXPECT_TRUE(received[1].contains("     LOGIN00"));
    EXPECT_TRUE(received[1].contains("<02>Marlo,****,2")) << "the password travels encoded";
    EXPECT_TRUE(received[2].contains("      LOAD12"));
    EXPECT_TRUE(received[3].contains("   CONNECT0C"));
    EXPECT_TRUE(received[3].contains("Client \"Marlo\" on "));
    EXPECT_FALSE(sim->WaitForLine("LOGIN 1 Marlo mode 2").isEmpty());

    EXPECT_TRUE(system->IsGatewayConnected());
    EXPECT_EQ(system->GatewayStatusText(), "Connected to Ondra Server on 127.0.0.1");
    EXPECT_EQ(Client().AccountInUse(), "Marlo");
    // All three carriers are loaded, and the first paging carrier and the SMS carrier become the
    // defaults. The choice is saved in the settings and the list is written to the carriers file.
    EXPECT_EQ(system->Carriers().Count(), 3);
    EXPECT_EQ(Client().Settings().PageCarrierId, 1) << "the first paging carrier";
    EXPECT_EQ(Client().Settings().SmsCarrierId, 2);
    EXPECT_EQ(TDataAccess::ReadInteger(kSection, "PageCarrierId", 0), 1);
    TOndraCarriers saved;
    saved.LoadFromFile();
    EXPECT_EQ(saved.Count(), 3);
    EXPECT_EQ(saved.GetItem(0)->carrierInfo, QStringList{"Paging terminal, direct"});

    const QString log = GatewayLogText();
    for (const char* caption : {"Requesting Connection", "Connection Accepted", "Login Request",
                                "Login Accepted", "Loading Carriers Success", "Ondra Client Ready"})
        EXPECT_TRUE(log.contains(caption)) << caption;
    // The password shows nowhere: not in the log, the statuses or what the server printed.
    for (const QString& text : {log, statuses.join('\n'), sim->Lines().join('\n')})
        EXPECT_FALSE(text.contains(kPassword));

    // Stopping the client must send a logout that the server records.
    system->StopGatewayClient();
    EXPECT_FALSE(system->IsGatewayConnected());
    EXPECT_FALSE(sim->WaitForLine("LOGOUT ").isEmpty()) << "the logout notice";
}

TEST_F(OndraServerTest, AFilterHitArrivesAsMsgSendWithTheExpandedText)
{
    ConnectToReady();
    TVelFilter* filter = AddTextFilter("Fire", "FIRE");
    filter->SetFlag(fsPage, true);
    filter->SetFlag(fsSMS, true);
    TOutMsg* pager = filter->PageList().AddNew("1234");
    pager->SetFormatStr("Ch <Channel No>: <Message Text>");
    // The simulator answers the SMS address with a failure, so the expected results are one page
    // success and one SMS failure.
    filter->SMSList().AddNew("fail+4912345")->SetFormatStr("<Capcode>");
    StartFed();
    ASSERT_TRUE(Feed(1, 555, "FIRE at the mill, \"now\""));

    const QString page = sim->WaitForLine("MESSAGE 1 id=");
    ASSERT_FALSE(page.isEmpty());
    // The expanded text gains CR LF at its end, which the simulator shows as <0D><0A>. The subject
    // is the default one built from the account.
    EXPECT_TRUE(page.contains(" carrier=1 kind=1 address=[1234] subject=[Marlo Message] "
                              "text=[Ch 1: FIRE at the mill, \"now\"<0D><0A>]"))
        << page.toStdString();
    const QStringList got = WaitForResults(2);
    ASSERT_EQ(got.size(), 2) << got.join('\n').toStdString();
    EXPECT_TRUE(got.contains("1 1 Message to 1234 sent successfully.\r\nMessage: \"Ch 1: FIRE at "
                             "the mill, \"now\"\"\r\nReported result: \"Message delivered\""))
        << got.join('\n').toStdString();
    EXPECT_TRUE(got.filter(QRegularExpression("^2 0 Message to fail\\+4912345 failed\\.")).size() ==
                1);
}

TEST_F(OndraServerTest, SendingChecksItsSettingsAndReplacesSeparatorsInEveryField)
{
    StartServer();
    MakeGatewaySystem();
    // Before the client starts, a send returns 0 and reports at once that there is no connection.
    EXPECT_EQ(Client().SendToGateway("1234", "text", 1, "Marlo Message"), 0);
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results.takeFirst(),
              "1 0 Sending Page message to \"1234\" failed.\r\nTarvex is not connected to Ondra "
              "Server.");

    system->StartGatewayClient(false);
    ASSERT_FALSE(sim->WaitForLine("CLIENT-READY").isEmpty());
    ASSERT_TRUE(PumpUntil([this] { return Client().Connected(); }));
    Client().SetCarrierId(0, 0);
    Client().SetEnabled(2, false);
    // With the page carrier id set to 0 and SMS disabled, each send is refused synchronously with
    // its own reason.
    EXPECT_EQ(Client().SendToGateway("1234", "text", 1, "Marlo Message"), 0);
    EXPECT_EQ(Client().SendToGateway("+49", "text", 2, "Marlo Message"), 0);
    EXPECT_EQ(results, (QStringList{"1 0 Sending Page message to \"1234\" failed.\r\n\"0\" is not "
                                    "a valid carrier id.",
                                    "2 0 Sending SMS message to \"+49\" failed.\r\nSMS messaging "
                                    "is disabled for the whole application"}));
    results.clear();

    // Every separator of the frame and of the item, in the text, the address and the subject.
    const QString nasty = QStringLiteral("a,b\"c\x03"
                                         "d\x1E"
                                         "e\x02"
                                         "f\x1D"
                                         "g\x1F"
                                         "h\r\ni");
    // A positive return means the message was accepted. Address and subject get every separator
    // and CR LF turned into spaces, commas into semicolons and quotes into single quotes. The text
    // keeps its comma, quote and CR LF.
    EXPECT_GT(Client().SendToGateway(nasty, nasty, 3, nasty), 0);
    const QString line = sim->WaitForLine("MESSAGE ");
    EXPECT_TRUE(line.contains(" carrier=3 kind=3 address=[a;b'c d e f g h  i] subject=[a;b'c d e "
                              "f g h  i] text=[a,b\"c d e f g h<0D><0A>i]"))
        << line.toStdString();
    EXPECT_TRUE(sim->LinesStartingWith("BAD-ITEM").isEmpty());
    ASSERT_EQ(WaitForResults(1).size(), 1);
    EXPECT_TRUE(results[0].startsWith("3 1 Message to a;b'c d e f g h  i sent successfully."));

    // A message too long for one frame is refused, never written.
    results.clear();
    // The page carrier is set back to 1 first, so the refusal of the 40000-character text comes
    // from its size alone.
    Client().SetCarrierId(0, 1);
    Client().SendToGateway("555", QString(40000, QLatin1Char('x')), 1, "Marlo Message");
    ASSERT_EQ(WaitForResults(1).size(), 1);
    EXPECT_TRUE(results[0].contains("Reported result: \"Not sent: the message takes"))
        << results[0].toStdString();
}

TEST_F(OndraServerTest, RefusedConnectionsAndLoginsTearTheConnectionDown)
{
    struct TCase {
        const char* what;
        QStringList options;
        const char* caption;
        const char* status;
    } cases[] = {
        {"wrong password", {"--account", "Marlo:other"}, "Login Error", "wrong account name"},
        {"disabled account", {"--disabled", "Marlo"}, "Account Disabled", "is disabled"},
        {"excess connection", {"--max-connections", "0"}, "Connection Excess", "at most 0"},
    };
    // Each case starts its own simulator and system. Each must log the refusal's caption and show
    // its status, and the connection must close without the client ever becoming ready.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        StartServer(c.options);
        MakeGatewaySystem();
        system->StartGatewayClient(false);
        EXPECT_TRUE(WaitForLog(c.caption));
        EXPECT_TRUE(PumpUntil([&] { return statuses.join('\n').contains(c.status); }))
            << statuses.join('\n').toStdString();
        EXPECT_FALSE(system->IsGatewayConnected());
        EXPECT_FALSE(sim->WaitForLine("CLOSE ").isEmpty());
        EXPECT_TRUE(sim->LinesStartingWith("CLIENT-READY").isEmpty());
    }
}

TEST_F(OndraServerTest, ASecondLoginOfTheAccountIsADuplicate)
{
    ConnectToReady();
    // The second connection shares the system's protocol and log, so its duplicate-login error
    // lands in the same gateway log.
    TOndraServerTcp4 second(system->GatewayProtocol(), system->GatewayLog(), "127.0.0.1");
    QStringList failures;
    // It logs in with the right password when asked. The refusal with code 6 comes only from the
    // account already being logged in.
    second.OnLoginRequest = [&](int, const QString&) {
        second.Login("Marlo", "127.0.0.1", kPassword);
    };
    second.OnLoginFailure = [&](int code, const QString& text) {
        failures << QStringLiteral("%1 %2").arg(code).arg(text);
    };
    second.Connect();
    ASSERT_TRUE(PumpUntil([&] { return !failures.isEmpty(); }, 10000));
    EXPECT_EQ(failures, QStringList{"6 Account \"Marlo\" is logged in already"});
    EXPECT_FALSE(second.Connected());
    EXPECT_TRUE(Client().Connected()) << "the first login stays";
    EXPECT_TRUE(GatewayLogText().contains("Duplicate Login Error"));
}

TEST_F(OndraServerTest, ServerDisconnectsEndTheConnection)
{
    struct TCase {
        const char* command;
        const char* caption;
        int state;
        bool box;
    } cases[] = {
        {"server-disconnect", "Server Disconnects", 7, true},
        {"admin-disconnect", "Administrator Disconnects", 9, true},
        {"timeout-disconnect", "Timeout Disconnects", 13, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.command);
        boxes.ClearShown();
        ConnectToReady();
        sim->Command(c.command);
        EXPECT_TRUE(WaitForLog(c.caption));
        EXPECT_TRUE(PumpUntil([this] { return !Client().Connected(); }));
        // The state number and whether a message box is shown differ by the kind of disconnect; a
        // timeout disconnect shows no box.
        EXPECT_EQ(system->GatewayState(), c.state);
        EXPECT_EQ(boxes.Shown().size(), c.box ? 1u : 0u);
        EXPECT_FALSE(GatewayLogText().contains("Connection Lost")) << "a notice, not a loss";
    }
}

TEST_F(OndraServerTest, AServerThatVanishesOrSendsDamageLosesTheConnection)
{
    ConnectToReady();
    sim->Kill();
    ASSERT_TRUE(WaitForLog("Connection Lost"));
    EXPECT_TRUE(PumpUntil([this] { return !Client().Connected(); }));
    EXPECT_TRUE(statuses.join('\n').contains(" lost at "));
    // A send after the loss fails synchronously, so its result is there without pumping.
    Client().SendToGateway("555", "after the loss", 1, "Marlo Message");
    ASSERT_EQ(results.size(), 1);
    EXPECT_TRUE(results[0].contains("is not connected to Ondra Server."));

    results.clear();
    // ConnectToReady starts a fresh simulator and system for the damaged-frame half.
    ConnectToReady();
    sim->Command("damaged");
    ASSERT_TRUE(WaitForLog("Damaged Frame"));
    EXPECT_TRUE(WaitForLog("Connection Lost"));
    // The codec's reason for refusing the frame is written to the log.
    EXPECT_TRUE(GatewayLogText().contains("Message id is corrupted or missing"));
    EXPECT_TRUE(PumpUntil([this] { return !Client().Connected(); }));
}

TEST_F(OndraServerTest, ABadCarrierRecordKeepsTheCarriersBeforeItAndLosesTheConnection)
{
    StartServer({"--damaged-carriers"});
    MakeGatewaySystem();
    system->StartGatewayClient(false);
    ASSERT_TRUE(WaitForLog("Connection Lost"));
    EXPECT_TRUE(PumpUntil([this] { return !Client().Connected(); }));
    // Only the one carrier read before the damaged record is kept.
    EXPECT_EQ(system->Carriers().Count(), 1);
    EXPECT_TRUE(statuses.join('\n').contains("Loading Carriers Failed\r\nError loading carriers "
                                             "from Ondra Server"));
    EXPECT_TRUE(sim->LinesStartingWith("CLIENT-READY").isEmpty());
}

TEST_F(OndraServerTest, TheSystemTestReportsItsResultOrItsTimeOut)
{
    ConnectToReady();
    // The second argument is the wait for an answer, which appears as 1 second in the time-out
    // text.
    TOndraSystemTest test(Client(), 1);
    QStringList outcomes;
    test.OnFinished = [&](bool success, const QString& text) {
        outcomes << QStringLiteral("%1 %2").arg(success).arg(text);
    };
    QString error;
    // A malformed mobile number is refused before anything is sent, with the reason placed in
    // error.
    EXPECT_FALSE(test.Start(2, 2, "12ab", error));
    EXPECT_EQ(error, "Value \"12ab\" that you have entered is not a properly formated mobile "
                     "number");

    ASSERT_TRUE(test.Start(1, 0, "777", error));
    ASSERT_TRUE(PumpUntil([&] { return !outcomes.isEmpty(); }, 10000));
    EXPECT_TRUE(outcomes.takeFirst().startsWith("1 Message to 777 sent successfully."));
    // A successful test stores its number as the pager test number.
    EXPECT_EQ(Client().Settings().PagerTestNo, "777");

    // A server that never answers.
    ASSERT_TRUE(test.Start(1, 0, "silent-7", error));
    ASSERT_TRUE(PumpUntil([&] { return !outcomes.isEmpty(); }, 10000));
    EXPECT_EQ(outcomes.takeFirst(),
              QStringLiteral("0 Tarvex has not recieved any response from Ondra Server\r\n"
                             "regarding your page message for the last 1 seconds.\r\nAn error in "
                             "communication with \"127.0.0.1:%1\" is assumed.")
                  .arg(sim->Port()));
    EXPECT_TRUE(results.isEmpty()) << "test results never reach the page handler";
}

TEST_F(OndraServerTest, AnEncoderWithoutItsSizeRoutineStopsTheLogin)
{
    // The encoder in this directory lacks the size routine. The log-in stops with a message box
    // before any login frame, so the password never travels unencoded.
    cryptPath = QStringLiteral(TARVEX_BINARY_DIR "/tests/crypt/withoutSize");
    StartServer();
    MakeGatewaySystem();
    system->StartGatewayClient(false);
    ASSERT_TRUE(PumpUntil([&] { return !boxes.Shown().empty(); }, 10000));
    EXPECT_EQ(boxes.Shown()[0].Text,
              "Encoding password error. \"libOndraCrypt.so\" has no \"EncodeKVSizeA\" routine");
    EXPECT_FALSE(sim->WaitForLine("CLOSE ").isEmpty());
    EXPECT_TRUE(sim->LinesStartingWith("RECV 1      LOGIN").isEmpty()) << "no plain password sent";
    EXPECT_FALSE(system->IsGatewayConnected());
}

TEST_F(OndraServerTest, NoServerGivesTheCannotFindText)
{
    StartServer();
    const int port = sim->Port();
    // The simulator is killed once its port is known, so nothing listens on that port when the
    // client connects.
    sim->Kill();
    TDataAccess::WriteInteger(kSection, "Port", port);
    MakeGatewaySystem();
    system->StartGatewayClient(false);
    ASSERT_TRUE(
        PumpUntil([&] { return statuses.join('\n').contains("Cannot find Ondra Server"); }, 15000));
    // The status names the address and port to check, followed by the reported reason of the
    // failed connect.
    EXPECT_TRUE(statuses.join('\n').contains(
        QStringLiteral("Cannot find Ondra Server on 127.0.0.1:%1\r\n- Check the server IP "
                       "address and port number")
            .arg(port)));
    EXPECT_TRUE(statuses.join('\n').contains(
        "Reported error: \r\nWrong port number or the server is not running"));
    EXPECT_FALSE(system->IsGatewayConnected());
}

} // namespace

namespace {

// Results of the kind 1 (page) that failed with the reason.
int FailedWith(const QStringList& results, const QString& reason)
{
    // Only results that start with kind 1 and success 0 count, so failed SMS or successful pages
    // with the same words are left out.
    int count = 0;
    for (const QString& result : results)
        count += result.startsWith("1 0 ") && result.contains(reason) ? 1 : 0;
    return count;
}

TEST_F(OndraServerTest, AFreshHomeLogsNoPasswordOrCarriersError)
{
    // StartServer never runs here, so neither the settings section nor the carriers file exists
    // yet. Reading them must log no read error, and the carrier check log must report that
    // carriers have not been received instead of a missing file.
    MakeGatewaySystem(); // no gateway settings and no carriers file yet
    EXPECT_EQ(Client().Settings().OndraPassword, "");
    EXPECT_FALSE(GatewayLogText().contains("cannot be read")) << GatewayLogText().toStdString();
    const QString checkLog = QString::fromUtf8(ReadWholeFile(TXmlCarrier::CheckLogPath()));
    EXPECT_FALSE(checkLog.contains("Cannot find")) << checkLog.toStdString();
    EXPECT_TRUE(checkLog.contains("has not been received from Ondra Server yet"));
}

TEST_F(OndraServerTest, AQueueOfOneRecordConnectsAndEveryStopStops)
{
    StartServer();
    TDataAccess::WriteInteger(kSection, "BufferSize", 1);
    TDataAccess::WriteInteger(kSection, "BufferTimeout", -1);
    // With a one-record buffer and a timeout of -1, the client must still connect, deliver one
    // page and stop.
    MakeGatewaySystem();
    system->StartGatewayClient(false);
    ASSERT_FALSE(sim->WaitForLine("CLIENT-READY").isEmpty()) << statuses.join('\n').toStdString();
    ASSERT_TRUE(PumpUntil([this] { return Client().Connected(); }));
    Client().SendToGateway("1234", "one at a time", 1, "Marlo Message");
    ASSERT_EQ(WaitForResults(1).size(), 1);
    EXPECT_TRUE(results[0].startsWith("1 1 Message to 1234 sent successfully."))
        << results[0].toStdString();
    system->StopGatewayClient();
    EXPECT_FALSE(system->IsGatewayConnected());
}

TEST_F(OndraServerTest, AServerThatStopsReadingLosesTheConnectionWithoutBlockingTheSender)
{
    // The simulator's small receive buffer, followed by its stop-reading command, makes the
    // client's writes stall.
    StartServer({"--receive-buffer", "4096", "--quiet"});
    TDataAccess::WriteInteger(kSection, "BufferSize", 5);
    // The 2000 ms buffer timeout is the write time-out the log must later report.
    TDataAccess::WriteInteger(kSection, "BufferTimeout", 2000);
    MakeGatewaySystem();
    system->StartGatewayClient(false);
    ASSERT_FALSE(sim->WaitForLine("CLIENT-READY").isEmpty());
    ASSERT_TRUE(PumpUntil([this] { return Client().Connected(); }));
    sim->Command("stop-reading");
    ASSERT_FALSE(sim->WaitForLine("DONE stop-reading").isEmpty());

    // Far more than the buffers between the two ends hold: the writer stalls, the queue fills,
    // and every message beyond it fails at once instead of waiting on this thread.
    constexpr int kSent = 300;
    const QString text(30000, QLatin1Char('x'));
    for (int i = 0; i < kSent; ++i)
        Client().SendToGateway(QStringLiteral("55%1").arg(i), text, 1, "Marlo Message");
    // At least one send is refused because the queue is full, proving sends fail at once instead
    // of waiting.
    EXPECT_GT(FailedWith(WaitForResults(1), "the outgoing queue to Ondra Server is full"), 0)
        << results.value(0).toStdString();

    ASSERT_TRUE(WaitForLog("Connection Lost"));
    EXPECT_TRUE(GatewayLogText().contains("Write time-out: Ondra Server took no data for 2000 ms"));
    EXPECT_TRUE(PumpUntil([this] { return !Client().Connected(); }));
    // Every message has its result: failed while queued, unsent or unanswered.
    EXPECT_EQ(WaitForResults(kSent).size(), kSent);
    EXPECT_EQ(results.filter(QRegularExpression("^1 1 ")).size(), 0);
    system->StopGatewayClient();
}

TEST_F(OndraServerTest, MessagesInFlightFailWhenTheConnectionGoes)
{
    ConnectToReady();
    // The simulator does not answer these addresses, so the four messages stay in flight. Dropping
    // the connection must then fail each one with the lost-connection reason, in order from
    // silent-0.
    for (int i = 0; i < 4; ++i)
        Client().SendToGateway(QStringLiteral("silent-%1").arg(i), "in flight", 1, "Marlo Message");
    ASSERT_TRUE(PumpUntil([this] { return sim->LinesStartingWith("MESSAGE ").size() == 4; }));
    EXPECT_TRUE(results.isEmpty());
    sim->Command("drop");
    ASSERT_EQ(WaitForResults(4).size(), 4) << results.join('\n').toStdString();
    EXPECT_EQ(FailedWith(results, "Connection lost before the answer from Ondra Server."), 4)
        << results.join('\n').toStdString();
    EXPECT_TRUE(results[0].contains("silent-0"));
}

TEST_F(OndraServerTest, AnAnswerThatCannotBeReadFailsItsMessage)
{
    ConnectToReady();
    // The three addresses make the simulator answer with an empty, a garbled and a cut reply. Each
    // fails only its own message, and the connection stays up.
    for (const char* address : {"blank-1", "garble-2", "cut-3"})
        Client().SendToGateway(address, "unreadable answer", 1, "Marlo Message");
    ASSERT_EQ(WaitForResults(3).size(), 3) << results.join('\n').toStdString();
    EXPECT_EQ(FailedWith(results, "The answer of Ondra Server cannot be read: "), 3)
        << results.join('\n').toStdString();
    EXPECT_TRUE(results.join('\n').contains("the payload is empty"));
    EXPECT_TRUE(results.join('\n').contains("Message to garble-2 failed."));
    EXPECT_TRUE(GatewayLogText().contains("Unreadable Answer"));
    EXPECT_TRUE(Client().Connected()) << "the connection stays";
}

TEST_F(OndraServerTest, AHitDuringTheLoginWaitsForIt)
{
    // The test runs once with the log-in accepted and once refused. In both runs the server holds
    // its log-in reply until release-login.
    for (const bool accepted : {true, false}) {
        SCOPED_TRACE(accepted ? "log-in accepted" : "log-in refused");
        StartServer(accepted ? QStringList{"--hold-login"}
                             : QStringList{"--hold-login", "--account", "Marlo:other"});
        TDataAccess::WriteInteger(kSection, "PageCarrierId", 1); // a station set up before
        MakeGatewaySystem();
        system->StartGatewayClient(false);
        ASSERT_FALSE(sim->WaitForLine("LOGIN-HELD").isEmpty());
        ASSERT_TRUE(WaitForLog("Login Request"));
        // A send during the pending log-in is accepted with a positive return. Processing posted
        // events must give it no result until the log-in is decided.
        EXPECT_GT(Client().SendToGateway("1234", "during the log-in", 1, "Marlo Message"), 0);
        Client().ProcessPosted();
        EXPECT_TRUE(results.isEmpty()) << results.join('\n').toStdString();
        sim->Command("release-login");
        ASSERT_EQ(WaitForResults(1).size(), 1);
        if (accepted)
            EXPECT_TRUE(results[0].startsWith("1 1 Message to 1234 sent successfully."))
                << results[0].toStdString();
        else
            EXPECT_EQ(FailedWith(results, "the log-in to Ondra Server did not succeed"), 1)
                << results[0].toStdString();
    }
}

TEST_F(OndraServerTest, AFrameCutShortEndsWithTheDataSizeHint)
{
    ConnectToReady();
    // The simulator sends part of a frame and stops. The read time-out inside the frame loses the
    // connection, and the log adds the hint about data size and encoding.
    sim->Command("half-frame");
    ASSERT_TRUE(WaitForLog("Connection Lost"));
    const QString log = GatewayLogText();
    EXPECT_TRUE(log.contains("- Check TCP connection data size and character encoding settings"))
        << log.toStdString();
    EXPECT_TRUE(log.contains("Reported error: Read time-out inside a frame"));
}

} // namespace
