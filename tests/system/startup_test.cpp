#include "core/messageboxes.h"
#include "store/dataaccess.h"
#include "store/folders.h"
#include "system/startup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace tarvex;

namespace {

class StartupTest : public testing::Test {
protected:
    void SetUp() override { InstallMessageBoxes(&boxes); }
    void TearDown() override { InstallMessageBoxes(nullptr); }
    TRecordingMessageBoxes boxes;
};

TEST_F(StartupTest, FirstStartCreatesTheDefaultDatabase)
{
    EXPECT_TRUE(CheckDatabase());
    EXPECT_TRUE(QFileInfo::exists(TDataAccess::DefaultDatabasePath()));
    EXPECT_TRUE(boxes.Shown().empty());
}

TEST_F(StartupTest, AnExistingFileIsNeverReplaced)
{
    QDir().mkpath(QFileInfo(TDataAccess::DefaultDatabasePath()).absolutePath());
    QFile file(TDataAccess::DefaultDatabasePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a database");
    file.close();
    boxes.QueueAnswer(TBoxAnswer::No);
    EXPECT_FALSE(CheckDatabase([](TDataAccess&) { return true; }));
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].Caption, "Database Error");
    EXPECT_EQ(boxes.Shown()[0].Kind, TBoxKind::Error);
    EXPECT_TRUE(boxes.Shown()[0].Text.startsWith("Cannot find database file \""));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "not a database");
}

TEST_F(StartupTest, AMissingConfiguredFileIsLookedForNotCreated)
{
    const QString configured = AppFolder("Elsewhere") + "velDb.db";
    TDataAccess::WriteString("Files", "Database", configured);
    const QString found = TDataAccess::DefaultDatabasePath();
    ASSERT_TRUE(TDataAccess::CreateDatabase(found));

    int dialogs = 0;
    boxes.QueueAnswer(TBoxAnswer::Yes);
    EXPECT_TRUE(CheckDatabase([&](TDataAccess& database) {
        ++dialogs;
        database.SetDatabasePath(found);
        return true;
    }));
    EXPECT_EQ(dialogs, 1);
    EXPECT_FALSE(QFileInfo::exists(configured));
    EXPECT_EQ(ConfiguredDatabasePath(), found) << "the chosen file is remembered";
}

TEST_F(StartupTest, GivingUpEndsTheCheck)
{
    TDataAccess::WriteString("Files", "Database", AppFolder("Elsewhere") + "velDb.db");
    EXPECT_FALSE(CheckDatabase()) << "without a setup dialog nothing can be looked for";
    boxes.QueueAnswer(TBoxAnswer::Yes);
    EXPECT_FALSE(CheckDatabase([](TDataAccess&) { return false; }));
}

} // namespace
