#include "store/datasession.h"

#include <QFileInfo>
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

const QStringList& RequiredTables()
{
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

// "mode=rw" makes SQLite refuse to create a missing file, so a wrong path never leaves an
// empty database behind.
QString OpenUri(const QString& path)
{
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded) +
           QStringLiteral("?mode=rw");
}

bool IsDuplicateKey(const QSqlError& error)
{
    const QString code = error.nativeErrorCode();
    // SQLITE_CONSTRAINT_PRIMARYKEY, SQLITE_CONSTRAINT_UNIQUE
    return code == QLatin1String("1555") || code == QLatin1String("2067") ||
           error.databaseText().contains(QLatin1String("UNIQUE constraint failed"));
}

} // namespace

QString NewConnectionName(const char* purpose)
{
    static std::atomic<int> counter{0};
    return QStringLiteral("tarvex-%1-%2").arg(QLatin1String(purpose)).arg(++counter);
}

QString ErrorText(const QSqlError& error)
{
    const QString text = error.databaseText();
    return text.isEmpty() ? error.text() : text;
}

[[noreturn]] void Raise(const QString& path, const QString& action, const QString& reason)
{
    throw EVelException(QStringLiteral("Database \"%1\": cannot %2: %3").arg(path, action, reason));
}

// SQLITE_BUSY and SQLITE_LOCKED with their extended codes: another connection holds a lock.
bool IsBusy(const QSqlError& error)
{
    const int primary = error.nativeErrorCode().toInt() & 0xFF;
    return primary == 5 || primary == 6;
}

// SQLITE_FULL: the disk, or the file's page limit, is full.
bool IsFull(const QSqlError& error)
{
    return (error.nativeErrorCode().toInt() & 0xFF) == 13;
}

// SQLITE_READONLY with its extended codes.
bool IsReadOnly(const QSqlError& error)
{
    return (error.nativeErrorCode().toInt() & 0xFF) == 8;
}

[[noreturn]] void Raise(const QString& path, const QString& action, const QSqlError& error)
{
    const QString text =
        QStringLiteral("Database \"%1\": cannot %2: %3").arg(path, action, ErrorText(error));
    if (IsDuplicateKey(error))
        throw EVelDuplicateObject(text);
    if (IsBusy(error))
        throw EVelDatabaseBusy(text);
    if (IsFull(error))
        throw EVelDatabaseFull(text);
    throw EVelException(text);
}

QString OnTable(const char* verb, const QString& table)
{
    return QLatin1String(verb) + QStringLiteral(" table ") + table;
}

// Null texts would be stored as SQL NULL; the columns hold texts, so bind them as empty.
QVariant TextValue(const QString& text)
{
    return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text);
}

QVariant BoolValue(bool value)
{
    return QVariant(value ? 1 : 0);
}

void Bind(QSqlQuery& query, TBindingsView values)
{
    for (const auto& [name, value] : values)
        query.bindValue(QLatin1String(name), value);
}

// Runs a write statement with its values.
void Write(TDataSession& session, const QString& text, const QString& action, TBindingsView values)
{
    QSqlQuery& query = session.Statement(text, action);
    Bind(query, values);
    session.Exec(query, action);
}

void ReadKeys(TDataSession& session, const QString& text, const QString& table,
              TBindingsView values, QStringList& list)
{
    list.clear();
    Read(session, text, table, values,
         [&](QSqlQuery& query) { list << query.value(0).toString(); });
}

std::vector<int> ReadIds(TDataSession& session, const QString& text, const QString& table)
{
    std::vector<int> ids;
    Read(session, text, table, {},
         [&](QSqlQuery& query) { ids.push_back(query.value(0).toInt()); });
    return ids;
}

// The smallest positive id not in use. Ids below 1 never count as taken.
int NextFreeTableId(std::vector<int> ids)
{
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
    return QFileInfo(path).isFile() ? path : fallback;
}

} // namespace storage

using namespace storage;

TDataSession::TDataSession(const QString& name, const QString& path, bool configure)
    : m_name(name), m_path(path)
{
    const QString action = QStringLiteral("open the file");
    const QFileInfo file(path);
    if (file.isDir())
        Raise(path, action, QStringLiteral("it is a folder, not a database file"));
    if (!file.isFile())
        Raise(path, action, QStringLiteral("the file does not exist"));
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    try {
        if (!m_db.isValid())
            Raise(path, action, QStringLiteral("the Qt SQLite driver (QSQLITE) is missing"));
        m_db.setDatabaseName(OpenUri(path));
        const int busyTimeout = configure ? kMainBusyTimeoutMs : kBusyTimeoutMs;
        m_db.setConnectOptions(
            QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeout));
        if (!m_db.open())
            Fail(action, m_db.lastError());

        // A file that is not SQLite fails here; one of another program lacks our tables.
        QStringList present;
        {
            QSqlQuery query(m_db);
            query.setForwardOnly(true);
            if (!query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table';")))
                Fail(action, query.lastError());
            while (query.next())
                present << query.value(0).toString();
        }
        QStringList missing;
        for (const QString& table : RequiredTables()) {
            if (!present.contains(table, Qt::CaseInsensitive))
                missing << table;
        }
        if (!missing.isEmpty())
            Raise(path, action,
                  QStringLiteral("tables missing: %1").arg(missing.join(QStringLiteral(", "))));

        if (configure) {
            // WAL lets reports read while pages are stored; NORMAL sync is safe with WAL and
            // keeps one insert per page fast. A read-only file keeps its mode: not an error.
            QSqlQuery query(m_db);
            query.exec(QStringLiteral("PRAGMA busy_timeout=%1;").arg(busyTimeout));
            query.exec(QStringLiteral("PRAGMA journal_mode=WAL;"));
            query.exec(QStringLiteral("PRAGMA synchronous=NORMAL;"));
        }
    } catch (...) {
        Close();
        throw;
    }
}

TDataSession::~TDataSession()
{
    Close();
}

void TDataSession::Close()
{
    m_statements.clear();
    if (m_db.isValid())
        m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

QSqlQuery& TDataSession::Statement(const QString& text, const QString& action)
{
    auto found = m_statements.find(text);
    if (found != m_statements.end())
        return *found->second;
    auto query = std::make_unique<QSqlQuery>(m_db);
    query->setForwardOnly(true);
    if (!query->prepare(text))
        Fail(action, query->lastError());
    return *m_statements.emplace(text, std::move(query)).first->second;
}

void TDataSession::Exec(QSqlQuery& query, const QString& action)
{
    if (!query.exec()) {
        const QSqlError error = query.lastError();
        query.finish();
        Fail(action, error);
    }
}

void TDataSession::Run(const QString& text, const QString& action)
{
    QSqlQuery& query = Statement(text, action);
    Exec(query, action);
    query.finish();
}

} // namespace tarvex
