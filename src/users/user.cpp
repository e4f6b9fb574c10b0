/*
 * Keeps each user's log-in id, password digest, permission word, pager id and e-mail, and moves
 * them between the object and a database row through the TDataAccess of the owning TVelUsers.
 * Setters change a field only when the value differs and then mark the object modified; Load
 * clears that mark after filling the fields. Permissions are held twice: the full int from
 * SetPermission or AddPermission, and a 16-bit set that HasPermission reads, so both are updated
 * together. TVelUsers fills itself from the database, skipping names already present, and refuses
 * to delete the administrator.
 */
#include "users/user.h"

#include "core/exceptions.h"
#include "core/messageboxes.h"
#include "core/textutils.h"
#include "store/dataaccess.h"
#include "users/passwordhash.h"

#include <QtGlobal>
#include <memory>

namespace tarvex {

namespace {

const char* const kPermissionNames[kPermissionCount] = {
    "Setup System",    "Edit Users",     "Edit Channels",  "Edit Filters",
    "Delete Messages", "Hardware Setup", "Create Reports", "Set Grid",
    "Set Demo",        "Run Demo",       "Export Filters", "Import Filters"};

const QString kLineBreak = QStringLiteral("\r\n");

QString ChangeFailedText(const char* reason)
{
    // Gives "Changing Password failed." with the reason on a second line, for example "Changing
    // Password failed.\r\nNew password must differ from the user name".
    return QStringLiteral("Changing Password failed.%1%2").arg(kLineBreak, QLatin1String(reason));
}

} // namespace

QString PermissionName(int bit)
{
    if (bit < 0 || bit >= kPermissionCount)
        return QString();
    return QLatin1String(kPermissionNames[bit]);
}

QStringList PermissionNames()
{
    QStringList names;
    for (int bit = 0; bit < kPermissionCount; ++bit)
        names << PermissionName(bit);
    return names;
}

bool PermissionNeedsStopped(int bit)
{
    return bit == PermHardwareSetup || bit == PermRunDemo || bit == PermExportFilters ||
           bit == PermImportFilters;
}

// --- TVelUser ------------------------------------------------------------------------------

TVelUser::TVelUser(const QString& name, TVelObjectList* owner)
    : TVelObjectName(QStringLiteral("user"), name, owner), m_passwd(TPasswordHash::Make(name))
{
}

TVelUser::TVelUser(const QString& name, TVelObjectList* owner, TForLoading)
    : TVelObjectName(QStringLiteral("user"), name, owner)
{
}

TDataAccess& TVelUser::Data() const
{
    // Only an owner that is a TVelUsers holding a database connection will do. With no owner,
    // another kind of list, or a list built with a null database, Insert, Update, Delete and Load
    // all throw here.
    auto* users = dynamic_cast<TVelUsers*>(Owner());
    if (!users || !users->Data())
        throw EVelException(
            QStringLiteral("User \"%1\" has no database to be stored in").arg(Name()));
    return *users->Data();
}

TMemberRow TVelUser::Row() const
{
    return {.LoginId = Name(),
            .Passwd = m_passwd,
            .Permission = m_permission,
            .PagerId = m_pagerId,
            .Email = m_email};
}

void TVelUser::Insert()
{
    Data().InsertMember(Row());
}

void TVelUser::Update()
{
    Data().UpdateMember(Row());
}

void TVelUser::Delete()
{
    Data().DeleteMember(Name());
}

void TVelUser::Load()
{
    // Cleared before the read, so a name without a stored row ends with an empty digest rather
    // than an earlier one.
    m_passwd.clear();
    TMemberRow row;
    row.LoginId = Name();
    if (Data().LoadMember(row)) {
        SetPermission(row.Permission);
        SetPagerId(row.PagerId);
        SetEmail(row.Email);
        m_passwd = row.Passwd;
    }
    // The setters above mark the object modified; clearing both flags afterwards makes a freshly
    // loaded user count as neither new nor changed.
    SetFlags(false, false);
}

void TVelUser::CopyFrom(const TVelObject& source)
{
    const auto* user = dynamic_cast<const TVelUser*>(&source);
    if (!user)
        return;
    SetPasswd(user->m_passwd);
    SetPermission(user->m_permission);
    // Copied directly because SetPermission keeps only bits 0 to 11 and returns early on an equal
    // value. Copying the set keeps any bits 12 to 15 that AddPermission set.
    m_permissionSet = user->m_permissionSet;
    SetPagerId(user->m_pagerId);
    SetEmail(user->m_email);
}

void TVelUser::Describe(QStringList& lines) const
{
    TVelObject::Describe(lines);
    lines << QStringLiteral("Email: ") + m_email;
    lines << QStringLiteral("Pager Id: %1").arg(m_pagerId);
    lines << QStringLiteral("Is Administrator: ") +
                 (IsAdmin() ? QStringLiteral("Yes") : QStringLiteral("No"));
    // Each name on a line of its own after "- "; with none, the list still ends with "- ".
    lines << QStringLiteral("Permisions: ");
    bool any = false;
    for (int bit = 0; bit < kPermissionCount; ++bit) {
        if (HasPermission(bit)) {
            lines << QStringLiteral("- ") + PermissionName(bit);
            any = true;
        }
    }
    if (!any)
        lines << QStringLiteral("- ");
}

void TVelUser::SetPermission(int value)
{
    if (value == m_permission)
        return;
    m_permission = value;
    // The set keeps bits 0 to 11 only. Example: 0x1003 stores 0x1003 in m_permission and 0x0003 in
    // the set, so HasPermission(12) is then false.
    m_permissionSet = static_cast<std::uint16_t>(static_cast<unsigned>(value) & 0x0FFFu);
    MarkModified();
}

void TVelUser::AddPermission(int bit)
{
    if (bit < 0 || bit > 31)
        return;
    // Bits 16 to 31 reach only m_permission: AddPermission(20) adds 0x100000 there, while the set,
    // and so HasPermission(20), stay unchanged.
    m_permission = static_cast<int>(static_cast<unsigned>(m_permission) | (1u << bit));
    if (bit < 16)
        m_permissionSet = static_cast<std::uint16_t>(m_permissionSet | (1u << bit));
    MarkModified();
}

bool TVelUser::HasPermission(int bit) const
{
    // Reads the 16-bit set, not m_permission, so only bits 0 to 15 can answer true.
    if (bit < 0 || bit > 15)
        return false;
    return (m_permissionSet >> bit) & 1u;
}

void TVelUser::SetPagerId(int value)
{
    Change(m_pagerId, value);
}

bool TVelUser::SetEmail(const QString& text)
{
    // Only the presence of both characters is checked: "a.b@c" passes and "a@b" is refused.
    const bool valid =
        text.isEmpty() || (text.contains(QLatin1Char('@')) && text.contains(QLatin1Char('.')));
    if (!valid) {
        MessageBoxes().Error(QStringLiteral("\"%1\" is not a valid email address").arg(text));
        return false;
    }
    if (!SameTextAscii(text, m_email)) {
        m_email = text;
        MarkModified();
    }
    return true;
}

bool TVelUser::IsAdmin() const
{
    return SameTextAscii(Name(), QStringLiteral("Admin"));
}

QString TVelUser::PermissionText() const
{
    QStringList names;
    for (int bit = 0; bit < kPermissionCount; ++bit) {
        if (HasPermission(bit))
            names << PermissionName(bit);
    }
    return names.join(QStringLiteral(", "));
}

bool TVelUser::CheckPassword(const QString& password) const
{
    return TPasswordHash::Verify(m_passwd, password);
}

bool TVelUser::IsNamePassword(const QString& password) const
{
    return password.trimmed().compare(Name().trimmed(), Qt::CaseInsensitive) == 0;
}

void TVelUser::SetPassword(const QString& newPassword, const QString& confirm)
{
    // Exactly: a confirmation that differs in letter case is a Caps Lock slip, not a match.
    if (newPassword != confirm)
        throw EVelLoginData(ChangeFailedText("New password not successfully confirmed"));
    if (IsNamePassword(newPassword))
        throw EVelLoginData(ChangeFailedText("New password must differ from the user name"));
    SetPasswd(TPasswordHash::Make(newPassword));
}

void TVelUser::ChangePassword(const QString& oldPassword, const QString& newPassword,
                              const QString& confirm)
{
    if (!CheckPassword(oldPassword))
        throw EVelLoginData(ChangeFailedText("Old password not successfully confirmed"));
    SetPassword(newPassword, confirm);
}

void TVelUser::UpgradePasswordDigest(const QString& password)
{
    // The stored form's age is checked before the password, so a digest that needs no upgrade is
    // never recomputed.
    if (TPasswordHash::NeedsUpgrade(m_passwd) && CheckPassword(password))
        SetPasswd(TPasswordHash::Make(password));
}

void TVelUser::SetPasswd(const QString& passwd)
{
    Change(m_passwd, passwd);
}

// --- TVelUsers -----------------------------------------------------------------------------

TVelUsers::TVelUsers(TDataAccess* data) : TVelObjectListName(QStringLiteral("Users")), m_data(data)
{
}

void TVelUsers::Load(const TProgress& progress)
{
    // The base load runs first with the progress object. Only then is the database checked, so a
    // missing one throws before the list is cleared.
    TVelObjectList::Load(progress);
    if (!m_data)
        throw EVelException(QStringLiteral("Users cannot be loaded without a database"));
    QStringList keys;
    m_data->MemberKeys(keys);
    Clear();
    for (const QString& key : keys) {
        // FindUser compares names ignoring letter case, so of "Bob" and "BOB" only the first in
        // database order is loaded.
        if (FindUser(key)) {
            qWarning("User \"%s\" is stored twice (letter case aside); the second row is ignored",
                     qUtf8Printable(key));
            continue;
        }
        auto* user =
            static_cast<TVelUser*>(AddNew(key, [](const QString& name, TVelObjectList* owner) {
                return std::unique_ptr<TVelObject>(
                    std::make_unique<TVelUser>(name, owner, TVelUser::TForLoading{}));
            }));
        user->Load();
    }
}

TVelUser* TVelUsers::UserAt(int index) const
{
    return ItemAs<TVelUser>(index);
}

TVelUser* TVelUsers::FindUser(const QString& name) const
{
    return static_cast<TVelUser*>(FindByName(name));
}

TVelUser* TVelUsers::AddNewUser(const QString& name)
{
    return AddNew<TVelUser>(name);
}

bool TVelUsers::Delete(TVelObject* object, bool confirm)
{
    const auto* user = dynamic_cast<const TVelUser*>(object);
    // Checked before the base call, so no delete box appears for the administrator; any other
    // object, TVelUser or not, goes to the base.
    if (user && user->IsAdmin())
        return false;
    return TVelObjectListName::Delete(object, confirm);
}

} // namespace tarvex
