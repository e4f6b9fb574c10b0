// The store on a PostgreSQL server: its URL, the schema made in an empty database, the check of
// an existing one, and a start that fails says why in one line, never with the password.

#include "store/dataaccess.h"
#include "store/datasession.h"
#include "store/sqldialect.h"
#include "store/storecopy.h"
#include "store/storeurl.h"
#include "support/postgresserver.h"

#include <QSqlError>
#include <gtest/gtest.h>
#include <thread>

using namespace tarvex;
using tarvex::test::TPostgresServer;

namespace {

TEST(StoreUrl, ReadsEachPartAndHidesThePassword)
{
    struct TCase {
        const char* location;
        bool server;
        const char* user;
        const char* password;
        const char* host;
        int port;
        const char* database;
        const char* options;
        const char* display;
        bool valid;
    } cases[] = {
        {"/home/op/velDb.db", false, "", "", "", 5432, "", "", "/home/op/velDb.db", true},
        {"postgresql://op:s3cr%40t@db.example:6543/pages?sslmode=require", true, "op", "s3cr@t",
         "db.example", 6543, "pages", "sslmode=require",
         "postgresql://op@db.example:6543/pages?sslmode=require", true},
        {"postgres://op@10.0.0.5/pages", true, "op", "", "10.0.0.5", 5432, "pages", "",
         "postgres://op@10.0.0.5/pages", true},
        {"postgresql://op@db/pages?sslmode=verify-full", true, "op", "", "db", 5432, "pages",
         "sslmode=verify-full;sslrootcert=/etc/ssl/certs/ca-certificates.crt",
         "postgresql://op@db/pages?sslmode=verify-full", true},
        {"postgresql://op:pw@db/", true, "op", "pw", "db", 5432, "", "", "postgresql://op@db/",
         false},
        {"postgresql://op:pw@db/pages?colour=blue", true, "op", "pw", "db", 5432, "pages", "",
         "postgresql://op@db/pages?colour=blue", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.location);
        const TStoreUrl url(QString::fromUtf8(c.location));
        EXPECT_EQ(url.IsServer(), c.server);
        EXPECT_EQ(TStoreUrl::IsServerUrl(QString::fromUtf8(c.location)), c.server);
        EXPECT_EQ(url.Display(), QString::fromUtf8(c.display));
        EXPECT_EQ(url.Problem().isEmpty(), c.valid) << url.Problem().toStdString();
        if (!c.server)
            continue;
        EXPECT_EQ(url.User(), QString::fromUtf8(c.user));
        EXPECT_EQ(url.Password(), QString::fromUtf8(c.password));
        EXPECT_EQ(url.Host(), QString::fromUtf8(c.host));
        EXPECT_EQ(url.Port(), c.port);
        if (c.valid) {
            EXPECT_EQ(url.Database(), QString::fromUtf8(c.database));
            EXPECT_EQ(url.ConnectOptions(), QString::fromUtf8(c.options));
        }
    }
    const TStoreUrl withPassword(
        TStoreUrl(QStringLiteral("postgresql://op@db/pages")).WithPassword("n3w:p@ss/"));
    EXPECT_EQ(withPassword.Password(), "n3w:p@ss/");
    EXPECT_EQ(withPassword.Host(), "db");
    EXPECT_EQ(withPassword.Database(), "pages");
}

TEST(SqlDialect, EachEngineSaysItsOwn)
{
    const TSqlDialect& lite = TSqlDialect::Of(TSqlDialect::TEngine::SQLite);
    const TSqlDialect& server = TSqlDialect::Of(TSqlDialect::TEngine::PostgreSQL);
    EXPECT_FALSE(lite.IsShared());
    EXPECT_TRUE(server.IsShared());
    EXPECT_EQ(lite.DriverName(), "QSQLITE");
    EXPECT_EQ(server.DriverName(), "QPSQL");
    EXPECT_EQ(lite.InsertReturning("INSERT INTO T(a) VALUES(1);", "Id"),
              "INSERT INTO T(a) VALUES(1);");
    EXPECT_EQ(server.InsertReturning("INSERT INTO T(a) VALUES(1);", "Id"),
              "INSERT INTO T(a) VALUES(1) RETURNING Id;");
    EXPECT_EQ(lite.Parameter(2), "?2");
    EXPECT_EQ(server.Parameter(2), "$2");
    EXPECT_EQ(server.Upsert("MsgGrid", {"GridName", "FontSize"}, {"GridName"}),
              "INSERT INTO MsgGrid(GridName,FontSize) VALUES(:GridName,:FontSize) "
              "ON CONFLICT(GridName) DO UPDATE SET FontSize=excluded.FontSize;");
    EXPECT_EQ(lite.DateTimeType(), "REAL");
    EXPECT_EQ(server.DateTimeType(), "DOUBLE PRECISION");
}

TEST(ServerVersion, AServerOlderThanThirteenIsRefused)
{
    EXPECT_TRUE(storage::ServerVersionProblem(150004, "15.4").isEmpty());
    EXPECT_TRUE(storage::ServerVersionProblem(130000, "13.0").isEmpty());
    const QString problem = storage::ServerVersionProblem(120017, "12.17");
    EXPECT_TRUE(problem.contains("PostgreSQL 12.17") && problem.contains("older than 13"))
        << problem.toStdString();
}

class ServerStore : public testing::Test {
protected:
    TPostgresServer server;

    void SetUp() override
    {
        if (!server.Available())
            GTEST_SKIP() << "PostgreSQL cannot be started here: " << server.Problem().toStdString();
    }

    // Connect's error for the URL; empty when it connected.
    static QString ConnectError(const QString& url)
    {
        TDataAccess db(url);
        return db.Connect() ? QString() : db.ConnectError();
    }
};

TEST_F(ServerStore, AnEmptyDatabaseGetsTheSchemaOnceEvenWhenTwoStationsStartTogether)
{
    QString errors[2];
    std::thread stations[2];
    for (int i = 0; i < 2; ++i)
        stations[i] = std::thread([&, i] { errors[i] = ConnectError(server.Url()); });
    for (std::thread& station : stations)
        station.join();
    EXPECT_EQ(errors[0], QString());
    EXPECT_EQ(errors[1], QString());

    TDataAccess db(server.Url());
    ASSERT_TRUE(db.Connect()) << db.ConnectError().toStdString();
    QStringList keys;
    db.MemberKeys(keys);
    EXPECT_EQ(keys, QStringList{"Admin"}) << "the first rows were made once";
    db.ChannelKeys(keys);
    EXPECT_EQ(keys, QStringList({"1", "2", "3", "4"}));
    EXPECT_TRUE(db.IsShared());
    EXPECT_EQ(db.WriteProblem(), QString());
    EXPECT_TRUE(db.QuickCheck().isEmpty());
    EXPECT_FALSE(TDataAccess::WasLeftOpen(server.Url()));
}

TEST_F(ServerStore, ADatabaseOfAnotherProgramIsRefusedNamingTheMissingTables)
{
    server.Admin("CREATE TABLE Filter (Id integer); CREATE TABLE Member (Id integer);",
                 TPostgresServer::kDatabase);
    const QString error = ConnectError(server.Url());
    EXPECT_TRUE(error.contains("tables missing: CapcodeFilter, TextFilter")) << error.toStdString();
    EXPECT_FALSE(error.contains(", Member") || error.contains("missing: Filter,"))
        << "only the missing ones are named";
}

TEST_F(ServerStore, AFailedStartSaysWhyInOneLineWithoutThePassword)
{
    const QString wrongPassword = server.Url().replace(TPostgresServer::kPassword, "not-it");
    const QString noDatabase = server.Url(true, QStringLiteral("nosuchdb"));
    const QString tls = server.Url() + QStringLiteral("?sslmode=require");
    struct TCase {
        QString url;
        const char* cause;
    } cases[] = {
        {wrongPassword, "log-in refused: the server does not accept this password for user "
                        "\"tarvex\""},
        {noDatabase, "the server has no database \"nosuchdb\""},
        {tls, "the TLS connection failed: server does not support SSL, but SSL was required"},
        {QStringLiteral("postgresql://tarvex@127.0.0.1/"), "the URL names no database"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.cause);
        const QString error = ConnectError(c.url);
        EXPECT_TRUE(error.contains(QLatin1String(c.cause))) << error.toStdString();
        EXPECT_FALSE(error.contains('\n')) << error.toStdString();
        EXPECT_FALSE(error.contains("not-it") || error.contains(TPostgresServer::kPassword))
            << error.toStdString();
        EXPECT_TRUE(error.startsWith("Database \"postgresql://tarvex@127.0.0.1"))
            << error.toStdString();
    }

    const int port = server.Port();
    server.Stop();
    const QString error = ConnectError(server.Url());
    EXPECT_TRUE(error.contains("the server cannot be reached")) << error.toStdString();
    EXPECT_TRUE(error.contains(QString::number(port))) << error.toStdString();
}

// An SQLite store moves into an empty server database whole, and a store that is not empty
// is never written into.
TEST_F(ServerStore, ACopyMovesConfigurationAndPagesIntoAnEmptyStoreOnly)
{
    const QString file = TDataAccess::DefaultDatabasePath();
    ASSERT_TRUE(TDataAccess::CreateDatabase(file));
    {
        TDataAccess source(file);
        ASSERT_TRUE(source.Connect());
        source.InsertFilter(TFilterRow{.FilterId = 7, .FilterName = "Fire"});
        source.InsertOutMsg({7, "ops@example.net", "%m", "Alert", 1}, 1, 3);
        source.DeleteChannel(4);
        source.SetStation("West");
        for (int i = 1; i <= 3; ++i) {
            TVelMessage page(1, 1000 + i, 0, 1200, "Pocsag", "", QStringLiteral("page %1").arg(i));
            page.TimeReceived = 45000 + i;
            source.StoreMessage(page);
        }
    }
    QStringList progress;
    TStoreCopy::Run(file, server.Url(), [&](const QString& line) { progress << line; });
    EXPECT_TRUE(progress.last().startsWith("Copied \"")) << progress.join('\n').toStdString();
    EXPECT_EQ(progress.filter("Copied 3 of 3 pages").size(), 1)
        << progress.join('\n').toStdString();
    EXPECT_FALSE(progress.join(' ').contains(TPostgresServer::kPassword));

    TDataAccess copy(server.Url());
    ASSERT_TRUE(copy.Connect()) << copy.ConnectError().toStdString();
    TFilterRow filter{7};
    ASSERT_TRUE(copy.LoadFilter(filter));
    EXPECT_EQ(filter.FilterName, "Fire");
    TOutMsgRow recipient{7, "ops@example.net"};
    ASSERT_TRUE(copy.LoadOutMsg(recipient, 1, 3));
    EXPECT_EQ(recipient.Subject, "Alert");
    QStringList keys;
    copy.ChannelKeys(keys);
    EXPECT_EQ(keys, QStringList({"1", "2", "3"})) << "the source's channels, not the new rows";
    copy.MemberKeys(keys);
    EXPECT_EQ(keys, QStringList{"Admin"});
    const TVelMessages pages =
        copy.QueryMessages(QStringLiteral("SELECT * FROM VelMessages ORDER BY Id DESC;"), {});
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].Id, 1);
    EXPECT_EQ(pages[2].MsgText, "page 3");
    EXPECT_EQ(pages[2].Station, "West");
    TVelMessage next(1, 9, 0, 1200, "Pocsag", "", "after the copy");
    EXPECT_EQ(copy.StoreMessage(next), 4) << "new pages are numbered after the copied ones";

    try {
        TStoreCopy::Run(file, server.Url());
        ADD_FAILURE() << "copied into a store that is not empty";
    } catch (const EVelException& e) {
        EXPECT_TRUE(e.Message().contains("it is not empty (4 pages, 1 filters, 0 reports)"))
            << e.what();
    }
    EXPECT_EQ(copy.QueryMessages(QStringLiteral("SELECT * FROM VelMessages;"), {}).size(), 4u);
}

} // namespace
