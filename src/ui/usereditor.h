#pragma once
// The user editor: every user (management mode, "Set &User...") or only the current user's
// e-mail and pager (own-account mode, "Set Your &Account.."). The rules are the user edit
// rules' (users/usereditrules.h); the dialog shows the users and calls them.

#include "users/usereditrules.h"

#include <QDialog>
#include <memory>

namespace Ui {
class TfrmEditUser;
}

namespace tarvex {

class TVelSystem;
class TVelUser;

class TfrmEditUser : public QDialog {
    Q_OBJECT
public:
    TfrmEditUser(TVelSystem& system, bool allUsers, QWidget* parent = nullptr);
    ~TfrmEditUser() override;

    bool AllUsers() const { return m_allUsers; }
    // The user shown; null while a new user is being made or none is selected.
    TVelUser* ShownUser() const { return m_new ? nullptr : m_shown; }
    bool IsNewUser() const { return m_new; }
    bool IsPending() const;
    TUserEditRules::TPermissionSet TickedPermissions() const;
    void SetTicked(TUserEditRules::TPermissionSet permissions);

    // The commands.
    void NewUser();
    bool SaveChanges();
    void CancelChanges();
    void DeleteUser();
    void ResetPassword();
    // Selects the user of the list entry, asking first about unsaved changes.
    void ChooseUser(int index);

    // Close, Escape and the window's close button ask before unsaved changes are lost.
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RefreshList(const TVelUser* select);
    void ShowUser(TVelUser* user);
    void UpdateButtons();

    std::unique_ptr<Ui::TfrmEditUser> m_ui;
    TVelSystem& m_system;
    TUserEditRules m_rules;
    bool m_allUsers;
    bool m_new = false;
    TVelUser* m_shown = nullptr; // not owned
};

} // namespace tarvex
