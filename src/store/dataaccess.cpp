#include "store/dataaccess.h"

#include "store/datasession.h"

#include "core/exceptions.h"
#include "store/folders.h"
#include "store/searchsql.h"
#include "store/storeupgrade.h"
#include "store/storeurl.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSysInfo>
#include <QTemporaryFile>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <optional>
#include <span>
#include <unordered_map>

namespace tarvex {

using namespace storage;

// --- Connection and plumbing ---------------------------------------------------------------

TDataAccess::TDataAccess(const QString& path)
    : m_path(path), m_connectionName(NewConnectionName("main")),
      m_station(QSysInfo::machineHostName())
{
}

TDataAccess::~TDataAccess() = default;

QString TDataAccess::DefaultDatabasePath()
{
    return AppFolder(QStringLiteral("Database")) + QStringLiteral("velDb.db");
}

namespace {

// Renames the companion files of path that exist; false (with the reason) when one stays.
bool SetAsideCompanionFiles(const QString& path, QStringList* notes, QString& reason)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        const QString companion = path + QLatin1String(suffix);
        if (!QFileInfo::exists(companion) && !QFileInfo(companion).isSymLink())
            continue;
        const QString aside = companion + QStringLiteral(".old-") + stamp;
        if (!QFile::rename(companion, aside)) {
            reason = QStringLiteral("Cannot set aside the file \"%1\" left by an earlier database "
                                    "of that name")
                         .arg(companion);
            return false;
        }
        if (notes)
            *notes << QStringLiteral("Set aside \"%1\", left by an earlier database of that name, "
                                     "as \"%2\"")
                          .arg(companion, aside);
    }
    return true;
}

// A server takes every write the role may make, unless it is a read-only standby.
QString ServerWriteProblem(TDataSession& session)
{
    QSqlQuery query(session.Database());
    if (!query.exec(QStringLiteral("SELECT has_table_privilege('velmessages', 'INSERT'), "
                                   "current_setting('transaction_read_only');")) ||
        !query.next())
        return QStringLiteral("Database \"%1\": cannot write: %2")
            .arg(session.Path(), ErrorText(query.lastError()));
    if (!query.value(0).toBool())
        return QStringLiteral("Database \"%1\": cannot write: the user may not add pages to "
                              "table VelMessages")
            .arg(session.Path());
    if (query.value(1).toString() == QLatin1String("on"))
        return QStringLiteral("Database \"%1\": cannot write: the server is read-only (a "
                              "standby)")
            .arg(session.Path());
    return QString();
}

// Gives a server store made before the search what the search needs, all of it or nothing.
void PrepareServerSearch(TDataSession& session)
{
    const QString action = QStringLiteral("prepare the search");
    {
        QSqlQuery& ready = session.Statement(TPostgresSearch::ReadySql(), action);
        session.Exec(ready, action);
        const bool done = ready.next() && ready.value(0).toBool();
        ready.finish();
        if (done)
            return;
    }
    session.Run(QStringLiteral("BEGIN;"), action);
    try {
        for (const QString& statement : TPostgresSearch::PrepareSql())
            session.Run(statement, action);
        session.Run(QStringLiteral("COMMIT;"), action);
    } catch (...) {
        QSqlQuery(session.Database()).exec(QStringLiteral("ROLLBACK;"));
        throw;
    }
}

} // namespace

bool TDataAccess::CreateDatabase(const QString& path, QString* error, QStringList* notes)
{
    auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    const QFileInfo target(path);
    if (target.exists())
        return fail(QStringLiteral("The file \"%1\" exists already").arg(path));
    if (!QDir().mkpath(target.absolutePath()))
        return fail(QStringLiteral("Cannot create the folder \"%1\"").arg(target.absolutePath()));
    QString companionProblem;
    if (!SetAsideCompanionFiles(target.absoluteFilePath(), notes, companionProblem))
        return fail(companionProblem);

    QFile schemaFile(QStringLiteral(":/schema.sql"));
    if (!schemaFile.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("The database schema is missing from the program"));
    const QStringList statements = SplitStatements(QString::fromUtf8(schemaFile.readAll()));

    // Built beside the target under another name and renamed at the end, so a failure never
    // leaves a half-made database under the real name.
    QTemporaryFile building(target.absoluteFilePath() + QStringLiteral(".XXXXXX"));
    if (!building.open())
        return fail(
            QStringLiteral("Cannot write the file \"%1\": %2").arg(path, building.errorString()));
    building.close();

    QString reason;
    {
        const QString name = NewConnectionName("create");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(building.fileName());
            if (!db.open()) {
                reason = ErrorText(db.lastError());
            } else {
                QSqlQuery query(db);
                db.transaction();
                for (const QString& statement : statements) {
                    if (!query.exec(statement)) {
                        reason = ErrorText(query.lastError());
                        break;
                    }
                }
                query.finish();
                if (reason.isEmpty() && !db.commit())
                    reason = ErrorText(db.lastError());
                if (!reason.isEmpty())
                    db.rollback();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    if (!reason.isEmpty())
        return fail(QStringLiteral("Cannot create the database \"%1\": %2").arg(path, reason));
    if (!QFile::rename(building.fileName(), target.absoluteFilePath()))
        return fail(QStringLiteral("Cannot create the database \"%1\": the file could not be "
                                   "renamed into place")
                        .arg(path));
    building.setAutoRemove(false);
    return true;
}

TDataSession& TDataAccess::Session()
{
    // A connection the server dropped is replaced; what its open transaction held is gone.
    if (m_session && m_session->Lost()) {
        m_session.reset();
        m_transactionDepth = 0;
    }
    if (!m_session) {
        m_session = std::make_unique<TDataSession>(m_connectionName, m_path, true);
        // A server database is made whole by its schema; one made before the search gets what
        // the search needs. One that cannot take it now still opens, as a file does below.
        if (m_session->Dialect().IsShared()) {
            m_indexReady = false;
            try {
                PrepareServerSearch(*m_session);
                m_upgradeError.clear();
            } catch (const EVelException& e) {
                m_upgradeError = e.Message();
            }
            return *m_session;
        }
        // A store of an earlier version gets its additions at the first open. One that cannot
        // take them now (read-only, locked by another program) still opens: it is tried again
        // at the next start, and only the search says what is missing.
        try {
            TStoreUpgrade::Run(m_session->Database(), m_path, m_upgradeProgress);
            m_upgradeError.clear();
            m_indexReady = true;
        } catch (const EVelException& e) {
            m_upgradeError = e.Message();
        }
    }
    return *m_session;
}

QString TDataAccess::LockedPath() const
{
    std::lock_guard guard(m_pathLock);
    return m_path;
}

void TDataAccess::SetLockedPath(const QString& path)
{
    std::lock_guard guard(m_pathLock);
    m_path = path;
}

bool TDataAccess::Connect(const TProgress& progress)
{
    m_upgradeProgress = progress;
    const auto forget = qScopeGuard([this] { m_upgradeProgress = nullptr; });
    try {
        Session();
        m_connectError.clear();
        return true;
    } catch (const EVelException& e) {
        m_connectError = e.Message();
    } catch (const std::exception& e) {
        m_connectError = QString::fromLocal8Bit(e.what());
    } catch (...) {
        m_connectError =
            QStringLiteral("Database \"%1\": cannot open the file").arg(DatabasePath());
    }
    return false;
}

QString TDataAccess::WriteProblem()
{
    TDataSession& session = Session();
    if (m_transactionDepth > 0)
        return QString(); // a transaction of ours holds the write lock already
    if (session.Dialect().IsShared())
        return ServerWriteProblem(session);
    // A write that changes nothing, taken back: the one test that sees every cause (file mode,
    // an immutable file, a read-only folder or mount). Taking the lock alone is not enough:
    // SQLite grants it on a read-only file.
    QSqlQuery query(session.Database());
    query.setForwardOnly(true);
    const bool began = query.exec(QStringLiteral("BEGIN IMMEDIATE;"));
    bool done = began && query.exec(QStringLiteral("PRAGMA user_version;")) && query.next();
    const int version = done ? query.value(0).toInt() : 0;
    done = done && query.exec(QStringLiteral("PRAGMA user_version=%1;").arg(version));
    const QSqlError error = query.lastError();
    query.finish();
    if (began)
        query.exec(QStringLiteral("ROLLBACK;"));
    if (done || IsBusy(error))
        return QString();
    const QString reason = IsReadOnly(error)
                               ? QStringLiteral("the file is read-only (%1)").arg(ErrorText(error))
                               : ErrorText(error);
    return QStringLiteral("Database \"%1\": cannot write: %2").arg(DatabasePath(), reason);
}

QStringList TDataAccess::QuickCheck()
{
    TDataSession& session = Session();
    if (session.Dialect().IsShared())
        return {};
    const QString action = QStringLiteral("check the file");
    QSqlQuery query(session.Database());
    query.setForwardOnly(true);
    // Ten problems say enough; the check of a large file takes a while either way.
    if (!query.exec(QStringLiteral("PRAGMA quick_check(10);")))
        session.Fail(action, query.lastError());
    QStringList found;
    while (query.next())
        found << query.value(0).toString();
    const QSqlError error = query.lastError();
    query.finish();
    if (error.isValid())
        session.Fail(action, error);
    if (found == QStringList{QStringLiteral("ok")})
        found.clear();
    return found;
}

bool TDataAccess::WasLeftOpen(const QString& path)
{
    // A clean close of the last connection folds the log into the file and removes it.
    return !TStoreUrl::IsServerUrl(path) && QFileInfo(path + QStringLiteral("-wal")).isFile();
}

void TDataAccess::Disconnect()
{
    // Closing ends an open transaction without committing it.
    m_session.reset();
    m_transactionDepth = 0;
}

bool TDataAccess::IsConnected() const
{
    return m_session != nullptr;
}

QString TDataAccess::GetDataSource() const
{
    return m_session ? DatabasePath() : QString();
}

QString TDataAccess::DatabasePath() const
{
    return TStoreUrl(m_path).Display();
}

bool TDataAccess::IsShared() const
{
    return TStoreUrl::IsServerUrl(m_path);
}

void TDataAccess::SetDatabasePath(const QString& path)
{
    if (path == m_path)
        return;
    const QString previous = m_path;
    const bool wasConnected = IsConnected();
    Disconnect();
    SetLockedPath(path);
    try {
        Session();
    } catch (const EVelException&) {
        // The old file stays in use and in the settings.
        SetLockedPath(previous);
        if (wasConnected)
            Connect();
        throw;
    }
    if (!WriteString(QStringLiteral("Files"), QStringLiteral("Database"), path))
        throw EVelException(
            QStringLiteral("Cannot write the database path to the settings file \"%1\"")
                .arg(SettingsPath()));
}

void TDataAccess::BeginTransaction()
{
    TDataSession& session = Session();
    if (m_transactionDepth == 0)
        session.Run(session.Dialect().BeginWrite(), QStringLiteral("begin a transaction"));
    else
        session.Run(QStringLiteral("SAVEPOINT Nested;"), QStringLiteral("begin a transaction"));
    ++m_transactionDepth;
}

void TDataAccess::Commit()
{
    if (m_transactionDepth == 0)
        throw EVelException(QStringLiteral("Database \"%1\": cannot commit: no transaction is open")
                                .arg(DatabasePath()));
    TDataSession& session = Session();
    // The depth drops only on success, so the caller's Rollback still finds the transaction.
    if (m_transactionDepth == 1 && m_pagesToIndex)
        IndexNewPages();
    if (m_transactionDepth == 1)
        session.Run(QStringLiteral("COMMIT;"), QStringLiteral("commit a transaction"));
    else
        session.Run(QStringLiteral("RELEASE Nested;"), QStringLiteral("commit a transaction"));
    --m_transactionDepth;
}

bool TDataAccess::ReleaseLogSpace()
{
    if (m_transactionDepth > 0 || !m_session || m_session->Dialect().IsShared())
        return false;
    QSqlQuery query(m_session->Database());
    // The first column is 1 when the checkpoint could not finish (a reader or writer was busy).
    const bool done = query.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE);")) &&
                      query.next() && query.value(0).toInt() == 0;
    query.finish();
    return done;
}

void TDataAccess::Rollback()
{
    if (m_transactionDepth == 0 || !m_session)
        return;
    if (m_session->Lost()) {
        // The server ended the transaction with the connection.
        m_session.reset();
        m_transactionDepth = 0;
        return;
    }
    const QString action = QStringLiteral("roll back a transaction");
    --m_transactionDepth;
    if (m_transactionDepth == 0)
        m_pagesToIndex = false;
    if (m_transactionDepth == 0 && m_session->Dialect().IsShared()) {
        m_session->Run(QStringLiteral("ROLLBACK;"), action);
    } else if (m_transactionDepth == 0) {
        QSqlQuery& query = m_session->Statement(QStringLiteral("ROLLBACK;"), action);
        const bool done = query.exec();
        const QSqlError error = query.lastError();
        query.finish();
        // SQLite may have ended the transaction itself on the failure being handled.
        if (!done && !ErrorText(error).contains(QLatin1String("no transaction is active")))
            m_session->Fail(action, error);
    } else {
        m_session->Run(QStringLiteral("ROLLBACK TO Nested;"), action);
        m_session->Run(QStringLiteral("RELEASE Nested;"), action);
    }
}

TDataAccess& RequireDatabase(TDataAccess* db, const QString& owner)
{
    if (!db)
        throw EVelNoObject(QStringLiteral("%1 has no database to use").arg(owner));
    return *db;
}

} // namespace tarvex
