#pragma once
// A fresh store on either engine for the tests that must hold on both: a new SQLite file in the
// test's home folder, or an empty database on a PostgreSQL server started for the test (the
// schema is made at the first connection). A side door runs plain SQL on it.

#include "store/dataaccess.h"
#include "support/postgresserver.h"
#include "support/testdatabase.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <stdexcept>

namespace tarvex::test {

enum class TTestEngine { SQLite, PostgreSQL };

inline std::ostream& operator<<(std::ostream& out, TTestEngine engine)
{
    return out << (engine == TTestEngine::SQLite ? "SQLite" : "PostgreSQL");
}

// The parameter names of the engine-parameterised tests.
inline std::string EngineName(const testing::TestParamInfo<TTestEngine>& info)
{
    return info.param == TTestEngine::SQLite ? "SQLite" : "PostgreSQL";
}

class TTestStore {
    TTestEngine m_engine;
    // Before Data, so that the connection is closed before the server stops.
    std::unique_ptr<TPostgresServer> m_server;

public:
    explicit TTestStore(TTestEngine engine) : m_engine(engine)
    {
        if (engine == TTestEngine::SQLite) {
            Location = TDataAccess::DefaultDatabasePath();
            QString error;
            if (!TDataAccess::CreateDatabase(Location, &error))
                throw std::runtime_error(error.toStdString());
        } else {
            m_server = std::make_unique<TPostgresServer>();
            if (!m_server->Available()) {
                // Never connected: the test is skipped before it is used.
                Data = std::make_unique<TDataAccess>(QString());
                return;
            }
            Location = m_server->Url();
        }
        Data = std::make_unique<TDataAccess>(Location);
        if (!Data->Connect())
            throw std::runtime_error("cannot connect to the new store: " +
                                     Data->ConnectError().toStdString());
    }

    // False (with the reason) when the engine cannot run here: the test is skipped.
    bool Available() const { return !m_server || m_server->Available(); }
    QString Problem() const { return m_server ? m_server->Problem() : QString(); }
    TTestEngine Engine() const { return m_engine; }
    TPostgresServer* Server() const { return m_server.get(); }

    // Runs one statement on a connection of its own; the first column of every row.
    QVariantList Raw(const QString& sql) const
    {
        if (m_engine == TTestEngine::SQLite)
            return RawQuery(Location, sql);
        return m_server->Query(sql, QLatin1String(TPostgresServer::kUser),
                               QLatin1String(TPostgresServer::kPassword),
                               QLatin1String(TPostgresServer::kDatabase));
    }

    int Count(const QString& table) const
    {
        return Raw(QStringLiteral("SELECT COUNT(*) FROM %1;").arg(table)).value(0).toInt();
    }

    QString Location;
    std::unique_ptr<TDataAccess> Data;
};

// A test run on each engine it is given: the store is fresh, and the test is skipped where
// PostgreSQL cannot be started.
class TStoreTest : public testing::TestWithParam<TTestEngine> {
protected:
    TTestStore store{GetParam()};
    TDataAccess& db = *store.Data;

    void SetUp() override
    {
        if (!store.Available())
            GTEST_SKIP() << "PostgreSQL cannot be started here: " << store.Problem().toStdString();
    }
};

} // namespace tarvex::test
