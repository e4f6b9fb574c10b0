/*
 * Edits the system's user list one user at a time: the user held in m_shown, or a new user while
 * m_new is set. RefreshList rebuilds the combo box and calls ShowUser, which fills the fields and
 * clears m_new. Every field edit calls UpdateButtons, which asks IsPending whether the fields
 * differ from the shown user and enables the controls by mode. Saving, deleting, the pending check
 * and pager-key filtering are left to TUserEditRules. Choosing another user and closing the dialog
 * both settle unsaved changes first. In own-account mode the list, New, Delete, Password and the
 * permissions are disabled, and those commands return early.
 */
#include "ui/usereditor.h"

#include "system/velsystem.h"
#include "ui/editorsupport.h"
#include "ui/formposition.h"
#include "ui/helpwindow.h"
#include "ui/loginform.h"
#include "ui/ui_usereditor.h"
#include "users/login.h"
#include "users/user.h"

#include <QApplication>
#include <QKeyEvent>
#include <QRegularExpressionValidator>

namespace tarvex {

TfrmEditUser::TfrmEditUser(TVelSystem& system, bool allUsers, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfrmEditUser>()), m_system(system),
      m_rules(system.Login()), m_allUsers(allUsers)
{
    m_ui->setupUi(this);
    RememberPosition(this);
    setWindowTitle(allUsers ? QStringLiteral("Tarvex - Users")
                            : QStringLiteral("Tarvex - Your Account"));
    // The validator accepts digits only, and the event filter also beeps on printable keys that
    // AcceptsPagerKey rejects.
    m_ui->edtPager->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
    m_ui->edtPager->installEventFilter(this);
    // Item i stands for bit i of the permission set, so the order of PermissionNames() is the bit
    // order.
    for (const QString& name : PermissionNames()) {
        auto* item = new QListWidgetItem(name, m_ui->lstPermissions);
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setCheckState(Qt::Unchecked);
    }
    // The name editor takes the combo box's place only while a new user is being made.
    m_ui->edtName->hide();

    connect(m_ui->cboUsers, &QComboBox::activated, this, &TfrmEditUser::ChooseUser);
    connect(m_ui->edtName, &QLineEdit::textChanged, this, &TfrmEditUser::UpdateButtons);
    connect(m_ui->edtEmail, &QLineEdit::textChanged, this, &TfrmEditUser::UpdateButtons);
    connect(m_ui->edtPager, &QLineEdit::textChanged, this, &TfrmEditUser::UpdateButtons);
    connect(m_ui->lstPermissions, &QListWidget::itemChanged, this, &TfrmEditUser::UpdateButtons);
    connect(m_ui->btnNew, &QPushButton::clicked, this, &TfrmEditUser::NewUser);
    connect(m_ui->btnSave, &QPushButton::clicked, this, &TfrmEditUser::SaveChanges);
    connect(m_ui->btnCancel, &QPushButton::clicked, this, &TfrmEditUser::CancelChanges);
    connect(m_ui->btnDelete, &QPushButton::clicked, this, &TfrmEditUser::DeleteUser);
    connect(m_ui->btnPassword, &QPushButton::clicked, this, &TfrmEditUser::ResetPassword);
    connect(m_ui->btnHelp, &QPushButton::clicked, this,
            [this] { ShowHelp(this, QStringLiteral("login")); });
    connect(m_ui->btnClose, &QPushButton::clicked, this, &QDialog::reject);

    // Starts on the logged-in user. When that user is not in the list, nothing is selected and the
    // e-mail and pager fields are disabled.
    RefreshList(system.Login().CurrentUser());
}

TfrmEditUser::~TfrmEditUser() = default;

void TfrmEditUser::RefreshList(const TVelUser* select)
{
    TVelUsers& users = m_system.Users();
    // Signals are blocked, so clearing and refilling the combo emits nothing.
    const QSignalBlocker block(m_ui->cboUsers);
    m_ui->cboUsers->clear();
    int index = -1;
    for (int i = 0; i < users.Count(); ++i) {
        TVelUser* user = users.UserAt(i);
        m_ui->cboUsers->addItem(user->Name());
        if (user == select)
            index = i;
    }
    // An index of -1 leaves the combo with no entry when select is null or not in the list.
    m_ui->cboUsers->setCurrentIndex(index);
    ShowUser(index >= 0 ? users.UserAt(index) : nullptr);
}

void TfrmEditUser::ShowUser(TVelUser* user)
{
    // Showing a user always ends new-user mode; this is how saving or cancelling a new user
    // returns to the list.
    m_new = false;
    m_shown = user;
    m_ui->edtName->hide();
    m_ui->edtName->clear();
    m_ui->cboUsers->show();
    m_ui->edtEmail->setText(user ? user->Email() : QString());
    m_ui->edtPager->setText(user ? QString::number(user->PagerId()) : QString());
    // SetTicked blocks the list's signals, so ticking does not call UpdateButtons once per item.
    SetTicked(user ? TUserEditRules::PermissionsOf(*user) : 0);
    UpdateButtons();
}

TUserEditRules::TPermissionSet TfrmEditUser::TickedPermissions() const
{
    TUserEditRules::TPermissionSet set = 0;
    for (int bit = 0; bit < m_ui->lstPermissions->count(); ++bit) {
        if (m_ui->lstPermissions->item(bit)->checkState() == Qt::Checked)
            set = static_cast<TUserEditRules::TPermissionSet>(set | (1u << bit));
    }
    return set;
}

void TfrmEditUser::SetTicked(TUserEditRules::TPermissionSet permissions)
{
    const QSignalBlocker block(m_ui->lstPermissions);
    for (int bit = 0; bit < m_ui->lstPermissions->count(); ++bit)
        m_ui->lstPermissions->item(bit)->setCheckState((permissions >> bit) & 1u ? Qt::Checked
                                                                                 : Qt::Unchecked);
    UpdateButtons();
}

bool TfrmEditUser::IsPending() const
{
    // With no user selected and no new user, nothing can be pending.
    if (!m_new && !m_shown)
        return false;
    // A null original tells the rules that the user is new.
    return TUserEditRules::IsChanged(m_new ? nullptr : m_shown, m_ui->edtEmail->text(),
                                     m_ui->edtPager->text(), TickedPermissions());
}

void TfrmEditUser::UpdateButtons()
{
    const bool pending = IsPending();
    const bool own = !m_allUsers;
    m_ui->btnSave->setEnabled(pending);
    m_ui->btnCancel->setEnabled(pending);
    m_ui->cboUsers->setEnabled(!own);
    m_ui->btnNew->setEnabled(!own && !m_new);
    // Delete and Password need an existing user on show, not a new one.
    m_ui->btnDelete->setEnabled(!own && !m_new && m_shown);
    m_ui->btnPassword->setEnabled(!own && !m_new && m_shown);
    // Permissions can be edited for a new user, or for the shown user when the rules allow it.
    m_ui->lstPermissions->setEnabled(!own &&
                                     (m_new || TUserEditRules::PermissionsEditable(m_shown)));
    m_ui->edtEmail->setEnabled(m_new || m_shown);
    m_ui->edtPager->setEnabled(m_new || m_shown);
}

void TfrmEditUser::ChooseUser(int index)
{
    TVelUser* chosen = m_system.Users().UserAt(index);
    // Choosing the user already shown does nothing. While a new user is being made, every choice,
    // even the same entry, goes through the unsaved-changes check.
    if (!m_new && chosen == m_shown)
        return;
    if (IsPending()) {
        const QString what = m_new ? QStringLiteral("the new user")
                                   : QStringLiteral("user \"%1\"").arg(m_shown->Name());
        switch (AskUnsavedChanges(what)) {
        case TUnsavedChoice::Save:
            // A failed save re-selects m_shown and stays there, keeping the rest of the state as
            // it was.
            if (!SaveChanges()) {
                RefreshList(m_shown);
                return;
            }
            break;
        case TUnsavedChoice::Discard:
            break;
        // Stay puts the combo back on the shown user without emitting signals.
        case TUnsavedChoice::Stay: {
            const QSignalBlocker block(m_ui->cboUsers);
            m_ui->cboUsers->setCurrentIndex(m_system.Users().IndexOf(m_shown));
            return;
        }
        }
    }
    // Reached after Discard, after a successful save, or when nothing was pending.
    RefreshList(chosen);
}

void TfrmEditUser::NewUser()
{
    if (!m_allUsers)
        return;
    // m_shown keeps the previous user, so Cancel returns to it.
    m_new = true;
    m_ui->cboUsers->hide();
    m_ui->edtName->clear();
    m_ui->edtName->show();
    m_ui->edtEmail->clear();
    m_ui->edtPager->clear();
    SetTicked(0);
    m_ui->edtName->setFocus();
    UpdateButtons();
}

bool TfrmEditUser::SaveChanges()
{
    if (!m_new && !m_shown)
        return false;
    TVelUser* saved =
        m_rules.SaveUser(m_new ? nullptr : m_shown, m_ui->edtName->text(), m_ui->edtEmail->text(),
                         m_ui->edtPager->text(), TickedPermissions(), !m_allUsers);
    // When the rules refuse, the fields keep what was typed.
    if (!saved)
        return false;
    // The list is rebuilt so that a new or renamed user appears, selected.
    RefreshList(saved);
    return true;
}

void TfrmEditUser::CancelChanges()
{
    // Discards the edits by showing m_shown again, which also ends new-user mode.
    RefreshList(m_shown);
}

void TfrmEditUser::DeleteUser()
{
    if (!m_allUsers || m_new || !m_shown)
        return;
    // After a deletion no user is selected.
    if (m_rules.DeleteUser(*m_shown))
        RefreshList(nullptr);
}

void TfrmEditUser::ResetPassword()
{
    if (!m_allUsers || m_new || !m_shown)
        return;
    TfrmEditPassword(*m_shown, TPasswordRules::TMode::Reset, nullptr, this).exec();
}

void TfrmEditUser::done(int result)
{
    // A refused settlement returns without calling QDialog::done, so the dialog stays open.
    if (result == Rejected && IsPending()) {
        const QString what = m_new ? QStringLiteral("the new user")
                                   : QStringLiteral("user \"%1\"").arg(m_shown->Name());
        if (!SettleUnsavedChanges(true, what, [this] { return SaveChanges(); }))
            return;
    }
    QDialog::done(result);
}

bool TfrmEditUser::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_ui->edtPager && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // Non-printable keys such as Backspace and the arrow keys pass through; returning true
        // swallows the rejected key.
        if (!text.isEmpty() && text[0].isPrint() && !TUserEditRules::AcceptsPagerKey(text[0])) {
            QApplication::beep();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace tarvex
