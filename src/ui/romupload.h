#pragma once
// Uploads a ROM file to the receiver over a short connection while the system is stopped. The
// file chosen is kept as the system's ROM file; while the upload runs the dialog is busy.

#include <QDialog>
#include <memory>

namespace Ui {
class TfrmUploadRom;
}

namespace tarvex {

class TVelSystem;

class TfrmUploadRom : public QDialog {
    Q_OBJECT
public:
    explicit TfrmUploadRom(TVelSystem& system, QWidget* parent = nullptr);
    ~TfrmUploadRom() override;

    // What the file picker does with its choice: checks it, keeps it and saves the settings.
    bool ChooseFile(const QString& path);
    void Upload();
    bool IsBusy() const { return m_busy; }

    void reject() override;

private:
    void Browse();
    void SetBusy(bool busy);

    std::unique_ptr<Ui::TfrmUploadRom> m_ui;
    TVelSystem& m_system;
    bool m_busy = false;
};

} // namespace tarvex
