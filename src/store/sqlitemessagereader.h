#pragma once
// Reads VelMessages rows straight from SQLite on the handle of an open Qt connection. A report
// walks up to millions of rows, and Qt's driver turns every column of every row into a
// QVariant first, which cost more than the whole rest of the run. The values read are the
// ones Qt's driver would give (its conversions are followed column type by column type), and
// a statement or value the reader does not handle is left to Qt.

#include "intake/message.h"

#include <QSqlError>
#include <QString>
#include <QVariantList>

struct sqlite3;
struct sqlite3_stmt;

class QSqlDatabase;

namespace tarvex {

class TSqliteMessageReader {
public:
    TSqliteMessageReader() = default;
    ~TSqliteMessageReader();
    TSqliteMessageReader(const TSqliteMessageReader&) = delete;
    TSqliteMessageReader& operator=(const TSqliteMessageReader&) = delete;

    // Prepares the statement on the connection and binds the values in parameter order.
    // False, with nothing prepared, when the connection is not SQLite, the statement does not
    // prepare as one statement, the values do not fit its parameters or one is of a kind that
    // Qt binds in its own way: the caller then reads through Qt, which also words the error.
    // Free the reader before the connection closes.
    bool Open(const QSqlDatabase& db, const QString& statement, const QVariantList& values);

    // Reads the next row into the record, reusing its texts' buffers when no one else holds
    // them; a column the statement does not select keeps its default. False at the end, or
    // when the step fails, which sets the error as Qt's driver would.
    bool Next(TVelMessageRec& record, QSqlError& error);

private:
    struct TColumns {
        int Id = -1, ChannelNo = -1, Capcode = -1, Level = -1, BaudRate = -1, Protocol = -1,
            CapcodeId = -1, TimeReceived = -1, MsgText = -1, Repeats = -1, HeardOn = -1,
            Station = -1;
    };

    void FindColumns();
    int Integer(int column) const;
    double Real(int column) const;
    void Text(int column, QString& text) const;
    QVariant QtValue(int column) const;

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_statement = nullptr;
    TColumns m_columns;
};

} // namespace tarvex
