#include "system/instancelock.h"

#include <QDir>
#include <QFileInfo>
#include <QSysInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvex {

namespace {

// A starting instance may not have written its details yet: an unreadable lock is stale only
// when it stays unreadable this long.
constexpr int kUnreadableGraceMs = 1000;

QString SystemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// QLockFile tells no errno: a probe file beside the lock finds why it cannot be made
// (permission denied, read-only file system, no space left on device ...).
QString CreateProblem(const QString& path)
{
    const QByteArray probe = QFile::encodeName(path + QStringLiteral(".probe"));
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return SystemError(errno);
    const char byte = 0;
    const bool written = ::write(fd, &byte, 1) == 1 && ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    ::unlink(probe.constData());
    return written ? QStringLiteral("unknown error") : SystemError(error);
}

} // namespace

TInstanceLock::TInstanceLock(const QString& path) : m_path(path), m_lock(path)
{
    // Only a dead or unknown holder makes a lock stale, never its age: a run lasts months.
    m_lock.setStaleLockTime(0);
}

TInstanceLock::TResult TInstanceLock::Acquire()
{
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(folder)) {
        const int error = ::mkdir(QFile::encodeName(folder).constData(), 0700) == 0 ? 0 : errno;
        const QString reason = error == EEXIST ? QStringLiteral("a file of that name is in the way")
                               : error         ? SystemError(error)
                                               : QStringLiteral("unknown error");
        m_problem = QStringLiteral("Cannot create the folder \"%1\": %2").arg(folder, reason);
        return TResult::Failed;
    }
    if (m_lock.tryLock(0))
        return TResult::Acquired;
    if (m_lock.error() == QLockFile::LockFailedError) {
        if (TakeOverStaleLock())
            return TResult::Acquired;
        if (m_lock.error() == QLockFile::LockFailedError)
            return TResult::HeldElsewhere;
    }
    m_problem =
        QStringLiteral("Cannot create the lock file \"%1\": %2").arg(m_path, CreateProblem(m_path));
    return TResult::Failed;
}

bool TInstanceLock::TakeOverStaleLock()
{
    qint64 pid = 0;
    QString host;
    QString application;
    QString why;
    if (!m_lock.getLockInfo(&pid, &host, &application)) {
        // Perhaps an instance that is starting right now: give it time to write.
        if (m_lock.tryLock(kUnreadableGraceMs))
            return true;
        if (m_lock.error() != QLockFile::LockFailedError ||
            m_lock.getLockInfo(&pid, &host, &application))
            return false;
        why = QStringLiteral("its contents cannot be read");
    } else if (!host.isEmpty() && host != QSysInfo::machineHostName()) {
        why = QStringLiteral("it was made on host \"%1\" by process %2").arg(host).arg(pid);
    } else {
        return false; // a live process of this host holds it
    }
    // Fails while a live holder of this host keeps the file locked.
    if (!m_lock.removeStaleLockFile() || !m_lock.tryLock(0))
        return false;
    m_notes << QStringLiteral("Took over the stale lock file \"%1\": %2").arg(m_path, why);
    return true;
}

} // namespace tarvex
