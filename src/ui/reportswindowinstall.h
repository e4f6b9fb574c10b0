#pragma once
// Installs the reports window (made hidden now, shown by its slot), the user editor and the
// filter import/export dialogs into the editor dialogs' slots.

namespace tarvex {

struct TEditorDialogs;
class TVelSystem;
class TVelReception;

void InstallReportEditors(TEditorDialogs& dialogs, TVelSystem& system, TVelReception& reception);

} // namespace tarvex
