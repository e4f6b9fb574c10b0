/*
 * Tests the popup windows that TAlertPopups opens from TPopAlert definitions, covering the
 * window's look, how it closes (Escape, time-out, caption, or the list going away), where it is
 * placed and how its title flashes. Each test gets a fresh TAlertPopups from the fixture. Show
 * passes a definition to ShowPopup and takes the last entry of OpenWindows as the new window.
 * Closed windows delete themselves through posted deferred deletes, so the tests flush those with
 * DeleteClosed before they check the list.
 */
#include "ui/alertpopup.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTextEdit>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace tarvex;

namespace {

// Runs the event loop until the condition holds or the bound passes; true when it holds.
bool WaitFor(const std::function<bool()>& condition, int boundMs = 5000)
{
    // A condition that already holds returns at once, without starting a nested loop.
    if (condition())
        return true;
    QEventLoop loop;
    QTimer poll;
    // Polls every 10 ms; exec returns as soon as the condition holds.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition())
            loop.quit();
    });
    poll.start(10);
    // The bound ends the loop even if the condition never holds. The final call returns the state
    // at that moment rather than assuming failure.
    QTimer::singleShot(boundMs, &loop, &QEventLoop::quit);
    loop.exec();
    return condition();
}

// Lets closed windows delete themselves.
void DeleteClosed()
{
    // Deferred deletions are normally handled only by a running event loop; sending them directly
    // deletes closed windows without one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class AlertPopupTest : public testing::Test {
protected:
    void TearDown() override
    {
        // The list goes first so that any popups it closes are deleted by the flush before the
        // next test starts.
        popups.reset();
        DeleteClosed();
    }

    TPopAlert Definition(const QString& title, int timeout = 0, bool flash = false)
    {
        TPopAlert popup(1, 1);
        popup.SetTitle(title);
        // A time-out of 0 gives a popup that stays open until it is closed, as
        // TimeoutClosesThePopupByItself checks.
        popup.SetDim(TPopAlert::pdTimeout, timeout);
        popup.SetDoFlash(flash);
        return popup;
    }

    TfrmAlertPopup* Show(const TPopAlert& popup)
    {
        popups->ShowPopup(popup);
        const auto after = popups->OpenWindows();
        // Assumes the new window is appended last; returns null if nothing opened.
        return after.empty() ? nullptr : after.back();
    }

    std::unique_ptr<TAlertPopups> popups = std::make_unique<TAlertPopups>();
};

TEST_F(AlertPopupTest, ShowsTheLinesReadOnlyOnTop)
{
    TPopAlert popup = Definition("Fire");
    popup.SetDim(TPopAlert::pdWidth, 300);
    popup.SetDim(TPopAlert::pdHeight, 200);
    popup.SetDim(TPopAlert::pdFontSize, 14);
    popup.SetFontStyleBits(fsBold | fsUnderline);
    popup.SetColour(0, 0x0000FF); // red in 0x00BBGGRR
    popup.SetColour(1, 0xFF0000); // blue
    popup.Lines = {"Capcode 1234567", "<b>not markup</b>"};

    TfrmAlertPopup* window = Show(popup);
    ASSERT_NE(window, nullptr);
    // The shown caption is the title prefixed with "Tarvex - ".
    EXPECT_EQ(window->windowTitle(), "Tarvex - Fire");
    EXPECT_EQ(window->Caption(), "Tarvex - Fire");
    EXPECT_EQ(window->size(), QSize(300, 200));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::Tool));
    EXPECT_TRUE(window->isVisible());

    auto* text = window->findChild<QTextEdit*>();
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isReadOnly());
    // The lines are joined with a newline and shown as plain text, so the tags appear literally.
    EXPECT_EQ(text->toPlainText(), "Capcode 1234567\n<b>not markup</b>");
    EXPECT_EQ(text->font().pointSize(), 14);
    EXPECT_TRUE(text->font().bold());
    EXPECT_TRUE(text->font().underline());
    EXPECT_FALSE(text->font().italic());
    // Colour 0 becomes the background: 0x0000FF read as 0x00BBGGRR gives R=255, G=0, B=0. Colour 1
    // becomes the text colour.
    EXPECT_EQ(text->palette().color(QPalette::Base), QColor(255, 0, 0));
    EXPECT_EQ(text->palette().color(QPalette::Text), QColor(0, 0, 255));
}

TEST_F(AlertPopupTest, EscapeCloses)
{
    // A second popup stays open, so the count shows that only the escaped one left the list.
    Show(Definition("Other"));
    TfrmAlertPopup* window = Show(Definition("Fire"));
    ASSERT_NE(window, nullptr);
    int closed = 0;
    QObject::connect(window, &TfrmAlertPopup::Closed, [&closed] { ++closed; });
    // The key reaches the text box first, which leaves it to the window.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(window->findChild<QTextEdit*>(), &escape);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(popups->OpenCount(), 1);
    window->close();
    // Closed is emitted once per window, however often it is closed.
    EXPECT_EQ(closed, 1) << "closing again does not count again";
    EXPECT_EQ(popups->OpenCount(), 1);
}

TEST_F(AlertPopupTest, TimeoutClosesThePopupByItself)
{
    // Only the first popup has a time-out, so only it should close. WaitFor allows 5000 ms.
    TfrmAlertPopup* timed = Show(Definition("Timed", 1));
    TfrmAlertPopup* lasting = Show(Definition("Lasting", 0));
    ASSERT_NE(timed, nullptr);
    ASSERT_NE(lasting, nullptr);
    bool closed = false;
    QObject::connect(timed, &TfrmAlertPopup::Closed, [&closed] { closed = true; });
    EXPECT_TRUE(WaitFor([&] { return closed; }));
    // Flushes the timed window's deferred deletion before the list is inspected.
    DeleteClosed();
    EXPECT_EQ(popups->OpenCount(), 1);
    ASSERT_EQ(popups->OpenWindows().size(), 1u);
    EXPECT_EQ(popups->OpenWindows()[0], lasting) << "a popup without time-out stays";
}

TEST_F(AlertPopupTest, PopupsCascadeAndStartOver)
{
    std::vector<QPoint> places;
    for (int i = 0; i < 3; ++i)
        places.push_back(Show(Definition(QString("Popup %1").arg(i)))->pos());
    // Each new popup is placed 30 px right and 30 px down from the previous one, starting at (30,
    // 60).
    EXPECT_EQ(places, std::vector<QPoint>({{30, 60}, {60, 90}, {90, 120}}));
    EXPECT_EQ(popups->OpenCount(), 3);

    for (TfrmAlertPopup* window : popups->OpenWindows())
        window->close();
    DeleteClosed();
    EXPECT_EQ(popups->OpenCount(), 0);
    // Once no popups are open, placement starts again from the first place.
    EXPECT_EQ(Show(Definition("Again"))->pos(), QPoint(30, 60));
}

TEST_F(AlertPopupTest, ClosingByCaptionClosesOnlyThose)
{
    Show(Definition("Tower"));
    Show(Definition("Fire"));
    Show(Definition("Tower"));
    // Two of the three popups share this caption; only those two close.
    popups->ClosePopups("Tarvex - Tower");
    DeleteClosed();
    ASSERT_EQ(popups->OpenWindows().size(), 1u);
    EXPECT_EQ(popups->OpenWindows()[0]->Caption(), "Tarvex - Fire");
    EXPECT_EQ(popups->OpenCount(), 1);
    popups->ClosePopups("Tower");
    EXPECT_EQ(popups->OpenCount(), 1) << "captions are compared whole";
}

TEST_F(AlertPopupTest, FlashingAlternatesTheTitle)
{
    TPopAlert popup = Definition("Fire", 0, true);
    // A 50 ms interval lets three title changes arrive well within WaitFor's bound.
    popup.SetDim(TPopAlert::pdFlashInterval, 50);
    TfrmAlertPopup* window = Show(popup);
    ASSERT_NE(window, nullptr);
    QStringList titles;
    QObject::connect(window, &QWidget::windowTitleChanged,
                     [&titles](const QString& title) { titles << title; });
    ASSERT_TRUE(WaitFor([&] { return titles.size() >= 3; }));
    // The flashed title differs from the caption but contains it; the titles then alternate
    // between flashed, caption and flashed again.
    EXPECT_NE(titles[0], "Tarvex - Fire");
    EXPECT_TRUE(titles[0].contains("Tarvex - Fire"));
    EXPECT_EQ(titles[1], "Tarvex - Fire");
    EXPECT_EQ(titles[2], titles[0]);
}

TEST_F(AlertPopupTest, ListClosesItsPopupsWhenItGoes)
{
    // QPointer turns null once the widget is deleted, which shows the list's destruction closed
    // the popup and the flush deleted it.
    QPointer<TfrmAlertPopup> window = Show(Definition("Fire"));
    ASSERT_FALSE(window.isNull());
    popups.reset();
    DeleteClosed();
    EXPECT_TRUE(window.isNull());
}

} // namespace
