// The rules of the receiving pipeline: what reaches the user-interface thread for a page, in
// which order, and how the pipeline starts, stops and follows the channel switches. Pages are
// fed through the message callback of a demo run whose generator is silent.

#include "core/exceptions.h"
#include "intake/channel.h"
#include "intake/protocols.h"
#include "pipelinetest.h"

using namespace tarvex;
using namespace tarvex::test;

namespace {

// SetUp builds and loads the system, then points its event target at the recorder instead of the
// reception. Every post therefore lands in posts in the order it was sent.
class PipelineTest : public TPipelineTest {
protected:
    void SetUp() override
    {
        TPipelineTest::SetUp();
        MakeSystem();
        system->SetEventTarget(&posts);
    }

    // Feeds a page and handles events until its own post has arrived (its hits come first).
    bool FeedAndWait(int channelNo, int capcode, const QString& text)
    {
        // Feed is false when the message callback refuses the page, as it does once the run is
        // stopped.
        if (!Feed(channelNo, capcode, text))
            return false;
        // IndexOfPage skips Filtered posts, so this waits for the page's own post. The page's hits
        // arrive before it, so they are already recorded by then.
        return PumpUntil([&] { return posts.IndexOfPage(text) >= 0; });
    }

    void SetSwitches(int channelNo, bool cap, bool text, bool combo, bool filteredOnly)
    {
        // The channel list is held exclusively while the four switches change and is released when
        // the lock leaves scope.
        TWriteLock lock(system->Channels());
        TVelChannel& channel = Channel(channelNo);
        channel.SetSwitch(csCapFilterOn, cap);
        channel.SetSwitch(csTextFilterOn, text);
        channel.SetSwitch(csComboFilterOn, combo);
        channel.SetSwitch(csShowFilteredOnly, filteredOnly);
    }

    TPostRecorder posts;
};

// The combo switch is always passed on. For example, "capcode kept, text pruned" gives capcode
// 1000 with FIRE: both filters match, the text hit is pruned, only "Cap" is posted, and the page
// is not displayed because it had a hit. In "text hit pruned", capcode 5 matches nothing and
// FIRE's hit is pruned, so the page is displayed unless filtered-only is on.
TEST_F(PipelineTest, HitsComeFirstThenThePageMarkedForDisplay)
{
    AddCapcodeFilter(QStringLiteral("Cap"), 1000);
    AddTextFilter(QStringLiteral("Words"), QStringLiteral("FIRE"));
    StartFed();

    // Capcode 1000 hits "Cap", the word FIRE hits "Words".
    struct TCase {
        const char* what;
        bool capOn, textOn, filteredOnly;
        int capcode;
        const char* text;
        QStringList hits; // filter names, in order
        bool display;
    } cases[] = {
        {"two hits, both kinds on", true, true, false, 1000, "FIRE one", {"Cap", "Words"}, false},
        {"text hit pruned", true, false, false, 5, "FIRE two", {}, true},
        {"text hit pruned, filtered only", true, false, true, 5, "FIRE three", {}, false},
        {"capcode kept, text pruned", true, false, false, 1000, "FIRE four", {"Cap"}, false},
        {"capcode pruned, text kept", false, true, false, 1000, "FIRE five", {"Words"}, false},
        {"no hit", true, true, false, 5, "calm six", {}, true},
        {"no hit, filtered only", true, true, true, 5, "calm seven", {}, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Posts are cleared per case so the size check counts only this case's posts.
        posts.Posts.clear();
        SetSwitches(1, c.capOn, c.textOn, true, c.filteredOnly);
        ASSERT_TRUE(FeedAndWait(1, c.capcode, QString::fromLatin1(c.text)));

        // One post per hit plus one for the page itself.
        ASSERT_EQ(posts.Posts.size(), size_t(c.hits.size() + 1));
        for (int i = 0; i < c.hits.size(); ++i) {
            const TVelMessage& hit = *posts.Posts[i].Message;
            EXPECT_TRUE(hit.Filtered);
            EXPECT_EQ(hit.FilterName, c.hits[i]);
            EXPECT_EQ(hit.MsgText, QString::fromLatin1(c.text));
        }
        const TVelMessage& page = *posts.Posts.back().Message;
        // The last post is always the page, never marked Filtered. Display is false whenever a hit
        // survived or filtered-only is on with no hit.
        EXPECT_FALSE(page.Filtered);
        EXPECT_EQ(page.Display, c.display);
    }
}

TEST_F(PipelineTest, PagesOfAChannelThatIsOffOrMissingAreDropped)
{
    StartFed();
    system->Channels().SwitchOn(Channel(3), false);
    // The callback accepts pages for an off or unknown channel; they are dropped further down the
    // pipeline.
    ASSERT_TRUE(Feed(3, 1, "channel three is off"));
    ASSERT_TRUE(Feed(7, 1, "there is no channel seven"));
    ASSERT_TRUE(FeedAndWait(1, 1, "marker"));
    // The distributor took the two before the marker: they are gone for good.
    EXPECT_EQ(posts.Posts.size(), 1u);
}

TEST_F(PipelineTest, AlarmSightingsArePostedOnlyWhileTheChannelsAlarmsAreOn)
{
    // Channel 1's first alarm watches capcode 777 with a 60-second interval, and the channel's
    // alarms are on.
    const TVelAlarm* alarm = WatchCapcode(1, 777, 60);
    StartFed();
    ASSERT_TRUE(alarm->IsWatching());

    ASSERT_TRUE(FeedAndWait(1, 777, "seen"));
    ASSERT_EQ(posts.Posts.size(), 2u);
    // The sighting is posted before the page and names the channel and the alarm.
    EXPECT_EQ(posts.Posts[0].Type, WM_ALARM_SEEN);
    EXPECT_EQ(posts.Posts[0].ChannelNo, 1);
    EXPECT_EQ(posts.Posts[0].AlarmId, alarm->Id());
    EXPECT_EQ(posts.Posts[1].Type, WM_PAGE_MESSAGE);

    {
        // The write lock is held only for the switch and released before the next page is fed.
        TWriteLock lock(system->Channels());
        Channel(1).SetAlarmOn(false);
    }
    posts.Posts.clear();
    ASSERT_TRUE(FeedAndWait(1, 777, "not watched"));
    ASSERT_EQ(posts.Posts.size(), 1u);
    EXPECT_EQ(posts.Posts[0].Type, WM_PAGE_MESSAGE);
}

// Start is asked in both modes during a running demo. Each time it returns the current state, the
// main buffer pointer stays the same, and no message box appears.
TEST_F(PipelineTest, StartWhileReceivingReturnsTheStateAndCreatesNothing)
{
    StartFed();
    const TMessageBuffer* buffer = system->MainBuffer();
    ASSERT_NE(buffer, nullptr);
    for (int mode : {0, 1}) {
        EXPECT_EQ(system->Start(mode), rsDemo);
        EXPECT_EQ(system->MainBuffer(), buffer);
    }
    EXPECT_TRUE(boxes.Shown().empty());
}

TEST_F(PipelineTest, StopEndsIdleChannelThreadsAndFreesThePipeline)
{
    StartFed();
    for (int channelNo = 1; channelNo <= 4; ++channelNo)
        ASSERT_TRUE(Channel(channelNo).IsRunning());
    {
        // If Stop does not return within 10 seconds, the watchdog ends the process with this text.
        TWatchdog watchdog(10, "Stop with channel threads waiting on empty buffers");
        EXPECT_EQ(system->Stop(), rsStopped);
    }
    for (int channelNo = 1; channelNo <= 4; ++channelNo) {
        EXPECT_FALSE(Channel(channelNo).IsRunning());
        // Stop frees each channel's buffer as well as ending its thread.
        EXPECT_EQ(Channel(channelNo).Buffer(), nullptr);
    }
    EXPECT_EQ(system->MainBuffer(), nullptr);
    EXPECT_EQ(system->Stop(), rsStopped) << "a second stop does nothing";
}

TEST_F(PipelineTest, SwitchingAChannelWhileReceivingEndsAndRemakesItsThread)
{
    StartFed();
    TVelChannels& channels = system->Channels();
    channels.SwitchOn(Channel(2), false);
    EXPECT_FALSE(Channel(2).IsOn());
    EXPECT_FALSE(Channel(2).IsRunning());
    EXPECT_EQ(Channel(2).Buffer(), nullptr);
    // The stored IsOn column is read straight from the database file.
    EXPECT_EQ(
        RawQuery(database->Path, "SELECT IsOn FROM VelChannel WHERE ChannelNo = 2")[0].toInt(), 0)
        << "the switch is saved";
    ASSERT_TRUE(Feed(2, 1, "while off"));
    ASSERT_TRUE(FeedAndWait(1, 1, "marker")); // the distributor has passed "while off"

    // Switching on again while receiving gives the channel a new thread and a new buffer.
    channels.SwitchOn(Channel(2), true);
    EXPECT_TRUE(Channel(2).IsRunning());
    EXPECT_NE(Channel(2).Buffer(), nullptr);
    ASSERT_TRUE(FeedAndWait(2, 1, "on again"));
    // The page fed while the channel was off is never posted, even after the channel comes back.
    EXPECT_EQ(posts.IndexOfPage("while off"), -1);
}

// The channel code is the channel number plus 127, so 128 to 131 map to channels 1 to 4. Protocol
// id "x" gives an empty protocol name.
TEST_F(PipelineTest, TheMessageCallbackBuildsThePageAndDropsItOnceStopped)
{
    StartFed();
    struct TCase {
        int channelCode;
        const char* protocolId;
        int channelNo;
        const char* protocol;
    } cases[] = {
        {130, "4", 3, "Golay"},
        {128, "x", 1, ""},
        {129, "2", 2, "Flex"},
        {131, "1", 4, "Pocsag"},
    };
    const TDateTime before = VelNow();
    for (const TCase& c : cases) {
        // Each case's text differs, so IndexOfPage finds only that case's page.
        const QString text = QStringLiteral("protocol %1").arg(QLatin1String(c.protocolId));
        ASSERT_TRUE(system->OnDevicePage(c.channelCode, 4321, 2, 512, "Cap", c.protocolId, text));
        ASSERT_TRUE(PumpUntil([&] { return posts.IndexOfPage(text) >= 0; }));
        const TVelMessage& page = *posts.Posts[posts.IndexOfPage(text)].Message;
        EXPECT_EQ(page.ChannelNo, c.channelNo);
        EXPECT_EQ(page.Protocol, QLatin1String(c.protocol));
        EXPECT_EQ(page.Capcode, 4321);
        EXPECT_EQ(page.Level, 2);
        EXPECT_EQ(page.BaudRate, 512);
        EXPECT_EQ(page.CapcodeId, "Cap");
        // The receive time is stamped between the start of the loop and the check.
        EXPECT_GE(page.TimeReceived, before);
        EXPECT_LE(page.TimeReceived, VelNow());
        EXPECT_TRUE(page.Store) << "a demo run with its save switch on stores";
    }
    const qint64 accepted = system->AcceptedPages();
    EXPECT_EQ(accepted, qint64(std::size(cases)));

    system->Stop();
    const size_t postsAtStop = posts.Posts.size();
    // After Stop the callback refuses the page and the accepted count does not change.
    EXPECT_FALSE(Feed(1, 1, "after stop"));
    EXPECT_EQ(system->AcceptedPages(), accepted);
    // Posting any queued events now shows that no post arrived after the stop.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(posts.Posts.size(), postsAtStop);
}

TEST(ChannelList, SixStoredChannelsGiveFourAndUnknownProtocolNamesChangeNothing)
{
    // This test has no fixture, so it installs its own message-box recorder and removes it at the
    // end.
    TRecordingMessageBoxes boxes;
    InstallMessageBoxes(&boxes);
    CreateFolders();
    TTestDatabase database;
    // Channels 5 and 6 are stored, yet loading yields only channels 1 to 4, in order.
    for (int channelNo : {5, 6})
        database.Data->InsertChannel(
            {.ChannelNo = channelNo, .ChannelName = "Extra", .Standard = "Pocsag", .IsOn = true});
    TVelProtocols protocols;
    protocols.Load({});
    TVelFilters filters(database.Data.get());
    TVelChannels channels(&filters, database.Data.get(), &protocols, nullptr);
    channels.Load({});
    ASSERT_EQ(channels.Count(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(channels.Channel(i)->ChannelNo(), i + 1);

    TVelChannel& channel = *channels.Channel(0);
    // A name in lower case still selects the Golay standard with id 4.
    channel.SetProtocolByName(QStringLiteral("golay"));
    EXPECT_EQ(channel.Standard(), "Golay");
    EXPECT_EQ(channel.ProtocolId(), 4);
    channel.SetFlags(false, false);
    // An unknown protocol name leaves the standard and the id unchanged, and the channel is not
    // reported as modified.
    channel.SetProtocolByName(QStringLiteral("Morse"));
    EXPECT_EQ(channel.Standard(), "Golay");
    EXPECT_EQ(channel.ProtocolId(), 4);
    EXPECT_FALSE(channel.IsModified());

    // Building a channel list without a filter list throws EVelIncompleteObject.
    EXPECT_THROW(TVelChannels(nullptr, database.Data.get(), &protocols, nullptr),
                 EVelIncompleteObject);
    EXPECT_TRUE(boxes.Shown().empty());
    InstallMessageBoxes(nullptr);
}

} // namespace
