#pragma once
// Where the store is: a path of an SQLite file, or the URL of a PostgreSQL database,
// postgresql://USER[:PASSWORD]@HOST[:PORT]/DBNAME[?sslmode=...]. The password never leaves
// this object in a text meant for a person: Display() leaves it out.

#include <QString>

namespace tarvex {

class TStoreUrl {
public:
    // A text that is not such a URL is a file path.
    explicit TStoreUrl(const QString& location);

    // True for "postgresql://..." (or "postgres://...").
    static bool IsServerUrl(const QString& location);

    bool IsServer() const { return m_server; }
    // Empty when the URL is well formed, otherwise what is wrong with it.
    const QString& Problem() const { return m_problem; }

    const QString& User() const { return m_user; }
    const QString& Password() const { return m_password; }
    bool HasPassword() const { return !m_password.isEmpty(); }
    const QString& Host() const { return m_host; }
    int Port() const { return m_port; }
    const QString& Database() const { return m_database; }
    // The libpq options of the query ("sslmode=require;connect_timeout=5"), for Qt's driver,
    // which takes them separated by ';'.
    const QString& ConnectOptions() const { return m_options; }

    // The location without the password: for logs, messages and windows.
    QString Display() const;
    // The URL with another password (none when empty), as written to the settings.
    QString WithPassword(const QString& password) const;

private:
    QString m_location;
    bool m_server = false;
    QString m_problem;
    QString m_user;
    QString m_password;
    QString m_host;
    int m_port = 5432;
    QString m_database;
    QString m_query;
    QString m_options;
};

} // namespace tarvex
