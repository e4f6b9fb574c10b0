/*
 * Checks a chosen file path and returns the message of the first check that fails, or an empty
 * string.
 */
#include "core/filechoice.h"

#include "core/textutils.h"

#include <QFileInfo>

namespace tarvex {

QString CheckChosenFile(const QString& path, const QString& kind, const QString& suffix)
{
    if (path.isEmpty())
        return QStringLiteral("%1 file name cannot be an empty string").arg(kind);
    const QFileInfo info(path);
    // The suffix is the text after the last dot, so "a.tar.wav" matches "wav".
    if (!SameTextAscii(info.suffix(), suffix))
        return QStringLiteral("File \"%1\" is not a \"%2\" file").arg(info.fileName(), kind);
    if (!info.exists() || !info.isFile())
        return QStringLiteral("Cannot find %1 file \"%2\"").arg(kind, path);
    return QString();
}

} // namespace tarvex
