/*
 * Tests that the Qt sound service tolerates absent devices, missing or empty files and odd beeps.
 * When no default output exists, it reports "No sound device" exactly once. It also tests that the
 * global SoundService stays silent unless a service is installed.
 */
#include "filtering/soundservice.h"
#include "store/folders.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <gtest/gtest.h>

using namespace tarvex;

namespace {

// Collects every Qt log message while Record is the installed handler.
QStringList g_messages;

void Record(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_messages << message;
}

TEST(SoundService, QtServiceNeverFailsWithoutADevice)
{
    CreateFolders();
    g_messages.clear();
    // The inner scope destroys the service before the previous handler returns, so its messages
    // are counted.
    const QtMessageHandler previous = qInstallMessageHandler(Record);
    {
        TQtSoundService sound;
        sound.PlayFile(DefaultAlertSoundPath());
        sound.Beep(3660, 80);
        sound.Beep(440, 100000); // longer than a beep may be
        sound.Beep(0, 80);
        sound.Stop();
        sound.PlayFile(AppFolder("Media") + "missing.wav");
        sound.PlayFile("");
        sound.Stop();
        sound.Beep(3660, 80);
    }
    qInstallMessageHandler(previous);
    const int notices = int(g_messages.filter("No sound device").size());
    if (QMediaDevices::defaultAudioOutput().isNull())
        EXPECT_EQ(notices, 1) << "said once: " << g_messages.join(" | ").toStdString();
    else
        EXPECT_EQ(notices, 0);
}

TEST(SoundService, SilentUnlessOneIsInstalled)
{
    TRecordingSoundService recording;
    // Calls made before installing, and after installing nullptr, reach the silent fallback, so
    // only Play and the 440 Hz beep are recorded.
    SoundService().Beep(1, 1); // the silent fallback
    InstallSoundService(&recording);
    SoundService().PlayFile("a.wav");
    SoundService().Beep(440, 80);
    InstallSoundService(nullptr);
    SoundService().Stop();
    ASSERT_EQ(recording.Calls.size(), 2u);
    EXPECT_EQ(recording.Count(TRecordingSoundService::TCall::Play), 1);
    EXPECT_EQ(recording.Calls[1].Frequency, 440);
}

} // namespace
