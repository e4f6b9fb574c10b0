/*
 * Edits the receiver's source and port, the baud rate, the dongle tuning keys, the all-channels
 * switch and the ROM file. Load reads the system settings and the "Hardware" keys into the fields,
 * and splits a CommPort text with an "audio:" or "pulse:" prefix into the source box and that
 * source's own field. PortText joins them back, and Apply hands the result to the system together
 * with the rate and the ROM file. Validate checks only the fields of the chosen source, and checks
 * the ROM file only when its text differs from the stored one. ShowSource runs on each change of
 * the source box and decides which receiver rows are visible.
 */
#include "ui/settingspage_system.h"

#include "core/messageboxes.h"
#include "core/textutils.h"
#include "store/dataaccess.h"
#include "store/folders.h"
#include "store/settinglimits.h"
#include "system/velsystem.h"
#include "ui/editorsupport.h"
#include "ui/filechooser.h"
#include "ui_settingspage_hardware.h"

#include <QFileInfo>
#include <QFormLayout>
#include <QSerialPortInfo>

namespace tarvex {

namespace {

// Indexed by the system's KrxConnection value; Load shows any value outside 0 to 2 as its plain
// number instead.
const char* const kConnections[] = {"Serial (COM)", "USB", "Ethernet"};

// The entries of the source box, and the prefix of the port text of each.
enum TSourceKind { skLines = 0, skAudio = 1, skSound = 2 };
// Prefixes are matched case-insensitively in Load and Validate, but PortText always writes them in
// this lower-case form, so a stored "AUDIO:x" loads as an audio source and is written back as
// "audio:x".
const QLatin1String kAudioPrefix("audio:");
const QLatin1String kSoundPrefix("pulse:");
// A recording of a dongle's samples: the driver needs the centre it was recorded at.
const QLatin1String kRecordingPrefix("iq:");
// Also the entry LoadDongle selects when the stored rate is not one of the rate box's entries.
constexpr int kDefaultSdrSampleRate = 2048000;

// Reads a key of the "Hardware" section as a whole number, ignoring surrounding spaces, so " 48000
// " reads as 48000; a missing, blank or non-numeric key reads as empty or fails toInt and gives
// the fallback.
int HardwareNumber(const char* key, int fallback)
{
    bool ok = false;
    const int value =
        TDataAccess::ReadString(QStringLiteral("Hardware"), QString::fromLatin1(key), QString())
            .trimmed()
            .toInt(&ok);
    return ok ? value : fallback;
}

// What the driver uses for a dongle key not given: the rate 2048000, the rest 0 and automatic.
int DongleDefault(const TSettingLimit& limit)
{
    // Keys are compared by their text with qstrcmp, not by address, so any limit carrying the same
    // key name matches; the gain gets -1 and every other key 0.
    if (qstrcmp(limit.Key, SettingLimits::SdrSampleRate.Key) == 0)
        return kDefaultSdrSampleRate;
    return qstrcmp(limit.Key, SettingLimits::SdrGain.Key) == 0 ? -1 : 0;
}

} // namespace

THardwarePage::THardwarePage(TVelSystem& system, QWidget* parent)
    : TSettingsPage(parent), m_ui(std::make_unique<Ui::THardwarePage>()), m_system(system)
{
    m_ui->setupUi(this);
    connect(m_ui->btnBrowseRom, &QPushButton::clicked, this, &THardwarePage::BrowseRom);
    connect(m_ui->btnBrowseAudio, &QPushButton::clicked, this, &THardwarePage::BrowseAudio);
    // Each later switch of the source box refreshes which receiver rows are shown.
    connect(m_ui->cmbSource, &QComboBox::currentIndexChanged, this, &THardwarePage::ShowSource);
    ApplyLimit(*m_ui->spnSdrCenter, SettingLimits::SdrCenter);
    ApplyLimit(*m_ui->spnSdrGain, SettingLimits::SdrGain);
    ApplyLimit(*m_ui->spnSdrPpm, SettingLimits::SdrPpm);
    WatchEdits();
    Reload();
}

THardwarePage::~THardwarePage() = default;

void THardwarePage::Load()
{
    const TSystemSettings& s = m_system.Settings();
    // The ports found at start-up and those plugged in since.
    QStringList ports = m_system.ComPorts();
    // Adds ports present now but missing from ComPorts, compared by system location, so a port in
    // both lists appears once.
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts()) {
        if (!ports.contains(port.systemLocation()))
            ports << port.systemLocation();
    }
    // Sorting comes before the stored port is prepended, so a saved port that is no longer present
    // stays at the top rather than in sorted order.
    ports.sort();
    if (!ports.contains(s.CommPort, Qt::CaseInsensitive))
        ports.prepend(s.CommPort);
    // A source of the driver's own decoder shows its fields; the port list keeps the lines.
    const bool audio = s.CommPort.startsWith(kAudioPrefix, Qt::CaseInsensitive);
    const bool sound = s.CommPort.startsWith(kSoundPrefix, Qt::CaseInsensitive);
    // For an audio or sound source the port box is left with empty current text; otherwise the
    // stored port is selected.
    const QString line = audio || sound ? QString() : s.CommPort;
    if (!line.isEmpty() && !ports.contains(line, Qt::CaseInsensitive))
        ports.prepend(line);
    m_ui->cmbCommPort->clear();
    m_ui->cmbCommPort->addItems(ports);
    m_ui->cmbCommPort->setCurrentText(line);
    // mid strips the prefix, so "audio:/tmp/f.fifo" shows as "/tmp/f.fifo"; the field of the
    // source not in use is cleared.
    m_ui->edtAudioPath->setText(audio ? s.CommPort.mid(kAudioPrefix.size()) : QString());
    m_ui->edtPulseSource->setText(sound ? s.CommPort.mid(kSoundPrefix.size()) : QString());
    // The fallbacks 22050 and 1 apply while the keys are absent; Apply writes these keys only for
    // a non-line source.
    m_ui->spnAudioRate->setValue(HardwareNumber("AudioRate", 22050));
    m_ui->spnAudioChannel->setValue(HardwareNumber("AudioChannel", 1));
    m_ui->cmbSource->setCurrentIndex(audio ? skAudio : sound ? skSound : skLines);
    // Called directly because setCurrentIndex emits no change signal when the loaded index is
    // already current, which would leave the rows of the earlier state.
    ShowSource();
    // A stored rate missing from the box's entries is added first, so setCurrentText selects it
    // instead of leaving another entry shown.
    const QString baud = QString::number(s.BaudRate);
    if (m_ui->cmbBaudRate->findText(baud) < 0)
        m_ui->cmbBaudRate->addItem(baud);
    m_ui->cmbBaudRate->setCurrentText(baud);
    // The range check keeps the index inside kConnections.
    const int kind = s.KrxConnection;
    m_ui->lblConnection->setText(kind >= 0 && kind < 3 ? QString::fromLatin1(kConnections[kind])
                                                       : QString::number(kind));
    // The port and rate of a running receiver cannot change under it.
    m_ui->grpReceiver->setEnabled(m_system.RunState() == rsStopped);
    m_ui->grpReceiver->setToolTip(m_system.RunState() == rsStopped
                                      ? QString()
                                      : QStringLiteral("Stop receiving to change the receiver"));
    // The dongle group copies the receiver group's enabled state and tooltip, which are set just
    // above.
    m_ui->grpDongle->setEnabled(m_ui->grpReceiver->isEnabled());
    m_ui->grpDongle->setToolTip(m_ui->grpReceiver->toolTip());
    LoadDongle();
    m_ui->chkSetAllChannels->setChecked(s.SetAllChannels);
    m_ui->edtRomFile->setText(s.RomFile);
}

void THardwarePage::LoadDongle()
{
    // A rate edited by hand to one the driver refuses shows as the default, to be stored.
    const auto stored = [](const TSettingLimit& limit) {
        return HardwareNumber(limit.Key, DongleDefault(limit));
    };
    // When the stored rate matches no entry, the default rate's entry is chosen. For example, a
    // hand-edited 1000000 shows as 2048000, and ApplyDongle then writes that because it differs
    // from the stored value.
    const int index =
        m_ui->cmbSdrSampleRate->findText(QString::number(stored(SettingLimits::SdrSampleRate)));
    m_ui->cmbSdrSampleRate->setCurrentIndex(
        index >= 0 ? index
                   : m_ui->cmbSdrSampleRate->findText(QString::number(kDefaultSdrSampleRate)));
    m_ui->spnSdrCenter->setValue(stored(SettingLimits::SdrCenter));
    m_ui->spnSdrGain->setValue(stored(SettingLimits::SdrGain));
    m_ui->spnSdrPpm->setValue(stored(SettingLimits::SdrPpm));
}

void THardwarePage::ApplyDongle()
{
    // Written only when changed, so that a set-up without a dongle keeps its file free of them.
    const std::pair<TSettingLimit, int> values[] = {
        {SettingLimits::SdrSampleRate, m_ui->cmbSdrSampleRate->currentText().toInt()},
        {SettingLimits::SdrCenter, m_ui->spnSdrCenter->value()},
        {SettingLimits::SdrGain, m_ui->spnSdrGain->value()},
        {SettingLimits::SdrPpm, m_ui->spnSdrPpm->value()}};
    for (const auto& [limit, value] : values) {
        // Compared with what HardwareNumber returns, which is the default for a missing key. A
        // gain left at -1 with no key writes nothing, while a key already stored is overwritten
        // whenever its field differs.
        if (value != HardwareNumber(limit.Key, DongleDefault(limit)))
            TDataAccess::WriteString(QStringLiteral("Hardware"), QString::fromLatin1(limit.Key),
                                     QString::number(value));
    }
}

// Validate and Apply both rely on this, so a ROM file that is unchanged is neither checked nor set
// again.
bool THardwarePage::RomChanged() const
{
    return !SameTextAscii(m_ui->edtRomFile->text().trimmed(), m_system.Settings().RomFile);
}

bool THardwarePage::Validate()
{
    const int source = m_ui->cmbSource->currentIndex();
    // Only a line source needs the port box and only an audio source needs the path; a sound
    // source passes with its field empty.
    if (source == skLines && m_ui->cmbCommPort->currentText().trimmed().isEmpty()) {
        MessageBoxes().Error(QStringLiteral("Enter the serial port of the receiver"));
        m_ui->cmbCommPort->setFocus();
        return false;
    }
    if (source == skAudio && m_ui->edtAudioPath->text().trimmed().isEmpty()) {
        MessageBoxes().Error(QStringLiteral("Enter the audio file or FIFO to decode"));
        m_ui->edtAudioPath->setFocus();
        return false;
    }
    // A line port starting with "iq:" is a recording and needs a nonzero centre; the other sources
    // cannot match because PortText gives them their own prefix.
    if (source == skLines && PortText().startsWith(kRecordingPrefix, Qt::CaseInsensitive) &&
        m_ui->spnSdrCenter->value() == 0) {
        MessageBoxes().Error(QStringLiteral("Enter the centre frequency the recording was made "
                                            "at: an iq: recording cannot be tuned"));
        m_ui->spnSdrCenter->setFocus();
        return false;
    }
    if (RomChanged()) {
        // An empty problem text means the file is accepted; otherwise the text itself is the error
        // shown.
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
    // The CommPort is built by PortText, so it carries the chosen source's prefix.
    m_system.SetCommPort(PortText());
    // Audio rate and channel are stored only for a decoder source, so a line set-up leaves earlier
    // values in the file untouched.
    if (m_ui->cmbSource->currentIndex() != skLines) {
        TDataAccess::WriteString(QStringLiteral("Hardware"), QStringLiteral("AudioRate"),
                                 QString::number(m_ui->spnAudioRate->value()));
        TDataAccess::WriteString(QStringLiteral("Hardware"), QStringLiteral("AudioChannel"),
                                 QString::number(m_ui->spnAudioChannel->value()));
    }
    // The dongle keys are handled for every source.
    ApplyDongle();
    m_system.SetBaudRate(m_ui->cmbBaudRate->currentText().toInt());
    // Written straight into the settings object, while the port, rate and ROM file go through the
    // system's setters.
    m_system.Settings().SetAllChannels = m_ui->chkSetAllChannels->isChecked();
    // RomChanged still compares against the old ROM setting here, because nothing before this line
    // changes it.
    if (RomChanged())
        m_system.SetRomFile(m_ui->edtRomFile->text().trimmed());
}

QString THardwarePage::PortText() const
{
    switch (m_ui->cmbSource->currentIndex()) {
    case skAudio:
        return kAudioPrefix + m_ui->edtAudioPath->text().trimmed();
    case skSound:
        return kSoundPrefix + m_ui->edtPulseSource->text().trimmed();
    // Covers skLines and also index -1 of an empty source box.
    default:
        return m_ui->cmbCommPort->currentText().trimmed();
    }
}

void THardwarePage::ShowSource()
{
    const int source = m_ui->cmbSource->currentIndex();
    QFormLayout* form = m_ui->formReceiver;
    // setRowVisible hides each row's label along with its field; the rate and channel rows serve
    // both decoder sources.
    form->setRowVisible(m_ui->cmbCommPort, source == skLines);
    form->setRowVisible(m_ui->cmbBaudRate, source == skLines);
    form->setRowVisible(m_ui->hboxAudio, source == skAudio);
    form->setRowVisible(m_ui->edtPulseSource, source == skSound);
    form->setRowVisible(m_ui->spnAudioRate, source != skLines);
    form->setRowVisible(m_ui->spnAudioChannel, source != skLines);
}

void THardwarePage::BrowseAudio()
{
    const QString current = m_ui->edtAudioPath->text().trimmed();
    // An empty path or "-" starts the chooser in the home folder; otherwise it starts in the
    // folder of the current file.
    const QString start = current.isEmpty() || current == QLatin1String("-")
                              ? THomeFolder::Path()
                              : QFileInfo(current).absolutePath();
    const QString path = FileChooser().OpenFile(
        this, {QStringLiteral("Audio File or FIFO"),
               start,
               {},
               QStringLiteral("Raw audio (*.raw *.s16 *.fifo);;Any File (*)"),
               {}});
    // A cancelled chooser returns an empty path and the field keeps its text.
    if (!path.isEmpty())
        m_ui->edtAudioPath->setText(path);
}

void THardwarePage::BrowseRom()
{
    // Unlike BrowseAudio, the ROM text is not trimmed before picking the start folder.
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
