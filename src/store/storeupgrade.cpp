#include "store/storeupgrade.h"

#include "core/exceptions.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <algorithm>

namespace tarvex {

namespace {

// Pages indexed per step of the first build; progress is told between steps.
constexpr int kBuildStep = 50000;

class TUpgradeRun {
public:
    TUpgradeRun(const QSqlDatabase& db, const QString& path) : m_query(db), m_path(path)
    {
        m_query.setForwardOnly(true);
    }

    void Exec(const QString& text)
    {
        if (!m_query.exec(text))
            Fail(m_query.lastError().databaseText());
    }
    qint64 Number(const QString& text)
    {
        Exec(text);
        const qint64 value = m_query.next() ? m_query.value(0).toLongLong() : 0;
        m_query.finish();
        return value;
    }
    QStringList Column(const QString& text, int column)
    {
        Exec(text);
        QStringList values;
        while (m_query.next())
            values << m_query.value(column).toString();
        m_query.finish();
        return values;
    }
    [[noreturn]] void Fail(const QString& reason)
    {
        throw EVelException(
            QStringLiteral("Database \"%1\": cannot add the search index: %2").arg(m_path, reason));
    }

private:
    QSqlQuery m_query;
    QString m_path;
};

} // namespace

const char* const TStoreUpgrade::IndexTable = "VelMessagesText";

QString TStoreUpgrade::FoldedTextSql(const QString& column)
{
    return QStringLiteral("replace(replace(%1, '\u00DF', 'ss'), '\u1E9E', 'ss')").arg(column);
}

bool TStoreUpgrade::HasIndex(const QSqlDatabase& db)
{
    QSqlQuery query(db);
    return query.exec(
               QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = 'VelMessagesText';")) &&
           query.next();
}

const QStringList& TStoreUpgrade::IndexNewPagesSql()
{
    static const QStringList statements = {
        QStringLiteral("INSERT INTO VelMessagesText(rowid, MsgText) SELECT Id, %1 FROM "
                       "VelMessages WHERE Id > (SELECT IndexedTo FROM VelMessagesIndexed);")
            .arg(FoldedTextSql(QStringLiteral("MsgText"))),
        QStringLiteral("UPDATE VelMessagesIndexed SET IndexedTo = max(IndexedTo, (SELECT "
                       "ifnull(max(Id), 0) FROM VelMessages));")};
    return statements;
}

namespace {

bool HasObject(TUpgradeRun& run, const char* name)
{
    return run.Number(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = '%1';")
                          .arg(QLatin1String(name))) > 0;
}

// Edits and deletions keep the index in step for the pages it holds; a page past the mark is
// not in it yet and is indexed as it is when the mark passes it.
void CreateIndexTriggers(TUpgradeRun& run)
{
    const QString indexed = QStringLiteral("(SELECT IndexedTo FROM VelMessagesIndexed)");
    const QString remove =
        QStringLiteral("INSERT INTO VelMessagesText(VelMessagesText, rowid, MsgText) "
                       "SELECT 'delete', OLD.Id, %1 WHERE OLD.Id <= %2;")
            .arg(TStoreUpgrade::FoldedTextSql(QStringLiteral("OLD.MsgText")), indexed);
    const QString add =
        QStringLiteral("INSERT INTO VelMessagesText(rowid, MsgText) SELECT "
                       "NEW.Id, %1 WHERE NEW.Id <= %2;")
            .arg(TStoreUpgrade::FoldedTextSql(QStringLiteral("NEW.MsgText")), indexed);
    run.Exec(QStringLiteral("CREATE TRIGGER VelMessagesTextDelete AFTER DELETE ON VelMessages "
                            "BEGIN %1 END;")
                 .arg(remove));
    run.Exec(QStringLiteral("CREATE TRIGGER VelMessagesTextUpdate AFTER UPDATE OF Id, MsgText "
                            "ON VelMessages BEGIN %1 %2 END;")
                 .arg(remove, add));
}

// Indexes every page past the mark, in steps, telling progress between them when asked.
void IndexPagesPastMark(TUpgradeRun& run, const TProgress& progress)
{
    const qint64 total = run.Number(QStringLiteral(
        "SELECT count(*) FROM VelMessages WHERE Id > (SELECT IndexedTo FROM VelMessagesIndexed);"));
    qint64 done = 0;
    while (done < total) {
        const qint64 stepEnd = run.Number(
            QStringLiteral("SELECT max(Id) FROM (SELECT Id FROM VelMessages WHERE Id > (SELECT "
                           "IndexedTo FROM VelMessagesIndexed) ORDER BY Id LIMIT %1);")
                .arg(kBuildStep));
        run.Exec(QStringLiteral("INSERT INTO VelMessagesText(rowid, MsgText) SELECT Id, %1 FROM "
                                "VelMessages WHERE Id > (SELECT IndexedTo FROM "
                                "VelMessagesIndexed) AND Id <= %2;")
                     .arg(TStoreUpgrade::FoldedTextSql(QStringLiteral("MsgText")))
                     .arg(stepEnd));
        run.Exec(QStringLiteral("UPDATE VelMessagesIndexed SET IndexedTo = %1;").arg(stepEnd));
        done = std::min(total, done + kBuildStep);
        if (progress)
            progress(QStringLiteral("Building the search index: %1% (%2 of %3 pages)")
                         .arg(done * 100 / total)
                         .arg(done)
                         .arg(total));
    }
}

} // namespace

void TStoreUpgrade::Run(const QSqlDatabase& db, const QString& path, const TProgress& progress)
{
    TUpgradeRun run(db, path);
    const QStringList columns = run.Column(QStringLiteral("PRAGMA table_info(VelMessages);"), 1);
    const bool hasRepeats = columns.contains(QStringLiteral("Repeats"), Qt::CaseInsensitive);
    const bool hasHeardOn = columns.contains(QStringLiteral("HeardOn"), Qt::CaseInsensitive);
    const bool hasStation = columns.contains(QStringLiteral("Station"), Qt::CaseInsensitive);
    const bool hasIndex = HasIndex(db);
    const bool hasMark = HasObject(run, "VelMessagesIndexed");
    // Pages stored by a run whose stop left their indexing to this start, or by another
    // program.
    const bool lagging =
        hasMark && run.Number(QStringLiteral("SELECT (SELECT ifnull(max(Id), 0) FROM "
                                             "VelMessages) > (SELECT IndexedTo FROM "
                                             "VelMessagesIndexed);")) != 0;
    if (hasRepeats && hasHeardOn && hasStation && hasIndex && hasMark && !lagging)
        return;

    run.Exec(QStringLiteral("BEGIN IMMEDIATE;"));
    try {
        if (!hasRepeats)
            run.Exec(QStringLiteral(
                "ALTER TABLE VelMessages ADD COLUMN Repeats INTEGER NOT NULL DEFAULT 1;"));
        if (!hasHeardOn)
            run.Exec(QStringLiteral(
                "ALTER TABLE VelMessages ADD COLUMN HeardOn INTEGER NOT NULL DEFAULT 0;"));
        // The pages stored before are this station's: the file was never shared.
        if (!hasStation)
            run.Exec(QStringLiteral(
                "ALTER TABLE VelMessages ADD COLUMN Station TEXT NOT NULL DEFAULT '';"));
        if (!hasIndex) {
            // External content: the index keeps no second copy of the texts.
            run.Exec(QStringLiteral("CREATE VIEW VelMessagesFolded AS SELECT Id, %1 AS MsgText "
                                    "FROM VelMessages;")
                         .arg(FoldedTextSql(QStringLiteral("MsgText"))));
            run.Exec(
                QStringLiteral("CREATE VIRTUAL TABLE VelMessagesText USING fts5(MsgText, "
                               "content='VelMessagesFolded', content_rowid='Id', columnsize=0, "
                               "tokenize='unicode61 remove_diacritics 2');"));
        }
        if (!hasMark) {
            // New pages are indexed by the store, a batch at a time, rather than by a trigger
            // per page: a trigger's insert makes the index write a segment per page. An index
            // kept by such a trigger holds every page already.
            run.Exec(
                QStringLiteral("CREATE TABLE VelMessagesIndexed (IndexedTo INTEGER NOT NULL);"));
            run.Exec(QStringLiteral("INSERT INTO VelMessagesIndexed(IndexedTo) SELECT %1;")
                         .arg(hasIndex ? QStringLiteral("ifnull(max(Id), 0) FROM VelMessages")
                                       : QStringLiteral("0")));
            for (const char* trigger :
                 {"VelMessagesTextInsert", "VelMessagesTextDelete", "VelMessagesTextUpdate"})
                run.Exec(QStringLiteral("DROP TRIGGER IF EXISTS %1;").arg(QLatin1String(trigger)));
            CreateIndexTriggers(run);
        }
        // A first build always tells its progress; a catch-up only when it takes a while.
        const bool tell =
            !hasIndex ||
            run.Number(QStringLiteral("SELECT count(*) > %1 FROM VelMessages WHERE Id > "
                                      "(SELECT IndexedTo FROM VelMessagesIndexed);")
                           .arg(kBuildStep)) != 0;
        IndexPagesPastMark(run, tell ? progress : TProgress());
        run.Exec(QStringLiteral("COMMIT;"));
    } catch (...) {
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK;"));
        throw;
    }
}

} // namespace tarvex
