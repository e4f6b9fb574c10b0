#pragma once
// "System Settings": one tab per page (messages and automatic deletion, message display,
// buffers, hardware, CSV file, e-mail, Ondra Server, carriers, logs). OK and Apply check every
// page before anything is stored, then write the changed pages and the system's settings;
// Cancel asks before unsaved changes are lost.

#include <QDialog>
#include <memory>
#include <vector>

namespace Ui {
class TfrmSystemSettings;
}

namespace tarvex {

class TVelSystem;
class TSettingsPage;
struct TEditorDialogs;

class TfrmSystemSettings : public QDialog {
    Q_OBJECT
public:
    // The pages in tab order; "Set Message Display" opens pgDisplay.
    enum TPage {
        pgMessages,
        pgDisplay,
        pgBuffers,
        pgHardware,
        pgCsv,
        pgEmail,
        pgGateway,
        pgCarriers,
        pgLogs,
        pgIntegrations,
        pgCount
    };

    TfrmSystemSettings(TVelSystem& system, int page = pgMessages, QWidget* parent = nullptr);
    ~TfrmSystemSettings() override;

    TSettingsPage& Page(TPage page) const;
    template <class T> T& PageAs(TPage page) const { return static_cast<T&>(Page(page)); }
    bool Modified() const;

    // OK / Apply: false when a page refused its input (that page is shown, nothing stored).
    bool ApplyChanges();
    void accept() override;
    void reject() override;

private:
    std::unique_ptr<Ui::TfrmSystemSettings> m_ui;
    TVelSystem& m_system;
    std::vector<TSettingsPage*> m_pages;
};

// Installs "Set System" (and "Set Message Display") and the CSV delimiter dialog.
void InstallSettingsDialogs(TEditorDialogs& dialogs, TVelSystem& system);

} // namespace tarvex
