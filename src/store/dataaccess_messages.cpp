// The message store: storing, loading, searching and trimming pages.
#include "store/datasession.h"

#include "store/sqlitemessagereader.h"
#include "store/storeupgrade.h"

#include <algorithm>
#include <optional>

namespace tarvex {

using namespace storage;

namespace {

// Puts a caller's value into the form the store binds. A date-time goes through ToVelDateTime, a
// string through TextValue and a bool through BoolValue; other types, such as ints and doubles,
// pass through unchanged. The values given to EachQueriedMessage therefore bind like those given
// to Write.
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

// Positions of the VelMessages columns in one result, looked up by name once so that each row is
// then read by index. indexOf gives -1 for a column the statement did not select.
struct TMessageColumns {
    int id, channelNo, capcode, level, baudRate, protocol, capcodeId, timeReceived, msgText,
        repeats, heardOn, station;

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
          heardOn(record.indexOf(QLatin1String("HeardOn"))),
          station(record.indexOf(QLatin1String("Station")))
    {
    }

    // A column the statement did not select keeps its default.
    TVelMessageRec Read(const QSqlQuery& query) const
    {
        TVelMessageRec rec;
        // An index below zero means the column is absent, and the reader falls back to 0 or an
        // empty string. A NULL in a selected column also reads as 0 through toInt.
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
        // When the column is absent, Repeats falls back to 1 rather than 0.
        rec.Repeats = repeats < 0 ? 1 : integer(repeats);
        rec.HeardOn = integer(heardOn);
        rec.Station = text(station);
        return rec;
    }
};

// Appends each row of a read over VelMessages to a list; the columns are looked up on the
// first row.
class TMessageCollector {
public:
    // Keeps a reference to the list, so the list must outlive the collector.
    explicit TMessageCollector(TVelMessages& rows) : m_rows(rows) {}

    void operator()(const QSqlQuery& query)
    {
        // The first row creates the column indexes and every later row reuses them. This holds
        // because all rows of one result share the same columns.
        if (!m_columns)
            m_columns.emplace(query.record());
        m_rows.push_back(m_columns->Read(query));
    }

private:
    TVelMessages& m_rows;
    std::optional<TMessageColumns> m_columns;
};

} // namespace

// Inserts one page and returns its new Id, or 0 if no key comes back. The station bound is this
// store's Station(), not a member of message, and Repeats and HeardOn are left to the table.
int TDataAccess::StoreMessage(const TVelMessage& message)
{
    TDataSession& session = Session();
    const TSqlDialect& dialect = session.Dialect();
    static const QString insert =
        QStringLiteral("INSERT INTO VelMessages(ChannelNo,Capcode,VelLevel,BaudRate,Protocol,"
                       "CapcodeId,TimeReceived,MsgText,Station) VALUES(:ChannelNo,:Capcode,"
                       ":VelLevel,:BaudRate,:Protocol,:CapcodeId,:TimeReceived,:MsgText,"
                       ":Station);");
    // The RETURNING form is built once, with the PostgreSQL dialect, and is shared by all calls.
    // It is only used when the session's dialect reports InsertReturnsKey.
    static const QString returning =
        TSqlDialect::Of(TSqlDialect::TEngine::PostgreSQL).InsertReturning(insert, "Id");
    const QString& text = dialect.InsertReturnsKey() ? returning : insert;
    const QString action = OnTable("insert into", QStringLiteral("VelMessages"));
    Write(session, text, action,
          {{":ChannelNo", message.ChannelNo},
           {":Capcode", message.Capcode},
           {":VelLevel", message.Level},
           {":BaudRate", message.BaudRate},
           {":Protocol", TextValue(message.Protocol)},
           {":CapcodeId", TextValue(message.CapcodeId)},
           {":TimeReceived", message.TimeReceived},
           {":MsgText", TextValue(message.MsgText)},
           {":Station", TextValue(Station())}});
    // Fetches the same prepared statement that Write just ran, found by its text, so the new key
    // can be read from it.
    QSqlQuery& query = session.Statement(text, action);
    int id = 0;
    // Without RETURNING, the key comes from the driver's lastInsertId. With it, the key is the
    // first column of the returned row, and finish() releases that result before the statement is
    // used again.
    if (!dialect.InsertReturnsKey()) {
        id = query.lastInsertId().toInt();
    } else {
        id = query.next() ? query.value(0).toInt() : 0;
        query.finish();
    }
    // In a transaction the commit indexes all its pages at once (see IndexNewPages).
    if (m_transactionDepth == 0)
        IndexNewPages();
    else
        m_pagesToIndex = true;
    return id;
}

void TDataAccess::IndexNewPages()
{
    // The flag is cleared before m_indexReady is checked, so a store with no index still drops the
    // pending mark.
    m_pagesToIndex = false;
    if (!m_indexReady)
        return; // a store without the file's index (a server, or one not upgraded) skips it
    for (const QString& text : TStoreUpgrade::IndexNewPagesSql())
        Session().Run(text, OnTable("index the pages of", QStringLiteral("VelMessages")));
}

// Appends up to count of the newest pages to queue, oldest first; a count of zero or less loads
// every page.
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
    // Walks the newest-first list backwards. For example, pages at times 1, 2 and 3 with count 2
    // are read as 3, 2 and then pushed as 2 and then 3, so the newest ends up at the back.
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

// Deletes pages strictly older than date and returns how many went. numRowsAffected gives -1 when
// the count is unknown, and that is reported as 0.
int TDataAccess::DeleteMessagesBefore(TDateTime date)
{
    const QString text =
        QStringLiteral("DELETE FROM VelMessages WHERE TimeReceived < :TimeReceived;");
    Write(Session(), text, OnTable("delete from", QStringLiteral("VelMessages")),
          {{":TimeReceived", date}});
    // With an empty action this only looks up the statement that Write already prepared and ran.
    QSqlQuery& query = Session().Statement(text, QString());
    const int deleted = query.numRowsAffected();
    query.finish();
    return std::max(deleted, 0);
}

// Returns the rows in the reverse of the statement's order. A statement listing pages newest first
// therefore yields them oldest first.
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

// Hands each row to each, in the statement's order. It returns false as soon as each returns
// false, and true after the last row. TSqliteMessageReader is tried first; if its Open fails, the
// rows are read through a QSqlQuery instead.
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
    // In this fallback path the values are bound by position, so the statement's placeholders must
    // appear in the order of values.
    QSqlQuery& query = session.Statement(statement, action);
    for (int i = 0; i < bindable.size(); ++i)
        query.bindValue(i, bindable[i]);
    session.Exec(query, action);
    // TFinish finishes the query on every way out, including the early return below.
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

// The search text is parsed first, so a malformed search raises before the store is touched; an
// upgrade error recorded earlier raises next. A shared store builds PostgreSQL text, any other
// store SQLite text.
TVelMessages TDataAccess::SearchMessages(const TSearchCriteria& criteria)
{
    const TSearchQuery query = TSearchQuery::Parse(criteria.Text);
    if (!query.IsValid())
        throw EVelException(query.Error());
    if (!m_upgradeError.isEmpty())
        throw EVelException(m_upgradeError);
    const TSearchStatement statement = IsShared() ? TPostgresSearch::Select(query, criteria)
                                                  : TSqliteSearch::Select(query, criteria);
    TVelMessages rows;
    EachQueriedMessage(statement.Text, statement.Values, [&rows](TVelMessageRec& row) {
        rows.push_back(row);
        return true;
    });
    return rows;
}

// Lists up to each pages after the given one, the page itself and up to each pages before it,
// newest first; for example, each = 2 gives at most 5 rows. Every occurrence of %1, %2 and %3
// becomes the dialect's placeholder for time, id and each, matching the order of the values.
TVelMessages TDataAccess::MessagesAround(int id, TDateTime time, int each)
{
    // Id breaks ties between equal times, as everywhere pages are listed newest first.
    const TSqlDialect& dialect = Session().Dialect();
    TVelMessages rows;
    EachQueriedMessage(
        QStringLiteral(
            "SELECT * FROM (SELECT * FROM VelMessages WHERE TimeReceived > %1 OR "
            "(TimeReceived = %1 AND Id > %2) ORDER BY TimeReceived, Id LIMIT %3) AS Later "
            "UNION ALL SELECT * FROM VelMessages WHERE Id = %2 "
            "UNION ALL SELECT * FROM (SELECT * FROM VelMessages WHERE TimeReceived < %1 OR "
            "(TimeReceived = %1 AND Id < %2) ORDER BY TimeReceived DESC, Id DESC LIMIT %3) "
            "AS Earlier ORDER BY TimeReceived DESC, Id DESC;")
            .arg(dialect.Parameter(1), dialect.Parameter(2), dialect.Parameter(3)),
        {time, id, each}, [&rows](TVelMessageRec& row) {
            rows.push_back(row);
            return true;
        });
    return rows;
}

// Changes only Repeats and HeardOn of the one page with that Id.
void TDataAccess::UpdateRepeats(int id, int repeats, int heardOn)
{
    Write(Session(),
          QStringLiteral("UPDATE VelMessages SET Repeats=:Repeats, HeardOn=:HeardOn WHERE Id=:Id;"),
          OnTable("update", QStringLiteral("VelMessages")),
          {{":Repeats", repeats}, {":HeardOn", heardOn}, {":Id", id}});
}

} // namespace tarvex
