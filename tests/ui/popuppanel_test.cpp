// The popup page of the editors: the definition's settings in and out, the editor's bounds,
// refusal of what the definition would silently drop, and the test popup.

#include "core/messageboxes.h"
#include "filtering/filter.h"
#include "support/dialogs.h"
#include "ui/alertpopup.h"
#include "ui/colourbutton.h"
#include "ui/popuppanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace tarvex {
namespace {

// Each test gets a fresh panel already loaded from filter 3's popup alert, with message boxes
// recorded rather than shown.
class PopupPanelTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Installed before the panel can raise anything, so every box it shows lands in the
        // recorder, where tests read it through Shown().
        InstallMessageBoxes(&boxes);
        // The loaded title is expected to read "Filter 3", which matches this id rather than the
        // name "Gate" set below.
        filter = filters.AddNew(3, ftCapcode);
        filter->SetName("Gate");
        // The factory builds a sample hit from this filter for the word it is given; the test
        // popup's text comes from that hit.
        panel.Setup(okFilter, [this](const QString& word) {
            return std::make_unique<TSampleHit>(*filter, word);
        });
        // Load comes after Setup, so the panel starts out matching the alert and HasChanges is
        // false.
        panel.Load(filter->PopAlert());
    }
    // Clears the global hook, so later code cannot reach the recorder once this fixture is
    // destroyed.
    void TearDown() override { InstallMessageBoxes(nullptr); }

    template <class T> T* Child(const char* name) const { return test::Child<T>(panel, name); }

    // Members are destroyed in reverse order, so the panel goes first, before the filters and the
    // recorder it may use.
    TRecordingMessageBoxes boxes;
    TVelFilters filters{nullptr};
    TVelFilter* filter = nullptr;
    TPopupPanel panel;
};

TEST_F(PopupPanelTest, LoadsUnchangedAndAppliesEverySetting)
{
    EXPECT_FALSE(panel.HasChanges());
    EXPECT_EQ(Child<QLineEdit>("edtTitle")->text(), "Filter 3");
    Child<QCheckBox>("chkEnabled")->click();
    // After this single click the usage bits read 3, so one of the two hit bits was already set on
    // load.
    Child<QCheckBox>("chkOnOccurrenceHit")->click();
    Child<QLineEdit>("edtTitle")->setText("Gate alert");
    Child<QSpinBox>("spnWidth")->setValue(300);
    Child<QSpinBox>("spnHeight")->setValue(200);
    Child<QSpinBox>("spnTimeout")->setValue(5);
    Child<QSpinBox>("spnFlashInterval")->setValue(400);
    Child<QSpinBox>("spnFontSize")->setValue(12);
    Child<QComboBox>("cmbFontName")->setEditText("DejaVu Sans");
    Child<QCheckBox>("chkBold")->click();
    Child<QCheckBox>("chkStrikeOut")->click();
    Child<TColourButton>("btnColour")->SetColour(0x00FF00);
    Child<TColourButton>("btnFontColour")->SetColour(0x112233);
    // Selecting everything and typing replaces the loaded format; Insert Tag then puts "<Capcode>"
    // at the cursor, giving "At <Capcode>".
    auto* format = Child<QPlainTextEdit>("txtFormat");
    format->selectAll();
    QTest::keyClicks(format, "At ");
    Child<QComboBox>("cmbTags")->setCurrentText("Capcode");
    Child<QPushButton>("btnInsertTag")->click();
    EXPECT_TRUE(panel.HasChanges());
    EXPECT_FALSE(filter->PopAlert().Enabled()) << "nothing reaches the owner before Apply";

    ASSERT_TRUE(panel.Validate());
    panel.Apply(filter->PopAlert());
    const TPopAlert& popup = filter->PopAlert();
    EXPECT_TRUE(popup.Enabled());
    EXPECT_EQ(popup.GetUsageBits(), 3);
    EXPECT_EQ(popup.Title(), "Gate alert");
    EXPECT_EQ(popup.Width(), 300);
    EXPECT_EQ(popup.Height(), 200);
    EXPECT_EQ(popup.Timeout(), 5);
    EXPECT_EQ(popup.FlashInterval(), 400);
    EXPECT_EQ(popup.FontSize(), 12);
    EXPECT_EQ(popup.FontName(), "DejaVu Sans");
    EXPECT_EQ(popup.FontStyleBits(), fsBold | fsStrikeOut);
    EXPECT_EQ(popup.Colour(), 0x00FF00);
    EXPECT_EQ(popup.FontColour(), 0x112233);
    EXPECT_EQ(popup.FormatStr(), "At <Capcode>");
    EXPECT_TRUE(popup.IsModified());
    // Loading the applied alert back makes the panel match it again, which shows every field
    // survives the round trip.
    panel.Load(popup);
    EXPECT_FALSE(panel.HasChanges());
}

// QSpinBox clamps an out-of-range setValue to its bounds: the timeout is kept within 0 to 300, the
// flash interval within 50 to 1000.
TEST_F(PopupPanelTest, TimeOutAndFlashIntervalStayWithinTheirBounds)
{
    struct TCase {
        const char* Spin;
        int Typed;
        int Kept;
    } const cases[] = {{"spnTimeout", 301, 300},
                       {"spnTimeout", -1, 0},
                       {"spnFlashInterval", 20, 50},
                       {"spnFlashInterval", 5000, 1000}};
    for (const TCase& c : cases) {
        auto* spin = Child<QSpinBox>(c.Spin);
        spin->setValue(c.Typed);
        EXPECT_EQ(spin->value(), c.Kept) << c.Spin << " " << c.Typed;
    }
}

// "<Capcode" has one "<" and no ">"; Validate returns false and must show exactly one Error box
// naming the reason.
TEST_F(PopupPanelTest, WhatTheDefinitionWouldDropSilentlyIsRefusedWithAMessage)
{
    struct TCase {
        const char* Title;
        const char* Format;
        const char* Error;
    } const cases[] = {
        {"", "Test", "The popup title cannot be empty"},
        {"Gate", "<Capcode", "The popup text format needs as many \"<\" as \">\" characters"},
    };
    for (const TCase& c : cases) {
        // Cleared per case, so the size check counts only the box raised by this case.
        boxes.ClearShown();
        Child<QLineEdit>("edtTitle")->setText(QString::fromLatin1(c.Title));
        Child<QPlainTextEdit>("txtFormat")->setPlainText(QString::fromLatin1(c.Format));
        EXPECT_FALSE(panel.Validate());
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_EQ(boxes.Shown()[0].Kind, TBoxKind::Error);
        EXPECT_EQ(boxes.Shown()[0].Text, QString::fromLatin1(c.Error));
    }
}

TEST_F(PopupPanelTest, TheTestPopupShowsTheCurrentSettingsAndTheSampleHit)
{
    Child<QLineEdit>("edtTitle")->setText("Gate alert");
    Child<QSpinBox>("spnWidth")->setValue(320);
    Child<QPlainTextEdit>("txtFormat")->setPlainText("<Capcode>\n<Message Text>");
    // The test popup is built from the panel's current settings, without Apply, and is tracked by
    // TestPopups.
    Child<QPushButton>("btnTest")->click();
    ASSERT_EQ(panel.TestPopups().OpenCount(), 1);
    TfrmAlertPopup* popup = panel.TestPopups().OpenWindows().front();
    EXPECT_EQ(popup->Caption(), "Tarvex - Gate alert");
    EXPECT_EQ(popup->width(), 320);
    // "<Capcode>" expands to the sample hit's capcode and "<Message Text>" to a text naming the
    // filter "Gate".
    EXPECT_EQ(popup->findChild<QTextEdit*>()->toPlainText(),
              "1234567\nPopup test message for \"Gate\" filter");
    EXPECT_EQ(filter->PopAlert().Title(), "Filter 3") << "a test changes nothing";
}

TEST(PopupPanelOwners, AlarmsHaveNoHitKinds)
{
    TPopupPanel panel;
    // isVisible is false for every child of a hidden widget, so the panel is shown first to make
    // the visibility check mean something.
    panel.show();
    panel.Setup(okAlarm, {});
    EXPECT_FALSE(panel.findChild<QCheckBox*>("chkOnFilterHit")->isVisible());
    EXPECT_FALSE(panel.findChild<QPushButton*>("btnTest")->isEnabled());
}

} // namespace
} // namespace tarvex
