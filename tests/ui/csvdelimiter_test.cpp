// The CSV delimiter dialog: each choice reaches the settings file at once and a new system
// object; a blank or file-breaking delimiter of the user's own is refused and nothing stored.

#include "ui/csvdelimiter.h"

#include "intake/pipelinetest.h"
#include "support/dialogs.h"
#include "support/logfiles.h"
#include "support/screenshots.h"
#include "ui/editordialogs.h"
#include "ui/editorinstall.h"

#include <QApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

using namespace tarvex;
using namespace tarvex::test;

namespace {

class CsvDelimiterTest : public TPipelineTest {
protected:
    // Each test begins with a system built from the settings file; building another later reloads
    // whatever has been stored since.
    void SetUp() override
    {
        TPipelineTest::SetUp();
        MakeSystem();
    }
    // The whole file as bytes, so a before/after comparison catches any write.
    QByteArray SettingsFile() { return ReadWholeFile(TDataAccess::SettingsPath()); }
    // A click on the button's own caption (its middle may lie beyond a short caption).
    void Choose(QWidget& dialog, const char* button)
    {
        QRadioButton* radio = Child<QRadioButton>(dialog, button);
        QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(8, radio->height() / 2));
    }
};

TEST_F(CsvDelimiterTest, EachChoiceIsStoredAndKeptByANewSystem)
{
    // Each case gives the button, the text typed into the own-delimiter box (empty leaves it
    // alone), the stored index and the delimiter in effect. Comma is 1, tab 2, semicolon 3 and own
    // 4.
    const struct {
        const char* button;
        QString other;
        int index;
        QString delimiter;
    } cases[] = {
        {"rbtTab", "", 2, "\t"},       {"rbtSemicolon", "", 3, ";"}, {"rbtOther", "|", 4, "|"},
        {"rbtOther", " ; ", 4, ";"}, // blanks around it would not survive the settings file
        {"rbtOther", "; ;", 4, "; ;"}, {"rbtComma", "", 1, ","},
    };
    for (const auto& c : cases) {
        TfrmCsvDelimiter dialog(*system);
        EXPECT_EQ(dialog.windowTitle(), "CSV File Delimiter");
        dialog.show();
        Choose(dialog, c.button);
        QLineEdit* other = Child<QLineEdit>(dialog, "edtOther");
        // The own-delimiter box is enabled only when "other" is chosen.
        EXPECT_EQ(other->isEnabled(), c.index == 4);
        if (!c.other.isEmpty()) {
            other->clear();
            QTest::keyClicks(other, c.other);
        }
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << c.button;
        // A new system reads only the settings file, so these checks prove the choice was stored.
        MakeSystem();
        EXPECT_EQ(system->Settings().FieldDelimitIdx, c.index) << c.button;
        EXPECT_EQ(system->CsvDelimiter(), c.delimiter) << c.button;
    }
    // Choosing comma last does not erase the own delimiter stored before it.
    EXPECT_EQ(system->Settings().FieldDelimit, "; ;") << "the last own delimiter stays";
}

TEST_F(CsvDelimiterTest, ABlankOrFileBreakingDelimiterIsRefusedAndTheStoredOneShown)
{
    // "|" is the stored own delimiter that is put back into the box after each refusal.
    system->SetCsvDelimiter("|");
    const struct {
        QString typed;
        QString text;
    } cases[] = {
        {"", "You cannot use an empty string or a space to delimit CSV files."},
        {"   ", "You cannot use an empty string or a space to delimit CSV files."},
        {"\"", "You cannot use a double quote or a line break to delimit CSV files."},
    };
    for (const auto& c : cases) {
        boxes.ClearShown();
        const QByteArray before = SettingsFile();
        TfrmCsvDelimiter dialog(*system);
        dialog.show();
        Choose(dialog, "rbtOther");
        QLineEdit* other = Child<QLineEdit>(dialog, "edtOther");
        other->clear();
        QTest::keyClicks(other, c.typed);
        // accept checks the typed text; a refusal keeps the dialog open and shows one error box.
        dialog.accept();
        EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open";
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_EQ(boxes.Shown()[0].Caption, "CSV File Error");
        EXPECT_EQ(boxes.Shown()[0].Kind, TBoxKind::Error);
        EXPECT_EQ(boxes.Shown()[0].Text, c.text);
        EXPECT_EQ(other->text(), "|") << "the stored delimiter is put back";
        EXPECT_EQ(SettingsFile(), before) << "nothing stored";
        EXPECT_EQ(system->Settings().FieldDelimitIdx, 1);
    }
}

TEST_F(CsvDelimiterTest, CancelWithAChangeAsksFirst)
{
    const struct {
        TBoxAnswer answer;
        bool open;
        int stored;
    } cases[] = {
        {TBoxAnswer::Cancel, true, 1}, {TBoxAnswer::No, false, 1}, {TBoxAnswer::Yes, false, 3}};
    for (const auto& c : cases) {
        // Each case starts from comma, so choosing semicolon is a change; only Yes stores index 3.
        system->SetCsvDelimiterIndex(1);
        boxes.ClearShown();
        TfrmCsvDelimiter dialog(*system);
        dialog.show();
        Choose(dialog, "rbtSemicolon");
        boxes.QueueAnswer(c.answer);
        dialog.reject();
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_EQ(boxes.Shown()[0].Text, "Do you want to save the changes to the CSV delimiter?");
        EXPECT_EQ(dialog.isVisible(), c.open);
        EXPECT_EQ(system->Settings().FieldDelimitIdx, c.stored);
    }
    boxes.ClearShown();
    // A dialog closed without any change asks nothing.
    TfrmCsvDelimiter unchanged(*system);
    unchanged.reject();
    EXPECT_TRUE(boxes.Shown().empty()) << "nothing to lose, nothing asked";
}

TEST_F(CsvDelimiterTest, TheReportsWindowOpensItThroughTheEditorDialogs)
{
    // Installing the editors sets the CsvDelimiter hook; the zero-time timer acts on the modal
    // dialog it opens.
    TEditorInstall install(*system, *reception);
    ASSERT_TRUE(bool(EditorDialogs().CsvDelimiter));
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<TfrmCsvDelimiter*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        seen = true;
        dialog->findChild<QRadioButton*>("rbtTab")->click();
        dialog->accept();
    });
    EditorDialogs().CsvDelimiter();
    EXPECT_TRUE(seen);
    // Choosing tab and accepting reaches the system through the hook.
    EXPECT_EQ(system->CsvDelimiter(), "\t");
}

TEST_F(CsvDelimiterTest, DISABLED_ScreenshotCsvDelimiter)
{
    // Index 4 makes the screenshot show the own-delimiter box enabled.
    system->SetCsvDelimiterIndex(4);
    TfrmCsvDelimiter dialog(*system);
    SaveScreenshot(dialog, "csvdelimiter");
}

} // namespace
