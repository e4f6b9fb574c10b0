// Recognising repeats: the same capcode and text within the window on any channel, trailing
// blanks and damaged characters ignored; the window's edge, switching off, and the bound.

#include "intake/repeatfilter.h"

#include <gtest/gtest.h>

using namespace tarvex;

namespace {

// TDateTime counts days, so one second is 1/86400 of a day.
constexpr TDateTime kSecond = 1.0 / 86400;
const TDateTime kStart = VelEncodeDate(2026, 12, 1);

struct TSent {
    int channel;
    int capcode;
    const char* text;
    double second; // after kStart
};

// Marks the pages in turn; for each, the index of the page it repeats, or -1.
std::vector<int> RepeatOf(TRepeatFilter& filter, const std::vector<TSent>& pages)
{
    // Holds the key of every page marked so far, in the order the pages were marked.
    std::vector<quint64> keys;
    std::vector<int> result;
    for (const TSent& sent : pages) {
        TVelMessage page(sent.channel, sent.capcode, 0, 1200, QStringLiteral("Pocsag"), QString(),
                         QString::fromUtf8(sent.text));
        // Times are given in seconds after kStart and turned into days.
        page.TimeReceived = kStart + sent.second * kSecond;
        filter.Mark(page);
        keys.push_back(page.RepeatKey);
        int first = -1;
        // A repeat is traced to the earliest earlier page with the same key. The last key belongs
        // to the page itself and is left out of the search.
        if (page.Repeat) {
            for (size_t i = 0; i < keys.size() - 1; ++i) {
                if (keys[i] == page.RepeatKey) {
                    first = int(i);
                    break;
                }
            }
        }
        result.push_back(first);
    }
    return result;
}

TEST(RepeatFilter, RecognisesRepeatsWithinTheWindowOnAnyChannel)
{
    // Every case uses a 30 s window. "Counted from the first copy" shows that a repeat does not
    // restart the window: the copy at 40 s is new even though the copy at 20 s was a repeat. A
    // damaged character matches one character only, so two damaged characters do not stand for the
    // single E.
    const struct {
        const char* what;
        std::vector<TSent> pages;
        std::vector<int> repeatOf;
    } cases[] = {
        {"same channel within the window", {{1, 100, "FIRE", 0}, {1, 100, "FIRE", 10}}, {-1, 0}},
        {"another channel", {{1, 100, "FIRE", 0}, {3, 100, "FIRE", 1}}, {-1, 0}},
        {"three copies on two channels",
         {{1, 100, "FIRE", 0}, {2, 100, "FIRE", 0.5}, {1, 100, "FIRE", 20}},
         {-1, 0, 0}},
        {"near the window's end", {{1, 100, "FIRE", 0}, {1, 100, "FIRE", 29.9}}, {-1, 0}},
        {"outside the window", {{1, 100, "FIRE", 0}, {1, 100, "FIRE", 30.5}}, {-1, -1}},
        {"counted from the first copy",
         {{1, 100, "FIRE", 0}, {1, 100, "FIRE", 20}, {1, 100, "FIRE", 40}},
         {-1, 0, -1}},
        {"another capcode", {{1, 100, "FIRE", 0}, {1, 101, "FIRE", 1}}, {-1, -1}},
        {"another text", {{1, 100, "FIRE", 0}, {1, 100, "FIRE 2", 1}}, {-1, -1}},
        {"case counts", {{1, 100, "FIRE", 0}, {1, 100, "fire", 1}}, {-1, -1}},
        {"trailing blanks do not", {{1, 100, "FIRE", 0}, {2, 100, "FIRE  \t", 1}}, {-1, 0}},
        {"leading blanks do", {{1, 100, "FIRE", 0}, {2, 100, " FIRE", 1}}, {-1, -1}},
        {"a damaged character does not",
         {{1, 100, "FIRE MAIN ST", 0}, {2, 100, "FIRE M\xEF\xBF\xBDIN ST", 1}},
         {-1, 0}},
        {"damaged in the first copy",
         {{1, 100, "\xEF\xBF\xBDIRE", 0}, {2, 100, "FIRE", 1}},
         {-1, 0}},
        {"a damaged character is one character",
         {{1, 100, "FIRE", 0}, {2, 100, "FIR\xEF\xBF\xBD\xEF\xBF\xBD", 1}},
         {-1, -1}},
    };
    for (const auto& c : cases) {
        TRepeatFilter filter;
        filter.SetWindowSeconds(30);
        EXPECT_EQ(RepeatOf(filter, c.pages), c.repeatOf) << c.what;
    }
}

TEST(RepeatFilter, ZeroSecondsSwitchesItOff)
{
    TRepeatFilter filter;
    // Zero turns recognition off, so even identical pages 1 s apart both count as firsts.
    filter.SetWindowSeconds(0);
    EXPECT_EQ(RepeatOf(filter, {{1, 100, "FIRE", 0}, {1, 100, "FIRE", 1}}),
              (std::vector<int>{-1, -1}));
}

TEST(RepeatFilter, AFirstCopyItsChannelRefusedIsForgotten)
{
    TRepeatFilter filter;
    TVelMessage first(1, 100, 0, 1200, "Pocsag", "", "FIRE");
    first.TimeReceived = kStart;
    filter.Mark(first);
    // Forget drops the key of a page its channel refused, so the next copy is treated as a first.
    filter.Forget(first.RepeatKey);
    TVelMessage second(1, 100, 0, 1200, "Pocsag", "", "FIRE");
    second.TimeReceived = kStart + kSecond;
    filter.Mark(second);
    EXPECT_FALSE(second.Repeat);
}

TEST(RepeatFilter, RemembersAtMostMaxPages)
{
    TRepeatFilter filter;
    // MaxPages+1 distinct capcodes are marked at 0 s, well inside the 3600 s window, so the first
    // one is pushed out. Capcode 0 at 1 s is therefore new, while capcode MaxPages, stored last,
    // is found at index MaxPages.
    filter.SetWindowSeconds(3600);
    std::vector<TSent> pages;
    for (int i = 0; i <= TRepeatFilter::MaxPages; ++i)
        pages.push_back({1, i, "PAGE", 0});
    pages.push_back({1, 0, "PAGE", 1});                       // the oldest has gone
    pages.push_back({1, TRepeatFilter::MaxPages, "PAGE", 1}); // the newest is still there
    const std::vector<int> result = RepeatOf(filter, pages);
    EXPECT_EQ(result[result.size() - 2], -1);
    EXPECT_EQ(result.back(), TRepeatFilter::MaxPages);
}

} // namespace
