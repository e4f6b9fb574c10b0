#pragma once
// Database files for the benchmarks, in the home folder's Database folder.

#include "core/datetime.h"

#include <QString>

namespace tarvex::bench {

inline constexpr int kMillion = 1000000;
inline constexpr int kMillionDays = 60;
// The first day of the million messages.
TDateTime MillionFirstDay();

// A new database file of that name made from the schema (an old one is removed first).
QString FreshDatabase(const QString& name);
// A million messages spread evenly over 60 days from MillionFirstDay, four channels, texts
// "FIRE ALARM ZONE <i % 97> BUILDING <i> RESPOND PRIORITY 1"; made once per run with one
// statement in one transaction.
const QString& MillionDatabase();

} // namespace tarvex::bench
