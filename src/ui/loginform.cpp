/*
 * Holds the log-in dialog, the password dialog and the procedure that chooses between them.
 * TfrmLogIn only moves widget text into TLogInRules and acts on the outcome it returns: it
 * accepts, retries, closes, or runs TfrmEditPassword nested inside itself when a first log-in must
 * change the password. TfrmEditPassword likewise leaves validation and storage to TPasswordRules,
 * receiving the TLogInRules in the first-log-in case. RunLogInProcedure shows the log-in dialog
 * only when log-in is required, and otherwise logs the administrator in.
 */
#include "ui/loginform.h"

#include "core/exceptions.h"
#include "core/messageboxes.h"
#include "system/velsystem.h"
#include "ui/formposition.h"
#include "ui_editpassword.h"
#include "ui_loginform.h"
#include "users/user.h"

#include <QCoreApplication>

namespace tarvex {

TfrmLogIn::TfrmLogIn(TVelLogin& login, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfrmLogIn>()), m_login(login), m_rules(login)
{
    m_ui->setupUi(this);
    setWindowTitle(QString::fromLatin1(AppTitle) + QStringLiteral(" - Login"));
    // Open supplies the remembered name, password and remember choice that prefill the fields.
    const TRememberedLogin remembered = m_rules.Open();
    m_ui->chkRemember->setChecked(remembered.DoStore);
    m_ui->edtUserName->setText(remembered.UserName);
    m_ui->edtPassword->setText(remembered.Password);
    connect(m_ui->edtUserName, &QLineEdit::textChanged, this, &TfrmLogIn::UpdateButtons);
    connect(m_ui->edtPassword, &QLineEdit::textChanged, this, &TfrmLogIn::UpdateButtons);
    connect(m_ui->btnLogIn, &QPushButton::clicked, this, &TfrmLogIn::LogIn);
    connect(m_ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The textChanged signals are connected after the fields are prefilled, so this explicit call
    // sets the buttons for the prefilled text.
    UpdateButtons();
}

TfrmLogIn::~TfrmLogIn() = default;

void TfrmLogIn::UpdateButtons()
{
    const bool can = TLogInRules::CanLogIn(m_ui->edtUserName->text(), m_ui->edtPassword->text());
    m_ui->btnLogIn->setEnabled(can);
    m_ui->chkRemember->setEnabled(can);
}

void TfrmLogIn::LogIn()
{
    const QString name = m_ui->edtUserName->text();
    const QString password = m_ui->edtPassword->text();
    // Accepted, and a password change that was saved, both reach CloseOk below. Every other
    // outcome returns early, and the dialog stays open unless Closed rejects it.
    switch (m_rules.LogIn(name, password)) {
    case TLogInRules::TOutcome::Accepted:
        break;
    case TLogInRules::TOutcome::MustChangePassword: {
        TVelUser* user = m_login.PendingUser();
        // Without a pending user there is nothing to change, and the dialog simply stays open.
        if (!user)
            return;
        TfrmEditPassword change(*user, TPasswordRules::TMode::FirstLogIn, &m_rules, this);
        // Cancelling the change discards the pending log-in, and the user stays on the log-in
        // dialog.
        if (change.exec() != QDialog::Accepted) {
            m_login.CancelPending();
            return;
        }
        break;
    }
    case TLogInRules::TOutcome::TryAgain:
        // A refused attempt selects the password so it can be retyped at once.
        m_ui->edtPassword->setFocus();
        m_ui->edtPassword->selectAll();
        return;
    case TLogInRules::TOutcome::Closed:
        reject();
        return;
    }
    // The remember choice and the credentials are stored only after a successful log-in.
    m_rules.CloseOk(m_ui->chkRemember->isChecked(), name, password);
    accept();
}

// --- TfrmEditPassword ----------------------------------------------------------------------

TfrmEditPassword::TfrmEditPassword(TVelUser& user, TPasswordRules::TMode mode, TLogInRules* logIn,
                                   QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfrmEditPassword>()), m_user(user), m_mode(mode),
      m_logIn(logIn)
{
    m_ui->setupUi(this);
    RememberPosition(this);
    setWindowTitle(TPasswordRules::Caption(user));
    // The old-password row is shown only in modes that ask for it, and focus goes to the first
    // visible field.
    const bool old = TPasswordRules::ShowsOldPassword(mode);
    m_ui->lblOld->setVisible(old);
    m_ui->edtOld->setVisible(old);
    (old ? m_ui->edtOld : m_ui->edtNew)->setFocus();
    // Any edit of the three fields re-checks whether Save may be pressed.
    for (QLineEdit* edit : {m_ui->edtOld, m_ui->edtNew, m_ui->edtConfirm})
        connect(edit, &QLineEdit::textChanged, this, &TfrmEditPassword::UpdateButtons);
    connect(m_ui->btnSave, &QPushButton::clicked, this, &TfrmEditPassword::Save);
    connect(m_ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    UpdateButtons();
}

TfrmEditPassword::~TfrmEditPassword() = default;

void TfrmEditPassword::UpdateButtons()
{
    m_ui->btnSave->setEnabled(TPasswordRules::CanSave(
        m_mode, m_ui->edtOld->text(), m_ui->edtNew->text(), m_ui->edtConfirm->text()));
}

void TfrmEditPassword::Save()
{
    if (TPasswordRules::Save(m_mode, m_user, m_ui->edtOld->text(), m_ui->edtNew->text(),
                             m_ui->edtConfirm->text(), m_logIn)) {
        accept();
        return;
    }
    // A refused save clears all three fields and puts focus back on the first visible one.
    m_ui->edtOld->clear();
    m_ui->edtNew->clear();
    m_ui->edtConfirm->clear();
    (TPasswordRules::ShowsOldPassword(m_mode) ? m_ui->edtOld : m_ui->edtNew)->setFocus();
}

// --- the procedure -------------------------------------------------------------------------

TLogInProcedure RunLogInProcedure(TVelSystem& system, QWidget* parent)
{
    TLogInProcedure result;
    // LoginRequired weighs the command-line arguments against the Authentication setting.
    if (LoginRequired(QCoreApplication::arguments(), system.Settings().Authentication)) {
        result.DialogShown = true;
        TfrmLogIn dialog(system.Login(), parent);
        result.Success = dialog.exec() == QDialog::Accepted;
        return result;
    }
    // Without a dialog, success depends only on LoginAsAdmin, and DialogShown stays false.
    result.Success = system.Login().LoginAsAdmin();
    return result;
}

} // namespace tarvex
