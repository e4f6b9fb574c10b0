#pragma once
// The system's users: the log-in id (the object's name), the stored password digest, the
// permissions that open settings and actions, and a pager id and e-mail address for reference.
// TVelUsers owns them and gives them their database connection.

#include "core/object.h"

#include <QString>
#include <QStringList>
#include <cstdint>

namespace tarvex {

class TDataAccess;
struct TMemberRow;

// Permission bits; the main window opens each action only to users who hold its bit.
enum TVelPermission : int {
    PermSetupSystem = 0,
    PermEditUsers = 1,
    PermEditChannels = 2,
    PermEditFilters = 3,
    PermDeleteMessages = 4,
    PermHardwareSetup = 5,
    PermCreateReports = 6,
    PermSetGrid = 7,
    PermSetDemo = 8,
    PermRunDemo = 9,
    PermExportFilters = 10,
    PermImportFilters = 11,
};

inline constexpr int kPermissionCount = 12;

// "Setup System" ... "Import Filters" in bit order; empty for any other bit.
QString PermissionName(int bit);
QStringList PermissionNames();
// The actions that also need the system to be stopped: Hardware Setup, Run Demo, Export and
// Import Filters.
bool PermissionNeedsStopped(int bit);

class TVelUser : public TVelObjectName {
public:
    // A new user: its first password is its own name (it must choose another at its first
    // log-in).
    TVelUser(const QString& name, TVelObjectList* owner);
    // A user about to be loaded: no password yet, which spares the slow digest of the name.
    struct TForLoading {};
    TVelUser(const QString& name, TVelObjectList* owner, TForLoading);

    QString GetTypeName() const override { return QStringLiteral("user"); }
    void Insert() override;
    void Update() override;
    void Delete() override;
    // Reads the stored row; a user without a row keeps an empty digest, which nothing matches.
    void Load() override;
    void CopyFrom(const TVelObject& source) override;
    void Describe(QStringList& lines) const override;

    // The stored form of the password (see users/passwordhash.h).
    const QString& Passwd() const { return m_passwd; }
    int Permission() const { return m_permission; }
    int PagerId() const { return m_pagerId; }
    const QString& Email() const { return m_email; }

    void SetPermission(int value);
    // Bits 0 to 31; bits outside that range are ignored.
    void AddPermission(int bit);
    bool HasPermission(int bit) const;
    void SetPagerId(int value);
    // Accepts an empty text or one with both "@" and "."; any other text is refused with the
    // error box and the address is kept. Returns whether the text was accepted.
    bool SetEmail(const QString& text);
    bool IsAdmin() const;
    // The names of the user's permissions in bit order, joined with ", ".
    QString PermissionText() const;

    // Whether the password matches the stored digest (letters of the password count; the hex
    // digits of the digest may be of either case).
    bool CheckPassword(const QString& password) const;
    // Whether the password is the user's own name (ignoring letter case): a first password
    // that has to be changed.
    bool IsNamePassword(const QString& password) const;
    // Raises EVelLoginData when the confirmation differs (exactly, letter case too) or the new
    // password is the user's name; otherwise stores the salted digest of `newPassword`.
    void SetPassword(const QString& newPassword, const QString& confirm);
    // As SetPassword after checking the old password; raises EVelLoginData when it is wrong.
    void ChangePassword(const QString& oldPassword, const QString& newPassword,
                        const QString& confirm);
    // Replaces the stored form after a successful check with a stronger digest of the same
    // password. The caller saves the user.
    void UpgradePasswordDigest(const QString& password);
    // Puts back a stored form as it stands (after a failed save, for example); no check.
    void SetPasswd(const QString& passwd);

private:
    TDataAccess& Data() const;
    TMemberRow Row() const;

    QString m_passwd;
    int m_permission = 0;
    std::uint16_t m_permissionSet = 0; // bits 0 to 15
    int m_pagerId = 0;
    QString m_email;
};

// The user list, loaded once at start-up. Does not own the database connection.
class TVelUsers : public TVelObjectListName {
public:
    explicit TVelUsers(TDataAccess* data);

    TDataAccess* Data() const { return m_data; }
    // Replaces the contents with every stored user, in database order. A row whose name differs
    // from an earlier one only in letter case is left out: names compare ignoring case.
    void Load(const TProgress& progress) override;
    TVelUser* UserAt(int index) const;
    // Names compare ignoring letter case.
    TVelUser* FindUser(const QString& name) const;
    // A new user (first password = its name); raises EVelDuplicateObject for a name in use and
    // EVelIncompleteObject for an empty name. Not saved yet.
    TVelUser* AddNewUser(const QString& name);
    // The administrator is never deleted (false, nothing asked).
    bool Delete(TVelObject* object, bool confirm) override;

private:
    TDataAccess* m_data; // not owned
};

} // namespace tarvex
