#pragma once
// Makes a file (or a folder) read-only for the tests, even for root (who ignores permission bits):
// the mode first, and the immutable flag when the file is still writable. Undone at the end of the
// scope so the temporary home can be removed.

#include <QFile>
#include <QString>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace tarvex::test {

class TReadOnlyFile {
public:
    explicit TReadOnlyFile(const QString& path)
        : m_path(path.toLocal8Bit()), m_permissions(QFile::permissions(path))
    {
        QFile::setPermissions(path, m_permissions & ~(QFile::WriteOwner | QFile::WriteUser |
                                                      QFile::WriteGroup | QFile::WriteOther));
        if (access(m_path.constData(), W_OK) != 0)
            return;
        m_fd = open(m_path.constData(), O_RDONLY);
        int flags = 0;
        m_immutable = m_fd >= 0 && ioctl(m_fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                      (flags |= FS_IMMUTABLE_FL, ioctl(m_fd, FS_IOC_SETFLAGS, &flags) == 0);
    }
    ~TReadOnlyFile()
    {
        int flags = 0;
        if (m_immutable && ioctl(m_fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ioctl(m_fd, FS_IOC_SETFLAGS, &flags);
        }
        if (m_fd >= 0)
            close(m_fd);
        QFile::setPermissions(QString::fromLocal8Bit(m_path), m_permissions);
    }
    TReadOnlyFile(const TReadOnlyFile&) = delete;
    TReadOnlyFile& operator=(const TReadOnlyFile&) = delete;

    // False when this process may still write it (root without the right to set the flag).
    bool IsReadOnly() const { return access(m_path.constData(), W_OK) != 0 || m_immutable; }

private:
    QByteArray m_path;
    QFile::Permissions m_permissions;
    int m_fd = -1;
    bool m_immutable = false;
};

} // namespace tarvex::test
