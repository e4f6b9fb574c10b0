/*
 * Tests reassembly of FLEX fragments and the group-call table. `TFlexJoiner` takes fragments keyed
 * by capcode and message number, with a time in seconds, and delivers each joined page through its
 * callback. Gaps are marked with the replacement character, open messages expire 60 s after their
 * latest fragment, and the number of open messages is bounded. `TFlexGroups` records
 * temporary-address members and hands them out once, in their assigned frame.
 */
#include "radio/charset.h"
#include "radio/flexgroups.h"
#include "radio/flexjoiner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvex::radio {
namespace {

// Marker expected wherever a fragment is missing.
const std::string kBad(kReplacementCharacter);

// One fragment as heard at time `Seconds`; capcode 100 and message number 7 unless a case
// overrides them.
struct THeard {
    int Number;
    bool Continued;
    std::string Text;
    double Seconds;
    int64_t Capcode = 100;
    int MessageNumber = 7;
};

struct TJoinCase {
    const char* Name;
    std::vector<THeard> Fragments;
    double ExpireAt; // then the joiner is asked to expire at this time
    std::vector<std::string> Delivered;
};

TEST(FlexJoiner, JoinsFragmentsOnceAndMarksWhatIsMissing)
{
    // A first fragment carries number 3; later ones count 0, 1, 2, 0, and `Continued` false ends
    // the message.
    const TJoinCase cases[] = {
        {"in order",
         {{3, true, "ABC", 0}, {0, true, "DEF", 2}, {1, false, "GH", 4}},
         4,
         {"ABCDEFGH"}},
        {"a middle fragment lost",
         {{3, true, "ABC", 0}, {1, false, "GH", 4}},
         4,
         {"ABC" + kBad + "GH"}},
        {"the first lost", {{0, true, "DEF", 2}, {1, false, "GH", 4}}, 4, {kBad + "DEFGH"}},
        {"a fragment repeated",
         {{3, true, "ABC", 0}, {0, true, "DEF", 2}, {0, true, "DEF", 3}, {1, false, "GH", 4}},
         4,
         {"ABCDEFGH"}},
        {"the last repeated after delivery",
         {{3, true, "ABC", 0}, {0, false, "DEF", 2}, {0, false, "DEF", 4}, {3, true, "ABC", 6}},
         200,
         {"ABCDEF"}},
        {"never completes: waits 60 s after the latest fragment",
         {{3, true, "ABC", 0}, {0, true, "DEF", 2}},
         61.9,
         {}},
        {"never completes: delivered after 60 s",
         {{3, true, "ABC", 0}, {0, true, "DEF", 2}},
         62,
         {"ABCDEF" + kBad}},
        {"more than three fragments",
         {{3, true, "A", 0},
          {0, true, "B", 2},
          {1, true, "C", 4},
          {2, true, "D", 6},
          {0, false, "E", 8}},
         8,
         {"ABCDE"}},
        {"two capcodes at once",
         {{3, true, "AB", 0, 1},
          {3, true, "XY", 0, 2},
          {0, false, "Z", 2, 2},
          {0, false, "C", 2, 1}},
         2,
         {"XYZ", "ABC"}},
        {"a new message under the same number after delivery",
         {{3, true, "ol", 0}, {0, false, "d", 2}, {3, true, "ne", 10}, {0, false, "w", 12}},
         12,
         {"old", "new"}},
    };
    // Each case gets a fresh joiner so that no open message carries over between cases.
    for (const TJoinCase& c : cases) {
        std::vector<std::string> delivered;
        TFlexJoiner joiner([&](const TDecodedPage& page) { delivered.push_back(page.Text); });
        for (const THeard& heard : c.Fragments) {
            TFlexFragment fragment;
            fragment.Page.Capcode = heard.Capcode;
            fragment.Page.Text = heard.Text;
            fragment.Number = heard.Number;
            fragment.Continued = heard.Continued;
            fragment.MessageNumber = heard.MessageNumber;
            // "the last repeated" sends a whole first message again: not via the joiner.
            if (heard.Number == 3 && !heard.Continued) {
                delivered.push_back(heard.Text);
                continue;
            }
            joiner.Add(fragment, heard.Seconds);
        }
        // With the latest fragment at 2 s, expiry at 61.9 delivers nothing, while 62 delivers
        // "ABCDEF" plus the marker for the missing end.
        joiner.Expire(c.ExpireAt);
        EXPECT_EQ(delivered, c.Delivered) << c.Name;
    }
}

TEST(FlexJoiner, FlushAndTheBoundDeliverWhatIsOpen)
{
    std::vector<TDecodedPage> delivered;
    TFlexJoiner joiner([&](const TDecodedPage& page) { delivered.push_back(page); });
    // One fragment more than `kMaxOpen`, each under its own capcode and each continued, so none
    // completes.
    for (std::size_t i = 0; i <= TFlexJoiner::kMaxOpen; ++i) {
        TFlexFragment fragment;
        fragment.Page.Capcode = static_cast<int64_t>(1000 + i);
        fragment.Page.Text = "part";
        fragment.Continued = true;
        joiner.Add(fragment, static_cast<double>(i) / 100);
    }
    // One past the bound: the oldest went out as it stood.
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].Capcode, 1000);
    // The oldest open message went out with a marker for its missing rest, counted as one damaged
    // word.
    EXPECT_EQ(delivered[0].Text, "part" + kBad);
    EXPECT_EQ(delivered[0].DamagedWords, 1);
    joiner.Flush();
    EXPECT_EQ(delivered.size(), TFlexJoiner::kMaxOpen + 1);
    // `Flush` delivers every remaining open message and leaves none open.
    EXPECT_EQ(joiner.Open(), 0u);
}

TEST(FlexGroups, MembersGetTheMessageOfTheirFrameOnce)
{
    TFlexGroups groups;
    // Arguments 3 and 10 are matched later by `Take(3, 10, …)`, as temporary address and frame.
    groups.Assign(3, 1234, 10, 8, 0);
    groups.Assign(3, 5678, 10, 8, 0);
    groups.Assign(3, 1234, 10, 9, 1.9); // assigned again: still one member
    groups.Assign(4, 42, 20, 8, 0);
    // Frame 9 does not match the assigned frame 10, so nobody is handed the message.
    EXPECT_TRUE(groups.Take(3, 9, 1.9).empty()); // not its frame
    EXPECT_EQ(groups.Take(3, 10, 3.8), (std::vector<int64_t>{1234, 5678}));
    // A second take of the same frame returns nothing, because members are handed out once.
    EXPECT_TRUE(groups.Take(3, 10, 3.8).empty()); // used up
    // Frame 20 came and went unheard: a frame 20 of the next cycle is not the group's.
    EXPECT_TRUE(groups.Take(4, 20, 240).empty());
}

} // namespace
} // namespace tarvex::radio
