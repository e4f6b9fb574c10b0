#pragma once
// What differs between the SQL of the two engines the store runs on, in one place: the
// embedded SQLite file and the shared PostgreSQL server. The data-access statements are written
// in the SQL both understand; where they cannot be, they ask the dialect.

#include <QString>

namespace tarvex {

class TSqlDialect {
public:
    enum class TEngine { SQLite, PostgreSQL };

    // The dialect of each engine; they live as long as the program.
    static const TSqlDialect& Of(TEngine engine);

    TEngine Engine() const { return m_engine; }
    bool IsShared() const { return m_engine == TEngine::PostgreSQL; }

    // Qt's driver for the engine.
    QString DriverName() const;
    // The built-in schema that makes an empty store.
    QString SchemaResource() const;
    // Starts a transaction that writes: SQLite takes the write lock at once, so that a busy
    // file fails here rather than half-way.
    QString BeginWrite() const;

    // A statement giving the names of the store's tables in its first column.
    QString TableNames() const;
    // A statement giving the names of the table's columns in its first column.
    QString ColumnNames(const QString& table) const;

    // The insert statement (ending in ';') made to hand back the new row's key as its one
    // result row, where the engine can; true when it does. SQLite's driver tells the last
    // inserted row id without that.
    QString InsertReturning(const QString& insert, const QString& keyColumn) const;
    bool InsertReturnsKey() const { return IsShared(); }

    // Types of the columns added to an existing store.
    QString IntegerType() const { return QStringLiteral("INTEGER"); }
    QString TextType() const { return QStringLiteral("TEXT"); }
    // Date-times are days since 30 December 1899 as a double; PostgreSQL's REAL is a float.
    QString DateTimeType() const;
    // The auto-numbered key column of the message table.
    QString IdentityKey() const;
    // Yes/no values are stored as the integers 0 and 1 on both engines, so the rows and the
    // statements stay the same.
    QString BoolLiteral(bool value) const
    {
        return value ? QStringLiteral("1") : QStringLiteral("0");
    }

    // The numbered parameter n (from 1) of a statement whose values are bound by position and
    // used more than once.
    QString Parameter(int n) const;

    // "column = value" ignoring the case of ASCII letters.
    QString EqualsIgnoringCase(const QString& column, const QString& value) const;
    // Inserts a row, or updates the one of the same key: columns named in keyColumns, the
    // values as parameters named after the columns (":Column").
    QString Upsert(const QString& table, const QStringList& columns,
                   const QStringList& keyColumns) const;

private:
    explicit TSqlDialect(TEngine engine) : m_engine(engine) {}

    TEngine m_engine;
};

} // namespace tarvex
