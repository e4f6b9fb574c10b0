// The recipients page of the editors: address checks, edits kept in the panel until the owner
// applies them, the stored rows following the owner's save, tag insertion and the preview.

#include "core/messageboxes.h"
#include "filtering/filter.h"
#include "store/dataaccess.h"
#include "support/dialogs.h"
#include "support/testdatabase.h"
#include "ui/recipientspanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace tarvex {
namespace {

// Each test gets a test database, a saved text filter in it and an empty panel; the panel edits
// its own copy until Apply.
class RecipientsPanelTest : public testing::Test {
protected:
    void SetUp() override
    {
        InstallMessageBoxes(&boxes);
        TWriteLock lock(filters);
        // StoredEmails reads rows for OwnerId 1, so the tests rely on this filter being the first
        // one added to a fresh database.
        filter = filters.AddNew(filters.NextFreeId(), ftText);
        filter->SetName("Fire");
        filter->SetSearchText("fire");
        // Saved here, so the filter exists in the database before any recipient rows are written
        // for it.
        filter->Save();
    }
    void TearDown() override { InstallMessageBoxes(nullptr); }

    // Setup comes before Load; the kind chosen here decides which address check AddRecipient uses.
    void Open(int kind, TOutMsgList& list)
    {
        panel.Setup(kind, okFilter, [this](const QString& word) {
            return std::make_unique<TSampleHit>(*filter, word);
        });
        panel.Load(list);
    }
    template <class T> T* Child(const char* name) const { return test::Child<T>(panel, name); }
    // What the database holds for the filter: address and format, in address order.
    QStringList StoredEmails()
    {
        QStringList rows;
        for (const QVariant& row :
             test::RawQuery(db.Path, "SELECT VelEmail || '|' || FormatStr FROM EmailFilter "
                                     "WHERE OwnerId = 1 ORDER BY VelEmail"))
            rows << row.toString();
        return rows;
    }
    // Apply copies the panel's edits into the owner's list and Save then writes them, so the
    // database changes only at this point.
    void ApplyAndSave()
    {
        TWriteLock lock(filters);
        panel.Apply(filter->EmailList());
        filter->Save();
    }

    TRecordingMessageBoxes boxes;
    test::TTestDatabase db;
    // Declared after db, so it is built after the database it is given.
    TVelFilters filters{db.Data.get()};
    TVelFilter* filter = nullptr;
    TRecipientsPanel panel;
};

struct TAddressCase {
    int Kind;
    const char* Address;
    // *Error == 0 in the test is the check for this empty string.
    const char* Error; // empty: accepted
};

TEST_F(RecipientsPanelTest, NewAddressesAreCheckedAndRefusedWithTheReason)
{
    const TAddressCase cases[] = {
        {omkEmail, "ops.example.org", "\"ops.example.org\" is not properly formated email address"},
        {omkEmail, "ops@example", "\"ops@example\" is not properly formated email address"},
        {omkEmail, "ops@example.org", ""},
        {omkEmail, "OPS@example.org", "Email with the address \"OPS@example.org\" already exists"},
        {omkSMS, "+1", "\"+1\" is not properly formated mobile phone number"},
        {omkSMS, "04 12", "\"04 12\" is not properly formated mobile phone number"},
        {omkSMS, "+4412", ""},
        {omkPage, "1234567", ""},
        {omkPage, "", "Could not create Pager without Pager id"},
    };
    for (const TAddressCase& c : cases) {
        SCOPED_TRACE(c.Address);
        TOutMsgList& list = c.Kind == omkEmail ? static_cast<TOutMsgList&>(filter->EmailList())
                            : c.Kind == omkSMS ? static_cast<TOutMsgList&>(filter->SMSList())
                                               : static_cast<TOutMsgList&>(filter->PageList());
        // The panel is reopened only when the kind changes, so addresses accepted earlier stay in
        // it for the duplicate cases.
        if (panel.Kind() != c.Kind)
            Open(c.Kind, list);
        boxes.ClearShown();
        // Counting before the add shows that a refused address leaves the list unchanged, and an
        // accepted one adds exactly one.
        const int before = panel.Recipients().Count();
        const bool accepted = panel.AddRecipient(QString::fromLatin1(c.Address));
        EXPECT_EQ(accepted, *c.Error == 0);
        EXPECT_EQ(panel.Recipients().Count(), before + (accepted ? 1 : 0));
        if (*c.Error) {
            ASSERT_EQ(boxes.Shown().size(), 1u);
            EXPECT_EQ(boxes.Shown()[0].Kind, TBoxKind::Error);
            EXPECT_EQ(boxes.Shown()[0].Text, QString::fromLatin1(c.Error));
        } else {
            EXPECT_TRUE(boxes.Shown().empty());
        }
    }
    // The accepted addresses went only into the panel's copy; the filter's own list is still
    // empty.
    EXPECT_TRUE(filter->EmailList().IsEmpty()) << "nothing reaches the owner before Apply";
}

TEST_F(RecipientsPanelTest, EditsReachTheOwnerAndTheDatabaseOnlyThroughApply)
{
    filter->EmailList().AddNew("keep@x.org")->SetFormatStr("old");
    filter->EmailList().AddNew("drop@x.org")->SetFormatStr("gone");
    filter->Save();
    Open(omkEmail, filter->EmailList());
    EXPECT_FALSE(panel.HasChanges());

    panel.SelectRecipient(0);
    auto* format = Child<QPlainTextEdit>("txtFormat");
    format->selectAll();
    QTest::keyClicks(format, "Ch <Channel No>");
    Child<QCheckBox>("chkOccurrenceHit")->click();
    panel.SelectRecipient(1);
    // Queued before the click, because the delete asks for confirmation and the recorder answers
    // from its queue.
    boxes.QueueAnswer(TBoxAnswer::Yes);
    Child<QPushButton>("btnDelete")->click();
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].Kind, TBoxKind::Delete);
    EXPECT_EQ(boxes.Shown()[0].Text,
              "Email \"drop@x.org\" will be removed permanently.\r\nDelete anyway?");
    ASSERT_TRUE(panel.AddRecipient("new@x.org"));
    EXPECT_TRUE(panel.HasChanges());

    // A cancelled editor leaves everything as it was.
    EXPECT_EQ(filter->EmailList().GetAddressesText(), "keep@x.org, drop@x.org");
    EXPECT_EQ(StoredEmails(), (QStringList{"drop@x.org|gone", "keep@x.org|old"}));

    ApplyAndSave();
    EXPECT_EQ(StoredEmails(), (QStringList{"keep@x.org|Ch <Channel No>", "new@x.org|"}));
    // A separate list read back from the database shows that the usage bits, 3 after one click,
    // were stored as well.
    TEmailList loaded(filter->Id(), okFilter);
    loaded.SetDatabase(db.Data.get());
    loaded.Load();
    ASSERT_EQ(loaded.Count(), 2);
    EXPECT_EQ(loaded.Item(0)->GetUsageBits(), 3);
}

TEST_F(RecipientsPanelTest, ADeclinedDeleteKeepsTheRecipient)
{
    filter->EmailList().AddNew("keep@x.org");
    Open(omkEmail, filter->EmailList());
    boxes.QueueAnswer(TBoxAnswer::No);
    // Answering No makes DeleteRecipient return false, with the row kept and no change recorded.
    EXPECT_FALSE(panel.DeleteRecipient());
    EXPECT_EQ(panel.Recipients().Count(), 1);
    EXPECT_FALSE(panel.HasChanges());
}

TEST_F(RecipientsPanelTest, AChangedOrReAddedAddressReplacesItsStoredRow)
{
    filter->EmailList().AddNew("one@x.org")->SetFormatStr("first");
    filter->EmailList().AddNew("two@x.org")->SetFormatStr("second");
    filter->Save();
    Open(omkEmail, filter->EmailList());

    panel.SelectRecipient(0);
    // A change of letter case alone is accepted, since the selected entry is not compared with
    // itself.
    ASSERT_TRUE(panel.ChangeAddress("One@X.org")); // letter case alone is a change too
    EXPECT_FALSE(panel.ChangeAddress("two@X.org"));
    EXPECT_EQ(boxes.Shown().back().Text, "Email with the address \"two@X.org\" already exists");
    panel.SelectRecipient(1);
    boxes.QueueAnswer(TBoxAnswer::Yes);
    ASSERT_TRUE(panel.DeleteRecipient());
    ASSERT_TRUE(panel.AddRecipient("two@x.org"));
    EXPECT_EQ(panel.Recipients().GetAddressesText(), "One@X.org, two@x.org");

    ApplyAndSave();
    EXPECT_EQ(StoredEmails(), (QStringList{"One@X.org|first", "two@x.org|"}));
}

TEST_F(RecipientsPanelTest, TagsGoInAtTheCursorAndThePreviewExpandsTheSampleHit)
{
    filter->EmailList().AddNew("ops@x.org");
    Open(omkEmail, filter->EmailList());
    auto* tags = Child<QComboBox>("cmbTags");
    ASSERT_EQ(tags->count(), 19);
    auto* subject = Child<QLineEdit>("edtSubject");
    auto* format = Child<QPlainTextEdit>("txtFormat");
    // Insert Tag writes into whichever of subject or format last had focus, at its cursor, after
    // the text typed there.
    subject->setFocus();
    QTest::keyClicks(subject, "Hit ");
    tags->setCurrentText("Filter Name");
    Child<QPushButton>("btnInsertTag")->click();
    format->setFocus();
    QTest::keyClicks(format, "Code ");
    tags->setCurrentText("Capcode");
    Child<QPushButton>("btnInsertTag")->click();
    QTest::keyClicks(format, ": ");
    tags->setCurrentText("Message Text");
    Child<QPushButton>("btnInsertTag")->click();
    // The edits went straight into the panel's copy of the recipient, before any Apply.
    EXPECT_EQ(panel.Recipients().Item(0)->Subject(), "Hit <Filter Name>");
    EXPECT_EQ(panel.Recipients().Item(0)->FormatStr(), "Code <Capcode>: <Message Text>");

    Child<QPushButton>("btnTest")->click();
    ASSERT_NE(panel.TestWindow(), nullptr);
    EXPECT_EQ(panel.TestWindow()->windowTitle(), "Tarvex - Filter Email Format");
    EXPECT_EQ(panel.TestWindow()->Subject(), "Hit Fire");
    // The preview expands "<Filter Name>" to "Fire" and "<Capcode>" to 1234567 from the sample
    // hit.
    EXPECT_EQ(panel.TestWindow()->Text(), "Code 1234567: Email test message for \"Fire\" filter");
}

TEST_F(RecipientsPanelTest, OnlyFilterRecipientsChooseTheirHitsAndOnlyEmailsHaveASubject)
{
    struct TCase {
        int Kind;
        int OwnerKind;
        bool Usage;
        bool Subject;
    } const cases[] = {{omkEmail, okFilter, true, true},
                       {omkPage, okFilter, true, false},
                       {omkSMS, okAlarm, false, false},
                       {omkEmail, okReport, false, true}};
    // Shown first so isVisible reflects the Setup below; each Setup is passed an empty factory, so
    // Test stays disabled in every case.
    panel.show();
    for (const TCase& c : cases) {
        panel.Setup(c.Kind, c.OwnerKind, {});
        EXPECT_EQ(Child<QCheckBox>("chkFilterHit")->isVisible(), c.Usage);
        EXPECT_EQ(Child<QCheckBox>("chkOccurrenceHit")->isVisible(), c.Usage);
        EXPECT_EQ(Child<QLineEdit>("edtSubject")->isVisible(), c.Subject);
        EXPECT_FALSE(Child<QPushButton>("btnTest")->isEnabled());
    }
}

} // namespace
} // namespace tarvex
