#include "core/exceptions.h"
#include "notify/outmsg.h"

#include <gtest/gtest.h>

using namespace tarvex;

namespace {

TEST(OutMsg, KindsNamesAndCaptions)
{
    TPageList pages(3, okFilter);
    TSMSList mobiles(3, okAlarm);
    TEmailList emails(3, okReport);
    struct TCase {
        TOutMsgList* list;
        int kind;
        const char* caption;
        const char* address;
        const char* displayName;
    } cases[] = {
        {&pages, omkPage, "Pagers", "1234567", "Pager 1234567"},
        {&mobiles, omkSMS, "Mobiles", "+6141", "Mobile +6141"},
        {&emails, omkEmail, "Emails", "a@b.c", "Email a@b.c"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.list->Kind(), c.kind);
        EXPECT_EQ(c.list->Caption(), c.caption);
        TOutMsg* message = c.list->AddNew(c.address);
        EXPECT_EQ(message->Kind(), c.kind);
        EXPECT_EQ(message->OwnerId(), 3);
        EXPECT_EQ(message->OwnerKind(), c.list->OwnerKind());
        EXPECT_EQ(message->DisplayName(), c.displayName);
        EXPECT_EQ(message->List(), c.list);
        EXPECT_TRUE(message->IsNew());
        EXPECT_FALSE(message->IsModified());
        EXPECT_TRUE(message->FilterHitOn());
        EXPECT_FALSE(message->OccurrenceHitOn());
        EXPECT_EQ(message->GetUsageBits(), 1);
    }
    EXPECT_NE(dynamic_cast<TEmailMsg*>(emails.Item(0)), nullptr);
    EXPECT_NE(dynamic_cast<TSMSMsg*>(mobiles.Item(0)), nullptr);
    EXPECT_NE(dynamic_cast<TPageMsg*>(pages.Item(0)), nullptr);
    EXPECT_NE(dynamic_cast<TPageMsg*>(TOutMsg::Create(0, 1, "x").get()), nullptr);
    EXPECT_EQ(OutMsgTypeName(0), "Unknown");
    EXPECT_EQ(OutMsgAddressLabel(0), "unknown");
    EXPECT_EQ(OwnerKindName(7), "Email");
    EXPECT_EQ(OwnerKindName(8), "");
}

TEST(OutMsg, CreateWithoutOwnerOrAddressFails)
{
    struct TCase {
        int kind;
        int ownerId;
        const char* address;
        const char* text;
    } cases[] = {
        {omkPage, 0, "123", "Could not create Pager without owner"},
        {omkSMS, -1, "", "Could not create Mobile without owner"},
        {omkPage, 1, "", "Could not create Pager without Pager id"},
        {omkEmail, 4, "", "Could not create Email without Email id"},
    };
    for (const auto& c : cases) {
        try {
            TOutMsg::Create(c.kind, c.ownerId, c.address);
            ADD_FAILURE() << c.text;
        } catch (const EVelIncompleteObject& e) {
            EXPECT_EQ(e.Message(), c.text);
        }
    }
    TEmailList withoutOwner(0, okFilter);
    EXPECT_THROW(withoutOwner.AddNew("a@b.c"), EVelIncompleteObject);
    EXPECT_TRUE(withoutOwner.IsEmpty());
}

TEST(OutMsg, DuplicateAddressIgnoresCase)
{
    TEmailList emails(2, okFilter);
    emails.AddNew("Chief@Station.org");
    try {
        emails.AddNew("chief@station.ORG");
        ADD_FAILURE() << "duplicate accepted";
    } catch (const EVelDuplicateObject& e) {
        EXPECT_EQ(e.Message(), "Email with the address \"chief@station.ORG\" already exists");
    }
    EXPECT_EQ(emails.Count(), 1);
    emails.AddNew("deputy@station.org");
    EXPECT_EQ(emails.GetAddressesText(), "Chief@Station.org, deputy@station.org");
    EXPECT_EQ(TPageList(2, okAlarm).GetAddressesText(), "None");
}

TEST(OutMsg, AddressChecks)
{
    struct TCase {
        int kind;
        const char* address;
        bool ok;
    } cases[] = {
        {omkEmail, "a@b.c", true},
        {omkEmail, "a.b@c", true},
        {omkEmail, "ab.c", false},
        {omkEmail, "a@bc", false},
        {omkEmail, "", false},
        {omkSMS, "+1", false},
        {omkSMS, "+12", true},
        {omkSMS, "0412", true},
        {omkSMS, "7", true},
        {omkSMS, "04 12", false},
        {omkSMS, "", false},
        {omkSMS, "+", false},
        {omkSMS, "++12", false},
        {omkSMS, "12+3", false},
        {omkSMS, "0412\xd9\xa3", false}, // an Arabic-Indic digit is no phone digit
        {omkPage, "anything at all", true},
        {omkPage, "", true},
    };
    for (const auto& c : cases) {
        const QString address = QString::fromUtf8(c.address);
        const QString error = CheckOutMsgAddress(c.kind, address);
        EXPECT_EQ(error.isEmpty(), c.ok) << c.kind << " " << c.address;
    }
    EXPECT_EQ(CheckEmailAddress("nobody"), "\"nobody\" is not properly formated email address");
    EXPECT_EQ(CheckMobileNumber("04 12"), "\"04 12\" is not properly formated mobile phone number");
}

TEST(OutMsg, SettersAndUsageBits)
{
    TEmailList emails(1, okFilter);
    TOutMsg* message = emails.AddNew("a@b.c");
    message->SetFlags(false, false);

    message->SetFormatStr("");
    message->SetSubject("");
    message->SetUsage(0, true);
    message->SetUsage(2, false);
    message->SetUsageBits(2);
    EXPECT_FALSE(message->IsModified()) << "unchanged values and usage bits do not mark";
    EXPECT_EQ(message->GetUsageBits(), 2);
    EXPECT_FALSE(message->Usage(0));
    EXPECT_TRUE(message->Usage(1));
    EXPECT_FALSE(message->Usage(2));

    message->SetFormatStr("<Capcode>");
    EXPECT_TRUE(message->IsModified());
    message->SetFlags(false, false);
    message->SetFormatStr("<CAPCODE>");
    EXPECT_TRUE(message->IsModified()) << "an edit of letter case alone is kept";
    EXPECT_EQ(message->FormatStr(), "<CAPCODE>");
    message->SetSubject("Fire");
    message->SetFlags(false, false);
    message->SetSubject("FIRE");
    EXPECT_TRUE(message->IsModified()) << "the subject compares with case";
    message->SetFlags(false, false);
    message->SetUsage(0, true);
    EXPECT_TRUE(message->IsModified());
}

TEST(OutMsg, ListCopyKeepsFlagsAndEquals)
{
    TEmailList source(5, okFilter);
    TOutMsg* first = source.AddNew("one@x.org");
    first->SetFormatStr("Body <Capcode>");
    first->SetSubject("Subject");
    first->SetUsageBits(3);
    first->SetFlags(false, true);
    TOutMsg* second = source.AddNew("two@x.org");
    second->SetFlags(false, false);

    TEmailList copy(5, okFilter);
    copy.AddNew("stale@x.org");
    copy.CopyFrom(source);
    ASSERT_EQ(copy.Count(), 2);
    EXPECT_TRUE(copy.Equals(source));
    EXPECT_EQ(copy.Item(0)->Subject(), "Subject");
    EXPECT_EQ(copy.Item(0)->GetUsageBits(), 3);
    EXPECT_FALSE(copy.Item(0)->IsNew());
    EXPECT_TRUE(copy.Item(0)->IsModified());
    EXPECT_FALSE(copy.Item(1)->IsModified());
    EXPECT_EQ(copy.Item(1)->OwnerKind(), okFilter);

    copy.CopyFrom(copy);
    EXPECT_EQ(copy.Count(), 2) << "copying a list onto itself keeps it";

    copy.Item(0)->SetFormatStr("BODY <CAPCODE>");
    EXPECT_FALSE(copy.Equals(source)) << "a case edit of the format string is a change";
    copy.Item(0)->SetFormatStr("Body <Capcode>");
    EXPECT_TRUE(copy.Equals(source));
    copy.Item(0)->SetSubject("subject");
    EXPECT_FALSE(copy.Equals(source)) << "subjects compare with case";
    copy.Item(0)->SetSubject("Subject");
    copy.Item(1)->SetUsage(1, true);
    EXPECT_FALSE(copy.Equals(source));

    TEmailList shorter(5, okFilter);
    shorter.AddNew("one@x.org");
    EXPECT_FALSE(shorter.Equals(source));

    // Only e-mail definitions carry a subject.
    TPageList pages(5, okFilter);
    TOutMsg* page = pages.AddNew("123");
    page->CopyFrom(*first);
    EXPECT_EQ(page->Subject(), "");
    EXPECT_EQ(page->FormatStr(), "Body <Capcode>");
}

TEST(OutMsg, Describe)
{
    TEmailList emails(9, okFilter);
    TOutMsg* email = emails.AddNew("a@b.c");
    email->SetFormatStr("Ch <Channel No>");
    email->SetUsageBits(2);
    QStringList lines;
    email->Describe(lines);
    EXPECT_EQ(lines,
              QStringList({"Message Type: Email", "Owner Id: 9", "Owner Type:Filter",
                           "Email Address: a@b.c", "Display Name: Email a@b.c", "Filter Hit On: No",
                           "Occurrence Hit On: Yes", "Format String: ", "Ch <Channel No>"}));

    TSMSList mobiles(4, okAlarm);
    lines.clear();
    mobiles.AddNew("0412")->Describe(lines);
    EXPECT_EQ(lines, QStringList({"Message Type: Mobile", "Owner Id: 4", "Owner Type:Alarm",
                                  "Mobile Number: 0412", "Display Name: Mobile 0412",
                                  "Format String: ", ""}));

    TPageList pages(4, okAlarm);
    lines.clear();
    pages.AddNew("77")->Describe(lines);
    EXPECT_EQ(lines[3], "Pager Id: 77");
}

} // namespace
