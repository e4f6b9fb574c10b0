#include "ui/channeleditorinstall.h"

#include "system/velsystem.h"
#include "ui/alarmeditor.h"
#include "ui/channeleditor.h"
#include "ui/demoeditor.h"
#include "ui/editordialogs.h"
#include "ui/editorsupport.h"
#include "ui/romupload.h"

#include <QApplication>

namespace tarvex {

void InstallChannelEditors(TEditorDialogs& dialogs, TVelSystem& system, TVelReception& reception)
{
    dialogs.ChannelEditor = [&system, &reception] {
        TfrmEditChannel(system, reception, QApplication::activeWindow()).exec();
    };
    dialogs.AlarmEditor = [&system, &reception](int channelNo) {
        // A channel that is gone by now is said so in the error box.
        RunEditorAction([&] {
            TfrmEditAlarm(system, reception, channelNo, QApplication::activeWindow()).exec();
        });
    };
    dialogs.DemoSettings = [&system] {
        TfrmEditDemo(system.DemoGenerator(), QApplication::activeWindow()).exec();
    };
    dialogs.UploadRom = [&system] { TfrmUploadRom(system, QApplication::activeWindow()).exec(); };
}

} // namespace tarvex
