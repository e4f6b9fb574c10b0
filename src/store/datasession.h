#pragma once
// The plumbing shared by the data-access files: one open connection with its prepared
// statements, and the helpers that bind a row's values, run a statement and read rows back.
// Only the data-access files include it.

#include "store/dataaccess.h"
#include "store/sqldialect.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <span>
#include <unordered_map>

namespace tarvex {

namespace storage {

QString NewConnectionName(const char* purpose);

// The tables of a store, the message table last.
const QStringList& RequiredTables();

QString ErrorText(const QSqlError& error);

[[noreturn]] void Raise(const QString& path, const QString& action, const QString& reason);

// SQLITE_BUSY and SQLITE_LOCKED with their extended codes: another connection holds a lock.
bool IsBusy(const QSqlError& error);

// SQLITE_FULL: the disk, or the file's page limit, is full.
bool IsFull(const QSqlError& error);

// SQLITE_READONLY with its extended codes.
bool IsReadOnly(const QSqlError& error);

[[noreturn]] void Raise(const QString& path, const QString& action, const QSqlError& error);

// The connection to the server is gone (or cannot be made): the server stopped, restarts, or
// is out of reach.
bool IsConnectionLost(const QSqlError& error);

QString OnTable(const char* verb, const QString& table);

// Null texts would be stored as SQL NULL; the columns hold texts, so bind them as empty.
QVariant TextValue(const QString& text);

QVariant BoolValue(bool value);

// The one line that says why the server refused a connection: a refused log-in, a missing
// database, a TLS failure, a server out of reach.
QString ConnectProblem(const QSqlError& error, const QString& user, const QString& database);

// Why a server of this version (server_version_num and its text) is not used; empty when it
// is new enough.
QString ServerVersionProblem(int versionNumber, const QString& version);

// The statements of a schema file. A statement ends with ';' at the end of a line; an SQLite
// trigger with a line "END;", a PostgreSQL function body at its closing "$$".
QStringList SplitStatements(const QString& script);

} // namespace storage

// One open connection with its prepared statements. Statements stay prepared for the life of
// the connection, which keeps the per-message insert cheap.
class TDataSession {
public:
    // Opens the file, or connects to the server of a URL, on a new connection of this name;
    // raises with the reason when it cannot. configure: the main connection switches the file
    // to WAL with its pragmas, or makes the schema in an empty server database.
    TDataSession(const QString& name, const QString& path, bool configure);
    ~TDataSession();
    TDataSession(const TDataSession&) = delete;
    TDataSession& operator=(const TDataSession&) = delete;

    // The store's location as shown to people: a URL without its password.
    const QString& Path() const { return m_path; }
    const TSqlDialect& Dialect() const { return *m_dialect; }
    const QSqlDatabase& Database() const { return m_db; }

    // The prepared statement for the text, prepared on first use.
    QSqlQuery& Statement(const QString& text, const QString& action);
    void Exec(QSqlQuery& query, const QString& action);
    // Runs a statement without values.
    void Run(const QString& text, const QString& action);

    [[noreturn]] void Fail(const QString& action, const QSqlError& error) const
    {
        if (storage::IsConnectionLost(error))
            m_lost = true;
        storage::Raise(m_path, action, error);
    }
    // True once the connection to the server was lost: the session is of no further use.
    bool Lost() const { return m_lost; }

private:
    void OpenFile(bool configure);
    void OpenServer(bool configure);
    QStringList TableNames();
    // Raises naming the tables of ours that the store lacks.
    void CheckTables(const QString& action);
    void CreateServerSchema();
    void Close();

    QString m_name;
    QString m_location;
    QString m_path;
    const TSqlDialect* m_dialect;
    mutable bool m_lost = false;
    QSqlDatabase m_db;
    std::unordered_map<QString, std::unique_ptr<QSqlQuery>> m_statements;
};

namespace storage {

// Reads the columns of the current row by name; a missing column is an error of the file.
class TRowReader {
public:
    TRowReader(const TDataSession& session, const QSqlQuery& query, const QString& table)
        : m_session(session), m_query(query), m_record(query.record()), m_table(table)
    {
    }

    int Int(const char* column) const { return Value(column).toInt(); }
    bool Bool(const char* column) const { return Value(column).toLongLong() != 0; }
    double Real(const char* column) const { return Value(column).toDouble(); }
    QString Text(const char* column) const
    {
        const QVariant value = Value(column);
        return value.isNull() ? QStringLiteral("") : value.toString();
    }

private:
    QVariant Value(const char* column) const
    {
        const int index = m_record.indexOf(QLatin1String(column));
        if (index < 0)
            Raise(m_session.Path(), OnTable("read", m_table),
                  QStringLiteral("column %1 is missing").arg(QLatin1String(column)));
        return m_query.value(index);
    }

    const TDataSession& m_session;
    const QSqlQuery& m_query;
    QSqlRecord m_record;
    QString m_table;
};

// Releases the statement's read lock however the reading ends.
class TFinish {
public:
    explicit TFinish(QSqlQuery& query) : m_query(query) {}
    ~TFinish() { m_query.finish(); }
    TFinish(const TFinish&) = delete;
    TFinish& operator=(const TFinish&) = delete;

private:
    QSqlQuery& m_query;
};

// A statement's values by parameter name. Each row type has a function that builds its list,
// so insert and update of a table bind the same list.
using TBinding = std::pair<const char*, QVariant>;
using TBindings = std::vector<TBinding>;

// What the statement runners take: a row's list, or a braced list written at the call, which
// stays on the stack (storing a message must not allocate for it).
class TBindingsView {
public:
    TBindingsView(std::initializer_list<TBinding> values) : m_values(values.begin(), values.size())
    {
    }
    TBindingsView(const TBindings& values) : m_values(values) {}

    auto begin() const { return m_values.begin(); }
    auto end() const { return m_values.end(); }

private:
    std::span<const TBinding> m_values;
};

void Bind(QSqlQuery& query, TBindingsView values);

// Runs a write statement with its values.
void Write(TDataSession& session, const QString& text, const QString& action, TBindingsView values);

// Runs a prepared read statement (values bound) and hands each row over; false when no row
// came.
template <class TEach>
bool ReadRows(TDataSession& session, QSqlQuery& query, const QString& action, TEach each)
{
    session.Exec(query, action);
    TFinish finish(query);
    bool any = false;
    while (query.next()) {
        any = true;
        each(query);
    }
    if (query.lastError().isValid())
        session.Fail(action, query.lastError());
    return any;
}

template <class TEach>
bool Read(TDataSession& session, const QString& text, const QString& table, TBindingsView values,
          TEach each)
{
    const QString action = OnTable("read", table);
    QSqlQuery& query = session.Statement(text, action);
    Bind(query, values);
    return ReadRows(session, query, action, each);
}

// Reads the one row of a prepared, bound SELECT * into a copy of the row, which replaces the
// row only when every column was read.
template <class TRow, class TApply>
bool ReadOneRow(TDataSession& session, QSqlQuery& query, const QString& table, TRow& row,
                TApply apply)
{
    const QString action = OnTable("read", table);
    session.Exec(query, action);
    TFinish finish(query);
    if (!query.next()) {
        if (query.lastError().isValid())
            session.Fail(action, query.lastError());
        return false;
    }
    TRow copy = row;
    apply(TRowReader(session, query, table), copy);
    row = copy;
    return true;
}

// "SELECT * FROM table WHERE key=:key;"
template <class TRow, class TApply>
bool LoadRow(TDataSession& session, const QString& table, const QString& keyColumn,
             const QVariant& key, TRow& row, TApply apply)
{
    QSqlQuery& query =
        session.Statement(QStringLiteral("SELECT * FROM %1 WHERE %2=:%2;").arg(table, keyColumn),
                          OnTable("read", table));
    query.bindValue(QLatin1Char(':') + keyColumn, key);
    return ReadOneRow(session, query, table, row, apply);
}

void ReadKeys(TDataSession& session, const QString& text, const QString& table,
              TBindingsView values, QStringList& list);

std::vector<int> ReadIds(TDataSession& session, const QString& text, const QString& table);

// The smallest positive id not in use. Ids below 1 never count as taken.
int NextFreeTableId(std::vector<int> ids);

// A stored path of a file that has gone loads as the default file.
QString ExistingOr(const QString& path, const QString& fallback);

// Runs the body in a transaction of the data access object.
template <class TBody> void InTransaction(TDataAccess& data, TBody body)
{
    data.BeginTransaction();
    try {
        body();
    } catch (...) {
        data.Rollback();
        throw;
    }
    data.Commit();
}

// The capcode range and the text search: columns of the same names in the capcode, text and
// combined filter tables and in reports.

template <class TRow> void AddRangeBindings(TBindings& values, const TRow& row)
{
    values.insert(values.end(), {{":RangeType", row.RangeType},
                                 {":RangeFrom", row.RangeFrom},
                                 {":RangeTo", row.RangeTo},
                                 {":PocsagLevels", row.PocsagLevels}});
}

template <class TRow> void ReadRange(const TRowReader& r, TRow& out)
{
    out.RangeType = r.Int("RangeType");
    out.RangeFrom = r.Int("RangeFrom");
    out.RangeTo = r.Int("RangeTo");
    out.PocsagLevels = r.Int("PocsagLevels");
}

template <class TRow> void AddSearchBindings(TBindings& values, const TRow& row)
{
    values.insert(values.end(), {{":SearchType", row.SearchType},
                                 {":CaseSensitive", BoolValue(row.CaseSensitive)},
                                 {":PartialMatch", BoolValue(row.PartialMatch)},
                                 {":SearchText", TextValue(row.SearchText)}});
}

template <class TRow> void ReadSearch(const TRowReader& r, TRow& out)
{
    out.SearchType = r.Int("SearchType");
    out.CaseSensitive = r.Bool("CaseSensitive");
    out.PartialMatch = r.Bool("PartialMatch");
    out.SearchText = r.Text("SearchText");
}

} // namespace storage

} // namespace tarvex
