// The channel editor driven as an operator would, over the real window and system: what it
// stores, what it refuses, channels made and deleted with their alarms, and the hardware
// settings sent to the simulated receiver.

#include "ui/channeleditor.h"

#include "intake/protocols.h"
#include "support/dialogs.h"
#include "support/screenshots.h"
#include "ui/editordialogs.h"
#include "ui/keytyping.h"
#include "ui/windowtest.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <climits>
#include <functional>

using namespace tarvex;
using namespace tarvex::test;

namespace {

TEST(ChannelFrequencyText, MegahertzBecomeHzRoundedHalfToEven)
{
    // Each case gives the text, the decimal point to accept and the expected Hz, or nullopt when
    // the text must be refused.
    const struct {
        const char* text;
        QChar point;
        std::optional<int> hz;
    } cases[] = {
        {"152.8375", '.', 152837500},
        {"0", '.', 0},
        {"-1.5", '.', -1500000},
        {".5", '.', 500000},
        {"7.", '.', 7000000},
        {"1,5", ',', 1500000},
        // Halves go to the even Hz; a decimal fraction is read exactly, not as a binary one.
        {"1.0000005", '.', 1000000},
        {"1.0000015", '.', 1000002},
        {"1.0000025", '.', 1000002},
        {"-1.0000015", '.', -1000002},
        {"1.00000051", '.', 1000001},
        {"0.0000004", '.', 0},
        {"0.0000006", '.', 1},
        {"2147.483647", '.', INT_MAX},
        {"-2147.483648", '.', INT_MIN},
        // Not a number, or not a 32-bit number of Hz.
        {"2147.483648", '.', std::nullopt},
        {"999999999", '.', std::nullopt},
        {"", '.', std::nullopt},
        {"-", '.', std::nullopt},
        {".", '.', std::nullopt},
        {"1.2.3", '.', std::nullopt},
        {"--1", '.', std::nullopt},
        {"1-", '.', std::nullopt},
        {"1,5", '.', std::nullopt},
        {"1e3", '.', std::nullopt},
        {" 1", '.', std::nullopt},
    };
    // The text is printed with a failure so the failing case can be found.
    for (const auto& c : cases)
        EXPECT_EQ(FrequencyHzFromText(c.text, c.point), c.hz) << c.text;
}

// Runs the editor over the TWindowTest system and receiver.
class ChannelEditorTest : public TWindowTest {
protected:
    void SetUp() override
    {
        TWindowTest::SetUp();
        editor = std::make_unique<TfrmEditChannel>(*system, *reception);
    }
    void TearDown() override
    {
        editor.reset();
        // The editor is destroyed before the base tear-down, so it never outlives the system and
        // reception it refers to.
        TWindowTest::TearDown();
    }

    // Finds a child of the editor by object name.
    template <class T> T* Child(const char* name) const { return test::Child<T>(*editor, name); }
    QLineEdit* Title() const { return Child<QLineEdit>("edtTitle"); }
    QLineEdit* Frequency() const { return Child<QLineEdit>("edtFrequency"); }
    void Type(QLineEdit* edit, const QString& text)
    {
        // Replaces the text with real key presses, so the field's input rules and change signals
        // run as they would for a user.
        edit->selectAll();
        PressKey(edit, Qt::Key_Delete);
        TypeKeys(edit, text);
    }
    // The columns of the channel's row joined with "|", or empty when there is none.
    QString Row(int channelNo, const char* columns = "ChannelName || '|' || Frequency || '|' || "
                                                     "Standard")
    {
        // Reads the database file directly rather than the in-memory channels, so the test sees
        // what was actually stored. The default columns are joined by SQL concatenation.
        const QVariantList rows =
            RawQuery(database->Path, QStringLiteral("SELECT %1 FROM VelChannel WHERE ChannelNo=%2")
                                         .arg(QString::fromLatin1(columns))
                                         .arg(channelNo));
        return rows.isEmpty() ? QString() : rows.first().toString();
    }
    // Returns the first column of the first row; queries such as COUNT(*) always return one.
    int Count(const QString& sql) { return RawQuery(database->Path, sql).first().toInt(); }

    std::unique_ptr<TfrmEditChannel> editor;
};

TEST_F(ChannelEditorTest, SavesTheShownValuesUnderTheirChannel)
{
    // A stored channel that has never been edited shows a default title and a zero frequency, with
    // nothing pending and Save disabled.
    editor->ShowChannel(2);
    EXPECT_EQ(Title()->text(), "Channel 2");
    EXPECT_EQ(Frequency()->text(), "000.0000");
    EXPECT_FALSE(editor->Pending());
    EXPECT_FALSE(Child<QPushButton>("btnSave")->isEnabled());

    // The surrounding blanks are trimmed before storing, so the row reads "Harbour".
    Type(Title(), "  Harbour  ");
    Type(Frequency(), "152.8375");
    Child<QComboBox>("cmbProtocol")->setCurrentText("Flex");
    Child<QCheckBox>("chkShowFilteredOnly")->setChecked(true);
    EXPECT_TRUE(editor->Pending());
    ASSERT_TRUE(Child<QPushButton>("btnSave")->isEnabled());
    Child<QPushButton>("btnSave")->click();

    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_FALSE(editor->Pending());
    // 152.8375 MHz is stored as 152837500 Hz.
    EXPECT_EQ(Row(2), "Harbour|152837500|Flex");
    EXPECT_EQ(Channel(2).ProtocolId(), 2);
    EXPECT_TRUE(Channel(2).GetSwitch(csShowFilteredOnly));
    EXPECT_EQ(Row(1, "ChannelName"), "Channel 1") << "only the channel shown changes";

    Type(Title(), "HARBOUR");
    // A title that differs only in letter case still counts as pending, so Save writes it.
    ASSERT_TRUE(editor->Save());
    EXPECT_EQ(Row(2, "ChannelName"), "HARBOUR") << "a change of letter case is a change";
}

TEST_F(ChannelEditorTest, TheCharacterSetIsKeptPerChannelInTheSettingsFile)
{
    editor->ShowChannel(3);
    auto* charset = Child<QComboBox>("cmbCharset");
    EXPECT_EQ(charset->currentText(), "ASCII") << "the default";
    charset->setCurrentText("German");
    EXPECT_TRUE(editor->Pending());
    ASSERT_TRUE(editor->Save());
    // The choice is written lower-case under the channel's own section of the settings file.
    // Channels never set read as "ascii".
    EXPECT_EQ(TDataAccess::ReadString("Channel3", "Charset", ""), "german");
    EXPECT_EQ(TVelSystem::ChannelCharset(3), "german");
    EXPECT_EQ(TVelSystem::ChannelCharset(2), "ascii");
    // Switching channels reloads the combo from each channel's stored value and leaves nothing
    // pending.
    editor->ShowChannel(2);
    EXPECT_EQ(charset->currentText(), "ASCII");
    editor->ShowChannel(3);
    EXPECT_EQ(charset->currentText(), "German");
    EXPECT_FALSE(editor->Pending());
}

TEST_F(ChannelEditorTest, TheFrequencyBoxTakesOnlyANumber)
{
    editor->ShowChannel(1);
    Frequency()->clear();
    // Letters, a second point and a minus that is not first are all dropped, so "1a2.3.4-5"
    // becomes "12.345".
    TypeKeys(Frequency(), "1a2.3.4-5");
    EXPECT_EQ(Frequency()->text(), "12.345");
    Frequency()->clear();
    TypeKeys(Frequency(), "-1234567890");
    EXPECT_EQ(Frequency()->text(), "-12345678") << "nine characters at most";
}

TEST_F(ChannelEditorTest, BadInputIsRefusedWithItsMessageAndNothingIsStored)
{
    const struct {
        const char* title;
        const char* frequency;
        const char* message;
    } cases[] = {
        {"   ", "100", "The channel title must not be empty."},
        {"Harbour", "-", "\"-\" is not a frequency in MHz from -2147.483648 to 2147.483647."},
        {"Harbour", "9999.9",
         "\"9999.9\" is not a frequency in MHz from -2147.483648 to 2147.483647."},
        {"Harbour", ".", "\".\" is not a frequency in MHz from -2147.483648 to 2147.483647."},
    };
    for (const auto& c : cases) {
        boxes.ClearShown();
        // Re-showing channel 3 drops the previous case's typed values.
        editor->ShowChannel(3);
        Type(Title(), c.title);
        Type(Frequency(), c.frequency);
        EXPECT_FALSE(editor->Save()) << c.frequency;
        ASSERT_EQ(boxes.Shown().size(), 1u) << c.frequency;
        EXPECT_EQ(boxes.Shown()[0].Kind, TBoxKind::Error);
        EXPECT_EQ(boxes.Shown()[0].Text, c.message);
        // A refused save leaves both the row and the in-memory channel at their defaults.
        EXPECT_EQ(Row(3), "Channel 3|0|Pocsag") << c.frequency;
        EXPECT_EQ(Channel(3).ChannelName(), "Channel 3");
    }
}

TEST_F(ChannelEditorTest, LeavingWithUnsavedChangesAsksFirst)
{
    const struct {
        TBoxAnswer answer;
        bool closed;
        const char* stored;
    } cases[] = {
        {TBoxAnswer::Cancel, false, "Channel 1"},
        {TBoxAnswer::No, true, "Channel 1"},
        {TBoxAnswer::Yes, true, "Quay"},
    };
    // Cancel keeps the dialog open and stores nothing, No closes without storing, and Yes stores
    // and then closes.
    for (const auto& c : cases) {
        boxes.ClearShown();
        // A new dialog shows channel 1, which is the channel named in the question.
        TfrmEditChannel dialog(*system, *reception);
        dialog.show();
        auto* title = dialog.findChild<QLineEdit*>("edtTitle");
        title->setText("Quay");
        boxes.QueueAnswer(c.answer);
        // Rejecting with a changed title raises the save question before anything closes.
        dialog.reject();
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_EQ(boxes.Shown()[0].Text,
                  "Do you want to save the changes to channel \"Channel 1\"?");
        EXPECT_EQ(dialog.isVisible(), !c.closed);
        EXPECT_EQ(Row(1, "ChannelName"), c.stored);
        // Channel 1's name is restored under the write lock, so each case starts from "Channel 1".
        TWriteLock lock(system->Channels());
        Channel(1).SetChannelName("Channel 1");
        Channel(1).Save();
    }

    // Choosing another channel asks the same; staying keeps the choice on the edited one.
    boxes.ClearShown();
    editor->ShowChannel(1);
    Title()->setText("Quay");
    auto* channels = Child<QComboBox>("cmbChannel");
    boxes.QueueAnswer(TBoxAnswer::Cancel);
    channels->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, so the test emits it to stand for a user's pick.
    Q_EMIT channels->activated(1);
    EXPECT_EQ(boxes.Shown().size(), 1u);
    // Cancelling puts the selection back on the edited channel and keeps the typed title.
    EXPECT_EQ(channels->currentText(), "1");
    EXPECT_EQ(Title()->text(), "Quay");
}

TEST_F(ChannelEditorTest, ADeletedChannelTakesItsAlarmsAndTheLastOneStays)
{
    // The fixture starts with four channels, which disables New, and with one alarm on channel 4.
    ASSERT_EQ(Count("SELECT COUNT(*) FROM VelAlarm WHERE ChannelNo=4"), 1);
    EXPECT_FALSE(Child<QPushButton>("btnNew")->isEnabled()) << "four channels at most";
    editor->ShowChannel(4);
    // With no answer queued, the deletion goes ahead, as the checks below show.
    editor->DeleteChannel();
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].Kind, TBoxKind::Delete);
    EXPECT_EQ(boxes.Shown()[0].Text,
              "Channel \"Channel 4\" will be removed permanently.\r\nDelete anyway?");
    EXPECT_EQ(system->Channels().FindChannel(4), nullptr);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM VelChannel WHERE ChannelNo=4"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM VelAlarm WHERE ChannelNo=4"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM AlarmDisplay WHERE ChannelNo=4"), 0);
    // After a deletion the editor falls back to showing channel 1.
    EXPECT_EQ(Child<QComboBox>("cmbChannel")->currentText(), "1") << "the first is shown";

    // A declined deletion keeps the channel, running again as it was.
    boxes.ClearShown();
    // Starts the system with its feed so that channel 2 is running when its deletion is declined.
    StartFed();
    editor->ShowChannel(2);
    ASSERT_TRUE(Channel(2).IsRunning());
    boxes.QueueAnswer(TBoxAnswer::No);
    editor->DeleteChannel();
    ASSERT_NE(system->Channels().FindChannel(2), nullptr);
    EXPECT_TRUE(Channel(2).IsRunning());
    // Stopped before the remaining deletions.
    system->Stop();

    // Deleting channels 2 and 3 leaves one channel. Delete is then disabled, and calling
    // DeleteChannel anyway asks nothing and removes nothing.
    for (int channelNo : {2, 3}) {
        editor->ShowChannel(channelNo);
        editor->DeleteChannel();
    }
    ASSERT_EQ(system->Channels().Count(), 1);
    EXPECT_FALSE(Child<QPushButton>("btnDelete")->isEnabled());
    boxes.ClearShown();
    editor->DeleteChannel();
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_EQ(system->Channels().Count(), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM VelChannel"), 1);
}

TEST_F(ChannelEditorTest, ANewChannelComesWithItsFirstAlarm)
{
    editor->ShowChannel(3);
    editor->DeleteChannel();
    ASSERT_TRUE(Child<QPushButton>("btnNew")->isEnabled());
    // Number 3 is the lowest free channel number after its deletion, so New reuses it.
    Child<QPushButton>("btnNew")->click();
    TVelChannel* channel = system->Channels().FindChannel(3);
    ASSERT_NE(channel, nullptr) << "the lowest free number";
    EXPECT_EQ(Child<QComboBox>("cmbChannel")->currentText(), "3");
    EXPECT_EQ(Title()->text(), "Channel 3");
    ASSERT_EQ(channel->Alarms().Count(), 1);
    // The new alarm takes the lowest unused alarm id, and the channel is stored switched off.
    EXPECT_EQ(channel->Alarms().First()->Id(), 3) << "the alarm ids' lowest gap";
    EXPECT_EQ(Row(3, "ChannelName || '|' || IsOn"), "Channel 3|0");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM VelAlarm WHERE ChannelNo=3 AND AlarmId=3"), 1);
    // Back at four channels, New is disabled again.
    EXPECT_FALSE(Child<QPushButton>("btnNew")->isEnabled());

    // The window shows the new channel's controls once the editor has closed.
    EditorDialogs().ChannelEditor = [] {};
    Trigger("acSetChannel");
    EXPECT_NE(window->findChild<QMenu*>("mnuCh3"), nullptr);
}

TEST_F(ChannelEditorTest, SwitchingAChannelOffWhileReceivingStopsItAndClearsItsLight)
{
    // The watch on channel 1 is set up so that advancing the clock 61 seconds lights its light.
    WatchCapcode(1, 555, 60);
    StartFed();
    editor->ShowChannel(1);
    clock.AdvanceSeconds(61);
    ASSERT_TRUE(Light(1)->IsLit());
    // Saving with the channel switched off stops it, clears its light and the alarm-channel text,
    // and stores IsOn as 0.
    Child<QCheckBox>("chkOn")->setChecked(false);
    ASSERT_TRUE(editor->Save());
    EXPECT_FALSE(Channel(1).IsRunning());
    EXPECT_FALSE(Light(1)->IsLit());
    EXPECT_EQ(window->AlarmChannelsText(), "");
    EXPECT_EQ(Row(1, "IsOn"), "0");
    EXPECT_FALSE(Child<QPushButton>("btnApply")->isEnabled()) << "only while stopped";

    Child<QCheckBox>("chkOn")->setChecked(true);
    // Switching it back on and saving starts it again.
    ASSERT_TRUE(editor->Save());
    EXPECT_TRUE(Channel(1).IsRunning());
}

TEST_F(ChannelEditorTest, SetChannelsOnStartupIsSavedAtOnce)
{
    // The checkbox writes to the settings file as soon as it changes, without Save.
    Child<QCheckBox>("chkSetOnStartup")->setChecked(true);
    EXPECT_TRUE(TDataAccess::ReadBool("Hardware", "SetAllChannels", false));
    Child<QCheckBox>("chkSetOnStartup")->setChecked(false);
    EXPECT_FALSE(TDataAccess::ReadBool("Hardware", "SetAllChannels", true));
}

class ChannelHardwareTest : public ChannelEditorTest {
protected:
    // Points the serial port at the pseudo-terminal, so commands to the receiver can be sent
    // without hardware.
    void Configure() override { TDataAccess::WriteString("Hardware", "CommPort", pty.SlavePath()); }
    TPty pty;
};

TEST_F(ChannelHardwareTest, ApplySendsTheStoredChannelToTheReceiver)
{
    ASSERT_TRUE(pty.IsOpen());
    QStringList statuses;
    QObject::connect(reception.get(), &TVelReception::StatusText,
                     [&statuses](const QString& text, bool) { statuses << text; });
    editor->ShowChannel(2);
    Type(Frequency(), "152.8375");
    // Apply with unsaved changes first asks to save; answering Yes stores the frequency before it
    // is sent.
    boxes.QueueAnswer(TBoxAnswer::Yes); // save the changes first
    Child<QPushButton>("btnApply")->click();
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].Text, "Do you want to save the changes to channel \"Channel 2\"?");
    EXPECT_EQ(Row(2, "Frequency"), "152837500");
    // Status texts arrive asynchronously from the receiver, so the test waits up to 10 s and
    // prints every status seen if the wait fails.
    ASSERT_TRUE(PumpUntil(
        [&] { return statuses.contains("Channel 2 frequency set to 152837500 Hz"); }, 10000))
        << statuses.join(" | ").toStdString();
    EXPECT_TRUE(statuses.contains("Channel 2 protocol set to 1"));
    // The applying label is cleared once the settings have been sent.
    EXPECT_TRUE(Child<QLabel>("lblApplying")->text().isEmpty());
}

// The dialog a command opened modally (closed again at once), as "objectName: window title".
QString ModalOpenedBy(const std::function<void()>& command)
{
    QString seen;
    // A zero-time timer fires only once the command's modal dialog is running its own event loop.
    // Closing the dialog then lets the command return.
    QTimer::singleShot(0, [&seen] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            seen = dialog->objectName() + ": " + dialog->windowTitle();
            dialog->close();
        }
    });
    command();
    return seen;
}

TEST_F(ChannelEditorTest, TheWindowsCommandsAndSetAlarmOpenTheirDialogs)
{
    // Only the main window and the dialogs that its commands open take part in this test.
    editor.reset();
    window->show();
    EXPECT_EQ(ModalOpenedBy([&] { Trigger("acSetChannel"); }),
              "TfrmEditChannel: Tarvex - Channels");
    EXPECT_EQ(ModalOpenedBy([&] { Trigger("acSetDemo"); }), "TfrmEditDemo: Tarvex - Demo Settings");
    EXPECT_EQ(ModalOpenedBy([&] { Trigger("acUploadRom"); }),
              "TfrmUploadRom: Tarvex - Upload ROM File");
    EXPECT_EQ(ModalOpenedBy([&] { window->findChild<QAction*>("mnuSetAlarm2")->trigger(); }),
              "TfrmEditAlarm: Tarvex - Watchdog Alarms - Channel 2");
    TfrmEditChannel channels(*system, *reception);
    channels.ShowChannel(3);
    // Set Alarm opens the alarm editor for the channel being shown, here channel 3.
    EXPECT_EQ(ModalOpenedBy([&] { channels.findChild<QPushButton*>("btnSetAlarm")->click(); }),
              "TfrmEditAlarm: Tarvex - Watchdog Alarms - Channel 3");
    EXPECT_TRUE(boxes.Shown().empty());
}

TEST_F(ChannelEditorTest, DISABLED_ScreenshotChannelEditor)
{
    editor->ShowChannel(2);
    Type(Title(), "Harbour");
    SaveScreenshot(*editor, "channel-editor");
}

} // namespace
