#include "ui/formposition.h"

#include "store/dataaccess.h"

#include <QDialog>
#include <gtest/gtest.h>
#include <memory>

using namespace tarvex;

namespace {

std::unique_ptr<QDialog> MakeDialog()
{
    auto dialog = std::make_unique<QDialog>();
    dialog->setObjectName("frmSample");
    RememberPosition(dialog.get());
    return dialog;
}

int Stored(const char* key)
{
    return TDataAccess::Settings().ReadInteger("FormPosition", key, -1);
}

TEST(FormPosition, StartsAtTheDefaultAndWritesNothingUntilShown)
{
    auto dialog = MakeDialog();
    EXPECT_EQ(dialog->pos(), QPoint(20, 20));
    EXPECT_EQ(Stored("frmSampleTop"), -1);
}

TEST(FormPosition, ComesBackWhereItWasLeft)
{
    {
        auto dialog = MakeDialog();
        dialog->show();
        dialog->move(140, 90);
        dialog->hide();
        EXPECT_EQ(Stored("frmSampleLeft"), 140);
        EXPECT_EQ(Stored("frmSampleTop"), 90);
        dialog->move(150, 95); // moved again and destroyed without hiding first
    }
    EXPECT_EQ(Stored("frmSampleLeft"), 150);
    EXPECT_EQ(MakeDialog()->pos(), QPoint(150, 95));
}

TEST(FormPosition, APositionOffEveryScreenFallsBackToTheDefault)
{
    TDataAccess::Settings().WriteSection("FormPosition",
                                         {{"frmSampleTop", "-30000"}, {"frmSampleLeft", "90000"}});
    EXPECT_EQ(MakeDialog()->pos(), QPoint(20, 20));
}

} // namespace
