// The user editor over the real system: a new user with permissions, the password reset, the
// rules that protect the administrator and the user logged on, the own-account mode, and the
// question before unsaved changes are lost.

#include "support/dialogs.h"
#include "support/screenshots.h"
#include "ui/usereditor.h"
#include "ui/windowtest.h"
#include "users/passwordhash.h"
#include "users/user.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

using namespace tarvex;
using namespace tarvex::test;

namespace {

// The tests drive the editor through its named child widgets and read the stored Member row
// straight from the database file.
class UserEditorTest : public TWindowTest {
protected:
    void SetUp() override
    {
        // A small iteration count makes hashing cheap. It is set before the base SetUp so anything
        // hashed while the system is built uses it too.
        TPasswordHash::SetIterations(1000);
        TWindowTest::SetUp();
    }
    void TearDown() override
    {
        // The default count is restored after the base teardown, so the next test starts as
        // normal.
        TWindowTest::TearDown();
        TPasswordHash::SetIterations(TPasswordHash::kDefaultIterations);
    }

    static void Click(QWidget& editor, const char* button)
    {
        QTest::mouseClick(Child<QPushButton>(editor, button), Qt::LeftButton);
    }
    // The list row index doubles as the permission bit, which the bitmask check below relies on.
    // The check state is set directly instead of clicking the item.
    static void Tick(QWidget& editor, int bit, bool on = true)
    {
        Child<QListWidget>(editor, "lstPermissions")
            ->item(bit)
            ->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    // A new user made in the editor with the permissions given.
    TVelUser* MakeUser(TfrmEditUser& editor, const QString& name, std::initializer_list<int> bits)
    {
        // This goes through New, the name, the permissions and Save. It returns nullptr when the
        // save was refused, because FindUser then finds no such user.
        Click(editor, "btnNew");
        QTest::keyClicks(Child<QLineEdit>(editor, "edtName"), name);
        for (int bit : bits)
            Tick(editor, bit);
        Click(editor, "btnSave");
        return system->Users().FindUser(name);
    }
    // Permission, PagerId and Email of the stored row; empty without a row.
    QStringList Member(const QString& name)
    {
        // The three columns are joined with '|' into one value per row, so a single RawQuery
        // returns them and split turns them back into three strings.
        const QVariantList rows = RawQuery(
            database->Path,
            QStringLiteral("SELECT Permission || '|' || PagerId || '|' || Email FROM Member WHERE "
                           "LoginId = '%1'")
                .arg(name));
        return rows.isEmpty() ? QStringList() : rows.first().toString().split('|');
    }
};

TEST_F(UserEditorTest, ANewUserIsStoredWithItsPermissionsPagerAndEmail)
{
    // true opens the editor over all users, the same mode acSetUser opens (checked in
    // TheMainWindowOpensBothModes). It starts on the logged-on user with nothing to save, so Save
    // is disabled.
    TfrmEditUser editor(*system, true);
    EXPECT_EQ(editor.ShownUser(), system->Login().CurrentUser());
    EXPECT_FALSE(Child<QPushButton>(editor, "btnSave")->isEnabled());
    Click(editor, "btnNew");
    EXPECT_TRUE(editor.IsNewUser());
    EXPECT_FALSE(Child<QPushButton>(editor, "btnPassword")->isEnabled());
    EXPECT_TRUE(Child<QPushButton>(editor, "btnSave")->isEnabled());
    QTest::keyClicks(Child<QLineEdit>(editor, "edtName"), "alice");
    QTest::keyClicks(Child<QLineEdit>(editor, "edtEmail"), "alice@example.com");
    // The pager field lets only digits through, so "12x3-4" becomes "1234".
    QTest::keyClicks(Child<QLineEdit>(editor, "edtPager"), "12x3-4"); // only digits get in
    EXPECT_EQ(Child<QLineEdit>(editor, "edtPager")->text(), "1234");
    Tick(editor, PermEditFilters);
    Tick(editor, PermCreateReports);
    Click(editor, "btnSave");
    ASSERT_TRUE(boxes.Shown().empty()) << boxes.Shown().front().Text.toStdString();

    TVelUser* alice = system->Users().FindUser("alice");
    ASSERT_NE(alice, nullptr);
    EXPECT_EQ(editor.ShownUser(), alice);
    EXPECT_EQ(Child<QComboBox>(editor, "cboUsers")->currentText(), "alice");
    const QStringList row = Member("alice");
    ASSERT_EQ(row.size(), 3);
    // Each ticked permission adds its bit to the stored value, so two ticks give (1 << a) | (1 <<
    // b).
    EXPECT_EQ(row[0].toInt(), (1 << PermEditFilters) | (1 << PermCreateReports));
    EXPECT_EQ(row[1].toInt(), 1234);
    EXPECT_EQ(row[2], "alice@example.com");
    EXPECT_TRUE(alice->CheckPassword("alice")); // the first password is the name
    EXPECT_FALSE(editor.IsPending());

    // A name in use is refused with the duplicate text and nothing is added.
    const int users = system->Users().Count();
    // The existing name is given in different letters, so the duplicate check ignores case. The
    // editor stays in new-user mode so the name can be corrected.
    Click(editor, "btnNew");
    QTest::keyClicks(Child<QLineEdit>(editor, "edtName"), "ALICE");
    Click(editor, "btnSave");
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].Text, "User with the name \"ALICE\" already exists");
    EXPECT_EQ(system->Users().Count(), users);
    EXPECT_TRUE(editor.IsNewUser());
}

TEST_F(UserEditorTest, APasswordResetStoresTheNewPassword)
{
    TfrmEditUser editor(*system, true);
    TVelUser* bob = MakeUser(editor, "bob", {PermSetGrid});
    ASSERT_NE(bob, nullptr);
    // The password dialog is modal, so Click blocks inside its event loop. singleShot(0) queues
    // this lambda to run within that loop, where it fills in the dialog and saves. edtOld is
    // hidden because this is a reset, not a change of one's own password.
    QTimer::singleShot(0, [] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->objectName(), "TfrmEditPassword");
        EXPECT_FALSE(dialog->findChild<QLineEdit*>("edtOld")->isVisible());
        QTest::keyClicks(dialog->findChild<QLineEdit*>("edtNew"), "Blue-Heron-7");
        QTest::keyClicks(dialog->findChild<QLineEdit*>("edtConfirm"), "Blue-Heron-7");
        QTest::mouseClick(dialog->findChild<QPushButton*>("btnSave"), Qt::LeftButton);
    });
    Click(editor, "btnPassword");
    ASSERT_FALSE(boxes.Shown().empty());
    EXPECT_EQ(boxes.Shown().back().Text, "Password for \"bob\" successfully changed");
    // The stored digest is the new password's.
    const auto reloaded = std::make_unique<TVelUsers>(&system->DataAccess());
    reloaded->Load({});
    ASSERT_NE(reloaded->FindUser("bob"), nullptr);
    EXPECT_TRUE(reloaded->FindUser("bob")->CheckPassword("Blue-Heron-7"));
    EXPECT_FALSE(reloaded->FindUser("bob")->CheckPassword("bob"));
}

TEST_F(UserEditorTest, TheAdministratorAndTheUserLoggedOnAreProtected)
{
    TfrmEditUser editor(*system, true);
    TVelUser* admin = system->Login().CurrentUser();
    ASSERT_TRUE(admin->IsAdmin());
    // The administrator's permissions cannot be changed here.
    EXPECT_FALSE(Child<QListWidget>(editor, "lstPermissions")->isEnabled());
    // The logged-on user is refused first, and as a Warning, before any confirmation is asked.
    Click(editor, "btnDelete");
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].Kind, TBoxKind::Warning);
    EXPECT_EQ(boxes.Shown()[0].Text, "User currently logged on cannot be deleted");

    // Logged on as another user who may edit users, the administrator still cannot go.
    TVelUser* carol = MakeUser(editor, "carol", {PermEditUsers});
    ASSERT_NE(carol, nullptr);
    // The first login with the name as the password returns MustChangePassword. CompleteLogin then
    // sets the new password, which makes carol the current user.
    ASSERT_EQ(system->Login().CheckLogin("carol", "carol"), TLoginResult::MustChangePassword);
    system->Login().CompleteLogin("Green-Finch-3", "Green-Finch-3");
    ASSERT_EQ(system->Login().CurrentUser(), carol);
    boxes.ClearShown();
    // ChooseUser takes an index into the user list, so the administrator's index is looked up.
    editor.ChooseUser(system->Users().IndexOf(admin));
    ASSERT_EQ(editor.ShownUser(), admin);
    Click(editor, "btnDelete");
    ASSERT_EQ(boxes.Shown().size(), 1u);
    // With someone else logged on, the administrator is refused by its own rule and message.
    EXPECT_EQ(boxes.Shown()[0].Text, "Administrator account cannot be removed from the system");
    EXPECT_NE(system->Users().FindUser("Admin"), nullptr);
}

TEST_F(UserEditorTest, DeletingAUserAsksFirst)
{
    TfrmEditUser editor(*system, true);
    ASSERT_NE(MakeUser(editor, "dave", {}), nullptr);
    // QueueAnswer sets the reply to the next question box. No keeps the user both in memory and in
    // the Member table.
    boxes.QueueAnswer(TBoxAnswer::No);
    Click(editor, "btnDelete");
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].Kind, TBoxKind::Delete);
    EXPECT_EQ(boxes.Shown()[0].Text,
              "User \"dave\" will be removed permanently.\r\nDelete anyway?");
    EXPECT_NE(system->Users().FindUser("dave"), nullptr);
    EXPECT_EQ(Member("dave").size(), 3);

    // Yes removes the user from the list and its row from the table.
    boxes.QueueAnswer(TBoxAnswer::Yes);
    Click(editor, "btnDelete");
    EXPECT_EQ(system->Users().FindUser("dave"), nullptr);
    EXPECT_TRUE(Member("dave").isEmpty());
    EXPECT_EQ(editor.ShownUser(), nullptr); // the list has no selection then
    EXPECT_EQ(Child<QComboBox>(editor, "cboUsers")->currentIndex(), -1);
}

TEST_F(UserEditorTest, OwnAccountModeChangesOnlyEmailAndPager)
{
    TVelUser* admin = system->Login().CurrentUser();
    const int permissions = admin->Permission();
    // false opens the own-account mode, which is fixed on the logged-on user.
    TfrmEditUser editor(*system, false);
    EXPECT_EQ(editor.ShownUser(), admin);
    for (const char* name : {"cboUsers", "btnNew", "btnDelete", "btnPassword"})
        EXPECT_FALSE(Child<QWidget>(editor, name)->isEnabled()) << name;
    EXPECT_FALSE(Child<QListWidget>(editor, "lstPermissions")->isEnabled());
    QTest::keyClicks(Child<QLineEdit>(editor, "edtEmail"), "ops@example.org");
    // The saved permissions are compared with the value taken before opening, showing that this
    // save path leaves them alone.
    Click(editor, "btnSave");
    EXPECT_EQ(admin->Email(), "ops@example.org");
    EXPECT_EQ(admin->Permission(), permissions);
    EXPECT_EQ(Member("Admin")[2], "ops@example.org");
}

TEST_F(UserEditorTest, AnInvalidEmailIsRefusedAndTheOldOneKept)
{
    TfrmEditUser editor(*system, true);
    TVelUser* erin = MakeUser(editor, "erin", {});
    ASSERT_NE(erin, nullptr);
    // erin was made with no email, so the typed text is the whole address.
    QTest::keyClicks(Child<QLineEdit>(editor, "edtEmail"), "not-an-address");
    Click(editor, "btnSave");
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].Text, "\"not-an-address\" is not a valid email address");
    // The refused save changes nothing, either in memory or in the stored row.
    EXPECT_EQ(erin->Email(), "");
    EXPECT_EQ(Member("erin")[2], "");
}

TEST_F(UserEditorTest, LeavingWithUnsavedChangesAsksFirst)
{
    TfrmEditUser editor(*system, true);
    TVelUser* frank = MakeUser(editor, "frank", {});
    ASSERT_NE(frank, nullptr);
    // This counts finished emissions, telling whether the dialog actually closed.
    int finished = 0;
    QObject::connect(&editor, &QDialog::finished, [&] { ++finished; });
    // Ticking a permission is enough to leave an unsaved change.
    Tick(editor, PermRunDemo);
    ASSERT_TRUE(editor.IsPending());

    // Cancel on the save question keeps the dialog open with the edits.
    boxes.QueueAnswer(TBoxAnswer::Cancel);
    Click(editor, "btnClose");
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].Text, "Do you want to save the changes to user \"frank\"?");
    EXPECT_EQ(finished, 0);

    // Switching to another user asks too; Stay keeps the edits.
    boxes.QueueAnswer(TBoxAnswer::Cancel);
    editor.ChooseUser(0);
    EXPECT_EQ(editor.ShownUser(), frank);
    EXPECT_TRUE(editor.IsPending());

    // No throws the edits away and closes. The ticked permission never reaches the user or the
    // stored row, which stays 0.
    boxes.QueueAnswer(TBoxAnswer::No);
    Click(editor, "btnClose");
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(frank->HasPermission(PermRunDemo));
    EXPECT_EQ(Member("frank")[0].toInt(), 0);
}

TEST_F(UserEditorTest, TheMainWindowOpensBothModes)
{
    for (const char* action : {"acSetUser", "acSetAccount"}) {
        SCOPED_TRACE(action);
        bool seen = false;
        // Each action opens the editor modally, so Trigger blocks. This lambda runs inside that
        // modal loop, records that the dialog appeared, checks its mode and rejects it so Trigger
        // returns.
        QTimer::singleShot(0, [&] {
            auto* editor = qobject_cast<TfrmEditUser*>(QApplication::activeModalWidget());
            ASSERT_NE(editor, nullptr);
            seen = true;
            EXPECT_EQ(editor->AllUsers(), QString(action) == "acSetUser");
            editor->reject();
        });
        Trigger(action);
        EXPECT_TRUE(seen);
    }
}

TEST_F(UserEditorTest, DISABLED_ScreenshotUserEditor)
{
    TfrmEditUser editor(*system, true);
    // grace gets three permissions and an email, so the captured editor shows ticks and filled
    // fields.
    MakeUser(editor, "grace", {PermEditFilters, PermCreateReports, PermRunDemo});
    QTest::keyClicks(Child<QLineEdit>(editor, "edtEmail"), "grace@example.com");
    SaveScreenshot(editor, "user-editor");
}

} // namespace
