/*
 * A panel for choosing and previewing a wave sound file. The path in its edit box is the panel's
 * value, and HasChanges compares it with the path given to Load. Browse and ChooseFile check a
 * file before showing it and emit FileChanged only when the path differs. Play starts the sound
 * plus a timer that fills the progress bar in kProgressSteps ticks over the file's duration.
 * ShowFile resets the progress and the duration label on every path it shows.
 */
#include "ui/wavefilepanel.h"

#include "core/messageboxes.h"
#include "filtering/soundservice.h"
#include "filtering/velwave.h"
#include "store/folders.h"
#include "ui/filechooser.h"
#include "ui_wavefilepanel.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>

namespace tarvex {

namespace {

constexpr int kProgressSteps = 10;

} // namespace

TWaveFilePanel::TWaveFilePanel(QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::TWaveFilePanel>())
{
    m_ui->setupUi(this);
    m_ui->prgPlay->setRange(0, kProgressSteps);
    connect(m_ui->btnBrowse, &QPushButton::clicked, this, &TWaveFilePanel::Browse);
    connect(m_ui->btnPlay, &QPushButton::clicked, this, &TWaveFilePanel::Play);
    connect(&m_progress, &QTimer::timeout, this, &TWaveFilePanel::Step);
    // Starts with an empty path, so the play button stays disabled until a file is shown.
    ShowFile(QString());
}

TWaveFilePanel::~TWaveFilePanel()
{
    m_progress.stop();
}

void TWaveFilePanel::Load(const QString& path)
{
    // The loaded path becomes the baseline for HasChanges, and loading emits no FileChanged.
    m_original = path;
    ShowFile(path);
}

QString TWaveFilePanel::File() const
{
    return m_ui->edtFile->text();
}

bool TWaveFilePanel::HasChanges() const
{
    return File() != m_original;
}

bool TWaveFilePanel::Validate()
{
    const QString problem = TVelWave::CheckSoundFile(File());
    if (problem.isEmpty())
        return true;
    MessageBoxes().Error(problem);
    m_ui->btnBrowse->setFocus();
    return false;
}

bool TWaveFilePanel::ChooseFile(const QString& path)
{
    const QString problem = TVelWave::CheckSoundFile(path);
    if (!problem.isEmpty()) {
        MessageBoxes().Error(problem);
        return false;
    }
    // Choosing the file already shown neither resets the progress nor emits FileChanged.
    if (path != File()) {
        ShowFile(path);
        Q_EMIT FileChanged(path);
    }
    return true;
}

void TWaveFilePanel::Browse()
{
    TFileRequest request;
    request.Caption = QStringLiteral("Choose Sound File");
    request.Folder = StartFolder();
    request.Filter = QStringLiteral("Wave Sound (*.wav)");
    const QString path = FileChooser().OpenFile(this, request);
    if (!path.isEmpty())
        ChooseFile(path);
}

QString TWaveFilePanel::StartFolder() const
{
    // Prefers the current file's folder while it exists, else the application's Media folder.
    if (!File().isEmpty()) {
        const QFileInfo current(File());
        if (current.dir().exists())
            return current.absolutePath();
    }
    return AppFolder(QStringLiteral("Media"));
}

void TWaveFilePanel::Play()
{
    if (File().isEmpty())
        return;
    m_progress.stop();
    m_ui->prgPlay->setValue(0);
    SoundService().PlayFile(File());
    const auto totalMs = qint64(std::ceil(TVelWave::GetDuration(File()) * 1000.0));
    // Example: a 2.5 s file gives 2500 ms, so the timer ticks every 250 ms and the bar reaches 10
    // after about 2.5 s. The max with 1 keeps a zero duration from giving a 0 ms interval.
    m_progress.start(int(std::max<qint64>(1, totalMs / kProgressSteps)));
}

int TWaveFilePanel::Progress() const
{
    return m_ui->prgPlay->value();
}

void TWaveFilePanel::Step()
{
    m_ui->prgPlay->setValue(m_ui->prgPlay->value() + 1);
    // Stopping at the last step keeps the bar from ticking beyond its range.
    if (m_ui->prgPlay->value() >= kProgressSteps)
        m_progress.stop();
}

void TWaveFilePanel::ShowFile(const QString& path)
{
    m_progress.stop();
    m_ui->prgPlay->setValue(0);
    m_ui->edtFile->setText(path);
    m_ui->edtFile->setToolTip(path);
    m_ui->lblDuration->setText(TVelWave::DurationText(TVelWave::GetDuration(path)));
    m_ui->btnPlay->setEnabled(!path.isEmpty());
}

} // namespace tarvex
