#include "system/startup.h"

#include "core/exceptions.h"
#include "core/messageboxes.h"
#include "store/dataaccess.h"
#include "store/storeurl.h"
#include "users/credentials.h"

#include <QDebug>
#include <QFileInfo>

namespace tarvex {

QString ConfiguredDatabasePath()
{
    const QString files = QStringLiteral("Files");
    const QString configured = TDataAccess::ReadString(files, QStringLiteral("Database"),
                                                       TDataAccess::DefaultDatabasePath());
    if (!TStoreUrl::IsServerUrl(configured))
        return configured;
    const TStoreUrl url(configured);
    const QString encryptedKey = QStringLiteral("EDatabasePassword");
    if (url.HasPassword()) {
        // A password written in the URL is kept encrypted from now on, as the other
        // credentials are, and the URL written back without it.
        if (TDataAccess::WriteString(files, encryptedKey, EncryptText(url.Password())) &&
            TDataAccess::WriteString(files, QStringLiteral("Database"), url.WithPassword({})))
            qInfo().noquote()
                << QStringLiteral(
                       "[Files] The password of the Database URL was stored encrypted as %1")
                       .arg(encryptedKey);
        return configured;
    }
    const QString encrypted = TDataAccess::ReadString(files, encryptedKey, QString());
    if (encrypted.isEmpty())
        return configured; // libpq's own ways: ~/.pgpass, PGPASSWORD
    try {
        return url.WithPassword(DecryptText(encrypted));
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("[Files] %1 cannot be read: %2")
                                    .arg(encryptedKey, QString::fromUtf8(e.what()));
        return configured;
    }
}

namespace {

// A database the last run did not close may have lost a page to the crash: checked now, and
// what the check found is told (in a box too when there is a window), before pages are
// stored over damage that nobody noticed.
void CheckLeftOpen(TDataAccess& database, const TDatabaseSetup& setup,
                   const std::function<void(const QString&)>& tell)
{
    QString text;
    try {
        const QStringList found = database.QuickCheck();
        text = found.isEmpty()
                   ? QStringLiteral("Database \"%1\" was not closed cleanly; its quick check "
                                    "found no damage")
                         .arg(database.DatabasePath())
                   : QStringLiteral("Database \"%1\" was not closed cleanly; its quick check "
                                    "found damage: %2")
                         .arg(database.DatabasePath(), found.join(QStringLiteral("; ")));
        tell(text);
        if (found.isEmpty())
            return;
    } catch (const EVelException& e) {
        text = QStringLiteral("Database \"%1\" was not closed cleanly and cannot be checked: %2")
                   .arg(database.DatabasePath(), e.Message());
        tell(text);
    }
    if (setup)
        MessageBoxes().Warning(text);
}

} // namespace

bool CheckDatabase(const TDatabaseSetup& setup, const TStartupReport& report)
{
    const auto tell = [&report](const QString& line) {
        if (report)
            report(line);
    };
    const QString path = ConfiguredDatabasePath();
    // Only the default file is ever created: a configured file that is missing is a problem
    // the user must see, not something to paper over with an empty database.
    if (path == TDataAccess::DefaultDatabasePath() && !QFileInfo::exists(path)) {
        QString error;
        QStringList notes;
        const bool created = TDataAccess::CreateDatabase(path, &error, &notes);
        for (const QString& note : notes)
            tell(note);
        if (created)
            tell(QStringLiteral("Created a new database \"%1\"").arg(path));
        else
            tell(error);
    }
    TDataAccess database(path);
    for (;;) {
        // Looked at before the file is opened: opening takes the log in.
        const bool leftOpen = TDataAccess::WasLeftOpen(database.DatabasePath());
        // A database of an earlier version gets its search index here, once: the report
        // shows the progress.
        if (database.Connect(tell)) {
            if (leftOpen)
                CheckLeftOpen(database, setup, tell);
            QString problem;
            try {
                problem = database.WriteProblem();
            } catch (const EVelException& e) {
                problem = e.Message();
            }
            database.Disconnect();
            if (problem.isEmpty())
                return true;
            // Received pages could not be stored: running would lose every one of them.
            tell(problem);
            if (setup)
                MessageBoxes().Error(problem);
            return false;
        }
        if (database.IsShared()) {
            // A server's refusal names its cause in one line; there is no file to look for.
            tell(database.ConnectError());
            if (setup)
                MessageBoxes().Error(database.ConnectError());
            return false;
        }
        tell(QStringLiteral("Cannot open database file \"%1\".").arg(database.DatabasePath()));
        tell(database.ConnectError());
        const QString question =
            QStringLiteral("Cannot find database file \"%1\".%2Do you want to find it yourself?")
                .arg(database.DatabasePath(), QStringLiteral("\r\n"));
        if (!setup ||
            MessageBoxes().ShowCaptioned(TBoxKind::Error, QStringLiteral("Database Error"),
                                         question, TBoxButtons::YesNo) != TBoxAnswer::Yes)
            return false;
        if (!setup(database))
            return false;
    }
}

bool CheckSettingsFile(const TStartupReport& report)
{
    const TSettingsFile settings = TDataAccess::Settings();
    const QString problem = settings.LoadProblem();
    if (problem.isEmpty())
        return true;
    if (report)
        report(QStringLiteral("Cannot read the settings file \"%1\": %2. It is left as it is; "
                              "repair or remove it, then start again.")
                   .arg(settings.Path(), problem));
    return false;
}

} // namespace tarvex
