/*
 * Holds the user editor's rules. Static helpers check the fields and turn a user's permissions
 * into the editor's tick set. DeleteUser and SaveUser act on the login's TVelUsers and report
 * failures in message boxes instead of passing exceptions on. SaveUser copies an existing user
 * aside before changing it, so a failed save can put the fields and flags back.
 */
#include "users/usereditrules.h"

#include "core/exceptions.h"
#include "core/messageboxes.h"
#include "core/textutils.h"
#include "users/login.h"
#include "users/user.h"

#include <memory>

namespace tarvex {

TUserEditRules::TUserEditRules(TVelLogin& login) : m_login(login), m_users(login.Users()) {}

bool TUserEditRules::PermissionsEditable(const TVelUser* user)
{
    return user && !user->IsAdmin();
}

TUserEditRules::TPermissionSet TUserEditRules::PermissionsOf(const TVelUser& user)
{
    TPermissionSet set = 0;
    for (int bit = 0; bit < kPermissionCount; ++bit) {
        if (user.HasPermission(bit))
            set = static_cast<TPermissionSet>(set | (1u << bit));
    }
    return set;
}

std::optional<int> TUserEditRules::PagerNumber(const QString& text)
{
    // An empty field means pager 0. A sign, blank or letter gives nothing, and "0042" gives 42.
    if (text.isEmpty())
        return 0;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const int number = text.toInt(&ok);
    // A text of digits only can still overflow int: "99999999999" fails toInt and gives nothing.
    return ok ? std::optional<int>(number) : std::nullopt;
}

bool TUserEditRules::AcceptsPagerKey(QChar key)
{
    return (key >= QLatin1Char('0') && key <= QLatin1Char('9')) || key == QLatin1Char('\b');
}

bool TUserEditRules::IsChanged(const TVelUser* user, const QString& email, const QString& pagerText,
                               TPermissionSet permissions)
{
    if (!user)
        return true;
    // An invalid pager text gives nothing, which never equals the stored id, so it counts as a
    // change. Only bits 0 to 11 of the ticks are compared.
    return !SameTextAscii(email, user->Email()) || PagerNumber(pagerText) != user->PagerId() ||
           (permissions & 0x0FFFu) != PermissionsOf(*user);
}

bool TUserEditRules::DeleteUser(const TVelUser& user)
{
    // Compared by address with the logged-on user, and before the administrator check, so the
    // current user's warning wins when both apply.
    if (&user == m_login.CurrentUser()) {
        MessageBoxes().Warning(QStringLiteral("User currently logged on cannot be deleted"));
        return false;
    }
    if (user.IsAdmin()) {
        MessageBoxes().Warning(
            QStringLiteral("Administrator account cannot be removed from the system"));
        return false;
    }
    try {
        return m_users.DeleteByName(user.Name(), true);
    } catch (const EVelException& e) {
        MessageBoxes().Error(e.Message());
        return false;
    }
}

TVelUser* TUserEditRules::SaveUser(TVelUser* user, const QString& newName, const QString& email,
                                   const QString& pagerText, TPermissionSet permissions,
                                   bool ownAccount)
{
    const std::optional<int> pager = PagerNumber(pagerText);
    if (!pager) {
        MessageBoxes().Error(QStringLiteral("\"%1\" is not a valid pager number").arg(pagerText));
        return nullptr;
    }

    const bool isNew = user == nullptr;
    // What an existing user held, to put back when the save fails.
    std::unique_ptr<TVelUser> before;
    bool wasNew = false;
    bool wasModified = false;
    try {
        if (isNew) {
            user = m_users.AddNewUser(newName.trimmed());
        } else {
            // The copy is built with TForLoading, which spares a digest of the name, and CopyFrom
            // fills in the fields.
            before = std::make_unique<TVelUser>(user->Name(), &m_users, TVelUser::TForLoading{});
            before->CopyFrom(*user);
            wasNew = user->IsNew();
            wasModified = user->IsModified();
        }
        user->SetEmail(email); // a refused address is reported and the rest goes on
        user->SetPagerId(*pager);
        if (!ownAccount && PermissionsEditable(user)) {
            // Clearing first makes the ticks replace the old set rather than add to it.
            user->SetPermission(0);
            for (int bit = 0; bit < kPermissionCount; ++bit) {
                if (permissions & (1u << bit))
                    user->AddPermission(bit);
            }
        }
        user->Save();
        return user;
    } catch (const EVelException& e) {
        // A new user is taken out of the list again. An existing one gets its fields and both
        // flags back, so a failed save leaves it as it was.
        if (user && isNew) {
            m_users.Remove(user);
        } else if (user && before) {
            user->CopyFrom(*before);
            user->SetFlags(wasNew, wasModified);
        }
        MessageBoxes().Error(e.Message());
        return nullptr;
    }
}

} // namespace tarvex
