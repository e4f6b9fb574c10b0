// The ROM upload dialog: the file choice and its checks, a missing file, and an upload to the
// simulated receiver, which answers with the size and CRC-32 of what it got.

#include "ui/romupload.h"

#include "intake/pipelinetest.h"
#include "support/dialogs.h"
#include "support/screenshots.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

using namespace tarvex;
using namespace tarvex::test;

namespace {

// Fixture for the ROM upload dialog. It opens a pseudo-terminal and makes the terminal's slave
// path the receiver's serial port. It also records every status text the reception emits, so a
// test can tell whether a connection was attempted.
class RomUploadTest : public TPipelineTest {
protected:
    void SetUp() override
    {
        // A missing pty stops the test at once. The CommPort setting is written before MakeSystem,
        // so the system it builds is made after the slave path is in the settings.
        ASSERT_TRUE(pty.IsOpen());
        TPipelineTest::SetUp();
        TDataAccess::WriteString("Hardware", "CommPort", pty.SlavePath());
        MakeSystem();
        // Only the text of each status is kept; the bool argument is ignored.
        QObject::connect(reception.get(), &TVelReception::StatusText,
                         [this](const QString& text, bool) { statuses << text; });
    }

    // Writes content to a file in the home folder and returns its full path. A failed open is a
    // non-fatal failure and the path is still returned. QFile closes the file when it goes out of
    // scope, so the content is on disk before the caller uses the path.
    QString WriteFile(const QString& name, const QByteArray& content)
    {
        const QString path = THomeFolder::Path() + "/" + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    TPty pty;
    QStringList statuses;
};

TEST_F(RomUploadTest, TheChosenFileIsCheckedAndKept)
{
    // Both files hold the same bytes and differ only in extension, so the refusal of the .bin file
    // comes from its name.
    const QString rom = WriteFile("receiver.rom", "123456789");
    const QString bin = WriteFile("receiver.bin", "123456789");
    TfrmUploadRom dialog(*system);
    const struct {
        QString path;
        QString message;
    } refused[] = {
        {bin, "File \"" + bin + "\" is not ROM file"},
        {THomeFolder::Path() + "/gone.rom",
         "Could not find \"" + THomeFolder::Path() + "/gone.rom\" ROM file"},
        {"", "ROM file name is missing"},
    };
    for (const auto& c : refused) {
        // Cleared for each case, so the count of one below covers this case alone.
        boxes.ClearShown();
        EXPECT_FALSE(dialog.ChooseFile(c.path));
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_EQ(boxes.Shown()[0].Text, c.message);
        EXPECT_EQ(system->Settings().RomFile, "");
    }
    boxes.ClearShown();
    ASSERT_TRUE(dialog.ChooseFile(rom));
    EXPECT_EQ(Child<QLineEdit>(dialog, "edtFile")->text(), rom);
    EXPECT_EQ(TDataAccess::ReadString("Files", "RomFile", ""), rom);
    // A second dialog built on the same system starts with the accepted file in its field.
    EXPECT_EQ(TfrmUploadRom(*system).findChild<QLineEdit*>("edtFile")->text(), rom)
        << "the next upload starts with it";
}

TEST_F(RomUploadTest, AMissingFileIsReportedAndNothingIsSent)
{
    const QString missing = THomeFolder::Path() + "/missing.rom";
    system->Settings().RomFile = missing;
    TfrmUploadRom dialog(*system);
    dialog.Upload();
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].Kind, TBoxKind::Error);
    EXPECT_EQ(boxes.Shown()[0].Text, "Could not find file \"" + missing + "\"");
    // Delivers any queued events first, so that a status emitted by a connection attempt would
    // have reached statuses before the check.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(statuses.isEmpty()) << "no connection was opened";
    EXPECT_FALSE(dialog.IsBusy());
    EXPECT_TRUE(Child<QPushButton>(dialog, "btnUpload")->isEnabled());
}

TEST_F(RomUploadTest, TheReceiverGetsTheFileWhileTheDialogIsBusy)
{
    const QString rom = WriteFile("receiver.rom", "123456789");
    TfrmUploadRom dialog(*system);
    dialog.show();
    ASSERT_TRUE(dialog.ChooseFile(rom));
    // What the dialog shows while the connection is open (the wait keeps handling events).
    std::vector<bool> seen;
    // A zero-interval timer fires whenever the event loop is free while Upload waits. Each firing
    // records whether all four busy signs hold at once: the busy flag, both buttons disabled and
    // the progress bar visible.
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        seen.push_back(dialog.IsBusy() && !Child<QPushButton>(dialog, "btnUpload")->isEnabled() &&
                       !Child<QPushButton>(dialog, "btnClose")->isEnabled() &&
                       Child<QProgressBar>(dialog, "barBusy")->isVisible());
    });
    probe.start(0);
    dialog.Upload();
    probe.stop();
    // Every probe taken must have seen the busy state; all_of over no probes yields true.
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](bool busy) { return busy; }));
    EXPECT_FALSE(dialog.IsBusy());
    EXPECT_TRUE(Child<QPushButton>(dialog, "btnUpload")->isEnabled());
    EXPECT_FALSE(Child<QProgressBar>(dialog, "barBusy")->isVisible());
    // Waits, with a limit of 10000, for a status that mentions "ROM file". On failure the message
    // lists every status received, joined by " | ".
    ASSERT_TRUE(PumpUntil([&] { return !statuses.filter("ROM file").isEmpty(); }, 10000))
        << statuses.join(" | ").toStdString();
    // CRC-32 of "123456789" is the standard check value.
    EXPECT_EQ(statuses.filter("ROM file"),
              QStringList{"ROM file \"" + rom + "\" uploaded: 9 bytes, CRC-32 CBF43926"});
    // A successful upload shows no message box.
    EXPECT_TRUE(boxes.Shown().empty());
}

TEST_F(RomUploadTest, DISABLED_ScreenshotUploadRom)
{
    // The ROM file is set before the dialog is built, so the picture shows it in the field.
    system->Settings().RomFile = WriteFile("receiver.rom", "123456789");
    TfrmUploadRom dialog(*system);
    SaveScreenshot(dialog, "upload-rom");
}

} // namespace
