/*
 * Copies one store into another, which may run on the other engine. Run first opens both stores
 * the way the program does, so each has its schema and its columns, and it refuses a target that
 * already holds pages, filters or reports. Inside one write transaction on the target, it replaces
 * each required table's rows with the source's and copies the pages last, reporting progress as it
 * goes. CopyRows moves one table row by row through a single prepared insert limited to the
 * columns the target also has. Any exception rolls the transaction back and is thrown on.
 */
#include "store/storecopy.h"

#include "store/datasession.h"

#include "store/storeurl.h"

#include <QFileInfo>
#include <QSqlRecord>
#include <functional>

namespace tarvex {

using namespace storage;

namespace {

// Pages between two progress lines.
constexpr int kProgressStep = 10000;

qint64 Count(TDataSession& session, const QString& table)
{
    qint64 count = 0;
    Read(session, QStringLiteral("SELECT COUNT(*) FROM %1;").arg(table), table, {},
         [&](QSqlQuery& query) { count = query.value(0).toLongLong(); });
    return count;
}

// Copies every row of the table, the columns both stores have, in key order for the pages.
void CopyRows(TDataSession& source, TDataSession& target, const QString& table,
              const std::function<void(qint64)>& copied)
{
    // The target's column names are read first, so any source column the target lacks is left out
    // (names match ignoring case).
    QStringList targetColumns;
    Read(target, target.Dialect().ColumnNames(table), table, {},
         [&](QSqlQuery& query) { targetColumns << query.value(0).toString(); });
    const QString order =
        table == QLatin1String("VelMessages") ? QStringLiteral(" ORDER BY Id") : QString();
    const QString action = OnTable("read", table);
    // Forward-only lets the driver drop each row once it has been read, which matters on a table
    // of millions of pages.
    QSqlQuery read(source.Database());
    read.setForwardOnly(true);
    if (!read.exec(QStringLiteral("SELECT * FROM %1%2;").arg(table, order)))
        source.Fail(action, read.lastError());
    std::vector<int> indexes;
    QSqlQuery* insert = nullptr;
    qint64 count = 0;
    while (read.next()) {
        // The insert is built from the first row's record, so an empty table prepares nothing.
        // Example: source columns Id, MsgText, Extra with a target lacking Extra give indexes
        // {0,1} and INSERT INTO T(Id,MsgText) VALUES(?,?);.
        if (!insert) {
            const QSqlRecord record = read.record();
            QStringList columns;
            QStringList params;
            for (int i = 0; i < record.count(); ++i) {
                if (!targetColumns.contains(record.fieldName(i), Qt::CaseInsensitive))
                    continue;
                indexes.push_back(i);
                columns << record.fieldName(i);
                params << QStringLiteral("?");
            }
            insert = &target.Statement(
                QStringLiteral("INSERT INTO %1(%2) VALUES(%3);")
                    .arg(table, columns.join(QLatin1Char(',')), params.join(QLatin1Char(','))),
                OnTable("insert into", table));
        }
        for (size_t i = 0; i < indexes.size(); ++i)
            insert->bindValue(int(i), read.value(indexes[i]));
        target.Exec(*insert, OnTable("insert into", table));
        // With 25000 rows the callback gets 10000, 20000, then 25000 after the loop; with exactly
        // 20000 rows, 20000 is reported twice.
        if (++count % kProgressStep == 0 && copied)
            copied(count);
    }
    // A failed fetch ends the loop like the end of rows would, so the error is checked here.
    if (read.lastError().isValid())
        source.Fail(action, read.lastError());
    if (copied)
        copied(count);
}

} // namespace

void TStoreCopy::Run(const QString& from, const QString& to, const TProgress& progress)
{
    auto tell = [&progress](const QString& line) {
        if (progress)
            progress(line);
    };
    // Opened as the program opens them: an empty server database gets its schema, an older
    // file its new columns. The source first, so that a wrong one leaves no new file behind.
    const auto open = [&progress](const QString& location) {
        TDataAccess store(location);
        if (!store.Connect(progress))
            throw EVelException(store.ConnectError());
    };
    open(from);
    // A missing file is created first; a server URL is never created here.
    if (!TStoreUrl::IsServerUrl(to) && !QFileInfo::exists(to)) {
        QString error;
        if (!TDataAccess::CreateDatabase(to, &error))
            throw EVelException(error);
    }
    open(to);
    TDataSession source(NewConnectionName("copy-from"), from, false);
    TDataSession target(NewConnectionName("copy-to"), to, false);
    const qint64 pages = Count(target, QStringLiteral("VelMessages"));
    const qint64 filters = Count(target, QStringLiteral("Filter"));
    const qint64 reports = Count(target, QStringLiteral("VelReport"));
    if (pages + filters + reports > 0)
        Raise(target.Path(), QStringLiteral("copy into it"),
              QStringLiteral("it is not empty (%1 pages, %2 filters, %3 reports); nothing was "
                             "copied")
                  .arg(pages)
                  .arg(filters)
                  .arg(reports));

    // The source's page total is taken before the transaction and appears in every progress line.
    const qint64 total = Count(source, QStringLiteral("VelMessages"));
    const QString begin = target.Dialect().BeginWrite();
    target.Run(begin, QStringLiteral("begin a transaction"));
    try {
        for (const QString& table : RequiredTables()) {
            if (table == QLatin1String("VelMessages"))
                continue; // the pages come last, with their progress
            // Clears the rows the target was made with, such as the first administrator and
            // channels, so the source's rows and their keys can go in.
            target.Run(QStringLiteral("DELETE FROM %1;").arg(table), OnTable("delete from", table));
            CopyRows(source, target, table, nullptr);
        }
        tell(QStringLiteral("Copied the configuration from \"%1\"").arg(source.Path()));
        CopyRows(source, target, QStringLiteral("VelMessages"), [&](qint64 count) {
            tell(QStringLiteral("Copied %1 of %2 pages").arg(count).arg(total));
        });
        // The ids were copied: new pages are numbered after them.
        if (target.Dialect().IsShared())
            target.Run(QStringLiteral("SELECT setval(pg_get_serial_sequence('velmessages', "
                                      "'id'), GREATEST((SELECT max(Id) FROM VelMessages), 1));"),
                       QStringLiteral("number the pages after the copied ones"));
        target.Run(QStringLiteral("COMMIT;"), QStringLiteral("commit a transaction"));
    } catch (...) {
        // The rollback's own result is ignored, so the original exception is the one rethrown.
        QSqlQuery(target.Database()).exec(QStringLiteral("ROLLBACK;"));
        throw;
    }
    tell(QStringLiteral("Copied \"%1\" into \"%2\"").arg(source.Path(), target.Path()));
}

} // namespace tarvex
