#pragma once
// The filter import/export dialog: the export page writes copies of the checked filters to a
// filter file (.mflt); the import page reads a file into the dialog's own list and adds the
// checked ones to the system's filters as new filters. The last file of each direction is
// remembered in section Files of the settings.

#include <QDialog>
#include <memory>

namespace Ui {
class TfrmFilterFile;
}

class QListWidget;

namespace tarvex {

class TVelSystem;
class TVelFilter;
class TVelFilters;

class TfrmFilterFile : public QDialog {
    Q_OBJECT
public:
    enum TPage { pgExport = 0, pgImport = 1 };

    TfrmFilterFile(TVelSystem& system, TPage page, QWidget* parent = nullptr);
    ~TfrmFilterFile() override;

    const QString& ExportFile() const { return m_exportFile; }
    const QString& ImportFile() const { return m_importFile; }
    // The filters read by the last Find (empty after a failed one).
    const TVelFilters& Imported() const { return *m_imported; }
    QListWidget& ExportList() const;
    QListWidget& ImportList() const;
    // Checks or unchecks the entry of the named filter on a page's list.
    void CheckFilter(TPage page, const QString& name, bool checked = true);

    // The commands; each asks for its file.
    bool ExportChecked();
    bool FindImportFile();
    bool ImportChecked();
    // The summary of the selected filter of a page's list.
    void ViewSelected(TPage page);

    // Remembers the files of both directions.
    void done(int result) override;

private:
    void FillExportList();
    void FillImportList();
    void UpdateButtons();
    int Version(TPage page) const;

    std::unique_ptr<Ui::TfrmFilterFile> m_ui;
    TVelSystem& m_system;
    std::unique_ptr<TVelFilters> m_imported;
    QString m_exportFile;
    QString m_importFile;
};

} // namespace tarvex
