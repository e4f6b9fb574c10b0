/*
 * Tests TVelMessage, a received page: its starting state, level letters, field lookup by display
 * name, sorted match positions, cloning and records, and recipient lists. The Page helper builds
 * each message on channel 2 with capcode 1234567, baud 1200 and capcode id "Cap", and the field
 * cases expect those values back.
 */
#include "intake/message.h"
#include "notify/outmsg.h"

#include <gtest/gtest.h>

using namespace tarvex;

namespace {

std::unique_ptr<TVelMessage> Page(const QString& protocol, int level, const QString& text = "TEST")
{
    return std::make_unique<TVelMessage>(2, 1234567, level, 1200, protocol, "Cap", text);
}

TEST(VelMessage, InitialValues)
{
    auto message = Page("Pocsag", 1);
    EXPECT_EQ(message->Id, 0);
    EXPECT_EQ(message->TimeReceived, 0.0);
    EXPECT_TRUE(message->Display);
    EXPECT_FALSE(message->Filtered || message->Email() || message->Page() || message->SMS());
    EXPECT_EQ(message->FilterColor, static_cast<TColor>(0xFF000005u));
    EXPECT_EQ(message->TextColor, static_cast<TColor>(0xFF000008u));
    EXPECT_EQ(message->PopAlert(), nullptr);
    EXPECT_EQ(message->MatchPositionCount(), 0);
}

TEST(VelMessage, LevelText)
{
    // Levels 0 to 3 become A to D only for the Pocsag protocol, however it is cased. Other
    // protocols, an empty protocol and levels outside 0 to 3 give N/A.
    struct TCase {
        const char* protocol;
        int level;
        const char* text;
    } cases[] = {{"Pocsag", 0, "A"}, {"POCSAG", 2, "C"}, {"pocsag", 3, "D"}, {"Pocsag", -1, "N/A"},
                 {"Pocsag", 4, "N/A"}, {"Flex", 2, "N/A"}, {"", 0, "N/A"}};
    for (const auto& c : cases)
        EXPECT_EQ(Page(c.protocol, c.level)->LevelText(), c.text) << c.protocol << c.level;
}

TEST(VelMessage, FieldValuesByNameIgnoringCase)
{
    auto message = Page("Pocsag", 2, "FIRE AT MAIN ST");
    message->Id = 77;
    // In the "Filter Criteria" field the leading backslashes are dropped and each inner pair
    // becomes " - ".
    message->FilterCriteria = "\\\\\\Capcode single  5\\\\AND\\\\search";
    message->FilterType = ftCombo;
    message->FilterName = "Fire";
    message->Filtered = true;
    message->TimeReceived = VelEncodeDate(2026, 1, 2);

    struct TCase {
        const char* name;
        QString value;
    } cases[] = {
        {"Id", "77"},
        {"channel no", "2"},
        {"CAPCODE", "1234567"},
        {"Level", "C"},
        {"Protocol", "Pocsag"},
        {"Baud", "1200"},
        {"Capcode Id", "Cap"},
        {"message text", "FIRE AT MAIN ST"},
        {"MESSAGE TEXT", "FIRE AT MAIN ST"},
        {"Date/Time", VelDateTimeText(VelEncodeDate(2026, 1, 2))},
        {"Edited Message", "FIRE AT MAIN ST"},
        {"Filtered", "True"},
        {"Filter Id", "0"},
        {"Filter Type", "Text and Capcode Filter"},
        {"Filter Name", "Fire"},
        {"Filter Criteria", "Capcode single  5 - AND - search"},
        {"Send Email To", "None"},
        {"No Such Field", ""},
        {" Capcode ", ""},
    };
    // Names match regardless of case but not with surrounding spaces, and unknown names give "".
    // "Edited Message" shows the text here. "Filter Id" reads 0, and "Send Email To" is "None"
    // while no list is set.
    for (const auto& c : cases)
        EXPECT_EQ(message->FieldValue(c.name), c.value) << c.name;

    QStringList names;
    // FieldNames fills 19 names in a fixed order, from "Id" to "Send SMS To".
    TVelMessage::FieldNames(names);
    ASSERT_EQ(names.size(), 19);
    EXPECT_EQ(names.first(), "Id");
    EXPECT_EQ(names.last(), "Send SMS To");
}

TEST(VelMessage, MatchPositionsStaySorted)
{
    auto message = Page("Pocsag", 0);
    // Positions are kept in order of Position whatever order they were added in. Indexes outside
    // the list give null.
    message->AddMatchPosition(12, 2);
    message->AddMatchPosition(3, 4);
    message->AddMatchPosition(7, 1);
    ASSERT_EQ(message->MatchPositionCount(), 3);
    EXPECT_EQ(message->MatchPosition(0)->Position, 3);
    EXPECT_EQ(message->MatchPosition(1)->Position, 7);
    EXPECT_EQ(message->MatchPosition(2)->Position, 12);
    EXPECT_EQ(message->MatchPosition(3), nullptr);
    EXPECT_EQ(message->MatchPosition(-1), nullptr);
    message->ClearMatchPositions();
    EXPECT_EQ(message->MatchPositionCount(), 0);
}

TEST(VelMessage, CloneKeepsReceivedValuesOnly)
{
    auto source = Page("Flex", 1, "hello");
    source->Id = 5;
    source->TimeReceived = 46000.5;
    source->Filtered = true;
    source->FilterName = "x";
    source->AddMatchPosition(1, 2);
    // Clone keeps the received values with Id and TimeReceived, but drops the filter results and
    // match positions. A record keeps Id and capcode id, yet TimeReceived comes back 0.
    auto copy = TVelMessage::Clone(*source);
    EXPECT_EQ(copy->Id, 5);
    EXPECT_EQ(copy->TimeReceived, 46000.5);
    EXPECT_EQ(copy->MsgText, "hello");
    EXPECT_EQ(copy->Protocol, "Flex");
    EXPECT_FALSE(copy->Filtered);
    EXPECT_TRUE(copy->FilterName.isEmpty());
    EXPECT_EQ(copy->MatchPositionCount(), 0);

    const TVelMessageRec rec = source->ToRec();
    auto fromRec = TVelMessage::CreateFromRec(rec);
    EXPECT_EQ(fromRec->Id, 5);
    EXPECT_EQ(fromRec->TimeReceived, 0.0);
    EXPECT_EQ(fromRec->CapcodeId, "Cap");
}

TEST(VelMessage, RecipientListsAndSwitches)
{
    auto message = Page("Pocsag", 0);
    // SetPage(true) creates an empty page list. SetEmailList copies the entries and owner id of
    // the filter's list, and "Send Email To" joins the addresses with ", ". Passing null leaves an
    // empty list rather than no list.
    message->SetPage(true);
    ASSERT_NE(message->PageList(), nullptr);
    EXPECT_EQ(message->PageList()->Count(), 0);

    TEmailList filterEmails(3, okFilter);
    filterEmails.AddNew("a@x.org")->SetFormatStr("<Message Text>");
    filterEmails.AddNew("b@x.org");
    message->SetEmailList(&filterEmails);
    EXPECT_EQ(message->FieldValue("Send Email To"), "a@x.org, b@x.org");
    EXPECT_EQ(message->EmailList()->OwnerId(), 3);
    EXPECT_EQ(message->EmailList()->Item(0)->FormatStr(), "<Message Text>");
    EXPECT_NE(message->EmailList()->Item(0), filterEmails.Item(0)) << "entries are copies";

    message->SetPage(false);
    EXPECT_NE(message->PageList(), nullptr) << "switching off keeps the list";
    message->SetEmailList(nullptr);
    EXPECT_EQ(message->EmailList()->Count(), 0);
}

} // namespace
