/*
 * Lets the user pick a database file, test a connection to it and, if the test succeeds, accept
 * the dialog. The path box starts with the data source in use, or with the configured path when
 * none is in use. Find fills the box from a file dialog, and Connect sets the path, connects once
 * and disconnects again. Cancel rejects, so RunDatabaseSetup is true only after a successful test.
 */
#include "ui/dbsetupform.h"

#include "core/exceptions.h"
#include "core/messageboxes.h"
#include "store/dataaccess.h"
#include "store/folders.h"
#include "ui_dbsetupform.h"

#include <QFileDialog>

namespace tarvex {

TfrmDatabaseSetup::TfrmDatabaseSetup(TDataAccess& database, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfrmDatabaseSetup>()), m_database(database)
{
    m_ui->setupUi(this);
    const QString inUse = database.GetDataSource();
    m_ui->edtPath->setText(inUse.isEmpty() ? database.DatabasePath() : inUse);
    connect(m_ui->btnFind, &QPushButton::clicked, this, &TfrmDatabaseSetup::Find);
    connect(m_ui->btnConnect, &QPushButton::clicked, this, &TfrmDatabaseSetup::ConnectToPath);
    connect(m_ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmDatabaseSetup::~TfrmDatabaseSetup() = default;

void TfrmDatabaseSetup::SetPath(const QString& path)
{
    m_ui->edtPath->setText(path);
}

void TfrmDatabaseSetup::Find()
{
    const QString file = QFileDialog::getOpenFileName(
        this, QStringLiteral("Looking for \"velDb.db\" file"),
        AppFolder(QStringLiteral("Database")), QStringLiteral("Database files (*.db *.mdb)"));
    if (!file.isEmpty())
        m_ui->edtPath->setText(file);
}

bool TfrmDatabaseSetup::ConnectToPath()
{
    // The text is trimmed first, so a path made only of blanks counts as empty.
    const QString path = m_ui->edtPath->text().trimmed();
    if (path.isEmpty()) {
        MessageBoxes().ShowCaptioned(
            TBoxKind::Error, QStringLiteral("Database Path Error"),
            QStringLiteral("Database path cannot be an empty string.\r\nPlease, enter a database "
                           "path."),
            TBoxButtons::Ok);
        return false;
    }
    try {
        // A path that SetDatabasePath refuses arrives as an EVelException; its message is shown
        // and the dialog stays open.
        m_database.SetDatabasePath(path);
    } catch (const EVelException& e) {
        MessageBoxes().Error(e.Message());
        return false;
    }
    if (!m_database.Connect()) {
        MessageBoxes().ShowCaptioned(
            TBoxKind::Error, QStringLiteral("Failure"),
            QStringLiteral("Failed to connect to the database file:\r\n") + path, TBoxButtons::Ok);
        return false;
    }
    MessageBoxes().ShowCaptioned(
        TBoxKind::Info, QStringLiteral("Success"),
        QStringLiteral("Successful connection to the database file:\r\n") + path, TBoxButtons::Ok);
    // The connection only proved that the file can be opened; it is closed again before the dialog
    // ends.
    m_database.Disconnect();
    accept();
    return true;
}

bool RunDatabaseSetup(TDataAccess& database)
{
    TfrmDatabaseSetup dialog(database);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace tarvex
