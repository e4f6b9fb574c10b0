#include "store/dataaccess.h"

#include "core/exceptions.h"
#include "store/folders.h"
#include "store/sqlitemessagereader.h"
#include "store/storeupgrade.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryFile>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <optional>
#include <span>
#include <unordered_map>

namespace tarvex {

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

QString NewConnectionName(const char* purpose)
{
    static std::atomic<int> counter{0};
    return QStringLiteral("tarvex-%1-%2").arg(QLatin1String(purpose)).arg(++counter);
}

// "mode=rw" makes SQLite refuse to create a missing file, so a wrong path never leaves an
// empty database behind.
QString OpenUri(const QString& path)
{
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded) +
           QStringLiteral("?mode=rw");
}

QString ErrorText(const QSqlError& error)
{
    const QString text = error.databaseText();
    return text.isEmpty() ? error.text() : text;
}

bool IsDuplicateKey(const QSqlError& error)
{
    const QString code = error.nativeErrorCode();
    // SQLITE_CONSTRAINT_PRIMARYKEY, SQLITE_CONSTRAINT_UNIQUE
    return code == QLatin1String("1555") || code == QLatin1String("2067") ||
           error.databaseText().contains(QLatin1String("UNIQUE constraint failed"));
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

// The schema file's rule for splitting: a statement ends with ';' at the end of a line, a
// trigger with a line "END;".
QStringList SplitStatements(const QString& script)
{
    QStringList statements;
    QString current;
    bool inTrigger = false;
    const QStringList lines = script.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QString trimmed = line.trimmed();
        if (current.isEmpty()) {
            if (trimmed.isEmpty() || trimmed.startsWith(QLatin1String("--")))
                continue;
            inTrigger = trimmed.startsWith(QLatin1String("CREATE TRIGGER"), Qt::CaseInsensitive);
        }
        current += line + QLatin1Char('\n');
        const bool ends = inTrigger
                              ? trimmed.compare(QLatin1String("END;"), Qt::CaseInsensitive) == 0
                              : trimmed.endsWith(QLatin1Char(';'));
        if (ends) {
            statements << current;
            current.clear();
        }
    }
    if (!current.trimmed().isEmpty())
        statements << current;
    return statements;
}

} // namespace

// One open connection with its prepared statements. Statements stay prepared for the life of
// the connection, which keeps the per-message insert cheap.
class TDataSession {
public:
    // Opens the file on a new connection of this name; raises with the reason when it cannot.
    // configure: switch the file to WAL with its pragmas (the main connection does).
    TDataSession(const QString& name, const QString& path, bool configure);
    ~TDataSession();
    TDataSession(const TDataSession&) = delete;
    TDataSession& operator=(const TDataSession&) = delete;

    const QString& Path() const { return m_path; }
    const QSqlDatabase& Database() const { return m_db; }

    // The prepared statement for the text, prepared on first use.
    QSqlQuery& Statement(const QString& text, const QString& action);
    void Exec(QSqlQuery& query, const QString& action);
    // Runs a statement without values.
    void Run(const QString& text, const QString& action);

    [[noreturn]] void Fail(const QString& action, const QSqlError& error) const
    {
        Raise(m_path, action, error);
    }

private:
    void Close();

    QString m_name;
    QString m_path;
    QSqlDatabase m_db;
    std::unordered_map<QString, std::unique_ptr<QSqlQuery>> m_statements;
};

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

namespace {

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

QString PopAlertTable(int ownerKind)
{
    return ownerKind == 5 ? QStringLiteral("AlarmPopAlert") : QStringLiteral("FilterPopAlert");
}

// A recipient table and its address column, with that column's parameter. E-mail rows also
// keep a subject.
struct TOutMsgTable {
    QString table;
    QString keyColumn;
    const char* keyParam;
    bool email;
};

bool IsOutMsgKind(int kind)
{
    return kind >= 1 && kind <= 3;
}

// The table for the combination; raises for an owner kind that has no such recipients.
TOutMsgTable RequireOutMsgTable(const TDataSession& session, int ownerKind, int kind)
{
    struct TTable {
        int kind;
        int ownerKind;
        const char* name;
    };
    static constexpr TTable kTables[] = {
        {1, 1, "PageFilter"},  {1, 5, "PageAlarm"},  {2, 1, "MobileFilter"}, {2, 5, "MobileAlarm"},
        {3, 1, "EmailFilter"}, {3, 5, "EmailAlarm"}, {3, 6, "EmailReport"}};
    // The address column of kinds 1 to 3 and its parameter.
    static constexpr std::pair<const char*, const char*> kKeys[] = {
        {"Capcode", ":Capcode"}, {"PhoneNo", ":PhoneNo"}, {"VelEmail", ":VelEmail"}};
    const auto found = std::find_if(std::begin(kTables), std::end(kTables), [&](const TTable& t) {
        return t.kind == kind && t.ownerKind == ownerKind;
    });
    if (found == std::end(kTables))
        Raise(session.Path(), QStringLiteral("choose a recipient table"),
              QStringLiteral("no recipients of kind %1 are kept for owner kind %2")
                  .arg(kind)
                  .arg(ownerKind));
    const auto& [column, param] = kKeys[kind - 1];
    return {QLatin1String(found->name), QLatin1String(column), param, kind == 3};
}

QVariant BindableValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return ToVelDateTime(value.toDateTime());
    case QMetaType::QString:
        return TextValue(value.toString());
    case QMetaType::Bool:
        return BoolValue(value.toBool());
    default:
        return value;
    }
}

struct TMessageColumns {
    int id, channelNo, capcode, level, baudRate, protocol, capcodeId, timeReceived, msgText,
        repeats, heardOn;

    explicit TMessageColumns(const QSqlRecord& record)
        : id(record.indexOf(QLatin1String("Id"))),
          channelNo(record.indexOf(QLatin1String("ChannelNo"))),
          capcode(record.indexOf(QLatin1String("Capcode"))),
          level(record.indexOf(QLatin1String("VelLevel"))),
          baudRate(record.indexOf(QLatin1String("BaudRate"))),
          protocol(record.indexOf(QLatin1String("Protocol"))),
          capcodeId(record.indexOf(QLatin1String("CapcodeId"))),
          timeReceived(record.indexOf(QLatin1String("TimeReceived"))),
          msgText(record.indexOf(QLatin1String("MsgText"))),
          repeats(record.indexOf(QLatin1String("Repeats"))),
          heardOn(record.indexOf(QLatin1String("HeardOn")))
    {
    }

    // A column the statement did not select keeps its default.
    TVelMessageRec Read(const QSqlQuery& query) const
    {
        TVelMessageRec rec;
        auto integer = [&](int index) { return index < 0 ? 0 : query.value(index).toInt(); };
        auto text = [&](int index) {
            return index < 0 ? QString() : query.value(index).toString();
        };
        rec.Id = integer(id);
        rec.ChannelNo = integer(channelNo);
        rec.Capcode = integer(capcode);
        rec.Level = integer(level);
        rec.BaudRate = integer(baudRate);
        rec.TimeReceived = timeReceived < 0 ? 0.0 : query.value(timeReceived).toDouble();
        rec.Protocol = text(protocol);
        rec.CapcodeId = text(capcodeId);
        rec.MsgText = text(msgText);
        rec.Repeats = repeats < 0 ? 1 : integer(repeats);
        rec.HeardOn = integer(heardOn);
        return rec;
    }
};

// Appends each row of a read over VelMessages to a list; the columns are looked up on the
// first row.
class TMessageCollector {
public:
    explicit TMessageCollector(TVelMessages& rows) : m_rows(rows) {}

    void operator()(const QSqlQuery& query)
    {
        if (!m_columns)
            m_columns.emplace(query.record());
        m_rows.push_back(m_columns->Read(query));
    }

private:
    TVelMessages& m_rows;
    std::optional<TMessageColumns> m_columns;
};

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

// --- Row values ----------------------------------------------------------------------------
// Each row's values by parameter name, key included: insert and update of a table take the
// same list, as their statements name the same parameters.

TBindings FilterBindings(const TFilterRow& row)
{
    return {{":FilterId", row.FilterId},
            {":FilterName", TextValue(row.FilterName)},
            {":FilterType", row.FilterType},
            {":Enabled", BoolValue(row.Enabled)},
            {":Channels", row.Channels},
            {":Page", BoolValue(row.Page)},
            {":Email", BoolValue(row.Email)},
            {":SMS", BoolValue(row.SMS)},
            {":FilterColor", row.FilterColor},
            {":TextColor", row.TextColor},
            {":Occurrence", BoolValue(row.Occurrence)},
            {":AlertSoundOn", BoolValue(row.AlertSoundOn)},
            {":SoundFile", TextValue(row.SoundFile)}};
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

TBindings CapcodeFilterBindings(const TFilterCriteriaRow& row)
{
    TBindings values{{":FilterId", row.FilterId}};
    AddRangeBindings(values, row);
    return values;
}

TBindings TextFilterBindings(const TFilterCriteriaRow& row)
{
    TBindings values{{":FilterId", row.FilterId}};
    AddSearchBindings(values, row);
    return values;
}

TBindings ComboFilterBindings(const TFilterCriteriaRow& row)
{
    TBindings values{{":FilterId", row.FilterId}, {":LogicOperation", row.LogicOperation}};
    AddRangeBindings(values, row);
    AddSearchBindings(values, row);
    return values;
}

TBindings MsgEditBindings(const TMsgEditRow& row)
{
    return {{":FilterId", row.FilterId},
            {":ParseEnabled", BoolValue(row.ParseEnabled)},
            {":ModifyEnabled", BoolValue(row.ModifyEnabled)},
            {":DeleteEnabled", BoolValue(row.DeleteEnabled)},
            {":UseCase", BoolValue(row.UseCase)},
            {":ParseChar", row.ParseChar},
            {":UseParts", TextValue(row.UseParts)},
            {":ReplaceWhat", TextValue(row.ReplaceWhat)},
            {":ReplaceWith", TextValue(row.ReplaceWith)},
            {":ConcatStr", TextValue(row.ConcatStr)},
            {":DeleteNoOfChar", row.DeleteNoOfChar},
            {":DeletePos", row.DeletePos}};
}

TBindings OccurrenceBindings(const TOccurrenceRow& row)
{
    return {{":OwnerId", row.OwnerId},
            {":OccurrenceInterval", row.OccurrenceInterval},
            {":OccurrenceCount", row.OccurrenceCount},
            {":EmailEnabled", BoolValue(row.EmailEnabled)},
            {":PageEnabled", BoolValue(row.PageEnabled)},
            {":SmsEnabled", BoolValue(row.SmsEnabled)},
            {":PopupEnabled", BoolValue(row.PopupEnabled)},
            {":UseUniqueMsg", BoolValue(row.UseUniqueMsg)},
            {":FormatStr", TextValue(row.FormatStr)},
            {":EmailSubject", TextValue(row.EmailSubject)}};
}

TBindings PopAlertBindings(const TPopAlertRow& row)
{
    return {{":PopId", row.PopId},
            {":Enabled", BoolValue(row.Enabled)},
            {":Title", TextValue(row.Title)},
            {":Width", row.Width},
            {":Height", row.Height},
            {":Colour", row.Colour},
            {":FontColour", row.FontColour},
            {":FontName", TextValue(row.FontName)},
            {":FontSize", row.FontSize},
            {":FontStyle", row.FontStyle},
            {":DoFlash", BoolValue(row.DoFlash)},
            {":FlashInterval", row.FlashInterval},
            {":Timeout", row.Timeout},
            {":FormatStr", TextValue(row.FormatStr)},
            {":UsageFlag", row.UsageFlag}};
}

// ownerParam: the e-mail tables' insert names the owner ":id", every other statement
// ":OwnerId". Only e-mail recipients keep a subject.
TBindings OutMsgBindings(const TOutMsgRow& row, const TOutMsgTable& target, const char* ownerParam)
{
    TBindings values{{ownerParam, row.OwnerId},
                     {target.keyParam, TextValue(row.Address)},
                     {":FormatStr", TextValue(row.FormatStr)},
                     {":UsageFlag", row.UsageFlag}};
    if (target.email)
        values.push_back({":Subject", TextValue(row.Subject)});
    return values;
}

TBindings ChannelBindings(const TChannelRow& row)
{
    return {{":ChannelNo", row.ChannelNo},
            {":ChannelName", TextValue(row.ChannelName)},
            {":Frequency", row.Frequency},
            {":Standard", TextValue(row.Standard)},
            {":IsOn", BoolValue(row.IsOn)},
            {":CapFilterOn", BoolValue(row.CapFilterOn)},
            {":TextFilterOn", BoolValue(row.TextFilterOn)},
            {":ComboFilterOn", BoolValue(row.ComboFilterOn)},
            {":ShowFilteredOnly", BoolValue(row.ShowFilteredOnly)},
            {":AlarmOn", BoolValue(row.AlarmOn)}};
}

TBindings AlarmBindings(const TAlarmRow& row)
{
    return {{":AlarmId", row.AlarmId},
            {":ChannelNo", row.ChannelNo},
            {":AlarmCapcode", row.AlarmCapcode},
            {":AlarmInterval", row.AlarmInterval},
            {":IsCustom", BoolValue(row.IsCustom)},
            {":Page", BoolValue(row.Page)},
            {":Email", BoolValue(row.Email)},
            {":Mobile", BoolValue(row.Mobile)},
            {":SoundFrequency", row.SoundFrequency},
            {":SoundDuration", row.SoundDuration},
            {":RepeatInterval", row.RepeatInterval},
            {":WawFile", TextValue(row.WawFile)},
            {":AlarmEnabled", BoolValue(row.AlarmEnabled)},
            {":UseMsgText", BoolValue(row.UseMsgText)},
            {":SearchType", row.SearchType},
            {":SearchText", TextValue(row.SearchText)},
            {":PartialMatch", BoolValue(row.PartialMatch)},
            {":AlarmName", TextValue(row.AlarmName)}};
}

TBindings AlarmDisplayBindings(const TAlarmDisplayRow& row)
{
    return {{":ChannelNo", row.ChannelNo},
            {":RepeatInterval", row.RepeatInterval},
            {":ImageOn", TextValue(row.ImageOn)},
            {":ImageOff", TextValue(row.ImageOff)}};
}

TBindings MemberBindings(const TMemberRow& row)
{
    return {{":LoginId", TextValue(row.LoginId)},
            {":Passwd", TextValue(row.Passwd)},
            {":Permission", row.Permission},
            {":PagerId", row.PagerId},
            {":Email", TextValue(row.Email)}};
}

TBindings ReportBindings(const TReportRow& row)
{
    TBindings values{{":ReportId", row.ReportId},
                     {":ReportName", TextValue(row.ReportName)},
                     {":MsgByDate", row.MsgByDate},
                     {":MsgDateFrom", row.MsgDateFrom},
                     {":MsgDateTo", row.MsgDateTo},
                     {":Channels", row.Channels},
                     {":FilterType", row.FilterType},
                     {":LogicOperation", row.LogicOperation},
                     {":AutoEnabled", BoolValue(row.AutoEnabled)},
                     {":AutoReportType", row.AutoReportType},
                     {":AutoInterval", row.AutoInterval},
                     {":AutocreateTime", row.AutocreateTime},
                     {":ReportColour", row.ReportColour},
                     {":FontColour", row.FontColour},
                     {":IsSorted", BoolValue(row.IsSorted)},
                     {":SortedAsc", BoolValue(row.SortedAsc)},
                     {":SortedOnField", row.SortedOnField}};
    AddRangeBindings(values, row);
    AddSearchBindings(values, row);
    return values;
}

TBindings GridFieldBindings(const TGridFieldRow& row)
{
    return {{":FieldId", row.FieldId},
            {":FieldTitle", TextValue(row.FieldTitle)},
            {":FieldWidth", row.FieldWidth},
            {":FieldPosition", row.FieldPosition},
            {":FieldVisible", BoolValue(row.FieldVisible)},
            {":MsgDisplayTag", row.MsgDisplayTag},
            {":OwnerGrid", TextValue(row.OwnerGrid)}};
}

} // namespace

// --- Connection and plumbing ---------------------------------------------------------------

TDataAccess::TDataAccess(const QString& path)
    : m_path(path), m_connectionName(NewConnectionName("main"))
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
    if (!m_session) {
        m_session = std::make_unique<TDataSession>(m_connectionName, m_path, true);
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
        m_connectError = QStringLiteral("Database \"%1\": cannot open the file").arg(m_path);
    }
    return false;
}

QString TDataAccess::WriteProblem()
{
    TDataSession& session = Session();
    if (m_transactionDepth > 0)
        return QString(); // a transaction of ours holds the write lock already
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
    return QStringLiteral("Database \"%1\": cannot write: %2").arg(m_path, reason);
}

QStringList TDataAccess::QuickCheck()
{
    TDataSession& session = Session();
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
    return QFileInfo(path + QStringLiteral("-wal")).isFile();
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
    return m_session ? m_path : QString();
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
        session.Run(QStringLiteral("BEGIN IMMEDIATE;"), QStringLiteral("begin a transaction"));
    else
        session.Run(QStringLiteral("SAVEPOINT Nested;"), QStringLiteral("begin a transaction"));
    ++m_transactionDepth;
}

void TDataAccess::Commit()
{
    if (m_transactionDepth == 0)
        throw EVelException(
            QStringLiteral("Database \"%1\": cannot commit: no transaction is open").arg(m_path));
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
    if (m_transactionDepth > 0 || !m_session)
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
    const QString action = QStringLiteral("roll back a transaction");
    --m_transactionDepth;
    if (m_transactionDepth == 0) {
        m_pagesToIndex = false;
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

// --- Filters -------------------------------------------------------------------------------

void TDataAccess::InsertFilter(const TFilterRow& row)
{
    Write(Session(),
          QStringLiteral(
              "INSERT INTO Filter(FilterId,FilterName,FilterType,Enabled,Channels,Page,Email,SMS,"
              "FilterColor,TextColor,Occurrence,AlertSoundOn,SoundFile) VALUES(:FilterId,"
              ":FilterName,:FilterType,:Enabled,:Channels,:Page,:Email,:SMS,:FilterColor,"
              ":TextColor,:Occurrence,:AlertSoundOn,:SoundFile);"),
          OnTable("insert into", QStringLiteral("Filter")), FilterBindings(row));
}

void TDataAccess::UpdateFilter(const TFilterRow& row)
{
    Write(Session(),
          QStringLiteral(
              "UPDATE Filter SET FilterName=:FilterName,FilterType=:FilterType,Enabled=:Enabled,"
              "Channels=:Channels,Page=:Page,Email=:Email,SMS=:SMS,FilterColor=:FilterColor,"
              "TextColor=:TextColor,Occurrence=:Occurrence,AlertSoundOn=:AlertSoundOn,"
              "SoundFile=:SoundFile WHERE FilterId=:FilterId;"),
          OnTable("update", QStringLiteral("Filter")), FilterBindings(row));
}

void TDataAccess::DeleteFilter(int id)
{
    Write(Session(), QStringLiteral("DELETE FROM Filter WHERE FilterId=:FilterId;"),
          OnTable("delete from", QStringLiteral("Filter")), {{":FilterId", id}});
}

bool TDataAccess::LoadFilter(TFilterRow& row)
{
    return LoadRow(Session(), QStringLiteral("Filter"), QStringLiteral("FilterId"), row.FilterId,
                   row, [](const TRowReader& r, TFilterRow& out) {
                       out.FilterName = r.Text("FilterName");
                       out.Enabled = r.Bool("Enabled");
                       out.Channels = r.Int("Channels");
                       out.Page = r.Bool("Page");
                       out.Email = r.Bool("Email");
                       out.SMS = r.Bool("SMS");
                       out.FilterColor = r.Int("FilterColor");
                       out.TextColor = r.Int("TextColor");
                       out.Occurrence = r.Bool("Occurrence");
                       out.AlertSoundOn = r.Bool("AlertSoundOn");
                       out.SoundFile = ExistingOr(r.Text("SoundFile"), DefaultAlertSoundPath());
                   });
}

void TDataAccess::FilterKeys(QStringList& list)
{
    list.clear();
    Read(Session(), QStringLiteral("SELECT FilterId,FilterType FROM Filter;"),
         QStringLiteral("Filter"), {}, [&](QSqlQuery& query) {
             list << query.value(0).toString() + QLatin1Char('=') + query.value(1).toString();
         });
}

void TDataAccess::InsertCapcodeFilter(const TFilterCriteriaRow& row)
{
    Write(Session(),
          QStringLiteral("INSERT INTO CapcodeFilter(FilterId,RangeType,RangeFrom,RangeTo,"
                         "PocsagLevels) VALUES(:FilterId,:RangeType,:RangeFrom,:RangeTo,"
                         ":PocsagLevels);"),
          OnTable("insert into", QStringLiteral("CapcodeFilter")), CapcodeFilterBindings(row));
}

void TDataAccess::UpdateCapcodeFilter(const TFilterCriteriaRow& row)
{
    Write(Session(),
          QStringLiteral("UPDATE CapcodeFilter SET RangeType=:RangeType,RangeFrom=:RangeFrom,"
                         "RangeTo=:RangeTo,PocsagLevels=:PocsagLevels WHERE FilterId=:FilterId;"),
          OnTable("update", QStringLiteral("CapcodeFilter")), CapcodeFilterBindings(row));
}

bool TDataAccess::LoadCapcodeFilter(TFilterCriteriaRow& row)
{
    return LoadRow(Session(), QStringLiteral("CapcodeFilter"), QStringLiteral("FilterId"),
                   row.FilterId, row, ReadRange<TFilterCriteriaRow>);
}

void TDataAccess::InsertTextFilter(const TFilterCriteriaRow& row)
{
    Write(Session(),
          QStringLiteral("INSERT INTO TextFilter(FilterId,SearchType,CaseSensitive,PartialMatch,"
                         "SearchText) VALUES(:FilterId,:SearchType,:CaseSensitive,:PartialMatch,"
                         ":SearchText);"),
          OnTable("insert into", QStringLiteral("TextFilter")), TextFilterBindings(row));
}

void TDataAccess::UpdateTextFilter(const TFilterCriteriaRow& row)
{
    Write(Session(),
          QStringLiteral("UPDATE TextFilter SET SearchType=:SearchType,CaseSensitive="
                         ":CaseSensitive,PartialMatch=:PartialMatch,SearchText=:SearchText WHERE "
                         "FilterId=:FilterId;"),
          OnTable("update", QStringLiteral("TextFilter")), TextFilterBindings(row));
}

bool TDataAccess::LoadTextFilter(TFilterCriteriaRow& row)
{
    return LoadRow(Session(), QStringLiteral("TextFilter"), QStringLiteral("FilterId"),
                   row.FilterId, row, ReadSearch<TFilterCriteriaRow>);
}

void TDataAccess::InsertComboFilter(const TFilterCriteriaRow& row)
{
    Write(Session(),
          QStringLiteral("INSERT INTO ComboFilter(FilterId,LogicOperation,RangeType,RangeFrom,"
                         "RangeTo,PocsagLevels,SearchType,CaseSensitive,PartialMatch,SearchText) "
                         "VALUES(:FilterId,:LogicOperation,:RangeType,:RangeFrom,:RangeTo,"
                         ":PocsagLevels,:SearchType,:CaseSensitive,:PartialMatch,:SearchText);"),
          OnTable("insert into", QStringLiteral("ComboFilter")), ComboFilterBindings(row));
}

void TDataAccess::UpdateComboFilter(const TFilterCriteriaRow& row)
{
    Write(Session(),
          QStringLiteral("UPDATE ComboFilter SET LogicOperation=:LogicOperation,RangeType="
                         ":RangeType,RangeFrom=:RangeFrom,RangeTo=:RangeTo,PocsagLevels="
                         ":PocsagLevels,SearchType=:SearchType,CaseSensitive=:CaseSensitive,"
                         "PartialMatch=:PartialMatch,SearchText=:SearchText WHERE "
                         "FilterId=:FilterId;"),
          OnTable("update", QStringLiteral("ComboFilter")), ComboFilterBindings(row));
}

bool TDataAccess::LoadComboFilter(TFilterCriteriaRow& row)
{
    return LoadRow(Session(), QStringLiteral("ComboFilter"), QStringLiteral("FilterId"),
                   row.FilterId, row, [](const TRowReader& r, TFilterCriteriaRow& out) {
                       out.LogicOperation = r.Int("LogicOperation");
                       ReadRange(r, out);
                       ReadSearch(r, out);
                   });
}

void TDataAccess::InsertMsgEdit(const TMsgEditRow& row)
{
    Write(Session(),
          QStringLiteral("INSERT INTO FilterMsgEdit (FilterId,ParseEnabled,ModifyEnabled,"
                         "DeleteEnabled,UseCase,ParseChar,UseParts,ReplaceWhat,ReplaceWith,"
                         "ConcatStr,DeleteNoOfChar,DeletePos) VALUES(:FilterId,:ParseEnabled,"
                         ":ModifyEnabled,:DeleteEnabled,:UseCase,:ParseChar,:UseParts,"
                         ":ReplaceWhat,:ReplaceWith,:ConcatStr,:DeleteNoOfChar,:DeletePos);"),
          OnTable("insert into", QStringLiteral("FilterMsgEdit")), MsgEditBindings(row));
}

void TDataAccess::UpdateMsgEdit(const TMsgEditRow& row)
{
    Write(Session(),
          QStringLiteral("UPDATE FilterMsgEdit SET ParseEnabled=:ParseEnabled,ModifyEnabled="
                         ":ModifyEnabled,DeleteEnabled=:DeleteEnabled,UseCase=:UseCase,ParseChar="
                         ":ParseChar,UseParts=:UseParts,ReplaceWhat=:ReplaceWhat,ReplaceWith="
                         ":ReplaceWith,ConcatStr=:ConcatStr,DeleteNoOfChar=:DeleteNoOfChar,"
                         "DeletePos=:DeletePos WHERE FilterId=:FilterId;"),
          OnTable("update", QStringLiteral("FilterMsgEdit")), MsgEditBindings(row));
}

bool TDataAccess::LoadMsgEdit(TMsgEditRow& row)
{
    return LoadRow(Session(), QStringLiteral("FilterMsgEdit"), QStringLiteral("FilterId"),
                   row.FilterId, row, [](const TRowReader& r, TMsgEditRow& out) {
                       out.ParseEnabled = r.Bool("ParseEnabled");
                       out.ModifyEnabled = r.Bool("ModifyEnabled");
                       out.DeleteEnabled = r.Bool("DeleteEnabled");
                       out.UseCase = r.Bool("UseCase");
                       out.ParseChar = r.Int("ParseChar");
                       out.UseParts = r.Text("UseParts");
                       out.ReplaceWhat = r.Text("ReplaceWhat");
                       out.ReplaceWith = r.Text("ReplaceWith");
                       out.ConcatStr = r.Text("ConcatStr");
                       out.DeleteNoOfChar = r.Int("DeleteNoOfChar");
                       out.DeletePos = r.Int("DeletePos");
                   });
}

void TDataAccess::InsertOccurrence(const TOccurrenceRow& row)
{
    Write(Session(),
          QStringLiteral("INSERT INTO VelOccurrence (OwnerId,OccurrenceInterval,OccurrenceCount,"
                         "EmailEnabled,PageEnabled,SmsEnabled,PopupEnabled,UseUniqueMsg,FormatStr,"
                         "EmailSubject) VALUES(:OwnerId,:OccurrenceInterval,:OccurrenceCount,"
                         ":EmailEnabled,:PageEnabled,:SmsEnabled,:PopupEnabled,:UseUniqueMsg,"
                         ":FormatStr,:EmailSubject);"),
          OnTable("insert into", QStringLiteral("VelOccurrence")), OccurrenceBindings(row));
}

void TDataAccess::UpdateOccurrence(const TOccurrenceRow& row)
{
    Write(Session(),
          QStringLiteral("UPDATE VelOccurrence SET OccurrenceInterval=:OccurrenceInterval,"
                         "OccurrenceCount=:OccurrenceCount,EmailEnabled=:EmailEnabled,PageEnabled="
                         ":PageEnabled,SmsEnabled=:SmsEnabled,PopupEnabled=:PopupEnabled,"
                         "UseUniqueMsg=:UseUniqueMsg,FormatStr=:FormatStr,EmailSubject="
                         ":EmailSubject WHERE OwnerId=:OwnerId;"),
          OnTable("update", QStringLiteral("VelOccurrence")), OccurrenceBindings(row));
}

bool TDataAccess::LoadOccurrence(TOccurrenceRow& row)
{
    return LoadRow(Session(), QStringLiteral("VelOccurrence"), QStringLiteral("OwnerId"),
                   row.OwnerId, row, [](const TRowReader& r, TOccurrenceRow& out) {
                       out.OccurrenceInterval = r.Int("OccurrenceInterval");
                       out.OccurrenceCount = r.Int("OccurrenceCount");
                       out.EmailEnabled = r.Bool("EmailEnabled");
                       out.PageEnabled = r.Bool("PageEnabled");
                       out.SmsEnabled = r.Bool("SmsEnabled");
                       out.PopupEnabled = r.Bool("PopupEnabled");
                       out.UseUniqueMsg = r.Bool("UseUniqueMsg");
                       out.FormatStr = r.Text("FormatStr");
                       out.EmailSubject = r.Text("EmailSubject");
                   });
}

// --- Popups --------------------------------------------------------------------------------

void TDataAccess::InsertPopAlert(const TPopAlertRow& row, int ownerKind)
{
    const QString table = PopAlertTable(ownerKind);
    Write(Session(),
          QStringLiteral("INSERT INTO %1 VALUES(:PopId,:Enabled,:Title,:Width,:Height,:Colour,"
                         ":FontColour,:FontName,:FontSize,:FontStyle,:DoFlash,:FlashInterval,"
                         ":Timeout,:FormatStr,:UsageFlag);")
              .arg(table),
          OnTable("insert into", table), PopAlertBindings(row));
}

void TDataAccess::UpdatePopAlert(const TPopAlertRow& row, int ownerKind)
{
    const QString table = PopAlertTable(ownerKind);
    Write(Session(),
          QStringLiteral("UPDATE %1 SET Enabled=:Enabled,Title=:Title,Width=:Width,Height="
                         ":Height,Colour=:Colour,FontColour=:FontColour,FontName=:FontName,"
                         "FontSize=:FontSize,FontStyle=:FontStyle,DoFlash=:DoFlash,FlashInterval="
                         ":FlashInterval,Timeout=:Timeout,FormatStr=:FormatStr,UsageFlag="
                         ":UsageFlag WHERE PopId=:PopId;")
              .arg(table),
          OnTable("update", table), PopAlertBindings(row));
}

bool TDataAccess::LoadPopAlert(TPopAlertRow& row, int ownerKind)
{
    return LoadRow(Session(), PopAlertTable(ownerKind), QStringLiteral("PopId"), row.PopId, row,
                   [](const TRowReader& r, TPopAlertRow& out) {
                       out.Enabled = r.Bool("Enabled");
                       out.Title = r.Text("Title");
                       out.Width = r.Int("Width");
                       out.Height = r.Int("Height");
                       out.Colour = r.Int("Colour");
                       out.FontColour = r.Int("FontColour");
                       out.FontName = r.Text("FontName");
                       out.FontSize = r.Int("FontSize");
                       out.FontStyle = r.Int("FontStyle");
                       out.DoFlash = r.Bool("DoFlash");
                       out.FlashInterval = r.Int("FlashInterval");
                       out.Timeout = r.Int("Timeout");
                       out.FormatStr = r.Text("FormatStr");
                       out.UsageFlag = r.Int("UsageFlag");
                   });
}

// --- Recipients ----------------------------------------------------------------------------

void TDataAccess::InsertOutMsg(const TOutMsgRow& row, int ownerKind, int kind)
{
    if (!IsOutMsgKind(kind))
        return;
    TDataSession& session = Session();
    const TOutMsgTable target = RequireOutMsgTable(session, ownerKind, kind);
    const QString text =
        target.email ? QStringLiteral("INSERT INTO %1 VALUES(:id,:VelEmail,:FormatStr,:Subject,"
                                      ":UsageFlag);")
                           .arg(target.table)
                     : QStringLiteral("INSERT INTO %1 VALUES(:OwnerId,:%2,:FormatStr,:UsageFlag);")
                           .arg(target.table, target.keyColumn);
    Write(session, text, OnTable("insert into", target.table),
          OutMsgBindings(row, target, target.email ? ":id" : ":OwnerId"));
}

void TDataAccess::UpdateOutMsg(const TOutMsgRow& row, int ownerKind, int kind)
{
    if (!IsOutMsgKind(kind))
        return;
    TDataSession& session = Session();
    const TOutMsgTable target = RequireOutMsgTable(session, ownerKind, kind);
    const QString text =
        target.email
            ? QStringLiteral("UPDATE %1 SET FormatStr=:FormatStr,Subject=:Subject,UsageFlag="
                             ":UsageFlag WHERE OwnerId=:OwnerId AND VelEmail=:VelEmail;")
                  .arg(target.table)
            : QStringLiteral("UPDATE %1 SET FormatStr=:FormatStr,UsageFlag=:UsageFlag WHERE "
                             "OwnerId=:OwnerId AND %2=:%2;")
                  .arg(target.table, target.keyColumn);
    Write(session, text, OnTable("update", target.table), OutMsgBindings(row, target, ":OwnerId"));
}

bool TDataAccess::LoadOutMsg(TOutMsgRow& row, int ownerKind, int kind)
{
    if (!IsOutMsgKind(kind))
        return false;
    TDataSession& session = Session();
    const TOutMsgTable target = RequireOutMsgTable(session, ownerKind, kind);
    QSqlQuery& query =
        session.Statement(QStringLiteral("SELECT * FROM %1 WHERE OwnerId=:OwnerId AND %2=:%2;")
                              .arg(target.table, target.keyColumn),
                          OnTable("read", target.table));
    Bind(query, {{":OwnerId", row.OwnerId}, {target.keyParam, TextValue(row.Address)}});
    return ReadOneRow(session, query, target.table, row,
                      [&target](const TRowReader& r, TOutMsgRow& out) {
                          out.FormatStr = r.Text("FormatStr");
                          if (target.email)
                              out.Subject = r.Text("Subject");
                          out.UsageFlag = r.Int("UsageFlag");
                      });
}

void TDataAccess::DeleteOutMsg(int ownerId, const QString& address, int ownerKind, int kind)
{
    if (!IsOutMsgKind(kind))
        return;
    TDataSession& session = Session();
    const TOutMsgTable target = RequireOutMsgTable(session, ownerKind, kind);
    Write(session,
          QStringLiteral("DELETE FROM %1 WHERE OwnerId=:OwnerId AND %2=:%2;")
              .arg(target.table, target.keyColumn),
          OnTable("delete from", target.table),
          {{":OwnerId", ownerId}, {target.keyParam, TextValue(address)}});
}

void TDataAccess::OutMsgKeys(QStringList& list, int ownerId, int ownerKind, int kind)
{
    if (!IsOutMsgKind(kind))
        return;
    TDataSession& session = Session();
    const TOutMsgTable target = RequireOutMsgTable(session, ownerKind, kind);
    ReadKeys(session,
             QStringLiteral("SELECT %1 FROM %2 WHERE OwnerId=:OwnerId;")
                 .arg(target.keyColumn, target.table),
             target.table, {{":OwnerId", ownerId}}, list);
}

// --- Channels ------------------------------------------------------------------------------

void TDataAccess::InsertChannel(const TChannelRow& row)
{
    Write(Session(),
          QStringLiteral("INSERT INTO VelChannel(ChannelNo,ChannelName,Frequency,Standard,IsOn,"
                         "CapFilterOn,TextFilterOn,ComboFilterOn,ShowFilteredOnly,AlarmOn) VALUES("
                         ":ChannelNo,:ChannelName,:Frequency,:Standard,:IsOn,:CapFilterOn,"
                         ":TextFilterOn,:ComboFilterOn,:ShowFilteredOnly,:AlarmOn);"),
          OnTable("insert into", QStringLiteral("VelChannel")), ChannelBindings(row));
}

void TDataAccess::UpdateChannel(const TChannelRow& row)
{
    Write(Session(),
          QStringLiteral("UPDATE VelChannel SET ChannelName=:ChannelName,Frequency=:Frequency,"
                         "Standard=:Standard,IsOn=:IsOn,CapFilterOn=:CapFilterOn,TextFilterOn="
                         ":TextFilterOn,ComboFilterOn=:ComboFilterOn,ShowFilteredOnly="
                         ":ShowFilteredOnly,AlarmOn=:AlarmOn WHERE ChannelNo=:ChannelNo;"),
          OnTable("update", QStringLiteral("VelChannel")), ChannelBindings(row));
}

void TDataAccess::DeleteChannel(int channelNo)
{
    Write(Session(), QStringLiteral("DELETE FROM VelChannel WHERE ChannelNo=:ChannelNo;"),
          OnTable("delete from", QStringLiteral("VelChannel")), {{":ChannelNo", channelNo}});
}

bool TDataAccess::LoadChannel(TChannelRow& row)
{
    return LoadRow(Session(), QStringLiteral("VelChannel"), QStringLiteral("ChannelNo"),
                   row.ChannelNo, row, [](const TRowReader& r, TChannelRow& out) {
                       out.ChannelName = r.Text("ChannelName");
                       out.Frequency = r.Int("Frequency");
                       out.Standard = r.Text("Standard");
                       out.IsOn = r.Bool("IsOn");
                       out.CapFilterOn = r.Bool("CapFilterOn");
                       out.TextFilterOn = r.Bool("TextFilterOn");
                       out.ComboFilterOn = r.Bool("ComboFilterOn");
                       out.ShowFilteredOnly = r.Bool("ShowFilteredOnly");
                       out.AlarmOn = r.Bool("AlarmOn");
                   });
}

void TDataAccess::ChannelKeys(QStringList& list)
{
    ReadKeys(Session(), QStringLiteral("SELECT ChannelNo FROM VelChannel;"),
             QStringLiteral("VelChannel"), {}, list);
}

// --- Alarms --------------------------------------------------------------------------------

void TDataAccess::InsertAlarm(const TAlarmRow& row)
{
    Write(Session(),
          QStringLiteral(
              "INSERT INTO VelAlarm(AlarmId,ChannelNo,AlarmCapcode,AlarmInterval,IsCustom,Page,"
              "Email,Mobile,SoundFrequency,SoundDuration,RepeatInterval,WawFile,AlarmEnabled,"
              "UseMsgText,SearchType,SearchText,PartialMatch,AlarmName) VALUES(:AlarmId,"
              ":ChannelNo,:AlarmCapcode,:AlarmInterval,:IsCustom,:Page,:Email,:Mobile,"
              ":SoundFrequency,:SoundDuration,:RepeatInterval,:WawFile,:AlarmEnabled,:UseMsgText,"
              ":SearchType,:SearchText,:PartialMatch,:AlarmName);"),
          OnTable("insert into", QStringLiteral("VelAlarm")), AlarmBindings(row));
}

void TDataAccess::UpdateAlarm(const TAlarmRow& row)
{
    Write(Session(),
          QStringLiteral(
              "UPDATE VelAlarm SET ChannelNo=:ChannelNo,AlarmCapcode=:AlarmCapcode,AlarmInterval="
              ":AlarmInterval,IsCustom=:IsCustom,Page=:Page,Email=:Email,Mobile=:Mobile,"
              "SoundFrequency=:SoundFrequency,SoundDuration=:SoundDuration,RepeatInterval="
              ":RepeatInterval,WawFile=:WawFile,AlarmEnabled=:AlarmEnabled,UseMsgText=:UseMsgText,"
              "SearchType=:SearchType,SearchText=:SearchText,PartialMatch=:PartialMatch,AlarmName="
              ":AlarmName WHERE AlarmId=:AlarmId;"),
          OnTable("update", QStringLiteral("VelAlarm")), AlarmBindings(row));
}

void TDataAccess::DeleteAlarm(int alarmId)
{
    Write(Session(), QStringLiteral("DELETE FROM VelAlarm WHERE AlarmId=:AlarmId;"),
          OnTable("delete from", QStringLiteral("VelAlarm")), {{":AlarmId", alarmId}});
}

bool TDataAccess::LoadAlarm(TAlarmRow& row)
{
    return LoadRow(Session(), QStringLiteral("VelAlarm"), QStringLiteral("AlarmId"), row.AlarmId,
                   row, [](const TRowReader& r, TAlarmRow& out) {
                       out.ChannelNo = r.Int("ChannelNo");
                       out.AlarmCapcode = r.Int("AlarmCapcode");
                       out.AlarmInterval = r.Int("AlarmInterval");
                       out.IsCustom = r.Bool("IsCustom");
                       out.Page = r.Bool("Page");
                       out.Email = r.Bool("Email");
                       out.Mobile = r.Bool("Mobile");
                       out.SoundFrequency = r.Int("SoundFrequency");
                       out.SoundDuration = r.Int("SoundDuration");
                       out.RepeatInterval = r.Int("RepeatInterval");
                       out.WawFile = ExistingOr(r.Text("WawFile"), DefaultAlertSoundPath());
                       out.AlarmEnabled = r.Bool("AlarmEnabled");
                       out.UseMsgText = r.Bool("UseMsgText");
                       out.SearchType = r.Int("SearchType");
                       out.SearchText = r.Text("SearchText");
                       out.PartialMatch = r.Bool("PartialMatch");
                       out.AlarmName = r.Text("AlarmName");
                   });
}

void TDataAccess::AlarmKeys(int channelNo, QStringList& list)
{
    ReadKeys(Session(), QStringLiteral("SELECT AlarmId FROM VelAlarm WHERE ChannelNo=:ChannelNo;"),
             QStringLiteral("VelAlarm"), {{":ChannelNo", channelNo}}, list);
}

std::vector<int> TDataAccess::AlarmIds()
{
    return ReadIds(Session(), QStringLiteral("SELECT AlarmId FROM VelAlarm;"),
                   QStringLiteral("VelAlarm"));
}

int TDataAccess::NextAlarmId()
{
    return NextFreeTableId(AlarmIds());
}

void TDataAccess::InsertAlarmDisplay(const TAlarmDisplayRow& row)
{
    Write(Session(),
          QStringLiteral("INSERT INTO AlarmDisplay(ChannelNo,RepeatInterval,ImageOn,ImageOff) "
                         "VALUES(:ChannelNo,:RepeatInterval,:ImageOn,:ImageOff);"),
          OnTable("insert into", QStringLiteral("AlarmDisplay")), AlarmDisplayBindings(row));
}

void TDataAccess::UpdateAlarmDisplay(const TAlarmDisplayRow& row)
{
    Write(Session(),
          QStringLiteral("UPDATE AlarmDisplay SET RepeatInterval=:RepeatInterval,ImageOn=:ImageOn,"
                         "ImageOff=:ImageOff WHERE ChannelNo=:ChannelNo;"),
          OnTable("update", QStringLiteral("AlarmDisplay")), AlarmDisplayBindings(row));
}

bool TDataAccess::LoadAlarmDisplay(TAlarmDisplayRow& row)
{
    return LoadRow(Session(), QStringLiteral("AlarmDisplay"), QStringLiteral("ChannelNo"),
                   row.ChannelNo, row, [](const TRowReader& r, TAlarmDisplayRow& out) {
                       out.RepeatInterval = r.Int("RepeatInterval");
                       out.ImageOn = ExistingOr(r.Text("ImageOn"), DefaultAlarmOnImagePath());
                       out.ImageOff = ExistingOr(r.Text("ImageOff"), DefaultAlarmOffImagePath());
                   });
}

// --- Users ---------------------------------------------------------------------------------

void TDataAccess::InsertMember(const TMemberRow& row)
{
    Write(Session(),
          QStringLiteral("INSERT INTO Member(LoginId,Passwd,Permission,PagerId,Email) VALUES("
                         ":LoginId,:Passwd,:Permission,:PagerId,:Email);"),
          OnTable("insert into", QStringLiteral("Member")), MemberBindings(row));
}

void TDataAccess::UpdateMember(const TMemberRow& row)
{
    Write(Session(),
          QStringLiteral("UPDATE Member SET Passwd=:Passwd,Permission=:Permission,PagerId="
                         ":PagerId,Email=:Email WHERE LoginId=:LoginId;"),
          OnTable("update", QStringLiteral("Member")), MemberBindings(row));
}

void TDataAccess::DeleteMember(const QString& loginId)
{
    Write(Session(), QStringLiteral("DELETE FROM Member WHERE LoginId=:LoginId;"),
          OnTable("delete from", QStringLiteral("Member")), {{":LoginId", TextValue(loginId)}});
}

bool TDataAccess::LoadMember(TMemberRow& row)
{
    return LoadRow(Session(), QStringLiteral("Member"), QStringLiteral("LoginId"),
                   TextValue(row.LoginId), row, [](const TRowReader& r, TMemberRow& out) {
                       out.Passwd = r.Text("Passwd");
                       out.Permission = r.Int("Permission");
                       out.PagerId = r.Int("PagerId");
                       out.Email = r.Text("Email");
                   });
}

void TDataAccess::MemberKeys(QStringList& list)
{
    ReadKeys(Session(), QStringLiteral("SELECT LoginId FROM Member;"), QStringLiteral("Member"), {},
             list);
}

// --- Reports -------------------------------------------------------------------------------

void TDataAccess::InsertReport(const TReportRow& row)
{
    Write(Session(),
          QStringLiteral(
              "INSERT INTO VelReport(ReportId,ReportName,MsgByDate,MsgDateFrom,MsgDateTo,Channels,"
              "FilterType,RangeType,RangeFrom,RangeTo,PocsagLevels,SearchType,CaseSensitive,"
              "PartialMatch,SearchText,LogicOperation,AutoEnabled,AutoReportType,AutoInterval,"
              "AutocreateTime,ReportColour,FontColour,IsSorted,SortedAsc,SortedOnField) VALUES("
              ":ReportId,:ReportName,:MsgByDate,:MsgDateFrom,:MsgDateTo,:Channels,:FilterType,"
              ":RangeType,:RangeFrom,:RangeTo,:PocsagLevels,:SearchType,:CaseSensitive,"
              ":PartialMatch,:SearchText,:LogicOperation,:AutoEnabled,:AutoReportType,"
              ":AutoInterval,:AutocreateTime,:ReportColour,:FontColour,:IsSorted,:SortedAsc,"
              ":SortedOnField);"),
          OnTable("insert into", QStringLiteral("VelReport")), ReportBindings(row));
}

void TDataAccess::UpdateReport(const TReportRow& row)
{
    Write(Session(),
          QStringLiteral(
              "UPDATE VelReport SET ReportName=:ReportName,MsgByDate=:MsgByDate,MsgDateFrom="
              ":MsgDateFrom,MsgDateTo=:MsgDateTo,Channels=:Channels,FilterType=:FilterType,"
              "RangeType=:RangeType,RangeFrom=:RangeFrom,RangeTo=:RangeTo,PocsagLevels="
              ":PocsagLevels,SearchType=:SearchType,CaseSensitive=:CaseSensitive,PartialMatch="
              ":PartialMatch,SearchText=:SearchText,LogicOperation=:LogicOperation,AutoEnabled="
              ":AutoEnabled,AutoReportType=:AutoReportType,AutoInterval=:AutoInterval,"
              "AutocreateTime=:AutocreateTime,ReportColour=:ReportColour,FontColour=:FontColour,"
              "IsSorted=:IsSorted,SortedAsc=:SortedAsc,SortedOnField=:SortedOnField WHERE "
              "ReportId=:ReportId;"),
          OnTable("update", QStringLiteral("VelReport")), ReportBindings(row));
}

void TDataAccess::DeleteReport(int id)
{
    Write(Session(), QStringLiteral("DELETE FROM VelReport WHERE ReportId=:ReportId;"),
          OnTable("delete from", QStringLiteral("VelReport")), {{":ReportId", id}});
}

bool TDataAccess::LoadReport(TReportRow& row)
{
    return LoadRow(Session(), QStringLiteral("VelReport"), QStringLiteral("ReportId"), row.ReportId,
                   row, [](const TRowReader& r, TReportRow& out) {
                       out.ReportName = r.Text("ReportName");
                       out.MsgByDate = r.Int("MsgByDate");
                       out.MsgDateFrom = r.Real("MsgDateFrom");
                       out.MsgDateTo = r.Real("MsgDateTo");
                       out.Channels = r.Int("Channels");
                       out.FilterType = r.Int("FilterType");
                       ReadRange(r, out);
                       ReadSearch(r, out);
                       out.LogicOperation = r.Int("LogicOperation");
                       out.AutoEnabled = r.Bool("AutoEnabled");
                       out.AutoReportType = r.Int("AutoReportType");
                       out.AutoInterval = r.Int("AutoInterval");
                       out.AutocreateTime = r.Real("AutocreateTime");
                       out.ReportColour = r.Int("ReportColour");
                       out.FontColour = r.Int("FontColour");
                       out.IsSorted = r.Bool("IsSorted");
                       out.SortedAsc = r.Bool("SortedAsc");
                       out.SortedOnField = r.Int("SortedOnField");
                   });
}

void TDataAccess::ReportKeys(QStringList& list)
{
    ReadKeys(Session(), QStringLiteral("SELECT ReportId FROM VelReport;"),
             QStringLiteral("VelReport"), {}, list);
}

// --- Grids ---------------------------------------------------------------------------------

void TDataAccess::InsertGridField(const TGridFieldRow& row)
{
    Write(Session(),
          QStringLiteral("INSERT INTO GridField(FieldId,FieldTitle,FieldWidth,FieldPosition,"
                         "FieldVisible,MsgDisplayTag,OwnerGrid) VALUES(:FieldId,:FieldTitle,"
                         ":FieldWidth,:FieldPosition,:FieldVisible,:MsgDisplayTag,:OwnerGrid);"),
          OnTable("insert into", QStringLiteral("GridField")), GridFieldBindings(row));
}

void TDataAccess::UpdateGridField(const TGridFieldRow& row)
{
    Write(Session(),
          QStringLiteral("UPDATE GridField SET FieldTitle=:FieldTitle,FieldWidth=:FieldWidth,"
                         "FieldPosition=:FieldPosition,FieldVisible=:FieldVisible,MsgDisplayTag="
                         ":MsgDisplayTag,OwnerGrid=:OwnerGrid WHERE FieldId=:FieldId;"),
          OnTable("update", QStringLiteral("GridField")), GridFieldBindings(row));
}

void TDataAccess::DeleteGridField(int id)
{
    Write(Session(), QStringLiteral("DELETE FROM GridField WHERE FieldId=:FieldId;"),
          OnTable("delete from", QStringLiteral("GridField")), {{":FieldId", id}});
}

bool TDataAccess::LoadGridField(TGridFieldRow& row)
{
    return LoadRow(Session(), QStringLiteral("GridField"), QStringLiteral("FieldId"), row.FieldId,
                   row, [](const TRowReader& r, TGridFieldRow& out) {
                       out.FieldTitle = r.Text("FieldTitle");
                       out.FieldWidth = r.Int("FieldWidth");
                       out.FieldPosition = r.Int("FieldPosition");
                       out.FieldVisible = r.Bool("FieldVisible");
                       out.MsgDisplayTag = r.Int("MsgDisplayTag");
                       out.OwnerGrid = r.Text("OwnerGrid");
                   });
}

void TDataAccess::GridFieldKeys(QStringList& list, const QString& gridName)
{
    ReadKeys(Session(), QStringLiteral("SELECT FieldId FROM GridField WHERE OwnerGrid=:OwnerGrid;"),
             QStringLiteral("GridField"), {{":OwnerGrid", TextValue(gridName)}}, list);
}

std::vector<int> TDataAccess::GridFieldIds()
{
    return ReadIds(Session(), QStringLiteral("SELECT FieldId FROM GridField;"),
                   QStringLiteral("GridField"));
}

int TDataAccess::NextGridFieldId()
{
    return NextFreeTableId(GridFieldIds());
}

void TDataAccess::SaveMsgGrid(const TMsgGridRow& row)
{
    InTransaction(*this, [&] {
        DeleteMsgGrid(row.GridName);
        Write(Session(),
              QStringLiteral("INSERT INTO MsgGrid VALUES(:GridName,:FontName,:FontSize,"
                             ":DefColour,:DefFontColour,:UseGridColour,:WordWrap,"
                             ":VerticalMargin);"),
              OnTable("insert into", QStringLiteral("MsgGrid")),
              {{":GridName", TextValue(row.GridName)},
               {":FontName", TextValue(row.FontName)},
               {":FontSize", row.FontSize},
               {":DefColour", row.DefColour},
               {":DefFontColour", row.DefFontColour},
               {":UseGridColour", BoolValue(row.UseGridColour)},
               {":WordWrap", BoolValue(row.WordWrap)},
               {":VerticalMargin", row.VerticalMargin}});
    });
}

void TDataAccess::DeleteMsgGrid(const QString& gridName)
{
    Write(Session(), QStringLiteral("DELETE FROM MsgGrid WHERE GridName=:GridName;"),
          OnTable("delete from", QStringLiteral("MsgGrid")), {{":GridName", TextValue(gridName)}});
}

bool TDataAccess::LoadMsgGrid(TMsgGridRow& row)
{
    return LoadRow(Session(), QStringLiteral("MsgGrid"), QStringLiteral("GridName"),
                   TextValue(row.GridName), row, [](const TRowReader& r, TMsgGridRow& out) {
                       out.FontName = r.Text("FontName");
                       out.FontSize = r.Int("FontSize");
                       out.DefColour = r.Int("DefColour");
                       out.DefFontColour = r.Int("DefFontColour");
                       out.UseGridColour = r.Bool("UseGridColour");
                       out.WordWrap = r.Bool("WordWrap");
                       out.VerticalMargin = r.Int("VerticalMargin");
                   });
}

// --- Message store -------------------------------------------------------------------------

int TDataAccess::StoreMessage(const TVelMessage& message)
{
    static const QString text =
        QStringLiteral("INSERT INTO VelMessages(ChannelNo,Capcode,VelLevel,BaudRate,Protocol,"
                       "CapcodeId,TimeReceived,MsgText) VALUES(:ChannelNo,:Capcode,:VelLevel,"
                       ":BaudRate,:Protocol,:CapcodeId,:TimeReceived,:MsgText);");
    const QString action = OnTable("insert into", QStringLiteral("VelMessages"));
    Write(Session(), text, action,
          {{":ChannelNo", message.ChannelNo},
           {":Capcode", message.Capcode},
           {":VelLevel", message.Level},
           {":BaudRate", message.BaudRate},
           {":Protocol", TextValue(message.Protocol)},
           {":CapcodeId", TextValue(message.CapcodeId)},
           {":TimeReceived", message.TimeReceived},
           {":MsgText", TextValue(message.MsgText)}});
    const int id = Session().Statement(text, action).lastInsertId().toInt();
    // In a transaction the commit indexes all its pages at once (see IndexNewPages).
    if (m_transactionDepth == 0)
        IndexNewPages();
    else
        m_pagesToIndex = true;
    return id;
}

void TDataAccess::IndexNewPages()
{
    m_pagesToIndex = false;
    if (!m_indexReady)
        return; // a store that could not get its index has nothing to keep in step
    for (const QString& text : TStoreUpgrade::IndexNewPagesSql())
        Session().Run(text, OnTable("index the pages of", QStringLiteral("VelMessages")));
}

void TDataAccess::LoadRecentMessages(std::deque<std::unique_ptr<TVelMessage>>& queue, int count)
{
    // Id breaks ties between equal times, so "newest" is the order of arrival.
    const QString table = QStringLiteral("VelMessages");
    TVelMessages newestFirst;
    if (count > 0) {
        newestFirst.reserve(static_cast<size_t>(count));
        Read(Session(),
             QStringLiteral("SELECT * FROM VelMessages ORDER BY TimeReceived DESC, Id DESC "
                            "LIMIT :Count;"),
             table, {{":Count", count}}, TMessageCollector(newestFirst));
    } else {
        Read(Session(),
             QStringLiteral("SELECT * FROM VelMessages ORDER BY TimeReceived DESC, Id DESC;"),
             table, {}, TMessageCollector(newestFirst));
    }
    for (auto it = newestFirst.rbegin(); it != newestFirst.rend(); ++it) {
        auto message = TVelMessage::CreateFromRec(*it);
        message->TimeReceived = it->TimeReceived;
        queue.push_back(std::move(message));
    }
}

void TDataAccess::DeleteAllMessages()
{
    Write(Session(), QStringLiteral("DELETE FROM VelMessages;"),
          OnTable("delete from", QStringLiteral("VelMessages")), {});
}

int TDataAccess::DeleteMessagesBefore(TDateTime date)
{
    const QString text =
        QStringLiteral("DELETE FROM VelMessages WHERE TimeReceived < :TimeReceived;");
    Write(Session(), text, OnTable("delete from", QStringLiteral("VelMessages")),
          {{":TimeReceived", date}});
    QSqlQuery& query = Session().Statement(text, QString());
    const int deleted = query.numRowsAffected();
    query.finish();
    return std::max(deleted, 0);
}

TVelMessages TDataAccess::QueryMessages(const QString& statement, const QVariantList& values)
{
    TVelMessages rows;
    EachQueriedMessage(statement, values, [&rows](TVelMessageRec& row) {
        rows.push_back(std::move(row));
        return true;
    });
    std::reverse(rows.begin(), rows.end());
    return rows;
}

bool TDataAccess::EachQueriedMessage(const QString& statement, const QVariantList& values,
                                     const TMessageVisitor& each)
{
    // A Qt connection belongs to the thread that opened it, and reports run on their own
    // thread: this one is opened, used and removed right here.
    TDataSession session(NewConnectionName("query"), LockedPath(), false);
    const QString action = OnTable("read", QStringLiteral("VelMessages"));
    QVariantList bindable;
    for (const QVariant& value : values)
        bindable << BindableValue(value);
    {
        TSqliteMessageReader reader;
        if (reader.Open(session.Database(), statement, bindable)) {
            // One record for every row: its texts keep their buffers from row to row.
            TVelMessageRec row;
            QSqlError error;
            while (reader.Next(row, error)) {
                if (!each(row))
                    return false;
            }
            if (error.isValid())
                session.Fail(action, error);
            return true;
        }
    }
    QSqlQuery& query = session.Statement(statement, action);
    for (int i = 0; i < bindable.size(); ++i)
        query.bindValue(i, bindable[i]);
    session.Exec(query, action);
    TFinish finish(query);
    std::optional<TMessageColumns> columns;
    while (query.next()) {
        if (!columns)
            columns.emplace(query.record());
        TVelMessageRec row = columns->Read(query);
        if (!each(row))
            return false;
    }
    if (query.lastError().isValid())
        session.Fail(action, query.lastError());
    return true;
}

TVelMessages TDataAccess::SearchMessages(const TSearchCriteria& criteria)
{
    const TSearchQuery query = TSearchQuery::Parse(criteria.Text);
    if (!query.IsValid())
        throw EVelException(query.Error());
    if (!m_upgradeError.isEmpty())
        throw EVelException(m_upgradeError);
    const TSqliteSearch::TStatement statement = TSqliteSearch::Select(query, criteria);
    TVelMessages rows;
    EachQueriedMessage(statement.Text, statement.Values, [&rows](TVelMessageRec& row) {
        rows.push_back(row);
        return true;
    });
    return rows;
}

TVelMessages TDataAccess::MessagesAround(int id, TDateTime time, int each)
{
    // Id breaks ties between equal times, as everywhere pages are listed newest first.
    TVelMessages rows;
    EachQueriedMessage(
        QStringLiteral(
            "SELECT * FROM (SELECT * FROM VelMessages WHERE TimeReceived > ?1 OR "
            "(TimeReceived = ?1 AND Id > ?2) ORDER BY TimeReceived, Id LIMIT ?3) "
            "UNION ALL SELECT * FROM VelMessages WHERE Id = ?2 "
            "UNION ALL SELECT * FROM (SELECT * FROM VelMessages WHERE TimeReceived < ?1 OR "
            "(TimeReceived = ?1 AND Id < ?2) ORDER BY TimeReceived DESC, Id DESC LIMIT ?3) "
            "ORDER BY TimeReceived DESC, Id DESC;"),
        {time, id, each}, [&rows](TVelMessageRec& row) {
            rows.push_back(row);
            return true;
        });
    return rows;
}

void TDataAccess::UpdateRepeats(int id, int repeats, int heardOn)
{
    Write(Session(),
          QStringLiteral("UPDATE VelMessages SET Repeats=:Repeats, HeardOn=:HeardOn WHERE Id=:Id;"),
          OnTable("update", QStringLiteral("VelMessages")),
          {{":Repeats", repeats}, {":HeardOn", heardOn}, {":Id", id}});
}

TDataAccess& RequireDatabase(TDataAccess* db, const QString& owner)
{
    if (!db)
        throw EVelNoObject(QStringLiteral("%1 has no database to use").arg(owner));
    return *db;
}

} // namespace tarvex
