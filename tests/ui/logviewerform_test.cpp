// The log viewer windows: opened from the main window once, following new entries live.

#include "ui/logviewerform.h"

#include "logs/emaillog.h"
#include "logs/logdevice.h"
#include "logs/ondralog.h"
#include "ui/windowtest.h"

using namespace tarvex;
using namespace tarvex::test;

namespace {

class LogViewerTest : public TWindowTest {};

TEST_F(LogViewerTest, TheAlarmLogViewerFollowsNewEntries)
{
    TAlertLog& log = system->AlertLog();
    log.AddAlarmEntry("before the viewer");
    Trigger("acAlarmLog");
    // LogViewer returns the window that belongs to this log.
    TfrmLogViewer& viewer = window->LogViewer(log);
    EXPECT_TRUE(viewer.isVisible());
    // The title has two spaces before the quoted log file name.
    EXPECT_EQ(viewer.windowTitle(),
              QStringLiteral("Tarvex - Alarm Log -  \"%1\"").arg(log.LogFileName()));
    EXPECT_TRUE(viewer.Text().contains("before the viewer"));

    log.AddAlarmEntry("Capcode 888 has not appeared");
    // The viewer learns of new entries through events, so the check pumps until the text arrives.
    EXPECT_TRUE(PumpUntil([&] { return viewer.Text().contains("Capcode 888"); }));
    // The second entry of this log is numbered 2.
    EXPECT_TRUE(viewer.Text().contains("Alarm No: 2"));

    Trigger("acAlarmLog");
    // Triggering the command again shows the same viewer object rather than making a new one.
    EXPECT_EQ(&window->LogViewer(log), &viewer) << "created once, then shown again";
    viewer.close();
    log.AddAlarmEntry("after closing");
    // Posted events are delivered, so an update meant for the viewer would have arrived; the
    // closed viewer still lacks the entry.
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(viewer.Text().contains("after closing")) << "a closed viewer is not told";
}

TEST_F(LogViewerTest, GatewayAndDeviceViewersHaveTheirTitles)
{
    TfrmLogViewer& gateway = window->LogViewer(system->GatewayLog());
    gateway.ShowViewer();
    EXPECT_EQ(
        gateway.windowTitle(),
        QStringLiteral("Tarvex - Ondra Log  -  \"%1\"").arg(system->GatewayLog().LogFileName()));
    TfrmLogViewer& device = window->LogViewer(system->DeviceLog());
    device.ShowViewer();
    system->DeviceLog().AddEntry("Init", "Opened the port", "COM1");
    EXPECT_TRUE(PumpUntil([&] { return device.Text().contains("Action: Init"); }));
    // The viewer text must not begin with two blank lines.
    EXPECT_FALSE(device.Text().startsWith("\n\n")) << "the first line break is dropped";
}

TEST_F(LogViewerTest, TheViewMenuOpensTheFailedMailLog)
{
    QAction* action = window->findChild<QAction*>("acEmailLog");
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), "Show &Email Log...");
    TEmailLog& log = system->EmailLog();
    // The failure gives a recipient, a subject, the server's reply and a note.
    log.AddFailure("ops@test.example", "Fire", "535 5.7.8 Authentication failed",
                   "not retried: the server refused it for good");
    Trigger("acEmailLog");
    TfrmLogViewer& viewer = window->LogViewer(log);
    EXPECT_TRUE(viewer.isVisible());
    EXPECT_EQ(viewer.windowTitle(),
              QStringLiteral("Tarvex - Email Log -  \"%1\"").arg(log.LogFileName()));
    // Failures are numbered from 1, and the server's reply appears after "Server: ".
    EXPECT_TRUE(viewer.Text().contains("Email No: 1"));
    EXPECT_TRUE(viewer.Text().contains("Server: 535 5.7.8 Authentication failed"));
}

} // namespace
