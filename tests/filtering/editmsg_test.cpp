/*
 * Tests the message edit rules of one owner. Apply runs up to three steps in a fixed order, each
 * switched on by its own flag: split the text on a separator and join chosen segments, replace a
 * pattern, then delete characters at an end. The other tests cover how the segment list is parsed,
 * when setters mark the object modified, what CopyFrom takes, the criteria text, the Edited
 * Message tag of a hit, and storage, where Load and Save must round trip every field against a
 * test database.
 */
#include "core/criteria.h"
#include "filtering/editmsg.h"
#include "intake/message.h"
#include "store/dataaccess.h"
#include "support/testdatabase.h"

#include <functional>
#include <gtest/gtest.h>

using namespace tarvex;

namespace {

// Every step is off and every text is empty by default, so a case names only the fields it needs
// through designated initializers.
struct TApplyCase {
    const char* name;
    const char* text;
    bool parse = false;
    char separator = ',';
    const char* parts = "";
    const char* concat = "";
    bool modify = false;
    const char* what = "";
    const char* with = "";
    bool useCase = false;
    bool del = false;
    int count = 0;
    unsigned char position = dpFirst;
    const char* expected = "";
};

// Builds rules for owner 7 with every field of the case set, whether or not its step is switched
// on.
TEditMsg Rules(const TApplyCase& c)
{
    TEditMsg edit(7);
    edit.SetFlag(TEditMsg::efParse, c.parse);
    edit.SetParseChar(QLatin1Char(c.separator));
    edit.SetUseParts(c.parts);
    edit.SetText(TEditMsg::etConcatStr, c.concat);
    edit.SetFlag(TEditMsg::efModify, c.modify);
    edit.SetText(TEditMsg::etReplaceWhat, c.what);
    edit.SetText(TEditMsg::etReplaceWith, c.with);
    edit.SetFlag(TEditMsg::efUseCase, c.useCase);
    edit.SetFlag(TEditMsg::efDelete, c.del);
    edit.SetDeleteNoOfChar(c.count);
    edit.SetDeletePos(c.position);
    return edit;
}

// Some traces: in "A,,C" segment 2 is empty, so parts "2 3" give "C" with no leading join, while
// "1 2 3" gives "A++C". Trailing empty segments are not counted, so segment 4 of "a,,b," adds
// nothing. Deleting more characters than the text holds empties it from the front but leaves it
// whole from the back. For first and last with 3 on "ABCDE", the front cut leaves "DE" and the
// back cut then finds too few. In the last case, "fire here" is chosen, the caseless replace makes
// "smoke here", and deleting one character at the end gives "smoke her".
TEST(EditMsg, ApplyCases)
{
    // clang-format off
    const TApplyCase cases[] = {
        {.name = "nothing on", .text = "A,B,C", .parts = "2", .expected = "A,B,C"},
        {.name = "reorder with join", .text = "A,B,C", .parse = true, .parts = "3,1", .concat = "-", .expected = "C-A"},
        {.name = "empty segment, no leading join", .text = "A,,C", .parse = true, .parts = "2 3", .concat = "+", .expected = "C"},
        {.name = "empty segment in the middle joins", .text = "A,,C", .parse = true, .parts = "1 2 3", .concat = "+", .expected = "A++C"},
        {.name = "number beyond the last", .text = "A,B", .parse = true, .parts = "5", .expected = ""},
        {.name = "other separator, one segment", .text = "A B", .parse = true, .parts = "1", .expected = "A B"},
        {.name = "other separator, second segment", .text = "A B", .parse = true, .parts = "2", .expected = ""},
        {.name = "no parts keeps the text", .text = "A,B", .parse = true, .parts = "", .concat = "+", .expected = "A,B"},
        {.name = "only separators keep the text", .text = ",,,", .parse = true, .parts = "1", .expected = ",,,"},
        {.name = "empty text", .text = "", .parse = true, .parts = "1", .expected = ""},
        {.name = "trailing empty segments do not count", .text = "a,,b,", .parse = true, .parts = "4 3", .concat = "+", .expected = "b"},
        {.name = "zero is skipped", .text = "A,B", .parse = true, .parts = "0", .expected = ""},
        {.name = "repeated number", .text = "A,B", .parse = true, .parts = "2,2,1", .concat = "/", .expected = "B/B/A"},
        {.name = "space separator", .text = "one two  three", .parse = true, .separator = ' ', .parts = "3 4", .concat = "|", .expected = "three"},
        {.name = "replace ignoring case", .text = "Fire fire", .modify = true, .what = "fire", .with = "FIRE", .expected = "FIRE FIRE"},
        {.name = "replace with case", .text = "Fire fire", .modify = true, .what = "fire", .with = "FIRE", .useCase = true, .expected = "Fire FIRE"},
        {.name = "inserted text is not scanned again", .text = "aaa", .modify = true, .what = "a", .with = "aa", .expected = "aaaaaa"},
        {.name = "replacement containing the pattern", .text = "xAx", .modify = true, .what = "a", .with = "bab", .expected = "xbabx"},
        {.name = "empty replacement removes", .text = "a-b-c", .modify = true, .what = "-", .with = "", .expected = "abc"},
        {.name = "empty pattern changes nothing", .text = "abc", .modify = true, .what = "", .with = "X", .expected = "abc"},
        {.name = "delete first", .text = "ABCDE", .del = true, .count = 2, .position = dpFirst, .expected = "CDE"},
        {.name = "delete first beyond length", .text = "ABCDE", .del = true, .count = 9, .position = dpFirst, .expected = ""},
        {.name = "delete first zero", .text = "ABCDE", .del = true, .count = 0, .position = dpFirst, .expected = "ABCDE"},
        {.name = "delete first negative", .text = "ABCDE", .del = true, .count = -3, .position = dpFirst, .expected = "ABCDE"},
        {.name = "delete last", .text = "ABCDE", .del = true, .count = 3, .position = dpLast, .expected = "AB"},
        {.name = "delete last whole", .text = "ABCDE", .del = true, .count = 5, .position = dpLast, .expected = ""},
        {.name = "delete last beyond length", .text = "ABCDE", .del = true, .count = 9, .position = dpLast, .expected = "ABCDE"},
        {.name = "delete last negative", .text = "ABCDE", .del = true, .count = -1, .position = dpLast, .expected = "ABCDE"},
        {.name = "delete both ends", .text = "ABCDEF", .del = true, .count = 2, .position = dpFirstAndLast, .expected = "CD"},
        {.name = "delete both ends, last finds too little", .text = "ABCDE", .del = true, .count = 3, .position = dpFirstAndLast, .expected = "DE"},
        {.name = "unknown position", .text = "ABCDE", .del = true, .count = 2, .position = 7, .expected = "ABCDE"},
        {.name = "steps in order", .text = "x,fire here,y", .parse = true, .parts = "2", .modify = true, .what = "FIRE", .with = "smoke", .del = true, .count = 1, .position = dpLast, .expected = "smoke her"},
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(Rules(c).Apply(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected))
            << c.name;
}

// Parsing runs before replacing. Segment 3 of b's joins first as "bbb…;tail;aaa…", and removing
// every b then leaves the leading ";". This shows that the join is decided before the replace
// empties that segment.
TEST(EditMsg, ApplyHandlesHugeTexts)
{
    const QString text = QString(200000, QLatin1Char('a')) + QStringLiteral(",tail,") +
                         QString(100000, QLatin1Char('b'));
    TApplyCase c{.name = "huge", .text = "", .parse = true, .parts = "3,2,1", .concat = ";"};
    c.modify = true;
    c.what = "b";
    c.with = "";
    TEditMsg edit = Rules(c);
    const QString result = edit.Apply(text);
    EXPECT_EQ(result, QStringLiteral(";tail;") + QString(200000, QLatin1Char('a')));
}

// Numbers may be split by commas, spaces, dashes, semicolons, colons or letters. Empty pieces are
// skipped, order and repeats are kept, and 0 is kept. A number too big for an int, or "1.5",
// leaves the list empty. The shown text joins the numbers with ", ".
TEST(EditMsg, SetUsePartsParsesNumberLists)
{
    struct TCase {
        const char* text;
        QList<int> parts;
        const char* shown;
    } cases[] = {
        {"1,3", {1, 3}, "1, 3"},   {"1 3", {1, 3}, "1, 3"}, {"1-3", {1, 3}, "1, 3"},
        {"2;x;4", {2, 4}, "2, 4"}, {"4:1", {4, 1}, "4, 1"}, {" 1,, 2 ", {1, 2}, "1, 2"},
        {"0", {0}, "0"},           {"3,3", {3, 3}, "3, 3"}, {"", {}, ""},
        {"x y", {}, ""},           {"99999999999", {}, ""}, {"1.5", {}, ""},
    };
    for (const auto& c : cases) {
        TEditMsg edit;
        edit.SetUseParts(c.text);
        EXPECT_EQ(edit.UseParts(), c.parts) << c.text;
        EXPECT_EQ(edit.GetUsePartsText(), c.shown) << c.text;
    }
}

// A fresh object for owner 3 is new. Setting a value it already has, or an out-of-range flag or
// text index, leaves it unmodified, while a real change marks it. After SetFlags(false, false)
// clears the marks, repeating the same change marks nothing. Code 44 and ",x" both give the
// default comma.
TEST(EditMsg, SettersMarkModifiedOnlyOnChange)
{
    struct TCase {
        const char* name;
        std::function<void(TEditMsg&)> same;
        std::function<void(TEditMsg&)> change;
    } cases[] = {
        {"flag", [](TEditMsg& e) { e.SetFlag(TEditMsg::efDelete, false); },
         [](TEditMsg& e) { e.SetFlag(TEditMsg::efDelete, true); }},
        {"flag out of range", [](TEditMsg& e) { e.SetFlag(4, true); },
         [](TEditMsg& e) { e.SetFlag(TEditMsg::efUseCase, true); }},
        {"separator", [](TEditMsg& e) { e.SetParseCharCode(44); },
         [](TEditMsg& e) { e.SetParseChar(QLatin1Char(';')); }},
        {"separator text", [](TEditMsg& e) { e.SetParseCharText(",x"); },
         [](TEditMsg& e) { e.SetParseCharText(""); }},
        {"parts", [](TEditMsg& e) { e.SetUseParts("x"); }, [](TEditMsg& e) { e.SetUseParts("1"); }},
        {"text", [](TEditMsg& e) { e.SetText(TEditMsg::etReplaceWith, ""); },
         [](TEditMsg& e) { e.SetText(TEditMsg::etReplaceWith, "a"); }},
        {"text out of range", [](TEditMsg& e) { e.SetText(3, "a"); },
         [](TEditMsg& e) { e.SetText(TEditMsg::etConcatStr, " "); }},
        {"count", [](TEditMsg& e) { e.SetDeleteNoOfChar(0); },
         [](TEditMsg& e) { e.SetDeleteNoOfChar(4); }},
        {"position", [](TEditMsg& e) { e.SetDeletePos(dpFirst); },
         [](TEditMsg& e) { e.SetDeletePos(dpLast); }},
    };
    for (const auto& c : cases) {
        TEditMsg edit(3);
        EXPECT_TRUE(edit.IsNew()) << c.name;
        c.same(edit);
        EXPECT_FALSE(edit.IsModified()) << c.name;
        c.change(edit);
        EXPECT_TRUE(edit.IsModified()) << c.name;
        edit.SetFlags(false, false);
        c.change(edit);
        EXPECT_FALSE(edit.IsModified()) << c.name << " (same value again)";
    }

    // Replacement texts compare with case, so "Fire" to "FIRE" counts as a change. Out-of-range
    // reads give false and a null string.
    TEditMsg edit;
    edit.SetText(TEditMsg::etReplaceWhat, "Fire");
    edit.SetFlags(false, false);
    edit.SetText(TEditMsg::etReplaceWhat, "FIRE");
    EXPECT_TRUE(edit.IsModified()) << "texts compare with case";
    EXPECT_FALSE(edit.Flag(-1));
    EXPECT_EQ(edit.Text(9), QString());
}

// The separator is the first character of the text, and empty text gives code 0. Codes below 0 or
// above 0xFFFF are ignored, so the space set from code 32 stays.
TEST(EditMsg, SeparatorFromTextAndCode)
{
    TEditMsg edit;
    EXPECT_EQ(edit.ParseChar(), QLatin1Char(','));
    edit.SetParseCharText(";;");
    EXPECT_EQ(edit.ParseChar(), QLatin1Char(';'));
    edit.SetParseCharText("");
    EXPECT_EQ(edit.ParseChar().unicode(), 0);
    edit.SetParseCharCode(32);
    EXPECT_EQ(edit.ParseChar(), QLatin1Char(' '));
    edit.SetParseCharCode(-1);
    edit.SetParseCharCode(0x10000);
    EXPECT_EQ(edit.ParseChar(), QLatin1Char(' '));
}

// The owner id and the new mark stay the copy's own, while settings, including the case switch,
// are taken over. The copy is marked modified only when a value really changed, and copying from
// itself changes nothing.
TEST(EditMsg, CopyFromTakesSettingsNotOwnerOrFlags)
{
    TEditMsg source(5);
    source.SetFlag(TEditMsg::efParse, true);
    source.SetFlag(TEditMsg::efUseCase, true);
    source.SetParseChar(QLatin1Char('|'));
    source.SetUseParts("3 1 3");
    source.SetText(TEditMsg::etReplaceWhat, "a");
    source.SetText(TEditMsg::etReplaceWith, "b");
    source.SetText(TEditMsg::etConcatStr, "+");
    source.SetDeleteNoOfChar(4);
    source.SetDeletePos(dpFirstAndLast);
    source.SetFlags(false, false);

    TEditMsg copy(9);
    copy.SetFlags(false, false);
    copy.CopyFrom(source);
    EXPECT_EQ(copy.OwnerId(), 9);
    EXPECT_EQ(copy.GetCriteriaText(), source.GetCriteriaText());
    EXPECT_EQ(copy.Apply("x|y|z"), source.Apply("x|y|z"));
    EXPECT_TRUE(copy.Flag(TEditMsg::efUseCase));
    EXPECT_FALSE(copy.IsNew());
    EXPECT_TRUE(copy.IsModified()) << "a copied change must reach the database on Save";

    copy.SetFlags(false, false);
    copy.CopyFrom(source);
    EXPECT_FALSE(copy.IsModified());
    copy.CopyFrom(copy);
    EXPECT_EQ(copy.GetUsePartsText(), "3, 1, 3");
}

// Items are separated by the marker strings. The comma and the space appear as words, empty texts
// appear as "#0", and other texts such as two spaces appear quoted as they are. Each item ends
// with the delete position and count followed by a space.
TEST(EditMsg, CriteriaText)
{
    TEditMsg edit;
    const QString defaults = ItemMarker + "Separate message on \"comma\"" + SubItemMarker +
                             "Use \"\" segments" + SubItemMarker + "Join segments with \"#0\"" +
                             SubItemMarker + "Replace \"#0\" with \"#0\"" + SubItemMarker +
                             "Delete First 0 characters ";
    EXPECT_EQ(edit.GetCriteriaText(), defaults);

    edit.SetParseChar(QLatin1Char(' '));
    edit.SetUseParts("2,1");
    edit.SetText(TEditMsg::etConcatStr, ",");
    edit.SetText(TEditMsg::etReplaceWhat, " ");
    edit.SetText(TEditMsg::etReplaceWith, "  ");
    edit.SetDeletePos(dpFirstAndLast);
    edit.SetDeleteNoOfChar(12);
    EXPECT_EQ(edit.GetCriteriaText(), ItemMarker + "Separate message on \"space\"" + SubItemMarker +
                                          "Use \"2, 1\" segments" + SubItemMarker +
                                          "Join segments with \"comma\"" + SubItemMarker +
                                          "Replace \"space\" with \"  \"" + SubItemMarker +
                                          "Delete First and Last 12 characters ");

    edit.SetParseCharText("");
    edit.SetDeletePos(dpLast);
    EXPECT_TRUE(edit.GetCriteriaText().startsWith(ItemMarker + "Separate message on \"#0\""));
    EXPECT_TRUE(edit.GetCriteriaText().endsWith("Delete Last 12 characters "));
}

// The Edited Message field applies the hit's rules: segments 3 and 2 joined with ": " give "Main
// St: FIRE". Message Text stays as received.
TEST(EditMsg, EditedMessageTagOfAHit)
{
    TVelMessage hit(1, 100, 0, 1200, "Pocsag", "", "Unit 5,FIRE,Main St");
    TEditMsg edit(4);
    edit.SetFlag(TEditMsg::efParse, true);
    edit.SetUseParts("3 2");
    edit.SetText(TEditMsg::etConcatStr, ": ");
    hit.SetEditMsg(&edit);
    EXPECT_EQ(hit.FieldValue("Edited Message"), "Main St: FIRE");
    EXPECT_EQ(hit.FieldValue("Message Text"), "Unit 5,FIRE,Main St");
}

// Storage on a database file in the test's home folder.
class EditMsgStore : public testing::Test {
protected:
    // The reference is initialised from database, which is declared first, so the data access
    // object already exists when db binds to it.
    test::TTestDatabase database;
    TDataAccess& db = *database.Data;
};

// Load without a row leaves the object new; Save then inserts the defaults. A later Load
// overwrites the parse switch that was set beforehand and clears both marks. Because an unmodified
// object writes nothing on Save, the count of 3 saved through another object survives the save of
// loaded.
TEST_F(EditMsgStore, MissingRowIsCreatedWithDefaultsOnce)
{
    TEditMsg edit(7);
    edit.Load(db);
    EXPECT_TRUE(edit.IsNew()) << "no row: the object stays new";
    EXPECT_FALSE(edit.IsModified());
    edit.Save(db);
    EXPECT_FALSE(edit.IsNew());

    TEditMsg loaded(7);
    loaded.SetFlag(TEditMsg::efParse, true); // a value that the stored defaults overwrite
    loaded.Load(db);
    EXPECT_FALSE(loaded.IsNew());
    EXPECT_FALSE(loaded.IsModified());
    EXPECT_EQ(loaded.GetCriteriaText(), TEditMsg().GetCriteriaText());
    EXPECT_FALSE(loaded.ParseEnabled());

    // A clean part writes nothing: another writer's change survives its Save.
    TEditMsg other(7);
    other.Load(db);
    other.SetDeleteNoOfChar(3);
    other.Save(db);
    loaded.Save(db);
    TEditMsg check(7);
    check.Load(db);
    EXPECT_EQ(check.DeleteNoOfChar(), 3);
}

// The cases cover quotes and non-Latin text, a NUL separator with empty parts and texts, and
// 100000-character texts ending in quote, semicolon, dash and backslash. The delete switch
// alternates with the owner's parity, so both of its values round trip.
TEST_F(EditMsgStore, EveryFieldRoundTrips)
{
    const QString big = QString(100000, QLatin1Char('x')) + QStringLiteral("'\";--\\");
    struct TCase {
        QChar separator;
        const char* parts;
        QString what, with, concat;
        int count;
        unsigned char position;
    } cases[] = {
        {QLatin1Char(';'), "3 1 3 0", "O'Brien \"quoted\"", "Ünïcödé ✓", "; ", 5, dpLast},
        {QChar(char16_t(0)), "", "", "", "", 0, dpFirst},
        {QLatin1Char(' '), "2", big, big, big, 100, dpFirstAndLast},
    };
    int owner = 1;
    for (const auto& c : cases) {
        TEditMsg edit(owner);
        edit.SetFlag(TEditMsg::efParse, true);
        edit.SetFlag(TEditMsg::efDelete, owner % 2 == 1);
        edit.SetFlag(TEditMsg::efUseCase, true);
        edit.SetParseChar(c.separator);
        edit.SetUseParts(c.parts);
        edit.SetText(TEditMsg::etReplaceWhat, c.what);
        edit.SetText(TEditMsg::etReplaceWith, c.with);
        edit.SetText(TEditMsg::etConcatStr, c.concat);
        edit.SetDeleteNoOfChar(c.count);
        edit.SetDeletePos(c.position);
        edit.Save(db);

        TEditMsg loaded(owner);
        loaded.Load(db);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(loaded.Flag(i), edit.Flag(i)) << owner << " flag " << i;
        EXPECT_EQ(loaded.ParseChar(), c.separator) << owner;
        EXPECT_EQ(loaded.UseParts(), edit.UseParts()) << owner;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(loaded.Text(i), edit.Text(i)) << owner << " text " << i;
        EXPECT_EQ(loaded.DeleteNoOfChar(), c.count) << owner;
        EXPECT_EQ(loaded.DeletePos(), c.position) << owner;

        // Changed and saved again: an update, seen by the next load.
        loaded.SetText(TEditMsg::etConcatStr, "changed");
        loaded.SetFlag(TEditMsg::efModify, true);
        loaded.Save(db);
        TEditMsg again(owner);
        again.Load(db);
        EXPECT_EQ(again.ConcatStr(), "changed") << owner;
        EXPECT_TRUE(again.ModifyEnabled()) << owner;
        ++owner;
    }
}

} // namespace
