/*
 * Creates one hidden reports window and wires it into two editor-dialog slots, one that shows it
 * and one that runs a report by id. Three more slots open the user editor and the filter import
 * and export dialogs modally, each on DialogParent.
 */
#include "ui/reportswindowinstall.h"

#include "reports/report.h"
#include "system/velsystem.h"
#include "ui/editordialogs.h"
#include "ui/editorsupport.h"
#include "ui/filterfileform.h"
#include "ui/reportswindow.h"
#include "ui/usereditor.h"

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
    dialogs.RunReport = [reports, &system](int reportId) {
        reports->Refill();
        reports->show();
        reports->raise();
        // An id that is not found leaves the grid's current selection unchanged. RunReport then
        // runs whatever is selected, if anything.
        reports->SelectReport(system.Reports().FindReport(reportId));
        reports->RunReport();
    };
    dialogs.UserEditor = [&system](bool allUsers) {
        TfrmEditUser(system, allUsers, DialogParent()).exec();
    };
    dialogs.ExportFilters = [&system] {
        TfrmFilterFile(system, TfrmFilterFile::pgExport, DialogParent()).exec();
    };
    dialogs.ImportFilters = [&system] {
        TfrmFilterFile(system, TfrmFilterFile::pgImport, DialogParent()).exec();
    };
}

} // namespace tarvex
