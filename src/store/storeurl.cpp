#include "store/storeurl.h"

#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

namespace tarvex {

namespace {

// The libpq connection options that make sense in the URL's query.
const QStringList& KnownOptions()
{
    static const QStringList options = {QStringLiteral("sslmode"),
                                        QStringLiteral("sslrootcert"),
                                        QStringLiteral("sslcert"),
                                        QStringLiteral("sslkey"),
                                        QStringLiteral("connect_timeout"),
                                        QStringLiteral("application_name"),
                                        QStringLiteral("target_session_attrs")};
    return options;
}

} // namespace

bool TStoreUrl::IsServerUrl(const QString& location)
{
    return location.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           location.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

TStoreUrl::TStoreUrl(const QString& location) : m_location(location)
{
    m_server = IsServerUrl(location);
    if (!m_server)
        return;
    const QUrl url(location, QUrl::StrictMode);
    if (!url.isValid()) {
        m_problem = QStringLiteral("the URL is not valid: %1").arg(url.errorString());
        return;
    }
    m_user = url.userName(QUrl::FullyDecoded);
    m_password = url.password(QUrl::FullyDecoded);
    m_host = url.host(QUrl::FullyDecoded);
    m_port = url.port(5432);
    m_database = url.path(QUrl::FullyDecoded).mid(1);
    m_query = url.query(QUrl::FullyEncoded);
    if (m_host.isEmpty())
        m_problem = QStringLiteral("the URL names no server host");
    else if (m_database.isEmpty() || m_database.contains(QLatin1Char('/')))
        m_problem = QStringLiteral("the URL names no database (…/DBNAME at its end)");
    QStringList options;
    for (const auto& [key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
        if (!KnownOptions().contains(key)) {
            m_problem = QStringLiteral("the URL option \"%1\" is not known").arg(key);
            continue;
        }
        options << key + QLatin1Char('=') + value;
    }
    const bool verifies = options.contains(QStringLiteral("sslmode=verify-full")) ||
                          options.contains(QStringLiteral("sslmode=verify-ca"));
    // The system's CA store is what a verified connection checks against unless another is
    // named (libpq 15 looks in ~/.postgresql otherwise, and knows no "system").
    if (verifies && !QUrlQuery(url).hasQueryItem(QStringLiteral("sslrootcert")))
        options << QStringLiteral("sslrootcert=/etc/ssl/certs/ca-certificates.crt");
    m_options = options.join(QLatin1Char(';'));
}

QString TStoreUrl::Display() const
{
    return m_server ? WithPassword(QString()) : m_location;
}

QString TStoreUrl::WithPassword(const QString& password) const
{
    if (!m_server)
        return m_location;
    QUrl url(m_location, QUrl::StrictMode);
    url.setPassword(password, QUrl::DecodedMode);
    return url.toString(QUrl::FullyEncoded);
}

} // namespace tarvex
