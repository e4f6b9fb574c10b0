#include "store/datasession.h"

#include "store/storeurl.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <atomic>

namespace tarvex {

namespace storage {

namespace {

// Report threads may wait for a writer; the user-interface thread, which stores the pages,
// must not hang on another program's lock: it keeps its pages and tries again instead.
constexpr int kBusyTimeoutMs = 5000;
constexpr int kMainBusyTimeoutMs = 100;

// "mode=rw" makes SQLite refuse to create a missing file, so a wrong path never leaves an
// empty database behind.
QString OpenUri(const QString& path)
{
    // The absolute path becomes a percent-encoded file URL, so spaces and such in the name
    // survive; SQLite reads it as a URI because OpenFile also sets QSQLITE_OPEN_URI.
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded) +
           QStringLiteral("?mode=rw");
}

// The advisory lock that keeps two stations from making the schema at once.
constexpr qint64 kSchemaLock = 0x546172766578; // "Tarvex"

// The oldest PostgreSQL this store works with (trusted extensions, EXECUTE FUNCTION).
constexpr int kOldestServer = 130000;

// A PostgreSQL error's code is its five-character SQLSTATE; SQLite's are numbers of at most
// four digits.
bool IsServerCode(const QString& code)
{
    // Only a five-character code counts as the server's; an empty code is neither kind, which
    // IsConnectionLost relies on.
    return code.size() == 5;
}

// The SQLite code with its extended bits off; 0 for a server's code.
int SqliteCode(const QSqlError& error)
{
    const QString code = error.nativeErrorCode();
    // Only the low byte is the primary SQLite code: the extended code 2067 gives 2067 & 0xFF = 19,
    // and 261 gives 5, which IsBusy counts as busy.
    return IsServerCode(code) ? 0 : code.toInt() & 0xFF;
}

bool IsDuplicateKey(const QSqlError& error)
{
    // Raise checks this before any other kind, so such an error always becomes
    // EVelDuplicateObject; the text test catches SQLite's wording when the code is neither of
    // these.
    const QString code = error.nativeErrorCode();
    // SQLITE_CONSTRAINT_PRIMARYKEY, SQLITE_CONSTRAINT_UNIQUE; the server's unique_violation.
    return code == QLatin1String("1555") || code == QLatin1String("2067") ||
           code == QLatin1String("23505") ||
           error.databaseText().contains(QLatin1String("UNIQUE constraint failed"));
}

// The first line of a server's text, without its "FATAL:" and the like.
QString OneLine(QString text)
{
    // Only the first line is kept, then the listed prefixes are stripped in order, so "FATAL:
    // role ..." keeps "role ...". The pattern removes up to the first "failed:", so "connection to
    // server on socket ... failed: timeout expired" becomes "timeout expired".
    text = text.trimmed();
    text = text.section(QLatin1Char('\n'), 0, 0).trimmed();
    for (const char* prefix : {"FATAL:", "ERROR:", "could not connect to server:"}) {
        if (text.startsWith(QLatin1String(prefix)))
            text = text.mid(int(qstrlen(prefix))).trimmed();
    }
    // libpq names the host and port, which the message names already.
    static const QRegularExpression where(
        QStringLiteral("^connection to server (at|on socket) .*? failed:\\s*"));
    return text.remove(where);
}

} // namespace

const QStringList& RequiredTables()
{
    // CheckTables matches each name case-insensitively against what the store lists; a store
    // lacking any of them fails to open.
    static const QStringList tables = {
        QStringLiteral("Filter"),         QStringLiteral("CapcodeFilter"),
        QStringLiteral("TextFilter"),     QStringLiteral("ComboFilter"),
        QStringLiteral("FilterMsgEdit"),  QStringLiteral("VelOccurrence"),
        QStringLiteral("FilterPopAlert"), QStringLiteral("AlarmPopAlert"),
        QStringLiteral("EmailFilter"),    QStringLiteral("EmailAlarm"),
        QStringLiteral("EmailReport"),    QStringLiteral("PageFilter"),
        QStringLiteral("PageAlarm"),      QStringLiteral("MobileFilter"),
        QStringLiteral("MobileAlarm"),    QStringLiteral("VelChannel"),
        QStringLiteral("VelAlarm"),       QStringLiteral("AlarmDisplay"),
        QStringLiteral("Member"),         QStringLiteral("VelReport"),
        QStringLiteral("GridField"),      QStringLiteral("MsgGrid"),
        QStringLiteral("VelMessages")};
    return tables;
}

QString NewConnectionName(const char* purpose)
{
    // The atomic counter keeps names distinct even when sessions open on several threads at once,
    // e.g. "tarvex-report-3"; Qt keys its connections by name, so two sessions must not share one.
    static std::atomic<int> counter{0};
    return QStringLiteral("tarvex-%1-%2").arg(QLatin1String(purpose)).arg(++counter);
}

QString ErrorText(const QSqlError& error)
{
    const QString text = error.databaseText();
    // Falls back to Qt's combined text when the driver gave no database text.
    return text.isEmpty() ? error.text() : text;
}

[[noreturn]] void Raise(const QString& path, const QString& action, const QString& reason)
{
    // Every failure message has the same form, e.g. Database "x": cannot open the file: the file
    // does not exist. This variant always throws the plain EVelException.
    throw EVelException(QStringLiteral("Database \"%1\": cannot %2: %3").arg(path, action, reason));
}

bool IsBusy(const QSqlError& error)
{
    const QString code = error.nativeErrorCode();
    // lock_not_available, serialization_failure, deadlock_detected
    if (IsServerCode(code))
        return code == QLatin1String("55P03") || code == QLatin1String("40001") ||
               code == QLatin1String("40P01");
    // 5 and 6 are the busy and locked codes the header names, after SqliteCode has dropped the
    // extended bits.
    const int primary = SqliteCode(error);
    return primary == 5 || primary == 6;
}

bool IsFull(const QSqlError& error)
{
    const QString code = error.nativeErrorCode();
    if (IsServerCode(code))
        return code == QLatin1String("53100"); // disk_full
    return SqliteCode(error) == 13;
}

bool IsReadOnly(const QSqlError& error)
{
    const QString code = error.nativeErrorCode();
    if (IsServerCode(code))
        return code == QLatin1String("25006"); // read_only_sql_transaction
    return SqliteCode(error) == 8;
}

QString ConnectProblem(const QSqlError& error, const QString& user, const QString& database)
{
    // The checks run in this order and the first match wins, so a TLS failure whose text also says
    // "could not connect" is reported as a TLS failure. Texts match without regard to case, and
    // anything unrecognised is passed on as its first line.
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    auto has = [&text](const char* part) {
        return text.contains(QLatin1String(part), Qt::CaseInsensitive);
    };
    if (has("password authentication failed"))
        return QStringLiteral("log-in refused: the server does not accept this password for "
                              "user \"%1\"")
            .arg(user);
    if (has("no password supplied") || has("fe_sendauth"))
        return QStringLiteral("log-in refused: the server wants a password for user \"%1\" and "
                              "none was given (in the URL, ~/.pgpass or PGPASSWORD)")
            .arg(user);
    if (has("role") && has("does not exist"))
        return QStringLiteral("log-in refused: the server has no user \"%1\"").arg(user);
    if (has("database") && has("does not exist"))
        return QStringLiteral("the server has no database \"%1\"").arg(database);
    if (has("SSL") || has("certificate") || has("TLS"))
        return QStringLiteral("the TLS connection failed: %1").arg(OneLine(text));
    if (has("Connection refused") || has("could not connect") || has("timeout expired") ||
        has("could not translate host name") || has("Network is unreachable"))
        return QStringLiteral("the server cannot be reached: %1").arg(OneLine(text));
    return OneLine(text);
}

QString ServerVersionProblem(int versionNumber, const QString& version)
{
    // A server reporting 120015 is below the limit; the message names its version text and 130000
    // / 10000 = 13.
    if (versionNumber >= kOldestServer)
        return QString();
    return QStringLiteral("the server runs PostgreSQL %1, older than %2, the oldest this program "
                          "works with")
        .arg(version)
        .arg(kOldestServer / 10000);
}

QStringList SplitStatements(const QString& script)
{
    QStringList statements;
    QString current;
    bool inTrigger = false;
    bool inBody = false;
    const QStringList lines = script.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QString trimmed = line.trimmed();
        // Blank and "--" lines are skipped only between statements, never inside one. At a
        // statement's first line its end is chosen: a CREATE TRIGGER line without EXECUTE FUNCTION
        // ends only at a line that is exactly END;, anything else at a line ending in ';'.
        if (current.isEmpty()) {
            if (trimmed.isEmpty() || trimmed.startsWith(QLatin1String("--")))
                continue;
            inTrigger = trimmed.startsWith(QLatin1String("CREATE TRIGGER"), Qt::CaseInsensitive) &&
                        !trimmed.contains(QLatin1String("EXECUTE FUNCTION"), Qt::CaseInsensitive);
        }
        current += line + QLatin1Char('\n');
        // An odd count of "$$" on a line opens or closes a body, and no line inside it ends the
        // statement. "AS $$" opens; "$$ LANGUAGE plpgsql;" closes and, ending with ';', also ends
        // it. A line holding "$$x$$" counts 2 and changes nothing.
        if (line.count(QLatin1String("$$")) % 2 == 1)
            inBody = !inBody;
        if (inBody)
            continue;
        const bool ends = inTrigger
                              ? trimmed.compare(QLatin1String("END;"), Qt::CaseInsensitive) == 0
                              : trimmed.endsWith(QLatin1Char(';'));
        if (ends) {
            statements << current;
            current.clear();
        }
    }
    // Text after the last terminator is kept as a final statement rather than dropped.
    if (!current.trimmed().isEmpty())
        statements << current;
    return statements;
}

[[noreturn]] void Raise(const QString& path, const QString& action, const QSqlError& error)
{
    const QString text =
        QStringLiteral("Database \"%1\": cannot %2: %3").arg(path, action, ErrorText(error));
    // The first match picks the type, so a duplicate key is never reported as busy; callers can
    // catch each type separately.
    if (IsDuplicateKey(error))
        throw EVelDuplicateObject(text);
    if (IsBusy(error))
        throw EVelDatabaseBusy(text);
    if (IsFull(error))
        throw EVelDatabaseFull(text);
    if (IsConnectionLost(error))
        throw EVelDatabaseUnreachable(text);
    throw EVelException(text);
}

bool IsConnectionLost(const QSqlError& error)
{
    const QString code = error.nativeErrorCode();
    // connection_exception (class 08); admin_shutdown, crash_shutdown, cannot_connect_now
    if (IsServerCode(code))
        return code.startsWith(QLatin1String("08")) || code == QLatin1String("57P01") ||
               code == QLatin1String("57P02") || code == QLatin1String("57P03");
    if (!code.isEmpty())
        return false; // SQLite's: a file has no connection to lose
    // With no code at all, a connection-level error counts as lost, and so does either text
    // containing one of these phrases, matched without regard to case.
    if (error.type() == QSqlError::ConnectionError)
        return true;
    const QString text = error.databaseText() + QLatin1Char(' ') + error.driverText();
    for (const char* sign :
         {"server closed the connection", "no connection to the server", "terminating connection",
          "could not send data to server", "could not receive data from server",
          "connection to server", "Connection refused", "the database system is shutting down",
          "the database system is starting up"}) {
        if (text.contains(QLatin1String(sign), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QString OnTable(const char* verb, const QString& table)
{
    // OnTable("delete from", "Member") gives "delete from table Member", which Raise turns into
    // "cannot delete from table Member: ...".
    return QLatin1String(verb) + QStringLiteral(" table ") + table;
}

// Null texts would be stored as SQL NULL; the columns hold texts, so bind them as empty.
QVariant TextValue(const QString& text)
{
    // Only a null string is replaced; an empty non-null one is bound as it is.
    return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text);
}

QVariant BoolValue(bool value)
{
    // Stored as 1 or 0; TRowReader::Bool reads any non-zero value back as true.
    return QVariant(value ? 1 : 0);
}

void Bind(QSqlQuery& query, TBindingsView values)
{
    // Each name must match a placeholder of the prepared statement, colon included, e.g.
    // ":LoginId".
    for (const auto& [name, value] : values)
        query.bindValue(QLatin1String(name), value);
}

// Runs a write statement with its values.
void Write(TDataSession& session, const QString& text, const QString& action, TBindingsView values)
{
    // Statement prepares the text only on first use and hands back the cached query after, so
    // binding here replaces the values of the previous call. A failure throws from Exec through
    // Fail.
    QSqlQuery& query = session.Statement(text, action);
    Bind(query, values);
    session.Exec(query, action);
}

void ReadKeys(TDataSession& session, const QString& text, const QString& table,
              TBindingsView values, QStringList& list)
{
    // The list is cleared first; a failure part way leaves in it the rows read before the error.
    list.clear();
    Read(session, text, table, values,
         [&](QSqlQuery& query) { list << query.value(0).toString(); });
}

std::vector<int> ReadIds(TDataSession& session, const QString& text, const QString& table)
{
    std::vector<int> ids;
    // Each row's first column is the id; a value that is not a number reads as 0.
    Read(session, text, table, {},
         [&](QSqlQuery& query) { ids.push_back(query.value(0).toInt()); });
    return ids;
}

// The smallest positive id not in use. Ids below 1 never count as taken.
int NextFreeTableId(std::vector<int> ids)
{
    // {5, 0, 2, 1, 3} sorts to {0, 1, 2, 3, 5}. 0 is skipped, and 1, 2 and 3 each move next on; 5
    // differs from 4, so 4 is returned. Duplicates pass the id < next test, and an empty list
    // gives 1.
    std::sort(ids.begin(), ids.end());
    int next = 1;
    for (int id : ids) {
        if (id < next)
            continue;
        if (id != next)
            break;
        ++next;
    }
    return next;
}

// A stored path of a file that has gone loads as the default file.
QString ExistingOr(const QString& path, const QString& fallback)
{
    // isFile is false both for a missing path and for a folder, so either gives the fallback.
    return QFileInfo(path).isFile() ? path : fallback;
}

} // namespace storage

using namespace storage;

// m_path is the display form used in every message, and m_location the path as given, which
// OpenServer parses again for the password. The dialect follows from whether the path is a server
// URL.
TDataSession::TDataSession(const QString& name, const QString& path, bool configure)
    : m_name(name), m_location(path), m_path(TStoreUrl(path).Display()),
      m_dialect(&TSqlDialect::Of(TStoreUrl::IsServerUrl(path) ? TSqlDialect::TEngine::PostgreSQL
                                                              : TSqlDialect::TEngine::SQLite))
{
    try {
        if (m_dialect->IsShared())
            OpenServer(configure);
        else
            OpenFile(configure);
    } catch (...) {
        // A throwing constructor runs no destructor, so Close removes the named connection here
        // before the error goes on.
        Close();
        throw;
    }
}

void TDataSession::OpenFile(bool configure)
{
    const QString action = QStringLiteral("open the file");
    const QFileInfo file(m_path);
    // These checks give a plainer reason than the driver would; with mode=rw SQLite would not open
    // a missing file either.
    if (file.isDir())
        Raise(m_path, action, QStringLiteral("it is a folder, not a database file"));
    if (!file.isFile())
        Raise(m_path, action, QStringLiteral("the file does not exist"));
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    if (!m_db.isValid())
        Raise(m_path, action, QStringLiteral("the Qt SQLite driver (QSQLITE) is missing"));
    m_db.setDatabaseName(OpenUri(m_path));
    // configure marks the main connection, which gets the 100 ms timeout; every other connection
    // waits up to 5 s.
    const int busyTimeout = configure ? kMainBusyTimeoutMs : kBusyTimeoutMs;
    m_db.setConnectOptions(
        QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeout));
    if (!m_db.open())
        Fail(action, m_db.lastError());

    // A file that is not SQLite fails here; one of another program lacks our tables.
    CheckTables(action);

    if (configure) {
        // WAL lets reports read while pages are stored; NORMAL sync is safe with WAL and
        // keeps one insert per page fast. A read-only file keeps its mode: not an error.
        QSqlQuery query(m_db);
        query.exec(QStringLiteral("PRAGMA busy_timeout=%1;").arg(busyTimeout));
        query.exec(QStringLiteral("PRAGMA journal_mode=WAL;"));
        query.exec(QStringLiteral("PRAGMA synchronous=NORMAL;"));
    }
}

void TDataSession::OpenServer(bool configure)
{
    const QString action = QStringLiteral("connect to the server");
    const TStoreUrl url(m_location);
    // A URL the parser rejects fails before any driver is loaded.
    if (!url.Problem().isEmpty())
        Raise(m_path, action, url.Problem());
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
    if (!m_db.isValid())
        Raise(m_path, action,
              QStringLiteral("the Qt PostgreSQL driver (QPSQL, Debian package libqt6sql6-psql) "
                             "is missing"));
    m_db.setHostName(url.Host());
    m_db.setPort(url.Port());
    m_db.setUserName(url.User());
    // Without one, libpq looks in ~/.pgpass and PGPASSWORD.
    if (url.HasPassword())
        m_db.setPassword(url.Password());
    m_db.setDatabaseName(url.Database());
    m_db.setConnectOptions(url.ConnectOptions());
    if (!m_db.open()) {
        // Only a lost connection whose reason reads "cannot be reached" is thrown as
        // EVelDatabaseUnreachable. A refused log-in, a missing database or a TLS failure goes
        // through Raise as a plain EVelException.
        const QString problem = ConnectProblem(m_db.lastError(), url.User(), url.Database());
        // Gone for now (a restart, a network outage): writes wait for it to come back.
        if (IsConnectionLost(m_db.lastError()) &&
            problem.startsWith(QLatin1String("the server cannot be reached")))
            throw EVelDatabaseUnreachable(
                QStringLiteral("Database \"%1\": cannot %2: %3").arg(m_path, action, problem));
        Raise(m_path, action, problem);
    }
    {
        QSqlQuery query(m_db);
        // The numeric setting decides; the text form only goes into the message.
        if (!query.exec(QStringLiteral("SELECT current_setting('server_version_num')::integer, "
                                       "current_setting('server_version');")) ||
            !query.next())
            Fail(action, query.lastError());
        const QString problem =
            ServerVersionProblem(query.value(0).toInt(), query.value(1).toString());
        if (!problem.isEmpty())
            Raise(m_path, action, problem);
    }
    // An empty database gets the schema from the station that connects first.
    if (configure && TableNames().isEmpty())
        CreateServerSchema();
    // Runs after any schema creation, so a database holding only other tables, or only some of
    // ours, fails here naming the missing ones.
    CheckTables(action);
}

QStringList TDataSession::TableNames()
{
    QStringList present;
    QSqlQuery query(m_db);
    // Forward-only, since the rows are read once in order.
    query.setForwardOnly(true);
    if (!query.exec(m_dialect->TableNames()))
        Fail(QStringLiteral("list the tables"), query.lastError());
    while (query.next())
        present << query.value(0).toString();
    return present;
}

void TDataSession::CheckTables(const QString& action)
{
    const QStringList present = TableNames();
    QStringList missing;
    for (const QString& table : RequiredTables()) {
        // Case-insensitive, so a store that lists the names in another case, as PostgreSQL does
        // with unquoted names, still passes.
        if (!present.contains(table, Qt::CaseInsensitive))
            missing << table;
    }
    if (!missing.isEmpty())
        Raise(m_path, action,
              QStringLiteral("tables missing: %1").arg(missing.join(QStringLiteral(", "))));
}

void TDataSession::CreateServerSchema()
{
    const QString action = QStringLiteral("create the tables");
    QFile schemaFile(m_dialect->SchemaResource());
    if (!schemaFile.open(QIODevice::ReadOnly))
        Raise(m_path, action, QStringLiteral("the database schema is missing from the program"));
    const QStringList statements = SplitStatements(QString::fromUtf8(schemaFile.readAll()));
    QSqlQuery query(m_db);
    auto run = [&](const QString& text) {
        // The error is copied before ROLLBACK runs on the same query and replaces its last error.
        // The failed transaction is rolled back before throwing.
        if (!query.exec(text)) {
            const QSqlError error = query.lastError();
            query.exec(QStringLiteral("ROLLBACK;"));
            Fail(action, error);
        }
    };
    run(QStringLiteral("BEGIN;"));
    // Two stations starting at once on an empty database: the second waits here for the first,
    // then finds the tables made.
    run(QStringLiteral("SELECT pg_advisory_xact_lock(%1);").arg(kSchemaLock));
    // The lock is held until COMMIT or ROLLBACK; a station that waited finds the tables here and
    // only rolls back.
    if (!TableNames().isEmpty()) {
        run(QStringLiteral("ROLLBACK;"));
        return;
    }
    // All statements run in the one transaction, so a failure part way leaves none of the schema
    // behind.
    for (const QString& statement : statements)
        run(statement);
    run(QStringLiteral("COMMIT;"));
}

TDataSession::~TDataSession()
{
    Close();
}

void TDataSession::Close()
{
    // The cached queries go first and m_db is reset, since Qt warns when a connection is removed
    // while queries or database objects still use it.
    m_statements.clear();
    if (m_db.isValid())
        m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

QSqlQuery& TDataSession::Statement(const QString& text, const QString& action)
{
    // Keyed by the exact text, so the same SQL with other spacing is prepared again as a new
    // entry.
    auto found = m_statements.find(text);
    if (found != m_statements.end())
        return *found->second;
    auto query = std::make_unique<QSqlQuery>(m_db);
    query->setForwardOnly(true);
    // A text that fails to prepare throws before it is stored, so the next call tries it afresh.
    // Entries are removed only by Close, so the returned reference lasts as long as the session.
    if (!query->prepare(text))
        Fail(action, query->lastError());
    return *m_statements.emplace(text, std::move(query)).first->second;
}

void TDataSession::Exec(QSqlQuery& query, const QString& action)
{
    if (!query.exec()) {
        // The error is copied first, then finish releases the failed statement so the cached query
        // can run again.
        const QSqlError error = query.lastError();
        query.finish();
        Fail(action, error);
    }
}

void TDataSession::Run(const QString& text, const QString& action)
{
    // The server prepares no transaction control: it runs as it is.
    if (m_dialect->IsShared()) {
        QSqlQuery direct(m_db);
        if (!direct.exec(text))
            Fail(action, direct.lastError());
        return;
    }
    // The file's statement is cached like any other, then finished at once so it keeps no result
    // open.
    QSqlQuery& query = Statement(text, action);
    Exec(query, action);
    query.finish();
}

} // namespace tarvex
