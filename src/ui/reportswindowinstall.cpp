#include "ui/reportswindowinstall.h"

#include "ui/editordialogs.h"
#include "ui/filterfileform.h"
#include "ui/reportswindow.h"
#include "ui/usereditor.h"

#include <QApplication>
#include <memory>

namespace tarvex {

void InstallReportEditors(TEditorDialogs& dialogs, TVelSystem& system, TVelReception&)
{
    // The reports window lives as long as its slot: made hidden here, freed with the slots.
    std::shared_ptr<TfrmReports> reports = std::make_shared<TfrmReports>(system);
    dialogs.ReportsWindow = [reports] {
        reports->Refill();
        reports->show();
        reports->raise();
        reports->activateWindow();
    };
    dialogs.UserEditor = [&system](bool allUsers) {
        TfrmEditUser(system, allUsers, QApplication::activeWindow()).exec();
    };
    dialogs.ExportFilters = [&system] {
        TfrmFilterFile(system, TfrmFilterFile::pgExport, QApplication::activeWindow()).exec();
    };
    dialogs.ImportFilters = [&system] {
        TfrmFilterFile(system, TfrmFilterFile::pgImport, QApplication::activeWindow()).exec();
    };
}

} // namespace tarvex
