#include "ui/helpfile.h"

#include "store/folders.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QUrl>

namespace tarvex {

QString HelpFilePath()
{
    const QString folder = AppFolder(QStringLiteral("Help"));
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("manual.html");
    QFile builtIn(QStringLiteral(":/help/manual.html"));
    QFile file(path);
    if (builtIn.open(QIODevice::ReadOnly)) {
        const QByteArray content = builtIn.readAll();
        bool same = false;
        if (file.open(QIODevice::ReadOnly)) {
            same = file.readAll() == content;
            file.close();
        }
        if (!same && file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(content);
    }
    return path;
}

bool OpenHelpFile(const QString& anchor)
{
    QUrl url = QUrl::fromLocalFile(HelpFilePath());
    url.setFragment(anchor);
    return QDesktopServices::openUrl(url);
}

} // namespace tarvex
