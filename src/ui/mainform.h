#pragma once
// The main window: the "Active" and "Paused" message grids with their full-message panes, the
// four channels' controls and alarm lights, the run controls, the status bar and every command
// of the menus. The system object and the reception do the work; the window shows what they
// report and calls their operations.

#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <array>
#include <memory>

class QActionGroup;
class QLabel;
class QMenu;
class QSplitter;
class QStackedWidget;
class QTextEdit;
class QToolBar;
class QToolButton;

namespace tarvex {

class TVelSystem;
class TVelReception;
class TVelFilter;
class TMsgGrid;
class TVelGrid;
class TAlarmLight;
class TfrmLogViewer;
class TCustomLog;
class TAlertPopups;
class TfrmSearch;

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    // Neither is owned; both must outlive the window. The window is built for the user logged
    // on (permissions applied) and restores its layout; it is not shown yet.
    TfrmMain(TVelSystem& system, TVelReception& reception, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Shows the window in its stored state and runs "&Run" when Autostart is set.
    void ShowAtStart();

    QAction* Action(const QString& name) const;
    TMsgGrid& Running() const { return *m_running; }
    TMsgGrid& Paused() const { return *m_paused; }
    TMsgGrid& CurrentGrid() const;
    QTextEdit& CurrentPane() const;
    TAlertPopups& Popups() const { return *m_popups; }
    // The toolbar's search field, and the search window (made at the first search).
    QLineEdit& SearchField() const { return *m_searchField; }
    TfrmSearch* SearchWindow() const { return m_search; }
    // Opens the search window on the text and runs the search.
    void OpenSearch(const QString& text);
    QString StatusLine() const;
    QString AlarmChannelsText() const;
    // The caption of the window as the title bar shows it.
    QString Caption() const;

    // Renews the enabled state of the commands (also done whenever the application is idle).
    void UpdateActions();
    // Steps 1 to 3 of "New Capcode Filter" on the current row of the "Running" grid: the new
    // filter, or nullptr when none was made. The filter editor then opens on it.
    TVelFilter* CreateCapcodeFilter();
    // Whether the start-up log-in showed its dialog; without one "&Log Off" stays disabled.
    void SetLogInShown(bool shown);
    // Runs the log-in again ("&Log Off"); true when a user logged in.
    bool LogOff();
    // The folder the Comm Port menu lists serial devices from (/dev; tests give another).
    void SetDeviceFolder(const QString& folder);
    // The log viewer of the log, created on first use.
    TfrmLogViewer& LogViewer(TCustomLog& log);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* AddAction(const QString& name, const QString& caption, const QKeySequence& shortcut,
                       const QString& hint = QString());
    void CreateActions();
    void CreateMenus();
    void CreateToolBar();
    void CreatePages();
    void CreateChannelPanels();
    // Shows the level of a source feeding a channel (and a dongle channel's carrier) on the
    // channel's panel, from the driver's status text.
    void ShowChannelLevel(const QString& status);
    void CreateStatusBar();
    void ConnectReception();

    void ApplyPermissions();
    // Nobody logged on: every command but the log-in and the viewing ones is off.
    void Lock();
    void Unlock();
    bool OfThisWindow(const QAction& action) const;
    void SetRunHints();
    void RefreshRunControls();
    void SetupChannelControls();
    void BuildChannelMenu();
    void BuildPortMenus();
    void AskOtherPort();
    void BuildReportsMenu();
    void ApplyMessagePaneLook();
    void RestoreLayout();
    void SaveLayout();
    void PageChanged();
    void ShowRow(int row);
    void SetStatus(const QString& text);
    // The outcome of an e-mail, page or SMS: the status line, and a box for a failure.
    void ShowSendResult(bool success, const QString& text);

    void Run(int mode);
    void StopReceiving();
    void TogglePause(bool paused);
    void ToggleChannel(int channelNo, bool on);
    void SetChannelSwitch(int channelNo, int index, bool on);
    void ClearChannelAlarms(int channelNo);
    void ClearAllAlarms();
    void RefreshDisplay();
    void DeleteAllMessages();
    void DeleteOldMessages();
    void CopyMessage();
    void NewCapcodeFilter();
    void ToggleFullScreen();
    void ShowGridMenu(TMsgGrid& grid, const QPoint& position);
    void ShowHeaderMenu(TMsgGrid& grid, const QPoint& position);
    void SetGrid();
    void OpenHelp(const QString& anchor);
    void ShowAbout();
    void SetHints(bool on);

    TVelSystem& m_system;
    TVelReception& m_reception;
    std::unique_ptr<TAlertPopups> m_popups;
    QStackedWidget* m_pages = nullptr;
    TMsgGrid* m_running = nullptr;
    TMsgGrid* m_paused = nullptr;
    QTextEdit* m_activePane = nullptr;
    QTextEdit* m_pausedPane = nullptr;
    QSplitter* m_activeSplitter = nullptr;
    QSplitter* m_pausedSplitter = nullptr;
    QToolBar* m_toolBar = nullptr;
    QLineEdit* m_searchField = nullptr;
    TfrmSearch* m_search = nullptr; // a child window
    QMenu* m_channelsMenu = nullptr;
    QMenu* m_portMenu = nullptr;
    QMenu* m_baudMenu = nullptr;
    QMenu* m_reportsMenu = nullptr;
    QActionGroup* m_portGroup = nullptr;
    QActionGroup* m_baudGroup = nullptr;
    std::array<QWidget*, 4> m_channelPanels{};
    std::array<QLabel*, 4> m_channelNames{};
    std::array<TAlarmLight*, 4> m_lights{};
    std::array<QLabel*, 4> m_levels{};   // level of a source feeding the channel
    std::array<QLabel*, 4> m_carriers{}; // whether a dongle channel heard a carrier
    std::array<QToolButton*, 4> m_channelButtons{};
    QLabel* m_statusPanels[4] = {};
    QTimer m_idleTimer;
    bool m_hints = true;
    bool m_loginUsed = true;
    bool m_locked = false;
    QString m_deviceFolder = QStringLiteral("/dev");
    std::vector<std::pair<TCustomLog*, QPointer<TfrmLogViewer>>> m_viewers;
};

} // namespace tarvex
