#pragma once
// Installs the channel editor, the alarm editor, the demo settings and the ROM upload among
// the editor dialogs.

namespace tarvex {

struct TEditorDialogs;
class TVelSystem;
class TVelReception;

void InstallChannelEditors(TEditorDialogs& dialogs, TVelSystem& system, TVelReception& reception);

} // namespace tarvex
