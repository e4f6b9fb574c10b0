// The PostgreSQL server that the shared-store tests start for themselves: password log-in
// only, on its own port, and gone again at the end.

#include "support/postgresserver.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace tarvex::test {
namespace {

// Opens a connection as the store's role; the error text when it cannot.
QString TryLogIn(int port, const QString& password)
{
    const QString name = QStringLiteral("test-pg-login");
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(QStringLiteral("127.0.0.1"));
        db.setPort(port);
        db.setUserName(QLatin1String(TPostgresServer::kUser));
        db.setPassword(password);
        db.setDatabaseName(QLatin1String(TPostgresServer::kDatabase));
        if (!db.open()) {
            error = db.lastError().text();
        } else {
            QSqlQuery query(db);
            if (!query.exec(QStringLiteral("CREATE TABLE Probe(Id integer); DROP TABLE Probe;")))
                error = query.lastError().text();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return error;
}

TEST(PostgresServer, TakesThePasswordOfItsRoleAndRefusesAnother)
{
    TPostgresServer server;
    if (!server.Available())
        GTEST_SKIP() << "PostgreSQL cannot be started here: " << server.Problem().toStdString();
    EXPECT_EQ(TryLogIn(server.Port(), QLatin1String(TPostgresServer::kPassword)), QString());
    EXPECT_TRUE(
        TryLogIn(server.Port(), QStringLiteral("wrong")).contains(QLatin1String("password")));
    EXPECT_FALSE(server.Version().isEmpty());
}

TEST(PostgresServer, StopsAtTheEndAndStartsAgainOnItsCluster)
{
    int port = 0;
    {
        TPostgresServer server;
        if (!server.Available())
            GTEST_SKIP() << "PostgreSQL cannot be started here: " << server.Problem().toStdString();
        port = server.Port();
        server.Admin(QStringLiteral("CREATE TABLE Kept(Id integer); INSERT INTO Kept VALUES (7);"),
                     QLatin1String(TPostgresServer::kDatabase));
        server.Stop();
        EXPECT_FALSE(TryLogIn(server.Port(), QLatin1String(TPostgresServer::kPassword)).isEmpty());
        server.Start();
        EXPECT_EQ(TryLogIn(server.Port(), QLatin1String(TPostgresServer::kPassword)), QString());
        server.Admin(QStringLiteral("SELECT 1/(count(*)) FROM Kept WHERE Id=7;"),
                     QLatin1String(TPostgresServer::kDatabase));
    }
    // Gone with the object: nothing listens on its port any more.
    EXPECT_FALSE(TryLogIn(port, QLatin1String(TPostgresServer::kPassword)).isEmpty());
}

} // namespace
} // namespace tarvex::test
