#include "system/startup.h"

#include "core/messageboxes.h"
#include "store/dataaccess.h"

#include <QDebug>
#include <QFileInfo>

namespace tarvex {

QString ConfiguredDatabasePath()
{
    return TDataAccess::ReadString(QStringLiteral("Files"), QStringLiteral("Database"),
                                   TDataAccess::DefaultDatabasePath());
}

bool CheckDatabase(const TDatabaseSetup& setup)
{
    const QString path = ConfiguredDatabasePath();
    // Only the default file is ever created: a configured file that is missing is a problem
    // the user must see, not something to paper over with an empty database.
    if (path == TDataAccess::DefaultDatabasePath() && !QFileInfo::exists(path)) {
        QString error;
        if (!TDataAccess::CreateDatabase(path, &error))
            qWarning().noquote() << "Cannot create the database" << path << ":" << error;
    }
    TDataAccess database(path);
    for (;;) {
        if (database.Connect()) {
            database.Disconnect();
            return true;
        }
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

} // namespace tarvex
