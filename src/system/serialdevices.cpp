#include "system/serialdevices.h"

#include <QDir>
#include <QRegularExpression>
#include <algorithm>

namespace tarvex {

namespace {

// The name with each run of digits padded, so that plain text order is number order.
QString SortKey(const QString& name)
{
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    QString key;
    qsizetype done = 0;
    for (const QRegularExpressionMatch& run : digits.globalMatch(name)) {
        key += name.mid(done, run.capturedStart() - done);
        key += run.captured().rightJustified(12, QLatin1Char('0'));
        done = run.capturedEnd();
    }
    return key + name.mid(done);
}

QStringList Entries(const QString& folder, const QString& pattern)
{
    // Device nodes are "system" entries; the by-id names are links to them.
    const QDir dir(folder);
    QStringList names =
        dir.entryList({pattern}, QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return SortKey(a) < SortKey(b); });
    QStringList paths;
    for (const QString& name : names)
        paths << dir.filePath(name);
    return paths;
}

} // namespace

QStringList TSerialDevices::List(const QString& devFolder)
{
    return Entries(devFolder, QStringLiteral("ttyUSB*")) +
           Entries(devFolder, QStringLiteral("ttyACM*")) +
           Entries(devFolder + QStringLiteral("/serial/by-id"), QStringLiteral("*"));
}

} // namespace tarvex
