// The main window driven as an operator would: its commands, the live grid, pause, the
// channel controls and alarm lights, the status bar and the layout it keeps.

#include "ui/windowtest.h"

#include "filtering/filter.h"
#include "store/dataaccess.h"
#include "support/screenshots.h"
#include "ui/alertpopup.h"
#include "ui/helpwindow.h"
#include "ui/loginform.h"
#include "ui/singleinstance.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <thread>

using namespace tarvex;
using namespace tarvex::test;

namespace {

// Uses TWindowTest's main window, system, reception and boxes as they are.
class MainFormTest : public TWindowTest {};

TEST_F(MainFormTest, CommandsCarryTheirShortcutsAndDialogCommandsWaitForTheirDialogs)
{
    // A null caption means that only the shortcut of that action is checked.
    const struct {
        const char* action;
        const char* caption;
        QKeySequence shortcut;
    } cases[] = {
        {"acRun", "&Run", QKeySequence(Qt::Key_F5)},
        {"acStop", "&Stop", QKeySequence(Qt::Key_F6)},
        {"acRunDemo", "Run &Demo", QKeySequence(Qt::CTRL | Qt::Key_F5)},
        {"acPause", "&Pause", QKeySequence(Qt::CTRL | Qt::Key_F6)},
        {"acRefreshDisplay", "&Refresh Display", QKeySequence(Qt::CTRL | Qt::Key_F3)},
        {"acDeleteAll", "Delete &All Messages",
         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete)},
        {"acNewCapcodeFilter", "New Capcode Filter",
         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F)},
        {"acCh3", "&On", QKeySequence(Qt::CTRL | Qt::Key_3)},
        {"acStop2", nullptr, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F2)},
        {"acStopAll", nullptr, QKeySequence(Qt::CTRL | Qt::Key_Space)},
        {"acShowFullMessage", "Show Full &Message", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M)},
        {"acAlarmLog", "&Show Alarm Log...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A)},
    };
    for (const auto& c : cases) {
        QAction* action = window->Action(c.action);
        ASSERT_NE(action, nullptr) << c.action;
        if (c.caption)
            EXPECT_EQ(action->text(), c.caption);
        EXPECT_EQ(action->shortcut(), c.shortcut) << c.action;
    }
    // UpdateActions sets the enabled flags, so they are read only after it.
    window->UpdateActions();
    // Every command opens its dialog.
    for (const char* installed :
         {"acSetGrid", "acSetFilter", "acNewCapcodeFilter", "acSetChannel", "acSetDemo",
          "acUploadRom", "acSetSystem", "acSetMsgDisplay", "acSetUser", "acSetAccount", "acReports",
          "acExportFilters", "acImportFilters", "acStartOndra"})
        EXPECT_TRUE(window->Action(installed)->isEnabled()) << installed;
    EXPECT_EQ(window->Caption(), "Tarvex - Active Screen");
    EXPECT_EQ(window->Action("acRun")->statusTip(), "Run Tarvex");
}

TEST_F(MainFormTest, RunAndStopFollowTheRunState)
{
    // While a demo runs, acRun shows checked, and both run commands are disabled.
    Trigger("acRunDemo");
    EXPECT_EQ(system->RunState(), rsDemo);
    EXPECT_TRUE(window->Action("acRun")->isChecked());
    EXPECT_FALSE(window->Action("acStop")->isChecked());
    EXPECT_FALSE(window->Action("acRun")->isEnabled());
    EXPECT_FALSE(window->Action("acRunDemo")->isEnabled());
    // The baud rate is formatted with the system locale, so the expected text uses the same
    // formatting instead of a fixed "57600".
    EXPECT_EQ(window->Action("acRun")->statusTip(),
              "Running Tarvex on Serial (COM) port COM1 at baud rate " +
                  QLocale::system().toString(57600));
    FeedAndWait(1, 4242, "pager test");
    EXPECT_EQ(window->Running().CapcodeAt(0), "4242");
    EXPECT_EQ(window->Running().MessageTextAt(0), "pager test");
    // The Id column shows the number the page was stored under, 1 for the first.
    EXPECT_EQ(window->Running().CellText(0, window->Running().IdColumn()), "1")
        << "a page is shown with its stored number";

    Trigger("acStop");
    EXPECT_EQ(system->RunState(), rsStopped);
    EXPECT_TRUE(window->Action("acStop")->isChecked());
    EXPECT_TRUE(window->Action("acRun")->isEnabled());
    // The page fed while the demo ran was stored, once.
    EXPECT_EQ(StoredCount(), 1);
}

TEST_F(MainFormTest, PauseShowsAFrozenCopyWhileMessagesKeepArriving)
{
    StartFed();
    FeedAndWait(1, 1001, "first");
    FeedAndWait(2, 1002, "second");
    Trigger("acPause");
    // Pause swaps the shown grid for a frozen copy; the newest row, "second", sits at row 0.
    EXPECT_EQ(&window->CurrentGrid(), &window->Paused());
    EXPECT_EQ(window->Caption(), "Tarvex - Paused Screen");
    EXPECT_EQ(window->Paused().RowCount(), 2);
    EXPECT_EQ(window->Paused().MessageTextAt(0), "second");

    FeedAndWait(3, 1003, "while paused");
    EXPECT_EQ(window->Running().RowCount(), 3);
    // The live grid keeps taking pages (3 rows) while the paused copy stays at 2.
    EXPECT_EQ(window->Paused().RowCount(), 2) << "the paused view stays frozen";
    EXPECT_TRUE(window->Action("acNextRow")->isEnabled()) << "rows move while paused";

    Trigger("acPause");
    EXPECT_EQ(&window->CurrentGrid(), &window->Running());
    EXPECT_EQ(window->Caption(), "Tarvex - Active Screen");
    // Unpausing shows the live grid again, with the page that arrived during the pause on top.
    EXPECT_EQ(window->CurrentGrid().MessageTextAt(0), "while paused");
}

TEST_F(MainFormTest, AChannelSwitchedOffWhileReceivingStopsAndClearsItsLight)
{
    WatchCapcode(2, 555, 60);
    StartFed();
    // The clock moves 61 seconds, one more than the 60 given to WatchCapcode, so channel 2's watch
    // fires and lights its alarm.
    clock.AdvanceSeconds(61);
    ASSERT_TRUE(Light(2)->IsLit());
    // Two spaces separate the colon from the channel list.
    EXPECT_EQ(window->AlarmChannelsText(), "Alarm on channel:  2");
    ASSERT_TRUE(Channel(2).IsRunning());

    // The channel action toggles the channel off. That stops it, clears its light and the alarm
    // text, and saves IsOn=0 in its VelChannel row.
    Trigger("acCh2");
    EXPECT_FALSE(window->Action("acCh2")->isChecked());
    EXPECT_FALSE(Channel(2).IsRunning());
    EXPECT_FALSE(Light(2)->IsLit());
    EXPECT_EQ(window->AlarmChannelsText(), "");
    EXPECT_EQ(window->Action("acCh2")->statusTip(), "Channel 2 is off");
    EXPECT_EQ(
        RawQuery(database->Path, "SELECT IsOn FROM VelChannel WHERE ChannelNo=2").first().toInt(),
        0);
    // A page of the channel that is off is dropped; the next one, of channel 1, arrives alone.
    Feed(2, 555, "not on channel 2");
    // FeedAndWait on channel 1 returns after that page is shown. The page fed before it on channel
    // 2 did not add a row, so the grid holds one.
    FeedAndWait(1, 556, "channel 1");
    EXPECT_EQ(window->Running().RowCount(), 1);
    EXPECT_EQ(window->Running().MessageTextAt(0), "channel 1");
}

TEST_F(MainFormTest, TheChannelMenuSwitchesAndSavesEachChannel)
{
    QMenu* menu = window->findChild<QMenu*>("mnuCh3");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), "Channel &3");
    QAction* filteredOnly = window->findChild<QAction*>("mnuFilteredOnly3");
    ASSERT_NE(filteredOnly, nullptr);
    EXPECT_FALSE(filteredOnly->isChecked());
    filteredOnly->trigger();
    // The menu item sets the channel's switch in memory and saves ShowFilteredOnly=1 in its
    // VelChannel row.
    EXPECT_TRUE(Channel(3).GetSwitch(csShowFilteredOnly));
    EXPECT_EQ(RawQuery(database->Path, "SELECT ShowFilteredOnly FROM VelChannel WHERE ChannelNo=3")
                  .first()
                  .toInt(),
              1);
    EXPECT_EQ(window->findChild<QAction*>("mnuOn3"), nullptr) << "\"&On\" is acCh3 itself";
    // The channel menu reuses acCh3 as its On item.
    EXPECT_TRUE(menu->actions().contains(window->Action("acCh3")));
    for (const char* item : {"mnuCapsOn3", "mnuTextOn3", "mnuComboOn3", "mnuAlarmOn3"})
        EXPECT_NE(window->findChild<QAction*>(item), nullptr) << item;
    EXPECT_TRUE(window->findChild<QAction*>("mnuSetAlarm3")->isEnabled());
}

TEST_F(MainFormTest, AlarmChannelsTextListsTheChannelsInOrder)
{
    // The watches are set for channel 3 before channel 1, yet the text lists them in ascending
    // order, "1, 3".
    WatchCapcode(3, 333, 60);
    WatchCapcode(1, 111, 60);
    StartFed();
    clock.AdvanceSeconds(61);
    EXPECT_EQ(window->AlarmChannelsText(), "Alarm on channel:  1, 3");
    // Stopping channel 1's alarm leaves channel 3 lit and listed.
    Trigger("acStop1");
    EXPECT_EQ(window->AlarmChannelsText(), "Alarm on channel:  3");
    EXPECT_FALSE(Light(1)->IsLit());
    EXPECT_TRUE(Light(3)->IsLit());
    Trigger("acStop3");
    EXPECT_EQ(window->AlarmChannelsText(), "");
}

TEST_F(MainFormTest, DeleteAllMessagesAnsweredNoKeepsEverything)
{
    StartFed();
    FeedAndWait(1, 11, "keep me");
    FeedAndWait(1, 12, "and me");
    // Reception is stopped before deleting; UpdateActions then refreshes the command states for
    // the stopped system.
    system->Stop();
    window->UpdateActions();
    ASSERT_EQ(StoredCount(), 2);

    // A No answer leaves both the stored rows and the grid rows; the Yes later empties both.
    boxes.QueueAnswer(TBoxAnswer::No);
    Trigger("acDeleteAll");
    ASSERT_FALSE(boxes.Shown().empty());
    EXPECT_EQ(boxes.Shown().back().Kind, TBoxKind::Delete);
    EXPECT_EQ(boxes.Shown().back().Text,
              "All stored messages will be deleted permanently.\r\nDelete anyway?");
    EXPECT_EQ(StoredCount(), 2);
    EXPECT_EQ(window->Running().RowCount(), 2);

    boxes.QueueAnswer(TBoxAnswer::Yes);
    Trigger("acDeleteAll");
    EXPECT_EQ(StoredCount(), 0);
    EXPECT_EQ(window->Running().RowCount(), 0);
}

TEST_F(MainFormTest, DeleteOldMessagesAsksFirst)
{
    // The answer is queued so the question is shown and answered; one Delete box must appear.
    boxes.QueueAnswer(TBoxAnswer::No);
    Trigger("acDeleteOld");
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown().front().Kind, TBoxKind::Delete);
    EXPECT_TRUE(boxes.Shown().front().Text.startsWith("All messages older than"));
}

TEST_F(MainFormTest, NewCapcodeFilterMakesASingleCapcodeFilterFromTheRow)
{
    StartFed();
    FeedAndWait(2, 1234, "capcode to filter");
    // Row 0 holds the page with capcode 1234, the one the filter is made from.
    window->Running().SelectRow(0);
    window->UpdateActions();
    // The command opens the filter editor, which the editors install.
    EXPECT_TRUE(window->Action("acNewCapcodeFilter")->isEnabled());

    boxes.QueueAnswer(TBoxAnswer::No);
    // A No answer returns no filter.
    EXPECT_EQ(window->CreateCapcodeFilter(), nullptr);
    EXPECT_EQ(boxes.Shown().back().Text,
              "Do you want to create a filter for the \"1234\" capcode?");

    // The id is read before creation, because the new filter takes the next free id.
    const int expectedId = system->Filters().NextFreeId();
    boxes.QueueAnswer(TBoxAnswer::Yes);
    TVelFilter* filter = window->CreateCapcodeFilter();
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->FilterType(), ftCapcode);
    EXPECT_EQ(filter->Id(), expectedId);
    // A single-capcode range keeps 1234 as RangeFrom and leaves RangeTo at 0.
    EXPECT_EQ(filter->RangeType(), rtSingle);
    EXPECT_EQ(filter->RangeFrom(), 1234);
    EXPECT_EQ(filter->RangeTo(), 0);
    EXPECT_EQ(filter->PocsagLevels(), 0);

    // Without a capcode column there is nothing to make a filter from.
    const int capcode = window->Running().ColumnOfTag(2);
    // DeleteColumn asks for confirmation, so the Yes is queued first; the box list is then cleared
    // so only the warning is counted.
    boxes.QueueAnswer(TBoxAnswer::Yes);
    window->Running().DeleteColumn(capcode);
    boxes.ClearShown();
    EXPECT_EQ(window->CreateCapcodeFilter(), nullptr);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown().front().Kind, TBoxKind::Warning);
    EXPECT_EQ(boxes.Shown().front().Text,
              "Cannot create a filter.\r\nThe main grid does not have a capcode field set");
}

TEST_F(MainFormTest, FullMessagePaneMarksTheMatchedWords)
{
    TVelFilter* filter = AddTextFilter("Fire", "fire");
    filter->SetColour(0, 0x00FFFF);
    StartFed();
    // The full-message pane is switched on before the page arrives, so the pane fills.
    Trigger("acShowFullMessage");
    ASSERT_TRUE(window->Action("acShowFullMessage")->isChecked());
    // The hit is shown; the page itself is not, as a filter took it.
    FeedAndWait(1, 77, "The fire alarm");
    ASSERT_EQ(window->Running().RowCount(), 1);
    QTextEdit& pane = window->CurrentPane();
    EXPECT_EQ(pane.toPlainText(), "The fire alarm");
    QTextCursor inside(pane.document());
    // A cursor reports the format of the character before it. Position 6 in "The fire alarm"
    // follows 'i', inside "fire", so it is bold and coloured; position 2 follows 'h', outside the
    // match.
    inside.setPosition(6);
    EXPECT_EQ(inside.charFormat().foreground().color(), QColor(255, 0, 0)) << "MsgSelectColour 255";
    EXPECT_EQ(inside.charFormat().fontWeight(), QFont::Bold);
    QTextCursor outside(pane.document());
    outside.setPosition(2);
    EXPECT_NE(outside.charFormat().fontWeight(), QFont::Bold);

    // Copy puts the plain message text on the clipboard.
    Trigger("acCopyMessage");
    EXPECT_EQ(QApplication::clipboard()->text(), "The fire alarm");
}

class MaximisedLayoutTest : public TWindowTest {
protected:
    // Configure writes the MainForm keys that the window reads when it is built: 700 by 500, the
    // message pane shown, and a title suffix.
    void Configure() override
    {
        TDataAccess::WriteInteger("MainForm", "Width", 700);
        TDataAccess::WriteInteger("MainForm", "Height", 500);
        TDataAccess::WriteBool("MainForm", "MsgDisplay", true);
        TDataAccess::WriteString("MainForm", "FormTitle", "Dispatch");
    }
};

TEST_F(MaximisedLayoutTest, LayoutKeysAreWrittenOnCloseAndTheSizeKeptWhileMaximised)
{
    EXPECT_EQ(window->size(), QSize(700, 500));
    EXPECT_EQ(window->Caption(), "Tarvex - Active Screen - Dispatch");
    EXPECT_TRUE(window->Action("acShowFullMessage")->isChecked());
    // The window is maximised, yet Width and Height stay 700 and 500 on close while StartState
    // records 2.
    window->showMaximized();
    window->Action("acShowToolbar")->trigger(); // hides the toolbar
    // Closing the window writes the layout keys. FormTitle, which closing does not write, keeps
    // its value.
    window->close();
    const TSettingsFile ini = TDataAccess::Settings();
    EXPECT_EQ(ini.ReadInteger("MainForm", "StartState", -1), 2);
    EXPECT_EQ(ini.ReadInteger("MainForm", "Width", -1), 700);
    EXPECT_EQ(ini.ReadInteger("MainForm", "Height", -1), 500);
    EXPECT_EQ(ini.ReadBool("MainForm", "ToolDisplay", true), false);
    EXPECT_EQ(ini.ReadBool("MainForm", "MsgDisplay", false), true);
    EXPECT_EQ(ini.ReadBool("MainForm", "GuiHint", false), true);
    EXPECT_GT(ini.ReadInteger("MainForm", "FullMsgHeight", 0), 0);
    EXPECT_EQ(ini.ReadString("MainForm", "FormTitle", ""), "Dispatch") << "other keys stay";
}

TEST_F(MainFormTest, ASecondInstanceRaisesTheFirst)
{
    const QString folder = AppFolder("Settings");
    TSingleInstance first(folder);
    // The first instance holds the lock for this folder, so the second gets HeldElsewhere.
    ASSERT_EQ(first.Acquire(), TInstanceLock::TResult::Acquired);

    window->showMinimized();
    ASSERT_TRUE(window->isMinimized());

    TSingleInstance second(folder);
    EXPECT_EQ(second.Acquire(), TInstanceLock::TResult::HeldElsewhere)
        << "one instance per home folder";
    // -1 means no answer yet, 1 means the first instance raised its window, and 0 means it did
    // not.
    std::atomic<int> answered{-1};
    // The second instance is another process; here a thread asks while the first one's
    // event loop runs.
    std::thread asker([&] { answered = second.AskToRaise(10000) ? 1 : 0; });
    // A request that comes before the window is up waits for it.
    PumpUntil([] { return false; }, 100);
    EXPECT_EQ(answered.load(), -1);
    first.SetRaiseHandler([this] { RaiseWindow(*window); });
    // The pump's limit is larger than the asker's, so the asker answers before the pump gives up.
    EXPECT_TRUE(PumpUntil([&] { return answered.load() >= 0; }, 15000));
    // The thread is joined before its final answer and the window state are checked.
    asker.join();
    EXPECT_EQ(answered.load(), 1);
    EXPECT_FALSE(window->isMinimized());
    EXPECT_TRUE(window->isVisible());
}

class DemoWindowTest : public TWindowTest {
protected:
    void Configure() override
    {
        // Configure points the demo at a messages file in the home folder and sets its delay
        // between messages.
        TDataAccess::WriteString("Files", "DemoFile", THomeFolder::Path() + "/Messages.txt");
        TDataAccess::WriteInteger("DemoMsg", "MsgTimeDelay", 5);
    }
};

TEST_F(DemoWindowTest, RunDemoFillsTheGrid)
{
    Trigger("acRunDemo");
    ASSERT_EQ(system->RunState(), rsDemo);
    // The demo feeds pages over time, so the check waits for five rows.
    EXPECT_TRUE(PumpUntil([&] { return window->Running().RowCount() >= 5; }, 20000));
    Trigger("acStop");
    // Drain after stopping lets pending pages finish storing before they are counted.
    reception->Drain();
    EXPECT_FALSE(window->Running().MessageTextAt(0).isEmpty());
    EXPECT_GE(StoredCount(), 5) << "the demo stores its pages when DoSaveDemo is set";
}

} // namespace

namespace {

TEST_F(MainFormTest, SendResultsGoToTheStatusLineAndFailuresToATimedBoxWhenAskedFor)
{
    // The signal is emitted on the window's own thread, so the status line has been updated by the
    // time Q_EMIT returns.
    Q_EMIT reception->SendResult(false, "Email to a@b.c failed: 535 Authentication failed");
    EXPECT_EQ(window->StatusLine(), "Email to a@b.c failed: 535 Authentication failed");
    EXPECT_TRUE(boxes.Shown().empty()) << "no box unless failures are to be shown";

    // With ShowSendError set, a failure also shows an error box captioned "Ondra Send Error", and
    // a success stays on the status line only.
    system->SetShowSendError(true);
    Q_EMIT reception->SendResult(true, "Email sent to a@b.c");
    EXPECT_EQ(window->StatusLine(), "Email sent to a@b.c");
    EXPECT_TRUE(boxes.Shown().empty()) << "a success is not shown in a box";

    Q_EMIT reception->SendResult(false, "Page to 123 failed");
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].Caption, "Ondra Send Error");
    EXPECT_EQ(boxes.Shown()[0].Kind, TBoxKind::Error);
    EXPECT_EQ(boxes.Shown()[0].Text, "Page to 123 failed");
}

TEST_F(MainFormTest, AnAudioSourcesLevelShowsOnItsChannelPanel)
{
    auto* level = window->findChild<QLabel*>("lvlCh2");
    ASSERT_NE(level, nullptr);
    // isVisibleTo checks visibility relative to the window, whether or not the window itself is
    // shown.
    EXPECT_FALSE(level->isVisibleTo(window.get())) << "hidden until an audio source reports";
    const QString status = "Audio level on channel 2: peak -6.1 dBFS, noise -31.0 dBFS; 4 pages, "
                           "1 corrected code word, 0 damaged pages";
    Q_EMIT reception->StatusText("Receiver ready", false);
    // The label takes the text between "channel 2: " and the first ';', "peak -6.1 dBFS, noise
    // -31.0 dBFS"; the whole report becomes its tooltip.
    Q_EMIT reception->LevelReport(status);
    EXPECT_EQ(level->text(), "peak -6.1 dBFS, noise -31.0 dBFS");
    EXPECT_EQ(level->toolTip(), status);
    EXPECT_TRUE(level->isVisibleTo(window.get()));
    // The level report leaves the status line at "Receiver ready".
    EXPECT_EQ(window->StatusLine(), "Receiver ready") << "the meter's reports come every second";
    // Channel 1's level label and channel 2's carrier label stay hidden, because this report names
    // only channel 2 and carries no carrier state.
    EXPECT_FALSE(window->findChild<QLabel*>("lvlCh1")->isVisibleTo(window.get()));
    EXPECT_FALSE(window->findChild<QLabel*>("carCh2")->isVisibleTo(window.get()))
        << "an audio source tells no carrier";
}

TEST_F(MainFormTest, AChannelSwitchedWhileADongleReceivesLeavesOrRejoinsItsBand)
{
    Channel(1).SetFrequency(152900000); // the band is never empty
    Channel(2).SetFrequency(153100000);
    QStringList statuses;
    // Every StatusText from reception is collected, so the tuner's replies can be awaited by their
    // text.
    QObject::connect(reception.get(), &TVelReception::StatusText,
                     [&](const QString& text, bool) { statuses << text; });
    system->SetCommPort(QuietDongleRecording());
    ASSERT_EQ(system->Start(0), rsReceiver);
    // Channel 2's frequency being set shows that the receiver is up and tuning.
    ASSERT_TRUE(PumpUntil([&] {
        return statuses.contains("Channel 2 frequency set to 153100000 Hz");
    })) << statuses.join("\n").toStdString();

    statuses.clear();
    // Switching channel 2 off retunes it to 0 Hz, and switching it on again restores 153100000 Hz.
    Trigger("acCh2");
    ASSERT_FALSE(window->Action("acCh2")->isChecked());
    EXPECT_TRUE(PumpUntil([&] { return statuses.contains("Channel 2 frequency set to 0 Hz"); }))
        << statuses.join("\n").toStdString();
    Trigger("acCh2");
    EXPECT_TRUE(PumpUntil([&] {
        return statuses.contains("Channel 2 frequency set to 153100000 Hz");
    })) << statuses.join("\n").toStdString();
    system->Stop();
    // Stopping the system ends the receiver with its own status text.
    EXPECT_TRUE(PumpUntil([&] { return statuses.contains("Receiver stopped"); }));
}

// The reports of a dongle's channels, as the driver gives them every second.
const char* const kDongleReports[] = {
    "SDR level on channel 1: peak -23.4 dBFS, noise floor -61.0 dBFS, carrier on, offset +2950 "
    "Hz; 3 pages",
    "SDR level on channel 2: peak -58.9 dBFS, noise floor -60.7 dBFS, carrier off, offset -0 Hz; "
    "0 pages",
    "SDR level on channel 3: peak -31.2 dBFS, noise floor -60.2 dBFS, carrier on, offset -1480 "
    "Hz; 12 pages",
    "SDR level on channel 4: peak -59.5 dBFS, noise floor -61.1 dBFS, carrier off, offset +0 Hz; "
    "0 pages",
};

TEST_F(MainFormTest, ADongleChannelsLevelAndCarrierShowOnItsPanel)
{
    struct TCase {
        int channel;
        const char* level;
        const char* carrier;
    } cases[] = {
        {1, "-23.4 dBFS", "\u25CF carrier"},
        {2, "-58.9 dBFS", "\u25CB no carrier"},
        {3, "-31.2 dBFS", "\u25CF carrier"},
        {4, "-59.5 dBFS", "\u25CB no carrier"},
    };
    // Each case reads its own report, kDongleReports[channel - 1].
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.channel);
        auto* level = window->findChild<QLabel*>(QStringLiteral("lvlCh%1").arg(c.channel));
        auto* carrier = window->findChild<QLabel*>(QStringLiteral("carCh%1").arg(c.channel));
        ASSERT_TRUE(level != nullptr && carrier != nullptr);
        // The carrier label is hidden until its channel's first report.
        EXPECT_FALSE(carrier->isVisibleTo(window.get())) << "hidden until the driver reports";
        Q_EMIT reception->LevelReport(kDongleReports[c.channel - 1]);
        // A dongle's level label shows only the peak value, "-23.4 dBFS" from "peak -23.4 dBFS".
        // The carrier label shows a filled circle and "carrier" for "carrier on", or a hollow
        // circle and "no carrier" for "carrier off".
        EXPECT_EQ(level->text(), c.level);
        EXPECT_EQ(level->toolTip(), kDongleReports[c.channel - 1]);
        EXPECT_EQ(carrier->text(), QString::fromUtf8(c.carrier));
        EXPECT_TRUE(level->isVisibleTo(window.get()) && carrier->isVisibleTo(window.get()));
    }
    // The offset "+2950 Hz" appears in the carrier tooltip without its sign.
    EXPECT_TRUE(window->findChild<QLabel*>("carCh1")->toolTip().contains("offset 2950 Hz"));
    // The next report says the carrier has gone.
    Q_EMIT reception->LevelReport("SDR level on channel 1: peak -60.0 dBFS, noise floor -61.0 "
                                  "dBFS, carrier off, offset +2950 Hz; 3 pages");
    // A later report with "carrier off" turns the same label to the hollow circle.
    EXPECT_EQ(window->findChild<QLabel*>("carCh1")->text(), QString::fromUtf8("\u25CB no carrier"));
}

// Runs only under xvfb-run (Screenshot.UnderXvfb): the channel panels of a dongle receiving.
TEST_F(MainFormTest, DISABLED_ScreenshotChannelLevels)
{
    window->resize(1000, 640);
    // All four channel panels are filled before the picture is taken.
    for (const char* report : kDongleReports)
        Q_EMIT reception->LevelReport(report);
    SaveScreenshot(*window, "channel-levels");
}

} // namespace

namespace {

QStringList Captions(const QMenu& menu)
{
    QStringList captions;
    // Separators are skipped, so the list holds only command captions.
    for (const QAction* action : menu.actions()) {
        if (!action->isSeparator())
            captions << action->text();
    }
    return captions;
}

class LogInWindowTest : public TWindowTest {
protected:
    // With Authentication on, the window starts with log-in required.
    void Configure() override { TDataAccess::WriteBool("MainForm", "Authentication", true); }

    // The third status panel shows the logged-in user or "No user logged in".
    QString UserPanel() const { return window->findChild<QLabel*>("StatusPanel3")->text(); }

    // "&Log Off" with its log-in dialog cancelled.
    void CancelledLogOff()
    {
        // The timer rejects the log-in dialog that acLogOff opens; if no such dialog is up, it
        // does nothing.
        QTimer::singleShot(0, [] {
            if (auto* dialog = qobject_cast<TfrmLogIn*>(QApplication::activeModalWidget()))
                dialog->reject();
        });
        Trigger("acLogOff");
    }
};

TEST_F(LogInWindowTest, ACancelledLogOffLocksTheStationWhileReceivingGoesOn)
{
    StartFed();
    window->SetLogInShown(true);
    ASSERT_NE(UserPanel(), "No user logged in");
    CancelledLogOff();
    // Cancelling the log-in after a log-off leaves no current user.
    EXPECT_EQ(system->Login().CurrentUser(), nullptr) << "the previous user's session has ended";
    EXPECT_EQ(UserPanel(), "No user logged in");
    // With nobody logged in, the command offers a log-in instead.
    EXPECT_EQ(window->Action("acLogOff")->text(), "&Log In...");

    window->UpdateActions();
    // Every command that changes settings, stops reception, deletes or exits is disabled while
    // nobody is logged in.
    for (const char* closed :
         {"acStop",       "acSetSystem",      "acSetFilter",    "acSetChannel",    "acSetUser",
          "acSetAccount", "acChangePassword", "acCh1",          "acStop1",         "acStopAll",
          "acDeleteAll",  "acDeleteOld",      "acClearDisplay", "acExit",          "acUseLogin",
          "acAutoStart",  "acAlarmLog",       "acReports",      "acExportFilters", "acStartOndra"})
        EXPECT_FALSE(window->Action(closed)->isEnabled()) << closed;
    // Viewing commands and the log-in itself stay enabled.
    for (const char* open : {"acLogOff", "acPause", "acRefreshDisplay", "acShowFullMessage",
                             "acShowToolbar", "acFullScreen", "acHelp", "acAbout"})
        EXPECT_TRUE(window->Action(open)->isEnabled()) << open;
    EXPECT_FALSE(window->findChild<QAction*>("mnuAlarmOn1")->isEnabled());
    EXPECT_EQ(window->findChild<QToolButton*>("Ch1")->text(), "Ch 1");
    // close() returns false, so the window stays up while locked.
    EXPECT_FALSE(window->close()) << "nobody may stop receiving by closing the window";

    // Receiving and storing go on, and the grid shows what arrives.
    FeedAndWait(1, 4242, "received while locked");
    // Storing goes on in the background, so the check waits for the stored count to reach 1.
    EXPECT_TRUE(PumpUntil([&] { return StoredCount() == 1; }, 10000));
    EXPECT_EQ(window->Running().MessageTextAt(0), "received while locked");

    // A log-in opens every command again.
    ASSERT_TRUE(system->Login().LoginAsAdmin());
    window->UpdateActions();
    for (const char* reopened : {"acStop", "acSetSystem", "acCh1", "acStop1", "acExit",
                                 "acUseLogin", "acAlarmLog", "acSetAccount"})
        EXPECT_TRUE(window->Action(reopened)->isEnabled()) << reopened;
    EXPECT_TRUE(window->findChild<QAction*>("mnuAlarmOn1")->isEnabled());
}

TEST_F(MainFormTest, ASelectedOlderRowStaysSelectedAndInViewWhileRowsArriveAbove)
{
    // The window gets a real size and is shown, so the viewport and row rectangles exist for the
    // in-view check.
    window->resize(700, 400);
    window->show();
    StartFed();
    // Twelve pages arrive newest first, so row 3 holds page 8 (11, 10, 9, then 8).
    for (int i = 0; i < 12; ++i)
        FeedAndWait(1, 100 + i, QStringLiteral("page %1").arg(i));
    TMsgGrid& grid = window->Running();
    grid.SelectRow(3);
    ASSERT_EQ(grid.MessageTextAt(3), "page 8");
    // Thirty more pages push the selected row down from 3 to 33, and the selection moves with it.
    for (int i = 0; i < 30; ++i)
        FeedAndWait(1, 200 + i, QStringLiteral("later %1").arg(i));
    EXPECT_EQ(grid.CurrentRow(), 33);
    EXPECT_EQ(grid.MessageTextAt(grid.CurrentRow()), "page 8") << "the selection did not jump";
    EXPECT_TRUE(grid.viewport()->rect().contains(grid.visualRect(grid.currentIndex())))
        << "the selected row is still in view";

    // A selection of the top row follows the newest page.
    grid.SelectRow(0);
    FeedAndWait(1, 300, "newest");
    EXPECT_EQ(grid.CurrentRow(), 0);
    EXPECT_EQ(grid.MessageTextAt(0), "newest");
}

TEST_F(MainFormTest, AnAlertPopupCanBeClosedWhileAnEditorIsOpen)
{
    // The window is shown and activated, so the editor and the popup open as real windows.
    window->show();
    window->activateWindow();
    bool checked = false;
    // The timer runs inside the filter editor's modal loop, which the trigger below starts.
    QTimer::singleShot(0, [&] {
        auto* editor = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(editor, nullptr);
        TPopAlert definition(1, 1);
        definition.SetTitle("Fire");
        definition.Lines = {"Capcode 1234"};
        window->Popups().ShowPopup(definition);
        ASSERT_EQ(window->Popups().OpenCount(), 1);
        TfrmAlertPopup* popup = window->Popups().OpenWindows().back();
        ASSERT_NE(popup->windowHandle(), nullptr);
        // Escape is sent to the popup's own window while the editor is modal, and it must close
        // the popup, taking the count from 1 to 0.
        QTest::keyClick(popup->windowHandle(), Qt::Key_Escape);
        EXPECT_EQ(window->Popups().OpenCount(), 0) << "the editor blocks the popup";
        checked = true;
        // Rejecting the editor ends its loop, so the trigger returns and checked can be read.
        editor->reject();
    });
    Trigger("acSetFilter");
    EXPECT_TRUE(checked);
}

TEST_F(MainFormTest, HitsShowTheStoredIdOfTheirPageAndPagesNeverStoredShowNone)
{
    // The text filter turns the page into a hit, and the grid shows the hit rather than the page.
    AddTextFilter("Fire", "fire");
    StartFed();
    FeedAndWait(1, 77, "The fire alarm");
    TMsgGrid& grid = window->Running();
    ASSERT_EQ(grid.RowCount(), 1) << "the hit, not the page";
    // The hit comes before its page, which is stored after it.
    ASSERT_TRUE(PumpUntil([&] { return Stored("Id").size() == 1; }, 10000));
    ASSERT_TRUE(PumpUntil([&] { return !grid.CellText(0, grid.IdColumn()).isEmpty(); }, 10000));
    EXPECT_EQ(grid.CellText(0, grid.IdColumn()), Stored("Id").first().toString());

    TVelMessage unstored(2, 55, 0, 1200, "POCSAG", "", "a demo page, storing off");
    // A page emitted straight to the window was never stored, so its Id cell stays empty.
    Q_EMIT reception->PageArrived(unstored);
    EXPECT_EQ(grid.MessageTextAt(0), "a demo page, storing off");
    EXPECT_EQ(grid.CellText(0, grid.IdColumn()), "") << "no stored id to show";
}

TEST_F(MainFormTest, ThePausedGridLooksLikeTheLiveGridItFreezes)
{
    AddTextFilter("Fire", "fire");
    StartFed();
    TMsgGrid& live = window->Running();
    // The column with tag 7 moves to the front and tag 1's column is hidden. The paused copy must
    // then match this order and hidden state, not the default layout.
    live.MoveColumn(live.ColumnOfTag(7), 0);
    live.SetColumnVisible(live.ColumnOfTag(1), false);
    FeedAndWait(1, 77, "The fire alarm");
    Trigger("acPause");
    const TMsgGrid& paused = window->Paused();
    ASSERT_EQ(paused.Fields().Count(), live.Fields().Count());
    ASSERT_EQ(paused.RowCount(), 1);
    for (int c = 0; c < live.Fields().Count(); ++c) {
        EXPECT_EQ(paused.TagOfColumn(c), live.TagOfColumn(c)) << c;
        EXPECT_EQ(paused.Fields().Field(c)->Name(), live.Fields().Field(c)->Name()) << c;
        EXPECT_EQ(paused.Fields().Field(c)->FieldWidth(), live.Fields().Field(c)->FieldWidth());
        EXPECT_EQ(paused.isColumnHidden(c), live.isColumnHidden(c)) << c;
        EXPECT_EQ(paused.CellText(0, c), live.CellText(0, c)) << c;
    }
    // In a hit row, the column with tag 12 shows the filter's type.
    EXPECT_EQ(paused.CellText(0, paused.ColumnOfTag(12)), "Text Filter")
        << "the Filter column of a hit";
    EXPECT_EQ(paused.Model().Row(0).Background, live.Model().Row(0).Background);
}

TEST_F(MainFormTest, HelpShowsTheManualInItsOwnWindowWithASearchField)
{
    // acShortcuts opens the manual at its "shortcuts" anchor.
    Trigger("acShortcuts");
    auto* help = window->findChild<TfrmHelp*>();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    auto* manual = help->findChild<QTextBrowser*>("txtManual");
    ASSERT_NE(manual, nullptr);
    EXPECT_EQ(manual->source().fragment(), "shortcuts");
    EXPECT_TRUE(manual->toPlainText().contains("Watchdog alarms"));

    auto* search = help->findChild<QLineEdit*>("edtSearch");
    // Keys typed into the search field, then Return, select the first match; the comparison
    // ignores case.
    QTest::keyClicks(search, "watchdog");
    QTest::keyClick(search, Qt::Key_Return);
    EXPECT_EQ(help->SelectedText().toLower(), "watchdog");
    // A search with no match returns false and shows "Not found".
    EXPECT_FALSE(help->FindNext("words the manual never uses"));
    EXPECT_EQ(help->findChild<QLabel*>("lblFound")->text(), "Not found");

    // acHelp reuses the one help window and moves it to the "window" anchor.
    Trigger("acHelp");
    EXPECT_EQ(window->findChildren<TfrmHelp*>().size(), 1) << "one help window";
    EXPECT_EQ(manual->source().fragment(), "window");
    // The places the program opens the manual at.
    QFile built(":/help/manual.html");
    ASSERT_TRUE(built.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(built.readAll());
    // Each anchor that the program opens the manual at must exist in the built-in manual.
    for (const char* anchor : {"id=\"window\"", "id=\"shortcuts\"", "id=\"receiver\""})
        EXPECT_TRUE(html.contains(anchor)) << anchor;
}

TEST_F(MainFormTest, TheCommPortMenuListsTheSerialDevicesThatExistAndTakesAnyOther)
{
    // A fake device folder in the home folder holds empty files that stand for device nodes.
    const QString dev = THomeFolder::Path() + "/dev";
    ASSERT_TRUE(QDir().mkpath(dev + "/serial/by-id"));
    for (const char* name : {"ttyUSB10", "ttyUSB2", "ttyACM0", "ttyS0", "console",
                             "serial/by-id/usb-FTDI_FT232R-if00-port0"}) {
        QFile file(dev + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The port menu scans this folder instead of the system's.
    window->SetDeviceFolder(dev);
    auto* menu = window->findChild<QMenu*>("mnuCommPort");
    ASSERT_NE(menu, nullptr);
    // The menu is built when it is about to show, so emitting the signal fills it.
    Q_EMIT menu->aboutToShow();
    // The current port COM1 comes first. The ttyUSB names follow in numeric order (2 before 10),
    // then ttyACM0 and the by-id link; ttyS0 and console are left out, and "&Other..." comes last.
    EXPECT_EQ(Captions(*menu),
              QStringList({"COM&1", dev + "/ttyUSB2", dev + "/ttyUSB10", dev + "/ttyACM0",
                           dev + "/serial/by-id/usb-FTDI_FT232R-if00-port0", "&Other..."}));

    QTimer::singleShot(0, [] {
        auto* ask = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(ask, nullptr);
        // The input dialog starts with the current port, COM1, for editing.
        EXPECT_EQ(ask->textValue(), "COM1") << "the port set is offered for editing";
        ask->setTextValue("rtlsdr:0");
        ask->accept();
    });
    window->findChild<QAction*>("acOtherPort")->trigger();
    // The new port is set in the system and written under Hardware/CommPort.
    EXPECT_EQ(system->Settings().CommPort, "rtlsdr:0");
    EXPECT_EQ(TDataAccess::Settings().ReadString("Hardware", "CommPort", ""), "rtlsdr:0");
    // Events are pumped briefly so the menu reflects the new port before it is read again.
    PumpUntil([] { return false; }, 50);
    const QStringList captions = Captions(*menu);
    ASSERT_FALSE(captions.isEmpty());
    EXPECT_EQ(captions.first(), "rtlsdr:0");
    // The new port now heads the menu and is checked.
    EXPECT_TRUE(menu->actions().first()->isChecked());
}

} // namespace
