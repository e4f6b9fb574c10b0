#include "ui/settingspage_system.h"

#include "core/messageboxes.h"
#include "core/textutils.h"
#include "store/folders.h"
#include "system/velsystem.h"
#include "ui/filechooser.h"
#include "ui_settingspage_hardware.h"

#include <QFileInfo>
#include <QSerialPortInfo>

namespace tarvex {

namespace {

const char* const kConnections[] = {"Serial (COM)", "USB", "Ethernet"};

} // namespace

THardwarePage::THardwarePage(TVelSystem& system, QWidget* parent)
    : TSettingsPage(parent), m_ui(std::make_unique<Ui::THardwarePage>()), m_system(system)
{
    m_ui->setupUi(this);
    connect(m_ui->btnBrowseRom, &QPushButton::clicked, this, &THardwarePage::BrowseRom);
    WatchEdits();
    Reload();
}

THardwarePage::~THardwarePage() = default;

void THardwarePage::Load()
{
    const TSystemSettings& s = m_system.Settings();
    // The ports found at start-up and those plugged in since.
    QStringList ports = m_system.ComPorts();
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts()) {
        if (!ports.contains(port.systemLocation()))
            ports << port.systemLocation();
    }
    ports.sort();
    if (!ports.contains(s.CommPort, Qt::CaseInsensitive))
        ports.prepend(s.CommPort);
    m_ui->cmbCommPort->clear();
    m_ui->cmbCommPort->addItems(ports);
    m_ui->cmbCommPort->setCurrentText(s.CommPort);
    const QString baud = QString::number(s.BaudRate);
    if (m_ui->cmbBaudRate->findText(baud) < 0)
        m_ui->cmbBaudRate->addItem(baud);
    m_ui->cmbBaudRate->setCurrentText(baud);
    const int kind = s.KrxConnection;
    m_ui->lblConnection->setText(kind >= 0 && kind < 3 ? QString::fromLatin1(kConnections[kind])
                                                       : QString::number(kind));
    // The port and rate of a running receiver cannot change under it.
    m_ui->grpReceiver->setEnabled(m_system.RunState() == rsStopped);
    m_ui->grpReceiver->setToolTip(m_system.RunState() == rsStopped
                                      ? QString()
                                      : QStringLiteral("Stop receiving to change the receiver"));
    m_ui->chkSetAllChannels->setChecked(s.SetAllChannels);
    m_ui->edtRomFile->setText(s.RomFile);
}

bool THardwarePage::RomChanged() const
{
    return !SameTextAscii(m_ui->edtRomFile->text().trimmed(), m_system.Settings().RomFile);
}

bool THardwarePage::Validate()
{
    if (m_ui->cmbCommPort->currentText().trimmed().isEmpty()) {
        MessageBoxes().Error(QStringLiteral("Enter the serial port of the receiver"));
        m_ui->cmbCommPort->setFocus();
        return false;
    }
    if (RomChanged()) {
        const QString problem = TVelSystem::RomFileProblem(m_ui->edtRomFile->text().trimmed());
        if (!problem.isEmpty()) {
            MessageBoxes().Error(problem);
            m_ui->edtRomFile->setFocus();
            return false;
        }
    }
    return true;
}

void THardwarePage::Apply()
{
    m_system.SetCommPort(m_ui->cmbCommPort->currentText().trimmed());
    m_system.SetBaudRate(m_ui->cmbBaudRate->currentText().toInt());
    m_system.Settings().SetAllChannels = m_ui->chkSetAllChannels->isChecked();
    if (RomChanged())
        m_system.SetRomFile(m_ui->edtRomFile->text().trimmed());
}

void THardwarePage::BrowseRom()
{
    const QString start = m_ui->edtRomFile->text().isEmpty()
                              ? THomeFolder::Path()
                              : QFileInfo(m_ui->edtRomFile->text()).absolutePath();
    const QString path =
        FileChooser().OpenFile(this, {QStringLiteral("Receiver ROM File"),
                                      start,
                                      {},
                                      QStringLiteral("ROM files (*.rom);;Any File (*)"),
                                      {}});
    if (!path.isEmpty())
        m_ui->edtRomFile->setText(path);
}

} // namespace tarvex
