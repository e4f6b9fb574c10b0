/*
 * Tests the Qt message-box implementation by letting a real modal QMessageBox open and answering
 * it from a timer callback. TBoxAnswerer schedules a zero-delay callback before the blocking Show
 * call. The callback runs inside the box's own event loop, records the caption, icon and buttons
 * it finds, and clicks the requested button. Each test then compares the answer that Show returned
 * with the expected one, and the recorded look of the box with a table entry per box kind.
 */
#include "ui/qtmessageboxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace tarvex;

namespace {

// Answers the next box that opens by clicking the button with the given role, and records it.
struct TBoxAnswerer {
    // These stay at their defaults if no box was found, so an empty caption in a failing check
    // means the callback never reached a box.
    QString caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;

    // Must be called before Show, because Show blocks; the queued callback is what ends that
    // block.
    void Arm(QMessageBox::StandardButton click)
    {
        // The lambda captures this, so the answerer must outlive the box it answers; each test
        // keeps it as a local that lives across the Show call.
        QTimer::singleShot(0, [this, click] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // The timer can fire before the modal box is active, so the callback re-arms itself
            // instead of giving up.
            if (!box)
                return Arm(click); // not open yet: look again on the next turn of the loop
            caption = box->windowTitle();
            icon = box->icon();
            buttons = box->standardButtons();
            box->button(click)->click();
        });
    }
};

TEST(QtMessageBoxes, KindsCaptionsButtonsAndAnswers)
{
    TQtMessageBoxes boxes;
    struct TCase {
        TBoxKind kind;
        QMessageBox::StandardButton click;
        TBoxAnswer answer;
        const char* caption;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
    } cases[] = {
        {TBoxKind::Error, QMessageBox::Ok, TBoxAnswer::Ok, "Tarvex Error", QMessageBox::Critical,
         QMessageBox::Ok},
        {TBoxKind::Warning, QMessageBox::Ok, TBoxAnswer::Ok, "Tarvex Warning", QMessageBox::Warning,
         QMessageBox::Ok},
        {TBoxKind::Info, QMessageBox::Ok, TBoxAnswer::Ok, "Tarvex Info", QMessageBox::Information,
         QMessageBox::Ok},
        {TBoxKind::Confirm, QMessageBox::Cancel, TBoxAnswer::Cancel, "Tarvex Confirm",
         QMessageBox::Question, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel},
        {TBoxKind::Delete, QMessageBox::Yes, TBoxAnswer::Yes, "Tarvex Delete",
         QMessageBox::Information, QMessageBox::Yes | QMessageBox::No},
        {TBoxKind::Delete, QMessageBox::No, TBoxAnswer::No, "Tarvex Delete",
         QMessageBox::Information, QMessageBox::Yes | QMessageBox::No},
    };
    // A fresh answerer per case, so a caption recorded for one kind cannot satisfy the checks of
    // the next.
    for (const auto& c : cases) {
        TBoxAnswerer answerer;
        answerer.Arm(c.click);
        // Returns only after the armed callback has clicked, so the recorded fields read below are
        // already filled.
        EXPECT_EQ(boxes.Show(c.kind, "text"), c.answer) << c.caption;
        EXPECT_EQ(answerer.caption, c.caption);
        EXPECT_EQ(answerer.icon, c.icon) << c.caption;
        EXPECT_EQ(answerer.buttons, c.buttons) << c.caption;
    }
}

// A given caption and button set replace the kind's defaults ("Tarvex Error", Ok only), while the
// kind still picks the Critical icon.
TEST(QtMessageBoxes, CaptionedBoxKeepsItsCaptionAndButtons)
{
    TQtMessageBoxes boxes;
    TBoxAnswerer answerer;
    answerer.Arm(QMessageBox::No);
    EXPECT_EQ(boxes.ShowCaptioned(TBoxKind::Error, "Database Error", "text", TBoxButtons::YesNo),
              TBoxAnswer::No);
    EXPECT_EQ(answerer.caption, "Database Error");
    EXPECT_EQ(answerer.icon, QMessageBox::Critical);
    EXPECT_EQ(answerer.buttons, QMessageBox::Yes | QMessageBox::No);
}

// Nothing is armed here, so only the extra argument can end this box; if it did not close by
// itself with Ok, the test would hang.
TEST(QtMessageBoxes, InformingBoxClosesByItself)
{
    TQtMessageBoxes boxes;
    EXPECT_EQ(boxes.Show(TBoxKind::Info, "closes itself", 10), TBoxAnswer::Ok);
}

} // namespace
