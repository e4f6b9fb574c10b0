/*
 * Fills the editor-dialog slots with lambdas that each build one modal dialog on the stack and run
 * it until it closes. The system and reception are captured by reference, so both must outlive the
 * installed slots.
 */
#include "ui/channeleditorinstall.h"

#include "system/velsystem.h"
#include "ui/alarmeditor.h"
#include "ui/channeleditor.h"
#include "ui/demoeditor.h"
#include "ui/editordialogs.h"
#include "ui/editorsupport.h"
#include "ui/romupload.h"

namespace tarvex {

void InstallChannelEditors(TEditorDialogs& dialogs, TVelSystem& system, TVelReception& reception)
{
    dialogs.ChannelEditor = [&system, &reception] {
        TfrmEditChannel(system, reception, DialogParent()).exec();
    };
    dialogs.AlarmEditor = [&system, &reception](int channelNo) {
        // A channel that is gone by now is said so in the error box.
        RunEditorAction(
            [&] { TfrmEditAlarm(system, reception, channelNo, DialogParent()).exec(); });
    };
    // The demo dialog is given only the system's demo generator, not the whole system.
    dialogs.DemoSettings = [&system] {
        TfrmEditDemo(system.DemoGenerator(), DialogParent()).exec();
    };
    dialogs.UploadRom = [&system] { TfrmUploadRom(system, DialogParent()).exec(); };
}

} // namespace tarvex
