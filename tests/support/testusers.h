#pragma once
// A fresh database with its seeded administrator, the user list loaded from it, recorded
// message boxes, and a low password work factor so that each check takes well under a
// millisecond.

#include "core/messageboxes.h"
#include "support/testdatabase.h"
#include "users/passwordhash.h"
#include "users/user.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

namespace tarvex::test {

inline constexpr int kTestIterations = 1000;

class TUsersTest : public testing::Test {
protected:
    TUsersTest()
    {
        TPasswordHash::SetIterations(kTestIterations);
        InstallMessageBoxes(&Boxes);
        Users.Load({});
    }
    ~TUsersTest() override
    {
        InstallMessageBoxes(nullptr);
        TPasswordHash::SetIterations(TPasswordHash::kDefaultIterations);
    }

    // A user list read afresh from the file, as at the next start.
    std::unique_ptr<TVelUsers> Reloaded()
    {
        auto users = std::make_unique<TVelUsers>(Database.Data.get());
        users->Load({});
        return users;
    }

    // The Passwd column of the user's row as the file holds it.
    QString StoredPasswd(const QString& loginId)
    {
        const QVariantList values =
            RawQuery(Database.Path,
                     QStringLiteral("SELECT Passwd FROM Member WHERE LoginId='%1';").arg(loginId));
        return values.isEmpty() ? QStringLiteral("<no row>") : values.first().toString();
    }

    // Adds a row as an older version of the program wrote it: the plain MD5 digest.
    void AddMd5Row(const QString& loginId, const QString& digest, int permission = 0)
    {
        RawQuery(Database.Path,
                 QStringLiteral("INSERT INTO Member(LoginId,Passwd,Permission,PagerId,Email) "
                                "VALUES('%1','%2',%3,0,'');")
                     .arg(loginId, digest)
                     .arg(permission));
    }

    QStringList BoxTexts() const
    {
        QStringList texts;
        for (const auto& box : Boxes.Shown())
            texts << box.Text;
        return texts;
    }

    TTestDatabase Database;
    TRecordingMessageBoxes Boxes;
    TVelUsers Users{Database.Data.get()};
};

} // namespace tarvex::test
