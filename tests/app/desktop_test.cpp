// The built program with its window (offscreen): it starts on a home folder without a log-in,
// and a second start on the same folder brings the first to the front and ends.

#include "store/dataaccess.h"
#include "store/folders.h"
#include "support/testdatabase.h"
#include "ui/singleinstance.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

using namespace tarvex;

namespace {

const QString kProgram = QStringLiteral(TARVEX_BINARY_DIR "/bin/tarvex");

TEST(DesktopProgram, ASecondStartRaisesTheRunningWindowAndEnds)
{
    test::TTestDatabase database;
    TDataAccess::WriteBool("MainForm", "Authentication", false);
    QProcess first;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    first.setProcessEnvironment(env);
    first.start(kProgram, {"--home", THomeFolder::Path()});
    ASSERT_TRUE(first.waitForStarted(5000));

    // The first is up once it answers a raise request.
    TSingleInstance probe(AppFolder("Settings"));
    QDeadlineTimer deadline(60000);
    bool up = false;
    while (!up && !deadline.hasExpired() && first.state() == QProcess::Running) {
        up = probe.AskToRaise(1000);
        if (!up)
            first.waitForFinished(100); // a pause that also notices an early end
    }
    ASSERT_TRUE(up) << first.readAll().toStdString();

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(kProgram, {"--home", THomeFolder::Path()});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running) << "the first one keeps running";

    first.terminate();
    if (!first.waitForFinished(10000))
        first.kill();
    first.waitForFinished(5000);
}

} // namespace
