// The log-in and password dialogs driven through their controls.

#include "ui/loginform.h"

#include "intake/pipelinetest.h"
#include "users/login.h"
#include "users/passwordhash.h"
#include "users/user.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

using namespace tarvex;
using namespace tarvex::test;

namespace {

class LogInFormTest : public TPipelineTest {
protected:
    void SetUp() override
    {
        // The lower iteration count is set before the base SetUp, so any hash made while the
        // system is built uses it. TearDown restores the default so later tests are not affected.
        TPasswordHash::SetIterations(1000);
        TPipelineTest::SetUp();
        MakeSystem();
    }
    void TearDown() override
    {
        TPipelineTest::TearDown();
        TPasswordHash::SetIterations(TPasswordHash::kDefaultIterations);
    }

    static void Type(QWidget& dialog, const char* edit, const QString& text)
    {
        // setText skips key handling, so validators and length limits are not exercised here.
        dialog.findChild<QLineEdit*>(edit)->setText(text);
    }
    static void Click(QWidget& dialog, const char* button)
    {
        // click() emits the button's signals directly, so no widget geometry or mouse event is
        // needed.
        dialog.findChild<QPushButton*>(button)->click();
    }

    // Answers the next modal dialog (the password dialog) when it opens.
    void WhenModalOpens(std::function<void(QWidget&)> answer)
    {
        // The zero-delay timer runs inside the event loop that the coming click starts. PumpUntil
        // keeps it waiting until the modal dialog exists, and if none appears the answer is not
        // called.
        QTimer::singleShot(0, [answer] {
            QWidget* modal = nullptr;
            PumpUntil([&] { return (modal = QApplication::activeModalWidget()) != nullptr; });
            if (modal)
                answer(*modal);
        });
    }

    TVelUser& AddUser(const QString& name, const QString& password)
    {
        TVelUser* user = system->Users().AddNew<TVelUser>(name);
        // The password is given twice as its own confirmation, so it is accepted and then saved.
        user->SetPassword(password, password);
        user->Save();
        return *user;
    }
};

TEST_F(LogInFormTest, ThreeWrongPasswordsCloseTheDialog)
{
    AddUser("operator", "secret");
    TfrmLogIn dialog(system->Login());
    EXPECT_EQ(dialog.windowTitle(), "Tarvex - Login");
    // Log In stays disabled until both the name and the password hold text.
    EXPECT_FALSE(dialog.findChild<QPushButton*>("btnLogIn")->isEnabled());
    dialog.show();
    Type(dialog, "edtUserName", "operator");
    Type(dialog, "edtPassword", "wrong");
    EXPECT_TRUE(dialog.findChild<QPushButton*>("btnLogIn")->isEnabled());
    // The first two failures each show a box counting the trials left, 2 and then 1; the third
    // closes the dialog rejected without a box.
    Click(dialog, "btnLogIn");
    Click(dialog, "btnLogIn");
    EXPECT_TRUE(dialog.isVisible());
    Click(dialog, "btnLogIn");
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    ASSERT_EQ(boxes.Shown().size(), 2u) << "the third failure closes without a message";
    EXPECT_TRUE(boxes.Shown()[0].Text.endsWith("You have 2 more trials"));
    EXPECT_TRUE(boxes.Shown()[1].Text.endsWith("You have 1 more trial"));
    EXPECT_TRUE(boxes.Shown()[0].Text.startsWith("Failed to log into the \"Tarvex\" system."));
}

TEST_F(LogInFormTest, ARightPasswordLogsInAndIsRememberedWhenAsked)
{
    TVelUser& user = AddUser("operator", "secret");
    TfrmLogIn dialog(system->Login());
    dialog.show();
    // The name is typed in another case and still logs the user in; the remembered name keeps the
    // case as typed.
    Type(dialog, "edtUserName", "OPERATOR");
    Type(dialog, "edtPassword", "secret");
    dialog.findChild<QCheckBox*>("chkRemember")->setChecked(true);
    Click(dialog, "btnLogIn");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(system->Login().CurrentUser(), &user);

    const TRememberedLogin remembered = TRememberedLogin::Read();
    EXPECT_TRUE(remembered.DoStore);
    // The remembered login holds the password as typed, because Remember was checked.
    EXPECT_EQ(remembered.Password, "secret");
    TfrmLogIn again(system->Login());
    EXPECT_EQ(again.findChild<QLineEdit*>("edtUserName")->text(), "OPERATOR");
    EXPECT_TRUE(again.findChild<QCheckBox*>("chkRemember")->isChecked());
}

TEST_F(LogInFormTest, TheFirstLogInOfTheAdministratorChangesItsPassword)
{
    // No user is added; the Admin/Admin log-in goes to the built-in administrator.
    TfrmLogIn dialog(system->Login());
    dialog.show();
    Type(dialog, "edtUserName", "Admin");
    Type(dialog, "edtPassword", "Admin");
    bool sawDialog = false;
    WhenModalOpens([&](QWidget& change) {
        sawDialog = true;
        EXPECT_EQ(change.windowTitle(), "Change Password for Admin");
        // On this first change the old password is not asked, so its field stays hidden.
        EXPECT_FALSE(change.findChild<QLineEdit*>("edtOld")->isVisible());
        Type(change, "edtNew", "n3w-secret");
        Type(change, "edtConfirm", "n3w-secret");
        Click(change, "btnSave");
    });
    Click(dialog, "btnLogIn");
    EXPECT_TRUE(sawDialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_NE(system->Login().CurrentUser(), nullptr);
    EXPECT_TRUE(system->Login().CurrentUser()->IsAdmin());
    // The success box is the last one shown.
    EXPECT_EQ(boxes.Shown().back().Text, "Password for \"Admin\" successfully changed");
    EXPECT_TRUE(system->Login().CurrentUser()->CheckPassword("n3w-secret"));
}

TEST_F(LogInFormTest, APasswordChangeWithAWrongOldPasswordEmptiesTheFields)
{
    TVelUser& user = AddUser("operator", "secret");
    // Change mode asks for the old password, so its field is visible, and Save stays disabled
    // until the fields are filled.
    TfrmEditPassword dialog(user, TPasswordRules::TMode::Change, nullptr);
    dialog.show();
    EXPECT_TRUE(dialog.findChild<QLineEdit*>("edtOld")->isVisible());
    EXPECT_FALSE(dialog.findChild<QPushButton*>("btnSave")->isEnabled());
    Type(dialog, "edtOld", "guess");
    Type(dialog, "edtNew", "other");
    Type(dialog, "edtConfirm", "other");
    Click(dialog, "btnSave");
    // After a wrong old password the dialog stays open, the new-password field is emptied, and the
    // stored password is still the old one.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.findChild<QLineEdit*>("edtNew")->text().isEmpty());
    EXPECT_EQ(boxes.Shown().back().Text,
              "Changing Password failed.\r\nOld password not successfully confirmed");
    EXPECT_TRUE(user.CheckPassword("secret"));
}

} // namespace
