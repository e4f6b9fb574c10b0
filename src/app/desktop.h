#pragma once
// The front end with the window: splash, database check, system object, log-in, main window.

namespace tarvex {

class TSingleInstance;

// Runs inside an existing QApplication; returns the process exit code. The instance's raise
// requests bring the main window to the front.
int RunDesktop(TSingleInstance& instance);

} // namespace tarvex
