/*
 * RememberPosition ties a dialog's place to FormPosition keys built from its object name, here
 * frmSampleLeft and frmSampleTop. The tests check when the place is written: not at registration,
 * but on hide and on destruction. They also check where the dialog opens with no stored place,
 * with a stored place, and with a place that lies off every screen.
 */
#include "ui/formposition.h"

#include "store/dataaccess.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>
#include <memory>

using namespace tarvex;

namespace {

std::unique_ptr<QDialog> MakeDialog()
{
    // Each call makes a fresh dialog with the same object name, so it reads whatever earlier
    // dialogs stored.
    auto dialog = std::make_unique<QDialog>();
    dialog->setObjectName("frmSample");
    RememberPosition(dialog.get());
    return dialog;
}

int Stored(const char* key)
{
    // -1 stands for a key that was never written.
    return TDataAccess::Settings().ReadInteger("FormPosition", key, -1);
}

TEST(FormPosition, WithoutAStoredPlaceItOpensCentredOnItsWindowAndWritesNothingUntilShown)
{
    QWidget owner;
    owner.setGeometry(100, 120, 600, 400);
    owner.show();
    QDialog dialog(&owner);
    dialog.setObjectName("frmSample");
    dialog.resize(200, 100);
    RememberPosition(&dialog);
    EXPECT_EQ(Stored("frmSampleTop"), -1);
    dialog.show();
    const QPoint offset = dialog.frameGeometry().center() - owner.frameGeometry().center();
    // A few pixels of slack allow for rounding in the frame geometry.
    EXPECT_LE(offset.manhattanLength(), 4) << "not at a fixed corner";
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
    // Destruction stored the last place, 150, even though the dialog was never hidden after the
    // second move.
    EXPECT_EQ(Stored("frmSampleLeft"), 150);
    EXPECT_EQ(MakeDialog()->pos(), QPoint(150, 95));
}

TEST(FormPosition, APositionOffEveryScreenOpensCentredOnTheScreen)
{
    // Both values lie far off any screen, so the stored place must be ignored.
    TDataAccess::Settings().WriteSection("FormPosition",
                                         {{"frmSampleTop", "-30000"}, {"frmSampleLeft", "90000"}});
    auto dialog = MakeDialog();
    dialog->resize(200, 100);
    dialog->show();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE((dialog->frameGeometry().center() - screen.center()).manhattanLength(), 4);
}

} // namespace
