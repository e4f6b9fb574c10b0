/*
 * Keeps a copy of the built-in HTML manual in the Help folder and returns its path. The copy is
 * written only when the resource can be read and the file on disk is missing, unreadable or
 * differs byte for byte from it; otherwise the file is left untouched.
 */
#include "ui/helpfile.h"

#include "store/folders.h"

#include <QDir>
#include <QFile>

namespace tarvex {

QString HelpFilePath()
{
    const QString folder = AppFolder(QStringLiteral("Help"));
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("manual.html");
    QFile builtIn(QStringLiteral(":/help/manual.html"));
    QFile file(path);
    // When the built-in manual cannot be opened, nothing is written and the path is still
    // returned.
    if (builtIn.open(QIODevice::ReadOnly)) {
        const QByteArray content = builtIn.readAll();
        bool same = false;
        if (file.open(QIODevice::ReadOnly)) {
            same = file.readAll() == content;
            file.close();
        }
        // A failed write goes unreported: the caller gets the path either way.
        if (!same && file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(content);
    }
    return path;
}

} // namespace tarvex
