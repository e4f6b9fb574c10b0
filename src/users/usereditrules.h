#pragma once
// What the user editor does, in its management mode (every user) and its own-account mode
// (the current user's e-mail and pager only). The editor shows the users and calls these; the
// boxes go through the message-box interface.

#include <QString>
#include <cstdint>
#include <optional>

namespace tarvex {

class TVelLogin;
class TVelUser;
class TVelUsers;

class TUserEditRules {
public:
    // Permission bits 0 to 11 as the editor's check list holds them.
    using TPermissionSet = std::uint16_t;

    explicit TUserEditRules(TVelLogin& login);

    // The administrator's permissions cannot be changed here.
    static bool PermissionsEditable(const TVelUser* user);
    // The check list's ticks for the user.
    static TPermissionSet PermissionsOf(const TVelUser& user);
    // The pager field's number: 0 when empty, nothing for anything but digits of an integer.
    static std::optional<int> PagerNumber(const QString& text);
    // Only digits and backspace reach the pager field.
    static bool AcceptsPagerKey(QChar key);

    // Save and Cancel are enabled when the fields differ from the selected user (or a new user
    // is being made: `user` is nullptr).
    static bool IsChanged(const TVelUser* user, const QString& email, const QString& pagerText,
                          TPermissionSet permissions);

    // Refuses the current user and the administrator with their warnings, otherwise deletes
    // after the delete box. An EVelException shows in the error box. True when deleted.
    bool DeleteUser(const TVelUser& user);

    // Saves the fields into `user`, or into a new user named `newName` (without surrounding
    // blanks) when `user` is nullptr (its first password is its name). The permissions are left
    // alone for the administrator and in own-account mode. An EVelException on the way shows in the
    // error box and nothing is kept: a new user is dropped again. Returns the saved user or
    // nullptr.
    TVelUser* SaveUser(TVelUser* user, const QString& newName, const QString& email,
                       const QString& pagerText, TPermissionSet permissions,
                       bool ownAccount = false);

private:
    TVelLogin& m_login;
    TVelUsers& m_users;
};

} // namespace tarvex
