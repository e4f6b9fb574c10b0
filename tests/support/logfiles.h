#pragma once
// Reading what a log wrote.

#include "core/datetime.h"
#include "logs/customlog.h"

#include <QFile>
#include <QString>
#include <functional>

namespace tarvex::test {

inline QByteArray ReadWholeFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Adds one entry and returns the bytes it appended, with the entry's date and time replaced by
// "<T>" after checking it is the time of the call.
inline QString AddAndRead(TCustomLog& log, const std::function<void()>& add) {
    const qsizetype before = ReadWholeFile(log.LogFileName()).size();
    const QString timeBefore = VelDateTimeText(VelNow());
    add();
    const QString timeAfter = VelDateTimeText(VelNow());
    QString entry = QString::fromUtf8(ReadWholeFile(log.LogFileName()).mid(before));
    const QString time = entry.contains(timeBefore) ? timeBefore : timeAfter;
    if (!entry.contains(time))
        return QStringLiteral("no entry time in: ") + entry;
    return entry.replace(entry.indexOf(time), time.size(), QStringLiteral("<T>"));
}

} // namespace tarvex::test
