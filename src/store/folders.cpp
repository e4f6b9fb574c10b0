/*
 * Resolves the program's home folder once per process and builds from it the paths of its
 * sub-folders, default files and loadable libraries. THomeFolder::Path resolves the home lazily
 * from the command line through Resolve and HomeArgument and caches it in a lock-guarded static
 * that Set can replace. AppFolder and the Default*Path functions all derive from that cached home.
 * CreateFolders makes the home owner-only first, then its sub-folders, then copies built-in
 * resources into them, rewriting only missing or damaged copies.
 */
#include "store/folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <mutex>

namespace tarvex {

namespace {
std::mutex g_homeLock;
// Guarded by g_homeLock; empty until Path resolves it or Set fills it, after which Path returns it
// as is.
QString g_home;

// Whether an existing default file must be written again: empty, cut short (a start of the
// built-in file: a full disk stopped the write), or shorter than its own WAVE or BMP header
// says. Any other file is the user's own and stays.
bool IsDamagedDefaultFile(const QString& path, const QByteArray& builtIn)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    if (size == 0)
        return true;
    // A file that is a strict prefix of the built-in bytes is a cut-off copy, e.g. 4,000 bytes
    // matching the first 4,000 of a 10,000-byte resource.
    if (size < builtIn.size() && builtIn.startsWith(file.read(size)))
        return true;
    file.seek(0);
    const QByteArray header = file.read(12);
    const auto little32 = [&header](int at) {
        return qint64(quint8(header[at])) | qint64(quint8(header[at + 1])) << 8 |
               qint64(quint8(header[at + 2])) << 16 | qint64(quint8(header[at + 3])) << 24;
    };
    // The RIFF size at offset 4 counts the bytes after the first 8: a field of 36 needs a 44-byte
    // file, so a 40-byte file is damaged.
    if (header.size() == 12 && header.startsWith("RIFF") && header.endsWith("WAVE"))
        return little32(4) + 8 > size;
    // A BMP stores its whole file size at offset 2: a field of 1,078 in a 1,000-byte file means
    // damaged.
    if (header.size() >= 6 && header.startsWith("BM"))
        return little32(2) > size;
    return false;
}

void WriteDefaultFile(const QString& resource, const QString& folder, const QString& name)
{
    if (!QDir(folder).exists())
        return;
    QFile source(resource);
    if (!source.open(QIODevice::ReadOnly))
        return;
    const QByteArray builtIn = source.readAll();
    const QString target = folder + name;
    // A present, intact file is never overwritten, so a user's replacement sound or image
    // survives.
    if (QFileInfo::exists(target) && !IsDamagedDefaultFile(target, builtIn))
        return;
    // Written under another name and renamed, so a failed write never leaves a short file.
    QSaveFile file(target);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(builtIn);
        file.commit();
    }
}

} // namespace

QString THomeFolder::Path()
{
    std::lock_guard guard(g_homeLock);
    // Resolved on the first call only; the command line comes from the running application, or is
    // empty when no QCoreApplication exists yet.
    if (g_home.isEmpty()) {
        const QStringList arguments =
            QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList();
        g_home = Resolve(arguments);
    }
    return g_home;
}

void THomeFolder::Set(const QString& path)
{
    std::lock_guard guard(g_homeLock);
    // Replaces the cached home, made absolute from the current folder and cleaned, e.g.
    // "data/../h" becomes "<cwd>/h".
    g_home = QDir::cleanPath(QDir(path).absolutePath());
}

QString THomeFolder::HomeArgument(const QStringList& arguments)
{
    // Starts at 1 to skip the program; the first --home wins, and a trailing --home without a
    // value is passed over.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--home") && i + 1 < arguments.size())
            return arguments[i + 1];
        if (argument.startsWith(QLatin1String("--home=")))
            return argument.mid(7);
    }
    return QString();
}

QString THomeFolder::Resolve(const QStringList& arguments)
{
    const QString explicitHome = HomeArgument(arguments);
    // An empty value, as from "--home=", counts as not given.
    if (!explicitHome.isEmpty())
        return QDir::cleanPath(QDir(explicitHome).absolutePath());
    const QString programFolder =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    // Root may write to /usr/bin, which is no place for a home folder.
    if (!programFolder.isEmpty() && QFileInfo(programFolder).isWritable() &&
        QDir(programFolder) != QDir(QStringLiteral(TARVEX_INSTALL_BINDIR)))
        return programFolder;
    // Neither a home argument nor a usable program folder: the per-user data location.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/tarvex");
}

QString LibraryPath(const QString& configuredFolder, const QString& fileName)
{
    // A configured folder wins even when the file is absent from it.
    if (!configuredFolder.isEmpty())
        return QDir(configuredFolder).filePath(fileName);
    const QString besideProgram =
        QCoreApplication::instance()
            ? QDir(QCoreApplication::applicationDirPath()).filePath(fileName)
            : fileName;
    if (QFileInfo::exists(besideProgram))
        return besideProgram;
    const QString installed = QDir(QStringLiteral(TARVEX_INSTALL_LIBDIR)).filePath(fileName);
    return QFileInfo::exists(installed) ? installed : besideProgram;
}

QString AppFolder(const QString& name) { return THomeFolder::Path() + QLatin1Char('/') + name + QLatin1Char('/'); }

bool CreateHomeFolder()
{
    const QString home = THomeFolder::Path();
    if (QFileInfo(home).isDir())
        return true;
    // The parent is made with default permissions; only the home itself is created owner-only.
    const QDir parent = QFileInfo(home).absoluteDir();
    // Settings with credentials, logs and the pages live here: private to its owner.
    return (parent.exists() || QDir().mkpath(parent.absolutePath())) &&
           QDir().mkdir(home,
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void CreateFolders()
{
    // Made first and owner-only, since mkpath below would otherwise create a missing home with
    // default permissions.
    CreateHomeFolder();
    for (const char* name : {"Settings", "Reports", "Logs", "InOut", "Media", "Images"})
        QDir().mkpath(AppFolder(QString::fromLatin1(name)));
    WriteDefaultFile(QStringLiteral(":/media/velAlert.wav"), AppFolder(QStringLiteral("Media")),
                     QStringLiteral("velAlert.wav"));
    WriteDefaultFile(QStringLiteral(":/images/velAlertOff.bmp"),
                     AppFolder(QStringLiteral("Images")), QStringLiteral("velAlertOff.bmp"));
    WriteDefaultFile(QStringLiteral(":/images/velAlertOn.bmp"),
                     AppFolder(QStringLiteral("Images")), QStringLiteral("velAlertOn.bmp"));
    // A demo text, so that the demo runs out of the box.
    WriteDefaultFile(QStringLiteral(":/demo/Messages.txt"), THomeFolder::Path() + QLatin1Char('/'),
                     QStringLiteral("Messages.txt"));
}

QString DefaultAlertSoundPath() { return AppFolder(QStringLiteral("Media")) + QStringLiteral("velAlert.wav"); }
QString DefaultAlarmOnImagePath() { return AppFolder(QStringLiteral("Images")) + QStringLiteral("velAlertOn.bmp"); }
QString DefaultAlarmOffImagePath() { return AppFolder(QStringLiteral("Images")) + QStringLiteral("velAlertOff.bmp"); }

} // namespace tarvex
