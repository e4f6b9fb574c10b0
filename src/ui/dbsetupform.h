#pragma once
// "Setup Database Path": lets the user point the start-up check at another database file.

#include <QDialog>
#include <memory>

namespace Ui {
class TfrmDatabaseSetup;
}

namespace tarvex {

class TDataAccess;

class TfrmDatabaseSetup : public QDialog {
    Q_OBJECT
public:
    // Works on the start-up check's database object (not owned).
    explicit TfrmDatabaseSetup(TDataAccess& database, QWidget* parent = nullptr);
    ~TfrmDatabaseSetup() override;

    void SetPath(const QString& path);
    // "&Connect": true when the dialog ended with OK.
    bool ConnectToPath();

private:
    void Find();

    std::unique_ptr<Ui::TfrmDatabaseSetup> m_ui;
    TDataAccess& m_database;
};

// The setup step of the start-up check: the dialog, modal.
bool RunDatabaseSetup(TDataAccess& database);

} // namespace tarvex
