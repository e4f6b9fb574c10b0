// Logging on against a real database file: the seeded administrator's first log-in, upgrades of
// stored MD5 digests, refusals, the start without log-in, the remembered log-in, the rules of
// the log-in, password and user dialogs, and that no password ever leaks into a text.

#include "core/exceptions.h"
#include "core/textutils.h"
#include "store/dataaccess.h"
#include "support/testusers.h"
#include "users/credentials.h"
#include "users/login.h"
#include "users/passwordhash.h"
#include "users/user.h"
#include "users/usereditrules.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>

using namespace tarvex;
using tarvex::test::RawQuery;

namespace {

// Upgraded rows begin with this prefix, followed by the iteration count and another '$'.
const QString kSalted = QStringLiteral("pbkdf2-sha256$");

class Login : public test::TUsersTest {
protected:
    // Built from the base fixture's Users, which exists first because base members are initialised
    // before derived ones.
    TVelLogin Session{Users};

    // With an empty password SetPassword is skipped, so the user keeps what a new user starts
    // with; Save writes the row either way.
    TVelUser* AddUser(const QString& name, const QString& password)
    {
        TVelUser* user = Users.AddNewUser(name);
        if (!password.isEmpty())
            user->SetPassword(password, password);
        user->Save();
        return user;
    }
};

TEST_F(Login, SeededAdministratorMustReplaceItsFirstPassword)
{
    // The seeded administrator is the first user; CancelPending clears any pending state before
    // the checks below.
    Session.SelectFirstUser();
    TVelUser* admin = Users.FindUser(QStringLiteral("Admin"));
    ASSERT_EQ(Session.CurrentUser(), admin);
    Session.CancelPending();

    TVelUser* other = AddUser(QStringLiteral("other"), QStringLiteral("Other-Pass-1"));
    ASSERT_EQ(Session.CheckLogin(QStringLiteral("other"), QStringLiteral("Other-Pass-1")),
              TLoginResult::Accepted);

    // The name matches ignoring case, and the seeded password still has to be replaced, so no
    // log-on happens yet.
    EXPECT_EQ(Session.CheckLogin(QStringLiteral("admin"), QStringLiteral("Admin")),
              TLoginResult::MustChangePassword);
    EXPECT_EQ(Session.CurrentUser(), other) << "not logged on before the change";
    EXPECT_EQ(Session.PendingUser(), admin);
    EXPECT_TRUE(StoredPasswd(QStringLiteral("Admin")).startsWith(kSalted))
        << "the MD5 row is upgraded at the successful check";

    // The first password equals the name ignoring case, and the second pair differs; both throw,
    // and the previous user stays current.
    EXPECT_THROW(Session.CompleteLogin(QStringLiteral("admin"), QStringLiteral("admin")),
                 EVelLoginData);
    EXPECT_THROW(Session.CompleteLogin(QStringLiteral("New-1"), QStringLiteral("New-2")),
                 EVelLoginData);
    EXPECT_EQ(Session.CurrentUser(), other);
    // Only a valid pair moves the pending user to current and clears the pending slot.
    Session.CompleteLogin(QStringLiteral("Strong-Admin-9"), QStringLiteral("Strong-Admin-9"));
    EXPECT_EQ(Session.CurrentUser(), admin);
    EXPECT_EQ(Session.PendingUser(), nullptr);

    // A fresh load from the file shows the new password was saved and the seed password no longer
    // works.
    auto reloaded = Reloaded();
    TVelLogin next(*reloaded);
    EXPECT_EQ(next.CheckLogin(QStringLiteral("Admin"), QStringLiteral("Admin")),
              TLoginResult::Refused);
    EXPECT_EQ(next.CheckLogin(QStringLiteral("ADMIN"), QStringLiteral("Strong-Admin-9")),
              TLoginResult::Accepted);
    EXPECT_EQ(next.CurrentUser(), reloaded->FindUser(QStringLiteral("Admin")));
}

TEST_F(Login, CancelledChangeLeavesThePreviousUser)
{
    TVelUser* other = AddUser(QStringLiteral("other"), QStringLiteral("Other-Pass-1"));
    Session.CheckLogin(QStringLiteral("other"), QStringLiteral("Other-Pass-1"));
    ASSERT_EQ(Session.CheckLogin(QStringLiteral("Admin"), QStringLiteral("Admin")),
              TLoginResult::MustChangePassword);
    // After cancelling nothing is pending, so CompleteLogin must throw rather than log anyone on.
    Session.CancelPending();
    EXPECT_EQ(Session.CurrentUser(), other);
    EXPECT_THROW(Session.CompleteLogin(QStringLiteral("x-1"), QStringLiteral("x-1")),
                 EVelException);
}

TEST_F(Login, Md5RowIsUpgradedAtLogInAndStillLogsInAfterwards)
{
    // An upper-case stored digest still matches: its hex digits compare ignoring case.
    AddMd5Row(QStringLiteral("Mary"), Md5Hex(QStringLiteral("Secret-1")).toUpper());
    auto users = Reloaded();
    TVelLogin session(*users);

    // The password comparison is case-sensitive, and a refusal must not touch the stored digest.
    EXPECT_EQ(session.CheckLogin(QStringLiteral("mary"), QStringLiteral("secret-1")),
              TLoginResult::Refused);
    EXPECT_TRUE(TPasswordHash::IsLegacyDigest(StoredPasswd(QStringLiteral("Mary"))))
        << "a refused log-in changes nothing";

    EXPECT_EQ(session.CheckLogin(QStringLiteral("MARY"), QStringLiteral("Secret-1")),
              TLoginResult::Accepted);
    const QString upgraded = StoredPasswd(QStringLiteral("Mary"));
    EXPECT_TRUE(upgraded.startsWith(kSalted + QString::number(test::kTestIterations) + '$'))
        << qPrintable(upgraded);
    // The upgraded row is saved straight away, so the user is not left marked as modified.
    EXPECT_FALSE(users->FindUser(QStringLiteral("Mary"))->IsModified());

    auto again = Reloaded();
    TVelLogin next(*again);
    EXPECT_EQ(next.CheckLogin(QStringLiteral("Mary"), QStringLiteral("Secret-1")),
              TLoginResult::Accepted);
    // Logging on again at the same work factor must not rehash; a new salt would change the stored
    // text.
    EXPECT_EQ(StoredPasswd(QStringLiteral("Mary")), upgraded) << "a strong digest stays";

    // A higher work factor upgrades the salted digest too.
    TPasswordHash::SetIterations(test::kTestIterations * 2);
    EXPECT_EQ(next.CheckLogin(QStringLiteral("Mary"), QStringLiteral("Secret-1")),
              TLoginResult::Accepted);
    EXPECT_TRUE(StoredPasswd(QStringLiteral("Mary"))
                    .startsWith(kSalted + QString::number(test::kTestIterations * 2) + '$'));
}

TEST_F(Login, UpgradeThatCannotBeSavedKeepsTheLogInAndTheOldDigest)
{
    AddMd5Row(QStringLiteral("Mary"), Md5Hex(QStringLiteral("Secret-1")));
    auto users = Reloaded();
    // The trigger aborts every UPDATE on Member, so the upgrade write fails while reads still
    // work.
    RawQuery(Database.Path, QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON Member "
                                           "BEGIN SELECT RAISE(ABORT, 'read only'); END;"));
    TVelLogin session(*users);
    EXPECT_EQ(session.CheckLogin(QStringLiteral("Mary"), QStringLiteral("Secret-1")),
              TLoginResult::Accepted);
    TVelUser* mary = users->FindUser(QStringLiteral("Mary"));
    // The in-memory user keeps the MD5 hex as well, so memory and row agree and the next log-in
    // uses the old digest again.
    EXPECT_EQ(mary->Passwd(), Md5Hex(QStringLiteral("Secret-1")));
    EXPECT_EQ(StoredPasswd(QStringLiteral("Mary")), Md5Hex(QStringLiteral("Secret-1")));
    EXPECT_EQ(session.CheckLogin(QStringLiteral("Mary"), QStringLiteral("Secret-1")),
              TLoginResult::Accepted);
}

TEST_F(Login, RefusalsLeaveTheCurrentUser)
{
    TVelUser* bob = AddUser(QStringLiteral("Bob"), QStringLiteral("Hunter-22"));
    TVelUser* ghost = Users.AddNewUser(QStringLiteral("ghost"));
    // A user with no row has an empty digest; neither an empty password nor the name may log it
    // on.
    ghost->Load(); // no row: empty digest
    ASSERT_EQ(Session.CheckLogin(QStringLiteral("bob"), QStringLiteral("Hunter-22")),
              TLoginResult::Accepted);
    struct TCase {
        const char* name;
        const char* password;
    } refused[] = {
        {"Bob", "hunter-22"},
        {"Bob", "HUNTER-22"},
        {"Bob", "Hunter-22 "},
        {"Bob", ""},
        {"Bob ", "Hunter-22"},
        {"Robert", "Hunter-22"},
        {"", ""},
        {"ghost", ""},
        {"ghost", "ghost"},
    };
    // Every refusal must leave the logged-on user current and nothing pending.
    for (const auto& c : refused) {
        EXPECT_EQ(Session.CheckLogin(QLatin1String(c.name), QLatin1String(c.password)),
                  TLoginResult::Refused)
            << c.name << "/" << c.password;
        EXPECT_EQ(Session.CurrentUser(), bob);
        EXPECT_EQ(Session.PendingUser(), nullptr);
    }
}

TEST_F(Login, NewUserLogsInWithItsNameAndMustChangeIt)
{
    AddUser(QStringLiteral("Carol Ann"), QString());
    // The name is matched ignoring case, but as a first password it must be typed exactly as it
    // was set.
    EXPECT_EQ(Session.CheckLogin(QStringLiteral("CAROL ANN"), QStringLiteral("Carol Ann")),
              TLoginResult::MustChangePassword);
    EXPECT_EQ(Session.CheckLogin(QStringLiteral("carol ann"), QStringLiteral("carol ann")),
              TLoginResult::Refused)
        << "the name as password still has its letters as set";
}

TEST_F(Login, AdministratorWithoutLogIn)
{
    AddUser(QStringLiteral("bob"), QStringLiteral("Hunter-22"));
    Session.CheckLogin(QStringLiteral("bob"), QStringLiteral("Hunter-22"));
    // Switching to the administrator works whoever is logged on.
    EXPECT_TRUE(Session.LoginAsAdmin());
    EXPECT_EQ(Session.CurrentUser(), Users.FindUser(QStringLiteral("Admin")));

    RawQuery(Database.Path, QStringLiteral("DELETE FROM Member WHERE LoginId='Admin';"));
    auto users = Reloaded();
    TVelLogin session(*users);
    session.SelectFirstUser();
    // Without an administrator row it returns false and leaves the first user current.
    EXPECT_FALSE(session.LoginAsAdmin());
    EXPECT_EQ(session.CurrentUser(), users->FindUser(QStringLiteral("bob")));
}

TEST_F(Login, RepairSwitchAndAuthentication)
{
    const QString program = QStringLiteral("/usr/bin/tarvex");
    struct TCase {
        QStringList arguments;
        bool authentication;
        bool required;
    } cases[] = {
        {{program}, true, true},
        {{program}, false, false},
        {{program, QStringLiteral("zq_sys_rescue")}, true, false},
        {{program, QStringLiteral("ZQ_SYS_RESCUE")}, true, true},
        {{program, QStringLiteral("zq_sys_rescue ")}, true, true},
        {{program, QStringLiteral("-x"), QStringLiteral("zq_sys_rescue")}, true, true},
        {{}, true, true},
    };
    // Only an exact lower-case switch as the first argument skips log-in, and only while
    // authentication is on; with authentication off log-in is never required here.
    for (const auto& c : cases) {
        EXPECT_EQ(LoginRequired(c.arguments, c.authentication), c.required)
            << qPrintable(c.arguments.join(' '));
    }

    // The one-argument form reads the MainForm Authentication setting, which is true when unset.
    EXPECT_TRUE(LoginRequired({program})) << "log-in is on by default";
    TDataAccess::WriteBool(QStringLiteral("MainForm"), QStringLiteral("Authentication"), false);
    EXPECT_FALSE(LoginRequired({program}));
    TDataAccess::WriteBool(QStringLiteral("MainForm"), QStringLiteral("Authentication"), true);
    EXPECT_TRUE(LoginRequired({program}));
    EXPECT_FALSE(LoginRequired({program, QStringLiteral("zq_sys_rescue")}));
}

TEST_F(Login, PermissionsOpenActions)
{
    TVelUser* bob = AddUser(QStringLiteral("bob smith"), QStringLiteral("Hunter-22"));
    // Permissions form a bit mask, with one bit per Perm constant.
    bob->SetPermission((1 << PermHardwareSetup) | (1 << PermEditFilters));
    EXPECT_FALSE(Session.IsActionEnabled(PermEditFilters, 0)) << "no one logged on";
    Session.CheckLogin(QStringLiteral("bob smith"), QStringLiteral("Hunter-22"));
    // Each word of the name starts with a capital: "bob smith" gives "Bob Smith".
    EXPECT_EQ(Session.LogOffCaption(), QStringLiteral("&Log Off Bob Smith..."));
    EXPECT_TRUE(Session.IsActionEnabled(PermEditFilters, 1));
    EXPECT_TRUE(Session.IsActionEnabled(PermHardwareSetup, 0));
    EXPECT_FALSE(Session.IsActionEnabled(PermHardwareSetup, 1)) << "only while stopped";
    EXPECT_FALSE(Session.IsActionEnabled(PermHardwareSetup, 2));
    EXPECT_FALSE(Session.IsActionEnabled(PermSetupSystem, 0));
    // This user lacks these menus; they appear once the administrator is logged on.
    EXPECT_FALSE(Session.ShowReportsMenu());
    EXPECT_FALSE(Session.ShowUseLogin());
    Session.LoginAsAdmin();
    EXPECT_TRUE(Session.ShowReportsMenu());
    EXPECT_TRUE(Session.ShowUseLogin());
}

// --- Remembered log-in ---------------------------------------------------------------------

TEST_F(Login, RememberedLogInRoundTrip)
{
    const QString name = QStringLiteral("Mary O'Hara");
    const QString password = QString::fromUtf8("Pässwörd-東京-42");
    // The name contains an apostrophe and the password has non-ASCII text, so quoting and UTF-8
    // are both exercised.
    ASSERT_TRUE(TRememberedLogin::Write(true, name, password));
    TRememberedLogin read = TRememberedLogin::Read();
    EXPECT_TRUE(read.DoStore);
    EXPECT_EQ(read.UserName, name);
    EXPECT_EQ(read.Password, password);

    QFile file(TDataAccess::SettingsPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray settings = file.readAll();
    // The settings file must hold neither the password nor any part of the name in clear text.
    EXPECT_FALSE(settings.contains(password.toUtf8()));
    EXPECT_FALSE(settings.contains("Hara"));
    // Aut2 must equal a fresh EncryptText of the password, so that encryption gives the same
    // result each time.
    EXPECT_EQ(TDataAccess::ReadString("Aut", "Aut2", ""), EncryptText(password));

    ASSERT_TRUE(TRememberedLogin::Write(false, name, password));
    EXPECT_TRUE(TDataAccess::ReadSection(QStringLiteral("Aut")).empty())
        << "unticked: DoStore, Aut1 and Aut2 are gone";
    read = TRememberedLogin::Read();
    EXPECT_FALSE(read.DoStore);
    EXPECT_TRUE(read.UserName.isEmpty() && read.Password.isEmpty());
}

TEST_F(Login, DamagedRememberedValuesReadAsNothingRemembered)
{
    const QString good = EncryptText(QStringLiteral("Admin"));
    // Dropping the last 16 characters removes the group that is all padding, so the remaining last
    // group ends in a text byte.
    QString badPad = EncryptText(QStringLiteral("12345678")); // last block is all padding
    badPad.chop(16);
    struct TCase {
        const char* what;
        QString aut1;
        QString aut2;
    } cases[] = {
        {"odd length", good, good.left(15)}, {"not hex", good, QStringLiteral("ZZZZZZZZZZZZZZZZ")},
        {"wrong pad count", badPad, good},   {"blank", QStringLiteral("   "), good},
        {"missing", QString(), good},
    };
    // Whichever value is damaged, both name and password read back empty while DoStore stays true.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TDataAccess::WriteBool("Aut", "DoStore", true);
        TDataAccess::WriteString("Aut", "Aut1", c.aut1);
        TDataAccess::WriteString("Aut", "Aut2", c.aut2);
        const TRememberedLogin read = TRememberedLogin::Read();
        EXPECT_TRUE(read.DoStore);
        EXPECT_TRUE(read.UserName.isEmpty());
        EXPECT_TRUE(read.Password.isEmpty());
    }

    // Blanks around a good value do no harm; without DoStore nothing is read at all.
    TDataAccess::WriteString("Aut", "Aut1", QStringLiteral(" ") + good + QStringLiteral(" "));
    TDataAccess::WriteString("Aut", "Aut2", good);
    EXPECT_EQ(TRememberedLogin::Read().UserName, QStringLiteral("Admin"));
    TDataAccess::WriteBool("Aut", "DoStore", false);
    EXPECT_TRUE(TRememberedLogin::Read().UserName.isEmpty());
}

// --- Log-in dialog -------------------------------------------------------------------------

TEST_F(Login, ThreeTrialsThenTheDialogCloses)
{
    TLogInRules rules(Session);
    // Both fields must be non-blank after trimming, but a password that contains spaces is still
    // allowed.
    EXPECT_FALSE(TLogInRules::CanLogIn(QStringLiteral(" "), QStringLiteral("x")));
    EXPECT_FALSE(TLogInRules::CanLogIn(QStringLiteral("x"), QStringLiteral("\t")));
    EXPECT_TRUE(TLogInRules::CanLogIn(QStringLiteral("x"), QStringLiteral(" y ")));

    EXPECT_EQ(rules.LogIn(QStringLiteral("Admin"), QStringLiteral("  ")),
              TLogInRules::TOutcome::TryAgain);
    // A blank field shows one box and does not count towards the three trials.
    EXPECT_EQ(rules.Failures(), 0) << "an empty field is no trial";
    ASSERT_EQ(BoxTexts(), QStringList{QStringLiteral("You must enter user name AND password.")});
    Boxes.ClearShown();

    const QString failed = QStringLiteral("Failed to log into the \"Tarvex\" system.\r\n"
                                          "Incorrect user name and/or password\r\n");
    // Any wrong name or password counts as a trial; the third one closes the dialog.
    EXPECT_EQ(rules.LogIn(QStringLiteral("Admin"), QStringLiteral("bad-1")),
              TLogInRules::TOutcome::TryAgain);
    EXPECT_EQ(rules.LogIn(QStringLiteral("nobody"), QStringLiteral("bad-2")),
              TLogInRules::TOutcome::TryAgain);
    EXPECT_EQ(rules.LogIn(QStringLiteral("Admin"), QStringLiteral("bad-3")),
              TLogInRules::TOutcome::Closed);
    EXPECT_EQ(BoxTexts(), QStringList({failed + QStringLiteral("You have 2 more trials"),
                                       failed + QStringLiteral("You have 1 more trial")}))
        << "the third failure closes without a message";
    ASSERT_EQ(Boxes.Shown().size(), 2u);
    // Failures are shown as Error boxes.
    EXPECT_EQ(Boxes.Shown()[0].Kind, TBoxKind::Error);
}

TEST_F(Login, DialogRemembersTheLogInOnOkOnly)
{
    AddUser(QStringLiteral("bob"), QStringLiteral("Hunter-22"));
    TLogInRules rules(Session);
    // Open reads the remembered log-in; none has been stored yet.
    EXPECT_FALSE(rules.Open().DoStore);
    ASSERT_EQ(rules.LogIn(QStringLiteral("bob"), QStringLiteral("Hunter-22")),
              TLogInRules::TOutcome::Accepted);
    rules.CloseOk(true, QStringLiteral("bob"), QStringLiteral("Hunter-22"));
    TRememberedLogin opened = TLogInRules(Session).Open();
    EXPECT_TRUE(opened.DoStore);
    EXPECT_EQ(opened.UserName, QStringLiteral("bob"));
    EXPECT_EQ(opened.Password, QStringLiteral("Hunter-22"));

    // The first log-in of the administrator: the new password is remembered.
    TLogInRules admin(Session);
    ASSERT_EQ(admin.LogIn(QStringLiteral("Admin"), QStringLiteral("Admin")),
              TLogInRules::TOutcome::MustChangePassword);
    TVelUser* pending = Session.PendingUser();
    ASSERT_NE(pending, nullptr);
    EXPECT_FALSE(TPasswordRules::ShowsOldPassword(TPasswordRules::TMode::FirstLogIn));
    // With &admin passed, a successful first-log-in Save passes the new password to the dialog's
    // rules.
    EXPECT_FALSE(TPasswordRules::Save(TPasswordRules::TMode::FirstLogIn, *pending, QString(),
                                      QStringLiteral("Admin"), QStringLiteral("Admin"), &admin));
    EXPECT_EQ(BoxTexts().last(),
              QStringLiteral("Changing Password failed.\r\nNew password must differ from the user "
                             "name"));
    ASSERT_TRUE(TPasswordRules::Save(TPasswordRules::TMode::FirstLogIn, *pending, QString(),
                                     QStringLiteral("Fresh-Admin-1"),
                                     QStringLiteral("Fresh-Admin-1"), &admin));
    EXPECT_EQ(Session.CurrentUser(), pending);
    // The old password passed here is ignored; the password set through Save is the one
    // remembered.
    admin.CloseOk(true, QStringLiteral("Admin"), QStringLiteral("Admin"));
    EXPECT_EQ(TRememberedLogin::Read().Password, QStringLiteral("Fresh-Admin-1"));

    TLogInRules unticked(Session);
    unticked.LogIn(QStringLiteral("bob"), QStringLiteral("Hunter-22"));
    unticked.CloseOk(false, QStringLiteral("bob"), QStringLiteral("Hunter-22"));
    // Closing with the box unticked removes the whole Aut section.
    EXPECT_TRUE(TDataAccess::ReadSection(QStringLiteral("Aut")).empty());
}

// --- Password dialog -----------------------------------------------------------------------

TEST_F(Login, PasswordDialogRules)
{
    using TMode = TPasswordRules::TMode;
    TVelUser* bob = AddUser(QStringLiteral("bob"), QStringLiteral("Hunter-22"));
    EXPECT_EQ(TPasswordRules::Caption(*bob), QStringLiteral("Change Password for bob"));
    // Reset mode needs no old password; a blank old password in Change mode, or a blank
    // confirmation, blocks saving.
    EXPECT_TRUE(
        TPasswordRules::CanSave(TMode::Reset, QString(), QStringLiteral("a"), QStringLiteral("a")));
    EXPECT_FALSE(TPasswordRules::CanSave(TMode::Change, QStringLiteral(" "), QStringLiteral("a"),
                                         QStringLiteral("a")));
    EXPECT_FALSE(
        TPasswordRules::CanSave(TMode::Reset, QString(), QStringLiteral("a"), QStringLiteral(" ")));
    EXPECT_TRUE(TPasswordRules::ShowsOldPassword(TMode::Change));
    EXPECT_FALSE(TPasswordRules::ShowsOldPassword(TMode::Reset));

    const QString stored = StoredPasswd(QStringLiteral("bob"));
    EXPECT_FALSE(TPasswordRules::Save(TMode::Change, *bob, QStringLiteral("wrong"),
                                      QStringLiteral("Next-1"), QStringLiteral("Next-1")));
    EXPECT_EQ(StoredPasswd(QStringLiteral("bob")), stored);
    // A Caps Lock slip in the confirmation is caught.
    EXPECT_FALSE(TPasswordRules::Save(TMode::Change, *bob, QStringLiteral("Hunter-22"),
                                      QStringLiteral("Next-1"), QStringLiteral("NEXT-1")));
    EXPECT_EQ(StoredPasswd(QStringLiteral("bob")), stored);
    EXPECT_TRUE(TPasswordRules::Save(TMode::Change, *bob, QStringLiteral("Hunter-22"),
                                     QStringLiteral("Next-1"), QStringLiteral("Next-1")));
    EXPECT_TRUE(TPasswordRules::Save(TMode::Reset, *bob, QString(), QStringLiteral("Reset-2"),
                                     QStringLiteral("Reset-2")));
    // Two refusals were shown as errors, then two successes, the first of which is checked as
    // Info.
    ASSERT_EQ(Boxes.Shown().size(), 4u);
    EXPECT_EQ(Boxes.Shown()[0].Kind, TBoxKind::Error);
    EXPECT_EQ(
        Boxes.Shown()[0].Text,
        QStringLiteral("Changing Password failed.\r\nOld password not successfully confirmed"));
    EXPECT_EQ(
        Boxes.Shown()[1].Text,
        QStringLiteral("Changing Password failed.\r\nNew password not successfully confirmed"));
    EXPECT_EQ(Boxes.Shown()[2].Kind, TBoxKind::Info);
    EXPECT_EQ(Boxes.Shown()[2].Text, QStringLiteral("Password for \"bob\" successfully changed"));

    // Reloading proves the Reset reached the database.
    auto users = Reloaded();
    EXPECT_TRUE(users->FindUser(QStringLiteral("bob"))->CheckPassword(QStringLiteral("Reset-2")));

    // A row that cannot be written: the box tells, and the password in use stays the old one.
    RawQuery(Database.Path, QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON Member "
                                           "BEGIN SELECT RAISE(ABORT, 'read only'); END;"));
    EXPECT_FALSE(TPasswordRules::Save(TMode::Reset, *bob, QString(), QStringLiteral("Lost-3"),
                                      QStringLiteral("Lost-3")));
    // When the write is refused, the in-memory user keeps checking against the old password.
    EXPECT_TRUE(bob->CheckPassword(QStringLiteral("Reset-2")));
    EXPECT_FALSE(bob->CheckPassword(QStringLiteral("Lost-3")));
}

// --- User editor ---------------------------------------------------------------------------

TEST_F(Login, EditorRefusesToDeleteTheCurrentUserAndTheAdministrator)
{
    TVelUser* bob = AddUser(QStringLiteral("bob"), QStringLiteral("Hunter-22"));
    AddUser(QStringLiteral("eve"), QStringLiteral("Eve-Pass-1"));
    Session.CheckLogin(QStringLiteral("bob"), QStringLiteral("Hunter-22"));
    TUserEditRules editor(Session);

    // Both the logged-on user and the administrator are refused with Warning boxes.
    EXPECT_FALSE(editor.DeleteUser(*bob));
    EXPECT_FALSE(editor.DeleteUser(*Users.FindUser(QStringLiteral("admin"))));
    ASSERT_EQ(Boxes.Shown().size(), 2u);
    EXPECT_EQ(Boxes.Shown()[0].Kind, TBoxKind::Warning);
    EXPECT_EQ(Boxes.Shown()[0].Text, QStringLiteral("User currently logged on cannot be deleted"));
    EXPECT_EQ(Boxes.Shown()[1].Text,
              QStringLiteral("Administrator account cannot be removed from the system"));

    Session.LoginAsAdmin();
    Boxes.ClearShown();
    // The logged-on check comes first, so the administrator now gets only that message.
    EXPECT_FALSE(editor.DeleteUser(*Users.FindUser(QStringLiteral("admin"))));
    EXPECT_EQ(BoxTexts(),
              QStringList{QStringLiteral("User currently logged on cannot be deleted")});

    Boxes.ClearShown();
    // The queued No cancels the first delete; with nothing queued, the second confirmation goes
    // through.
    Boxes.QueueAnswer(TBoxAnswer::No);
    EXPECT_FALSE(editor.DeleteUser(*Users.FindUser(QStringLiteral("eve"))));
    // Names are found ignoring case.
    EXPECT_TRUE(editor.DeleteUser(*Users.FindUser(QStringLiteral("EVE"))));
    EXPECT_EQ(Boxes.Shown().size(), 2u);
    EXPECT_EQ(Boxes.Shown()[0].Kind, TBoxKind::Delete);
    EXPECT_EQ(Users.FindUser(QStringLiteral("eve")), nullptr);
    // The row is gone from the file; StoredPasswd returns this marker when no row exists.
    EXPECT_EQ(StoredPasswd(QStringLiteral("eve")), QStringLiteral("<no row>"));
    EXPECT_EQ(Reloaded()->Count(), 2);
}

TEST_F(Login, EditorSavesNewAndExistingUsers)
{
    Session.LoginAsAdmin();
    TUserEditRules editor(Session);
    using TSet = TUserEditRules::TPermissionSet;
    const TSet set = (1u << PermEditChannels) | (1u << PermRunDemo);

    // A new user with no values still counts as changed.
    EXPECT_TRUE(TUserEditRules::IsChanged(nullptr, QString(), QString(), 0));
    TVelUser* dan = editor.SaveUser(nullptr, QStringLiteral(" dan "), QStringLiteral("d@x.org"),
                                    QStringLiteral("0012"), set);
    ASSERT_NE(dan, nullptr);
    EXPECT_EQ(dan->Name(), QStringLiteral("dan"));
    EXPECT_EQ(dan->PagerId(), 12);
    EXPECT_EQ(TUserEditRules::PermissionsOf(*dan), set);
    EXPECT_TRUE(TUserEditRules::PermissionsEditable(dan));
    // Email is compared ignoring case and the pager as a number, so this counts as no change.
    EXPECT_FALSE(
        TUserEditRules::IsChanged(dan, QStringLiteral("D@X.ORG"), QStringLiteral("12"), set));
    EXPECT_TRUE(TUserEditRules::IsChanged(dan, QStringLiteral("d@x.org"), QString(), set));
    EXPECT_TRUE(TUserEditRules::IsChanged(dan, QStringLiteral("d@x.org"), QStringLiteral("12"), 0));
    EXPECT_EQ(Session.CheckLogin(QStringLiteral("dan"), QStringLiteral("dan")),
              TLoginResult::MustChangePassword)
        << "a new user's first password is its name";

    // A duplicate name, an empty name and a bad pager number are refused with their boxes.
    EXPECT_EQ(editor.SaveUser(nullptr, QStringLiteral("DAN"), QString(), QString(), 0), nullptr);
    EXPECT_EQ(editor.SaveUser(nullptr, QStringLiteral("  "), QString(), QString(), 0), nullptr);
    EXPECT_EQ(editor.SaveUser(dan, QString(), QString(), QStringLiteral("99999999999"), 0),
              nullptr);
    const QStringList texts = BoxTexts();
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(texts[0], QStringLiteral("User with the name \"DAN\" already exists"));
    EXPECT_EQ(texts[2], QStringLiteral("\"99999999999\" is not a valid pager number"));
    EXPECT_EQ(Users.Count(), 2);
    // A refused save leaves the stored pager as it was.
    EXPECT_EQ(dan->PagerId(), 12);

    // A refused address is reported and the rest is saved.
    Boxes.ClearShown();
    // A bad address is reported without failing the save: the pager and permissions are stored,
    // and the old address stays.
    EXPECT_EQ(editor.SaveUser(dan, QString(), QStringLiteral("no-address"), QStringLiteral("7"),
                              1u << PermSetGrid),
              dan);
    EXPECT_EQ(BoxTexts(),
              QStringList{QStringLiteral("\"no-address\" is not a valid email address")});
    auto users = Reloaded();
    TVelUser* loaded = users->FindUser(QStringLiteral("dan"));
    EXPECT_EQ(loaded->Email(), QStringLiteral("d@x.org"));
    EXPECT_EQ(loaded->PagerId(), 7);
    EXPECT_EQ(loaded->Permission(), 1 << PermSetGrid);

    // The administrator's permissions, and anyone's in own-account mode, stay as they are.
    TVelUser* admin = Users.FindUser(QStringLiteral("Admin"));
    EXPECT_FALSE(TUserEditRules::PermissionsEditable(admin));
    // The administrator is saved, but its permissions stay at 4095 whatever mask is passed.
    EXPECT_EQ(editor.SaveUser(admin, QString(), QString(), QString(), 0), admin);
    EXPECT_EQ(admin->Permission(), 4095);
    // With own-account mode set, the mask passed is ignored and the permissions stay as before.
    EXPECT_EQ(editor.SaveUser(dan, QString(), QString(), QString(), 0, true), dan);
    EXPECT_EQ(dan->Permission(), 1 << PermSetGrid);
}

TEST_F(Login, EditorSaveThatFailsKeepsNothing)
{
    Session.LoginAsAdmin();
    TUserEditRules editor(Session);
    TVelUser* dan = editor.SaveUser(nullptr, QStringLiteral("dan"), QString(), QString(), 0);
    ASSERT_NE(dan, nullptr);
    // The two triggers block both updating the existing row and inserting a new one.
    RawQuery(Database.Path, QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON Member "
                                           "BEGIN SELECT RAISE(ABORT, 'read only'); END;"));
    RawQuery(Database.Path, QStringLiteral("CREATE TRIGGER refuse2 BEFORE INSERT ON Member "
                                           "BEGIN SELECT RAISE(ABORT, 'read only'); END;"));
    EXPECT_EQ(editor.SaveUser(dan, QString(), QStringLiteral("d@x.org"), QStringLiteral("5"),
                              1u << PermSetDemo),
              nullptr);
    // A failed save puts every field back and leaves the user unmodified.
    EXPECT_EQ(dan->Email(), QString());
    EXPECT_EQ(dan->PagerId(), 0);
    EXPECT_EQ(dan->Permission(), 0);
    EXPECT_FALSE(dan->IsModified());
    EXPECT_EQ(editor.SaveUser(nullptr, QStringLiteral("erin"), QString(), QString(), 0), nullptr);
    // A new user whose row cannot be inserted is removed from the list again.
    EXPECT_EQ(Users.FindUser(QStringLiteral("erin")), nullptr) << "the unsaved user is dropped";
    EXPECT_EQ(Boxes.Shown().size(), 2u);
}

TEST_F(Login, PagerField)
{
    struct TCase {
        const char* text;
        std::optional<int> number;
    } cases[] = {{"", 0},
                 {"0", 0},
                 {"1234567", 1234567},
                 {"2147483647", 2147483647},
                 {"2147483648", std::nullopt},
                 {"12a", std::nullopt},
                 {"-1", std::nullopt},
                 {" 1", std::nullopt}};
    // Only plain digits up to 2147483647 are accepted; signs, letters, blanks and overflow give
    // nullopt, and empty text gives 0.
    for (const auto& c : cases)
        EXPECT_EQ(TUserEditRules::PagerNumber(QLatin1String(c.text)), c.number) << c.text;
    // Digits and backspace are the only keys shown to be accepted in the pager field.
    EXPECT_TRUE(TUserEditRules::AcceptsPagerKey(QLatin1Char('7')));
    EXPECT_TRUE(TUserEditRules::AcceptsPagerKey(QLatin1Char('\b')));
    EXPECT_FALSE(TUserEditRules::AcceptsPagerKey(QLatin1Char('a')));
    EXPECT_FALSE(TUserEditRules::AcceptsPagerKey(QLatin1Char('-')));
}

// --- No password in any text ---------------------------------------------------------------

QStringList g_logged;

// A free function, since qInstallMessageHandler takes a plain function pointer; it collects every
// Qt log text into g_logged.
void Capture(QtMsgType, const QMessageLogContext&, const QString& text)
{
    g_logged << text;
}

TEST_F(Login, NoPasswordReachesALogABoxOrAnException)
{
    // Four different passwords make it possible to trace which one leaked.
    const QStringList secrets = {
        QStringLiteral("Zebra-Secret-111"), QStringLiteral("Okapi-Secret-222"),
        QStringLiteral("Lemur-Secret-333"), QStringLiteral("Tapir-Secret-444")};
    g_logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(&Capture);
    QStringList texts;
    // Collects both Message() and what() from EVelException, and what() from any other
    // std::exception, so every text a refusal produces gets checked.
    auto expectRefused = [&](const std::function<void()>& action) {
        try {
            action();
        } catch (const EVelException& e) {
            texts << e.Message() << QString::fromUtf8(e.what());
        } catch (const std::exception& e) {
            texts << QString::fromUtf8(e.what());
        }
    };

    AddMd5Row(QStringLiteral("Mary"), Md5Hex(secrets[0]));
    auto users = Reloaded();
    TVelLogin session(*users);
    TVelUser* mary = users->FindUser(QStringLiteral("Mary"));

    // Failing log-ins through the dialog's rules, and an upgrade that cannot be saved.
    TLogInRules rules(session);
    // Two failed log-ins through the dialog rules: a wrong password and an unknown user.
    rules.LogIn(QStringLiteral("Mary"), secrets[1]);
    rules.LogIn(QStringLiteral("nobody"), secrets[1]);
    RawQuery(Database.Path, QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON Member "
                                           "BEGIN SELECT RAISE(ABORT, 'read only'); END;"));
    EXPECT_EQ(session.CheckLogin(QStringLiteral("Mary"), secrets[0]), TLoginResult::Accepted);

    // Refused changes, directly and through the password dialog's rules.
    expectRefused([&] { mary->ChangePassword(secrets[1], secrets[2], secrets[2]); });
    expectRefused([&] { mary->SetPassword(secrets[2], secrets[3]); });
    expectRefused([&] { mary->SetPassword(QStringLiteral("mary"), QStringLiteral("mary")); });
    expectRefused([&] { session.CompleteLogin(secrets[2], secrets[2]); });
    TPasswordRules::Save(TPasswordRules::TMode::Change, *mary, secrets[1], secrets[2], secrets[2]);
    TPasswordRules::Save(TPasswordRules::TMode::Reset, *mary, QString(), secrets[2], secrets[3]);
    TPasswordRules::Save(TPasswordRules::TMode::Reset, *mary, QString(), secrets[3], secrets[3]);

    // A remembered log-in, damaged and read back.
    TRememberedLogin::Write(true, QStringLiteral("Mary"), secrets[3]);
    // Thirty characters is not a whole group, so reading the remembered log-in fails without any
    // visible error.
    TDataAccess::WriteString("Aut", "Aut2", EncryptText(secrets[3]).left(30));
    TRememberedLogin::Read();
    expectRefused([&] { DecryptText(EncryptText(secrets[3]).left(30)); });
    // The previous handler is put back before the checks, so later log output goes where it
    // normally would.
    qInstallMessageHandler(previous);

    texts << BoxTexts() << g_logged;
    EXPECT_GE(texts.size(), 8) << "the refusals did report";
    EXPECT_FALSE(g_logged.isEmpty()) << "the failed upgrade was logged";
    // Each text is searched ignoring case, both for each password and for its MD5 hex.
    for (const QString& text : texts) {
        for (const QString& secret : secrets) {
            EXPECT_FALSE(text.contains(secret, Qt::CaseInsensitive))
                << qPrintable(text) << " holds a password";
            EXPECT_FALSE(text.contains(Md5Hex(secret), Qt::CaseInsensitive))
                << qPrintable(text) << " holds a digest";
        }
    }
}

} // namespace
