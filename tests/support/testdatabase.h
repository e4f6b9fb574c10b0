#pragma once
// A fresh database made from the schema in the test's home folder, and a side door for looking
// at the file with plain SQL.

#include "store/dataaccess.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariantList>
#include <atomic>
#include <memory>
#include <stdexcept>

namespace tarvex::test {

class TTestDatabase {
public:
    TTestDatabase() : Path(TDataAccess::DefaultDatabasePath()) {
        QString error;
        if (!TDataAccess::CreateDatabase(Path, &error))
            throw std::runtime_error(error.toStdString());
        Data = std::make_unique<TDataAccess>(Path);
        if (!Data->Connect())
            throw std::runtime_error("cannot connect to the new database");
    }

    QString Path;
    std::unique_ptr<TDataAccess> Data;
};

// Runs one statement on a connection of its own, of the Qt driver and made ready by setUp
// (the file, or the server and log-in), and returns the first column of every row. Raises
// std::runtime_error with the engine's text when the statement fails.
template <class TSetUp>
QVariantList RawQueryOn(const QString& driver, TSetUp setUp, const QString& sql) {
    static std::atomic<int> counter{0};
    const QString name = QStringLiteral("test-raw-%1").arg(++counter);
    QVariantList values;
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(driver, name);
        setUp(db);
        if (!db.open()) {
            error = db.lastError().text();
        } else {
            QSqlQuery query(db);
            if (!query.exec(sql))
                error = query.lastError().text();
            while (error.isEmpty() && query.next())
                values << query.value(0);
        }
    }
    QSqlDatabase::removeDatabase(name);
    if (!error.isEmpty())
        throw std::runtime_error(error.toStdString());
    return values;
}

// The same on an SQLite file.
inline QVariantList RawQuery(const QString& path, const QString& sql) {
    return RawQueryOn(
        QStringLiteral("QSQLITE"), [&](QSqlDatabase& db) { db.setDatabaseName(path); }, sql);
}

// Another program's write lock on the file (a backup tool, sqlite3 in a terminal): a second
// real connection inside BEGIN IMMEDIATE until Release or the end of the scope.
class TForeignWriteLock {
public:
    explicit TForeignWriteLock(const QString& path)
    {
        static std::atomic<int> counter{0};
        m_name = QStringLiteral("test-lock-%1").arg(++counter);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        if (!db.open() || !QSqlQuery(db).exec(QStringLiteral("BEGIN IMMEDIATE")))
            throw std::runtime_error("cannot take the write lock");
    }
    ~TForeignWriteLock() { Release(); }
    TForeignWriteLock(const TForeignWriteLock&) = delete;
    TForeignWriteLock& operator=(const TForeignWriteLock&) = delete;

    void Release()
    {
        if (m_name.isEmpty())
            return;
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
        m_name.clear();
    }

private:
    QString m_name;
};

} // namespace tarvex::test
