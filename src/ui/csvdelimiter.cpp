/*
 * Lets the user choose the field delimiter of CSV report files from five radio buttons, with a
 * delimiter of their own for "Other". The box loads from the system settings when SetSystem is
 * called, Validate checks an own delimiter, and Apply writes the choice. The dialog wraps the same
 * box: it stores the choice on OK and asks about unsaved changes on Cancel. Without a system, Load
 * and Apply do nothing.
 */
#include "ui/csvdelimiter.h"

#include "core/messageboxes.h"
#include "system/velsystem.h"
#include "ui/editorsupport.h"
#include "ui/formposition.h"
#include "ui_csvdelimiter.h"
#include "ui_csvdelimiterbox.h"

#include <QPushButton>

namespace tarvex {

TCsvDelimiterBox::TCsvDelimiterBox(QWidget* parent)
    : TSettingsPage(parent), m_ui(std::make_unique<Ui::TCsvDelimiterBox>())
{
    m_ui->setupUi(this);
    connect(m_ui->rbtOther, &QRadioButton::toggled, this, &TCsvDelimiterBox::UpdateState);
    WatchEdits();
}

TCsvDelimiterBox::~TCsvDelimiterBox() = default;

void TCsvDelimiterBox::SetSystem(TVelSystem& system)
{
    m_system = &system;
    Reload();
}

int TCsvDelimiterBox::ChosenIndex() const
{
    // With no button checked, 1 (comma) is returned, which is the same fallback Load uses.
    const QRadioButton* const buttons[] = {m_ui->rbtSystem, m_ui->rbtComma, m_ui->rbtTab,
                                           m_ui->rbtSemicolon, m_ui->rbtOther};
    for (int i = 0; i < 5; ++i) {
        if (buttons[i]->isChecked())
            return i;
    }
    return 1;
}

void TCsvDelimiterBox::Load()
{
    if (!m_system)
        return;
    const TSystemSettings& s = m_system->Settings();
    QRadioButton* const buttons[] = {m_ui->rbtSystem, m_ui->rbtComma, m_ui->rbtTab,
                                     m_ui->rbtSemicolon, m_ui->rbtOther};
    // A stored index outside 0..4, for example 7, checks the comma button.
    buttons[s.FieldDelimitIdx >= 0 && s.FieldDelimitIdx < 5 ? s.FieldDelimitIdx : 1]->setChecked(
        true);
    m_ui->edtOther->setText(s.FieldDelimit);
    UpdateState();
}

bool TCsvDelimiterBox::Validate()
{
    // Only an own delimiter needs checking; the four fixed choices always pass.
    if (ChosenIndex() != 4)
        return true;
    const QString delimiter = m_ui->edtOther->text();
    QString problem;
    // Trimming makes a delimiter of blanks only count as empty, so a single space is refused too.
    if (delimiter.trimmed().isEmpty())
        problem = QStringLiteral("You cannot use an empty string or a space to delimit CSV files.");
    else if (delimiter.contains(QLatin1Char('"')) || delimiter.contains(QLatin1Char('\r')) ||
             delimiter.contains(QLatin1Char('\n')))
        // Fields are quoted with double quotes and rows end with line breaks: such a delimiter
        // would make the files unreadable.
        problem = QStringLiteral("You cannot use a double quote or a line break to delimit CSV "
                                 "files.");
    if (problem.isEmpty())
        return true;
    MessageBoxes().ShowCaptioned(TBoxKind::Error, QStringLiteral("CSV File Error"), problem,
                                 TBoxButtons::Ok);
    // The refused text is replaced by the stored delimiter, so the box never keeps a value that
    // failed the check.
    if (m_system)
        m_ui->edtOther->setText(m_system->Settings().FieldDelimit);
    m_ui->edtOther->setFocus();
    return false;
}

void TCsvDelimiterBox::Apply()
{
    if (!m_system)
        return;
    const int index = ChosenIndex();
    // Blanks around the delimiter would not survive the settings file: what is used now is
    // what is used after the next start.
    if (index == 4)
        m_system->SetCsvDelimiter(m_ui->edtOther->text().trimmed());
    // The index is written for every choice, but the own delimiter is written only with "Other";
    // for any other choice the stored one is left untouched.
    m_system->SetCsvDelimiterIndex(index);
}

void TCsvDelimiterBox::UpdateState()
{
    m_ui->edtOther->setEnabled(m_ui->rbtOther->isChecked());
}

TfrmCsvDelimiter::TfrmCsvDelimiter(TVelSystem& system, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfrmCsvDelimiter>())
{
    m_ui->setupUi(this);
    RememberPosition(this);
    m_ui->boxDelimiter->SetSystem(system);
    connect(m_ui->buttons, &QDialogButtonBox::accepted, this, &TfrmCsvDelimiter::accept);
    connect(m_ui->buttons, &QDialogButtonBox::rejected, this, &TfrmCsvDelimiter::reject);
}

TfrmCsvDelimiter::~TfrmCsvDelimiter() = default;

TCsvDelimiterBox& TfrmCsvDelimiter::Box() const
{
    return *m_ui->boxDelimiter;
}

bool TfrmCsvDelimiter::Store()
{
    TCsvDelimiterBox& box = Box();
    // Apply runs only after Validate passes, and it runs inside RunEditorAction; the result is
    // that action's answer.
    return box.Validate() && RunEditorAction([&] { box.Apply(); });
}

void TfrmCsvDelimiter::accept()
{
    if (Store())
        QDialog::accept();
}

void TfrmCsvDelimiter::reject()
{
    // Closing by Cancel or Escape goes through SettleUnsavedChanges, with Store as the save step.
    // The dialog closes only when that returns true.
    if (SettleUnsavedChanges(Box().Modified(), QStringLiteral("the CSV delimiter"),
                             [this] { return Store(); }))
        QDialog::reject();
}

} // namespace tarvex
