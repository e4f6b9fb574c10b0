#pragma once
// The database access object. It also carries the settings-file operations, which need no
// instance: each opens the settings file, reads or writes one key or section, and closes it.

#include "core/datetime.h"
#include "store/settingsfile.h"

#include <QString>

namespace tarvex {

class TDataAccess {
public:
    // <home>/Settings/velIni.ini
    static QString SettingsPath();
    static TSettingsFile Settings() { return TSettingsFile(SettingsPath()); }

    static bool ReadBool(const QString& section, const QString& key, bool def);
    static int ReadInteger(const QString& section, const QString& key, int def);
    static QString ReadString(const QString& section, const QString& key, const QString& def);
    static TDateTime ReadDateTime(const QString& section, const QString& key, TDateTime def);
    static TKeyValues ReadSection(const QString& section);
    static bool WriteBool(const QString& section, const QString& key, bool value);
    static bool WriteInteger(const QString& section, const QString& key, int value);
    static bool WriteString(const QString& section, const QString& key, const QString& value);
    static bool WriteDateTime(const QString& section, const QString& key, TDateTime value);
    static bool WriteSection(const QString& section, const TKeyValues& pairs);
    static bool EraseSection(const QString& section);
};

} // namespace tarvex
