#pragma once
// Helpers of the storage tests: a sound file of one's own, and looks at the test database
// behind the back of TDataAccess (whole-table dumps to prove that nothing changed, a write log
// fed by triggers to prove that nothing was written).

#include "store/folders.h"
#include "support/testdatabase.h"

#include <QFile>
#include <QSqlRecord>
#include <QStringList>

namespace tarvex::test {

// A valid WAVE file other than the default alert sound, in the folder Media.
inline QString OwnSoundFile()
{
    CreateFolders();
    const QString path = AppFolder(QStringLiteral("Media")) + QStringLiteral("siren.wav");
    QFile::copy(DefaultAlertSoundPath(), path);
    return path;
}

// Every row of the tables, one text line per row, prefixed by the table name and in key order.
inline QStringList DumpTables(const QString& path, const QStringList& tables)
{
    static std::atomic<int> counter{0};
    const QString name = QStringLiteral("test-dump-%1").arg(++counter);
    QStringList lines;
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open())
            error = db.lastError().text();
        for (const QString& table : tables) {
            if (!error.isEmpty())
                break;
            QSqlQuery query(db);
            if (!query.exec(QStringLiteral("SELECT * FROM %1 ORDER BY 1, 2;").arg(table))) {
                error = query.lastError().text();
                break;
            }
            while (query.next()) {
                QStringList values;
                const QSqlRecord record = query.record();
                for (int i = 0; i < record.count(); ++i)
                    values << record.value(i).toString();
                lines << table + QLatin1Char(':') + values.join(QLatin1Char('|'));
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    if (!error.isEmpty())
        throw std::runtime_error(error.toStdString());
    return lines;
}

// Logs every insert, update and delete on the tables into the table WriteLog.
inline void LogWrites(const QString& path, const QStringList& tables)
{
    RawQuery(path, QStringLiteral("CREATE TABLE IF NOT EXISTS WriteLog (Entry TEXT);"));
    for (const QString& table : tables) {
        for (const char* event : {"INSERT", "UPDATE", "DELETE"}) {
            RawQuery(path, QStringLiteral("CREATE TRIGGER Log%1%2 AFTER %2 ON %1 BEGIN "
                                          "INSERT INTO WriteLog VALUES('%2 %1'); END;")
                               .arg(table, QLatin1String(event)));
        }
    }
}

inline QStringList LoggedWrites(const QString& path)
{
    QStringList entries;
    for (const QVariant& entry : RawQuery(path, QStringLiteral("SELECT Entry FROM WriteLog;")))
        entries << entry.toString();
    return entries;
}

inline int CountRows(const QString& path, const QString& table, const QString& where = {})
{
    const QString sql =
        QStringLiteral("SELECT COUNT(*) FROM %1%2;")
            .arg(table, where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where);
    return RawQuery(path, sql).value(0).toInt();
}

} // namespace tarvex::test
