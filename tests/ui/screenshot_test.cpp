// The window on a real X display (Xvfb): the test runs itself again under xvfb-run, where the
// window receives the demo and takes screenshots, and checks that they show something.

#include "support/screenshots.h"
#include "ui/alertpopup.h"
#include "ui/editfieldform.h"
#include "ui/loginform.h"
#include "ui/windowtest.h"

#include <QApplication>
#include <QDialog>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QSet>
#include <QStandardPaths>

using namespace tarvex;
using namespace tarvex::test;

namespace {

// Computed once during static initialisation and shared by every test here.
const QString kShots = ScreenshotFolder();

// Distinct colours of a sample of the picture: a blank picture has one.
int Colours(const QImage& image)
{
    // Samples every third pixel in each direction. A 1000×640 picture gives 334 × 214 = 71,476
    // samples, and a uniform picture yields one colour.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3)
            colours.insert(image.pixel(x, y));
    }
    // The count of distinct colours among the samples.
    return int(colours.size());
}

// Fixture whose Configure writes the demo file path, a demo message delay of 150, message display
// on and a 1000×640 main window.
class ScreenshotWindowTest : public TWindowTest {
protected:
    void Configure() override
    {
        TDataAccess::WriteString("Files", "DemoFile", THomeFolder::Path() + "/Messages.txt");
        TDataAccess::WriteInteger("DemoMsg", "MsgTimeDelay", 150);
        TDataAccess::WriteBool("MainForm", "MsgDisplay", true);
        TDataAccess::WriteInteger("MainForm", "Width", 1000);
        TDataAccess::WriteInteger("MainForm", "Height", 640);
    }
};

// Runs only under xvfb-run, started by the test below, as every DISABLED_Screenshot* test does.
TEST_F(ScreenshotWindowTest, DISABLED_ScreenshotWindow)
{
    // Colours are given to a text filter and a capcode filter, so rows matching them show those
    // colours in the pictures.
    AddTextFilter("Fire", "fire")->SetColour(0, 0x80FFFF);
    AddCapcodeFilter("Alarm capcode", 1234567)->SetColour(0, 0xFFC080);
    // Sets up the watch whose alarm the 61-second clock advance below fires.
    WatchCapcode(2, 999, 60);
    window->ShowAtStart();
    window->move(0, 0);
    Trigger("acRunDemo");
    // Runs the demo until the grid holds at least 14 rows, with a limit of 60000.
    ASSERT_TRUE(PumpUntil([&] { return window->Running().RowCount() >= 14; }, 60000));
    clock.AdvanceSeconds(61); // channel 2's watchdog alarm fires
    clock.AdvanceSeconds(0.2);
    // The predicate never holds, so this only keeps the event loop running for the whole 500.
    PumpUntil([] { return false; }, 500); // let the window paint
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // Grabs the screen area from the top-left corner at the window's size, which is why the window
    // was moved to 0,0. window.png is the file UnderXvfb later checks. window-grab.png is the
    // widget's own rendering.
    const QImage shot = screen->grabWindow(0, 0, 0, window->width(), window->height()).toImage();
    ASSERT_TRUE(shot.save(kShots + "/window.png"));
    ASSERT_TRUE(window->grab().toImage().save(kShots + "/window-grab.png"));
    Trigger("acStop");

    // The log-in and grid field editor dialogs are saved as their own pictures.
    TfrmLogIn login(system->Login());
    SaveScreenshot(login, "login");
    TfrmEditField editor(window.get(), {&window->Running(), &window->Paused()}, "Running");
    SaveScreenshot(editor, "grid-editor");
}

// Receiving, with an older row selected while newer pages arrive above it.
TEST_F(ScreenshotWindowTest, DISABLED_ScreenshotReceiving)
{
    AddTextFilter("Fire", "fire")->SetColour(0, 0x80FFFF);
    window->ShowAtStart();
    window->move(0, 0);
    Trigger("acRunDemo");
    ASSERT_TRUE(PumpUntil([&] { return window->Running().RowCount() >= 6; }, 60000));
    // Selects an older row, then waits for six more rows, so the picture shows the selection kept
    // while newer pages arrive above it.
    window->Running().SelectRow(2);
    const int rows = window->Running().RowCount();
    ASSERT_TRUE(PumpUntil([&] { return window->Running().RowCount() >= rows + 6; }, 60000));
    PumpUntil([] { return false; }, 300);
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // The extra 40 on each side brings the window frame into the picture.
    ASSERT_TRUE(screen->grabWindow(0, 0, 0, window->width() + 40, window->height() + 40)
                    .toImage()
                    .save(kShots + "/window-receiving.png"));
    Trigger("acStop");
}

// An alert popup over the open filter editor: it stays usable.
TEST_F(ScreenshotWindowTest, DISABLED_ScreenshotPopupOverEditor)
{
    window->ShowAtStart();
    window->move(0, 0);
    bool shot = false;
    // The filter editor opened by Trigger below is modal, and this timer does its work while the
    // editor is open. A failed ASSERT in the lambda only returns from the lambda.
    QTimer::singleShot(300, [&] {
        auto* editor = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(editor, nullptr);
        TPopAlert definition(1, 1);
        definition.SetTitle("Fire at the mill");
        definition.SetDim(TPopAlert::pdWidth, 320);
        definition.SetDim(TPopAlert::pdHeight, 160);
        definition.Lines = {"Capcode 1234567", "FIRE ALARM MILL ROAD 12"};
        window->Popups().ShowPopup(definition);
        TfrmAlertPopup* popup = window->Popups().OpenWindows().back();
        // Places the popup over the centre of the editor, so the picture shows it on top.
        popup->move(editor->frameGeometry().center() - QPoint(100, 60));
        PumpUntil([] { return false; }, 400);
        QScreen* screen = QGuiApplication::primaryScreen();
        shot = screen->grabWindow(0).toImage().save(kShots + "/popup-over-editor.png");
        // Escape in the popup must close it while the editor is still open.
        QTest::keyClick(popup->windowHandle(), Qt::Key_Escape);
        EXPECT_EQ(window->Popups().OpenCount(), 0);
        // Closing the editor ends Trigger, after which the grab result is checked.
        editor->reject();
    });
    Trigger("acSetFilter");
    EXPECT_TRUE(shot);
}

// Same window settings plus authentication, so log-off applies.
class ScreenshotLockedTest : public ScreenshotWindowTest {
protected:
    void Configure() override
    {
        ScreenshotWindowTest::Configure();
        TDataAccess::WriteBool("MainForm", "Authentication", true);
    }
};

// The station after a log-off whose log-in was cancelled, still receiving.
TEST_F(ScreenshotLockedTest, DISABLED_ScreenshotLockedStation)
{
    window->ShowAtStart();
    window->SetLogInShown(true);
    window->move(0, 0);
    Trigger("acRunDemo");
    ASSERT_TRUE(PumpUntil([&] { return window->Running().RowCount() >= 4; }, 60000));
    // Cancels the log-in dialog that log-off opens, leaving the station without a user.
    QTimer::singleShot(200, [] {
        if (auto* dialog = qobject_cast<TfrmLogIn*>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    Trigger("acLogOff");
    ASSERT_EQ(system->Login().CurrentUser(), nullptr);
    const int rows = window->Running().RowCount();
    // Pages must keep arriving while no user is logged in.
    ASSERT_TRUE(PumpUntil([&] { return window->Running().RowCount() > rows; }, 60000));
    PumpUntil([] { return false; }, 300);
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen->grabWindow(0, 0, 0, window->width() + 40, window->height() + 40)
                    .toImage()
                    .save(kShots + "/locked-station.png"));
    // Logs back in as admin, and UpdateActions refreshes the actions before acStop is triggered.
    ASSERT_TRUE(system->Login().LoginAsAdmin());
    window->UpdateActions();
    Trigger("acStop");
}

// Runs this executable again under xvfb-run, so that the DISABLED_Screenshot tests draw on a real
// X display. It then checks the window picture they saved.
TEST(Screenshot, UnderXvfb)
{
    const QString xvfb = QStandardPaths::findExecutable("xvfb-run");
    if (xvfb.isEmpty())
        GTEST_SKIP() << "xvfb-run is missing (Debian package xvfb)";
    QDir().mkpath(kShots);
    // Removing the old picture makes sure the checks below see only this run's window.png.
    QFile::remove(kShots + "/window.png");
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TARVEX_TEST_PLATFORM", "xcb");
    // On a real display Qt talks to D-Bus, whose library keeps a buffer the leak checker
    // of an address-sanitizer build would report.
    env.insert("LSAN_OPTIONS", "suppressions=" TARVEX_SOURCE_DIR "/tests/lsan.supp");
    run.setProcessEnvironment(env);
    // Merges both output channels, so a failed exit code prints everything the child wrote.
    run.setProcessChannelMode(QProcess::MergedChannels);
    // -a picks a free display number, and -s passes a 1280x800, 24-bit screen to the server. The
    // child runs every disabled test whose name starts with DISABLED_Screenshot, in any suite.
    run.start(xvfb, {"-a", "-s", "-screen 0 1280x800x24", QCoreApplication::applicationFilePath(),
                     "--gtest_also_run_disabled_tests", "--gtest_filter=*.DISABLED_Screenshot*"});
    // waitForFinished counts in milliseconds, so the child gets four minutes.
    ASSERT_TRUE(run.waitForFinished(240000));
    ASSERT_EQ(run.exitCode(), 0) << run.readAll().toStdString();
    const QImage shot(kShots + "/window.png");
    ASSERT_FALSE(shot.isNull());
    // The window was configured 1000 wide, so a narrower picture did not capture it.
    EXPECT_GE(shot.width(), 900);
    EXPECT_GT(Colours(shot), 8) << "the screenshot shows the window, not a blank screen";
}

} // namespace
