#pragma once
// tarvex --copy-store FROM TO: the whole store (configuration and pages) into an empty one,
// for moving an SQLite file into a shared PostgreSQL database.

#include <QString>

namespace tarvex {

// Prints the progress and, on failure, the reason; the exit code.
int CopyStoreCommand(const QString& from, const QString& to);

} // namespace tarvex
