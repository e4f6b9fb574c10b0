/*
 * Edits the columns of one grid chosen from several: each field's visibility, width and shown
 * message tag, and the grid's colours, font, word wrap and margin. Grid settings are held in
 * sample members and field settings in the boxes until Save writes whichever of them differ from
 * the grid. FieldPending and GridPending drive the Save and Cancel buttons, and the prompts shown
 * when switching grids or closing. Renaming, adding, deleting and moving columns go to the grid at
 * once. The m_filling flag keeps the change signals raised by refills from running UpdateState or
 * ShowField midway.
 */
#include "ui/editfieldform.h"

#include "core/exceptions.h"
#include "core/messageboxes.h"
#include "core/textutils.h"
#include "ui/alertpopup.h"
#include "ui/formposition.h"
#include "ui/velgrid.h"
#include "ui_editfieldform.h"

#include <QCloseEvent>
#include <QColorDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QIntValidator>
#include <QKeyEvent>
#include <QStyle>
#include <algorithm>

namespace tarvex {

namespace {

// This is called in the initializer list, so a null owner throws before the QDialog base is built.
QWidget* RequireOwner(QWidget* owner)
{
    if (!owner)
        throw EVelNoObject(
            QStringLiteral("Cannot run \"Edit Fields\" dialog without owner defined"));
    return owner;
}

// The fallback depends on the caller: FieldPending passes 0, so an empty width box equals a zero
// width, and SaveField passes 64.
int WidthOf(const QString& text, int otherwise)
{
    bool ok = false;
    const int width = text.toInt(&ok);
    return ok ? width : otherwise;
}

const QString kLineBreak = QStringLiteral("\r\n");

} // namespace

TfrmEditField::TfrmEditField(QWidget* owner, std::vector<TVelGrid*> grids, const QString& current)
    : QDialog(RequireOwner(owner)), m_ui(std::make_unique<Ui::TfrmEditField>()),
      m_grids(std::move(grids))
{
    m_ui->setupUi(this);
    RememberPosition(this);
    // Digits only: anything else does not reach the box.
    m_ui->edtWidth->setValidator(new QIntValidator(0, 9999, this));
    int first = 0;
    // When several grids match current, the last match is chosen; when none matches, the first
    // grid is chosen.
    for (size_t i = 0; i < m_grids.size(); ++i) {
        m_ui->cmbGrid->addItem(m_grids[i]->Name());
        if (SameTextAscii(m_grids[i]->Name(), current))
            first = int(i);
    }
    connect(m_ui->cmbGrid, &QComboBox::activated, this, [this](int index) {
        // The prompt offers only Yes or No. Yes saves the current grid before switching, No drops
        // its changes, and the switch happens either way.
        if (FieldPending() || GridPending()) {
            const TBoxAnswer answer = MessageBoxes().ShowCaptioned(
                TBoxKind::Confirm, QString::fromLatin1(AppTitle) + QStringLiteral(" Confirm"),
                QStringLiteral("There are unsaved changes to the \"%1\" grid object.%2Do you want "
                               "to save them now?")
                    .arg(m_grid->Name(), kLineBreak),
                TBoxButtons::YesNo);
            if (answer == TBoxAnswer::Yes)
                Save();
        }
        ChooseGrid(index);
    });
    connect(m_ui->lstFields, &QListWidget::currentRowChanged, this, [this] {
        if (!m_filling)
            ShowField();
    });
    for (QCheckBox* box : {m_ui->chkVisible, m_ui->chkGridColours, m_ui->chkWordWrap})
        connect(box, &QCheckBox::toggled, this, &TfrmEditField::UpdateState);
    connect(m_ui->edtWidth, &QLineEdit::textChanged, this, &TfrmEditField::UpdateState);
    connect(m_ui->cmbTag, &QComboBox::currentIndexChanged, this, &TfrmEditField::UpdateState);
    connect(m_ui->spnMargin, &QSpinBox::valueChanged, this, &TfrmEditField::UpdateState);
    connect(m_ui->btnSave, &QPushButton::clicked, this, &TfrmEditField::Save);
    connect(m_ui->btnCancel, &QPushButton::clicked, this, &TfrmEditField::CancelChanges);
    connect(m_ui->btnClose, &QPushButton::clicked, this, &QDialog::close);
    connect(m_ui->btnUp, &QPushButton::clicked, this, [this] { MoveField(-1); });
    connect(m_ui->btnDown, &QPushButton::clicked, this, [this] { MoveField(1); });
    connect(m_ui->btnTitle, &QPushButton::clicked, this, &TfrmEditField::AskTitle);
    connect(m_ui->btnNew, &QPushButton::clicked, this, &TfrmEditField::AskNew);
    connect(m_ui->btnDelete, &QPushButton::clicked, this, &TfrmEditField::DeleteField);
    connect(m_ui->btnColor, &QPushButton::clicked, this, &TfrmEditField::ChooseColour);
    connect(m_ui->btnFont, &QPushButton::clicked, this, &TfrmEditField::ChooseFont);
    m_ui->btnFont->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    m_ui->btnFont->setToolTip(QStringLiteral("Select Font"));
    m_ui->btnColor->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    m_ui->btnSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    m_ui->btnCancel->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    m_ui->btnNew->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    m_ui->btnDelete->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    if (!m_grids.empty()) {
        m_ui->cmbGrid->setCurrentIndex(first);
        ChooseGrid(first);
    }
}

TfrmEditField::~TfrmEditField() = default;

void TfrmEditField::ChooseGrid(int index)
{
    if (index < 0 || index >= int(m_grids.size()))
        return;
    m_grid = m_grids[size_t(index)];
    setWindowTitle(QStringLiteral("%1 - Edit %2 - %3")
                       .arg(QString::fromLatin1(AppTitle), QStringLiteral("Grid"), m_grid->Name()));
    // The tag list is rebuilt under m_filling so its index change does not reach UpdateState. Each
    // item carries its tag as data, which ShowField and SaveField look up.
    m_filling = true;
    m_ui->cmbTag->clear();
    for (int tag = m_grid->Fields().MinTag(); tag <= m_grid->Fields().MaxTag(); ++tag)
        m_ui->cmbTag->addItem(m_grid->TagName(tag), tag);
    m_filling = false;
    ShowGridSettings();
    FillFields(0);
}

void TfrmEditField::FillFields(int select)
{
    // Clearing the list changes its current row; m_filling keeps that from calling ShowField on a
    // half-built list.
    m_filling = true;
    m_ui->lstFields->clear();
    for (int i = 0; i < m_grid->Fields().Count(); ++i) {
        const TVelField* field = m_grid->Fields().Field(i);
        auto* item = new QListWidgetItem(field->Name(), m_ui->lstFields);
        item->setIcon(style()->standardIcon(field->FieldVisible() ? QStyle::SP_DialogYesButton
                                                                  : QStyle::SP_DialogNoButton));
    }
    m_filling = false;
    const int count = m_ui->lstFields->count();
    // The wanted row is clamped to the list: asking for row 5 in a list of 3 selects row 2, and an
    // empty list selects nothing.
    m_ui->lstFields->setCurrentRow(count == 0 ? -1 : std::clamp(select, 0, count - 1));
    ShowField();
}

TVelField* TfrmEditField::SelectedField() const
{
    const int row = m_ui->lstFields->currentRow();
    // Null when there is no grid, no selected row, or a row past the grid's field count.
    return m_grid && row >= 0 && row < m_grid->Fields().Count() ? m_grid->Fields().Field(row)
                                                                : nullptr;
}

int TfrmEditField::SelectedIndex() const
{
    return m_ui->lstFields->currentRow();
}

void TfrmEditField::SelectField(int index)
{
    m_ui->lstFields->setCurrentRow(index);
}

void TfrmEditField::ShowField()
{
    m_filling = true;
    // With no field selected, the boxes keep whatever they showed before.
    if (const TVelField* field = SelectedField()) {
        m_ui->chkVisible->setChecked(field->FieldVisible());
        m_ui->edtWidth->setText(QString::number(field->FieldWidth()));
        m_ui->cmbTag->setCurrentIndex(m_ui->cmbTag->findData(field->MsgDisplayTag()));
    }
    m_filling = false;
    UpdateState();
}

void TfrmEditField::ShowGridSettings()
{
    m_filling = true;
    m_ui->chkGridColours->setChecked(m_grid->UseGridColour());
    m_ui->chkWordWrap->setChecked(m_grid->WordWrap());
    m_ui->spnMargin->setValue(m_grid->VerticalMargin());
    // The colours, font name and font size go into sample members, not straight to the grid.
    // GridPending compares these with the grid, and SaveGrid writes them.
    m_sampleBackground = m_grid->GridColour();
    m_sampleFont = m_grid->GridFontColour();
    m_sampleFontName = m_grid->FontName();
    m_sampleFontSize = m_grid->FontSize();
    m_filling = false;
    UpdateState();
}

bool TfrmEditField::FieldPending() const
{
    const TVelField* field = SelectedField();
    if (!field)
        return false;
    return m_ui->chkVisible->isChecked() != field->FieldVisible() ||
           WidthOf(m_ui->edtWidth->text(), 0) != field->FieldWidth() ||
           m_ui->cmbTag->currentData().toInt() != field->MsgDisplayTag();
}

bool TfrmEditField::GridPending() const
{
    if (!m_grid)
        return false;
    return m_sampleBackground != m_grid->GridColour() || m_sampleFont != m_grid->GridFontColour() ||
           !SameTextAscii(m_sampleFontName, m_grid->FontName()) ||
           m_sampleFontSize != m_grid->FontSize() ||
           m_ui->chkWordWrap->isChecked() != m_grid->WordWrap() ||
           m_ui->chkGridColours->isChecked() != m_grid->UseGridColour() ||
           m_ui->spnMargin->value() != m_grid->VerticalMargin();
}

void TfrmEditField::UpdateState()
{
    if (m_filling || !m_grid)
        return;
    const bool field = FieldPending();
    const bool grid = GridPending();
    // When only the field has changes, or nothing has, the tool tips say "field"; in the second
    // case the buttons are disabled anyway.
    const QString what = field && grid ? QStringLiteral("grid and field")
                         : grid        ? QStringLiteral("grid")
                                       : QStringLiteral("field");
    m_ui->btnSave->setEnabled(field || grid);
    m_ui->btnCancel->setEnabled(field || grid);
    m_ui->btnSave->setToolTip(QStringLiteral("Save changes to ") + what);
    m_ui->btnCancel->setToolTip(QStringLiteral("Cancel changes to ") + what);
    const int row = m_ui->lstFields->currentRow();
    m_ui->btnDelete->setEnabled(row >= 0);
    m_ui->btnUp->setEnabled(row > 0);
    m_ui->btnDown->setEnabled(row >= 0 && row < m_ui->lstFields->count() - 1);
    // The current row's icon follows the check box at once, before any save, so the list previews
    // the field's visibility.
    if (QListWidgetItem* item = m_ui->lstFields->currentItem())
        item->setIcon(style()->standardIcon(m_ui->chkVisible->isChecked()
                                                ? QStyle::SP_DialogYesButton
                                                : QStyle::SP_DialogNoButton));
    QPalette palette = m_ui->lblSample->palette();
    palette.setColor(QPalette::Window, ToQColor(m_sampleBackground, palette));
    palette.setColor(QPalette::WindowText, ToQColor(m_sampleFont, palette));
    m_ui->lblSample->setPalette(palette);
    QFont font(m_sampleFontName);
    // A size below 1 is shown at 1 point, because QFont needs a positive point size.
    font.setPointSize(std::max(1, m_sampleFontSize));
    m_ui->lblSample->setFont(font);
    m_ui->lblSample->setText(QString::fromLatin1(AppTitle));
}

// Runs only when GridPending is true, and writes every sample value whether it changed or not.
void TfrmEditField::SaveGrid()
{
    m_grid->SetGridFont(m_sampleFontName, m_sampleFontSize);
    m_grid->SetGridColours(m_sampleBackground, m_sampleFont);
    m_grid->SetWordWrap(m_ui->chkWordWrap->isChecked());
    m_grid->SetUseGridColour(m_ui->chkGridColours->isChecked());
    m_grid->SetVerticalMargin(m_ui->spnMargin->value());
    // Saving comes after all five setters, so a single SaveAppearance call stores them together.
    m_grid->SaveAppearance();
    m_grid->Reload();
}

void TfrmEditField::SaveField()
{
    TVelField* field = SelectedField();
    if (!field)
        return;
    const int tag = m_ui->cmbTag->currentData().toInt();
    const int oldTag = field->MsgDisplayTag();
    // A tag that another field already shows gives only a warning; the change still goes ahead.
    if (tag != oldTag && m_grid->Fields().FindByTag(tag))
        MessageBoxes().Warning(
            QStringLiteral("Field that displays that type of data already exists."));
    field->SetMsgDisplayTag(tag);
    // The tag is set first so that IdColumn reflects it. If the change left the grid without an ID
    // column, the old tag is put back and the boxes are shown again, so width and visibility are
    // not saved either.
    if (m_grid->IdColumn() < 0) {
        MessageBoxes().Error(QStringLiteral("The field with id tag is removed from the \"%1\" "
                                            "grid.%2Cannot save the grid without its ID field")
                                 .arg(m_grid->Name(), kLineBreak));
        field->SetMsgDisplayTag(oldTag);
        ShowField();
        return;
    }
    // A width box that holds no number saves a width of 64.
    field->SetFieldWidth(WidthOf(m_ui->edtWidth->text(), 64));
    field->SetFieldVisible(m_ui->chkVisible->isChecked());
    field->Save();
    m_grid->BuildColumns();
}

void TfrmEditField::Save()
{
    // The row is remembered because FillFields rebuilds the list. An exception from either save is
    // shown, and the boxes are reloaded from the grid in every case.
    const int row = SelectedIndex();
    try {
        if (GridPending())
            SaveGrid();
        if (FieldPending())
            SaveField();
    } catch (const EVelException& e) {
        MessageBoxes().Error(e.Message());
    }
    m_saved = true;
    ShowGridSettings();
    FillFields(row);
}

void TfrmEditField::CancelChanges()
{
    // Cancelling reloads the boxes and samples from the grid and keeps the selected row.
    const int row = SelectedIndex();
    ShowGridSettings();
    FillFields(row);
}

void TfrmEditField::ChangeTitle(const QString& text)
{
    TVelField* field = SelectedField();
    if (!field)
        return;
    const int row = SelectedIndex();
    // Titles are cut to 30 characters before the duplicate check, so two long titles that share
    // their first 30 characters count as the same.
    const QString title = text.left(30);
    const TVelField* same = m_grid->Fields().FindByTitle(title);
    // Finding the field's own title is not a clash, so renaming a field to its current title goes
    // ahead.
    if (same && same != field) {
        MessageBoxes().Error(
            QStringLiteral("Field with the title \"%1\" already exists").arg(title));
        return;
    }
    try {
        m_grid->RenameColumn(field->Name(), title);
        m_saved = true;
    } catch (const EVelException& e) {
        MessageBoxes().Error(e.Message());
    }
    FillFields(row);
}

void TfrmEditField::NewField(const QString& text)
{
    // Unlike ChangeTitle, this refuses a new title whenever any field already has it.
    const QString title = text.left(30);
    if (m_grid->Fields().TitleExists(title)) {
        MessageBoxes().Error(
            QStringLiteral("Field with the title \"%1\" already exists").arg(title));
        return;
    }
    try {
        const int column = m_grid->AddColumn(title);
        // A negative column from AddColumn leaves the list as it was.
        if (column >= 0)
            FillFields(column);
    } catch (const EVelException& e) {
        MessageBoxes().Error(e.Message());
    }
}

void TfrmEditField::DeleteField()
{
    const TVelField* field = SelectedField();
    if (!field)
        return;
    if (field->MsgDisplayTag() == 0) {
        MessageBoxes().Error(QStringLiteral("Cannot delete colum with ID field"));
        return;
    }
    const int row = SelectedIndex();
    try {
        // The column is looked up by the field's title, not by the selected row.
        m_grid->DeleteColumn(m_grid->ColumnOfTitle(field->Name()));
    } catch (const EVelException& e) {
        MessageBoxes().Error(e.Message());
    }
    // The selection stays on the same row, or moves to the new last row: deleting row 4 of 5
    // leaves 4 fields and selects row 3.
    FillFields(std::min(row, m_grid->Fields().Count() - 1));
}

void TfrmEditField::MoveField(int direction)
{
    const int row = SelectedIndex();
    const int to = row + direction;
    // Up on the first row, or down on the last row, does nothing. After a move, even a failed one,
    // the list is refilled with the target row selected.
    if (row < 0 || to < 0 || to >= m_grid->Fields().Count())
        return;
    try {
        m_grid->MoveColumn(row, to);
    } catch (const EVelException& e) {
        MessageBoxes().Error(e.Message());
    }
    FillFields(to);
}

void TfrmEditField::AskTitle()
{
    const TVelField* field = SelectedField();
    if (!field)
        return;
    bool ok = false;
    const QString title = QInputDialog::getText(this, QStringLiteral("Edit Column"),
                                                QStringLiteral("Change column title"),
                                                QLineEdit::Normal, field->Name(), &ok);
    if (ok)
        ChangeTitle(title);
}

void TfrmEditField::AskNew()
{
    // The proposed title is the name of the first tag that no field shows yet. When every tag is
    // in use, the proposal is "Field" followed by the next free id.
    const int tag = m_grid->Fields().FirstFreeTag();
    const QString proposal = tag >= 0
                                 ? m_grid->TagName(tag)
                                 : QStringLiteral("Field %1").arg(m_grid->Fields().NextFreeId());
    bool ok = false;
    const QString title = QInputDialog::getText(this, QStringLiteral("New Column"),
                                                QStringLiteral("Enter a column title"),
                                                QLineEdit::Normal, proposal, &ok);
    if (ok)
        NewField(title);
}

void TfrmEditField::ChooseColour()
{
    const QColor colour = QColorDialog::getColor(ToQColor(m_sampleBackground, palette()), this);
    if (!colour.isValid())
        return;
    // The colour is stored as 0x00BBGGRR, like the grid colours, and the change shows only in the
    // sample until Save.
    m_sampleBackground = colour.red() | (colour.green() << 8) | (colour.blue() << 16);
    UpdateState();
}

void TfrmEditField::ChooseFont()
{
    QFont current(m_sampleFontName);
    current.setPointSize(std::max(1, m_sampleFontSize));
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, current, this);
    if (!ok)
        return;
    m_sampleFontName = font.family();
    // Only the sample changes until Save writes the font to the grid.
    m_sampleFontSize = font.pointSize();
    UpdateState();
}

void TfrmEditField::closeEvent(QCloseEvent* event)
{
    // Unlike a grid switch, closing also offers Cancel, which ignores the event and keeps the
    // dialog open. No closes the dialog without saving.
    if (m_grid && (FieldPending() || GridPending())) {
        const TBoxAnswer answer = MessageBoxes().ShowCaptioned(
            TBoxKind::Confirm, QString::fromLatin1(AppTitle) + QStringLiteral(" Confirm"),
            QStringLiteral("There are unsaved changes to the %1 object.%2Do you want to save them "
                           "now?")
                .arg(QStringLiteral("Grid"), kLineBreak),
            TBoxButtons::YesNoCancel);
        if (answer == TBoxAnswer::Cancel) {
            event->ignore();
            return;
        }
        if (answer == TBoxAnswer::Yes)
            Save();
    }
    event->accept();
}

void TfrmEditField::keyPressEvent(QKeyEvent* event)
{
    // Escape closes through closeEvent, which asks about pending changes.
    if (event->key() == Qt::Key_Escape) {
        // Without this, QDialog would call reject on Escape, which hides the dialog without a
        // close event and so without the prompt.
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace tarvex
