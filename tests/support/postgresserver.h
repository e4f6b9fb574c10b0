#pragma once
// A real PostgreSQL server for one test: a cluster made with initdb in a temporary folder, the
// server on a free 127.0.0.1 port with password log-in (scram), and a role and a database for
// the store. The server refuses to run as root: when the tests run as root (CI does), the
// cluster belongs to the unprivileged system user "postgres" (or "nobody"), and the programs
// are run as that user through setpriv, which replaces itself by the program, so the child is
// the server itself and a signal reaches it. The server is stopped when the object goes, also
// when the test failed.

#include "support/childprocess.h"
#include "support/freeport.h"
#include "support/testdatabase.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <atomic>
#include <csignal>
#include <netinet/in.h>
#include <pwd.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace tarvex::test {

class TPostgresServer {
public:
    // The role and database made for the store, and the administrator of the cluster.
    static constexpr const char* kUser = "tarvex";
    static constexpr const char* kPassword = "station-pass";
    static constexpr const char* kDatabase = "tarvex";
    static constexpr const char* kAdmin = "admin";
    static constexpr const char* kAdminPassword = "admin-pass";

    // Makes the cluster and starts the server. When PostgreSQL cannot be started at all here
    // (no server installed), Available() is false and Problem() says why; every other failure
    // raises.
    TPostgresServer()
    {
        m_bin = FindBinaries();
        if (m_bin.isEmpty()) {
            m_problem = QStringLiteral("no PostgreSQL server under /usr/lib/postgresql (Debian "
                                       "package postgresql)");
            return;
        }
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
            m_problem = QStringLiteral("the Qt PostgreSQL driver is missing (Debian package "
                                       "libqt6sql6-psql)");
            return;
        }
        if (!m_dir.isValid())
            throw std::runtime_error("cannot make a temporary folder for PostgreSQL");
        ChooseOwner();
        m_port = FreeLocalPort();
        InitCluster();
        Start();
        CreateStore();
    }
    ~TPostgresServer() { Stop(); }
    TPostgresServer(const TPostgresServer&) = delete;
    TPostgresServer& operator=(const TPostgresServer&) = delete;

    bool Available() const { return m_problem.isEmpty(); }
    const QString& Problem() const { return m_problem; }
    int Port() const { return m_port; }
    // The major version of the server's programs ("15").
    QString Version() const { return m_bin.section(QLatin1Char('/'), -2, -2); }

    // The store's URL, with or without its password.
    QString Url(bool withPassword = true, const QString& database = QLatin1String(kDatabase)) const
    {
        return QStringLiteral("postgresql://%1%2@127.0.0.1:%3/%4")
            .arg(QLatin1String(kUser),
                 withPassword ? QLatin1Char(':') + QLatin1String(kPassword) : QString())
            .arg(m_port)
            .arg(database);
    }

    // Starts the server (again, on the same port and cluster); waits until it takes connections.
    void Start()
    {
        if (m_process.Running())
            return;
        const QString program = m_bin + QStringLiteral("/postgres");
        // Logged to the output pipe, which the test reads, so the line that says the server is
        // ready is seen as it comes. The socket folder is the cluster's, never the system's.
        const QString command =
            QStringLiteral("exec \"$0\" -D \"$1\" -p \"$2\" -c listen_addresses=127.0.0.1 "
                           "-c unix_socket_directories=\"$3\" -c fsync=off 2>&1");
        if (!m_process.Start(
                QStringLiteral("/bin/sh"),
                AsOwner({QStringLiteral("/bin/sh"), QStringLiteral("-c"), command, program,
                         DataFolder(), QString::number(m_port), m_dir.path()})))
            throw std::runtime_error("the PostgreSQL server could not be started");
        QByteArray log;
        for (;;) {
            const QByteArray line = m_process.ReadLine(QDeadlineTimer(60000));
            if (line.isEmpty())
                throw std::runtime_error("the PostgreSQL server did not start: " +
                                         log.toStdString());
            log += line;
            if (line.contains("ready to accept connections"))
                break;
        }
    }

    // Stops the server (a fast shutdown: open sessions are ended); the cluster stays.
    void Stop()
    {
        if (!m_process.Running())
            return;
        m_process.Signal(SIGINT);
        // The output is read while waiting, so that a full pipe never holds the server up.
        const QDeadlineTimer deadline(60000);
        while (m_process.Running() && !deadline.hasExpired()) {
            m_process.WaitForOutput(QDeadlineTimer(200));
            m_process.TakeOutput();
        }
        if (m_process.Running())
            m_process.Kill();
    }

    // Runs one statement as the user on the database; the first column of every row. Raises
    // with the server's text.
    QVariantList Query(const QString& sql, const QString& user, const QString& password,
                       const QString& database) const
    {
        return RawQueryOn(
            QStringLiteral("QPSQL"),
            [&](QSqlDatabase& db) {
                db.setHostName(QStringLiteral("127.0.0.1"));
                db.setPort(m_port);
                db.setUserName(user);
                db.setPassword(password);
                db.setDatabaseName(database);
            },
            sql);
    }

    // Runs statements as the administrator on a database.
    void Admin(const QString& sql, const QString& database = QStringLiteral("postgres")) const
    {
        Query(sql, QLatin1String(kAdmin), QLatin1String(kAdminPassword), database);
    }

    // Empties the store's database: dropped and made again, owned by the store's role.
    void ResetDatabase() const
    {
        Admin(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE);").arg(kDatabase));
        Admin(QStringLiteral("CREATE DATABASE %1 OWNER %2;").arg(kDatabase, kUser));
    }

private:
    static QString FindBinaries()
    {
        // The newest installed major version.
        QDir root(QStringLiteral("/usr/lib/postgresql"));
        QStringList versions = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        std::sort(versions.begin(), versions.end(),
                  [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
        for (const QString& version : versions) {
            const QString bin = root.filePath(version + QStringLiteral("/bin"));
            if (QFile::exists(bin + QStringLiteral("/postgres")) &&
                QFile::exists(bin + QStringLiteral("/initdb")))
                return bin;
        }
        return {};
    }

    QString DataFolder() const { return m_dir.filePath(QStringLiteral("data")); }

    // Root hands the folder to an unprivileged user; anyone else runs the server as themself.
    void ChooseOwner()
    {
        if (::geteuid() != 0)
            return;
        for (const char* name : {"postgres", "nobody"}) {
            if (const passwd* user = ::getpwnam(name)) {
                m_owner = QString::fromLatin1(name);
                if (::chown(m_dir.path().toLocal8Bit().constData(), user->pw_uid, user->pw_gid) !=
                    0)
                    throw std::runtime_error("cannot hand the PostgreSQL folder to its user");
                return;
            }
        }
        throw std::runtime_error("no unprivileged user to run PostgreSQL as");
    }

    // The command line that runs the program as the folder's owner.
    QStringList AsOwner(const QStringList& command) const
    {
        if (m_owner.isEmpty())
            return command.mid(1);
        return QStringList{QStringLiteral("-c"),
                           QStringLiteral("exec setpriv --reuid=\"$0\" "
                                          "--regid=\"$0\" --init-groups "
                                          "-- \"$@\""),
                           m_owner} +
               command;
    }

    void InitCluster()
    {
        const QString passwordFile = m_dir.filePath(QStringLiteral("admin-password"));
        {
            QFile file(passwordFile);
            if (!file.open(QIODevice::WriteOnly))
                throw std::runtime_error("cannot write the PostgreSQL password file");
            file.write(kAdminPassword);
        }
        if (!m_owner.isEmpty()) {
            const passwd* user = ::getpwnam(m_owner.toLatin1().constData());
            if (::chown(passwordFile.toLocal8Bit().constData(), user->pw_uid, user->pw_gid) != 0)
                throw std::runtime_error("cannot hand the PostgreSQL password file to its user");
        }
        TChildProcess initdb;
        const QString command = QStringLiteral(
            "exec \"$0\" -D \"$1\" -U \"$2\" --pwfile=\"$3\" --auth=scram-sha-256 -E UTF8 "
            "--locale=C.UTF-8 --no-sync 2>&1");
        if (!initdb.Start(QStringLiteral("/bin/sh"),
                          AsOwner({QStringLiteral("/bin/sh"), QStringLiteral("-c"), command,
                                   m_bin + QStringLiteral("/initdb"), DataFolder(),
                                   QLatin1String(kAdmin), passwordFile})))
            throw std::runtime_error("initdb could not be started");
        QByteArray output;
        const QDeadlineTimer deadline(120000);
        while (initdb.WaitForOutput(deadline))
            output += initdb.TakeOutput();
        if (!initdb.WaitForFinished(deadline) || initdb.ExitCode() != 0)
            throw std::runtime_error("initdb failed: " + output.toStdString());
    }

    void CreateStore() const
    {
        Admin(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2';").arg(kUser, kPassword));
        Admin(QStringLiteral("CREATE DATABASE %1 OWNER %2;").arg(kDatabase, kUser));
    }

    QString m_bin;
    QString m_problem;
    QString m_owner;
    QTemporaryDir m_dir;
    int m_port = 0;
    TChildProcess m_process;
};

} // namespace tarvex::test
