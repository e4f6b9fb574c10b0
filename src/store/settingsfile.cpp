#include "store/settingsfile.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#define SI_IMPLEMENTATION // the header holds the code; this file compiles it once
#include <SimpleIni.h>
#include <chrono>
#include <climits>
#include <functional>
#include <memory>
#include <mutex>
#include <sys/stat.h>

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

// Reads the whole file; the problem when it exists but cannot be read in full (empty when it
// was read or is missing).
QString ReadIniBytes(const QString& path, QByteArray& data)
{
    data.clear();
    QFile file(path);
    if (!file.exists())
        return QString();
    if (file.size() > kMaxSettingsBytes)
        return QStringLiteral("it is larger than %1 MiB").arg(kMaxSettingsBytes / (1024 * 1024));
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return file.errorString();
    return QString();
}

// Parses what was read; a partly read file gives what was read.
QString ParseIni(const QByteArray& data, CSimpleIniA& ini)
{
    ini.SetUnicode(false);
    ini.SetMultiKey(false);
    if (data.isEmpty())
        return QString();
    // Everything after a NUL byte would be lost without a word.
    const qsizetype nul = data.indexOf('\0');
    if (nul >= 0)
        return QStringLiteral("it holds a NUL byte at offset %1").arg(nul);
    if (ini.LoadData(data.constData(), static_cast<size_t>(data.size())) < 0)
        return QStringLiteral("it cannot be parsed");
    return QString();
}

// What tells one version of the file from another without reading it.
struct TFileStamp {
    bool Exists = false;
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = 0;
    timespec Modified{};
    timespec Changed{};

    bool operator==(const TFileStamp& other) const
    {
        const auto same = [](const timespec& a, const timespec& b) {
            return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
        };
        return Exists == other.Exists && Device == other.Device && Inode == other.Inode &&
               Size == other.Size && same(Modified, other.Modified) && same(Changed, other.Changed);
    }
};

TFileStamp StampOf(const QString& path)
{
    TFileStamp stamp;
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return stamp;
    stamp.Exists = true;
    stamp.Device = info.st_dev;
    stamp.Inode = info.st_ino;
    stamp.Size = info.st_size;
    stamp.Modified = info.st_mtim;
    stamp.Changed = info.st_ctim;
    return stamp;
}

// The file parsed once and kept while it stays the same: a start reads hundreds of keys, and
// parsing a large file for each of them took minutes. Used under SettingsLock only.
class TParsedFile {
public:
    // The parsed file at the path, parsed again only when it changed; `problem` as
    // ReadIniBytes and ParseIni give it.
    CSimpleIniA& Get(const QString& path, QString& problem)
    {
        const TFileStamp stamp = StampOf(path);
        if (!m_ini || path != m_path || !(stamp == m_stamp) || !Settled(stamp))
            Reload(path, stamp);
        problem = m_problem;
        return *m_ini;
    }
    // After a failed write: the next access parses the file as it is on disk.
    void Forget() { m_ini.reset(); }
    // After a write of the parsed file itself: it stays parsed, since the file now holds what
    // it holds (values are written trimmed, as a parse would read them).
    void Saved(const QString& path, const std::string& text)
    {
        m_path = path;
        m_stamp = StampOf(path);
        m_loadedAt = std::chrono::system_clock::now();
        m_data = QByteArray(text.data(), qsizetype(text.size()));
        m_haveData = true;
        m_problem.clear();
    }
    qint64 Parses() const { return m_parses; }

private:
    // File times are coarse (a clock tick): a file changed within the last moments may change
    // again with the same stamp, so such a file is compared by content.
    bool Settled(const TFileStamp& stamp) const
    {
        if (!stamp.Exists)
            return true;
        const auto modified = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::seconds(stamp.Modified.tv_sec) +
                std::chrono::nanoseconds(stamp.Modified.tv_nsec)));
        return m_loadedAt - modified > std::chrono::seconds(2);
    }

    void Reload(const QString& path, const TFileStamp& stamp)
    {
        QByteArray data;
        QString problem = ReadIniBytes(path, data);
        const bool same = m_ini && path == m_path && m_haveData && problem.isEmpty() &&
                          m_problem.isEmpty() && data == m_data;
        m_path = path;
        m_stamp = stamp;
        m_loadedAt = std::chrono::system_clock::now();
        if (same)
            return; // the same content: the parse stays
        auto ini = std::make_unique<CSimpleIniA>();
        if (problem.isEmpty()) {
            problem = ParseIni(data, *ini);
            ++m_parses;
        }
        m_ini = std::move(ini);
        m_problem = problem;
        m_data = std::move(data);
        m_haveData = true;
    }

    QString m_path;
    TFileStamp m_stamp;
    std::chrono::system_clock::time_point m_loadedAt;
    std::unique_ptr<CSimpleIniA> m_ini;
    QString m_problem;
    QByteArray m_data; // the content parsed, to compare a file that changed lately
    bool m_haveData = false;
    qint64 m_parses = 0;
};

TParsedFile& ParsedFile()
{
    static TParsedFile parsed;
    return parsed;
}

bool SaveIni(const QString& path, CSimpleIniA& ini, std::string& text)
{
    ini.SetSpaces(false);
    text.clear();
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
    QString problem;
    CSimpleIniA& ini = ParsedFile().Get(path, problem);
    if (!problem.isEmpty()) {
        // Writing back what could be read would lose the rest of the file.
        qWarning().noquote() << "Settings file" << path << "not written:" << problem;
        return false;
    }
    change(ini);
    std::string text;
    const bool saved = SaveIni(path, ini, text);
    if (saved)
        ParsedFile().Saved(path, text);
    else
        ParsedFile().Forget();
    return saved;
}

QByteArray Utf8(const QString& text)
{
    return text.toUtf8();
}

// A line break inside a value would start a new line of the file: keep values on one line.
// Blanks around a value are dropped as a parse of the file drops them, so the parsed file kept
// after a write reads as a fresh start would.
QByteArray OneLineUtf8(QString value)
{
    value.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    QByteArray bytes = value.toUtf8();
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; };
    qsizetype begin = 0;
    qsizetype end = bytes.size();
    while (begin < end && blank(bytes[begin]))
        ++begin;
    while (end > begin && blank(bytes[end - 1]))
        --end;
    return bytes.mid(begin, end - begin);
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

qint64 TSettingsFile::ParseCount()
{
    std::lock_guard guard(SettingsLock());
    return ParsedFile().Parses();
}

QString TSettingsFile::LoadProblem() const
{
    std::lock_guard guard(SettingsLock());
    QString problem;
    ParsedFile().Get(m_path, problem);
    return problem;
}

QString TSettingsFile::ReadString(const QString& section, const QString& key,
                                  const QString& def) const
{
    std::lock_guard guard(SettingsLock());
    QString problem;
    const CSimpleIniA& ini = ParsedFile().Get(m_path, problem);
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

int TSettingsFile::ReadInteger(const QString& section, const TSettingLimit& limit, int def) const
{
    const QString key = QString::fromLatin1(limit.Key);
    const QString text = ReadString(section, key, QString());
    if (text.isEmpty())
        return def;
    int value = def;
    if (!ParseSettingsInteger(text, value)) {
        ReportSettingsError(QStringLiteral("[%1] %2: \"%3\" is not a number; %4 is used")
                                .arg(section, key, text.left(40))
                                .arg(def));
        return def;
    }
    const int used = std::clamp(value, limit.Min, limit.Max);
    if (used != value)
        ReportSettingsError(QStringLiteral("[%1] %2: %3 is outside %4..%5; %6 is used")
                                .arg(section, key)
                                .arg(value)
                                .arg(limit.Min)
                                .arg(limit.Max)
                                .arg(used));
    return used;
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
    QString problem;
    const CSimpleIniA& ini = ParsedFile().Get(m_path, problem);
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
    QString problem;
    const CSimpleIniA& ini = ParsedFile().Get(m_path, problem);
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
