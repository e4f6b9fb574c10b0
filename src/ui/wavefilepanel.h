#pragma once
// The choice of a WAVE sound file for a filter or an alarm: the file ("Wave Sound|*.wav",
// checked like every sound file), its length ("1.91 seconds") and "Play" with a progress bar
// that runs over the file's length in ten steps.
//
// Use from an owner dialog:
//   panel->Load(filter.SoundFile());
//   panel->HasChanges();
//   if (panel->Validate()) { ...; filter.SetSoundFile(panel->File()); }

#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace Ui {
class TWaveFilePanel;
}

namespace tarvex {

class TWaveFilePanel : public QWidget {
    Q_OBJECT
public:
    explicit TWaveFilePanel(QWidget* parent = nullptr);
    ~TWaveFilePanel() override;

    void Load(const QString& path);
    QString File() const;
    bool HasChanges() const;
    // Whether the file passes the sound-file checks; shows the first failing check otherwise.
    bool Validate();

    // Takes the file when it passes the checks, else shows why and keeps the old one.
    bool ChooseFile(const QString& path);
    // Asks for a file through the dialogs' file chooser.
    void Browse();
    // The folder the chooser starts in: the current file's, else the Media folder.
    QString StartFolder() const;

    // Plays the file without waiting and runs the progress bar over its length.
    void Play();
    int Progress() const;

Q_SIGNALS:
    void FileChanged(const QString& path);

private:
    void ShowFile(const QString& path);
    void Step();

    std::unique_ptr<Ui::TWaveFilePanel> m_ui;
    QString m_original;
    QTimer m_progress;
};

} // namespace tarvex
