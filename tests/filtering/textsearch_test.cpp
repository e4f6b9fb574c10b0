/*
 * Tests three text search helpers. SearchWords splits a search string into words.
 * ForEachOccurrence reports the 1-based positions of a word in a text through a callback and
 * returns how many it found. AlarmTextMatches combines both under a search type. Each test runs a
 * table of cases through one helper and compares the results.
 */
#include "filtering/textsearch.h"

#include <gtest/gtest.h>
#include <vector>

using namespace tarvex;

TEST(TextSearch, WordsAreCutAtSpacesCommasAndSemicolons)
{
    // Empty pieces between repeated separators are dropped. So "a,,b c" gives three words, and a
    // string made only of separators gives none.
    EXPECT_EQ(SearchWords("a,,b c"), QStringList({"a", "b", "c"}));
    EXPECT_EQ(SearchWords(" ;, "), QStringList());
    EXPECT_EQ(SearchWords("fire;smoke"), QStringList({"fire", "smoke"}));
}

TEST(TextSearch, Occurrences)
{
    // Partial matches do not overlap: "aa" in "aaaa" is found at 1 and 3, not at 2. A whole-word
    // match needs a non-letter, non-digit neighbour, which is why "fire2" is skipped and "x-fire."
    // is found.
    struct TCase {
        const char* text;
        const char* word;
        bool caseSensitive;
        bool partial;
        std::vector<int> positions;
    } cases[] = {
        {"FIRE at station", "fire", false, false, {1}},
        {"FIRE at station", "fire", true, false, {}},
        {"FIREMAN", "fire", false, false, {}},
        {"FIREMAN", "fire", false, true, {1}},
        {"aaaa", "aa", false, true, {1, 3}},
        {"end fire", "fire", false, false, {5}},
        {"x-fire.", "fire", false, false, {3}},
        {"fire2 fire", "fire", false, false, {7}},
        // Letters beyond ASCII are boundaries.
        {"caf\xc3\xa9"
         "fire",
         "fire",
         false,
         false,
         {5}},
        {"\xc3\x84rger", "rger", false, false, {2}},
        {"\xf0\x9f\x94\xa5"
         "fire",
         "fire",
         false,
         false,
         {3}},
        {"(.*) [a]", "(.*)", false, false, {1}},
        {"short", "longer than text", false, true, {}},
    };
    for (const auto& c : cases) {
        std::vector<int> found;
        // Positions count QString UTF-16 units from 1. The é in "café" is one unit, so "fire"
        // after it starts at 5. The emoji is a surrogate pair of two units, so "fire" after it
        // starts at 3.
        const QString text = QString::fromUtf8(c.text);
        ForEachOccurrence(text, c.word, c.caseSensitive, c.partial, [&](int position) {
            found.push_back(position);
            return true;
        });
        EXPECT_EQ(found, c.positions) << c.text << " / " << c.word;
    }
}

TEST(TextSearch, NonAsciiLettersAreNotFolded)
{
    const QString text = QString::fromUtf8("ÄRGER");
    // Case is ignored only for ASCII letters, so ÄRGER does not match ärger but does match itself.
    // A null callback still lets the call return the count.
    EXPECT_EQ(ForEachOccurrence(text, QString::fromUtf8("ärger"), false, true, nullptr), 0);
    EXPECT_EQ(ForEachOccurrence(text, QString::fromUtf8("ÄRGER"), false, true, nullptr), 1);
}

TEST(TextSearch, AlarmTestIgnoresCaseAndExaminesEveryOccurrence)
{
    struct TCase {
        const char* text;
        int type;
        const char* search;
        bool partial;
        bool expected;
    } cases[] = {
        {"test ok", stAllWords, "TEST OK", false, true},
        {"test", stAllWords, "TEST OK", false, false},
        {"anything", stAllWords, " , ", false, false},
        {"OKAY OK", stExactPhrase, "OK", false, true},
        {"OKAY", stExactPhrase, "OK", false, false},
        {"OKAY", stExactPhrase, "OK", true, true},
        {"link down", stAnyWord, "up,down", false, true},
        {"link", stAnyWord, "", false, false},
        {"x", 7, "x", false, false},
    };
    // "OKAY OK" matches "OK" as an exact phrase because a later whole-word occurrence is checked
    // after the partial one fails. A type of 7 gives false even when text and search are equal.
    for (const auto& c : cases)
        EXPECT_EQ(AlarmTextMatches(c.text, c.type, c.search, c.partial), c.expected)
            << c.text << " / " << c.search;
}
