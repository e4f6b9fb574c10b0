#pragma once
// The HTML manual's copy in the home folder's Help folder, for reading outside the program (the
// program shows the built-in one in its help window).

#include <QString>

namespace tarvex {

// The manual's path, written (again) when missing or older than the built-in copy.
QString HelpFilePath();

} // namespace tarvex
