/*
 * Reads RIFF WAVE headers through small bounded reads. OpenWave admits only regular files up to
 * MaxFileBytes. FindData walks the chunk list after "fmt " to the "data" chunk. The public checks
 * and the duration build on those two.
 */
#include "filtering/velwave.h"

#include "core/filechoice.h"
#include "core/textutils.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

namespace tarvex {

namespace {

bool ReadAt(QFile& file, qint64 offset, char* buffer, qint64 length)
{
    // Every read is checked against the file size first, so a size field pointing past the end
    // fails instead of reading short.
    if (offset < 0 || offset + length > file.size())
        return false;
    return file.seek(offset) && file.read(buffer, length) == length;
}

bool ReadU32(QFile& file, qint64 offset, quint32& value)
{
    char bytes[4];
    if (!ReadAt(file, offset, bytes, 4))
        return false;
    value = qFromLittleEndian<quint32>(bytes);
    return true;
}

bool IdAt(QFile& file, qint64 offset, const char* id)
{
    char bytes[4];
    return ReadAt(file, offset, bytes, 4) &&
           SameTextAscii(QString::fromLatin1(bytes, 4), QString::fromLatin1(id));
}

bool OpenWave(QFile& file)
{
    // Only regular files: opening a named pipe or a device would block or never end.
    const QFileInfo info(file.fileName());
    return info.isFile() && info.size() <= TVelWave::MaxFileBytes && file.open(QIODevice::ReadOnly);
}

qint64 FindData(QFile& file)
{
    quint32 fmtSize = 0;
    // The fmt chunk's size is read at offset 16, right after the "fmt " id at 12.
    if (!ReadU32(file, 16, fmtSize))
        return -1;
    // 64-bit arithmetic: a 32-bit size can never wrap the offset, and each step moves on by
    // at least the 8-byte chunk header.
    qint64 offset = 20 + qint64(fmtSize);
    // With the usual fmtSize of 16, the walk starts at 36.
    while (offset < file.size()) {
        char id[4];
        if (!ReadAt(file, offset, id, 4))
            return -1;
        if (SameTextAscii(QString::fromLatin1(id, 4), QStringLiteral("data")))
            return offset;
        quint32 size = 0;
        if (!ReadU32(file, offset + 4, size))
            return -1;
        // Odd chunk sizes carry a pad byte: a 3-byte chunk at 36 moves the walk to 36 + 8 + 3 + 1
        // = 48.
        offset += 8 + qint64(size) + (size % 2);
    }
    return -1;
}

} // namespace

bool TVelWave::IsValidWave(const QString& path)
{
    QFile file(path);
    if (!OpenWave(file))
        return false;
    return IdAt(file, 0, "RIFF") && IdAt(file, 8, "WAVE") && IdAt(file, 12, "fmt ") &&
           FindData(file) >= 0;
}

qint64 TVelWave::FindDataChunk(const QString& path)
{
    QFile file(path);
    if (!OpenWave(file))
        return -1;
    return FindData(file);
}

double TVelWave::GetDuration(const QString& path)
{
    if (path.isEmpty())
        return 0;
    QFile file(path);
    if (!OpenWave(file))
        return 0;
    const qint64 data = FindData(file);
    quint32 bytesPerSecond = 0;
    quint32 dataSize = 0;
    // The average bytes per second is read at offset 28 and the data size right after the data id;
    // 88200 data bytes at 44100 per second give 2.0 seconds.
    if (data < 0 || !ReadU32(file, 28, bytesPerSecond) || bytesPerSecond == 0 ||
        !ReadU32(file, data + 4, dataSize))
        return 0;
    return double(dataSize) / double(bytesPerSecond);
}

QString TVelWave::DurationText(double seconds)
{
    return QString::number(seconds, 'f', 2) + QStringLiteral(" seconds");
}

QString TVelWave::CheckSoundFile(const QString& path)
{
    const QString kind = QStringLiteral("Sound file");
    // The generic file checks run before the header is looked at.
    const QString problem = CheckChosenFile(path, kind, QStringLiteral("wav"));
    if (!problem.isEmpty())
        return problem;
    if (!IsValidWave(path))
        return QStringLiteral("%1 file \"%2\" has incorrect format").arg(kind, path);
    return QString();
}

} // namespace tarvex
