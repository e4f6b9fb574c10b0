// "Setup Database Path": the start-up check's way to another database file.

#include "ui/dbsetupform.h"

#include "core/messageboxes.h"
#include "store/dataaccess.h"
#include "store/folders.h"
#include "system/startup.h"

#include <QLineEdit>
#include <gtest/gtest.h>

using namespace tarvex;

namespace {

// Each test in this fixture records message boxes instead of showing them. SetUp installs the
// recorder and TearDown removes it, so a box from one test never reaches the next.
class DatabaseSetupTest : public testing::Test {
protected:
    void SetUp() override { InstallMessageBoxes(&boxes); }
    void TearDown() override { InstallMessageBoxes(nullptr); }
    TRecordingMessageBoxes boxes;
};

TEST_F(DatabaseSetupTest, ConnectsToTheFileTypedAndRefusesAnEmptyPath)
{
    // The target database is created before the dialog opens, so the second connect has a real
    // file to open, while the dialog itself starts from the absent "missing.db".
    const QString good = THomeFolder::Path() + "/other.db";
    ASSERT_TRUE(TDataAccess::CreateDatabase(good));
    TDataAccess database(THomeFolder::Path() + "/missing.db");
    TfrmDatabaseSetup dialog(database);
    EXPECT_EQ(dialog.windowTitle(), "Setup Database Path");

    // A path of spaces counts as empty: the connect is refused and exactly one error box is
    // recorded.
    dialog.SetPath("  ");
    EXPECT_FALSE(dialog.ConnectToPath());
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].Caption, "Database Path Error");

    dialog.SetPath(good);
    // A good path connects, reports success with the path after a CR-LF, and accepts the dialog.
    EXPECT_TRUE(dialog.ConnectToPath());
    EXPECT_EQ(boxes.Shown().back().Caption, "Success");
    EXPECT_EQ(boxes.Shown().back().Text, "Successful connection to the database file:\r\n" + good);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(ConfiguredDatabasePath(), good) << "the new path is the setting from now on";
}

} // namespace
