// Users on a real database file: round trips, permissions and their names, e-mail checks, the
// summary, and password setting and changing with their messages.

#include "core/exceptions.h"
#include "core/textutils.h"
#include "support/testusers.h"
#include "users/passwordhash.h"
#include "users/user.h"

#include <gtest/gtest.h>

using namespace tarvex;
using tarvex::test::RawQuery;

namespace {

// The tests use these members of test::TUsersTest: Users, a list over a database file
// (Database.Data); Boxes, a recorder of shown message boxes; Reloaded(), which gives a fresh list
// read back from the file; and AddMd5Row, which writes a raw row with an unsalted digest.
class VelUsers : public test::TUsersTest {};

TEST_F(VelUsers, SeededAdministratorLoads)
{
    // The fixture seeds exactly one user. That user's permission is 4095, which is 2^12 - 1, so
    // all twelve named bits 0 to 11 are set.
    ASSERT_EQ(Users.Count(), 1);
    TVelUser* admin = Users.UserAt(0);
    ASSERT_NE(admin, nullptr);
    EXPECT_EQ(admin->Name(), QStringLiteral("Admin"));
    EXPECT_EQ(admin->GetTypeName(), QStringLiteral("user"));
    EXPECT_EQ(Users.Caption(), QStringLiteral("Users"));
    EXPECT_EQ(admin->Permission(), 4095);
    EXPECT_TRUE(admin->IsAdmin());
    EXPECT_FALSE(admin->IsNew());
    EXPECT_FALSE(admin->IsModified());
    EXPECT_TRUE(admin->Passwd().startsWith(QStringLiteral("pbkdf2-sha256$")))
        << "never an unsalted digest";
    // The seeded password equals the user name.
    EXPECT_TRUE(admin->CheckPassword(QStringLiteral("Admin")));
    EXPECT_EQ(Users.UserAt(1), nullptr);
    EXPECT_EQ(Users.UserAt(-1), nullptr);
    // Name lookup folds letter case but does not trim spaces, so "Admin " finds nobody.
    EXPECT_EQ(Users.FindUser(QStringLiteral("aDMIN")), admin) << "names ignore letter case";
    EXPECT_EQ(Users.FindUser(QStringLiteral("Admin ")), nullptr);

    QString progress;
    // A second list reads the same file. The texts it passes to the callback join into exactly one
    // message.
    TVelUsers again(Database.Data.get());
    again.Load([&](const QString& text) { progress += text; });
    EXPECT_EQ(progress, QStringLiteral("Loading Users..."));
}

TEST_F(VelUsers, RoundTripThroughTheDatabase)
{
    // A new user's first password is the name itself, so the name passes CheckPassword. The
    // apostrophe checks that a quote character in a name survives storage and lookup.
    TVelUser* mary = Users.AddNewUser(QStringLiteral("Mary O'Hara"));
    EXPECT_TRUE(mary->IsNew());
    EXPECT_TRUE(mary->Passwd().startsWith(QStringLiteral("pbkdf2-sha256$")))
        << "a new user's first password is written salted";
    EXPECT_TRUE(mary->CheckPassword(QStringLiteral("Mary O'Hara")));
    mary->SetEmail(QStringLiteral("mary@example.org"));
    mary->SetPagerId(1234567);
    mary->SetPermission((1 << PermEditFilters) | (1 << PermSetGrid));
    // Save clears both the new and the modified flag.
    mary->Save();
    EXPECT_FALSE(mary->IsNew());
    EXPECT_FALSE(mary->IsModified());

    auto reloaded = Reloaded();
    TVelUser* loaded = reloaded->FindUser(QStringLiteral("mary o'hara"));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->Name(), QStringLiteral("Mary O'Hara"));
    // The reloaded string is identical to the one saved, so the salt and digest are stored as they
    // are and not rehashed on load.
    EXPECT_EQ(loaded->Passwd(), mary->Passwd());
    EXPECT_EQ(loaded->Email(), QStringLiteral("mary@example.org"));
    EXPECT_EQ(loaded->PagerId(), 1234567);
    EXPECT_EQ(loaded->Permission(), mary->Permission());
    EXPECT_TRUE(loaded->HasPermission(PermEditFilters));
    EXPECT_FALSE(loaded->IsModified());

    mary->SetPagerId(42);
    mary->SetPassword(QStringLiteral("n3w-pass"), QStringLiteral("n3w-pass"));
    mary->Save();
    // Only the changed pager id and password are saved. The reload proves the old password, the
    // name, no longer matches.
    reloaded = Reloaded();
    loaded = reloaded->FindUser(QStringLiteral("Mary O'Hara"));
    EXPECT_EQ(loaded->PagerId(), 42);
    EXPECT_TRUE(loaded->CheckPassword(QStringLiteral("n3w-pass")));
    EXPECT_FALSE(loaded->CheckPassword(QStringLiteral("Mary O'Hara")));

    // The name is given in capitals, yet the single confirmation box quotes it as stored. The
    // delete goes through, so the reloaded count falls back to the seeded user alone.
    EXPECT_TRUE(Users.DeleteByName(QStringLiteral("MARY O'HARA"), true));
    EXPECT_EQ(Boxes.Shown().size(), 1u);
    EXPECT_EQ(
        Boxes.Shown()[0].Text,
        QStringLiteral("User \"Mary O'Hara\" will be removed permanently.\r\nDelete anyway?"));
    EXPECT_EQ(Reloaded()->Count(), 1);
}

TEST_F(VelUsers, NewUserNamesAreCheckedByTheList)
{
    try {
        // The duplicate check ignores letter case, and the message quotes the name as it was
        // requested, not as it is stored.
        Users.AddNewUser(QStringLiteral("ADMIN"));
        FAIL() << "a name in use in other letter case";
    } catch (const EVelDuplicateObject& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("User with the name \"ADMIN\" already exists"));
    }
    // An empty name is refused with a different exception. Neither refusal adds an entry to the
    // list, so Count stays 1.
    EXPECT_THROW(Users.AddNewUser(QString()), EVelIncompleteObject);
    EXPECT_EQ(Users.Count(), 1);
}

TEST_F(VelUsers, AdministratorIsNeverDeletedByTheList)
{
    // The administrator is refused before any confirmation box is shown, and nothing is removed
    // from the file.
    EXPECT_FALSE(Users.DeleteByName(QStringLiteral("admin"), false));
    EXPECT_TRUE(Boxes.Shown().empty());
    EXPECT_EQ(Reloaded()->Count(), 1);
}

TEST_F(VelUsers, RowsDifferingOnlyInLetterCaseLoadOnce)
{
    // These rows sit next to the seeded "Admin" and differ from it only in letter case. MemberKeys
    // lists the stored keys in the database's own order; once "bob" is dropped, the two spellings
    // of admin remain.
    AddMd5Row(QStringLiteral("ADMIN"), Md5Hex(QStringLiteral("other")));
    AddMd5Row(QStringLiteral("bob"), Md5Hex(QStringLiteral("b")));
    QStringList keys;
    Database.Data->MemberKeys(keys);
    keys.removeAll(QStringLiteral("bob"));
    ASSERT_EQ(keys.size(), 2);
    auto users = Reloaded();
    ASSERT_EQ(users->Count(), 2) << "the later of the two rows is left out, not a failed load";
    // The first key in that order is the one loaded. The other is skipped quietly, so three rows
    // give two users.
    EXPECT_EQ(users->FindUser(QStringLiteral("admin"))->Name(), keys.first());
    EXPECT_NE(users->FindUser(QStringLiteral("bob")), nullptr);
}

TEST_F(VelUsers, UserWithoutRowLoadsWithADigestNothingMatches)
{
    TVelUser* ghost = Users.AddNewUser(QStringLiteral("ghost"));
    // The user has not been saved, so Load finds no row and leaves the password empty. An empty
    // stored string matches nothing, not even an empty password, and Load still clears the new
    // flag.
    ghost->Load();
    EXPECT_EQ(ghost->Passwd(), QString());
    EXPECT_FALSE(ghost->CheckPassword(QString()));
    EXPECT_FALSE(ghost->CheckPassword(QStringLiteral("ghost")));
    EXPECT_FALSE(ghost->IsNew());
}

TEST_F(VelUsers, PermissionBitsAndNames)
{
    const char* names[] = {"Setup System",    "Edit Users",     "Edit Channels",  "Edit Filters",
                           "Delete Messages", "Hardware Setup", "Create Reports", "Set Grid",
                           "Set Demo",        "Run Demo",       "Export Filters", "Import Filters"};
    ASSERT_EQ(PermissionNames().size(), kPermissionCount);
    TVelUser* user = Users.AddNewUser(QStringLiteral("p"));
    // Setting one bit at a time, PermissionText is exactly that bit's name. Checking sixteen bits
    // shows that no neighbouring bit reports as granted.
    for (int bit = 0; bit < kPermissionCount; ++bit) {
        EXPECT_EQ(PermissionName(bit), QLatin1String(names[bit]));
        user->SetPermission(1 << bit);
        EXPECT_EQ(user->PermissionText(), QLatin1String(names[bit]));
        for (int other = 0; other < 16; ++other)
            EXPECT_EQ(user->HasPermission(other), other == bit) << bit << " " << other;
    }
    // Indexes outside 0 to 11 have no name and give an empty string.
    EXPECT_EQ(PermissionName(12), QString());
    EXPECT_EQ(PermissionName(-1), QString());
    // Only bits 5, 9, 10 and 11 report true.
    const bool needsStopped[] = {false, false, false, false, false, true,
                                 false, false, false, true,  true,  true};
    for (int bit = 0; bit < kPermissionCount; ++bit)
        EXPECT_EQ(PermissionNeedsStopped(bit), needsStopped[bit]) << bit;
}

TEST_F(VelUsers, PermissionSettersKeepBitsAndSetInStep)
{
    TVelUser* user = Users.AddNewUser(QStringLiteral("p"));
    // Save clears the flags, so each IsModified check below sees only the setter just called.
    user->Save();

    user->SetPermission(0);
    // The new user's permission is already 0, so setting 0 again leaves the flag clear.
    EXPECT_FALSE(user->IsModified()) << "the same value changes nothing";

    // Bits above 11 stay in the number but not in the set.
    user->SetPermission((1 << 12) | (1 << PermSetDemo) | (1 << PermSetupSystem));
    EXPECT_TRUE(user->IsModified());
    EXPECT_FALSE(user->HasPermission(12));
    // Names are listed in bit order and joined with ", ".
    EXPECT_EQ(user->PermissionText(), QStringLiteral("Setup System, Set Demo"));

    // The flags are cleared so that the next IsModified check reflects AddPermission alone.
    user->SetFlags(false, false);
    user->AddPermission(13);
    EXPECT_TRUE(user->IsModified());
    EXPECT_TRUE(user->HasPermission(13)) << "AddPermission reaches the set up to bit 15";
    user->AddPermission(31);
    // Bit 31 is stored but is not part of the set.
    EXPECT_LT(user->Permission(), 0) << "bit 31 is the sign bit of the stored integer";
    EXPECT_FALSE(user->HasPermission(31));
    const int before = user->Permission();
    // Indexes outside 0 to 31 are ignored, so the stored integer keeps its earlier value.
    user->AddPermission(32);
    user->AddPermission(-1);
    EXPECT_EQ(user->Permission(), before);
    // Bit 13 is in the set but has no name, so the text is unchanged.
    EXPECT_EQ(user->PermissionText(), QStringLiteral("Setup System, Set Demo"));

    user->Save();
    auto reloaded = Reloaded();
    TVelUser* loaded = reloaded->FindUser(QStringLiteral("p"));
    EXPECT_EQ(loaded->Permission(), user->Permission());
    // The reload keeps the full integer, bits 13 and 31 included, but bit 13 no longer reports as
    // granted.
    EXPECT_FALSE(loaded->HasPermission(13)) << "the set is rebuilt from bits 0 to 11";
}

TEST_F(VelUsers, SetEmailTable)
{
    struct TCase {
        const char* text;
        bool accepted;
    } cases[] = {
        {"", true},       {"a@b.c", true}, {"first.last@example.org", true},
        {".@", true},     {"a@b", false},  {"a.b", false},
        {"plain", false}, {" ", false},    {"a@b.c ", true},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh user holding a known address with cleared flags. A refusal
        // can then be seen to keep the old address and leave IsModified false.
        TVelUser* user = Users.AddNewUser(QStringLiteral("e"));
        user->SetEmail(QStringLiteral("old@example.org"));
        user->SetFlags(false, false);
        Boxes.ClearShown();
        const QString text = QLatin1String(c.text);
        EXPECT_EQ(user->SetEmail(text), c.accepted) << c.text;
        EXPECT_EQ(user->Email(), c.accepted ? text : QStringLiteral("old@example.org")) << c.text;
        EXPECT_EQ(user->IsModified(), c.accepted) << c.text;
        if (c.accepted) {
            EXPECT_TRUE(Boxes.Shown().empty()) << c.text;
        } else {
            ASSERT_EQ(Boxes.Shown().size(), 1u) << c.text;
            EXPECT_EQ(Boxes.Shown()[0].Kind, TBoxKind::Error);
            EXPECT_EQ(Boxes.Shown()[0].Text,
                      QStringLiteral("\"%1\" is not a valid email address").arg(text));
        }
        // The user is removed so that the next AddNewUser with the same name does not throw as a
        // duplicate.
        Users.Remove(user);
    }

    TVelUser* user = Users.AddNewUser(QStringLiteral("e"));
    user->SetEmail(QStringLiteral("Mary@Example.org"));
    user->SetFlags(false, false);
    // The comparison ignores letter case, so the stored spelling stays as it was and nothing is
    // marked changed.
    user->SetEmail(QStringLiteral("mary@example.ORG"));
    EXPECT_FALSE(user->IsModified()) << "a change of letter case only is no change";
    EXPECT_EQ(user->Email(), QStringLiteral("Mary@Example.org"));
}

TEST_F(VelUsers, DescribeListsEveryField)
{
    TVelUser* admin = Users.FindUser(QStringLiteral("Admin"));
    admin->SetEmail(QStringLiteral("root@example.org"));
    admin->SetPermission((1 << PermSetupSystem) | (1 << PermImportFilters));
    QStringList lines;
    // Describe appends one line per field, then the "Permisions: " heading spelled as shown, then
    // one "- " line per granted bit in bit order.
    admin->Describe(lines);
    EXPECT_EQ(lines,
              QStringList({QStringLiteral("User Id: 1"), QStringLiteral("User Name: Admin"),
                           QStringLiteral("Email: root@example.org"), QStringLiteral("Pager Id: 0"),
                           QStringLiteral("Is Administrator: Yes"), QStringLiteral("Permisions: "),
                           QStringLiteral("- Setup System"), QStringLiteral("- Import Filters")}));

    TVelUser* bob = Users.AddNewUser(QStringLiteral("bob"));
    bob->SetPagerId(77);
    lines.clear();
    bob->Describe(lines);
    // Ids run on from the seeded 1. With no bits granted, a single bare "- " line still follows
    // the heading.
    EXPECT_EQ(lines.join(QStringLiteral("\r\n")),
              QStringLiteral("User Id: 2\r\nUser Name: bob\r\nEmail: \r\nPager Id: 77\r\n"
                             "Is Administrator: No\r\nPermisions: \r\n- "));
}

TEST_F(VelUsers, SetAndChangePassword)
{
    TVelUser* user = Users.AddNewUser(QStringLiteral("carol"));
    // Save first, so the loop's IsModified checks see only the password change.
    user->Save();
    const QString confirmFailed =
        QStringLiteral("Changing Password failed.\r\nNew password not successfully confirmed");
    const QString oldFailed =
        QStringLiteral("Changing Password failed.\r\nOld password not successfully confirmed");
    const QString nameRefused =
        QStringLiteral("Changing Password failed.\r\nNew password must differ from the user name");

    struct TCase {
        const char* oldPassword; // nullptr: SetPassword
        const char* newPassword;
        const char* confirm;
        const QString* error; // nullptr: accepted
    } cases[] = {
        {nullptr, "Tulip-7", "Tulip-8", &confirmFailed},
        {nullptr, "carol", "carol", &nameRefused},
        {nullptr, "CAROL", "CAROL", &nameRefused},
        {"wrong", "Tulip-7", "Tulip-7", &oldFailed},
        {"CAROL", "Tulip-7", "Tulip-7", &oldFailed},
        {"carol", "Tulip-7", "Tulip-7", nullptr},
        {"Tulip-7", "Rose-9", "Rose-9", nullptr},
        // A Caps Lock slip in the confirmation is caught.
        {nullptr, "Daisy-1", "DAISY-1", &confirmFailed},
        {nullptr, "Daisy-1", "Daisy-1", nullptr},
    };
    // All cases run in order on the same user, so each old password depends on what earlier cases
    // accepted. current tracks the last accepted password and is checked after every case, which
    // shows that a refusal leaves the previous password valid.
    QString current = QStringLiteral("carol");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.newPassword);
        const QString before = user->Passwd();
        user->SetFlags(false, false);
        try {
            if (c.oldPassword)
                user->ChangePassword(QLatin1String(c.oldPassword), QLatin1String(c.newPassword),
                                     QLatin1String(c.confirm));
            else
                user->SetPassword(QLatin1String(c.newPassword), QLatin1String(c.confirm));
            EXPECT_EQ(c.error, nullptr) << "accepted";
            current = QLatin1String(c.newPassword);
            EXPECT_TRUE(user->IsModified());
            // Every accepted change draws a new salt, so the stored string differs even when the
            // new password matches an earlier one.
            EXPECT_NE(user->Passwd(), before);
        } catch (const EVelLoginData& e) {
            ASSERT_NE(c.error, nullptr) << qPrintable(e.Message());
            EXPECT_EQ(e.Message(), *c.error);
            EXPECT_EQ(user->Passwd(), before) << "a refused change keeps the digest";
            EXPECT_FALSE(user->IsModified());
        }
        EXPECT_TRUE(user->CheckPassword(current));
    }
    EXPECT_TRUE(user->CheckPassword(QStringLiteral("Daisy-1")));
    // The name check ignores letter case (CAROL is refused), but old and new passwords compare
    // exactly.
    EXPECT_FALSE(user->CheckPassword(QStringLiteral("DAISY-1")));
}

TEST_F(VelUsers, ChangePasswordAcceptsAnOldMd5Digest)
{
    // The digest is written in capitals. CheckPassword still matches it, and ChangePassword
    // accepts the old password against it and then stores the new password in the salted form.
    AddMd5Row(QStringLiteral("dave"), Md5Hex(QStringLiteral("Old-Pass")).toUpper());
    auto reloaded = Reloaded();
    TVelUser* dave = reloaded->FindUser(QStringLiteral("dave"));
    ASSERT_NE(dave, nullptr);
    EXPECT_TRUE(dave->CheckPassword(QStringLiteral("Old-Pass")));
    dave->ChangePassword(QStringLiteral("Old-Pass"), QStringLiteral("New-Pass"),
                         QStringLiteral("New-Pass"));
    EXPECT_TRUE(dave->Passwd().startsWith(QStringLiteral("pbkdf2-sha256$")));
}

} // namespace
