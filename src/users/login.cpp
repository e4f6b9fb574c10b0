/*
 * Tracks who is logged on and makes the decisions of the log-in and password dialogs. TVelLogin
 * holds two non-owned user pointers: the current user, and a pending user whose password was right
 * but still equals the name. CheckLogin sets one of them; CompleteLogin makes the pending user
 * current once the new digest is saved. TLogInRules adds the trial count to CheckLogin and, on OK,
 * passes the typed or newly chosen password to TRememberedLogin, which keeps it encrypted in
 * section Aut. TPasswordRules changes a password in three modes, the first-log-in mode through
 * TLogInRules, and every digest change is saved through SaveNewDigest.
 */
#include "users/login.h"

#include "core/exceptions.h"
#include "core/messageboxes.h"
#include "core/textutils.h"
#include "store/dataaccess.h"
#include "users/credentials.h"
#include "users/passwordhash.h"
#include "users/user.h"

#include <QtGlobal>
#include <stdexcept>

namespace tarvex {

namespace {

// Section name shared by Read and Write; Write with remember off erases the whole section,
// including DoStore.
const QString kAut = QStringLiteral("Aut");

// Saves the user's new digest; puts the previous one back when the row cannot be written, so
// that memory and database agree on the password that works.
void SaveNewDigest(TVelUser& user, const QString& previous)
{
    // `previous` must be read before the caller changes the digest, since this is the only copy
    // used to undo it.
    try {
        user.Save();
    } catch (const EVelException&) {
        // Restores the in-memory digest, then rethrows so the caller still sees the failure.
        user.SetPasswd(previous);
        throw;
    }
}

} // namespace

bool LoginRequired(const QStringList& arguments, bool authentication)
{
    // arguments[0] is the program, so the size check guards the first real argument; ["prog",
    // kRepairSwitch, "x"] still counts as repair.
    const bool repair = arguments.size() > 1 && arguments[1] == QLatin1String(kRepairSwitch);
    return !repair && authentication;
}

bool LoginRequired(const QStringList& arguments)
{
    // A missing key reads as true, so log-in is required unless the setting turns it off.
    return LoginRequired(arguments, TDataAccess::ReadBool(QStringLiteral("MainForm"),
                                                          QStringLiteral("Authentication"), true));
}

// --- TVelLogin -----------------------------------------------------------------------------

void TVelLogin::SelectFirstUser()
{
    // Sets a current user without any password check.
    m_current = m_users.UserAt(0);
}

TLoginResult TVelLogin::CheckLogin(const QString& loginId, const QString& password)
{
    // Cleared first so that a refused or accepted check never leaves an earlier pending user
    // behind.
    m_pending = nullptr;
    TVelUser* user = m_users.FindUser(loginId);
    if (!user) {
        // Spends the same derivation time as a real check, so a refusal does not reveal whether
        // the name exists.
        TPasswordHash::SpendVerifyTime(password);
        return TLoginResult::Refused;
    }
    if (!user->CheckPassword(password))
        return TLoginResult::Refused;

    // The upgrade runs before the name-password test, so even a log-in that ends in
    // MustChangePassword gets the stronger digest.
    if (TPasswordHash::NeedsUpgrade(user->Passwd())) {
        const QString previous = user->Passwd();
        user->UpgradePasswordDigest(password);
        try {
            SaveNewDigest(*user, previous);
        } catch (const EVelException& e) {
            // The log-in stands; the old digest stays and is upgraded next time.
            qWarning("The password digest of user \"%s\" could not be strengthened: %s",
                     qUtf8Printable(user->Name()), qUtf8Printable(e.Message()));
        }
    }

    // Such a user is only held as pending; m_current keeps its earlier value until CompleteLogin
    // succeeds.
    if (user->IsNamePassword(password)) {
        m_pending = user;
        return TLoginResult::MustChangePassword;
    }
    m_current = user;
    return TLoginResult::Accepted;
}

void TVelLogin::CompleteLogin(const QString& newPassword, const QString& confirm)
{
    // Raised when no CheckLogin has returned MustChangePassword since the last log-in, cancel or
    // log-out.
    if (!m_pending)
        throw EVelException(QStringLiteral("No log-in is waiting for a new password"));
    TVelUser& user = *m_pending;
    const QString previous = user.Passwd();
    // SetPassword may throw before anything is saved; SaveNewDigest then undoes only a digest that
    // was set.
    user.SetPassword(newPassword, confirm);
    SaveNewDigest(user, previous);
    // Reached only after a successful save; on any exception m_pending stays set, so the user can
    // try another password.
    m_current = &user;
    m_pending = nullptr;
}

bool TVelLogin::LoginAsAdmin()
{
    TVelUser* admin = m_users.FindUser(QStringLiteral("Admin"));
    if (!admin)
        return false;
    m_current = admin;
    // Any half-finished first-password log-in is dropped together with the switch.
    m_pending = nullptr;
    return true;
}

void TVelLogin::LogOut()
{
    m_current = nullptr;
    m_pending = nullptr;
}

QString TVelLogin::LogOffCaption() const
{
    // With nobody logged on the name is empty, giving "&Log Off ...".
    return QStringLiteral("&Log Off %1...")
        .arg(m_current ? TitleCase(m_current->Name()) : QString());
}

bool TVelLogin::IsActionEnabled(int permission, int runState) const
{
    if (!m_current || !m_current->HasPermission(permission))
        return false;
    // For example, a permission that needs the system stopped is refused whenever runState is not
    // 0, even for a user who holds it.
    return !PermissionNeedsStopped(permission) || runState == 0;
}

bool TVelLogin::ShowReportsMenu() const
{
    return m_current && m_current->HasPermission(PermCreateReports);
}

bool TVelLogin::ShowUseLogin() const
{
    return m_current && m_current->IsAdmin();
}

// --- TRememberedLogin ----------------------------------------------------------------------

TRememberedLogin TRememberedLogin::Read()
{
    TRememberedLogin remembered;
    remembered.DoStore = TDataAccess::ReadBool(kAut, QStringLiteral("DoStore"), false);
    if (!remembered.DoStore)
        return remembered;
    const QString name = TDataAccess::ReadString(kAut, QStringLiteral("Aut1"), QString()).trimmed();
    const QString password =
        TDataAccess::ReadString(kAut, QStringLiteral("Aut2"), QString()).trimmed();
    if (name.isEmpty() || password.isEmpty())
        return remembered;
    try {
        remembered.UserName = DecryptText(name);
        remembered.Password = DecryptText(password);
    } catch (const std::invalid_argument&) {
        remembered.UserName.clear();
        remembered.Password.clear();
    }
    return remembered;
}

bool TRememberedLogin::Write(bool remember, const QString& userName, const QString& password)
{
    if (!remember)
        return TDataAccess::EraseSection(kAut);
    bool ok = TDataAccess::WriteBool(kAut, QStringLiteral("DoStore"), true);
    ok = TDataAccess::WriteString(kAut, QStringLiteral("Aut1"), EncryptText(userName)) && ok;
    ok = TDataAccess::WriteString(kAut, QStringLiteral("Aut2"), EncryptText(password)) && ok;
    return ok;
}

// --- TLogInRules ---------------------------------------------------------------------------

bool TLogInRules::CanLogIn(const QString& userName, const QString& password)
{
    // The trim only serves the test; LogIn passes the texts on untrimmed.
    return !userName.trimmed().isEmpty() && !password.trimmed().isEmpty();
}

TLogInRules::TOutcome TLogInRules::LogIn(const QString& userName, const QString& password)
{
    if (!CanLogIn(userName, password)) {
        MessageBoxes().Error(QStringLiteral("You must enter user name AND password."));
        return TOutcome::TryAgain;
    }
    switch (m_login.CheckLogin(userName, password)) {
    case TLoginResult::Accepted:
        return TOutcome::Accepted;
    case TLoginResult::MustChangePassword:
        return TOutcome::MustChangePassword;
    case TLoginResult::Refused:
        break;
    }
    // Only refusals count; an empty field returns TryAgain above without using a trial.
    ++m_failures;
    const int remaining = kTrials - m_failures;
    if (remaining > 0) {
        const QString lineBreak = QStringLiteral("\r\n");
        MessageBoxes().Error(QStringLiteral("Failed to log into the \"%1\" system.%2Incorrect user "
                                            "name and/or password%3You have %4 more trial%5")
                                 .arg(QLatin1String(AppTitle), lineBreak, lineBreak)
                                 .arg(remaining)
                                 .arg(remaining > 1 ? QStringLiteral("s") : QString()));
    }
    // With kTrials 3: the first refusal shows "2 more trials", the second "1 more trial", the
    // third shows nothing and returns Closed (3 > 2).
    return m_failures > kTrials - 1 ? TOutcome::Closed : TOutcome::TryAgain;
}

void TLogInRules::ChangeFirstPassword(const QString& newPassword, const QString& confirm)
{
    m_login.CompleteLogin(newPassword, confirm);
    m_changedPassword = true;
    // Kept so that CloseOk remembers the password that now works instead of the one typed.
    m_newPassword = newPassword;
}

void TLogInRules::CloseOk(bool remember, const QString& userName, const QString& password)
{
    // The write result is not checked; the flag and the kept password are cleared whatever it
    // returns.
    TRememberedLogin::Write(remember, userName, m_changedPassword ? m_newPassword : password);
    m_newPassword.clear();
    m_changedPassword = false;
}

// --- TPasswordRules ------------------------------------------------------------------------

QString TPasswordRules::Caption(const TVelUser& user)
{
    return QStringLiteral("Change Password for ") + user.Name();
}

bool TPasswordRules::CanSave(TMode mode, const QString& oldPassword, const QString& newPassword,
                             const QString& confirm)
{
    if (newPassword.trimmed().isEmpty() || confirm.trimmed().isEmpty())
        return false;
    // Only Change mode also needs a non-blank old password; Reset and FirstLogIn ignore it.
    return !ShowsOldPassword(mode) || !oldPassword.trimmed().isEmpty();
}

bool TPasswordRules::Save(TMode mode, TVelUser& user, const QString& oldPassword,
                          const QString& newPassword, const QString& confirm, TLogInRules* logIn)
{
    try {
        if (mode == TMode::FirstLogIn) {
            // Raised inside the try so that it ends as an error box and a false return like any
            // other failure.
            if (!logIn)
                throw EVelException(QStringLiteral("No log-in is waiting for a new password"));
            logIn->ChangeFirstPassword(newPassword, confirm);
        } else {
            const QString previous = user.Passwd();
            if (mode == TMode::Reset)
                user.SetPassword(newPassword, confirm);
            else
                user.ChangePassword(oldPassword, newPassword, confirm);
            SaveNewDigest(user, previous);
        }
    } catch (const EVelException& e) {
        MessageBoxes().Error(e.Message());
        return false;
    }
    MessageBoxes().Info(
        QStringLiteral("Password for \"%1\" successfully changed").arg(user.Name()));
    return true;
}

} // namespace tarvex
