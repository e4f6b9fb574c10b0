#pragma once
// The filter file from the command line, for stations without the window:
// "tarvex --export-filters FILE" writes every filter, "tarvex --import-filters FILE" adds the
// file's filters as new ones. Each prints what it did, or the error, and returns the exit code.

#include <QString>

namespace tarvex {

int ExportFiltersCommand(const QString& path);
int ImportFiltersCommand(const QString& path);

} // namespace tarvex
