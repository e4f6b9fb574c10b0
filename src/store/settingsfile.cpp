#include "store/settingsfile.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#define SI_IMPLEMENTATION // the header holds the code; this file compiles it once
#include <SimpleIni.h>
#include <climits>
#include <functional>
#include <mutex>

namespace tarvex {

namespace {

// The one lock of all settings-file access in the process.
std::mutex& SettingsLock()
{
    static std::mutex lock;
    return lock;
}

// Files above this size are not settings files; reading them is refused.
constexpr qint64 kMaxSettingsBytes = 16 * 1024 * 1024;

// Loads the whole file; the problem when it exists but cannot be read in full (empty when it
// loaded or is missing). A partly read file gives what was read.
QString LoadIni(const QString& path, CSimpleIniA& ini)
{
    ini.SetUnicode(false);
    ini.SetMultiKey(false);
    QFile file(path);
    if (!file.exists())
        return QString();
    if (file.size() > kMaxSettingsBytes)
        return QStringLiteral("it is larger than %1 MiB").arg(kMaxSettingsBytes / (1024 * 1024));
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return file.errorString();
    // Everything after a NUL byte would be lost without a word.
    const qsizetype nul = data.indexOf('\0');
    if (nul >= 0)
        return QStringLiteral("it holds a NUL byte at offset %1").arg(nul);
    if (ini.LoadData(data.constData(), static_cast<size_t>(data.size())) < 0)
        return QStringLiteral("it cannot be parsed");
    return QString();
}

bool SaveIni(const QString& path, CSimpleIniA& ini)
{
    ini.SetSpaces(false);
    std::string text;
    if (ini.Save(text, false) < 0)
        return false;
    QDir().mkpath(QFileInfo(path).absolutePath());
    const bool isNew = !QFileInfo::exists(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning().noquote() << "Cannot write settings file" << path << ":" << file.errorString();
        return false;
    }
    // Remembered log-ins and the mail and gateway credentials go here: a new file is private.
    // An existing file keeps the mode its owner gave it.
    if (isNew)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(text.data(), static_cast<qint64>(text.size()));
    if (!file.commit()) {
        qWarning().noquote() << "Cannot write settings file" << path << ":" << file.errorString();
        return false;
    }
    return true;
}

// Reads, changes and writes back the file under the lock.
bool Modify(const QString& path, const std::function<void(CSimpleIniA&)>& change)
{
    std::lock_guard guard(SettingsLock());
    CSimpleIniA ini;
    const QString problem = LoadIni(path, ini);
    if (!problem.isEmpty()) {
        // Writing back what could be read would lose the rest of the file.
        qWarning().noquote() << "Settings file" << path << "not written:" << problem;
        return false;
    }
    change(ini);
    return SaveIni(path, ini);
}

QByteArray Utf8(const QString& text) { return text.toUtf8(); }

// A line break inside a value would start a new line of the file: keep values on one line.
QByteArray OneLineUtf8(QString value)
{
    value.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return value.toUtf8();
}

} // namespace

bool ParseSettingsInteger(const QString& text, int& value)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    qlonglong parsed = 0;
    if (trimmed.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        const qulonglong hex = trimmed.mid(2).toULongLong(&ok, 16);
        // "0xFFFFFFFF" is how Windows writes -1: accept the full 32-bit pattern.
        if (!ok || hex > 0xFFFFFFFFull)
            return false;
        parsed = static_cast<qint32>(static_cast<quint32>(hex));
    } else {
        parsed = trimmed.toLongLong(&ok, 10);
        if (!ok || parsed < INT_MIN || parsed > INT_MAX)
            return false;
    }
    value = static_cast<int>(parsed);
    return true;
}

QString TSettingsFile::LoadProblem() const
{
    std::lock_guard guard(SettingsLock());
    CSimpleIniA ini;
    return LoadIni(m_path, ini);
}

QString TSettingsFile::ReadString(const QString& section, const QString& key,
                                  const QString& def) const
{
    std::lock_guard guard(SettingsLock());
    CSimpleIniA ini;
    LoadIni(m_path, ini);
    const char* value = ini.GetValue(Utf8(section).constData(), Utf8(key).constData(), nullptr);
    if (!value || !*value)
        return def;
    return QString::fromUtf8(value);
}

int TSettingsFile::ReadInteger(const QString& section, const QString& key, int def) const
{
    int value = def;
    if (!ParseSettingsInteger(ReadString(section, key, QString()), value))
        return def;
    return value;
}

bool TSettingsFile::ReadBool(const QString& section, const QString& key, bool def) const
{
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

TDateTime TSettingsFile::ReadDateTime(const QString& section, const QString& key,
                                      TDateTime def) const
{
    const QString text = ReadString(section, key, QString());
    if (text.isEmpty())
        return def;
    return VelDateTimeFromText(text);
}

TKeyValues TSettingsFile::ReadSection(const QString& section) const
{
    std::lock_guard guard(SettingsLock());
    CSimpleIniA ini;
    LoadIni(m_path, ini);
    CSimpleIniA::TNamesDepend keys;
    ini.GetAllKeys(Utf8(section).constData(), keys);
    keys.sort(CSimpleIniA::Entry::LoadOrder());
    TKeyValues result;
    for (const auto& key : keys) {
        const char* value = ini.GetValue(Utf8(section).constData(), key.pItem, "");
        result.append({QString::fromUtf8(key.pItem), QString::fromUtf8(value)});
    }
    return result;
}

bool TSettingsFile::SectionExists(const QString& section) const
{
    std::lock_guard guard(SettingsLock());
    CSimpleIniA ini;
    LoadIni(m_path, ini);
    return ini.GetSection(Utf8(section).constData()) != nullptr;
}

bool TSettingsFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    return Modify(m_path, [&](CSimpleIniA& ini) {
        ini.SetValue(Utf8(section).constData(), Utf8(key).constData(),
                     OneLineUtf8(value).constData());
    });
}

bool TSettingsFile::WriteInteger(const QString& section, const QString& key, int value)
{
    return WriteString(section, key, QString::number(value));
}

bool TSettingsFile::WriteBool(const QString& section, const QString& key, bool value)
{
    return WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TSettingsFile::WriteDateTime(const QString& section, const QString& key, TDateTime value)
{
    return WriteString(section, key, VelDateTimeToIso(value));
}

bool TSettingsFile::WriteSection(const QString& section, const TKeyValues& pairs)
{
    return Modify(m_path, [&](CSimpleIniA& ini) {
        const QByteArray sectionName = Utf8(section);
        for (const auto& pair : pairs) {
            ini.SetValue(sectionName.constData(), Utf8(pair.first).constData(),
                         OneLineUtf8(pair.second).constData());
        }
    });
}

bool TSettingsFile::EraseSection(const QString& section)
{
    return Modify(m_path,
                  [&](CSimpleIniA& ini) { ini.Delete(Utf8(section).constData(), nullptr); });
}

bool TSettingsFile::DeleteKeys(const QString& section, const QStringList& keys)
{
    return Modify(m_path, [&](CSimpleIniA& ini) {
        for (const QString& key : keys)
            ini.Delete(Utf8(section).constData(), Utf8(key).constData());
    });
}

} // namespace tarvex
