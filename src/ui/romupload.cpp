/*
 * Runs the ROM-upload dialog. The file field shows the ROM file from the system's settings. Browse
 * passes the choice to ChooseFile, which stores it through the system and saves the settings.
 * Upload hands the field's path to the system while SetBusy locks the dialog. m_busy blocks a
 * second upload and blocks closing until the first one returns.
 */
#include "ui/romupload.h"

#include "system/velsystem.h"
#include "ui/editorsupport.h"
#include "ui/filechooser.h"
#include "ui/formposition.h"
#include "ui_romupload.h"

#include <QApplication>
#include <QFileInfo>

namespace tarvex {

TfrmUploadRom::TfrmUploadRom(TVelSystem& system, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfrmUploadRom>()), m_system(system)
{
    m_ui->setupUi(this);
    RememberPosition(this);
    m_ui->edtFile->setText(m_system.Settings().RomFile);
    connect(m_ui->btnBrowse, &QPushButton::clicked, this, &TfrmUploadRom::Browse);
    connect(m_ui->btnUpload, &QPushButton::clicked, this, &TfrmUploadRom::Upload);
    connect(m_ui->btnClose, &QPushButton::clicked, this, &TfrmUploadRom::reject);
    // m_busy starts false, so this only hides the bar and clears the label. It pushes no cursor
    // and restores none.
    SetBusy(false);
}

TfrmUploadRom::~TfrmUploadRom() = default;

bool TfrmUploadRom::ChooseFile(const QString& path)
{
    // A path the system refuses changes nothing: the settings are not saved and the field keeps
    // its text.
    if (!m_system.SetRomFile(path))
        return false;
    RunEditorAction([this] { m_system.SaveSettings(); });
    // The field is reloaded from the settings, not from path, so it shows what the system kept.
    m_ui->edtFile->setText(m_system.Settings().RomFile);
    return true;
}

void TfrmUploadRom::Browse()
{
    const QFileInfo current(m_ui->edtFile->text());
    const QString path =
        FileChooser().OpenFile(this, {QStringLiteral("ROM File"),
                                      current.isFile() ? current.absolutePath() : QString(),
                                      {},
                                      QStringLiteral("Rom File (*.rom)"),
                                      {}});
    if (!path.isEmpty())
        ChooseFile(path);
}

void TfrmUploadRom::Upload()
{
    // Events are handled during the upload, so a second click can arrive here. m_busy turns it
    // away.
    if (m_busy)
        return;
    SetBusy(true);
    // The wait for the connection's end keeps handling events: the bar moves meanwhile.
    RunEditorAction([this] { m_system.UploadRom(m_ui->edtFile->text()); });
    SetBusy(false);
}

void TfrmUploadRom::SetBusy(bool busy)
{
    const bool was = m_busy;
    m_busy = busy;
    m_ui->barBusy->setVisible(busy);
    m_ui->lblState->setText(busy ? QStringLiteral("Uploading the ROM file to the receiver...")
                                 : QString());
    for (QPushButton* button : {m_ui->btnBrowse, m_ui->btnUpload, m_ui->btnClose})
        button->setEnabled(!busy);
    // was is checked so the override cursor is pushed and restored exactly once per busy period,
    // however often SetBusy repeats a state.
    if (busy && !was) {
        QApplication::setOverrideCursor(Qt::BusyCursor);
        // Repainting here shows the bar and label before the upload call takes over.
        repaint();
    } else if (!busy && was) {
        QApplication::restoreOverrideCursor();
    }
}

void TfrmUploadRom::reject()
{
    // This also covers Escape and the close button, which reach the dialog through reject.
    if (!m_busy) // the connection must end before the dialog may
        QDialog::reject();
}

} // namespace tarvex
