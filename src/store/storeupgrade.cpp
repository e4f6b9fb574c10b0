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

void TStoreUpgrade::Run(const QSqlDatabase& db, const QString& path, const TProgress& progress)
{
    TUpgradeRun run(db, path);
    const QStringList columns = run.Column(QStringLiteral("PRAGMA table_info(VelMessages);"), 1);
    const bool hasRepeats = columns.contains(QStringLiteral("Repeats"), Qt::CaseInsensitive);
    const bool hasHeardOn = columns.contains(QStringLiteral("HeardOn"), Qt::CaseInsensitive);
    const bool hasStation = columns.contains(QStringLiteral("Station"), Qt::CaseInsensitive);
    const bool hasIndex = HasIndex(db);
    if (hasRepeats && hasHeardOn && hasStation && hasIndex)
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
            const QString add = QStringLiteral("INSERT INTO VelMessagesText(rowid, MsgText) "
                                               "VALUES (NEW.Id, %1);")
                                    .arg(FoldedTextSql(QStringLiteral("NEW.MsgText")));
            const QString remove =
                QStringLiteral("INSERT INTO VelMessagesText(VelMessagesText, rowid, MsgText) "
                               "VALUES ('delete', OLD.Id, %1);")
                    .arg(FoldedTextSql(QStringLiteral("OLD.MsgText")));
            run.Exec(QStringLiteral("CREATE TRIGGER VelMessagesTextInsert AFTER INSERT ON "
                                    "VelMessages BEGIN %1 END;")
                         .arg(add));
            run.Exec(QStringLiteral("CREATE TRIGGER VelMessagesTextDelete AFTER DELETE ON "
                                    "VelMessages BEGIN %1 END;")
                         .arg(remove));
            run.Exec(QStringLiteral("CREATE TRIGGER VelMessagesTextUpdate AFTER UPDATE OF Id, "
                                    "MsgText ON VelMessages BEGIN %1 %2 END;")
                         .arg(remove, add));

            const qint64 total = run.Number(QStringLiteral("SELECT count(*) FROM VelMessages;"));
            qint64 done = 0;
            qint64 lastId =
                run.Number(QStringLiteral("SELECT ifnull(min(Id), 1) - 1 FROM VelMessages;"));
            while (done < total) {
                const qint64 stepEnd = run.Number(
                    QStringLiteral("SELECT max(Id) FROM (SELECT Id FROM VelMessages WHERE Id > %1 "
                                   "ORDER BY Id LIMIT %2);")
                        .arg(lastId)
                        .arg(kBuildStep));
                run.Exec(QStringLiteral("INSERT INTO VelMessagesText(rowid, MsgText) SELECT Id, "
                                        "%1 FROM VelMessages WHERE Id > %2 AND Id <= %3;")
                             .arg(FoldedTextSql(QStringLiteral("MsgText")))
                             .arg(lastId)
                             .arg(stepEnd));
                done = std::min(total, done + kBuildStep);
                lastId = stepEnd;
                if (progress)
                    progress(QStringLiteral("Building the search index: %1% (%2 of %3 pages)")
                                 .arg(done * 100 / total)
                                 .arg(done)
                                 .arg(total));
            }
        }
        run.Exec(QStringLiteral("COMMIT;"));
    } catch (...) {
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK;"));
        throw;
    }
}

} // namespace tarvex
