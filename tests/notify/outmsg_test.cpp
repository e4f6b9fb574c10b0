/*
 * Tests outgoing message definitions for pagers, mobiles and e-mail, and the lists that hold them
 * for one owner id and owner kind. The in-memory tests build lists with AddNew and check kinds,
 * captions, address rules, case-insensitive duplicate refusal, change tracking through SetFlags
 * and the setters, list copying, equality and Describe output. The OutMsgStore fixture attaches a
 * test database with SetDatabase, stores with SaveAll and reads back into a fresh list with Load.
 * A list must be attached before any load, save or delete, or these throw EVelNoObject.
 */
#include "core/exceptions.h"
#include "notify/outmsg.h"
#include "store/dataaccess.h"
#include "support/testdatabase.h"

#include <gtest/gtest.h>

using namespace tarvex;

namespace {

// Each list kind is built with a different owner kind so the owner kind a message takes from its
// list is checked for all three. A fresh message starts new and unmodified, with usage bits 1,
// which reads as filter hit on and occurrence hit off.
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
    // Create with kind 0 still yields a pager message, while the name lookups for 0 give "Unknown"
    // and "unknown"; an owner kind past the named ones gives an empty name.
    EXPECT_NE(dynamic_cast<TPageMsg*>(TOutMsg::Create(0, 1, "x").get()), nullptr);
    EXPECT_EQ(OutMsgTypeName(0), "Unknown");
    EXPECT_EQ(OutMsgAddressLabel(0), "unknown");
    EXPECT_EQ(OwnerKindName(7), "Email");
    EXPECT_EQ(OwnerKindName(8), "");
}

// The second case pairs a bad owner id with an empty address and expects the owner message, so the
// owner is checked before the address. A pager with an empty address is refused here even though
// CheckOutMsgAddress accepts an empty pager address.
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
    // A list with owner id 0 passes that id to each new message, so AddNew throws and must add
    // nothing.
    EXPECT_THROW(withoutOwner.AddNew("a@b.c"), EVelIncompleteObject);
    EXPECT_TRUE(withoutOwner.IsEmpty());
}

// The duplicate check ignores letter case, and the error quotes the rejected address as it was
// given, not the stored one.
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
    // Addresses are joined with ", " in the order they were added; an empty list reads "None".
    EXPECT_EQ(emails.GetAddressesText(), "Chief@Station.org, deputy@station.org");
    EXPECT_EQ(TPageList(2, okAlarm).GetAddressesText(), "None");
}

// E-mail needs an '@' and a '.' anywhere, so "a.b@c" passes and "a@bc" fails. A mobile number is
// digits with an optional leading '+', and a '+' needs at least two digits after it: "+1" fails,
// "+12" and "7" pass. Spaces, a '+' anywhere else and non-ASCII digits fail. Pager ids take any
// text.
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
        // fromUtf8 turns the two bytes of the non-ASCII digit into one character, so the check
        // sees a digit-like character rather than stray bytes.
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
    // SetFlags(false, false) clears the new and modified marks, so each later check shows only
    // what the following setters did.
    message->SetFlags(false, false);

    message->SetFormatStr("");
    message->SetSubject("");
    message->SetUsage(0, true);
    message->SetUsage(2, false);
    // The setters before this one repeat the current values (bit 0 already set, bit 2 already
    // clear). The usage bits move from 1 to 2 here, yet the test expects no modified mark. With 2,
    // Usage(1) alone is true.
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
    // Unlike address comparison, the format string compares with case, so an edit of case alone is
    // stored and marks the message.
    EXPECT_TRUE(message->IsModified()) << "an edit of letter case alone is kept";
    EXPECT_EQ(message->FormatStr(), "<CAPCODE>");
    message->SetSubject("Fire");
    message->SetFlags(false, false);
    message->SetSubject("FIRE");
    EXPECT_TRUE(message->IsModified()) << "the subject compares with case";
    message->SetFlags(false, false);
    // Bits 2 become 3 here, a real change, so the modified mark is set.
    message->SetUsage(0, true);
    EXPECT_TRUE(message->IsModified());
}

// SetFlags(false, true) on the first message and SetFlags(false, false) on the second give the
// copy one modified and one unmodified item, so the check shows the flags travel with the copy.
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
    // CopyFrom replaces the stale entry rather than appending, giving exactly the two source
    // items.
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
    // Item 1 still has the default bits 1; setting bit 1 makes 3, which Equals must see as a
    // difference.
    copy.Item(1)->SetUsage(1, true);
    EXPECT_FALSE(copy.Equals(source));

    TEmailList shorter(5, okFilter);
    shorter.AddNew("one@x.org");
    // A list holding only the first of the source's two addresses must not equal it, so Equals
    // compares counts as well as items.
    EXPECT_FALSE(shorter.Equals(source));

    // Only e-mail definitions carry a subject.
    TPageList pages(5, okFilter);
    TOutMsg* page = pages.AddNew("123");
    page->CopyFrom(*first);
    EXPECT_EQ(page->Subject(), "");
    EXPECT_EQ(page->FormatStr(), "Body <Capcode>");
}

// Bits 2 describe as filter hit off and occurrence hit on. The format string comes on its own line
// after the "Format String: " label, and an empty one gives an empty line. The alarm-owned
// mobile's lines carry no hit lines.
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

// Storage on a database file in the test's home folder.
class OutMsgStore : public testing::Test {
protected:
    // The database is declared before db so it is built first; db binds to the connection it
    // creates.
    test::TTestDatabase database;
    TDataAccess& db = *database.Data;

    // Builds a fresh list for the owner, attaches the database before Load, and returns it.
    template <class TList> std::unique_ptr<TList> Loaded(int ownerId, int ownerKind)
    {
        auto list = std::make_unique<TList>(ownerId, ownerKind);
        list->SetDatabase(&db);
        list->Load();
        return list;
    }
};

TEST_F(OutMsgStore, ListsRoundTripForEveryOwnerKindAndKind)
{
    struct TCase {
        int ownerKind;
        int kind;
        QStringList addresses;
    } cases[] = {
        {okFilter, omkPage, {"1234567", "42", "x'y"}},
        {okFilter, omkSMS, {"+6141234", "0412"}},
        {okFilter, omkEmail, {"b@x.org", "a@x.org"}},
        {okAlarm, omkPage, {"1234567"}},
        {okAlarm, omkSMS, {"0412"}},
        {okAlarm, omkEmail, {"a@x.org"}},
        {okReport, omkEmail, {"report@x.org", "boss@x.org"}},
    };
    // Every case uses owner id 3, so a row in one owner-kind or kind table must never show up in
    // another list.
    const int ownerId = 3; // the same owner id in every table keeps them apart by table only
    for (const auto& c : cases) {
        auto list = [&]() -> std::unique_ptr<TOutMsgList> {
            if (c.kind == omkPage)
                return std::make_unique<TPageList>(ownerId, c.ownerKind);
            if (c.kind == omkSMS)
                return std::make_unique<TSMSList>(ownerId, c.ownerKind);
            return std::make_unique<TEmailList>(ownerId, c.ownerKind);
        }();
        list->SetDatabase(&db);
        int n = 0;
        for (const QString& address : c.addresses) {
            TOutMsg* message = list->AddNew(address);
            // The format string carries CR LF, both quote kinds and a non-ASCII character, and one
            // pager address holds a quote, so these must survive storage.
            message->SetFormatStr(QStringLiteral("Body %1 <Capcode>\r\n'\"✓").arg(++n));
            message->SetSubject(QStringLiteral("Subject %1").arg(n));
            // n % 4 gives usage bits 1, 2 and 3 for the first three messages.
            message->SetUsageBits(n % 4);
        }
        list->SaveAll();
        for (int i = 0; i < list->Count(); ++i)
            EXPECT_FALSE(list->Item(i)->IsNew() || list->Item(i)->IsModified());

        std::unique_ptr<TOutMsgList> loaded;
        if (c.kind == omkPage)
            loaded = Loaded<TPageList>(ownerId, c.ownerKind);
        else if (c.kind == omkSMS)
            loaded = Loaded<TSMSList>(ownerId, c.ownerKind);
        else
            loaded = Loaded<TEmailList>(ownerId, c.ownerKind);
        ASSERT_EQ(loaded->Count(), c.addresses.size()) << c.ownerKind << "/" << c.kind;
        // The order is the database's; each stored definition comes back whole.
        for (int i = 0; i < loaded->Count(); ++i) {
            const TOutMsg* item = loaded->Item(i);
            const auto* saved =
                static_cast<TOutMsg*>(list->FindByIdAndName(ownerId, item->Address()));
            ASSERT_NE(saved, nullptr) << item->Address().toStdString();
            EXPECT_EQ(item->Address(), saved->Address());
            EXPECT_EQ(item->FormatStr(), saved->FormatStr());
            EXPECT_EQ(item->GetUsageBits(), saved->GetUsageBits());
            // Only e-mail stores a subject; other kinds load it empty.
            EXPECT_EQ(item->Subject(), c.kind == omkEmail ? saved->Subject() : "");
            EXPECT_EQ(item->OwnerKind(), c.ownerKind);
            EXPECT_FALSE(item->IsNew() || item->IsModified());
        }
    }
}

TEST_F(OutMsgStore, UpdateDeleteAndEditorCopy)
{
    TEmailList emails(5, okFilter);
    emails.SetDatabase(&db);
    emails.AddNew("one@x.org")->SetFormatStr("first");
    emails.AddNew("two@x.org");
    emails.SaveAll();

    // The editor works on a copy and applies it; the owner's save stores the changes.
    TEmailList editor(5, okFilter);
    editor.SetDatabase(&db);
    editor.CopyFrom(emails);
    editor.Item(0)->SetFormatStr("second");
    editor.Item(0)->SetUsage(1, true);
    editor.AddNew("three@x.org")->SetSubject("new");
    EXPECT_TRUE(editor.DeleteByAddress("TWO@x.org", false));
    emails.CopyFrom(editor);
    emails.SaveAll();

    auto loaded = Loaded<TEmailList>(5, okFilter);
    ASSERT_EQ(loaded->Count(), 2);
    EXPECT_EQ(loaded->GetAddressesText(), "one@x.org, three@x.org");
    EXPECT_EQ(loaded->Item(0)->FormatStr(), "second");
    // Bits start at 1 and SetUsage(1, true) adds 2, giving 3.
    EXPECT_EQ(loaded->Item(0)->GetUsageBits(), 3);
    EXPECT_EQ(loaded->Item(1)->Subject(), "new");

    // A load replaces whatever the list held.
    loaded->Load();
    EXPECT_EQ(loaded->Count(), 2);
    EXPECT_TRUE(Loaded<TEmailList>(5, okAlarm)->IsEmpty());
    EXPECT_TRUE(Loaded<TEmailList>(6, okFilter)->IsEmpty());
}

TEST_F(OutMsgStore, RowsDifferingOnlyInCaseLoadOnce)
{
    // Rows go straight into the table, past the list's duplicate check, to see how Load treats two
    // addresses that differ only in case.
    TOutMsgRow row;
    row.OwnerId = 2;
    row.Address = "Chief@x.org";
    db.InsertOutMsg(row, okFilter, omkEmail);
    row.Address = "chief@X.org";
    try {
        db.InsertOutMsg(row, okFilter, omkEmail);
    } catch (const std::exception&) {
        GTEST_SKIP() << "the table itself refuses addresses that differ only in case";
    }
    auto loaded = Loaded<TEmailList>(2, okFilter);
    EXPECT_EQ(loaded->Count(), 1);
}

TEST_F(OutMsgStore, WithoutDatabaseNothingIsLostSilently)
{
    TEmailList emails(1, okFilter);
    TOutMsg* message = emails.AddNew("a@b.c");
    try {
        emails.SaveAll();
        ADD_FAILURE() << "saved without a database";
    } catch (const EVelNoObject& e) {
        EXPECT_EQ(e.Message(), "Cannot store Email \"a@b.c\" without a database");
    }
    // The failed save leaves the new mark set, so a later save with a database still inserts the
    // row.
    EXPECT_TRUE(message->IsNew()) << "a failed save keeps the object new";
    EXPECT_THROW(emails.DeleteByAddress("a@b.c", false), EVelNoObject);
    EXPECT_EQ(emails.Count(), 1) << "a failed delete keeps the object";
    try {
        emails.Load();
        ADD_FAILURE() << "loaded without a database";
    } catch (const EVelNoObject& e) {
        EXPECT_EQ(e.Message(), "Cannot load Emails without a database");
    }
}

} // namespace
