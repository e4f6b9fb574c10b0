/*
 * Finds the settings file in the application's Settings folder and passes each read and write of a
 * section or key on to the object that Settings() returns. Defaults go in as given and results
 * come back unchanged, so the rules for missing keys and failed writes live in that object.
 */
#include "store/dataaccess.h"

#include "store/folders.h"

namespace tarvex {

QString TDataAccess::SettingsPath()
{
    // The file name is appended directly to what AppFolder returns, with no separator added here.
    return AppFolder(QStringLiteral("Settings")) + QStringLiteral("velIni.ini");
}

bool TDataAccess::ReadBool(const QString& section, const QString& key, bool def)
{
    return Settings().ReadBool(section, key, def);
}

int TDataAccess::ReadInteger(const QString& section, const QString& key, int def)
{
    return Settings().ReadInteger(section, key, def);
}

int TDataAccess::ReadInteger(const QString& section, const TSettingLimit& limit, int def)
{
    // Takes a TSettingLimit in place of a plain key and passes it on as it is.
    return Settings().ReadInteger(section, limit, def);
}

QString TDataAccess::ReadString(const QString& section, const QString& key, const QString& def)
{
    return Settings().ReadString(section, key, def);
}

TDateTime TDataAccess::ReadDateTime(const QString& section, const QString& key, TDateTime def)
{
    return Settings().ReadDateTime(section, key, def);
}

TKeyValues TDataAccess::ReadSection(const QString& section)
{
    return Settings().ReadSection(section);
}

bool TDataAccess::WriteBool(const QString& section, const QString& key, bool value)
{
    return Settings().WriteBool(section, key, value);
}

bool TDataAccess::WriteInteger(const QString& section, const QString& key, int value)
{
    return Settings().WriteInteger(section, key, value);
}

bool TDataAccess::WriteString(const QString& section, const QString& key, const QString& value)
{
    return Settings().WriteString(section, key, value);
}

bool TDataAccess::WriteDateTime(const QString& section, const QString& key, TDateTime value)
{
    return Settings().WriteDateTime(section, key, value);
}

bool TDataAccess::WriteSection(const QString& section, const TKeyValues& pairs)
{
    // Writes all pairs of one section in a single call and returns that call's result.
    return Settings().WriteSection(section, pairs);
}

bool TDataAccess::EraseSection(const QString& section)
{
    return Settings().EraseSection(section);
}

} // namespace tarvex
