// The alarm editor over the real window and a running pipeline: a changed interval takes
// effect at once, a disabled alarm stops watching and its light goes out, the last alarm of a
// channel stays, bad input is refused, the sound test and the indicator preview.

#include "ui/alarmeditor.h"

#include "core/exceptions.h"
#include "support/dialogs.h"
#include "support/screenshots.h"
#include "ui/editordialogs.h"
#include "ui/keytyping.h"
#include "ui/objectgrids.h"
#include "ui/popuppanel.h"
#include "ui/recipientspanel.h"
#include "ui/windowtest.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>

using namespace tarvex;
using namespace tarvex::test;

namespace {

class AlarmEditorTest : public TWindowTest {
protected:
    // Each editor works on the test's running system and reception for one channel.
    std::unique_ptr<TfrmEditAlarm> Editor(int channelNo)
    {
        return std::make_unique<TfrmEditAlarm>(*system, *reception, channelNo);
    }
    // Clearing with a key press and then typing goes through the edit's input handling as a user's
    // keys would.
    static void Type(QLineEdit* edit, const QString& text)
    {
        edit->selectAll();
        PressKey(edit, Qt::Key_Delete);
        TypeKeys(edit, text);
    }
    // "name|capcode|interval|enabled", or empty when there is no such row.
    QString AlarmRow(int alarmId)
    {
        // SQLite's || operator joins the columns into one string, so a whole row compares in one
        // check.
        const QVariantList rows = RawQuery(
            database->Path, QStringLiteral("SELECT AlarmName || '|' || AlarmCapcode || '|' || "
                                           "AlarmInterval || '|' || AlarmEnabled FROM VelAlarm "
                                           "WHERE AlarmId=%1")
                                .arg(alarmId));
        return rows.isEmpty() ? QString() : rows.first().toString();
    }
};

TEST_F(AlarmEditorTest, AChangedIntervalCountsFromTheSaveAndFires)
{
    // The interval is in seconds: 60 shows as 1 minute and 0 seconds in the editor.
    TVelAlarm* alarm = WatchCapcode(1, 1234, 60);
    StartFed();
    ASSERT_TRUE(alarm->IsWatching());
    // Half of the old interval passes before the change.
    clock.AdvanceSeconds(30);

    auto editor = Editor(1);
    EXPECT_EQ(Child<QLineEdit>(*editor, "edtMinutes")->text(), "1");
    EXPECT_EQ(Child<QLineEdit>(*editor, "edtSeconds")->text(), "0");
    Type(Child<QLineEdit>(*editor, "edtMinutes"), "0");
    Type(Child<QLineEdit>(*editor, "edtSeconds"), "10");
    ASSERT_TRUE(editor->Pending());
    Child<QPushButton>(*editor, "btnSave")->click();
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_EQ(AlarmRow(1), "Alarm 1|1234|10|1");

    // At 9.9 s after the save nothing has fired, and by 10.4 s it has. Counting from the start, 30
    // s would already have passed, so the interval runs from the save.
    clock.AdvanceSeconds(9.9);
    EXPECT_EQ(window->AlarmChannelsText(), "");
    clock.AdvanceSeconds(0.5); // the firing, and the light's first blink
    EXPECT_TRUE(Light(1)->IsLit()) << "fires ten seconds after the change, not at sixty";
    EXPECT_EQ(window->AlarmChannelsText(), "Alarm on channel:  1");
    // Tag 3 is the interval column of the alarm grid.
    EXPECT_EQ(editor->Grid().CellText(0, editor->Grid().ColumnOfTag(3)), "10");
}

TEST_F(AlarmEditorTest, DisablingARunningAlarmStopsItsWatchAndClearsItsLight)
{
    // The interval is 20 s, so 21 s is enough to light it.
    TVelAlarm* alarm = WatchCapcode(2, 2222, 20);
    StartFed();
    clock.AdvanceSeconds(21);
    ASSERT_TRUE(Light(2)->IsLit());
    ASSERT_EQ(window->AlarmChannelsText(), "Alarm on channel:  2");

    auto editor = Editor(2);
    Child<QCheckBox>(*editor, "chkAlarmEnabled")->setChecked(false);
    ASSERT_TRUE(editor->Save());
    EXPECT_FALSE(alarm->IsWatching());
    EXPECT_FALSE(Light(2)->IsLit());
    // The light goes out at once, but the window's channel text changes only through the event
    // loop.
    ASSERT_TRUE(PumpUntil([&] { return window->AlarmChannelsText().isEmpty(); }));
    clock.AdvanceSeconds(120);
    EXPECT_FALSE(Light(2)->IsLit()) << "it no longer fires";
    EXPECT_EQ(AlarmRow(2), "Alarm 2|2222|20|0");

    // Enabled again while the channel runs armed, it watches again.
    Child<QCheckBox>(*editor, "chkAlarmEnabled")->setChecked(true);
    ASSERT_TRUE(editor->Save());
    EXPECT_TRUE(alarm->IsWatching());
}

// Channel 3's alarms are off, so even an enabled alarm there does not watch.
TEST_F(AlarmEditorTest, AnAlarmOfAChannelWhoseAlarmsAreOffDoesNotWatch)
{
    StartFed();
    auto editor = Editor(3);
    Child<QCheckBox>(*editor, "chkAlarmEnabled")->setChecked(true);
    Type(Child<QLineEdit>(*editor, "edtCapcode"), "333");
    ASSERT_TRUE(editor->Save());
    EXPECT_FALSE(Channel(3).Alarms().First()->IsWatching());
    clock.AdvanceSeconds(120);
    EXPECT_FALSE(Light(3)->IsLit());
}

TEST_F(AlarmEditorTest, AnAlarmThatCannotFireSaysSoAndTheChannelAlarmsCanBeTurnedOnThere)
{
    StartFed();
    auto editor = Editor(3);
    // The editor is shown so that the visibility checks mean something.
    editor->show();
    Child<QCheckBox>(*editor, "chkAlarmEnabled")->setChecked(true);
    Type(Child<QLineEdit>(*editor, "edtCapcode"), "333");
    ASSERT_TRUE(editor->Save());
    ASSERT_FALSE(Channel(3).AlarmOn());
    auto* warning = Child<QLabel>(*editor, "lblChannelAlarmsOff");
    auto* turnOn = Child<QPushButton>(*editor, "btnChannelAlarmsOn");
    ASSERT_TRUE(warning && turnOn);
    EXPECT_TRUE(warning->isVisible()) << "the alarm is on, but it can never fire";
    EXPECT_TRUE(turnOn->isVisible());

    // Turning the channel's alarms on is stored in VelChannel and starts the saved alarm watching
    // on the running channel.
    turnOn->click();
    EXPECT_TRUE(Channel(3).AlarmOn());
    EXPECT_EQ(RawQuery(database->Path, "SELECT AlarmOn FROM VelChannel WHERE ChannelNo=3")
                  .first()
                  .toInt(),
              1);
    EXPECT_TRUE(Channel(3).Alarms().First()->IsWatching()) << "the running channel watches now";
    EXPECT_FALSE(warning->isVisible());
    EXPECT_FALSE(turnOn->isVisible());
}

TEST_F(AlarmEditorTest, NewAlarmsAreStoredAtOnceAndTheLastAlarmStays)
{
    auto editor = Editor(1);
    auto* remove = Child<QPushButton>(*editor, "btnDeleteAlarm");
    // The only alarm of a channel cannot be deleted; the button is disabled, and the call does
    // nothing and shows nothing.
    EXPECT_FALSE(remove->isEnabled());
    editor->DeleteAlarm();
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_EQ(Channel(1).Alarms().Count(), 1);

    Child<QPushButton>(*editor, "btnNewAlarm")->click();
    ASSERT_EQ(Channel(1).Alarms().Count(), 2);
    ASSERT_NE(editor->Alarm(), nullptr);
    // Channels 1 to 4 already hold alarms 1 to 4, so the new alarm is 5. It is stored at once with
    // capcode 0, interval 20 and disabled.
    EXPECT_EQ(editor->Alarm()->Id(), 5) << "alarm ids are unique over every channel";
    EXPECT_EQ(AlarmRow(5), "Alarm 5|0|20|0");
    EXPECT_EQ(editor->Grid().RowCount(), 2);
    EXPECT_TRUE(remove->isEnabled());

    remove->click();
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].Text,
              "Alarm \"Alarm 5\" will be removed permanently.\r\nDelete anyway?");
    EXPECT_EQ(Channel(1).Alarms().Count(), 1);
    EXPECT_TRUE(AlarmRow(5).isEmpty());
    EXPECT_FALSE(remove->isEnabled());
    // After the delete the editor falls back to the channel's remaining alarm.
    EXPECT_EQ(editor->Alarm()->Id(), 1);
}

TEST_F(AlarmEditorTest, BadInputIsRefusedWithItsMessageAndNothingIsStored)
{
    const struct {
        const char* field;
        const char* text;
        const char* message;
    } cases[] = {
        {"edtName", "  ", "The alarm name must not be empty."},
        {"edtCapcode", "9999999999", "The capcode must be a number from 0 to 2147483647."},
        {"edtCapcode", "", "The capcode must be a number from 0 to 2147483647."},
        {"edtSeconds", "", "The interval must be given in whole minutes and seconds."},
        {"edtImageOn", "/nowhere/lit.bmp", nullptr},
        {"edtImageOff", "/nowhere/unlit.png", nullptr},
    };
    auto editor = Editor(4);
    for (const auto& c : cases) {
        boxes.ClearShown();
        // Reloading alarm 4 each round drops the previous round's bad text. The name change
        // ensures that any save would show in the row.
        editor->ShowAlarm(4);
        Type(Child<QLineEdit>(*editor, "edtName"), "Renamed");
        Type(Child<QLineEdit>(*editor, c.field), c.text);
        EXPECT_FALSE(editor->Save()) << c.field;
        ASSERT_EQ(boxes.Shown().size(), 1u) << c.field;
        EXPECT_EQ(boxes.Shown()[0].Kind, TBoxKind::Error);
        if (c.message)
            EXPECT_EQ(boxes.Shown()[0].Text, c.message);
        EXPECT_EQ(AlarmRow(4), "Alarm 4|0|60|0") << c.field;
        EXPECT_EQ(Channel(4).Alarms().First()->Name(), "Alarm 4");
    }
    EXPECT_EQ(RawQuery(database->Path, "SELECT ImageOn FROM AlarmDisplay WHERE ChannelNo=4")
                  .first()
                  .toString(),
              "");
    Child<QLineEdit>(*editor, "edtCapcode")->clear();
    // The capcode edit drops the non-digit while typing, so "12x3" becomes "123".
    TypeKeys(Child<QLineEdit>(*editor, "edtCapcode"), "12x3");
    EXPECT_EQ(Child<QLineEdit>(*editor, "edtCapcode")->text(), "123") << "digits only";
}

TEST_F(AlarmEditorTest, LeavingWithUnsavedChangesAsksFirst)
{
    const struct {
        TBoxAnswer answer;
        bool closed;
        int stored;
    } cases[] = {
        {TBoxAnswer::Cancel, false, 0},
        {TBoxAnswer::No, true, 0},
        {TBoxAnswer::Yes, true, 4321},
    };
    for (const auto& c : cases) {
        boxes.ClearShown();
        auto editor = Editor(2);
        editor->show();
        Type(Child<QLineEdit>(*editor, "edtCapcode"), "4321");
        boxes.QueueAnswer(c.answer);
        // reject is the close path that asks about unsaved changes.
        editor->reject();
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_EQ(boxes.Shown()[0].Text, "Do you want to save the changes to alarm \"Alarm 2\"?");
        EXPECT_EQ(editor->isVisible(), !c.closed);
        // Field 1 of the row is the capcode.
        EXPECT_EQ(AlarmRow(2).section('|', 1, 1).toInt(), c.stored);
    }
}

TEST_F(AlarmEditorTest, TheSoundTestBeepsWithTheShownSettingsUntilStopped)
{
    auto editor = Editor(1);
    // The custom sound is chosen so that the shown frequency, 1000 Hz, is the one used for the
    // test beeps.
    Child<QRadioButton>(*editor, "rbCustom")->setChecked(true);
    Child<QSpinBox>(*editor, "spnFrequency")->setValue(1000);
    Child<QSpinBox>(*editor, "spnRepeat")->setValue(100);
    Child<QPushButton>(*editor, "btnTestSound")->click();
    EXPECT_TRUE(editor->Alarm()->InTestMode());
    EXPECT_TRUE(Child<QPushButton>(*editor, "btnStopTest")->isEnabled());
    clock.Advance(400);
    ASSERT_EQ(sound.Count(TRecordingSoundService::TCall::Beep), 2);
    EXPECT_EQ(sound.Calls.back().Frequency, 1000);
    Child<QPushButton>(*editor, "btnStopTest")->click();
    EXPECT_FALSE(editor->Alarm()->InTestMode());
    // The alarm keeps its stored frequency; the test sound used only what the editor showed.
    EXPECT_EQ(editor->Alarm()->SoundFrequency(), 3660) << "the test changes nothing";
    clock.Advance(400);
    EXPECT_EQ(sound.Count(TRecordingSoundService::TCall::Beep), 2);
    EXPECT_TRUE(window->AlarmChannelsText().isEmpty()) << "a test is no alarm";
}

TEST_F(AlarmEditorTest, TheIndicatorIsPreviewedInTheEditorAndSavedForTheChannel)
{
    auto editor = Editor(2);
    // The preview lights the editor's own indicator at the shown blink interval. The channel keeps
    // its 200 ms until the save.
    Child<QSpinBox>(*editor, "spnBlink")->setValue(300);
    Child<QPushButton>(*editor, "btnPreview")->click();
    clock.Advance(300);
    EXPECT_TRUE(editor->PreviewLight().IsLit());
    EXPECT_FALSE(Light(2)->IsLit()) << "the window's light is not lent out";
    Child<QPushButton>(*editor, "btnEndPreview")->click();
    EXPECT_FALSE(editor->PreviewLight().IsLit());
    EXPECT_EQ(Channel(2).Alarms().GetBlinkInterval(), 200);

    ASSERT_TRUE(editor->Pending());
    ASSERT_TRUE(editor->Save());
    EXPECT_EQ(Channel(2).Alarms().GetBlinkInterval(), 300);
    EXPECT_EQ(RawQuery(database->Path, "SELECT RepeatInterval FROM AlarmDisplay WHERE ChannelNo=2")
                  .first()
                  .toInt(),
              300);
}

TEST_F(AlarmEditorTest, TheWindowOpensTheEditorOfEachChannel)
{
    QAction* item = window->findChild<QAction*>("mnuSetAlarm3");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isEnabled());
    int opened = 0;
    // The dialog hook is replaced, so the menu item reports which channel it would open.
    EditorDialogs().AlarmEditor = [&opened](int channelNo) { opened = channelNo; };
    item->trigger();
    EXPECT_EQ(opened, 3);
    // Channel 9 does not exist, so building an editor for it throws.
    EXPECT_THROW(TfrmEditAlarm(*system, *reception, 9), EVelNoObject);
}

TEST_F(AlarmEditorTest, PopupAndRecipientsAreSavedWithTheAlarmAndUsedWhenItFires)
{
    WatchCapcode(1, 1234, 30);
    StartFed();
    auto editor = Editor(1);
    auto* email = Child<TRecipientsPanel>(*editor, "pnlEmail");
    EXPECT_FALSE(email->isEnabled()) << "e-mails are off";
    // The recipients panel stays disabled until e-mails are switched on. AddRecipient refuses text
    // without an "@".
    Child<QCheckBox>(*editor, "chkEmail")->setChecked(true);
    EXPECT_TRUE(email->isEnabled());
    ASSERT_TRUE(email->AddRecipient("ops@example.com"));
    EXPECT_FALSE(email->AddRecipient("no-at-sign"));
    auto* popup = editor->findChild<TPopupPanel*>("pnlPopup");
    ASSERT_NE(popup, nullptr);
    popup->findChild<QCheckBox*>("chkEnabled")->setChecked(true);
    ASSERT_TRUE(editor->Pending());
    ASSERT_TRUE(editor->Save());
    EXPECT_EQ(RawQuery(database->Path, "SELECT VelEmail FROM EmailAlarm WHERE OwnerId=1"),
              QVariantList{"ops@example.com"});
    EXPECT_EQ(
        RawQuery(database->Path, "SELECT Enabled FROM AlarmPopAlert WHERE PopId=1").first().toInt(),
        1);
    EXPECT_FALSE(editor->Pending());
    // Tag 7 is the column that marks whether the alarm's popup is enabled.
    EXPECT_EQ(editor->Grid().CellText(0, editor->Grid().ColumnOfTag(7)), "  Yes");

    // The firing shows the popup the editor enabled.
    clock.AdvanceSeconds(31);
    // The firing opens a top-level popup titled with the alarm's name.
    EXPECT_TRUE(PumpUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && w->windowTitle() == "Tarvex - Alarm 1")
                return true;
        }
        return false;
    }));
}

// Disabled by default; when run, it saves a screenshot of the editor and of each tab chosen by
// index.
TEST_F(AlarmEditorTest, DISABLED_ScreenshotAlarmEditor)
{
    WatchCapcode(1, 1234, 90);
    auto editor = Editor(1);
    editor->resize(700, 560);
    SaveScreenshot(*editor, "alarm-editor");
    Child<QTabWidget>(*editor, "tabs")->setCurrentIndex(1);
    SaveScreenshot(*editor, "alarm-editor-sound");
    Child<QTabWidget>(*editor, "tabs")->setCurrentIndex(2);
    SaveScreenshot(*editor, "alarm-editor-popup");
    Child<QTabWidget>(*editor, "tabs")->setCurrentIndex(3);
    SaveScreenshot(*editor, "alarm-editor-email");
    Child<QTabWidget>(*editor, "tabs")->setCurrentIndex(6);
    SaveScreenshot(*editor, "alarm-editor-indicator");
}

} // namespace
