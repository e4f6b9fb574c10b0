/*
 * Keeps the settings error log: each reported line goes to stderr and, with its time, to a file in
 * the Logs folder that starts anew once past kMaxLogBytes.
 */
#include "store/settinglimits.h"

#include "store/folders.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <mutex>

namespace tarvex {

namespace {
constexpr qint64 kMaxLogBytes = 1024 * 1024;
}

QString SettingsErrorLogPath()
{
    return AppFolder(QStringLiteral("Logs")) + QStringLiteral("SettingsErrors.txt");
}

void ReportSettingsError(const QString& line)
{
    static std::mutex lock;
    std::lock_guard guard(lock);
    qWarning().noquote() << "Settings:" << line;
    const QString path = SettingsErrorLogPath();
    QDir().mkpath(AppFolder(QStringLiteral("Logs")));
    QFile file(path);
    // The size is that of the file on disk before opening, 0 when missing; past 1 MiB the log is
    // truncated and this line starts it.
    const QIODevice::OpenMode mode = file.size() > kMaxLogBytes
                                         ? QIODevice::WriteOnly | QIODevice::Truncate
                                         : QIODevice::WriteOnly | QIODevice::Append;
    if (!file.open(mode | QIODevice::Text))
        return; // said on stderr already
    file.write((QDateTime::currentDateTime().toString(Qt::ISODate) + QLatin1Char(' ') + line +
                QLatin1Char('\n'))
                   .toUtf8());
}

} // namespace tarvex
