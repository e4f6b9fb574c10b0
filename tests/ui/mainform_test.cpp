// The main window driven as an operator would: its commands, the live grid, pause, the
// channel controls and alarm lights, the status bar and the layout it keeps.

#include "ui/windowtest.h"

#include "filtering/filter.h"
#include "store/dataaccess.h"
#include "ui/alertpopup.h"
#include "ui/singleinstance.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QTextCursor>
#include <QTextEdit>
#include <thread>

using namespace tarvex;
using namespace tarvex::test;

namespace {

class MainFormTest : public TWindowTest {};

TEST_F(MainFormTest, CommandsCarryTheirShortcutsAndDialogCommandsWaitForTheirDialogs)
{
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
    Trigger("acRunDemo");
    EXPECT_EQ(system->RunState(), rsDemo);
    EXPECT_TRUE(window->Action("acRun")->isChecked());
    EXPECT_FALSE(window->Action("acStop")->isChecked());
    EXPECT_FALSE(window->Action("acRun")->isEnabled());
    EXPECT_FALSE(window->Action("acRunDemo")->isEnabled());
    EXPECT_EQ(window->Action("acRun")->statusTip(),
              "Running Tarvex on Serial (COM) port COM1 at baud rate " +
                  QLocale::system().toString(57600));
    FeedAndWait(1, 4242, "pager test");
    EXPECT_EQ(window->Running().CapcodeAt(0), "4242");
    EXPECT_EQ(window->Running().MessageTextAt(0), "pager test");
    EXPECT_EQ(window->Running().CellText(0, window->Running().IdColumn()), "1")
        << "a page is shown with its stored number";

    Trigger("acStop");
    EXPECT_EQ(system->RunState(), rsStopped);
    EXPECT_TRUE(window->Action("acStop")->isChecked());
    EXPECT_TRUE(window->Action("acRun")->isEnabled());
    EXPECT_EQ(StoredCount(), 1);
}

TEST_F(MainFormTest, PauseShowsAFrozenCopyWhileMessagesKeepArriving)
{
    StartFed();
    FeedAndWait(1, 1001, "first");
    FeedAndWait(2, 1002, "second");
    Trigger("acPause");
    EXPECT_EQ(&window->CurrentGrid(), &window->Paused());
    EXPECT_EQ(window->Caption(), "Tarvex - Paused Screen");
    EXPECT_EQ(window->Paused().RowCount(), 2);
    EXPECT_EQ(window->Paused().MessageTextAt(0), "second");

    FeedAndWait(3, 1003, "while paused");
    EXPECT_EQ(window->Running().RowCount(), 3);
    EXPECT_EQ(window->Paused().RowCount(), 2) << "the paused view stays frozen";
    EXPECT_TRUE(window->Action("acNextRow")->isEnabled()) << "rows move while paused";

    Trigger("acPause");
    EXPECT_EQ(&window->CurrentGrid(), &window->Running());
    EXPECT_EQ(window->Caption(), "Tarvex - Active Screen");
    EXPECT_EQ(window->CurrentGrid().MessageTextAt(0), "while paused");
}

TEST_F(MainFormTest, AChannelSwitchedOffWhileReceivingStopsAndClearsItsLight)
{
    WatchCapcode(2, 555, 60);
    StartFed();
    clock.AdvanceSeconds(61);
    ASSERT_TRUE(Light(2)->IsLit());
    EXPECT_EQ(window->AlarmChannelsText(), "Alarm on channel:  2");
    ASSERT_TRUE(Channel(2).IsRunning());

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
    EXPECT_TRUE(Channel(3).GetSwitch(csShowFilteredOnly));
    EXPECT_EQ(RawQuery(database->Path, "SELECT ShowFilteredOnly FROM VelChannel WHERE ChannelNo=3")
                  .first()
                  .toInt(),
              1);
    EXPECT_EQ(window->findChild<QAction*>("mnuOn3"), nullptr) << "\"&On\" is acCh3 itself";
    EXPECT_TRUE(menu->actions().contains(window->Action("acCh3")));
    for (const char* item : {"mnuCapsOn3", "mnuTextOn3", "mnuComboOn3", "mnuAlarmOn3"})
        EXPECT_NE(window->findChild<QAction*>(item), nullptr) << item;
    EXPECT_TRUE(window->findChild<QAction*>("mnuSetAlarm3")->isEnabled());
}

TEST_F(MainFormTest, AlarmChannelsTextListsTheChannelsInOrder)
{
    WatchCapcode(3, 333, 60);
    WatchCapcode(1, 111, 60);
    StartFed();
    clock.AdvanceSeconds(61);
    EXPECT_EQ(window->AlarmChannelsText(), "Alarm on channel:  1, 3");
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
    system->Stop();
    window->UpdateActions();
    ASSERT_EQ(StoredCount(), 2);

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
    window->Running().SelectRow(0);
    window->UpdateActions();
    // The command opens the filter editor, which the editors install.
    EXPECT_TRUE(window->Action("acNewCapcodeFilter")->isEnabled());

    boxes.QueueAnswer(TBoxAnswer::No);
    EXPECT_EQ(window->CreateCapcodeFilter(), nullptr);
    EXPECT_EQ(boxes.Shown().back().Text,
              "Do you want to create a filter for the \"1234\" capcode?");

    const int expectedId = system->Filters().NextFreeId();
    boxes.QueueAnswer(TBoxAnswer::Yes);
    TVelFilter* filter = window->CreateCapcodeFilter();
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->FilterType(), ftCapcode);
    EXPECT_EQ(filter->Id(), expectedId);
    EXPECT_EQ(filter->RangeType(), rtSingle);
    EXPECT_EQ(filter->RangeFrom(), 1234);
    EXPECT_EQ(filter->RangeTo(), 0);
    EXPECT_EQ(filter->PocsagLevels(), 0);

    // Without a capcode column there is nothing to make a filter from.
    const int capcode = window->Running().ColumnOfTag(2);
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
    Trigger("acShowFullMessage");
    ASSERT_TRUE(window->Action("acShowFullMessage")->isChecked());
    // The hit is shown; the page itself is not, as a filter took it.
    FeedAndWait(1, 77, "The fire alarm");
    ASSERT_EQ(window->Running().RowCount(), 1);
    QTextEdit& pane = window->CurrentPane();
    EXPECT_EQ(pane.toPlainText(), "The fire alarm");
    QTextCursor inside(pane.document());
    inside.setPosition(6);
    EXPECT_EQ(inside.charFormat().foreground().color(), QColor(255, 0, 0)) << "MsgSelectColour 255";
    EXPECT_EQ(inside.charFormat().fontWeight(), QFont::Bold);
    QTextCursor outside(pane.document());
    outside.setPosition(2);
    EXPECT_NE(outside.charFormat().fontWeight(), QFont::Bold);

    Trigger("acCopyMessage");
    EXPECT_EQ(QApplication::clipboard()->text(), "The fire alarm");
}

class MaximisedLayoutTest : public TWindowTest {
protected:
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
    window->showMaximized();
    window->Action("acShowToolbar")->trigger(); // hides the toolbar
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
    ASSERT_EQ(first.Acquire(), TInstanceLock::TResult::Acquired);

    window->showMinimized();
    ASSERT_TRUE(window->isMinimized());

    TSingleInstance second(folder);
    EXPECT_EQ(second.Acquire(), TInstanceLock::TResult::HeldElsewhere)
        << "one instance per home folder";
    std::atomic<int> answered{-1};
    // The second instance is another process; here a thread asks while the first one's
    // event loop runs.
    std::thread asker([&] { answered = second.AskToRaise(10000) ? 1 : 0; });
    // A request that comes before the window is up waits for it.
    PumpUntil([] { return false; }, 100);
    EXPECT_EQ(answered.load(), -1);
    first.SetRaiseHandler([this] { RaiseWindow(*window); });
    EXPECT_TRUE(PumpUntil([&] { return answered.load() >= 0; }, 15000));
    asker.join();
    EXPECT_EQ(answered.load(), 1);
    EXPECT_FALSE(window->isMinimized());
    EXPECT_TRUE(window->isVisible());
}

class DemoWindowTest : public TWindowTest {
protected:
    void Configure() override
    {
        TDataAccess::WriteString("Files", "DemoFile", THomeFolder::Path() + "/Messages.txt");
        TDataAccess::WriteInteger("DemoMsg", "MsgTimeDelay", 5);
    }
};

TEST_F(DemoWindowTest, RunDemoFillsTheGrid)
{
    Trigger("acRunDemo");
    ASSERT_EQ(system->RunState(), rsDemo);
    EXPECT_TRUE(PumpUntil([&] { return window->Running().RowCount() >= 5; }, 20000));
    Trigger("acStop");
    reception->Drain();
    EXPECT_FALSE(window->Running().MessageTextAt(0).isEmpty());
    EXPECT_GE(StoredCount(), 5) << "the demo stores its pages when DoSaveDemo is set";
}

} // namespace

namespace {

TEST_F(MainFormTest, SendResultsGoToTheStatusLineAndFailuresToATimedBoxWhenAskedFor)
{
    Q_EMIT reception->SendResult(false, "Email to a@b.c failed: 535 Authentication failed");
    EXPECT_EQ(window->StatusLine(), "Email to a@b.c failed: 535 Authentication failed");
    EXPECT_TRUE(boxes.Shown().empty()) << "no box unless failures are to be shown";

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
    EXPECT_FALSE(level->isVisibleTo(window.get())) << "hidden until an audio source reports";
    const QString status = "Audio level on channel 2: peak -6.1 dBFS, noise -31.0 dBFS; 4 pages, "
                           "1 corrected code word, 0 damaged pages";
    Q_EMIT reception->StatusText(status, false);
    EXPECT_EQ(level->text(), "peak -6.1 dBFS, noise -31.0 dBFS");
    EXPECT_EQ(level->toolTip(), status);
    EXPECT_TRUE(level->isVisibleTo(window.get()));
    EXPECT_EQ(window->StatusLine(), status);
    EXPECT_FALSE(window->findChild<QLabel*>("lvlCh1")->isVisibleTo(window.get()));
}

} // namespace
