/*
 * The main window of the receiver. Every command is a QAction made once in CreateActions and found
 * again by object name through Action(). UpdateActions, run every 250 ms and after most commands,
 * sets enabled states from run state, permissions and installed dialogs, and locks the window
 * while no user is logged in. A stack holds the live Running grid and a Paused grid frozen from
 * it, each with a message pane. Reception signals feed the live grid, the status panels and the
 * channel level labels. Channel panels, buttons and menus are rebuilt from the channel list, and
 * the layout lives in section MainForm.
 */
#include "ui/mainform.h"

#include "core/datetime.h"
#include "core/exceptions.h"
#include "core/messageboxes.h"
#include "filtering/alarm.h"
#include "filtering/filter.h"
#include "intake/channel.h"
#include "intake/channellevel.h"
#include "intake/demomsg.h"
#include "logs/alertlog.h"
#include "logs/emaillog.h"
#include "logs/logdevice.h"
#include "logs/ondralog.h"
#include "reports/report.h"
#include "store/dataaccess.h"
#include "store/folders.h"
#include "system/reception.h"
#include "system/serialdevices.h"
#include "system/velsystem.h"
#include "ui/aboutform.h"
#include "ui/alarmlight.h"
#include "ui/alertpopup.h"
#include "ui/editfieldform.h"
#include "ui/editordialogs.h"
#include "ui/editorsupport.h"
#include "ui/helpwindow.h"
#include "ui/loginform.h"
#include "ui/logviewerform.h"
#include "ui/msggrid.h"
#include "ui/searchform.h"
#include "users/login.h"
#include "users/user.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QInputDialog>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace tarvex {

namespace {

const QString kMainForm = QStringLiteral("MainForm");
const QString kTitle = QString::fromLatin1(AppTitle);

// "Short|Long" hints: the short part is the tool tip, the long one the status tip.
void SetHint(QAction* action, const QString& hint)
{
    // For example, "Pause|Freeze the display; new messages keep arriving" gives the tool tip
    // "Pause" and the rest as status tip. A hint without a bar is used for both.
    const int bar = hint.indexOf(QLatin1Char('|'));
    action->setToolTip(bar < 0 ? hint : hint.left(bar));
    action->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
}

// "COM&1" for "COM1"; a device path as it is.
QString PortCaption(const QString& port)
{
    // The prefix keeps its case: "com3" becomes "com&3".
    if (port.startsWith(QStringLiteral("COM"), Qt::CaseInsensitive))
        return port.left(3) + QLatin1Char('&') + port.mid(3);
    // Any other name has its ampersands doubled, so "a&b" is shown literally rather than as a
    // mnemonic.
    QString caption = port;
    return caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

TfrmMain::TfrmMain(TVelSystem& system, TVelReception& reception, QWidget* parent)
    : QMainWindow(parent), m_system(system), m_reception(reception),
      m_popups(std::make_unique<TAlertPopups>())
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowIcon(QIcon(QStringLiteral(":/images/tarvex.png")));
    // The popup display is registered with reception here and unregistered in the destructor.
    m_reception.SetPopupDisplay(m_popups.get());
    SetDialogOwner(this);
    // The order matters: menus and toolbar look actions up by name, BuildPortMenus needs the port
    // menus, ApplyPermissions needs the reports menu and status panels, and SetupChannelControls
    // needs the toolbar's channel buttons.
    CreateActions();
    CreatePages();
    CreateMenus();
    CreateToolBar();
    CreateStatusBar();
    ConnectReception();

    // Creation, once the log-on has succeeded.
    BuildPortMenus();
    // The checks are set directly, so their triggered handlers do not save the settings again.
    Action("acUseLogin")->setChecked(m_system.Settings().Authentication);
    Action("acAutoStart")->setChecked(m_system.Settings().Autostart);
    SetRunHints();
    ApplyPermissions();
    m_running->Reload();
    m_paused->Reload();
    BuildReportsMenu();
    // Index 0 is the live page, and PageChanged sets the title and the pane for it.
    m_pages->setCurrentIndex(0);
    PageChanged();
    ApplyMessagePaneLook();
    SetupChannelControls();
    RestoreLayout();
    RefreshRunControls();
    UpdateActions();

    // The timer keeps enabled states current, including the lock when the user logs out elsewhere.
    connect(&m_idleTimer, &QTimer::timeout, this, &TfrmMain::UpdateActions);
    m_idleTimer.start(250);
    // Installing on the application sends every object's events through eventFilter, which is how
    // tool tips can be turned off everywhere.
    qApp->installEventFilter(this);
}

TfrmMain::~TfrmMain()
{
    // The filter, dialog owner, timer and popup display are released before the channels are
    // touched.
    qApp->removeEventFilter(this);
    SetDialogOwner(nullptr);
    m_idleTimer.stop();
    m_reception.SetPopupDisplay(nullptr);
    TVelChannels& channels = m_system.Channels();
    // The alarm lists hold this window's lights and callbacks that capture this window, so they
    // are cleared under a read lock before the window goes.
    TReadLock lock(channels);
    for (int i = 0; i < channels.Count(); ++i) {
        TVelAlarms& alarms = channels.Channel(i)->Alarms();
        alarms.SetIndicator(nullptr);
        alarms.OnTurnedOn = nullptr;
        alarms.OnTurnedOff = nullptr;
    }
}

QAction* TfrmMain::Action(const QString& name) const
{
    // The name must be one made by AddAction or set elsewhere; an unknown name gives null.
    return findChild<QAction*>(name);
}

QAction* TfrmMain::AddAction(const QString& name, const QString& caption,
                             const QKeySequence& shortcut, const QString& hint)
{
    auto* action = new QAction(caption, this);
    action->setObjectName(name);
    // WindowShortcut makes the key work anywhere in this window but not in its other top-level
    // windows.
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
    }
    if (!hint.isEmpty())
        SetHint(action, hint);
    // Adding the action to the window keeps its shortcut active even when it sits in no visible
    // menu or toolbar.
    addAction(action);
    return action;
}

void TfrmMain::CreateActions()
{
    const TEditorDialogs& dialogs = EditorDialogs();
    // Connects the named action's triggered signal to a slot. Slots that take a bool receive the
    // checked state.
    auto on = [this](const char* name, auto slot) {
        connect(Action(QString::fromLatin1(name)), &QAction::triggered, this, slot);
    };

    AddAction("acRun", "&Run", Qt::Key_F5)->setCheckable(true);
    AddAction("acStop", "&Stop", Qt::Key_F6)->setCheckable(true);
    AddAction("acRunDemo", "Run &Demo", QKeySequence(Qt::CTRL | Qt::Key_F5),
              "Run Demo|Run " + kTitle + " on the demo generator");
    AddAction("acPause", "&Pause", QKeySequence(Qt::CTRL | Qt::Key_F6),
              "Pause|Freeze the display; new messages keep arriving")
        ->setCheckable(true);
    AddAction("acAutoStart", "&Auto Start", {})->setCheckable(true);
    AddAction("acUseLogin", "&Use Login", {})->setCheckable(true);
    AddAction("acLogOff", "&Log Off", QKeySequence(Qt::CTRL | Qt::Key_L));
    AddAction("acSetAccount", "Set Your &Account..", QKeySequence(Qt::CTRL | Qt::Key_A));
    AddAction("acSetUser", "Set &User...", QKeySequence(Qt::CTRL | Qt::Key_U));
    AddAction("acChangePassword", "Change &Password...", QKeySequence(Qt::CTRL | Qt::Key_P));
    AddAction("acExportFilters", "&Export Filters...", QKeySequence(Qt::CTRL | Qt::Key_X));
    AddAction("acImportFilters", "&Import Filters...", QKeySequence(Qt::CTRL | Qt::Key_I));
    AddAction("acSetSystem", "Set &System...", QKeySequence(Qt::CTRL | Qt::Key_S));
    AddAction("acSetMsgDisplay", "Set Message Display", {});
    AddAction("acSetFilter", "Set &Filter...", QKeySequence(Qt::CTRL | Qt::Key_F));
    AddAction("acSetChannel", "Set &Channel...", QKeySequence(Qt::CTRL | Qt::Key_C));
    AddAction("acSetGrid", "Set &Grid...", QKeySequence(Qt::CTRL | Qt::Key_G));
    AddAction("acSetDemo", "Set &Demo...", QKeySequence(Qt::CTRL | Qt::Key_D));
    AddAction("acReports", "&Reports...", Qt::Key_F8);
    AddAction("acNextRow", "&Next Row", Qt::Key_Down);
    AddAction("acPreviousRow", "&Previous Row", Qt::Key_Up);
    AddAction("acLastRow", "&Last Row", Qt::Key_End);
    AddAction("acFirstRow", "&First Row", Qt::Key_Home);
    AddAction("acClearDisplay", "&Clear Display", QKeySequence(Qt::CTRL | Qt::Key_F2));
    AddAction("acRefreshDisplay", "&Refresh Display", QKeySequence(Qt::CTRL | Qt::Key_F3));
    AddAction("acDeleteAll", "Delete &All Messages",
              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete));
    AddAction("acDeleteOld", "Delete &Old Messages", QKeySequence(Qt::CTRL | Qt::Key_Delete));
    AddAction("acCopyMessage", "Copy &Message", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    AddAction("acSearch", "&Search Pages...", QKeySequence(Qt::CTRL | Qt::Key_E),
              "Search Pages|Find stored pages by their words");
    AddAction("acNewCapcodeFilter", "New Capcode Filter",
              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    AddAction("acCopy", "&Copy", {});
    AddAction("acSelectAll", "Select &All", {});
    AddAction("acSetHardware", "Set Channels &Hardware", {});
    AddAction("acUploadRom", "&Upload ROM File...", {});
    AddAction("acStartOndra", "Start Ondra Server", Qt::Key_F9);
    // Channels 1 to 4 each get Ctrl+n to switch on or off and Ctrl+Shift+F(n) to clear alarms;
    // channel 3, for example, uses Ctrl+3 and Ctrl+Shift+F3.
    for (int n = 1; n <= 4; ++n) {
        QAction* channel = AddAction(QStringLiteral("acCh%1").arg(n), "&On",
                                     QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + n)));
        channel->setCheckable(true);
        connect(channel, &QAction::triggered, this,
                [this, n](bool checked) { ToggleChannel(n, checked); });
        QAction* stop = AddAction(QStringLiteral("acStop%1").arg(n),
                                  QStringLiteral("Clear Alarms of Channel &%1").arg(n),
                                  QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key(Qt::Key_F1 + n - 1)));
        connect(stop, &QAction::triggered, this, [this, n] { ClearChannelAlarms(n); });
    }
    AddAction("acStopAll", "Clear &All Alarms", QKeySequence(Qt::CTRL | Qt::Key_Space),
              "Clear Alarms|Clear the alarms of all channels");
    AddAction("acFullScreen", "&Full Screen", QKeySequence(Qt::CTRL | Qt::Key_PageUp));
    AddAction("acShowToolbar", "Show &Toolbar", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T))
        ->setCheckable(true);
    AddAction("acShowStatusBar", "Show &Status Bar", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S))
        ->setCheckable(true);
    AddAction("acShowFullMessage", "Show Full &Message",
              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M))
        ->setCheckable(true);
    AddAction("acHints", "&Hints", {})->setCheckable(true);
    AddAction("acAlarmLog", "&Show Alarm Log...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
    AddAction("acGatewayLog", "Show &Ondra Log...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I));
    AddAction("acDeviceLog", "Show &Device Log", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D));
    AddAction("acEmailLog", "Show &Email Log...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    AddAction("acHelp", "&Help", Qt::Key_F1);
    AddAction("acShortcuts", "&Shortcuts", {});
    AddAction("acAbout", "&About", {});
    AddAction("acExit", "E&xit", QKeySequence(Qt::ALT | Qt::Key_F4));

    // Run passes 0 to Start for normal receiving, and Run Demo passes 1.
    on("acRun", [this] { Run(0); });
    on("acStop", [this] { StopReceiving(); });
    // The checked state of Pause picks the page: checked shows the frozen Paused grid.
    on("acRunDemo", [this] { Run(1); });
    on("acPause", [this](bool checked) { TogglePause(checked); });
    on("acAutoStart", [this](bool checked) {
        m_system.Settings().Autostart = checked;
        m_system.SaveSettings();
    });
    on("acUseLogin", [this](bool checked) {
        m_system.Settings().Authentication = checked;
        m_system.SaveSettings();
    });
    on("acLogOff", [this] { LogOff(); });
    on("acChangePassword", [this] {
        if (TVelUser* user = m_system.Login().CurrentUser())
            TfrmEditPassword(*user, TPasswordRules::TMode::Change, nullptr, this).exec();
    });
    on("acSetAccount", [] { EditorDialogs().UserEditor(false); });
    on("acSetUser", [] { EditorDialogs().UserEditor(true); });
    on("acExportFilters", [] { EditorDialogs().ExportFilters(); });
    on("acImportFilters", [] { EditorDialogs().ImportFilters(); });
    // After the settings dialog, the port menus, pane look, row limits of both grids and the
    // caption are refreshed, since any of them may have changed.
    on("acSetSystem", [this] {
        EditorDialogs().SystemSettings(0);
        BuildPortMenus();
        ApplyMessagePaneLook();
        Running().SetMaxRows(m_system.Settings().DisplayMsgNo);
        Paused().SetMaxRows(m_system.Settings().DisplayMsgNo);
        PageChanged();
    });
    on("acSetMsgDisplay", [this] {
        EditorDialogs().SystemSettings(1);
        ApplyMessagePaneLook();
        PageChanged();
    });
    on("acSetFilter", [] { EditorDialogs().FilterEditor(nullptr); });
    // The channel editor may change channels, so the alarms are hooked again before panels,
    // buttons and menus are rebuilt.
    on("acSetChannel", [this] {
        EditorDialogs().ChannelEditor();
        m_reception.HookAlarms();
        SetupChannelControls();
    });
    on("acSetGrid", [this] { SetGrid(); });
    on("acSetDemo", [] { EditorDialogs().DemoSettings(); });
    on("acReports", [] { EditorDialogs().ReportsWindow(); });
    on("acUploadRom", [] { EditorDialogs().UploadRom(); });
    on("acStartOndra", [] { EditorDialogs().StartGateway(); });
    on("acNextRow", [this] { CurrentGrid().GoNext(); });
    on("acPreviousRow", [this] { CurrentGrid().GoPrevious(); });
    on("acLastRow", [this] { CurrentGrid().GoLast(); });
    on("acFirstRow", [this] { CurrentGrid().GoFirst(); });
    on("acClearDisplay", [this] {
        CurrentGrid().ClearRows();
        ShowRow(-1);
    });
    on("acRefreshDisplay", [this] { RefreshDisplay(); });
    on("acDeleteAll", [this] { DeleteAllMessages(); });
    on("acDeleteOld", [this] { DeleteOldMessages(); });
    on("acCopyMessage", [this] { CopyMessage(); });
    on("acSearch", [this] {
        m_searchField->setFocus(Qt::ShortcutFocusReason);
        m_searchField->selectAll();
    });
    on("acNewCapcodeFilter", [this] { NewCapcodeFilter(); });
    on("acCopy", [this] { CurrentPane().copy(); });
    on("acSelectAll", [this] { CurrentPane().selectAll(); });
    // The wait cursor is restored on both paths, because the catch only reports the error.
    on("acSetHardware", [this] {
        SetStatus(QStringLiteral("Setting Channels Hardware"));
        QApplication::setOverrideCursor(Qt::WaitCursor);
        try {
            m_system.SetHardwareAll();
        } catch (const EVelException& e) {
            MessageBoxes().Error(e.Message());
        }
        QApplication::restoreOverrideCursor();
        SetStatus(QString());
    });
    on("acStopAll", [this] { ClearAllAlarms(); });
    on("acFullScreen", [this] { ToggleFullScreen(); });
    on("acShowToolbar", [this](bool checked) { m_toolBar->setVisible(checked); });
    on("acShowStatusBar", [this](bool checked) { statusBar()->setVisible(checked); });
    // Both panes follow the check, and turning it on fills the pane with the current row at once.
    on("acShowFullMessage", [this](bool checked) {
        m_activePane->setVisible(checked);
        m_pausedPane->setVisible(checked);
        if (checked)
            ShowRow(CurrentGrid().CurrentRow());
    });
    on("acHints", [this](bool checked) { SetHints(checked); });
    on("acAlarmLog", [this] { LogViewer(m_system.AlertLog()).ShowViewer(); });
    on("acGatewayLog", [this] { LogViewer(m_system.GatewayLog()).ShowViewer(); });
    on("acDeviceLog", [this] { LogViewer(m_system.DeviceLog()).ShowViewer(); });
    on("acEmailLog", [this] { LogViewer(m_system.EmailLog()).ShowViewer(); });
    on("acHelp", [this] { OpenHelp(QStringLiteral("window")); });
    on("acShortcuts", [this] { OpenHelp(QStringLiteral("shortcuts")); });
    on("acAbout", [this] { ShowAbout(); });
    on("acExit", [this] { close(); });

    // Commands whose dialog is not installed stay disabled for good.
    const std::pair<const char*, bool> installed[] = {
        {"acSetSystem", bool(dialogs.SystemSettings)},
        {"acSetMsgDisplay", bool(dialogs.SystemSettings)},
        {"acSetFilter", bool(dialogs.FilterEditor)},
        {"acSetChannel", bool(dialogs.ChannelEditor)},
        {"acSetAccount", bool(dialogs.UserEditor)},
        {"acSetUser", bool(dialogs.UserEditor)},
        {"acSetDemo", bool(dialogs.DemoSettings)},
        {"acReports", bool(dialogs.ReportsWindow)},
        {"acExportFilters", bool(dialogs.ExportFilters)},
        {"acImportFilters", bool(dialogs.ImportFilters)},
        {"acUploadRom", bool(dialogs.UploadRom)},
        {"acStartOndra", bool(dialogs.StartGateway)},
    };
    // Actions not in this list get no property and depend only on their own rule in UpdateActions.
    for (const auto& [name, present] : installed)
        Action(QString::fromLatin1(name))->setProperty("installed", present);
}

void TfrmMain::CreateMenus()
{
    // The Comm Port, Baud Rate, Channels and Reports menus get their items later from their own
    // builders.
    QMenu* file = menuBar()->addMenu("&File");
    file->addActions({Action("acLogOff"), Action("acSetAccount"), Action("acChangePassword")});
    file->addSeparator();
    file->addActions({Action("acExportFilters"), Action("acImportFilters")});
    file->addSeparator();
    file->addAction(Action("acExit"));

    QMenu* view = menuBar()->addMenu("&View");
    view->addActions({Action("acShowToolbar"), Action("acShowStatusBar"),
                      Action("acShowFullMessage"), Action("acFullScreen")});
    view->addSeparator();
    view->addAction(Action("acHints"));
    view->addSeparator();
    view->addActions({Action("acAlarmLog"), Action("acGatewayLog"), Action("acDeviceLog"),
                      Action("acEmailLog")});

    QMenu* receive = menuBar()->addMenu("&Receive");
    receive->addActions({Action("acRun"), Action("acStop"), Action("acRunDemo"), Action("acPause"),
                         Action("acAutoStart")});
    receive->addSeparator();
    // The port and baud menus are kept in members because BuildPortMenus fills them and
    // UpdateActions enables them.
    m_portMenu = receive->addMenu("&Comm Port");
    m_baudMenu = receive->addMenu("&Baud Rate");
    receive->addActions({Action("acSetHardware"), Action("acUploadRom"), Action("acStartOndra")});

    m_channelsMenu = menuBar()->addMenu("&Channels");

    QMenu* messages = menuBar()->addMenu("&Messages");
    messages->addActions(
        {Action("acNextRow"), Action("acPreviousRow"), Action("acLastRow"), Action("acFirstRow")});
    messages->addSeparator();
    messages->addActions({Action("acClearDisplay"), Action("acRefreshDisplay"),
                          Action("acCopyMessage"), Action("acNewCapcodeFilter")});
    messages->addSeparator();
    messages->addActions({Action("acDeleteAll"), Action("acDeleteOld")});
    messages->addSeparator();
    messages->addAction(Action("acSearch"));

    QMenu* settings = menuBar()->addMenu("&Settings");
    settings->addActions({Action("acSetSystem"), Action("acSetMsgDisplay"), Action("acSetFilter"),
                          Action("acSetChannel"), Action("acSetGrid"), Action("acSetDemo"),
                          Action("acSetUser"), Action("acUseLogin")});

    m_reportsMenu = menuBar()->addMenu("R&eports");
    m_reportsMenu->setObjectName(QStringLiteral("mnuReports"));
    // Rebuilt each time it opens, so that it lists the reports as the reports window left them.
    connect(m_reportsMenu, &QMenu::aboutToShow, this, &TfrmMain::BuildReportsMenu);
    m_portMenu->setObjectName(QStringLiteral("mnuCommPort"));
    // The port menu is rebuilt each time it opens, so it lists the serial devices present at that
    // moment.
    connect(m_portMenu, &QMenu::aboutToShow, this, &TfrmMain::BuildPortMenus);

    QMenu* help = menuBar()->addMenu("&Help");
    help->addActions({Action("acHelp"), Action("acShortcuts"), Action("acAbout")});
}

void TfrmMain::CreateToolBar()
{
    // The toolbar gets an object name so its state can be told apart from other toolbars.
    m_toolBar = addToolBar(QStringLiteral("Toolbar"));
    m_toolBar->setObjectName(QStringLiteral("ToolBar"));
    m_toolBar->setMovable(false);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_toolBar->addActions(
        {Action("acRun"), Action("acStop"), Action("acRunDemo"), Action("acPause")});
    m_toolBar->addSeparator();
    // Each channel button shares the channel's action, so menu, shortcut and button stay checked
    // alike.
    for (int n = 1; n <= 4; ++n) {
        auto* button = new QToolButton(m_toolBar);
        button->setObjectName(QStringLiteral("Ch%1").arg(n));
        button->setDefaultAction(Action(QStringLiteral("acCh%1").arg(n)));
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        m_channelButtons[size_t(n - 1)] = button;
        // The toolbar's widget action is named tbChN so that SetupChannelControls can find and
        // hide it.
        m_toolBar->addWidget(button)->setObjectName(QStringLiteral("tbCh%1").arg(n));
    }
    m_toolBar->addSeparator();
    m_toolBar->addActions({Action("acStopAll"), Action("acRefreshDisplay")});
    m_toolBar->addSeparator();
    m_searchField = new QLineEdit(m_toolBar);
    m_searchField->setObjectName(QStringLiteral("edtSearch"));
    m_searchField->setPlaceholderText(QStringLiteral("Search pages (Ctrl+E)"));
    m_searchField->setClearButtonEnabled(true);
    m_searchField->setMaximumWidth(260);
    connect(m_searchField, &QLineEdit::returnPressed, this,
            [this] { OpenSearch(m_searchField->text()); });
    m_toolBar->addWidget(m_searchField);
}

void TfrmMain::OpenSearch(const QString& text)
{
    // The search window is made once. With delete-on-close off, closing only hides it and the next
    // search reuses it.
    if (!m_search) {
        m_search = new TfrmSearch(m_system, *m_running, this);
        m_search->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    m_search->show();
    m_search->raise();
    m_search->activateWindow();
    // Each call searches for the given text, including the text typed in the toolbar field.
    m_search->Search(text);
}

void TfrmMain::CreatePages()
{
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    CreateChannelPanels();
    auto* panels = new QHBoxLayout;
    for (QWidget* panel : m_channelPanels)
        panels->addWidget(panel);
    panels->addStretch();
    layout->addLayout(panels);

    m_pages = new QStackedWidget(central);
    // Each page is a vertical splitter with the grid above a read-only message pane.
    const auto makePage = [this](const QString& name, TMsgGrid*& grid, QTextEdit*& pane,
                                 QSplitter*& splitter) {
        splitter = new QSplitter(Qt::Vertical, m_pages);
        grid = new TMsgGrid(splitter, name, m_system);
        pane = new QTextEdit(splitter);
        pane->setObjectName(name + QStringLiteral("Pane"));
        pane->setReadOnly(true);
        splitter->addWidget(grid);
        splitter->addWidget(pane);
        // The grid takes all extra height and cannot be collapsed; only the pane can.
        splitter->setStretchFactor(0, 1);
        splitter->setCollapsible(0, false);
        m_pages->addWidget(splitter);
        TMsgGrid* g = grid;
        // Only the grid on the shown page drives the pane, so selection changes on the hidden grid
        // are ignored.
        connect(grid, &TVelGrid::RowSelected, this, [this, g](int row) {
            if (g == &CurrentGrid())
                ShowRow(row);
        });
        connect(grid, &QWidget::customContextMenuRequested, this,
                [this, g](const QPoint& position) { ShowGridMenu(*g, position); });
        connect(grid->horizontalHeader(), &QWidget::customContextMenuRequested, this,
                [this, g](const QPoint& position) { ShowHeaderMenu(*g, position); });
        // "/" starts a search from the grid, as in many viewers.
        auto* slash =
            new QShortcut(QKeySequence(Qt::Key_Slash), grid, nullptr, nullptr, Qt::WidgetShortcut);
        connect(slash, &QShortcut::activated, this, [this] { Action("acSearch")->trigger(); });
    };
    // The order fixes the stack indexes, 0 Running and 1 Paused, which CurrentGrid, CurrentPane
    // and Caption rely on.
    makePage(QStringLiteral("Running"), m_running, m_activePane, m_activeSplitter);
    makePage(QStringLiteral("Paused"), m_paused, m_pausedPane, m_pausedSplitter);
    layout->addWidget(m_pages, 1);
    setCentralWidget(central);
}

// Builds the four channel panels, each holding a name, a level label, a carrier label and an alarm
// light. The panel's event filter turns a click anywhere on it into clearing that channel's
// alarms.
void TfrmMain::CreateChannelPanels()
{
    for (int n = 1; n <= 4; ++n) {
        auto* panel = new QFrame(this);
        panel->setObjectName(QStringLiteral("pnlCh%1").arg(n));
        panel->setFrameShape(QFrame::StyledPanel);
        auto* row = new QHBoxLayout(panel);
        row->setContentsMargins(4, 1, 4, 1);
        auto* name = new QLabel(panel);
        auto* light = new TAlarmLight(panel);
        light->setObjectName(QStringLiteral("imgCh%1").arg(n));
        light->setToolTip(QStringLiteral("Click to clear the alarms of channel %1").arg(n));
        // The level of a source feeding the channel, once the driver reports one; a dongle
        // channel's carrier beside it.
        auto* level = new QLabel(panel);
        level->setObjectName(QStringLiteral("lvlCh%1").arg(n));
        // The level and carrier labels stay hidden until ShowChannelLevel gets a report for that
        // channel.
        level->hide();
        auto* carrier = new QLabel(panel);
        carrier->setObjectName(QStringLiteral("carCh%1").arg(n));
        carrier->hide();
        row->addWidget(name);
        row->addWidget(level);
        row->addWidget(carrier);
        row->addWidget(light);
        // While the window is locked, a click on the light clears nothing.
        connect(light, &TAlarmLight::Clicked, this, [this, n] {
            if (!m_locked)
                ClearChannelAlarms(n);
        });
        panel->installEventFilter(this);
        m_channelPanels[size_t(n - 1)] = panel;
        m_channelNames[size_t(n - 1)] = name;
        m_lights[size_t(n - 1)] = light;
        m_levels[size_t(n - 1)] = level;
        m_carriers[size_t(n - 1)] = carrier;
    }
}

void TfrmMain::ShowChannelLevel(const QString& status)
{
    // Status texts that are not level reports give no value and are ignored.
    const std::optional<TChannelLevel> report = TChannelLevel::FromStatus(status);
    if (!report)
        return;
    // The channel number picks the label, so a report for channel 3 writes to m_levels[2] and
    // m_carriers[2].
    const auto index = size_t(report->ChannelNo - 1);
    QLabel* level = m_levels[index];
    level->setText(report->Text);
    level->setToolTip(status);
    level->show();
    QLabel* carrier = m_carriers[index];
    // An unknown carrier hides only the carrier label; the level text stays shown.
    if (report->Carrier == TChannelLevel::TCarrier::Unknown) {
        carrier->hide();
        return;
    }
    const bool on = report->Carrier == TChannelLevel::TCarrier::On;
    // Said in words too: the colour alone does not reach everyone.
    carrier->setText(on ? QStringLiteral("\u25CF carrier") : QStringLiteral("\u25CB no carrier"));
    carrier->setStyleSheet(on ? QStringLiteral("color: #1a8f1a; font-weight: bold")
                              : QStringLiteral("color: gray"));
    // The offset is shown with no decimals, so 1234.6 Hz reads "1235 Hz".
    carrier->setToolTip(on ? QStringLiteral("A transmitter was heard on this channel since the "
                                            "last report (offset %1 Hz)")
                                 .arg(report->OffsetHz, 0, 'f', 0)
                           : QStringLiteral("No transmitter was heard on this channel since the "
                                            "last report"));
    carrier->show();
}

void TfrmMain::CreateStatusBar()
{
    // Panel 0 holds the status line, 1 the channels with alarms, 2 the run state, and 3 the user's
    // name.
    for (int i = 0; i < 4; ++i) {
        m_statusPanels[i] = new QLabel(this);
        m_statusPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
    }
    // Panel 0 takes the width the others leave.
    statusBar()->addWidget(m_statusPanels[0], 1);
    m_statusPanels[1]->setMinimumWidth(180);
    statusBar()->addPermanentWidget(m_statusPanels[1]);
    statusBar()->addPermanentWidget(m_statusPanels[2]);
    statusBar()->addPermanentWidget(m_statusPanels[3]);
}

void TfrmMain::ConnectReception()
{
    // New pages go to the live grid only; the paused grid changes only when it is frozen again.
    connect(&m_reception, &TVelReception::PageArrived, this,
            [this](const TVelMessage& message) { m_running->AddRow(message); });
    // Stored ids go to both grids, because the paused copy may hold the same message.
    connect(&m_reception, &TVelReception::PageStored, this, [this](quint64 serial, int id) {
        m_running->SetStoredId(serial, id);
        m_paused->SetStoredId(serial, id);
    });
    // Repeats are counted on the live grid only, matched by the message's repeat key.
    connect(&m_reception, &TVelReception::PageRepeated, this,
            [this](const TVelMessage& repeat, int repeats, int heardOn) {
                m_running->UpdateRepeats(repeat.RepeatKey, repeats, heardOn);
            });
    connect(&m_reception, &TVelReception::StatusText, this,
            [this](const QString& text, bool) { SetStatus(text); });
    connect(&m_reception, &TVelReception::LevelReport, this, &TfrmMain::ShowChannelLevel);
    connect(&m_reception, &TVelReception::AlarmChannelsChanged, this,
            [this](const QString& text) { m_statusPanels[1]->setText(text); });
    connect(&m_reception, &TVelReception::SendResult, this, &TfrmMain::ShowSendResult);
    connect(&m_system, &TVelSystem::GatewayResult, this,
            [this](int, bool success, const QString& text) { ShowSendResult(success, text); });
    connect(&m_system, &TVelSystem::GatewayStatus, this, &TfrmMain::SetStatus);
}

void TfrmMain::ShowSendResult(bool success, const QString& text)
{
    SetStatus(text);
    // A success, or a failure while ShowSendError is off, only updates the status line.
    if (success || !m_system.Settings().ShowSendError)
        return;
    // A failed notification must reach the operator, but an unattended console must not
    // pile up boxes: it closes by itself after the configured time (-1: it stays).
    const int timeoutMs = std::max(0, m_system.Settings().ShowErrorTimeout);
    MessageBoxes().ShowCaptioned(TBoxKind::Error, QStringLiteral("Ondra Send Error"), text,
                                 TBoxButtons::Ok, timeoutMs);
}

TMsgGrid& TfrmMain::CurrentGrid() const
{
    // Index 1 means the paused page, and any other index the live one.
    return m_pages->currentIndex() == 1 ? *m_paused : *m_running;
}

QTextEdit& TfrmMain::CurrentPane() const
{
    return m_pages->currentIndex() == 1 ? *m_pausedPane : *m_activePane;
}

QString TfrmMain::StatusLine() const
{
    return m_statusPanels[0]->text();
}

QString TfrmMain::AlarmChannelsText() const
{
    return m_statusPanels[1]->text();
}

void TfrmMain::SetStatus(const QString& text)
{
    m_statusPanels[0]->setText(text);
}

QString TfrmMain::Caption() const
{
    // For example, "<title> - Paused Screen - Desk 2" when FormTitle is "Desk 2"; an empty
    // FormTitle leaves off the last part.
    QString caption = QStringLiteral("%1 - %2 Screen")
                          .arg(kTitle, m_pages->currentIndex() == 1 ? QStringLiteral("Paused")
                                                                    : QStringLiteral("Active"));
    if (!m_system.Settings().FormTitle.isEmpty())
        caption += QStringLiteral(" - ") + m_system.Settings().FormTitle;
    return caption;
}

// --- permissions and enabled state ---------------------------------------------------------

void TfrmMain::ApplyPermissions()
{
    const TVelLogin& login = m_system.Login();
    // Without permission, the whole Reports menu is hidden, not just disabled.
    m_reportsMenu->menuAction()->setVisible(login.ShowReportsMenu());
    Action("acUseLogin")->setVisible(login.ShowUseLogin());
    const TVelUser* user = m_system.Login().CurrentUser();
    m_statusPanels[3]->setText(user ? user->Name() : QStringLiteral("No user logged in"));
    UpdateActions();
}

void TfrmMain::UpdateActions()
{
    // No current user means the window is locked. Unlock runs only on the change from locked to
    // logged in.
    const bool locked = m_system.Login().CurrentUser() == nullptr;
    if (m_locked && !locked)
        Unlock();
    // Permission checks receive the run state, so a command may be allowed only while stopped or
    // only while running.
    const int state = m_system.RunState();
    const bool stopped = state == rsStopped;
    const TVelLogin& login = m_system.Login();
    const auto allowed = [&](int permission) { return login.IsActionEnabled(permission, state); };
    // An action is enabled only when its rule holds and it is installed. An action that never got
    // the property counts as installed.
    const auto set = [this](const char* name, bool enabled) {
        QAction* action = Action(QString::fromLatin1(name));
        const QVariant installed = action->property("installed");
        action->setEnabled(enabled && (!installed.isValid() || installed.toBool()));
    };
    set("acRun", stopped);
    set("acStop", !stopped);
    set("acRunDemo", stopped && allowed(PermRunDemo));
    // The port and baud choices may change only while stopped and with a user logged in.
    m_portMenu->setEnabled(stopped && !locked);
    m_baudMenu->setEnabled(stopped && !locked);
    set("acSetHardware", stopped);
    set("acUploadRom", allowed(PermHardwareSetup));
    set("acExportFilters", allowed(PermExportFilters));
    set("acImportFilters", allowed(PermImportFilters));
    set("acSetSystem", allowed(PermSetupSystem));
    set("acSetMsgDisplay", allowed(PermSetupSystem));
    set("acSetUser", allowed(PermEditUsers));
    set("acSetAccount", login.CurrentUser() != nullptr);
    set("acChangePassword", login.CurrentUser() != nullptr);
    set("acSetChannel", allowed(PermEditChannels));
    set("acSetFilter", allowed(PermEditFilters));
    set("acDeleteAll", allowed(PermDeleteMessages));
    set("acDeleteOld", allowed(PermDeleteMessages));
    set("acReports", allowed(PermCreateReports));
    set("acSetGrid", allowed(PermSetGrid));
    set("acSetDemo", allowed(PermSetDemo));
    set("acLogOff", m_loginUsed || locked);
    set("acNewCapcodeFilter", m_running->HasCapcodeColumn() && Action("acSetFilter")->isEnabled());
    set("acCopy", CurrentPane().textCursor().hasSelection());
    set("acStartOndra", !m_system.IsGatewayConnected());
    const TMsgGrid& grid = CurrentGrid();
    // The live grid's rows can be walked only while receiving is stopped; the paused grid's always
    // can. CanMove(1) tests the forward direction and CanMove(0) the backward one.
    const bool canMove = m_pages->currentIndex() == 1 || stopped;
    set("acNextRow", canMove && grid.CanMove(1));
    set("acLastRow", canMove && grid.CanMove(1));
    set("acPreviousRow", canMove && grid.CanMove(0));
    set("acFirstRow", canMove && grid.CanMove(0));
    // The hint is rebuilt on every pass, so the cut-off date it shows follows the clock.
    const TDateTime cutOff = VelDateOf(VelNow()) - m_system.Settings().MsgDeleteInterval;
    SetHint(Action("acDeleteOld"),
            QStringLiteral("Delete Old Messages|Delete messages older than ") +
                VelDateTimeText(cutOff)); // as the grid writes times
    QAction* fullScreen = Action("acFullScreen");
    // The command's caption and shortcut follow the window state: Ctrl+PageUp maximises, and
    // Ctrl+PageDown then restores.
    if (isMaximized()) {
        fullScreen->setText(QStringLiteral("&Normal Screen"));
        fullScreen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown));
    } else {
        fullScreen->setText(QStringLiteral("&Full Screen"));
        fullScreen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageUp));
    }
    // Lock comes last because the set calls above re-enable actions. While no one is logged in,
    // each timer pass enables them and then disables them again.
    if (locked)
        Lock();
}

// Disables every enabled action of this window except those in the open set, and marks each with
// lockedOff. Unlock re-enables only marked actions, so an action already disabled for another
// reason stays off. Submenu actions and separators are skipped, and so are actions whose first
// widget owner, other than a menu, sits in another window.
void TfrmMain::Lock()
{
    // Receiving, storing and alerting go on; only the log-in and the commands that change
    // nothing but this window's view stay open to nobody.
    static const QSet<QString> open = {
        "acLogOff",     "acNextRow",        "acPreviousRow",   "acLastRow",         "acFirstRow",
        "acPause",      "acRefreshDisplay", "acCopy",          "acSelectAll",       "acCopyMessage",
        "acFullScreen", "acShowToolbar",    "acShowStatusBar", "acShowFullMessage", "acHints",
        "acHelp",       "acShortcuts",      "acAbout"};
    // m_locked also guards the light and panel clicks and the header menu.
    m_locked = true;
    for (QAction* action : findChildren<QAction*>()) {
        if (action->menu() || action->isSeparator() || open.contains(action->objectName()) ||
            !OfThisWindow(*action))
            continue;
        if (action->isEnabled()) {
            action->setEnabled(false);
            action->setProperty("lockedOff", true);
        }
    }
}

// Walks up the action's parents to the first widget that is not a QMenu and compares its window
// with this one.
bool TfrmMain::OfThisWindow(const QAction& action) const
{
    // Menus are windows of their own; the help and log windows keep their actions.
    for (const QObject* o = action.parent(); o; o = o->parent()) {
        const auto* widget = qobject_cast<const QWidget*>(o);
        if (widget && !qobject_cast<const QMenu*>(widget))
            return widget->window() == this;
    }
    // An action with no such widget above it is treated as another window's and left alone.
    return false;
}

void TfrmMain::Unlock()
{
    // Only marked actions are re-enabled, and the mark is removed so the next Lock starts afresh.
    m_locked = false;
    for (QAction* action : findChildren<QAction*>()) {
        if (action->property("lockedOff").toBool()) {
            action->setProperty("lockedOff", QVariant());
            action->setEnabled(true);
        }
    }
    // The channel controls are rebuilt because Lock also switched off the per-channel Clear Alarms
    // items, and permissions are applied for the new user.
    SetupChannelControls();
    ApplyPermissions();
}

// --- run controls ---------------------------------------------------------------------------

void TfrmMain::SetRunHints()
{
    QAction* run = Action("acRun");
    const TSystemSettings& s = m_system.Settings();
    // While running, the Run hint names the connection: 0 serial with port and rate, 1 USB, and
    // anything else an empty hint. For example, "COM3" at 57600 gives "…on Serial (COM) port COM3
    // at baud rate 57,600" in an English system locale.
    if (m_system.RunState() != rsStopped) {
        if (s.KrxConnection == 0)
            SetHint(run, QStringLiteral("Run|Running %1 on %2 port %3 at baud rate %4")
                             .arg(kTitle, QStringLiteral("Serial (COM)"), s.CommPort,
                                  QLocale::system().toString(s.BaudRate)));
        else if (s.KrxConnection == 1)
            SetHint(run, QStringLiteral("Run|Running %1 on %2 port with device")
                             .arg(kTitle, QStringLiteral("USB")));
        else
            SetHint(run, QString());
        return;
    }
    // The Stop and Exit hints are set only while stopped; while running they keep their last text.
    SetHint(run, QStringLiteral("Run|Run ") + kTitle);
    SetHint(Action("acStop"), QStringLiteral("Stop|Stop ") + kTitle);
    SetHint(Action("acExit"), QStringLiteral("Exit|Exit ") + kTitle);
}

void TfrmMain::RefreshRunControls()
{
    const bool running = m_system.RunState() != rsStopped;
    Action("acRun")->setChecked(running);
    Action("acStop")->setChecked(!running);
    SetRunHints();
    // The state is clamped into the table, so -1 shows "Stopped" and 5 shows "Demo".
    static const char* const kStates[] = {"Stopped", "Receiving", "Demo"};
    m_statusPanels[2]->setText(QString::fromLatin1(kStates[std::clamp(m_system.RunState(), 0, 2)]));
    UpdateActions();
}

void TfrmMain::Run(int mode)
{
    m_system.Start(mode);
    RefreshRunControls();
}

void TfrmMain::StopReceiving()
{
    m_system.Stop();
    RefreshRunControls();
    // Stopping also clears every channel's alarms.
    ClearAllAlarms();
}

void TfrmMain::TogglePause(bool paused)
{
    m_pages->setCurrentIndex(paused ? 1 : 0);
    PageChanged();
}

void TfrmMain::PageChanged()
{
    setWindowTitle(Caption());
    // Each switch to the paused page freezes a new copy of the live grid as it is at that moment.
    if (m_pages->currentIndex() == 1)
        m_paused->FreezeCopyOf(*m_running);
    const bool show = Action("acShowFullMessage")->isChecked();
    m_pausedPane->setVisible(show);
    m_activePane->setVisible(show);
    TMsgGrid& grid = CurrentGrid();
    // A grid with rows but no selection gets its first row selected, so the pane has something to
    // show.
    if (grid.RowCount() > 0 && grid.CurrentRow() < 0)
        grid.SelectRow(0);
    ShowRow(grid.CurrentRow());
    UpdateActions();
}

void TfrmMain::ShowRow(int row)
{
    QTextEdit& pane = CurrentPane();
    // With the pane hidden and the option off there is nothing to fill.
    if (!pane.isVisible() && !Action("acShowFullMessage")->isChecked())
        return;
    const TMsgGrid& grid = CurrentGrid();
    // Row -1 clears the pane.
    pane.setPlainText(row < 0 ? QString() : grid.MessageTextAt(row));
    const std::optional<TGridColor> colours = grid.MessageTextColours(row);
    if (!colours)
        return;
    const TSystemSettings& s = m_system.Settings();
    QTextCharFormat match;
    match.setForeground(ToQColor(s.MsgSelectColour, pane.palette()));
    if (s.MsgFontBold)
        match.setFontWeight(QFont::Bold);
    const int length = int(pane.toPlainText().size());
    for (const TMatchPosition& range : colours->Ranges) {
        // Match positions count from 1, and ranges starting outside the text or with no length are
        // skipped.
        const int start = range.Position - 1;
        if (start < 0 || range.Length <= 0 || start >= length)
            continue;
        QTextCursor cursor(pane.document());
        cursor.setPosition(start);
        // The end is clipped to the text. For example, in a text of 10 characters, Position 8 with
        // Length 5 colours characters 7 to 9 (0-based).
        cursor.setPosition(std::min(start + range.Length, length), QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(match);
    }
}

void TfrmMain::ApplyMessagePaneLook()
{
    const TSystemSettings& s = m_system.Settings();
    // Both panes get the same colours and font, so switching pages does not change the look.
    for (QTextEdit* pane : {m_activePane, m_pausedPane}) {
        QPalette palette = pane->palette();
        palette.setColor(QPalette::Base, ToQColor(s.MsgFillColour, palette));
        palette.setColor(QPalette::Text, ToQColor(s.MsgFontColour, palette));
        pane->setPalette(palette);
        QFont font(s.MsgFontName);
        font.setPointSize(std::max(1, s.MsgFontSize));
        pane->setFont(font);
    }
}

// --- channels -------------------------------------------------------------------------------

void TfrmMain::SetupChannelControls()
{
    // All four channel slots are first hidden and their Clear Alarms disabled; only existing
    // channels numbered 1 to 4 are then shown again.
    for (int n = 1; n <= 4; ++n) {
        m_channelPanels[size_t(n - 1)]->hide();
        m_toolBar->findChild<QAction*>(QStringLiteral("tbCh%1").arg(n))->setVisible(false);
        Action(QStringLiteral("acStop%1").arg(n))->setEnabled(false);
    }
    TVelChannels& channels = m_system.Channels();
    {
        // The channel list is read under a read lock, which ends before the menu is rebuilt,
        // because BuildChannelMenu takes its own.
        TReadLock lock(channels);
        for (int i = 0; i < channels.Count(); ++i) {
            TVelChannel* channel = channels.Channel(i);
            const int n = channel->ChannelNo();
            if (n < 1 || n > 4)
                continue;
            TVelAlarms& alarms = channel->Alarms();
            alarms.SetIndicator(m_lights[size_t(n - 1)]);
            TVelAlarms* list = &alarms;
            // After any alarm of the channel turns on or off, the status line shows the channel's
            // count of active alarms; for example, "Active alarms on channel 2: 3".
            const auto count = [this, list, n](TVelAlarm&) {
                const int active = list->ActiveCount();
                SetStatus(
                    active == 0
                        ? QStringLiteral("No active alarm on channel %1").arg(n)
                        : QStringLiteral("Active alarms on channel %1: %2").arg(n).arg(active));
            };
            // The same callback serves both directions.
            alarms.OnTurnedOn = count;
            alarms.OnTurnedOff = count;
            m_channelPanels[size_t(n - 1)]->show();
            m_channelNames[size_t(n - 1)]->setText(channel->ChannelName());
            m_toolBar->findChild<QAction*>(QStringLiteral("tbCh%1").arg(n))->setVisible(true);
            Action(QStringLiteral("acStop%1").arg(n))->setEnabled(true);
            QAction* on = Action(QStringLiteral("acCh%1").arg(n));
            on->setChecked(channel->IsOn());
            SetHint(on, QStringLiteral("Channel %1|Channel %1 is %2")
                            .arg(n)
                            .arg(channel->IsOn() ? QStringLiteral("on") : QStringLiteral("off")));
            // The button shows the action's icon text; "&On" is the menu's caption.
            on->setIconText(QStringLiteral("Ch %1").arg(n));
        }
    }
    // The Channels menu is rebuilt after the controls, so it matches them.
    BuildChannelMenu();
}

void TfrmMain::BuildChannelMenu()
{
    // Clearing drops the submenus of channels that no longer exist before they are built again.
    m_channelsMenu->clear();
    TVelChannels& channels = m_system.Channels();
    TReadLock lock(channels);
    for (int i = 0; i < channels.Count(); ++i) {
        const TVelChannel* channel = channels.Channel(i);
        const int n = channel->ChannelNo();
        if (n < 1 || n > 4)
            continue;
        QMenu* menu = m_channelsMenu->addMenu(QStringLiteral("Channel &%1").arg(n));
        menu->setObjectName(QStringLiteral("mnuCh%1").arg(n));
        // The shared acChN action keeps the menu item and the toolbar button checked alike.
        menu->addAction(Action(QStringLiteral("acCh%1").arg(n)));
        const struct {
            const char* name;
            const char* caption;
            int index; // switch index; 4 the alarm switch
        } items[] = {{"mnuCapsOn", "&Capcode Filters On", csCapFilterOn},
                     {"mnuTextOn", "&Text Filters On", csTextFilterOn},
                     {"mnuComboOn", "Combo &Filters On", csComboFilterOn},
                     {"mnuFilteredOnly", "Sho&w Filtered Only", csShowFilteredOnly},
                     {"mnuAlarmOn", "&Alarm On", 4}};
        // Each switch item is checked from the channel's current state and sets that switch when
        // triggered.
        for (const auto& item : items) {
            QAction* action = menu->addAction(QString::fromLatin1(item.caption));
            action->setObjectName(QString::fromLatin1(item.name) + QString::number(n));
            action->setCheckable(true);
            action->setChecked(item.index == 4 ? channel->AlarmOn()
                                               : channel->GetSwitch(item.index));
            const int index = item.index;
            connect(action, &QAction::triggered, this,
                    [this, n, index](bool checked) { SetChannelSwitch(n, index, checked); });
        }
        menu->addSeparator();
        QAction* alarm = menu->addAction(QStringLiteral("&Watchdog Alarm"));
        alarm->setObjectName(QStringLiteral("mnuSetAlarm%1").arg(n));
        // Without an alarm editor, the item stays visible but disabled.
        alarm->setEnabled(bool(EditorDialogs().AlarmEditor));
        connect(alarm, &QAction::triggered, this, [this, n] {
            EditorDialogs().AlarmEditor(n);
            // The editor may have turned the channel's alarm switch on; the menu is rebuilt
            // once this item's signal is done.
            QTimer::singleShot(0, this, &TfrmMain::BuildChannelMenu);
        });
    }
    m_channelsMenu->addSeparator();
    for (int n = 1; n <= 4; ++n)
        m_channelsMenu->addAction(Action(QStringLiteral("acStop%1").arg(n)));
    m_channelsMenu->addAction(Action("acStopAll"));
    // The newly built items are enabled, so Lock is applied again while the window is locked.
    if (m_locked)
        Lock();
}

void TfrmMain::ToggleChannel(int channelNo, bool on)
{
    // A channel number with no channel is ignored.
    TVelChannel* channel = m_system.Channels().FindChannel(channelNo);
    if (!channel)
        return;
    // A failure of the switch or the retuning is reported in a box and not passed on.
    try {
        m_system.Channels().SwitchOn(*channel, on);
        // A running dongle drops a channel switched off from its band, or takes it back.
        if (m_system.RetunesLive())
            m_system.ApplyHardware(*channel);
    } catch (const EVelException& e) {
        MessageBoxes().Error(e.Message());
    }
    if (!on)
        ClearChannelAlarms(channelNo);
    SetHint(Action(QStringLiteral("acCh%1").arg(channelNo)),
            QStringLiteral("Channel %1|Channel %1 is %2")
                .arg(channelNo)
                .arg(on ? QStringLiteral("on") : QStringLiteral("off")));
}

void TfrmMain::SetChannelSwitch(int channelNo, int index, bool on)
{
    TVelChannels& channels = m_system.Channels();
    TVelChannel* channel = channels.FindChannel(channelNo);
    if (!channel)
        return;
    {
        // Only the change of the switch holds the write lock; clearing alarms and saving come
        // after it is released.
        TWriteLock lock(channels);
        if (index == 4)
            channel->SetAlarmOn(on);
        else
            channel->SetSwitch(index, on);
    }
    // Turning the alarm switch off also clears the channel's current alarms.
    if (index == 4 && !on)
        ClearChannelAlarms(channelNo);
    try {
        channel->Save();
    } catch (const EVelException& e) {
        MessageBoxes().Error(e.Message());
    }
}

void TfrmMain::ClearChannelAlarms(int channelNo)
{
    m_reception.ClearAlarms(channelNo);
}

void TfrmMain::ClearAllAlarms()
{
    m_reception.ClearAllAlarms();
}

void TfrmMain::BuildPortMenus()
{
    // Built after the log-on (the port list is read at start-up) and again after the settings
    // dialog, which may have chosen another port or rate.
    if (!m_portGroup) {
        // The groups make the port and baud items exclusive. They are made once, and clear() below
        // removes only the items.
        m_portGroup = new QActionGroup(m_portMenu);
        m_baudGroup = new QActionGroup(m_baudMenu);
    }
    // Old items are cleared first, since both menus are refilled on every call.
    m_portMenu->clear();
    m_baudMenu->clear();
    // The devices that exist now (the menu is rebuilt each time it opens) and the port set.
    QStringList ports = TSerialDevices::List(m_deviceFolder);
    const QString current = m_system.Settings().CommPort;
    // A configured port that is not among the found devices is still listed first, so the current
    // choice stays visible and checked. The comparison ignores case, so "com3" matches "COM3".
    if (!ports.contains(current, Qt::CaseInsensitive))
        ports.prepend(current);
    for (const QString& port : ports) {
        QAction* item = m_portMenu->addAction(PortCaption(port));
        item->setCheckable(true);
        item->setActionGroup(m_portGroup);
        item->setChecked(port.compare(current, Qt::CaseInsensitive) == 0);
        connect(item, &QAction::triggered, this, [this, port] { m_system.SetCommPort(port); });
    }
    m_portMenu->addSeparator();
    QAction* other = m_portMenu->addAction(QStringLiteral("&Other..."));
    other->setObjectName(QStringLiteral("acOtherPort"));
    connect(other, &QAction::triggered, this, &TfrmMain::AskOtherPort);
    // Only these two rates are offered; a stored rate of another value leaves none checked.
    for (const int baud : {9600, 57600}) {
        // The English locale gives a fixed caption, such as "57,600", whatever the system's
        // language.
        QAction* item = m_baudMenu->addAction(QLocale(QLocale::English).toString(baud));
        item->setCheckable(true);
        item->setActionGroup(m_baudGroup);
        item->setChecked(baud == m_system.Settings().BaudRate);
        connect(item, &QAction::triggered, this, [this, baud] { m_system.SetBaudRate(baud); });
    }
}

void TfrmMain::AskOtherPort()
{
    // Any path (a pty, a FIFO, a device the list does not know) or another source's text.
    bool ok = false;
    const QString port =
        QInputDialog::getText(this, QStringLiteral("Comm Port"), QStringLiteral("Port or source:"),
                              QLineEdit::Normal, m_system.Settings().CommPort, &ok)
            .trimmed();
    // A cancelled or blank answer keeps the current port.
    if (ok && !port.isEmpty())
        m_system.SetCommPort(port);
    // Rebuilt once this item's signal is done: rebuilding deletes the item.
    QTimer::singleShot(0, this, &TfrmMain::BuildPortMenus);
}

void TfrmMain::SetDeviceFolder(const QString& folder)
{
    // The folder is what TSerialDevices::List searches, so the port menu is rebuilt at once for
    // it.
    m_deviceFolder = folder;
    BuildPortMenus();
}

void TfrmMain::BuildReportsMenu()
{
    m_reportsMenu->clear();
    m_reportsMenu->addAction(Action("acReports"));
    // Without a RunReport dialog, the report items are listed but disabled.
    const bool installed = bool(EditorDialogs().RunReport);
    TVelReports& reports = m_system.Reports();
    TReadLock lock(reports);
    // The separator appears only when at least one report follows the Reports command.
    if (reports.Count() > 0)
        m_reportsMenu->addSeparator();
    for (int i = 0; i < reports.Count(); ++i) {
        const TVelReport* report = reports.ReportAt(i);
        QString name = report->Name();
        // Items are numbered from 1 as mnemonics, and ampersands in the name are doubled. For
        // example, the second report "R&D" gets "&2 R&&D", which shows as "2 R&D".
        QAction* item = m_reportsMenu->addAction(
            QStringLiteral("&%1 %2").arg(i + 1).arg(name.replace(QLatin1Char('&'), "&&")));
        item->setObjectName(QStringLiteral("acReport%1").arg(report->Id()));
        SetHint(item, QStringLiteral("Run \"%1\" report...").arg(report->Name()));
        item->setEnabled(installed);
        // The id, not the report pointer, is captured, so the item never refers to a report object
        // after the menu is built.
        const int id = report->Id();
        connect(item, &QAction::triggered, this, [id] { EditorDialogs().RunReport(id); });
    }
    if (m_locked)
        Lock();
}

// --- messages -------------------------------------------------------------------------------

void TfrmMain::RefreshDisplay()
{
    // The status line and wait cursor cover the reload, which may take a while.
    SetStatus(QStringLiteral("Please wait. Reloading grid..."));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        CurrentGrid().Reload();
    } catch (const EVelException& e) {
        // On an error the cursor is restored before the box appears, and the status line is
        // cleared.
        QApplication::restoreOverrideCursor();
        MessageBoxes().Error(e.Message());
        SetStatus(QString());
        return;
    }
    QApplication::restoreOverrideCursor();
    SetStatus(QString());
    ShowRow(CurrentGrid().CurrentRow());
}

void TfrmMain::DeleteAllMessages()
{
    try {
        CurrentGrid().ConfirmDeleteAll();
    } catch (const EVelException& e) {
        MessageBoxes().Error(e.Message());
    }
}

void TfrmMain::DeleteOldMessages()
{
    try {
        m_system.DeleteOldMessages(true);
    } catch (const EVelException& e) {
        MessageBoxes().Error(e.Message());
        return;
    }
    // After old messages are deleted, the current grid is reloaded, but only when the deletion
    // succeeded.
    RefreshDisplay();
}

void TfrmMain::CopyMessage()
{
    const TMsgGrid& grid = CurrentGrid();
    QApplication::clipboard()->setText(grid.MessageTextAt(grid.CurrentRow()));
}

TVelFilter* TfrmMain::CreateCapcodeFilter()
{
    // The capcode comes from the live grid's current row, even while the paused page is shown.
    const QString capcode = m_running->CapcodeAt(m_running->CurrentRow());
    if (capcode.isEmpty()) {
        MessageBoxes().Warning(
            QStringLiteral(
                "Cannot create a filter.%1The main grid does not have a capcode field set")
                .arg(QStringLiteral("\r\n")));
        return nullptr;
    }
    // Nothing is added unless the user answers Yes.
    if (MessageBoxes().ShowCaptioned(TBoxKind::Confirm, QString::fromLatin1(AppTitle) + " Confirm",
                                     QStringLiteral("Do you want to create a filter for the \"%1\" "
                                                    "capcode?")
                                         .arg(capcode),
                                     TBoxButtons::YesNo) != TBoxAnswer::Yes)
        return nullptr;
    TVelFilters& filters = m_system.Filters();
    // The new filter gets the next free id and is added under a write lock.
    TWriteLock lock(filters);
    TVelFilter* filter = filters.AddNew(filters.NextFreeId(), ftCapcode);
    bool ok = false;
    // The capcode is read as a decimal number, so "0012345" gives 12345; text that is not a number
    // falls back to 1234567.
    const int from = capcode.toInt(&ok, 10);
    filter->SetRangeType(rtSingle);
    filter->SetCapcodeCriteria(0, ok ? from : 1234567, 0);
    return filter;
}

void TfrmMain::NewCapcodeFilter()
{
    TVelFilter* filter = CreateCapcodeFilter();
    if (!filter)
        return;
    // The editor stores the filter; one it does not keep leaves the list again.
    if (!EditorDialogs().FilterEditor || !EditorDialogs().FilterEditor(filter)) {
        TVelFilters& filters = m_system.Filters();
        TWriteLock lock(filters);
        // The filter is removed only while it is still new, which means the editor did not store
        // it.
        if (filter->IsNew())
            filters.Remove(filter);
    }
}

// --- grid menus and the grid editor ---------------------------------------------------------

void TfrmMain::ShowGridMenu(TMsgGrid& grid, const QPoint& position)
{
    const QModelIndex index = grid.indexAt(position);
    // A click outside the rows opens no menu.
    if (!index.isValid())
        return;
    grid.SelectRow(index.row());
    QMenu menu(this);
    menu.addActions({Action("acCopyMessage"), Action("acNewCapcodeFilter")});
    // The row is selected and the actions are updated before the menu opens, so Copy Message and
    // New Capcode Filter fit that row.
    UpdateActions();
    menu.exec(grid.viewport()->mapToGlobal(position));
}

void TfrmMain::ShowHeaderMenu(TMsgGrid& grid, const QPoint& position)
{
    // The columns are stored settings; the paused grid only shows the live grid's.
    if (m_locked || &grid == m_paused)
        return;
    QMenu menu(this);
    // One checkable item per field shows and hides its column.
    for (int c = 0; c < grid.Fields().Count(); ++c) {
        const TVelField* field = grid.Fields().Field(c);
        QAction* item = menu.addAction(field->Name());
        item->setCheckable(true);
        item->setChecked(field->FieldVisible());
        // The grid is captured by reference; menu.exec runs synchronously, so the menu's items are
        // only triggered while the grid and this call are alive.
        connect(item, &QAction::triggered, this,
                [&grid, c](bool checked) { grid.SetColumnVisible(c, checked); });
    }
    menu.addSeparator();
    menu.addAction(Action("acSetGrid"));
    QAction* wrap = menu.addAction(QStringLiteral("Word Wrap"));
    wrap->setObjectName(QStringLiteral("acWordWrap"));
    SetHint(wrap, QStringLiteral("Toggle grid cell wrapping"));
    wrap->setCheckable(true);
    wrap->setChecked(grid.WordWrap());
    connect(wrap, &QAction::triggered, this, [&grid](bool checked) {
        grid.SetWordWrap(checked);
        grid.SaveAppearance();
    });
    menu.exec(grid.horizontalHeader()->mapToGlobal(position));
}

void TfrmMain::SetGrid()
{
    // The paused grid is a frozen copy of the live grid's columns, taken again below.
    TfrmEditField editor(this, {m_running}, m_running->Name());
    editor.exec();
    // PageChanged takes a new frozen copy when the paused page is shown, so it picks up the edited
    // columns.
    PageChanged();
}

// --- window ---------------------------------------------------------------------------------

void TfrmMain::ToggleFullScreen()
{
    // A minimised window is left as it is.
    if (isMinimized())
        return;
    if (isMaximized())
        showNormal();
    else
        showMaximized();
    UpdateActions();
}

void TfrmMain::SetHints(bool on)
{
    // eventFilter reads m_hints to swallow tool tips everywhere.
    m_hints = on;
    Action("acHints")->setChecked(on);
}

void TfrmMain::OpenHelp(const QString& anchor)
{
    ShowHelp(this, anchor);
}

void TfrmMain::ShowAbout()
{
    TfrmAbout about(this);
    about.exec();
}

void TfrmMain::SetLogInShown(bool shown)
{
    // m_loginUsed keeps Log Off enabled when a dialog was shown; its caption then comes from the
    // login object.
    m_loginUsed = shown;
    Action("acLogOff")
        ->setText(shown ? m_system.Login().LogOffCaption() : QStringLiteral("&Log Off"));
    UpdateActions();
}

bool TfrmMain::LogOff()
{
    // The previous user is kept so that a change of user can be announced after the procedure.
    TVelUser* previous = m_system.Login().CurrentUser();
    const TLogInProcedure result = RunLogInProcedure(m_system, this);
    m_loginUsed = result.DialogShown;
    // A failed or cancelled log-in logs the old user out. The next UpdateActions pass then locks
    // the window, and Log Off turns into Log In.
    if (!result.Success) {
        // The previous user has left the desk: the station stays locked until a log-in.
        m_system.Login().LogOut();
        Action("acLogOff")->setText(QStringLiteral("&Log In..."));
        ApplyPermissions();
        return false;
    }
    // After success the caption depends on whether a dialog was used, and permissions are applied
    // for the user now logged in.
    Action("acLogOff")
        ->setText(result.DialogShown ? m_system.Login().LogOffCaption()
                                     : QStringLiteral("&Log Off"));
    ApplyPermissions();
    // The message appears when the user changed or a dialog was shown, even if the same user
    // logged in again.
    if (m_system.Login().CurrentUser() != previous || result.DialogShown)
        MessageBoxes().Info(QStringLiteral("A new user \"%1\" logged in")
                                .arg(m_system.Login().CurrentUser()->Name()));
    return true;
}

TfrmLogViewer& TfrmMain::LogViewer(TCustomLog& log)
{
    // Viewers are kept per log and reused when the stored pointer is still set.
    for (auto& [owner, viewer] : m_viewers) {
        if (owner == &log && viewer)
            return *viewer;
    }
    // A new viewer is a child of this window and is remembered for its log.
    auto* viewer = new TfrmLogViewer(log, this);
    m_viewers.emplace_back(&log, viewer);
    return *viewer;
}

void TfrmMain::RestoreLayout()
{
    const TSettingsFile ini = TDataAccess::Settings();
    // The defaults are: message pane hidden, toolbar and status bar shown, hints on, 790x690, pane
    // height 100.
    const bool msg = ini.ReadBool(kMainForm, QStringLiteral("MsgDisplay"), false);
    const bool tool = ini.ReadBool(kMainForm, QStringLiteral("ToolDisplay"), true);
    const bool status = ini.ReadBool(kMainForm, QStringLiteral("StatusDisplay"), true);
    const bool hints = ini.ReadBool(kMainForm, QStringLiteral("GuiHint"), true);
    Action("acShowFullMessage")->setChecked(msg);
    m_activePane->setVisible(msg);
    m_pausedPane->setVisible(msg);
    Action("acShowToolbar")->setChecked(tool);
    m_toolBar->setVisible(tool);
    Action("acShowStatusBar")->setChecked(status);
    statusBar()->setVisible(status);
    SetHints(hints);
    resize(ini.ReadInteger(kMainForm, QStringLiteral("Width"), 790),
           ini.ReadInteger(kMainForm, QStringLiteral("Height"), 690));
    const int paneHeight = ini.ReadInteger(kMainForm, QStringLiteral("FullMsgHeight"), 100);
    // The grid part keeps at least 100 pixels. For example, a height of 690 and a pane of 100
    // gives {590, 100}, while a pane of 650 gives {100, 650}.
    m_activeSplitter->setSizes({std::max(100, height() - paneHeight), paneHeight});
    m_pausedSplitter->setSizes({std::max(100, height() - paneHeight), paneHeight});
    // StartState 2 means maximised, 1 minimised, and any other value normal.
    const int state = ini.ReadInteger(kMainForm, QStringLiteral("StartState"), 0);
    setWindowState(state == 2   ? Qt::WindowMaximized
                   : state == 1 ? Qt::WindowMinimized
                                : Qt::WindowNoState);
}

void TfrmMain::SaveLayout()
{
    const auto b = [](bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); };
    TKeyValues values = {
        {QStringLiteral("MsgDisplay"), b(Action("acShowFullMessage")->isChecked())},
        {QStringLiteral("ToolDisplay"), b(Action("acShowToolbar")->isChecked())},
        {QStringLiteral("StatusDisplay"), b(Action("acShowStatusBar")->isChecked())},
        {QStringLiteral("GuiHint"), b(m_hints)},
        {QStringLiteral("StartState"), QString::number(isMaximized()   ? 2
                                                       : isMinimized() ? 1
                                                                       : 0)}};
    // The pane height is saved only while the pane is shown; a missing splitter size falls back to
    // 100.
    if (Action("acShowFullMessage")->isChecked())
        values.append({QStringLiteral("FullMsgHeight"),
                       QString::number(m_activeSplitter->sizes().value(1, 100))});
    // The size is saved only in the normal state, so a maximised or minimised window keeps the
    // last normal size.
    if (windowState() == Qt::WindowNoState) {
        values.append({QStringLiteral("Width"), QString::number(width())});
        values.append({QStringLiteral("Height"), QString::number(height())});
    }
    // Only these keys change: the section also holds the system object's own.
    TSettingsFile ini = TDataAccess::Settings();
    for (const auto& [key, value] : values)
        ini.WriteString(kMainForm, key, value);
}

void TfrmMain::ShowAtStart()
{
    try {
        m_system.StartGatewayClient(false); // connects when a gateway kind is enabled
    } catch (const EVelException& e) {
        MessageBoxes().Error(e.Message());
    }
    // The window is shown after the gateway attempt, whether or not that raised an error.
    show();
    m_running->GoFirst();
    // Row heights are applied 100 ms after the window is shown rather than at once.
    QTimer::singleShot(100, this, [this] { CurrentGrid().ApplyRowHeights(); });
    if (m_system.Settings().Autostart)
        Run(0);
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    // Closing stops receiving: a locked station may not.
    if (!m_system.Login().CurrentUser()) {
        event->ignore();
        SetStatus(QStringLiteral("Log in to exit"));
        return;
    }
    SaveLayout();
    // Open log viewers are closed, so each one unregisters from its log.
    for (auto& [log, viewer] : m_viewers) {
        if (viewer)
            viewer->close();
    }
    event->accept();
}

void TfrmMain::changeEvent(QEvent* event)
{
    // A state change re-runs UpdateActions, which flips the Full Screen command's caption and
    // shortcut.
    if (event->type() == QEvent::WindowStateChange)
        UpdateActions();
    QMainWindow::changeEvent(event);
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
    // With hints off, every tool tip event in the application is consumed, so no tool tip appears.
    if (event->type() == QEvent::ToolTip && !m_hints)
        return true;
    // A press on a channel panel clears that channel's alarms unless the window is locked. The
    // press is consumed either way.
    if (event->type() == QEvent::MouseButtonPress) {
        for (int n = 1; n <= 4; ++n) {
            if (watched == m_channelPanels[size_t(n - 1)]) {
                if (!m_locked)
                    ClearChannelAlarms(n);
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace tarvex
