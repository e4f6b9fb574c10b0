/*
 * Reads message rows by running SQLite's own prepared statement on the native handle behind a Qt
 * connection. Open prepares exactly one statement, binds the values and looks up each wanted
 * column's position by name once. Next then steps the statement and fills the record through
 * Integer, Real and Text. Each of these reads the common SQLite column types directly and hands
 * the remaining cases to QtValue, which builds the value Qt's driver would produce. The reader
 * owns the statement and finalizes it in its destructor.
 */
#include "store/sqlitemessagereader.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <climits>
#include <sqlite3.h>

namespace tarvex {

namespace {

// Qt's driver binds these kinds as they are; others it converts in its own ways.
bool Bind(sqlite3_stmt* statement, int index, const QVariant& value)
{
    // A null variant, or a string variant holding a null QString, binds SQL NULL; an empty but
    // non-null string falls through and binds as empty text.
    if (value.isNull() || (value.typeId() == QMetaType::QString &&
                           static_cast<const QString*>(value.constData())->isNull()))
        return sqlite3_bind_null(statement, index) == SQLITE_OK;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::Bool:
        return sqlite3_bind_int(statement, index, value.toInt()) == SQLITE_OK;
    case QMetaType::Double:
        return sqlite3_bind_double(statement, index, value.toDouble()) == SQLITE_OK;
    // UInt goes through the 64-bit bind so values above INT_MAX keep their value: 4000000000 binds
    // as that number, not as a negative int.
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return sqlite3_bind_int64(statement, index, value.toLongLong()) == SQLITE_OK;
    case QMetaType::QString: {
        const QString& text = *static_cast<const QString*>(value.constData());
        // The length is in bytes, not characters (three characters pass 6); SQLITE_TRANSIENT makes
        // SQLite take its own copy, so the variant's buffer need not outlive the bind.
        return sqlite3_bind_text16(statement, index, text.utf16(), int(text.size() * sizeof(QChar)),
                                   SQLITE_TRANSIENT) == SQLITE_OK;
    }
    // Any other kind makes Open fail, so the caller falls back to reading through Qt.
    default:
        return false;
    }
}

// The column's name as Qt's record gives it: without quotes and without a table prefix.
QString ColumnName(sqlite3_stmt* statement, int column)
{
    // Example: "m"."Capcode" loses its quotes to m.Capcode, and the text after the last dot gives
    // Capcode; with no dot, lastIndexOf is -1 and mid(0) keeps the whole name.
    QString name = QString(reinterpret_cast<const QChar*>(sqlite3_column_name16(statement, column)))
                       .remove(QLatin1Char('"'));
    return name.mid(name.lastIndexOf(QLatin1Char('.')) + 1);
}

bool IsAscii(const unsigned char* bytes, int size)
{
    // ORs every byte together, so one check of the high bit tells whether any byte is 0x80 or
    // above; a size of 0 counts as ASCII.
    unsigned char any = 0;
    for (int i = 0; i < size; ++i)
        any |= bytes[i];
    return (any & 0x80) == 0;
}

} // namespace

TSqliteMessageReader::~TSqliteMessageReader()
{
    // sqlite3_finalize accepts a null statement, so a reader whose Open failed or never ran is
    // freed the same way.
    sqlite3_finalize(m_statement);
}

bool TSqliteMessageReader::Open(const QSqlDatabase& db, const QString& statement,
                                const QVariantList& values)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // Qt's SQLite driver exposes its connection as a variant of type "sqlite3*"; any other driver,
    // or no driver at all, gives another type name and Open declines.
    if (qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return false;
    m_db = *static_cast<sqlite3* const*>(handle.constData());
    if (!m_db)
        return false;
    const void* tail = nullptr;
    // The size counts the terminating zero, in bytes, so SQLite reads the statement up to its end.
    const int size = int((statement.size() + 1) * sizeof(QChar));
    // A null statement (only whitespace or comments) or anything but whitespace left in tail, such
    // as a second statement, is declined and left to Qt.
    if (sqlite3_prepare16_v2(m_db, statement.constData(), size, &m_statement, &tail) != SQLITE_OK ||
        !m_statement ||
        (tail && !QString(reinterpret_cast<const QChar*>(tail)).trimmed().isEmpty())) {
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
        return false;
    }
    // The number of values must equal the statement's parameter count exactly; SQLite numbers
    // parameters from 1, hence i + 1 below.
    bool bound = sqlite3_bind_parameter_count(m_statement) == values.size();
    for (int i = 0; bound && i < values.size(); ++i)
        bound = Bind(m_statement, i + 1, values[i]);
    if (!bound) {
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
        return false;
    }
    FindColumns();
    return true;
}

void TSqliteMessageReader::FindColumns()
{
    // The first column of each name, ignoring case, as QSqlRecord::indexOf finds it.
    const int count = sqlite3_column_count(m_statement);
    // Returns the first matching position, so of two columns with the same name the earlier wins;
    // -1 marks a column the statement does not select.
    const auto find = [&](const char* wanted) {
        for (int i = 0; i < count; ++i) {
            if (ColumnName(m_statement, i).compare(QLatin1String(wanted), Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    };
    m_columns.Id = find("Id");
    m_columns.ChannelNo = find("ChannelNo");
    m_columns.Capcode = find("Capcode");
    // The record's Level comes from the column named VelLevel.
    m_columns.Level = find("VelLevel");
    m_columns.BaudRate = find("BaudRate");
    m_columns.Protocol = find("Protocol");
    m_columns.CapcodeId = find("CapcodeId");
    m_columns.TimeReceived = find("TimeReceived");
    m_columns.MsgText = find("MsgText");
    m_columns.Repeats = find("Repeats");
    m_columns.HeardOn = find("HeardOn");
    m_columns.Station = find("Station");
}

bool TSqliteMessageReader::Next(TVelMessageRec& record, QSqlError& error)
{
    int result = sqlite3_step(m_statement);
    if (result == SQLITE_DONE)
        return false;
    if (result != SQLITE_ROW) {
        // The generic error's own code comes with the reset.
        if (result == SQLITE_ERROR || result == SQLITE_CONSTRAINT)
            result = sqlite3_reset(m_statement);
        // The wording and error type follow Qt's driver, so a caller sees the same error either
        // way; the number is the SQLite result code.
        error = QSqlError(QCoreApplication::translate("QSQLiteResult", "Unable to fetch row"),
                          QString(reinterpret_cast<const QChar*>(sqlite3_errmsg16(m_db))),
                          QSqlError::ConnectionError, QString::number(result));
        return false;
    }
    const TColumns& c = m_columns;
    record.Id = Integer(c.Id);
    record.ChannelNo = Integer(c.ChannelNo);
    record.Capcode = Integer(c.Capcode);
    record.Level = Integer(c.Level);
    record.BaudRate = Integer(c.BaudRate);
    record.TimeReceived = Real(c.TimeReceived);
    Text(c.Protocol, record.Protocol);
    Text(c.CapcodeId, record.CapcodeId);
    Text(c.MsgText, record.MsgText);
    // An unselected Repeats column gives 1, while the other unselected integers give 0.
    record.Repeats = c.Repeats < 0 ? 1 : Integer(c.Repeats);
    record.HeardOn = Integer(c.HeardOn);
    Text(c.Station, record.Station);
    return true;
}

// What Qt's driver makes of the column (with its default precision policy).
QVariant TSqliteMessageReader::QtValue(int column) const
{
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(m_statement, column)),
                          sqlite3_column_bytes(m_statement, column));
    case SQLITE_INTEGER:
        return qint64(sqlite3_column_int64(m_statement, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(m_statement, column);
    case SQLITE_NULL:
        // A NULL becomes a null variant of type QString, as Qt's driver gives it.
        return QVariant(QMetaType::fromType<QString>());
    default:
        return QString(reinterpret_cast<const QChar*>(sqlite3_column_text16(m_statement, column)),
                       sqlite3_column_bytes16(m_statement, column) / int(sizeof(QChar)));
    }
}

int TSqliteMessageReader::Integer(int column) const
{
    if (column < 0)
        return 0;
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_INTEGER: {
        const sqlite3_int64 value = sqlite3_column_int64(m_statement, column);
        // In-range values skip the variant; an out-of-range one goes through Qt's conversion so
        // the result matches Qt's.
        if (value >= INT_MIN && value <= INT_MAX)
            return int(value);
        return QtValue(column).toInt();
    }
    case SQLITE_NULL:
        return 0;
    default:
        return QtValue(column).toInt();
    }
}

double TSqliteMessageReader::Real(int column) const
{
    if (column < 0)
        return 0.0;
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_FLOAT:
        return sqlite3_column_double(m_statement, column);
    case SQLITE_INTEGER:
        return double(sqlite3_column_int64(m_statement, column));
    case SQLITE_NULL:
        return 0.0;
    default:
        return QtValue(column).toDouble();
    }
}

void TSqliteMessageReader::Text(int column, QString& text) const
{
    if (column < 0) {
        text = QString();
        return;
    }
    const int type = sqlite3_column_type(m_statement, column);
    if (type == SQLITE_NULL) {
        text = QString();
        return;
    }
    // Integers, floats and blobs take the string form Qt would give them.
    if (type != SQLITE_TEXT) {
        text = QtValue(column).toString();
        return;
    }
    const auto* bytes = sqlite3_column_text(m_statement, column);
    const int size = sqlite3_column_bytes(m_statement, column);
    // In ASCII each byte equals one UTF-16 unit, so a plain widening copy is exact; any byte at or
    // above 0x80 is part of multi-byte UTF-8 and is left to Qt's decoding.
    if (!bytes || !IsAscii(bytes, size)) {
        text = QtValue(column).toString();
        return;
    }
    // An empty text is empty, not null, as Qt reads it.
    if (size == 0) {
        text = QStringLiteral("");
        return;
    }
    // The same text as the row before (a protocol, a repeated capcode id) stays as it is, so
    // that a message kept from that row goes on sharing it.
    if (text.size() == size) {
        // Sizes match in units because every byte is one character, so the comparison can run unit
        // against byte.
        const char16_t* own = reinterpret_cast<const char16_t*>(text.constData());
        int i = 0;
        while (i < size && own[i] == bytes[i])
            ++i;
        if (i == size)
            return;
    }
    text.resize(size); // takes a buffer of its own only when a kept message shares this one
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    // Widens each byte to a UTF-16 unit: 0x41 becomes u'A'.
    for (int i = 0; i < size; ++i)
        out[i] = bytes[i];
}

} // namespace tarvex
