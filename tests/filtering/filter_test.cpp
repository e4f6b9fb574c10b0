#include "core/exceptions.h"
#include "core/messageboxes.h"
#include "filtering/filter.h"
#include "filtering/popalert.h"
#include "filtering/textsearch.h"
#include "intake/message.h"
#include "notify/outmsg.h"
#include "store/dataaccess.h"
#include "store/folders.h"

#include <gtest/gtest.h>
#include <thread>

using namespace tarvex;

namespace {

std::unique_ptr<TVelMessage> Page(int capcode, const QString& text = "hello", int level = 0,
                                  const QString& protocol = "Pocsag", int channel = 1)
{
    auto message = std::make_unique<TVelMessage>(channel, capcode, level, 1200, protocol, "Id", text);
    message->TimeReceived = VelNow();
    return message;
}

class FilterTest : public testing::Test {
protected:
    void SetUp() override { InstallMessageBoxes(&boxes); }
    void TearDown() override { InstallMessageBoxes(nullptr); }

    TVelFilter* Capcode(int rangeType, int from, int to = 0, int levels = 0)
    {
        TVelFilter* filter = filters.AddNew(filters.NextFreeId(), ftCapcode);
        filter->SetFlag(fsEnabled, true);
        filter->SetRangeType(rangeType);
        filter->SetCapcodeCriteria(levels, from, to);
        return filter;
    }
    TVelFilter* Text(int searchType, const QString& search, bool caseSensitive = false,
                     bool partial = false)
    {
        TVelFilter* filter = filters.AddNew(filters.NextFreeId(), ftText);
        filter->SetFlag(fsEnabled, true);
        filter->SetSearchType(searchType);
        filter->SetSearchText(search);
        filter->SetFlag(fsCaseSensitive, caseSensitive);
        filter->SetFlag(fsPartialMatch, partial);
        return filter;
    }

    TRecordingMessageBoxes boxes;
    TVelFilters filters{nullptr};
};

TEST_F(FilterTest, CapcodeRanges)
{
    struct TCase {
        int rangeType, from, to, capcode;
        bool hit;
    } cases[] = {
        {rtGreater, 1000, 0, 1000, true},  {rtGreater, 1000, 0, 1001, true},
        {rtGreater, 1000, 0, 999, false},  {rtSmaller, 1000, 0, 1000, true},
        {rtSmaller, 1000, 0, 999, true},   {rtSmaller, 1000, 0, 1001, false},
        {rtRange, 100, 200, 100, true},    {rtRange, 100, 200, 200, true},
        {rtRange, 100, 200, 201, false},   {rtRange, 200, 100, 150, false},
        {rtSingle, 5, 0, 5, true},         {rtSingle, 5, 0, 6, false},
        {rtSingle, INT_MIN, 0, INT_MIN, true}, {rtGreater, INT_MAX, 0, INT_MAX, true},
        {rtSmaller, INT_MIN, 0, INT_MIN, true}, {9, 5, 0, 5, false},
    };
    for (const auto& c : cases) {
        filters.Clear();
        TVelFilter* filter = Capcode(c.rangeType, c.from, c.to);
        auto message = Page(c.capcode);
        EXPECT_EQ(filter->Match(*message), c.hit) << c.rangeType << " " << c.from << " " << c.capcode;
    }
}

TEST_F(FilterTest, PocsagLevelsApplyToPocsagOnly)
{
    TVelFilter* filter = Capcode(rtSingle, 77, 0, 0b0101);
    EXPECT_FALSE(filter->Match(*Page(77, "x", 1)));
    EXPECT_TRUE(filter->Match(*Page(77, "x", 2)));
    EXPECT_TRUE(filter->Match(*Page(77, "x", 1, "Flex")));
    EXPECT_FALSE(filter->Match(*Page(77, "x", -1)));
    EXPECT_FALSE(filter->Match(*Page(77, "x", 40)));
    EXPECT_EQ(filter->GetLevelsText(), "A/C");
    filter->SetCapcodeCriteria(0, 77, 0);
    EXPECT_TRUE(filter->Match(*Page(77, "x", 3)));
    EXPECT_TRUE(filter->GetCriteriaText().endsWith("Pocsag levels (None)"));
}

TEST_F(FilterTest, TextMatchingRecordsPositions)
{
    struct TCase {
        int type;
        const char* search;
        bool caseSensitive;
        bool partial;
        const char* text;
        bool hit;
        std::vector<std::pair<int, int>> positions;
    } cases[] = {
        {stAnyWord, "fire", false, false, "FIRE at station", true, {{1, 4}}},
        {stAnyWord, "fire", false, false, "FIREMAN", false, {}},
        {stAnyWord, "fire", false, true, "FIREMAN", true, {{1, 4}}},
        {stAnyWord, "smoke, fire", false, false, "fire alarm", true, {{1, 4}}},
        {stAllWords, "smoke, fire", false, false, "fire alarm", false, {}},
        {stAllWords, "alarm fire", false, false, "fire alarm", true, {{1, 4}, {6, 5}}},
        {stAnyWord, "aa", false, true, "aaaa", true, {{1, 2}, {3, 2}}},
        {stExactPhrase, "main st", false, false, "fire at MAIN ST now", true, {{9, 7}}},
        {stExactPhrase, "main st", true, false, "fire at MAIN ST now", false, {}},
        {stAnyWord, "", false, false, "anything", false, {}},
        {stAnyWord, " ,; ", false, false, "anything", false, {}},
        {9, "x", false, false, "x", false, {}},
    };
    for (const auto& c : cases) {
        filters.Clear();
        TVelFilter* filter = Text(c.type, c.search, c.caseSensitive, c.partial);
        auto message = Page(1, c.text);
        EXPECT_EQ(filter->Match(*message), c.hit) << c.search << " in " << c.text;
        std::vector<std::pair<int, int>> positions;
        for (int i = 0; i < message->MatchPositionCount(); ++i)
            positions.emplace_back(message->MatchPosition(i)->Position, message->MatchPosition(i)->Length);
        EXPECT_EQ(positions, c.positions) << c.search << " in " << c.text;
    }
}

TEST_F(FilterTest, ComboOperators)
{
    struct TCase {
        int operation;
        int capcode;
        const char* text;
        bool hit;
        int positions;
    } cases[] = {
        {loAnd, 5, "fire", true, 1},  {loAnd, 6, "fire", false, 1},
        {loOr, 5, "calm", true, 0},   {loOr, 6, "calm", false, 0},
        {loEitherOr, 5, "fire", false, 1}, {loEitherOr, 6, "fire", true, 1},
        {loEitherOr, 5, "calm", true, 0},
    };
    for (const auto& c : cases) {
        filters.Clear();
        TVelFilter* filter = filters.AddNew(1, ftCombo);
        filter->SetFlag(fsEnabled, true);
        filter->SetCapcodeCriteria(0, 5, 0);
        filter->SetSearchText("fire");
        filter->SetLogicOperation(c.operation);
        auto message = Page(c.capcode, c.text);
        EXPECT_EQ(filter->Match(*message), c.hit) << c.operation << " " << c.capcode << " " << c.text;
        EXPECT_EQ(message->MatchPositionCount(), c.positions);
    }
}

TEST_F(FilterTest, ListMatchGivesOneStampedCopyPerFilter)
{
    TVelFilter* byCapcode = Capcode(rtSingle, 1234);
    byCapcode->SetName("Capcode 1234");
    byCapcode->SetFlag(fsEmail, true);
    byCapcode->EmailList().AddNew("ops@example.org");
    byCapcode->PopAlert().SetEnabled(true);
    TVelFilter* byText = Text(stAnyWord, "fire");
    TVelFilter* disabled = Text(stAnyWord, "fire");
    disabled->SetFlag(fsEnabled, false);
    TVelFilter* otherChannel = Text(stAnyWord, "fire");
    otherChannel->SetChannels(0b0010);

    auto page = Page(1234, "FIRE at station");
    THits hits;
    EXPECT_TRUE(filters.Match(*page, hits));
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_FALSE(page->Filtered) << "the received page itself is never changed";
    EXPECT_EQ(page->MatchPositionCount(), 0);

    const TVelMessage& first = *hits[0];
    EXPECT_TRUE(first.Filtered);
    EXPECT_EQ(first.FilterId, byCapcode->Id());
    EXPECT_EQ(first.FilterName, "Capcode 1234");
    EXPECT_EQ(first.FilterType, ftCapcode);
    EXPECT_EQ(first.TimeReceived, page->TimeReceived);
    EXPECT_TRUE(first.Email());
    EXPECT_EQ(first.EmailList()->GetAddressesText(), "ops@example.org");
    ASSERT_NE(first.PopAlert(), nullptr);
    EXPECT_TRUE(first.PopAlert()->Enabled());
    EXPECT_EQ(first.FilterColor, byCapcode->FilterColor());

    EXPECT_EQ(hits[1]->FilterId, byText->Id());
    EXPECT_EQ(hits[1]->MatchPositionCount(), 1);
    EXPECT_NE(hits[0].get(), hits[1].get());

    auto quiet = Page(1, "nothing here");
    EXPECT_FALSE(filters.Match(*quiet, hits));
    EXPECT_TRUE(hits.empty());
}

TEST_F(FilterTest, CriteriaTextsAndSummary)
{
    TVelFilter* capcode = Capcode(rtSingle, 1234567);
    EXPECT_EQ(capcode->GetCriteriaText(), "\\\\\\Capcode single  1234567 / Pocsag levels (None)");
    capcode->SetRangeType(rtGreater);
    EXPECT_EQ(capcode->GetCriteriaText(), "\\\\\\Capcode greater then 1234567 / Pocsag levels (None)");

    TVelFilter* text = Text(stExactPhrase, "main st", true, true);
    EXPECT_EQ(text->GetCriteriaText(),
              "\\\\\\Case sensitive search for \"main st\"/Exact Phrase/Partial match");

    TVelFilter* combo = filters.AddNew(filters.NextFreeId(), ftCombo);
    combo->SetRangeType(rtSmaller);
    combo->SetCapcodeCriteria(0b1000, 50, 0);
    combo->SetLogicOperation(loEitherOr);
    combo->SetSearchText("x");
    EXPECT_EQ(combo->GetCriteriaText(),
              "\\\\\\Capcode smaller 50 / Pocsag levels (D)\\\\EITHER-OR\\\\Case insensitive "
              "search for \"x\"/Any Word/Whole words only");

    QStringList lines;
    filters.FindFilter(1)->Describe(lines);
    EXPECT_EQ(lines[0], "Filter Id: 1");
    EXPECT_EQ(lines[2], "Filter Type: Capcode Filter");
    EXPECT_TRUE(lines.join("\n").contains("Filter Criteria:\r\n- Capcode greater then 1234567"));
    EXPECT_TRUE(lines.contains("Channels Enabled: 1, 2, 3, 4"));
}

TEST_F(FilterTest, ChannelsAndDefaults)
{
    TVelFilter* filter = filters.AddNew(10, ftText);
    EXPECT_EQ(filter->Name(), "Filter 10");
    EXPECT_EQ(filter->Channels(), 15);
    EXPECT_EQ(filter->FilterColor(), 0x80FFFF);
    EXPECT_EQ(filter->TextColor(), 0xFF0000);
    EXPECT_TRUE(filter->HasDefaultColours());
    filter->SetChannels(0b0101);
    EXPECT_EQ(filter->GetChannelsText(), "1, 3");
    EXPECT_FALSE(filter->IsChannelOn(0));
    EXPECT_FALSE(filter->IsChannelOn(33));
    filter->SetChannels(0);
    EXPECT_EQ(filter->GetChannelsText(), "None");
    EXPECT_EQ(filters.AddNew(11, 7), nullptr);
    EXPECT_EQ(filters.CountOf(0), 1);
    EXPECT_EQ(filters.CountOf(ftText), 1);
    EXPECT_EQ(filters.CountOf(ftCapcode), 0);
    EXPECT_EQ(filters.CountOf(4), -1);

    TDataAccess::WriteInteger("Display", "DefaultCapColour", 0x123456);
    EXPECT_EQ(filters.AddNew(12, ftCapcode)->FilterColor(), 0x123456);
}

TEST_F(FilterTest, SoundFileChoiceIsCheckedAndKeptOnFailure)
{
    CreateFolders();
    TVelFilter* filter = filters.AddNew(3, ftCapcode);
    filter->SetName("Fire");
    const QString before = filter->SoundFile();
    EXPECT_EQ(before, DefaultAlertSoundPath());
    EXPECT_FALSE(filter->SetSoundFile("/snd/alarm.mp3"));
    EXPECT_EQ(filter->SoundFile(), before);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].Caption, "Tarvex Error");
    EXPECT_EQ(boxes.Shown()[0].Text,
              "File \"alarm.mp3\" is not a \"Sound file\" file for filter \"Fire\"");
}

TEST_F(FilterTest, CopyFromFollowsTheColourRuleAndCriteria)
{
    TVelFilter* capcode = Capcode(rtRange, 10, 20, 3);
    capcode->SetSearchText("unused");
    auto text = TVelFilters::Make(capcode->Id(), ftText, &filters);
    text->CopyFrom(*capcode);
    EXPECT_EQ(text->FilterColor(), TVelFilter::DefaultFilterColour(ftText));
    EXPECT_EQ(text->SearchText(), "unused");
    EXPECT_TRUE(text->Enabled());

    capcode->SetColour(0, 0x010203);
    auto combo = TVelFilters::Make(capcode->Id(), ftCombo, &filters);
    combo->CopyFrom(*capcode);
    EXPECT_EQ(combo->FilterColor(), 0x010203);
    EXPECT_EQ(combo->RangeType(), rtRange);
    EXPECT_EQ(combo->RangeTo(), 20);

    struct TNotAFilter : TVelObject {
        TNotAFilter() : TVelObject("thing") {}
        void Insert() override {}
        void Update() override {}
        void Delete() override {}
        void Load() override {}
        void CopyFrom(const TVelObject&) override {}
    } other;
    EXPECT_THROW(combo->CopyFrom(other), EVelNoObject);
}

TEST_F(FilterTest, ConcurrentHitsKeepTheWholeHistory)
{
    TVelFilter* filter = Text(stAnyWord, "fire");
    filter->SetOccurrence(true);
    constexpr int kThreads = 4;
    constexpr int kHits = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this] {
            THits hits;
            for (int i = 0; i < kHits; ++i) {
                auto message = Page(1, "fire");
                filters.Match(*message, hits);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    const auto history = filter->HitTimes();
    EXPECT_TRUE(std::is_sorted(history.rbegin(), history.rend())) << "kept newest first";
    filter->SetOccurrence(false);
    EXPECT_TRUE(filter->HitTimes().empty());
}

TEST_F(FilterTest, SortByFieldAndDirection)
{
    filters.AddNew(2, ftText)->SetName("beta");
    filters.AddNew(1, ftCombo)->SetName("Alpha");
    filters.AddNew(3, ftCapcode)->SetName("gamma");
    const auto ids = [this] {
        std::vector<int> result;
        for (int i = 0; i < filters.Count(); ++i)
            result.push_back(filters.Filter(i)->Id());
        return result;
    };
    filters.SortBy(0, 1);
    EXPECT_EQ(ids(), std::vector<int>({1, 2, 3}));
    filters.SortBy(1, 0);
    EXPECT_EQ(ids(), std::vector<int>({3, 2, 1}));
    filters.SortBy(2, 1);
    EXPECT_EQ(ids(), std::vector<int>({3, 2, 1}));
}

} // namespace
