// The sound-file choice of the editors: the checks with their messages, the length shown, and
// playing with the progress bar.

#include "core/messageboxes.h"
#include "filtering/soundservice.h"
#include "intake/pipelinetest.h"
#include "store/folders.h"
#include "support/testdatabase.h"
#include "ui/queuedfilechooser.h"
#include "ui/wavefilepanel.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace tarvex {
namespace {

// Each test gets a fresh panel with recording message boxes and a recording sound service, so
// refusals and playback are captured instead of shown or heard.
class WaveFilePanelTest : public testing::Test {
protected:
    void SetUp() override
    {
        InstallMessageBoxes(&boxes);
        InstallSoundService(&sound);
        CreateFolders(); // writes the default sound (21009 bytes at 11025 bytes a second)
        // The default sound written by CreateFolders is the one valid wave file used in every test
        // here.
        wave = DefaultAlertSoundPath();
    }
    void TearDown() override
    {
        // Uninstalled in reverse order of SetUp, so no global keeps pointing at the members once
        // the fixture is destroyed.
        InstallSoundService(nullptr);
        InstallMessageBoxes(nullptr);
    }
    // Writes the bytes under the test's home folder and returns the full path; a failed open only
    // records a test failure, and the path is still returned.
    QString WriteFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = THomeFolder::Path() + "/" + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    TRecordingMessageBoxes boxes;
    TRecordingSoundService sound;
    QString wave;
    TWaveFilePanel panel;
};

TEST_F(WaveFilePanelTest, ABrowsedFileIsCheckedAndItsLengthShown)
{
    // A .wav name over plain text passes the extension check, so it reaches and fails the format
    // check.
    const QString text = WriteFile("notes.wav", "not a wave at all");
    const QString missing = THomeFolder::Path() + "/gone.wav";
    struct TCase {
        QString Path;
        QString Error;
    } const cases[] = {
        {THomeFolder::Path() + "/alarm.mp3", "File \"alarm.mp3\" is not a \"Sound file\" file"},
        {missing, "Cannot find Sound file file \"" + missing + "\""},
        {text, "Sound file file \"" + text + "\" has incorrect format"},
        {wave, ""},
    };
    test::TQueuedFileChooser chooser;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Path.toStdString());
        // Boxes are cleared for each case, so each refused file must show exactly one box.
        boxes.ClearShown();
        chooser.Queue(c.Path);
        panel.findChild<QPushButton*>("btnBrowse")->click();
        if (c.Error.isEmpty()) {
            EXPECT_TRUE(boxes.Shown().empty());
            EXPECT_EQ(panel.File(), c.Path);
        } else {
            ASSERT_EQ(boxes.Shown().size(), 1u);
            EXPECT_EQ(boxes.Shown()[0].Text, c.Error);
            // All refused cases come before the good wave, so nothing has been accepted yet;
            // moving the good case earlier would break this check.
            EXPECT_EQ(panel.File(), QString()) << "a refused file is not taken";
        }
    }
    EXPECT_EQ(QDir(chooser.Requests().front().Folder), QDir(AppFolder("Media")))
        << "the Media folder first";
    // 21009 / 11025 ≈ 1.906 seconds, shown with two decimals as 1.91.
    EXPECT_EQ(panel.findChild<QLabel*>("lblDuration")->text(), "1.91 seconds");
    EXPECT_TRUE(panel.HasChanges());
    EXPECT_TRUE(panel.Validate());

    // Nothing queued: the choice is cancelled and nothing changes.
    panel.findChild<QPushButton*>("btnBrowse")->click();
    // Nothing is queued, so the chooser returns nothing and the panel keeps the last accepted
    // file.
    EXPECT_EQ(panel.File(), wave);
}

TEST_F(WaveFilePanelTest, AnUnusableLoadedFileFailsValidation)
{
    // Loading sets the baseline, so an empty name counts as no change, yet Validate still refuses
    // it with one box.
    panel.Load(QString());
    EXPECT_FALSE(panel.HasChanges());
    EXPECT_FALSE(panel.Validate());
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].Text, "Sound file file name cannot be an empty string");
}

TEST_F(WaveFilePanelTest, PlayStartsTheSoundAndRunsTheBarToTheEnd)
{
    panel.Load(wave);
    panel.findChild<QPushButton*>("btnPlay")->click();
    ASSERT_EQ(sound.Count(TRecordingSoundService::TCall::Play), 1);
    EXPECT_EQ(sound.Calls[0].Path, wave);
    // The test takes a progress of 10 as the end of the bar; PumpUntil processes events until it
    // gets there or its limit of 20000 runs out.
    EXPECT_TRUE(test::PumpUntil([&] { return panel.Progress() == 10; }, 20000));
}

} // namespace
} // namespace tarvex
