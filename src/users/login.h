#pragma once
// Who is logged on and how one logs on: the password check with its first-password rule, the
// administrator start without log-in, the remembered log-in of the settings file, and the
// rules of the log-in and password dialogs, which only show these and call them.
//
// Passwords pass through here only as arguments: nothing in this file writes one to a log, a
// message box or an exception text.

#include <QString>
#include <QStringList>

namespace tarvex {

class TVelUser;
class TVelUsers;

// The first command-line argument that starts the program as the administrator without a
// log-in, for repairs when no one can log in.
inline constexpr const char* kRepairSwitch = "zq_sys_rescue";

// Whether the log-in dialog must run. `arguments` as QCoreApplication::arguments() gives
// them: the program first, then the arguments; only the first argument counts, compared
// exactly. `authentication` is the key Authentication of section MainForm.
bool LoginRequired(const QStringList& arguments, bool authentication);
// The same with Authentication read from the settings file (default on).
bool LoginRequired(const QStringList& arguments);

enum class TLoginResult {
    Refused,
    Accepted,
    // The password was right but is still the user's name: the user becomes current only
    // after choosing another one (TVelLogin::CompleteLogin).
    MustChangePassword,
};

// The log-on state that the system object owns; the users are owned by the user list.
class TVelLogin {
public:
    explicit TVelLogin(TVelUsers& users) : m_users(users) {}

    TVelUsers& Users() const { return m_users; }
    // The user logged on; not owned. Before the first log-in of a run the first user of the
    // list (SelectFirstUser).
    TVelUser* CurrentUser() const { return m_current; }
    void SelectFirstUser();

    // Checks the password of the user named `loginId` (ignoring letter case). A plain MD5
    // digest that matches is replaced by the salted form and saved. Unknown users take as
    // long to refuse as known ones.
    TLoginResult CheckLogin(const QString& loginId, const QString& password);
    // The user whose log-in waits for a new password after MustChangePassword, or nullptr.
    TVelUser* PendingUser() const { return m_pending; }
    // Sets the pending user's new password (EVelLoginData when the confirmation differs or it
    // is the name again; EVelException when it cannot be saved, the old digest then stays),
    // saves it and makes the user current.
    void CompleteLogin(const QString& newPassword, const QString& confirm);
    // Drops a log-in that waits for a new password; the current user stays.
    void CancelPending() { m_pending = nullptr; }
    // Makes the administrator current; false (nothing changes) when there is none.
    bool LoginAsAdmin();
    // Leaves nobody logged on (a log-off whose log-in failed): every permission is refused.
    void LogOut();

    // "&Log Off <Name>..." for the current user.
    QString LogOffCaption() const;
    // Whether the current user may use the action of the permission bit; some actions also
    // need the system to be stopped (run state 0).
    bool IsActionEnabled(int permission, int runState) const;
    bool ShowReportsMenu() const;
    bool ShowUseLogin() const;

private:
    TVelUsers& m_users;
    TVelUser* m_current = nullptr; // not owned
    TVelUser* m_pending = nullptr; // not owned
};

// Section Aut of the settings file: the log-in remembered when "Remember Me" was ticked.
struct TRememberedLogin {
    bool DoStore = false;
    QString UserName;
    QString Password;

    // A stored value that does not decrypt reads as nothing remembered (both texts empty).
    static TRememberedLogin Read();
    // Stores the encrypted name and password when `remember`, else erases the section.
    static bool Write(bool remember, const QString& userName, const QString& password);
};

// What the log-in dialog does; it shows the boxes through the message-box interface.
class TLogInRules {
public:
    enum class TOutcome {
        Accepted,           // end the dialog with OK
        MustChangePassword, // ask for a new password (TPasswordRules, first log-in mode)
        TryAgain,           // stay open
        Closed,             // the third failure: end with Cancel, no message
    };
    static constexpr int kTrials = 3;

    explicit TLogInRules(TVelLogin& login) : m_login(login) {}

    // The check box and, when it is ticked, the remembered name and password for the fields.
    TRememberedLogin Open() const { return TRememberedLogin::Read(); }
    // "Log In" and "Remember Me" are enabled exactly when both fields hold more than blanks.
    static bool CanLogIn(const QString& userName, const QString& password);
    // The texts as typed (not trimmed).
    TOutcome LogIn(const QString& userName, const QString& password);
    int Failures() const { return m_failures; }
    // Finishes a log-in that needs a new password; EVelLoginData and EVelException pass to the
    // caller (TPasswordRules shows them).
    void ChangeFirstPassword(const QString& newPassword, const QString& confirm);
    // On closing with OK: remembers the log-in or forgets any remembered one. After a first
    // password change the new password is remembered, not the one typed in the dialog.
    void CloseOk(bool remember, const QString& userName, const QString& password);

private:
    TVelLogin& m_login;
    int m_failures = 0;
    bool m_changedPassword = false;
    QString m_newPassword;
};

// What the password dialog does for each of its modes.
class TPasswordRules {
public:
    enum class TMode {
        Reset,      // from the user editor: no old password
        Change,     // the current user's own password: old password asked
        FirstLogIn, // at log-in, the first password must be replaced: no old password
    };

    static QString Caption(const TVelUser& user);
    static bool ShowsOldPassword(TMode mode) { return mode == TMode::Change; }
    static bool CanSave(TMode mode, const QString& oldPassword, const QString& newPassword,
                        const QString& confirm);
    // Changes and saves the password and shows the information box; on failure shows the
    // error box and returns false, leaving the stored digest as it was (the dialog then
    // empties its fields). FirstLogIn needs the log-in rules that wait for the change.
    static bool Save(TMode mode, TVelUser& user, const QString& oldPassword,
                     const QString& newPassword, const QString& confirm,
                     TLogInRules* logIn = nullptr);
};

} // namespace tarvex
