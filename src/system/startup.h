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

// Gets one line for the user: what start-up did, or why it cannot go on.
using TStartupReport = std::function<void(const QString&)>;

// The database path of the settings file, or the default one.
QString ConfiguredDatabasePath();

// True when the database opens and can be written; asks the user (through the message boxes)
// whether to look for the file when it does not open, and runs the setup on Yes. Without a
// setup it cannot be looked for. A new database, files set aside for it, the progress of
// building the search index of a database of an earlier version, and the reason of a failure
// go to the report.
bool CheckDatabase(const TDatabaseSetup& setup = {}, const TStartupReport& report = {});

// True when the settings file is missing or reads in full. Otherwise the report gets why and
// the file must not be used (nor written over): its settings would be lost.
bool CheckSettingsFile(const TStartupReport& report = {});

} // namespace tarvex
