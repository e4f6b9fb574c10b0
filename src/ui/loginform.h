#pragma once
// The log-in dialog, the password dialog and the log-in procedure that runs the first at
// start-up and from "&Log Off".

#include "users/login.h"

#include <QDialog>
#include <memory>

namespace Ui {
class TfrmLogIn;
class TfrmEditPassword;
} // namespace Ui

namespace tarvex {

class TVelSystem;
class TVelUser;

class TfrmLogIn : public QDialog {
    Q_OBJECT
public:
    TfrmLogIn(TVelLogin& login, QWidget* parent = nullptr);
    ~TfrmLogIn() override;

    int Failures() const { return m_rules.Failures(); }

private:
    void UpdateButtons();
    void LogIn();

    std::unique_ptr<Ui::TfrmLogIn> m_ui;
    TVelLogin& m_login;
    TLogInRules m_rules;
};

class TfrmEditPassword : public QDialog {
    Q_OBJECT
public:
    // `logIn` is needed for the first log-in mode only.
    TfrmEditPassword(TVelUser& user, TPasswordRules::TMode mode, TLogInRules* logIn,
                     QWidget* parent = nullptr);
    ~TfrmEditPassword() override;

private:
    void UpdateButtons();
    void Save();

    std::unique_ptr<Ui::TfrmEditPassword> m_ui;
    TVelUser& m_user;
    TPasswordRules::TMode m_mode;
    TLogInRules* m_logIn;
};

struct TLogInProcedure {
    bool Success = false;
    bool DialogShown = false; // false: log-in is off (or the repair switch): the administrator
};

// The log-in dialog when log-in is on (and the repair switch is not given), else the
// administrator without a dialog.
TLogInProcedure RunLogInProcedure(TVelSystem& system, QWidget* parent);

} // namespace tarvex
