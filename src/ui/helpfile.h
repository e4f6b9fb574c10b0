#pragma once
// The HTML manual: written from the built-in copy into the home folder's Help folder and
// opened in the desktop's browser.

#include <QString>

namespace tarvex {

// The manual's path, written (again) when missing or older than the built-in copy.
QString HelpFilePath();
// Opens the manual at the anchor ("window", "shortcuts"); false when nothing could open it.
bool OpenHelpFile(const QString& anchor);

} // namespace tarvex
