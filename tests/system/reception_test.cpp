// The user-interface thread's handling of what the pipeline posts: storing by the mark set at
// reception, the alerts of a hit, status texts, and alarm sightings and firings. The events
// are posted to the reception as the channel threads post them.

#include "filtering/occurrence.h"
#include "filtering/popalert.h"
#include "filtering/popupdisplay.h"
#include "intake/pipelinetest.h"
#include "logs/alertlog.h"
#include "notify/integrationsettings.h"
#include "notify/mqttpublisher.h"
#include "store/settingsfile.h"
#include "support/logfiles.h"
#include "support/mqttbroker.h"
#include "support/postgresserver.h"
#include "support/pump.h"
#include "support/testdatabase.h"
#include "support/webhookserver.h"

#include <chrono>

using namespace tarvex;
using namespace tarvex::test;

namespace {

// Records each popup as "caption: line|line" and each closed caption, so the tests can compare
// plain string lists.
class TRecordingPopups : public TPopupDisplay {
public:
    void ShowPopup(const TPopAlert& popup) override
    {
        Shown << popup.GetCaption() + ": " + popup.Lines.join(QLatin1Char('|'));
    }
    void ClosePopups(const QString& caption) override { Closed << caption; }
    QStringList Shown;
    QStringList Closed;
};

// SetUp routes five reception signals into the single list signals, so a test checks both which
// signals came and in what order.
class ReceptionTest : public TPipelineTest {
protected:
    void SetUp() override
    {
        TPipelineTest::SetUp();
        MakeSystem();
        // Installed before any page is posted, so every hit's popups land in the recorder.
        reception->SetPopupDisplay(&popups);
        QObject::connect(reception.get(), &TVelReception::PageReceived,
                         [this](const TVelMessage& m) { signals << "received " + m.MsgText; });
        QObject::connect(reception.get(), &TVelReception::PageArrived,
                         [this](const TVelMessage& m) { signals << "shown " + m.MsgText; });
        QObject::connect(reception.get(), &TVelReception::HitArrived,
                         [this](const TVelMessage& m) { signals << "hit " + m.MsgText; });
        QObject::connect(reception.get(), &TVelReception::StatusText,
                         [this](const QString& text, bool show) {
                             // The bool goes through QString::arg as a number, so the text ends in
                             // 0 for the status line only and 1 for a text also shown in a box.
                             signals << QStringLiteral("status %1 %2").arg(text).arg(show);
                         });
        QObject::connect(reception.get(), &TVelReception::AlarmChannelsChanged,
                         [this](const QString& text) { signals << "alarms [" + text + "]"; });
    }

    // Every page has capcode 1234, which the popup tests print. Store and Display are the marks
    // set at reception, which this test file uses to decide storing and showing.
    std::unique_ptr<TVelMessage> Page(const QString& text, bool store, bool display = true)
    {
        auto page = std::make_unique<TVelMessage>(2, 1234, 1, 1200, "Pocsag", "Id", text);
        page->TimeReceived = VelNow();
        page->Store = store;
        page->Display = display;
        return page;
    }

    // Posting only queues the event, as a channel thread does; nothing is handled until Drain or
    // the event loop runs.
    void Post(std::unique_ptr<TVelMessage> message)
    {
        QCoreApplication::postEvent(reception.get(), new TPageMessageEvent(std::move(message)));
    }

    TRecordingPopups popups;
    QStringList signals;
};

// Ordinary pages give "received" whether stored or not, and hits give "hit" instead. A page with
// Display off gives no "shown". Only pages marked Store that are not hits reach the database.
TEST_F(ReceptionTest, PagesAreStoredByTheMarkOfTheirReceptionNotByTheRunState)
{
    // The system is stopped, yet the marks alone decide what is stored.
    ASSERT_EQ(system->RunState(), rsStopped);
    Post(Page("kept", true));
    Post(Page("demo without saving", false));
    auto hit = Page("a hit is never stored", true);
    hit->Filtered = true;
    Post(std::move(hit));
    Post(Page("kept, not shown", true, false));
    // Handles every posted event in posting order.
    reception->Drain();

    EXPECT_EQ(StoredTexts(), (QStringList{"kept", "kept, not shown"}));
    EXPECT_EQ(reception->StoredCount(), 2);
    EXPECT_EQ(signals, (QStringList{"received kept", "shown kept", "received demo without saving",
                                    "shown demo without saving", "hit a hit is never stored",
                                    "shown a hit is never stored", "received kept, not shown"}));
}

// The broker gets the status, every page and every hit; the webhook gets only the hit.
TEST_F(ReceptionTest, PagesGoToTheBrokerAndHitsAlsoToTheWebhook)
{
    TMqttTestBroker broker;
    broker.Start();
    TMqttTestSubscriber subscriber(broker.Port(), "tarvex/#");
    // With no statuses given, the server answers every request as a success.
    TWebhookTestServer server;
    TSettingsFile ini = TDataAccess::Settings();
    ini.WriteString(QStringLiteral("Station"), QStringLiteral("Name"), QStringLiteral("north"));
    ini.WriteSection(TMqttSettings::Section,
                     {{QStringLiteral("Enabled"), QStringLiteral("1")},
                      {QStringLiteral("Host"), QStringLiteral("127.0.0.1")},
                      {QStringLiteral("Port"), QString::number(broker.Port())}});
    ini.WriteSection(TWebhookSettings::Section, {{QStringLiteral("Enabled"), QStringLiteral("1")},
                                                 {QStringLiteral("Url"), server.Url()},
                                                 {QStringLiteral("Secret"), QStringLiteral("s3")}});
    // Reads the settings written just above, so they must be in place before this call.
    system->StartIntegrations();
    Post(Page("a page", true));
    auto hit = Page("a hit", false);
    hit->Filtered = true;
    hit->FilterName = QStringLiteral("Words");
    Post(std::move(hit));
    reception->Drain();

    // The server's line holds the raw body and the signature header. The body is itself JSON that
    // carries the filter name.
    const QJsonObject request = server.NextRequest();
    EXPECT_EQ(QJsonDocument::fromJson(request[QStringLiteral("body")].toString().toUtf8())
                  .object()[QStringLiteral("filter")]
                  .toString(),
              QStringLiteral("Words"));
    // A secret is configured, so the request is signed.
    EXPECT_TRUE(
        request[QStringLiteral("signature")].toString().startsWith(QStringLiteral("sha256=")));
    // The status message comes first, then the page and the hit in posting order.
    std::vector<TMqttReceived> received = subscriber.WaitFor(3);
    QStringList topics;
    for (const TMqttReceived& message : received)
        topics << QString::fromUtf8(message.Topic);
    EXPECT_EQ(topics,
              (QStringList{"tarvex/north/status", "tarvex/north/page", "tarvex/north/hit"}));
    // The secret written by hand is kept only encrypted from now on.
    EXPECT_TRUE(ini.ReadString(TWebhookSettings::Section, QStringLiteral("Secret"), {}).isEmpty());
    // Stopped here, while broker and server still run.
    system->StopIntegrations();
}

// The texts of the pages received, in their order.
QStringList PageTexts(const std::vector<TMqttReceived>& messages)
{
    // Keeps only page topics and reads their text field, so status and hit messages are skipped.
    QStringList texts;
    for (const TMqttReceived& message : messages)
        if (message.Topic.endsWith("/page"))
            texts << QJsonDocument::fromJson(message.Payload)
                         .object()[QStringLiteral("text")]
                         .toString();
    return texts;
}

// The station name north gives the topic prefix tarvex/north/ used by both brokers.
TEST_F(ReceptionTest, AReloadMovesThePublisherToTheNewBrokerAndLosesNothing)
{
    TMqttTestBroker first;
    first.Start();
    TMqttTestBroker second;
    second.Start();
    TMqttTestSubscriber atFirst(first.Port(), "tarvex/#");
    TMqttTestSubscriber atSecond(second.Port(), "tarvex/#");
    // Points the MQTT settings at the given broker; Reload then reads them.
    const auto useBroker = [](const TMqttTestBroker& broker) {
        TSettingsFile ini = TDataAccess::Settings();
        ini.WriteSection(TMqttSettings::Section,
                         {{QStringLiteral("Enabled"), QStringLiteral("1")},
                          {QStringLiteral("Host"), QStringLiteral("127.0.0.1")},
                          {QStringLiteral("Port"), QString::number(broker.Port())}});
    };
    TDataAccess::Settings().WriteString(QStringLiteral("Station"), QStringLiteral("Name"),
                                        QStringLiteral("north"));
    useBroker(first);
    system->StartIntegrations();
    ASSERT_NE(system->MqttPublisher(), nullptr);
    Post(Page("one", true));
    reception->Drain();
    // The online status is published before any page, so WaitFor(2) below yields the status and
    // page one.
    ASSERT_TRUE(atFirst.WaitForPayload("tarvex/north/status", "online"));
    EXPECT_EQ(PageTexts(atFirst.WaitFor(2)), QStringList{"one"});
    // Once acknowledged it is never sent again (unacknowledged, it would be, to the next broker).
    ASSERT_TRUE(PumpUntil([this] { return system->MqttPublisher()->Acknowledged() == 1; }, 20000));

    // The first broker dies with pages on their way: they wait for the reload.
    first.Kill();
    // Posted while no broker is reachable; the publisher must hold both until it has somewhere to
    // send them.
    Post(Page("two", true));
    Post(Page("three", true));
    reception->Drain();
    useBroker(second);
    // Reload moves the publisher to the second broker, which must then receive two and three
    // before four.
    system->Reload();
    ASSERT_NE(system->MqttPublisher(), nullptr);
    Post(Page("four", true));
    reception->Drain();
    std::vector<TMqttReceived> received;
    // Asks for one more message each round until three pages are seen, since the second broker
    // also delivers a status message. For example: status, two, three and four end the loop at
    // want 4. The assert stops the loop if fewer messages than asked for arrive.
    for (size_t want = 1; PageTexts(received).size() < 3; ++want) {
        received = atSecond.WaitFor(want);
        ASSERT_GE(received.size(), want) << PageTexts(received).join(", ").toStdString();
    }
    // Page one was acknowledged by the first broker, so it is not sent again.
    EXPECT_EQ(PageTexts(received), (QStringList{"two", "three", "four"}));

    // Settings as they were: the publisher is kept.
    TMqttPublisher* now = system->MqttPublisher();
    // Unchanged settings keep the very same publisher object.
    system->Reload();
    EXPECT_EQ(system->MqttPublisher(), now);
    system->StopIntegrations();
}

TEST_F(ReceptionTest, AFailedStoreIsReportedAndTheNextPagesStillArrive)
{
    // With the table gone, every insert fails.
    RawQuery(database->Path, "DROP TABLE VelMessages");
    Post(Page("lost", true));
    Post(Page("lost too", true));
    reception->Drain();
    // Each failed page is counted and gives its own status text, and the pages are still
    // signalled.
    EXPECT_EQ(reception->StoreFailures(), 2);
    EXPECT_EQ(reception->StoredCount(), 0);
    EXPECT_TRUE(signals.contains("received lost too"));
    EXPECT_EQ(signals.filter("status ").size(), 2);
}

TEST_F(ReceptionTest, AHitPlaysItsSoundAndShowsItsPopups)
{
    TPopAlert popup(7, 1);
    popup.SetEnabled(true);
    popup.SetTitle("Fire");
    popup.SetFormatStr("<Capcode>: <Message Text>");
    popup.SetUsageBits(3); // filter hits and traffic-monitor hits
    // With the popup flag set, an occurrence hit adds its own popup under the hit popup's caption,
    // shown before the hit's popup.
    TOccurrence occurrence;
    occurrence.SetFlag(TOccurrence::ofPopup, true);
    occurrence.SetFlag(TOccurrence::ofUseUniqueMsg, true);
    occurrence.SetFormatStr("Often: <Capcode>");

    // Switching the hit popup off suppresses both popups, the occurrence one included, while the
    // sound still plays.
    struct TCase {
        const char* what;
        bool sound, enabled, occurrenceHit;
        QStringList shown;
    } cases[] = {
        {"popup only", false, true, false, {popup.GetCaption() + ": 1234: FIRE"}},
        {"sound and both popups",
         true,
         true,
         true,
         {popup.GetCaption() + ": Often: 1234", popup.GetCaption() + ": 1234: FIRE"}},
        {"popup switched off", true, false, true, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The recorders are cleared between cases, because the fixture lives across all three.
        popups.Shown.clear();
        sound.Calls.clear();
        popup.SetEnabled(c.enabled);
        auto hit = Page("FIRE", true);
        hit->Filtered = true;
        hit->FilterName = "Fire words";
        hit->AlertSoundOn = c.sound;
        hit->SoundFile = "/sounds/fire.wav";
        hit->OccurrenceHit = c.occurrenceHit;
        // Popup and occurrence settings are attached by pointer and stay alive across Drain.
        hit->SetPopAlert(&popup);
        hit->SetOccurrenceSettings(&occurrence);
        Post(std::move(hit));
        reception->Drain();

        EXPECT_EQ(popups.Shown, c.shown);
        ASSERT_EQ(sound.Calls.size(), c.sound ? 1u : 0u);
        if (c.sound) {
            EXPECT_EQ(sound.Calls[0].Path, "/sounds/fire.wav");
        }
    }
    // Every case posted a filtered hit with Store set, and none was stored.
    EXPECT_TRUE(StoredTexts().isEmpty());
}

TEST_F(ReceptionTest, StatusTextsGoToTheStatusLineAndShownOnesToABox)
{
    // The driver's thread only posts: it is never held until someone closes the box.
    system->OnDeviceStatus(false, "Receiver ready");
    system->OnDeviceStatus(true, "Receiver lost its port");
    // Still empty: OnDeviceStatus only posts, and the box appears only when the reception handles
    // the event.
    EXPECT_TRUE(boxes.Shown().empty());
    reception->Drain();
    // Only the text flagged for showing opens a box, of the Info kind.
    EXPECT_EQ(signals, (QStringList{"status Receiver ready 0", "status Receiver lost its port 1"}));
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].Kind, TBoxKind::Info);
    EXPECT_EQ(boxes.Shown()[0].Text, "Receiver lost its port");
}

TEST_F(ReceptionTest, SightingsRestartAlarmsAndFiringsRaiseThem)
{
    TVelAlarm* first = WatchCapcode(1, 777, 60);
    TVelAlarm* third = WatchCapcode(3, 888, 60);
    for (TVelAlarm* alarm : {first, third}) {
        alarm->PopAlert().SetEnabled(true);
        alarm->PopAlert().SetFormatStr("Silent <Capcode>");
    }
    system->AlertLog().SetLogEnabled(true);
    // Hooks the reception to alarm firings; it must come before StartAll, or the firings below
    // would go unseen.
    reception->HookAlarms();
    for (int channelNo : {1, 3})
        Channel(channelNo).Alarms().StartAll();

    // Both alarms were started together with a 60 second wait, so advancing 60 seconds fires both.
    // That gives the channel text, one popup per alarm and an alert log line.
    clock.AdvanceSeconds(60);
    EXPECT_EQ(reception->AlarmChannelsText(), "Alarm on channel:  1, 3");
    EXPECT_EQ(popups.Shown, (QStringList{first->PopAlert().GetCaption() + ": Silent 777",
                                         third->PopAlert().GetCaption() + ": Silent 888"}));
    EXPECT_TRUE(QString::fromUtf8(ReadWholeFile(system->AlertLog().LogFileName()))
                    .contains("Capcode 888 has not appeared"));

    // Unknown channels and alarms are ignored.
    signals.clear();
    // Channel 9 and alarm 999 are unknown and change nothing. The third event restarts alarm
    // first, closes its popup and leaves only channel 3 in the alarm text.
    QCoreApplication::postEvent(reception.get(), new TAlarmSeenEvent(9, first->Id()));
    QCoreApplication::postEvent(reception.get(), new TAlarmSeenEvent(1, 999));
    QCoreApplication::postEvent(reception.get(), new TAlarmSeenEvent(1, first->Id()));
    reception->Drain();
    EXPECT_EQ(signals, QStringList{"alarms [Alarm on channel:  3]"});
    EXPECT_EQ(popups.Closed, QStringList{first->PopAlert().GetCaption()});
    EXPECT_FALSE(first->IsRaised());

    // Alarm first was restarted at its sighting, so 59 more seconds fall one short of its 60 and
    // it stays quiet.
    clock.AdvanceSeconds(59);
    EXPECT_EQ(reception->AlarmChannelsText(), "Alarm on channel:  3") << "counted anew";
    // Lowers every raised alarm and empties the channel text.
    reception->ClearAllAlarms();
    EXPECT_EQ(reception->AlarmChannelsText(), "");
    EXPECT_FALSE(third->IsRaised());
}

// 500 pages are posted and handled in one Drain; all must be stored in posting order, first "0"
// and last "499".
TEST_F(ReceptionTest, ABurstOfPostedPagesIsCommittedTogether)
{
    constexpr int Pages = 500;
    for (int i = 0; i < Pages; ++i)
        Post(Page(QString::number(i), true));
    reception->Drain();
    EXPECT_EQ(reception->StoredCount(), Pages);
    const QStringList stored = StoredTexts();
    ASSERT_EQ(stored.size(), Pages);
    EXPECT_EQ(stored.front(), "0");
    EXPECT_EQ(stored.back(), QString::number(Pages - 1));
}

// Handles one page at once, as the event loop would; nothing else posted is handled.
void Deliver(TVelReception& reception, std::unique_ptr<TVelMessage> message)
{
    // sendEvent handles the page at once without the event loop, so a commit posted for later
    // never runs.
    TPageMessageEvent event(std::move(message));
    QCoreApplication::sendEvent(&reception, &event);
}

// With MaxBatchPages + 5 pages, only the bound forces a commit: exactly MaxBatchPages are
// committed, and the last five wait for Drain.
TEST_F(ReceptionTest, StoredPagesAreCommittedAfterAThousandPagesWhateverIsStillWaiting)
{
    // The commit behind the waiting events never gets its turn here: only the bound commits.
    for (int i = 0; i < TVelReception::MaxBatchPages + 5; ++i)
        Deliver(*reception, Page(QString::number(i), true));
    EXPECT_EQ(reception->StoredCount(), TVelReception::MaxBatchPages);
    // Counted straight from the database file, so the commit is on disk and not merely counted.
    EXPECT_EQ(RawQuery(database->Path, "SELECT COUNT(*) FROM VelMessages")[0].toInt(),
              TVelReception::MaxBatchPages)
        << "on disk for any other reader, and after a crash";
    reception->Drain();
    EXPECT_EQ(reception->StoredCount(), TVelReception::MaxBatchPages + 5);
}

TEST_F(ReceptionTest, StoredPagesAreCommittedWhenTheOldestIsAQuarterSecondOld)
{
    // The injected clock lets the test set each page's age exactly.
    qint64 now = 1000;
    reception->SetClock([&now] { return now; });
    Deliver(*reception, Page("first", true));
    // The second page arrives one millisecond short of MaxBatchMs after the first, so nothing is
    // committed. The third arrives at exactly MaxBatchMs and commits all three.
    now += TVelReception::MaxBatchMs - 1;
    Deliver(*reception, Page("second", true));
    EXPECT_EQ(reception->StoredCount(), 0);
    now += 1;
    Deliver(*reception, Page("third", true));
    EXPECT_EQ(reception->StoredCount(), 3);

    // With no page to follow, the timer commits.
    reception->SetClock({[] { return qint64(0); }});
    Deliver(*reception, Page("alone", true));
    EXPECT_EQ(reception->StoredCount(), 3);
    EXPECT_TRUE(PumpUntil([&] { return reception->StoredCount() == 4; }, 10000));
}

TEST_F(ReceptionTest, PagesThatMeetABusyDatabaseAreKeptInOrderAndStoredWhenItIsFree)
{
    // Another connection holds the write lock, so every store attempt meets a busy database.
    TForeignWriteLock lock(database->Path);
    const auto start = std::chrono::steady_clock::now();
    for (const char* text : {"one", "two", "three"})
        Deliver(*reception, Page(text, true));
    const auto waited = std::chrono::steady_clock::now() - start;
    // Three pages are kept in memory in order, with a single busy status rather than one per page.
    EXPECT_LT(waited, std::chrono::seconds(3)) << "the user-interface thread must not hang";
    EXPECT_EQ(reception->KeptCount(), 3);
    EXPECT_EQ(reception->StoreFailures(), 0);
    EXPECT_EQ(reception->StoredCount(), 0);
    EXPECT_TRUE(signals.contains("received three")) << "shown at once all the same";
    EXPECT_EQ(signals.filter("status The database is busy").size(), 1);

    lock.Release();
    // Once the lock is gone, the next page stores the kept ones first, which keeps the order one
    // to four.
    Deliver(*reception, Page("four", true));
    EXPECT_TRUE(PumpUntil([&] { return reception->StoredCount() == 4; }, 10000));
    EXPECT_EQ(StoredTexts(), (QStringList{"one", "two", "three", "four"}));
    EXPECT_EQ(reception->KeptCount(), 0);
    EXPECT_EQ(reception->StoreFailures(), 0);
}

TEST_F(ReceptionTest, TheEndOfARunWaitsForABusyDatabaseAndCountsWhatItGivesUp)
{
    {
        // The lock ends with this block, so the Drain below stores the kept page: the end of a run
        // waits for the database.
        TForeignWriteLock lock(database->Path);
        Deliver(*reception, Page("kept", true));
        ASSERT_EQ(reception->KeptCount(), 1);
    }
    reception->Drain();
    EXPECT_EQ(StoredTexts(), QStringList{"kept"});

    TForeignWriteLock lock(database->Path);
    // Each reading moves the static clock 1000 ms on, so the wait at the end of the run runs out
    // after a fixed number of tries.
    reception->SetClock([] {
        static qint64 now = 0;
        return now += 1000; // ten tries, then the wait is over
    });
    Deliver(*reception, Page("given up", true));
    reception->Drain();
    // The page given up is counted as a failure, dropped from the kept pages and reported once.
    EXPECT_EQ(reception->StoreFailures(), 1);
    EXPECT_EQ(reception->KeptCount(), 0);
    EXPECT_EQ(signals.filter("could not be stored: the database stayed busy").size(), 1);
}

TEST_F(ReceptionTest, KeptPagesAreBoundedAndTheOldestGivenUpAreCountedAndReported)
{
    // MaxKeptPages + 3 pages meet the busy database, so the three oldest must go.
    TForeignWriteLock lock(database->Path);
    const int extra = 3;
    for (int i = 0; i < TVelReception::MaxKeptPages + extra; ++i)
        Deliver(*reception, Page(QString::number(i), true));
    EXPECT_EQ(reception->KeptCount(), TVelReception::MaxKeptPages);
    EXPECT_EQ(reception->StoreFailures(), extra) << "never silently";
    const QStringList given = signals.filter("were given up");
    ASSERT_EQ(given.size(), 1) << "one report, not one per page";
    // The first overflow is reported at once as 1; the next two are counted silently and reported
    // together as "2 more" when the database is free, 3 in all.
    EXPECT_TRUE(given[0].contains("the oldest 1 were given up")) << given[0].toStdString();

    lock.Release();
    EXPECT_TRUE(
        PumpUntil([&] { return reception->StoredCount() == TVelReception::MaxKeptPages; }, 60000));
    const QStringList texts = StoredTexts();
    ASSERT_EQ(texts.size(), TVelReception::MaxKeptPages);
    // Pages 0, 1 and 2 were given up, so the stored texts start at "3".
    EXPECT_EQ(texts.front(), QString::number(extra)) << "the oldest went";
    EXPECT_EQ(texts.back(), QString::number(TVelReception::MaxKeptPages + extra - 1));
    const QStringList freed = signals.filter("free again");
    ASSERT_EQ(freed.size(), 1);
    EXPECT_TRUE(freed[0].contains("2 more were given up")) << freed[0].toStdString();
}

// The shared store's server goes away while pages arrive: they are kept in order and each is
// stored once when it is back.
TEST_F(ReceptionTest, PagesThatMeetALostServerAreKeptInOrderAndStoredOnceWhenItIsBack)
{
    // Skipped when no PostgreSQL server can be started here.
    TPostgresServer server;
    if (!server.Available())
        GTEST_SKIP() << "PostgreSQL cannot be started here: " << server.Problem().toStdString();
    // The database setting now names the server, and MakeSystem builds the system again on it.
    TDataAccess::WriteString(QStringLiteral("Files"), QStringLiteral("Database"), server.Url());
    MakeSystem();
    QStringList status;
    // Status texts are gathered in a local list for this reception.
    QObject::connect(reception.get(), &TVelReception::StatusText,
                     [&](const QString& text, bool) { status << text; });
    Deliver(*reception, Page("one", true));
    ASSERT_TRUE(PumpUntil([&] { return reception->StoredCount() == 1; }, 10000));

    // With the server gone, the next pages are kept rather than failed, and the lost server is
    // reported once.
    server.Stop();
    for (const char* text : {"two", "three"})
        Deliver(*reception, Page(text, true));
    EXPECT_EQ(reception->KeptCount(), 2);
    EXPECT_EQ(reception->StoreFailures(), 0);
    EXPECT_EQ(status.filter("The database server cannot be reached").size(), 1)
        << status.join('\n').toStdString();

    server.Start();
    // The next page after the restart stores the kept ones before it, and each page is stored
    // exactly once.
    Deliver(*reception, Page("four", true));
    EXPECT_TRUE(PumpUntil([&] { return reception->StoredCount() == 4; }, 20000))
        << status.join('\n').toStdString();
    EXPECT_EQ(reception->KeptCount(), 0);
    EXPECT_EQ(reception->StoreFailures(), 0);
    EXPECT_EQ(status.filter("The database server is back").size(), 1)
        << status.join('\n').toStdString();

    // A separate connection reads back what reached the server.
    TDataAccess reader(server.Url());
    QStringList texts;
    for (const TVelMessageRec& row :
         reader.QueryMessages(QStringLiteral("SELECT * FROM VelMessages ORDER BY Id DESC;"), {}))
        texts << row.MsgText;
    EXPECT_EQ(texts, (QStringList{"one", "two", "three", "four"}));
    // Closed while its server still runs.
    reception.reset();
    // The reception is reset before the system, and both before the server's destructor.
    system.reset();
}

} // namespace
