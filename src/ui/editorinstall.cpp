/*
 * Fills the shared dialog table when built and empties it when destroyed, because every installed
 * command captures the system or reception by reference.
 */
#include "ui/editorinstall.h"

#include "system/velsystem.h"
#include "ui/channeleditorinstall.h"
#include "ui/editordialogs.h"
#include "ui/editorsupport.h"
#include "ui/filtereditor.h"
#include "ui/reportswindowinstall.h"
#include "ui/systemsettings.h"

namespace tarvex {

TEditorInstall::TEditorInstall(TVelSystem& system, TVelReception& reception)
{
    TEditorDialogs& dialogs = EditorDialogs();
    InstallFilterEditor(dialogs, system, reception);
    InstallChannelEditors(dialogs, system, reception);
    InstallSettingsDialogs(dialogs, system);
    InstallReportEditors(dialogs, system, reception);
    // The gateway client is created and started only when the command runs; a system error from
    // either step goes to the error box.
    dialogs.StartGateway = [&system] {
        RunEditorAction([&system] {
            system.CreateGatewayClient();
            system.StartGatewayClient(true);
        });
    };
}

TEditorInstall::~TEditorInstall()
{
    // A default-constructed table replaces every entry at once.
    EditorDialogs() = TEditorDialogs();
}

} // namespace tarvex
