#pragma once
// The start-up check of the database: the file in key Database of section Files (or the
// default) must open before anything else is created. At the very first start, when no file
// exists at the default path, a new database is made from the built-in schema.

#include <QString>
#include <functional>

namespace tarvex {

class TDataAccess;

// Shown when the database cannot be opened and the user wants to look for it: gets a database
// object on the failing path, returns true when the user chose another file (the object has
// been switched to it) and false when the user gave up.
using TDatabaseSetup = std::function<bool(TDataAccess&)>;

// The database path of the settings file, or the default one.
QString ConfiguredDatabasePath();

// True when the database opens; asks the user (through the message boxes) whether to look for
// the file otherwise, and runs the setup on Yes. Without a setup it cannot be looked for.
bool CheckDatabase(const TDatabaseSetup& setup = {});

} // namespace tarvex
