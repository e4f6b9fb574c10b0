#pragma once
// The settings file (velIni.ini): sections of key=value lines with the semantics of Windows
// profile files. Every call sees the file as it is on disk (it is parsed again only when it
// changed) and every write is on disk when it returns.
// All access in the process goes through one lock, and a write replaces the whole file
// atomically, so concurrent writers lose no update and a crash never leaves half a file.

#include "core/datetime.h"
#include "store/settinglimits.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace tarvex {

using TKeyValues = QList<QPair<QString, QString>>;

class TSettingsFile {
public:
    explicit TSettingsFile(QString path) : m_path(std::move(path)) {}

    const QString& Path() const { return m_path; }

    // Empty when the file is missing or reads in full; otherwise why it does not (a NUL byte,
    // too large, unreadable). Such a file is never written over: writes fail, reads give
    // what could be read.
    QString LoadProblem() const;
    // How often a settings file was parsed in this process (a test's measure of the cache).
    static qint64 ParseCount();

    // An absent key or an empty value gives the default.
    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    // Decimal or "0x" hexadecimal; anything else, or a value beyond 32 bits, gives the default.
    int ReadInteger(const QString& section, const QString& key, int def) const;
    // As ReadInteger, then checked against the key's editor range: a value outside is used as
    // the editor would store it (the nearest end), and a value that is not a number as the
    // default; either with one line in the settings error log.
    int ReadInteger(const QString& section, const TSettingLimit& limit, int def) const;
    // Any non-zero integer is true.
    bool ReadBool(const QString& section, const QString& key, bool def) const;
    // ISO 8601, or the locale's short date and time; an unreadable value is 0.
    TDateTime ReadDateTime(const QString& section, const QString& key, TDateTime def) const;
    // Every key=value line of the section in file order; empty when the section is missing.
    TKeyValues ReadSection(const QString& section) const;
    bool SectionExists(const QString& section) const;

    // Writes return false when the file could not be written (the reason goes to the log).
    bool WriteString(const QString& section, const QString& key, const QString& value);
    bool WriteInteger(const QString& section, const QString& key, int value);
    bool WriteBool(const QString& section, const QString& key, bool value);
    bool WriteDateTime(const QString& section, const QString& key, TDateTime value);
    // Writes each pair as a key of the section; other keys of the section stay.
    bool WriteSection(const QString& section, const TKeyValues& pairs);
    bool EraseSection(const QString& section);
    // Removes the keys from the section; the other keys stay.
    bool DeleteKeys(const QString& section, const QStringList& keys);

private:
    QString m_path;
};

// Parses a settings integer: optional sign, decimal digits, or a "0x" hexadecimal value.
bool ParseSettingsInteger(const QString& text, int& value);

} // namespace tarvex
