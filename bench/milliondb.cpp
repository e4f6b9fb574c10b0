/*
 * Makes the database files that the benchmarks read. FreshDatabase replaces any old file of a name
 * with a new one built from the schema. MillionDatabase fills one such file once per process,
 * using a single recursive SQLite statement in one transaction on a connection of its own.
 */
#include "milliondb.h"

#include "store/dataaccess.h"
#include "store/folders.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <cstdio>
#include <cstdlib>

namespace tarvex::bench {

TDateTime MillionFirstDay()
{
    return VelEncodeDate(2024, 1, 1);
}

QString FreshDatabase(const QString& name)
{
    const QString path = AppFolder(QStringLiteral("Database")) + name;
    // The -wal and -shm files of SQLite's write-ahead log are removed too, so no leftovers are
    // joined to the new file.
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
    QString error;
    if (!TDataAccess::CreateDatabase(path, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        std::abort();
    }
    return path;
}

const QString& MillionDatabase()
{
    // The function-local static runs the fill once, and later calls return the same path.
    static const QString path = [] {
        const QString file = FreshDatabase(QStringLiteral("million.db"));
        const QString name = QStringLiteral("bench-fill");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(file);
            db.open();
            QSqlQuery query(db);
            query.prepare(QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < :Last) "
                "INSERT INTO VelMessages(ChannelNo,Capcode,VelLevel,BaudRate,Protocol,CapcodeId,"
                "TimeReceived,MsgText) SELECT 1 + i % 4, 1000000 + i % 5000, i % 4, 1200, "
                "'Pocsag', 'Unit ' || (i % 5000), :First + i * :Step, "
                "'FIRE ALARM ZONE ' || (i % 97) || ' BUILDING ' || i || ' RESPOND PRIORITY 1' "
                "FROM n;"));
            query.bindValue(QStringLiteral(":Last"), kMillion - 1);
            query.bindValue(QStringLiteral(":First"), MillionFirstDay());
            // The step spreads the rows evenly: 60 days over a million rows puts them 0.00006 days
            // apart, so the last row lands just before day 60.
            query.bindValue(QStringLiteral(":Step"), static_cast<double>(kMillionDays) / kMillion);
            db.transaction();
            if (!query.exec()) {
                std::fprintf(stderr, "%s\n", qPrintable(query.lastError().text()));
                std::abort();
            }
            db.commit();
        }
        // The connection is removed after the inner block, once the QSqlDatabase and QSqlQuery
        // objects using it are destroyed.
        QSqlDatabase::removeDatabase(name);
        return file;
    }();
    return path;
}

} // namespace tarvex::bench
