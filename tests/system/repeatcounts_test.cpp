// Repeated pages through the whole pipeline: a page heard again within the window, on its own
// channel or another, is alerted and stored once and counted on its first copy; with the
// window off every copy is a page of its own. Also the counting when a repeat overtakes its
// first copy on the way to the user-interface thread.

#include "intake/pipelinetest.h"
#include "system/repeatcounts.h"

using namespace tarvex;
using namespace tarvex::test;

namespace {

class RepeatsTest : public TPipelineTest {
protected:
    void SetUp() override
    {
        TPipelineTest::SetUp();
        MakeSystem();
        QObject::connect(reception.get(), &TVelReception::PageArrived,
                         [this](const TVelMessage& m) { shown << m.MsgText; });
        QObject::connect(
            reception.get(), &TVelReception::PageRepeated,
            [this](const TVelMessage& m, int repeats, int heardOn) {
                repeated << QStringLiteral("%1 x%2 on %3").arg(m.MsgText).arg(repeats).arg(heardOn);
            });
        TVelFilter* filter = AddTextFilter(QStringLiteral("Fire"), QStringLiteral("FIRE"));
        filter->SetFlag(fsAlertSoundOn, true);
    }

    // Feeds the pages, then a marker on every channel used, and waits for the markers: each
    // channel thread keeps its order, so everything before them has been handled.
    void FeedAll(const std::vector<std::pair<int, QString>>& pages)
    {
        QSet<int> channels;
        for (const auto& [channel, text] : pages) {
            ASSERT_TRUE(Feed(channel, 4242, text));
            channels.insert(channel);
        }
        int marker = 0;
        for (int channel : channels)
            ASSERT_TRUE(Feed(channel, 1, QStringLiteral("marker %1").arg(++marker)));
        ASSERT_TRUE(PumpUntil([&] { return shown.filter("marker").size() == marker; }));
        reception->Drain();
    }

    // A column of the page's own row: the markers of other channels may be stored before it.
    QVariant PageColumn(const QString& column)
    {
        const QVariantList values = Stored(column, QStringLiteral("MsgText LIKE 'marker%', Id"));
        return values.isEmpty() ? QVariant() : values.first();
    }

    int Alerts() const
    {
        return int(std::count_if(sound.Calls.begin(), sound.Calls.end(), [](const auto& call) {
            return call.Kind == TRecordingSoundService::TCall::Play;
        }));
    }

    QStringList shown;
    QStringList repeated;
};

TEST_F(RepeatsTest, ARepeatOnOneChannelIsAlertedAndStoredOnce)
{
    StartFed();
    FeedAll({{1, "FIRE MAIN ST"}, {1, "FIRE MAIN ST  "}, {1, "FIRE M\uFFFDIN ST"}});
    EXPECT_EQ(Alerts(), 1);
    EXPECT_EQ(Stored("MsgText", "Id").size(), 2); // the page and the marker
    EXPECT_EQ(PageColumn("Repeats").toInt(), 3);
    EXPECT_EQ(PageColumn("HeardOn").toInt(), 0b1);
    EXPECT_EQ(shown.filter("FIRE").size(), 1);
    EXPECT_EQ(repeated.size(), 2);
}

TEST_F(RepeatsTest, RepeatsOnTwoChannelsAreCountedOnTheFirstCopy)
{
    StartFed();
    FeedAll({{1, "FIRE NORDRING"}, {2, "FIRE NORDRING"}, {2, "FIRE NORDRING"}});
    EXPECT_EQ(Alerts(), 1);
    EXPECT_EQ(StoredTexts().filter("FIRE"), QStringList{"FIRE NORDRING"});
    EXPECT_EQ(PageColumn("Repeats").toInt(), 3);
    EXPECT_EQ(PageColumn("HeardOn").toInt(), 0b11);
    EXPECT_EQ(shown.filter("FIRE").size(), 1);
}

TEST_F(RepeatsTest, WithTheWindowOffEveryCopyIsAPageOfItsOwn)
{
    system->Settings().DuplicateSeconds = 0;
    StartFed();
    FeedAll({{1, "FIRE NORDRING"}, {2, "FIRE NORDRING"}});
    EXPECT_EQ(Alerts(), 2);
    EXPECT_EQ(StoredTexts().filter("FIRE").size(), 2);
    EXPECT_TRUE(repeated.isEmpty());
}

TEST(RepeatCounts, ARepeatThatOvertakesItsFirstCopyIsCountedWhenItArrives)
{
    TRepeatCounts counts;
    TVelMessage repeat(2, 100, 0, 1200, "Pocsag", "", "FIRE");
    repeat.RepeatKey = 7;
    repeat.Repeat = true;
    EXPECT_FALSE(counts.Repeat(repeat).has_value());

    TVelMessage first(1, 100, 0, 1200, "Pocsag", "", "FIRE");
    first.RepeatKey = 7;
    counts.FirstCopy(first);
    EXPECT_EQ(first.Repeats, 2);
    EXPECT_EQ(first.HeardOn, 0b11);
    counts.Stored(7, 42);

    repeat.ChannelNo = 3;
    const auto count = counts.Repeat(repeat);
    ASSERT_TRUE(count.has_value());
    EXPECT_EQ(count->Id, 42);
    EXPECT_EQ(count->Repeats, 3);
    EXPECT_EQ(count->HeardOn, 0b111);
}

} // namespace
