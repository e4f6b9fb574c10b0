/*
 * Exercises filter matching, criteria wording, defaults and storage through gtest fixtures.
 * FilterTest builds capcode, text and combined filters in a TVelFilters list and feeds them pages
 * made by Page. Each case checks both a filter's own Match and the list's Match, which hands back
 * stamped copies and leaves the received page untouched. Table-driven cases pin range bounds,
 * Pocsag level bits, word and phrase searches with their 1-based match positions, operator logic,
 * and the exact criteria and description texts. FilterStoreTest gives the list a test database and
 * saves filters with every part set, then reloads, changes kind and deletes them, reading the
 * tables back to check the rows.
 */
#include "core/criteria.h"
#include "core/exceptions.h"
#include "core/messageboxes.h"
#include "filtering/editmsg.h"
#include "filtering/filter.h"
#include "filtering/occurrence.h"
#include "filtering/popalert.h"
#include "filtering/textsearch.h"
#include "intake/message.h"
#include "notify/outmsg.h"
#include "store/dataaccess.h"
#include "store/folders.h"
#include "storehelpers.h"
#include "support/filtercompare.h"

#include <QFile>
#include <gtest/gtest.h>
#include <thread>

using namespace tarvex;

namespace {

// Builds a received page whose channel, capcode, level, protocol and text are the fields the
// filters test. The defaults give a Pocsag page on channel 1 at level 0 with text "hello".
std::unique_ptr<TVelMessage> Page(int capcode, const QString& text = "hello", int level = 0,
                                  const QString& protocol = "Pocsag", int channel = 1)
{
    auto message =
        std::make_unique<TVelMessage>(channel, capcode, level, 1200, protocol, "Id", text);
    // The receive time is stamped here because list hits are expected to carry the same
    // TimeReceived as the page they were copied from.
    message->TimeReceived = VelNow();
    return message;
}

class FilterTest : public testing::Test {
protected:
    // The recorder is installed for every test so that any error box raised lands in boxes, where
    // SoundFileChoiceIsCheckedAndKeptOnFailure reads it back. TearDown removes it so nothing
    // writes into a destroyed fixture member afterwards.
    void SetUp() override { InstallMessageBoxes(&boxes); }
    void TearDown() override { InstallMessageBoxes(nullptr); }

    // Adds an enabled capcode filter under the next free id. from and to are kept in the order
    // given. levels is a Pocsag level bitmask, where 0 puts no limit on the level, as
    // PocsagLevelsApplyToPocsagOnly shows.
    TVelFilter* Capcode(int rangeType, int from, int to = 0, int levels = 0)
    {
        TVelFilter* filter = filters.AddNew(filters.NextFreeId(), ftCapcode);
        filter->SetFlag(fsEnabled, true);
        filter->SetRangeType(rangeType);
        filter->SetCapcodeCriteria(levels, from, to);
        return filter;
    }
    // Adds an enabled text filter. The two flags choose case sensitivity and whether a search word
    // may match inside a longer word. The cases below treat spaces, commas and semicolons in the
    // search text as word separators.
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

    // Collects the match positions recorded on a message as (position, length) pairs, in recording
    // order, so a case can compare them with one literal.
    static std::vector<std::pair<int, int>> Positions(const TVelMessage& message)
    {
        std::vector<std::pair<int, int>> positions;
        for (int i = 0; i < message.MatchPositionCount(); ++i)
            positions.emplace_back(message.MatchPosition(i)->Position,
                                   message.MatchPosition(i)->Length);
        return positions;
    }

    // Matches a fresh page with the filter itself and through the list (which looks first
    // and copies only hits): both must agree on the hit and on the positions of a hit.
    bool MatchBothWays(TVelFilter& filter, const TVelMessage& page,
                       std::vector<std::pair<int, int>>& positions)
    {
        // A filter writes match positions onto the message it tests. Matching a clone here keeps
        // the original page unmarked for the list's own match below.
        auto copy = TVelMessage::Clone(page);
        const bool hit = filter.Match(*copy);
        positions = Positions(*copy);
        THits hits;
        const bool listHit = filters.Match(page, hits);
        EXPECT_EQ(listHit, hit);
        // Positions are compared only when exactly one filter hit. Every caller clears the list
        // and adds a single filter, so that one copy belongs to the filter tested above.
        if (hit && hits.size() == 1) {
            EXPECT_EQ(Positions(*hits[0]), positions);
        }
        return hit;
    }

    TRecordingMessageBoxes boxes;
    // This list has no data access, so these tests never save. FilterStoreTest gives its list a
    // test database instead.
    TVelFilters filters{nullptr};
};

TEST_F(FilterTest, CapcodeRanges)
{
    // Each row holds range type, from, to, page capcode and the expected hit. Greater and smaller
    // include their bound, so 1000 hits both ways, and a range includes both ends. A range given
    // backwards, such as 200..100, matches nothing, the INT_MIN and INT_MAX rows check that the
    // extreme values match themselves, and unknown type 9 never hits.
    struct TCase {
        int rangeType, from, to, capcode;
        bool hit;
    } cases[] = {
        {rtGreater, 1000, 0, 1000, true},
        {rtGreater, 1000, 0, 1001, true},
        {rtGreater, 1000, 0, 999, false},
        {rtSmaller, 1000, 0, 1000, true},
        {rtSmaller, 1000, 0, 999, true},
        {rtSmaller, 1000, 0, 1001, false},
        {rtRange, 100, 200, 100, true},
        {rtRange, 100, 200, 200, true},
        {rtRange, 100, 200, 201, false},
        {rtRange, 200, 100, 150, false},
        {rtSingle, 5, 0, 5, true},
        {rtSingle, 5, 0, 6, false},
        {rtSingle, INT_MIN, 0, INT_MIN, true},
        {rtGreater, INT_MAX, 0, INT_MAX, true},
        {rtSmaller, INT_MIN, 0, INT_MIN, true},
        {9, 5, 0, 5, false},
    };
    for (const auto& c : cases) {
        // The list is cleared each round so that only this case's filter exists and ids start
        // over.
        filters.Clear();
        TVelFilter* filter = Capcode(c.rangeType, c.from, c.to);
        auto message = Page(c.capcode);
        EXPECT_EQ(filter->Match(*message), c.hit)
            << c.rangeType << " " << c.from << " " << c.capcode;
    }
}

TEST_F(FilterTest, PocsagLevelsApplyToPocsagOnly)
{
    // Levels 0b0101 set bits 0 and 2, and a page's level acts as the bit index. So level 1 misses,
    // level 2 hits, and the mask reads "A/C". A Flex page ignores the mask, while levels -1 and 40
    // have no bit and miss.
    TVelFilter* filter = Capcode(rtSingle, 77, 0, 0b0101);
    EXPECT_FALSE(filter->Match(*Page(77, "x", 1)));
    EXPECT_TRUE(filter->Match(*Page(77, "x", 2)));
    EXPECT_TRUE(filter->Match(*Page(77, "x", 1, "Flex")));
    EXPECT_FALSE(filter->Match(*Page(77, "x", -1)));
    EXPECT_FALSE(filter->Match(*Page(77, "x", 40)));
    EXPECT_EQ(filter->GetLevelsText(), "A/C");
    // With a zero mask any Pocsag level passes, here level 3, and the criteria text shows the
    // levels as None.
    filter->SetCapcodeCriteria(0, 77, 0);
    EXPECT_TRUE(filter->Match(*Page(77, "x", 3)));
    EXPECT_TRUE(filter->GetCriteriaText().endsWith("Pocsag levels (None)"));
}

TEST_F(FilterTest, TextMatchingRecordsPositions)
{
    // Positions are 1-based character offsets with lengths. Partial "aa" in "aaaa" yields two
    // non-overlapping hits at 1 and 3, while whole-word "aa" in "aaa aA" only hits the second word
    // at 5. A hyphen splits "fire-2", so "2" is found at 6, but "22" is not a whole-word "2". An
    // exact phrase is one span, such as "MAIN ST" at 9 with length 7, and case sensitivity applies
    // to it. An empty or separator-only search, or unknown type 9, never hits.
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
        {stAnyWord, "aa", false, false, "aaa aA", true, {{5, 2}}},
        {stAnyWord, "fire", true, false, "FIRE fire", true, {{6, 4}}},
        {stAllWords, "fire 2", false, false, "fire-2", true, {{1, 4}, {6, 1}}},
        {stAllWords, "fire 2", false, false, "fire 22", false, {}},
        {stExactPhrase, "ok", false, false, "OKAY OK", true, {{6, 2}}},
        {stExactPhrase, "main st", false, false, "fire at MAIN ST now", true, {{9, 7}}},
        {stExactPhrase, "main st", true, false, "fire at MAIN ST now", false, {}},
        {stAnyWord, "", false, false, "anything", false, {}},
        {stAnyWord, " ,; ", false, false, "anything", false, {}},
        {9, "x", false, false, "x", false, {}},
    };
    for (const auto& c : cases) {
        filters.Clear();
        TVelFilter* filter = Text(c.type, c.search, c.caseSensitive, c.partial);
        std::vector<std::pair<int, int>> positions;
        // Each case gets a fresh page, and MatchBothWays also checks that the list agrees with the
        // filter.
        EXPECT_EQ(MatchBothWays(*filter, *Page(1, c.text), positions), c.hit)
            << c.search << " in " << c.text;
        EXPECT_EQ(positions, c.positions) << c.search << " in " << c.text;
    }
}

TEST_F(FilterTest, ComboOperators)
{
    // Every combined filter below targets capcode 5 and the word "fire". And needs both parts and
    // Or needs either. EitherOr needs exactly one, so capcode 5 with "fire" misses and capcode 6
    // with "fire" hits. Unknown operator 9 behaves like And in these rows. The positions column
    // counts text hits recorded on the tested copy; they appear whenever the text part matched,
    // even when the combined result is a miss.
    struct TCase {
        int operation;
        int capcode;
        const char* text;
        bool hit;
        int positions;
    } cases[] = {
        {loAnd, 5, "fire", true, 1},       {loAnd, 6, "fire", false, 1},
        {loOr, 5, "calm", true, 0},        {loOr, 6, "calm", false, 0},
        {loEitherOr, 5, "fire", false, 1}, {loEitherOr, 6, "fire", true, 1},
        {loEitherOr, 5, "calm", true, 0},  {loOr, 5, "fire", true, 1},
        {loOr, 6, "fire", true, 1},        {9, 5, "fire", true, 1},
        {9, 6, "fire", false, 1},          {9, 5, "calm", false, 0},
    };
    for (const auto& c : cases) {
        filters.Clear();
        // Id 1 is given directly because the list was just cleared. One combined filter carries
        // both the capcode and the text criteria.
        TVelFilter* filter = filters.AddNew(1, ftCombo);
        filter->SetFlag(fsEnabled, true);
        filter->SetCapcodeCriteria(0, 5, 0);
        filter->SetSearchText("fire");
        filter->SetLogicOperation(c.operation);
        std::vector<std::pair<int, int>> positions;
        EXPECT_EQ(MatchBothWays(*filter, *Page(c.capcode, c.text), positions), c.hit)
            << c.operation << " " << c.capcode << " " << c.text;
        EXPECT_EQ(int(positions.size()), c.positions);
    }
}

TEST_F(FilterTest, ListMatchGivesOneStampedCopyPerFilter)
{
    // Four filters are set up: a capcode filter with email and popup, a text filter, a disabled
    // text filter, and a text filter listening only on channel 2 (bit 1). The page arrives on
    // channel 1, so only the first two can hit, and hits follow list order.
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
    // ASSERT stops the test here because the lines below index hits[0] and hits[1].
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_FALSE(page->Filtered) << "the received page itself is never changed";
    EXPECT_EQ(page->MatchPositionCount(), 0);

    // The first hit is a copy stamped with the filter's id, name, type and colour. It carries the
    // filter's email list and popup settings and keeps the page's receive time.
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
    // Each hit is its own message object, not one shared copy.
    EXPECT_NE(hits[0].get(), hits[1].get());

    // The same hits container is reused on a miss and must come back empty, so Match replaces
    // earlier contents rather than appending to them.
    auto quiet = Page(1, "nothing here");
    EXPECT_FALSE(filters.Match(*quiet, hits));
    EXPECT_TRUE(hits.empty());
}

TEST_F(FilterTest, CriteriaTextsOfEveryRangeType)
{
    // The capcode and combined filters word the capcode part differently.
    struct TCase {
        // Each row gives the capcode part as worded by a capcode filter and by a combined filter.
        // The two wordings differ for greater and smaller, and range type 4 leaves the part empty.
        int rangeType, from, to, levels;
        const char* capcode;
        const char* combo;
    } cases[] = {
        {rtSingle, 1234567, 0, 0, "Capcode single  1234567", "Capcode single  1234567"},
        {rtRange, INT_MIN, INT_MAX, 0b1111, "Capcode range from -2147483648 to 2147483647",
         "Capcode range from -2147483648 to 2147483647"},
        {rtGreater, 1000, 0, 0b0101, "Capcode greater then 1000", "Capcode greater than 1000"},
        {rtSmaller, -5, 0, 0b1000, "Capcode smaller then -5", "Capcode smaller -5"},
        {4, 1, 2, 0, "", ""},
    };
    // Maps only the level masks used in the table to their expected text. The fallback "D" fits
    // only 0b1000.
    const auto levels = [](int bits) {
        return bits == 0        ? QString("None")
               : bits == 0b1111 ? QString("A/B/C/D")
               : bits == 0b0101 ? QString("A/C")
                                : QString("D");
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.capcode);
        filters.Clear();
        TVelFilter* capcode = Capcode(c.rangeType, c.from, c.to, c.levels);
        const QString levelsPart = " / Pocsag levels (" + levels(c.levels) + ")";
        // Criteria parts are joined with backslash separators. For a capcode filter with unknown
        // range type 4, the leading separator goes away along with the wording, while the levels
        // part stays.
        EXPECT_EQ(capcode->GetCriteriaText(),
                  (c.rangeType == 4 ? QString() : QString("\\\\\\")) + c.capcode + levelsPart);

        // A combined filter is added in the same list with the same capcode settings. Its criteria
        // text puts the OR between the capcode part and a text part that defaults to any word,
        // case insensitive and whole words.
        TVelFilter* combo = filters.AddNew(2, ftCombo);
        combo->SetRangeType(c.rangeType);
        combo->SetCapcodeCriteria(c.levels, c.from, c.to);
        combo->SetLogicOperation(loOr);
        combo->SetSearchText("fire");
        EXPECT_EQ(combo->GetCriteriaText(),
                  "\\\\\\" + QString(c.combo) + levelsPart +
                      "\\\\OR\\\\Case insensitive search for \"fire\"/Any Word/Whole words only");
    }

    struct TTextCase {
        int searchType;
        bool caseSensitive, partial;
        const char* search;
        const char* criteria;
    } texts[] = {
        {stAnyWord, false, false, "fire, smoke",
         "Case insensitive search for \"fire, smoke\"/Any Word/Whole words only"},
        {stAllWords, true, false, "", "Case sensitive search for \"\"/All Words/Whole words only"},
        {stExactPhrase, false, true, "a \"b\"",
         "Case insensitive search for \"a \"b\"\"/Exact Phrase/Partial match"},
        {7, false, false, "x", "Case insensitive search for \"x\"//Whole words only"},
    };
    // The search text is quoted as entered, inner quotes included, and an empty search still
    // yields a text. Unknown type 7 leaves the type name empty between its slashes.
    for (const auto& c : texts) {
        filters.Clear();
        TVelFilter* text = Text(c.searchType, c.search, c.caseSensitive, c.partial);
        EXPECT_EQ(text->GetCriteriaText(), "\\\\\\" + QString(c.criteria));
    }

    TVelFilter* combo = filters.AddNew(3, ftCombo);
    // Unknown operator 9 produces no operator text, so the separators around it run together right
    // after the levels part.
    combo->SetLogicOperation(9);
    EXPECT_TRUE(combo->GetCriteriaText().contains("(None)\\\\\\\\Case")) << "no operator text";
}

TEST_F(FilterTest, LevelsText)
{
    // Bits 0 to 3 name levels A to D, joined with slashes. Both 0 and -1 read None. Bits above D
    // are ignored, so 0b10001 gives "A", and a mask holding only such bits gives an empty text.
    const struct {
        int bits;
        const char* text;
    } cases[] = {{0, "None"},         {-1, "None"},   {0b0001, "A"}, {0b1010, "B/D"},
                 {0b1111, "A/B/C/D"}, {0b110000, ""}, {0b10001, "A"}};
    TVelFilter* filter = Capcode(rtSingle, 1);
    for (const auto& c : cases) {
        filter->SetCapcodeCriteria(c.bits, 1, 0);
        EXPECT_EQ(filter->GetLevelsText(), c.text) << c.bits;
    }
}

TEST_F(FilterTest, DescribeListsEveryPart)
{
    // Every part is set away from its defaults so that each Describe line carries a value. Id 7
    // with no name set gives the default name "Filter 7".
    TVelFilter* filter = filters.AddNew(7, ftCombo);
    filter->SetFlag(fsEnabled, true);
    filter->SetFlag(fsEmail, true);
    filter->SetChannels(0b1010);
    filter->SetRangeType(rtRange);
    filter->SetCapcodeCriteria(0b1001, 100, 200);
    filter->SetLogicOperation(loOr);
    filter->SetSearchText("fire");
    filter->EmailList().AddNew("a@example.org");
    filter->EmailList().AddNew("b@example.org");
    filter->PopAlert().SetEnabled(true);
    filter->SetOccurrence(true);
    filter->OccurrenceSettings().SetCount(3);
    // The 600-second interval shows as "10 minutes" in the traffic monitor line.
    filter->OccurrenceSettings().SetInterval(iuSeconds, 600);
    filter->EditMsg().SetText(TEditMsg::etReplaceWhat, "FIRE");

    QStringList lines;
    filter->Describe(lines);
    // Describe writes one line per field in this fixed order. Each criteria part goes on its own
    // "- " line, and channel bits 0b1010 read "2, 4". The last line is built from the edit part's
    // own criteria text rather than spelled out here.
    const QStringList expected = {
        "Filter Id: 7",
        "Filter Name: Filter 7",
        "Filter Type: Text and Capcode Filter",
        "Enabled: Yes",
        "Filter Criteria:\r\n- Capcode range from 100 to 200 / Pocsag levels (A/D)\r\n- OR\r\n- "
        "Case insensitive search for \"fire\"/Any Word/Whole words only",
        "Channels Enabled: 2, 4",
        "Alert Sound Enabled: No",
        "Alert File: " + filter->SoundFile(),
        "Email Enabled: Yes",
        "Emails: a@example.org, b@example.org",
        "Pager Enabled: No",
        "Pagers: None",
        "Mobile Enabled: No",
        "Mobiles: None",
        "Popup Enabled: Yes",
        "Traffic Monitor Enabled: Yes",
        "Traffic Monitor Criteria:\r\n- Filter hit occurred 3 or more times inside 10 minutes "
        "interval",
        "Edited Message Criteria:" +
            CriteriaWithBreaks(filter->EditMsg().GetCriteriaText(), "\r\n- "),
    };
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(lines.last().contains("\r\n- Replace \"FIRE\""));
}

TEST_F(FilterTest, ChannelsAndDefaults)
{
    // A new filter is named "Filter <id>", listens on channels 15 (the four low channel bits) and
    // has the built-in colours.
    TVelFilter* filter = filters.AddNew(10, ftText);
    EXPECT_EQ(filter->Name(), "Filter 10");
    EXPECT_EQ(filter->Channels(), 15);
    EXPECT_EQ(filter->FilterColor(), 0x80FFFF);
    EXPECT_EQ(filter->TextColor(), 0xFF0000);
    EXPECT_TRUE(filter->HasDefaultColours());
    filter->SetChannels(0b0101);
    EXPECT_EQ(filter->GetChannelsText(), "1, 3");
    // Channels are numbered from 1, so 0 and 33 are never on.
    EXPECT_FALSE(filter->IsChannelOn(0));
    EXPECT_FALSE(filter->IsChannelOn(33));
    filter->SetChannels(0);
    EXPECT_EQ(filter->GetChannelsText(), "None");
    // Unknown kind 7 yields nullptr and adds nothing, so the list still holds one text filter for
    // the counts below. Unknown kind 4 is counted as -1.
    EXPECT_EQ(filters.AddNew(11, 7), nullptr);
    EXPECT_EQ(filters.CountOf(0), 1);
    EXPECT_EQ(filters.CountOf(ftText), 1);
    EXPECT_EQ(filters.CountOf(ftCapcode), 0);
    EXPECT_EQ(filters.CountOf(4), -1);

    // The colour source is asked by index: 0 gives the filter colour and 1 gives the text colour.
    // A filter holding those supplied colours still reports default colours.
    filters.SetDefaultColourSource([](int index) { return index == 0 ? 0x123456 : 0x654321; });
    TVelFilter* capcode = filters.AddNew(12, ftCapcode);
    EXPECT_EQ(capcode->FilterColor(), 0x123456);
    EXPECT_EQ(capcode->TextColor(), 0x654321);
    EXPECT_TRUE(capcode->HasDefaultColours());
}

TEST_F(FilterTest, SoundFileChoiceIsCheckedAndKeptOnFailure)
{
    CreateFolders();
    TVelFilter* filter = filters.AddNew(3, ftCapcode);
    filter->SetName("Fire");
    const QString before = filter->SoundFile();
    EXPECT_EQ(before, DefaultAlertSoundPath());
    // The path is not accepted as a sound file. SetSoundFile returns false, the previous path
    // stays, and exactly one error box names the file by its base name together with the filter's
    // name.
    EXPECT_FALSE(filter->SetSoundFile("/snd/alarm.mp3"));
    EXPECT_EQ(filter->SoundFile(), before);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].Caption, "Tarvex Error");
    EXPECT_EQ(boxes.Shown()[0].Text,
              "File \"alarm.mp3\" is not a \"Sound file\" file for filter \"Fire\"");
}

TEST_F(FilterTest, CopyFromFollowsTheColourRuleAndCriteria)
{
    // Levels 3 sets bits A and B. The capcode filter also holds a search text.
    TVelFilter* capcode = Capcode(rtRange, 10, 20, 3);
    capcode->SetSearchText("unused");
    auto text = TVelFilters::Make(capcode->Id(), ftText, &filters);
    // A text filter copying a capcode filter keeps the search text and the enabled flag, so
    // CopyFrom takes every criteria field whatever the kind. The source's colours are default
    // here, so the copy gets the text kind's own default colour.
    text->CopyFrom(*capcode);
    EXPECT_EQ(text->FilterColor(), TVelFilter::DefaultFilterColour(ftText));
    EXPECT_EQ(text->SearchText(), "unused");
    EXPECT_TRUE(text->Enabled());

    // Once the source colour is custom, 0x010203 is copied as is, together with the range.
    capcode->SetColour(0, 0x010203);
    auto combo = TVelFilters::Make(capcode->Id(), ftCombo, &filters);
    combo->CopyFrom(*capcode);
    EXPECT_EQ(combo->FilterColor(), 0x010203);
    EXPECT_EQ(combo->RangeType(), rtRange);
    EXPECT_EQ(combo->RangeTo(), 20);

    // A TVelObject that is not a filter. Copying from it must throw EVelNoObject.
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
    // Channel threads hit the same filter at once under the shared lock only.
    TVelFilter* filter = Text(stAnyWord, "fire");
    filter->SetOccurrence(true);
    // A count no stream here reaches and a one-hour window keep every hit in the history. So its
    // size must equal all 2000 matches.
    filter->OccurrenceSettings().SetCount(1000000);
    filter->OccurrenceSettings().SetInterval(iuHours, 1);
    constexpr int kThreads = 4;
    constexpr int kHits = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t] {
            THits hits;
            for (int i = 0; i < kHits; ++i) {
                // Each thread sends on its own channel from 1 to 4, all inside the default mask
                // 15, and fills its own hits container.
                auto message = Page(1, "fire", 0, "Pocsag", t + 1);
                filters.Match(*message, hits);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // After the joins the history must hold each hit once, newest first. Turning occurrence off
    // clears it.
    const auto history = filter->HitTimes();
    EXPECT_EQ(history.size(), size_t(kThreads * kHits)) << "no hit is lost";
    EXPECT_TRUE(std::is_sorted(history.rbegin(), history.rend())) << "kept newest first";
    filter->SetOccurrence(false);
    EXPECT_TRUE(filter->HitTimes().empty());
}

TEST_F(FilterTest, HostileSearchTexts)
{
    // A match after 20000 words and a 100000-character search stress long inputs.
    const QString longText = QString("word ").repeated(20000) + "fire";
    const QString longSearch = QString("x").repeated(100000);
    // Search text is taken literally, not as a pattern: "a.c" does not match "abc", and "(.*)"
    // only matches itself. Case folding touches ASCII only, so "é" misses "É" while "straße" still
    // finds "STRAßE". Non-ASCII letters and emoji next to "fire" count as word boundaries. A
    // hyphen before the separator-only exact phrase lets it hit once.
    struct TCase {
        int type;
        QString search;
        bool partial;
        QString text;
        bool hit;
        int positions;
    } cases[] = {
        {stAnyWord, " ,;;, ", false, "a ,;;, b", false, 0},
        {stAllWords, " ,;;, ", false, "a ,;;, b", false, 0},
        {stExactPhrase, " ,;;, ", false, "a ,;;, b", false, 0}, // starts after a letter
        {stExactPhrase, " ,;;, ", false, "- ,;;, -", true, 1},
        {stAnyWord, "fire", false, longText, true, 1},
        {stAnyWord, longSearch, true, "xxx", false, 0},
        {stExactPhrase, longSearch, true, longSearch + "!", true, 1},
        {stAnyWord, "a.c", true, "abc", false, 0},
        {stAnyWord, "(.*)", false, "x (.*) y", true, 1},
        {stAnyWord, "[fire]", false, "[fire] f", true, 1},
        {stAnyWord, "^fire$ \\d+", false, "call ^fire$ at \\d+", true, 2},
        {stAnyWord, QString::fromUtf8("straße"), false, QString::fromUtf8("STRAßE 5"), true, 1},
        {stAnyWord, QString::fromUtf8("é"), false, QString::fromUtf8("É"), false, 0},
        {stAnyWord, "fire", false,
         QString::fromUtf8("café"
                           "fire"),
         true, 1},
        {stAnyWord, "fire", false, QString::fromUtf8("🔥fire🔥"), true, 1},
        {stAllWords, "fire \xff", false, "fire", false, 0},
    };
    for (const auto& c : cases) {
        // Only the first 20 characters are traced, to keep the long searches out of failure
        // output.
        SCOPED_TRACE(c.search.left(20).toStdString());
        filters.Clear();
        TVelFilter* filter = Text(c.type, c.search, false, c.partial);
        std::vector<std::pair<int, int>> positions;
        EXPECT_EQ(MatchBothWays(*filter, *Page(1, c.text), positions), c.hit);
        EXPECT_EQ(int(positions.size()), c.positions);
    }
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
    // SortBy(0, 1) leaves the ids ascending. SortBy(1, 0) orders the names descending: gamma,
    // beta, Alpha, which gives ids 3, 2, 1. Sorting by the third field ascending also gives 3, 2,
    // 1 for these three kinds.
    filters.SortBy(0, 1);
    EXPECT_EQ(ids(), std::vector<int>({1, 2, 3}));
    filters.SortBy(1, 0);
    EXPECT_EQ(ids(), std::vector<int>({3, 2, 1}));
    filters.SortBy(2, 1);
    EXPECT_EQ(ids(), std::vector<int>({3, 2, 1}));
}

} // namespace

// Storage on a real database file.

namespace {

using test::CountRows;

// Every table that holds a filter's rows or parts. It is used to log writes and to dump the whole
// stored state before and after a change.
const QStringList kFilterTables = {
    "Filter",        "CapcodeFilter",  "TextFilter",  "ComboFilter", "FilterMsgEdit",
    "VelOccurrence", "FilterPopAlert", "EmailFilter", "PageFilter",  "MobileFilter"};

// The page's words looked up as a whole are found exactly where the text search finds them.
TEST_F(FilterTest, WholeWordLookupAgreesWithTheTextSearch)
{
    // The texts cover an empty page, a one-letter page, several separator kinds, a 1000-letter
    // word, non-ASCII letters touching words, and repeated words.
    const QString texts[] = {
        "FIRE ZONE 11 BUILDING 1103",
        "11 11 22",
        "",
        "A",
        "zone-11;22,33,Zone",
        "AB AB ABC",
        QString(1000, QChar('x')) + " 11 x",
        "\u00e4ZONE ZONE\u00e4 11\u00df",
        // More words than are looked through one by one.
        "ALARM 9 8 7 6 5 4 3 2 1 ZONE 33 ABC Q R S T U V W X ZONE 1103 FIRE zone-22 END",
    };
    const QString words[] = {"11",   "22",   "33", "1", "AB",   "ABC",     "ZONE",
                             "zone", "FIRE", "B",  "x", "1103", "BUILDING"};
    for (const QString& text : texts) {
        auto page = Page(1, text);
        const TMatchSubject subject(*page);
        for (const bool folded : {false, true}) {
            // In folded mode the page is upper-cased in ASCII only. A lowercase word such as
            // "zone" can then never be found, and HasWholeWord must agree.
            const QString haystack = folded ? AsciiUpper(text) : text;
            for (const QString& word : words) {
                // The reference answer is whether NextOccurrence finds the word from offset 0 in
                // the same haystack.
                EXPECT_EQ(subject.HasWholeWord(word, folded),
                          NextOccurrence(haystack, word, 0, false) >= 0)
                    << text.left(30).toStdString() << " / " << word.toStdString() << " folded "
                    << folded;
            }
        }
    }
}

TEST_F(FilterTest, ChangedKindIsFoundByItsIdAndTheOldOneIsGone)
{
    for (int id = 1; id <= 3; ++id)
        filters.AddNew(id, ftCapcode);
    TVelFilter* filter = filters.FindFilter(2);
    // ChangeType puts a new filter in place and points the passed pointer at it. FindFilter by id
    // reaches the new object, and id 2 stays taken, so adding another filter with id 2 throws.
    filters.ChangeType(filter, ftText);
    EXPECT_EQ(filters.FindFilter(2), filter);
    EXPECT_EQ(filters.FindFilter(2)->FilterType(), ftText);
    EXPECT_THROW(filters.AddNew(2, ftCombo), EVelDuplicateObject);
    EXPECT_EQ(filters.NextFreeId(), 4);
    // Remove returns the index it removed from, 2 being the end of the three-filter list. The
    // freed id 2 then becomes the next free id again.
    EXPECT_EQ(filters.Remove(filter), 2) << "the new filter joined at the end";
    EXPECT_EQ(filters.FindFilter(2), nullptr);
    EXPECT_EQ(filters.NextFreeId(), 2);
}

class FilterStoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        InstallMessageBoxes(&boxes);
        // Each test gets its own sound file, so SetSoundFile accepts it and
        // GoneSoundFileLoadsAsTheDefault can delete it.
        siren = test::OwnSoundFile();
    }
    void TearDown() override { InstallMessageBoxes(nullptr); }

    // A filter of the kind with every field and part away from its defaults.
    TVelFilter* FullFilter(int id, int kind)
    {
        TVelFilter* filter = filters.AddNew(id, kind);
        filter->SetName("Station fire");
        for (int flag : {fsEnabled, fsPage, fsEmail, fsSMS, fsAlertSoundOn})
            filter->SetFlag(flag, true);
        filter->SetChannels(0b1010);
        filter->SetColour(0, 0x102030);
        filter->SetColour(1, 0x405060);
        filter->SetOccurrence(true);
        EXPECT_TRUE(filter->SetSoundFile(siren));
        // Capcode criteria go on capcode and combined filters, and text criteria on text and
        // combined filters, so each kind has its own criteria row filled.
        if (kind != ftText) {
            filter->SetRangeType(rtRange);
            filter->SetCapcodeCriteria(0b1010, INT_MIN, INT_MAX);
        }
        if (kind != ftCapcode) {
            filter->SetSearchType(stAllWords);
            filter->SetSearchText(QString::fromUtf8("Feuer; Straße \"A\" (.*)"));
            filter->SetFlag(fsCaseSensitive, true);
            filter->SetFlag(fsPartialMatch, true);
        }
        if (kind == ftCombo)
            filter->SetLogicOperation(loEitherOr);

        TPopAlert& popup = filter->PopAlert();
        popup.SetEnabled(true);
        popup.SetTitle("Fire!");
        popup.SetDim(TPopAlert::pdWidth, 300);
        popup.SetDim(TPopAlert::pdHeight, 200);
        popup.SetDim(TPopAlert::pdFontSize, 14);
        popup.SetDim(TPopAlert::pdFlashInterval, 500);
        popup.SetDim(TPopAlert::pdTimeout, 30);
        popup.SetColour(0, 0x00AA00);
        popup.SetColour(1, 0xFF000005);
        popup.SetFontName("DejaVu Sans");
        // The font style bits are checked on their own in ExpectSame.
        popup.SetFontStyleBits(fsBold | fsStrikeOut);
        popup.SetDoFlash(false);
        popup.SetFormatStr("<Capcode> <Message>");
        popup.SetUsage(0, false);
        popup.SetUsage(1, true);

        TOutMsg* email = filter->EmailList().AddNew("ops@example.org");
        email->SetFormatStr("<Message>");
        email->SetSubject("Fire at <Capcode>");
        email->SetUsage(1, true);
        filter->PageList().AddNew("1234567")->SetFormatStr("<Capcode>");
        TOutMsg* sms = filter->SMSList().AddNew("+420123456789");
        sms->SetUsage(0, false);
        sms->SetUsage(1, true);

        TEditMsg& edit = filter->EditMsg();
        for (int flag = 0; flag < 4; ++flag)
            edit.SetFlag(flag, true);
        edit.SetParseChar(QLatin1Char(';'));
        edit.SetUseParts("2, 4");
        edit.SetText(TEditMsg::etReplaceWhat, "FIRE");
        edit.SetText(TEditMsg::etReplaceWith, "Fire");
        edit.SetText(TEditMsg::etConcatStr, " / ");
        edit.SetDeleteNoOfChar(3);
        edit.SetDeletePos(dpFirstAndLast);

        TOccurrence& occurrence = filter->OccurrenceSettings();
        occurrence.SetCount(5);
        occurrence.SetInterval(iuSeconds, 600);
        // Every occurrence flag except ofUseUniqueMsg is set, so both on and off values reach
        // storage.
        for (int flag = 0; flag < 5; ++flag)
            occurrence.SetFlag(flag, flag != TOccurrence::ofUseUniqueMsg);
        occurrence.SetFormatStr("<Filter Name> busy");
        occurrence.SetEmailSubject("Busy");
        return filter;
    }

    static void ExpectSame(const TVelFilter& a, const TVelFilter& b)
    {
        // Compares the ids and all settings through the shared helper, plus the popup font style
        // bits.
        EXPECT_EQ(a.Id(), b.Id());
        test::ExpectSameFilterSettings(a, b);
        EXPECT_EQ(a.PopAlert().FontStyleBits(), b.PopAlert().FontStyleBits());
    }

    static void ExpectClean(const TVelFilter& filter)
    {
        // After a Save or Load, neither the filter nor its popup, edit and occurrence parts may be
        // new or modified.
        EXPECT_FALSE(filter.IsNew() || filter.IsModified());
        EXPECT_FALSE(filter.PopAlert().IsNew() || filter.PopAlert().IsModified());
        EXPECT_FALSE(filter.EditMsg().IsNew() || filter.EditMsg().IsModified());
        EXPECT_FALSE(filter.OccurrenceSettings().IsNew() ||
                     filter.OccurrenceSettings().IsModified());
    }

    // The ids of the filters of a list, in order.
    static std::vector<int> Ids(const TVelFilters& list)
    {
        std::vector<int> ids;
        for (int i = 0; i < list.Count(); ++i)
            ids.push_back(list.Filter(i)->Id());
        return ids;
    }

    TRecordingMessageBoxes boxes;
    test::TTestDatabase db;
    TVelFilters filters{db.Data.get()};
    QString siren;
};

TEST_F(FilterStoreTest, EveryKindReloadsWithAllItsParts)
{
    for (int kind : {ftCapcode, ftText, ftCombo}) {
        SCOPED_TRACE(kind);
        // The kind value doubles as the id, giving three distinct filters. A fresh list reads each
        // one back through Load, and it must come back equal, clean and with email recipients
        // owned by a filter.
        TVelFilter* saved = FullFilter(kind, kind);
        saved->Save();
        ExpectClean(*saved);

        TVelFilters loaded(db.Data.get());
        loaded.Load(TProgress());
        TVelFilter* reloaded = loaded.FindFilter(kind);
        ASSERT_NE(reloaded, nullptr);
        ExpectSame(*saved, *reloaded);
        ExpectClean(*reloaded);
        EXPECT_EQ(reloaded->EmailList().Item(0)->OwnerKind(), okFilter);
    }
    // Each criteria table holds exactly one row, one per kind, and no error box was raised on the
    // way.
    EXPECT_EQ(CountRows(db.Path, "CapcodeFilter"), 1);
    EXPECT_EQ(CountRows(db.Path, "TextFilter"), 1);
    EXPECT_EQ(CountRows(db.Path, "ComboFilter"), 1);
    EXPECT_TRUE(boxes.Shown().empty());
}

TEST_F(FilterStoreTest, MissingPartRowsAreCreatedOnceOnLoad)
{
    FullFilter(4, ftText)->Save();
    // The part rows are removed directly in the database. Writes to the filter tables are then
    // logged.
    for (const char* sql : {"DELETE FROM FilterMsgEdit;", "DELETE FROM VelOccurrence;",
                            "DELETE FROM FilterPopAlert;"})
        test::RawQuery(db.Path, sql);
    test::LogWrites(db.Path, kFilterTables);

    TVelFilters first(db.Data.get());
    first.Load(TProgress());
    // Load creates each missing part once, in the order edit, occurrence, popup, with default
    // values such as the popup title "Filter 4". It also stores them, so the loaded filter is
    // clean.
    EXPECT_EQ(
        test::LoggedWrites(db.Path),
        QStringList({"INSERT FilterMsgEdit", "INSERT VelOccurrence", "INSERT FilterPopAlert"}));
    TVelFilter* filter = first.FindFilter(4);
    ASSERT_NE(filter, nullptr);
    ExpectClean(*filter);
    EXPECT_EQ(filter->PopAlert().Title(), "Filter 4") << "a recreated part has its defaults";
    EXPECT_FALSE(filter->EditMsg().ParseEnabled());
    EXPECT_EQ(filter->OccurrenceSettings().OccurrenceCount(), 0);
    EXPECT_EQ(test::RawQuery(db.Path, "SELECT Title FROM FilterPopAlert WHERE PopId=4;"),
              QVariantList({"Filter 4"}));

    // The log is cleared so the second load's writes, which must be none, are seen on their own.
    test::RawQuery(db.Path, "DELETE FROM WriteLog;");
    TVelFilters second(db.Data.get());
    second.Load(TProgress());
    EXPECT_EQ(second.Count(), 1);
    EXPECT_TRUE(test::LoggedWrites(db.Path).isEmpty()) << "a complete filter loads without writes";
}

TEST_F(FilterStoreTest, UnknownKindsAreSkippedOnLoad)
{
    FullFilter(1, ftCapcode)->Save();
    // Kinds 7 and 0 are not filter kinds. Load leaves them out without error and keeps only id 1.
    test::RawQuery(db.Path, "INSERT INTO Filter (FilterId, FilterName, FilterType) "
                            "VALUES (2, 'odd', 7), (3, 'none', 0);");
    TVelFilters loaded(db.Data.get());
    loaded.Load(TProgress());
    EXPECT_EQ(Ids(loaded), std::vector<int>({1}));
}

TEST_F(FilterStoreTest, GoneSoundFileLoadsAsTheDefault)
{
    TVelFilter* filter = FullFilter(2, ftCapcode);
    filter->Save();
    // Removing the file after saving leaves the stored path pointing nowhere. Loading falls back
    // to the default path without an error box, unlike SetSoundFile.
    QFile::remove(siren);
    TVelFilters loaded(db.Data.get());
    loaded.Load(TProgress());
    ASSERT_EQ(loaded.Count(), 1);
    EXPECT_EQ(loaded.Filter(0)->SoundFile(), DefaultAlertSoundPath());
    EXPECT_TRUE(boxes.Shown().empty());
}

TEST_F(FilterStoreTest, ChangeTypeKeepsIdNameRecipientsAndParts)
{
    FullFilter(1, ftCapcode)->Save();
    TVelFilter* filter = FullFilter(2, ftCapcode);
    filter->Save();
    FullFilter(3, ftCapcode)->Save();
    // The part and recipient tables are dumped so the change can be shown to store them back
    // unchanged.
    const QStringList partsBefore =
        test::DumpTables(db.Path, {"FilterMsgEdit", "VelOccurrence", "FilterPopAlert",
                                   "EmailFilter", "PageFilter", "MobileFilter"});

    TVelFilter* const old = filter;
    // ChangeType gives a new object of the new kind and appends it to the list. The name, capcode
    // range and custom colours carry over, and the new filter comes back clean. In the database
    // the Filter row's type changes, the capcode criteria row goes and a combined criteria row
    // appears.
    filters.ChangeType(filter, ftCombo);
    ASSERT_NE(filter, old);
    EXPECT_EQ(filter->FilterType(), ftCombo);
    EXPECT_EQ(Ids(filters), std::vector<int>({1, 3, 2})) << "the new filter joins at the end";
    EXPECT_EQ(filter->Name(), "Station fire");
    EXPECT_EQ(filter->RangeFrom(), INT_MIN);
    EXPECT_EQ(filter->FilterColor(), 0x102030) << "custom colours stay";
    ExpectClean(*filter);

    EXPECT_EQ(test::RawQuery(db.Path, "SELECT FilterType FROM Filter WHERE FilterId=2;"),
              QVariantList({3}));
    EXPECT_EQ(CountRows(db.Path, "CapcodeFilter", "FilterId=2"), 0);
    EXPECT_EQ(CountRows(db.Path, "ComboFilter", "FilterId=2"), 1);
    EXPECT_EQ(test::DumpTables(db.Path, {"FilterMsgEdit", "VelOccurrence", "FilterPopAlert",
                                         "EmailFilter", "PageFilter", "MobileFilter"}),
              partsBefore)
        << "recipients and parts are stored again unchanged";

    TVelFilters loaded(db.Data.get());
    loaded.Load(TProgress());
    ASSERT_NE(loaded.FindFilter(2), nullptr);
    ExpectSame(*filter, *loaded.FindFilter(2));

    TVelFilter* same = filter;
    // Changing to the kind the filter already has leaves the pointer as it was.
    filters.ChangeType(filter, ftCombo);
    EXPECT_EQ(filter, same) << "the same kind changes nothing";
}

TEST_F(FilterStoreTest, FailedChangeTypeKeepsTheOldFilter)
{
    FullFilter(1, ftText)->Save();
    TVelFilter* filter = FullFilter(2, ftCapcode);
    filter->Save();
    FullFilter(3, ftText)->Save();
    // The database refuses the new kind's criteria row, after the old rows were deleted.
    test::RawQuery(db.Path, "CREATE TRIGGER Refuse BEFORE INSERT ON TextFilter "
                            "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    const QStringList before = test::DumpTables(db.Path, kFilterTables);

    TVelFilter* const old = filter;
    // The refused insert makes ChangeType throw. Everything stays as it was: the old object, its
    // place at index 1, its kind, and every filter table as dumped before. So the deletions made
    // before the refused insert do not remain.
    EXPECT_THROW(filters.ChangeType(filter, ftText), EVelException);
    EXPECT_EQ(filter, old);
    EXPECT_EQ(filters.Filter(1), old) << "still in the list, in its place";
    EXPECT_EQ(Ids(filters), std::vector<int>({1, 2, 3}));
    EXPECT_EQ(filter->FilterType(), ftCapcode);
    EXPECT_EQ(test::DumpTables(db.Path, kFilterTables), before);

    // The connection is usable afterwards and the change succeeds once the database allows it.
    test::RawQuery(db.Path, "DROP TRIGGER Refuse;");
    // Once the trigger is gone, the same call succeeds and moves the criteria row from the capcode
    // table to the text table.
    filters.ChangeType(filter, ftText);
    EXPECT_EQ(filter->FilterType(), ftText);
    EXPECT_EQ(CountRows(db.Path, "TextFilter", "FilterId=2"), 1);
    EXPECT_EQ(CountRows(db.Path, "CapcodeFilter", "FilterId=2"), 0);
}

TEST_F(FilterStoreTest, DeletingAFilterRemovesItsParts)
{
    FullFilter(1, ftCombo)->Save();
    FullFilter(2, ftCombo)->Save();
    // Delete removes the filter from the list and every row it owns. Each row is found by the
    // owner column named for its table, and the second filter's single row in each table must
    // remain.
    ASSERT_TRUE(filters.Delete(filters.FindFilter(1), false));
    EXPECT_EQ(filters.FindFilter(1), nullptr);
    const struct {
        const char* table;
        const char* owner;
    } parts[] = {{"Filter", "FilterId"},        {"ComboFilter", "FilterId"},
                 {"FilterMsgEdit", "FilterId"}, {"VelOccurrence", "OwnerId"},
                 {"FilterPopAlert", "PopId"},   {"EmailFilter", "OwnerId"},
                 {"PageFilter", "OwnerId"},     {"MobileFilter", "OwnerId"}};
    for (const auto& part : parts) {
        EXPECT_EQ(CountRows(db.Path, part.table, QString(part.owner) + "=1"), 0) << part.table;
        EXPECT_EQ(CountRows(db.Path, part.table, QString(part.owner) + "=2"), 1) << part.table;
    }
}

} // namespace
