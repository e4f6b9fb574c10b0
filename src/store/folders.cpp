#include "store/folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <mutex>

namespace tarvex {

namespace {
std::mutex g_homeLock;
QString g_home;

void WriteDefaultFile(const QString& resource, const QString& folder, const QString& name)
{
    if (!QDir(folder).exists())
        return;
    const QString target = folder + name;
    if (QFileInfo::exists(target))
        return;
    QFile source(resource);
    if (!source.open(QIODevice::ReadOnly))
        return;
    QFile file(target);
    if (file.open(QIODevice::WriteOnly))
        file.write(source.readAll());
}
} // namespace

QString THomeFolder::Path()
{
    std::lock_guard guard(g_homeLock);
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
    g_home = QDir::cleanPath(QDir(path).absolutePath());
}

QString THomeFolder::HomeArgument(const QStringList& arguments)
{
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
    if (!explicitHome.isEmpty())
        return QDir::cleanPath(QDir(explicitHome).absolutePath());
    const QString programFolder =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    if (!programFolder.isEmpty() && QFileInfo(programFolder).isWritable())
        return programFolder;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/tarvex");
}

QString AppFolder(const QString& name) { return THomeFolder::Path() + QLatin1Char('/') + name + QLatin1Char('/'); }

void CreateFolders()
{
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
