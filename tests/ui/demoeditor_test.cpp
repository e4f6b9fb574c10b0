// The demo settings dialog: what OK stores, what it refuses (storing nothing), boxes that hold
// no number, and the question before unsaved changes are lost.

#include "ui/demoeditor.h"

#include "intake/demomsg.h"
#include "intake/pipelinetest.h"
#include "support/dialogs.h"
#include "support/screenshots.h"
#include "ui/keytyping.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

using namespace tarvex;
using namespace tarvex::test;

namespace {

// This fixture builds the pipeline system, keeps a pointer to the system's demo generator, and
// writes a two-line messages file into the home folder for the file box to name.
class DemoEditorTest : public TPipelineTest {
protected:
    void SetUp() override
    {
        TPipelineTest::SetUp();
        MakeSystem();
        demo = &system->DemoGenerator();
        messages = THomeFolder::Path() + "/Messages.txt";
        QFile file(messages);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("one\ntwo\n");
    }

    // The box is cleared and then typed key by key, so the edit's own input rules apply; for
    // example, "25x0" reaches the box as "250".
    void Type(const TfrmEditDemo& editor, const char* name, const QString& text)
    {
        QLineEdit* edit = Child<QLineEdit>(editor, name);
        edit->clear();
        TypeKeys(edit, text);
    }
    // This reads one key of the "DemoMsg" section; "(none)" comes back when the key is absent, so
    // a missing key never equals an expected value.
    QString Stored(const char* key)
    {
        return TDataAccess::ReadString("DemoMsg", QString::fromLatin1(key), "(none)");
    }

    TDemoMsg* demo = nullptr;
    QString messages;
};

// OK stores each setting in its own key, and the in-memory generator follows. The spin box keeps
// its limits and its label agrees in number with the value.
TEST_F(DemoEditorTest, OkStoresEverySettingWithinItsLimits)
{
    TfrmEditDemo editor(*demo);
    Type(editor, "edtFile", messages);
    auto* length = Child<QSpinBox>(editor, "spnLength");
    // 9 is above the maximum and is clamped to 5; further down, 0 is clamped to 1.
    length->setValue(9);
    EXPECT_EQ(length->value(), 5) << "five file lines at most";
    EXPECT_EQ(Child<QLabel>(editor, "lblLines")->text(), "file lines");
    length->setValue(1);
    EXPECT_EQ(Child<QLabel>(editor, "lblLines")->text(), "file line");
    length->setValue(0);
    EXPECT_EQ(length->value(), 1) << "one at least";
    length->setValue(3);
    Child<QCheckBox>(editor, "chkSave")->setChecked(false);
    Child<QRadioButton>(editor, "rbSequential")->setChecked(true);
    Type(editor, "edtCapsFrom", "2000");
    Type(editor, "edtCapsTo", "3000");
    // The "x" typed here is dropped by the box, so "250" is what gets stored.
    Type(editor, "edtDelay", "25x0");
    Type(editor, "edtAlarmCap", "777");
    // Minutes 2 and seconds 5 are stored together as AlarmInterval 125, that is 2 × 60 + 5
    // seconds.
    Type(editor, "edtMinutes", "2");
    Type(editor, "edtSeconds", "5");
    // The boxes now differ from what is stored, so Pending is true before Apply and false after
    // it.
    ASSERT_TRUE(editor.Pending());
    ASSERT_TRUE(editor.Apply());
    EXPECT_TRUE(boxes.Shown().empty());

    EXPECT_EQ(TDataAccess::ReadString("Files", "DemoFile", ""), messages);
    EXPECT_EQ(Stored("MsgLength"), "3");
    EXPECT_EQ(Stored("DoSaveDemo"), "0");
    EXPECT_EQ(Stored("RandomChannel"), "0");
    EXPECT_EQ(Stored("CapsFrom"), "2000");
    EXPECT_EQ(Stored("CapsTo"), "3000");
    EXPECT_EQ(Stored("MsgTimeDelay"), "250") << "digits only";
    EXPECT_EQ(Stored("AlarmCap"), "777");
    EXPECT_EQ(Stored("AlarmInterval"), "125");
    EXPECT_EQ(demo->MsgLength(), 3);
    EXPECT_FALSE(editor.Pending());

    // A box without a number keeps what is stored.
    Child<QLineEdit>(editor, "edtDelay")->clear();
    // An emptied number box is not counted as a change, and Apply leaves the stored 250 in place.
    EXPECT_FALSE(editor.Pending());
    ASSERT_TRUE(editor.Apply());
    EXPECT_EQ(Stored("MsgTimeDelay"), "250");
}

// Each row makes Apply fail on one check, and each has its own box kind and text. The range rows
// use the good file, so the range check is what fails; only the last row names a missing file.
TEST_F(DemoEditorTest, BadInputIsRefusedWithItsMessageAndNothingIsStored)
{
    const struct {
        const char* from;
        const char* to;
        bool goodFile;
        TBoxKind kind;
        QString message;
    } cases[] = {
        {"10", "10", true, TBoxKind::Warning,
         "End of the range must be greater than start of the range"},
        {"0", "10", true, TBoxKind::Warning, "Start of the range must be greater than \"0\"."},
        {"20", "0", true, TBoxKind::Warning, "End of the range must be greater than \"0\"."},
        {"1", "10", false, TBoxKind::Error,
         "Demo File \"/nowhere/demo.txt\" not found.\r\nGo to \"Settings|Set Demo\" and set "
         "another Demo File"},
    };
    demo->SaveSettings();
    const QString file = demo->DemoFile();
    for (const auto& c : cases) {
        boxes.ClearShown();
        TfrmEditDemo editor(*demo);
        Type(editor, "edtFile", c.goodFile ? messages : QStringLiteral("/nowhere/demo.txt"));
        Type(editor, "edtCapsFrom", c.from);
        Type(editor, "edtCapsTo", c.to);
        // The delay and length are valid changes on their own. They are set so the checks below
        // show that a refused Apply stores none of them.
        Type(editor, "edtDelay", "999");
        Child<QSpinBox>(editor, "spnLength")->setValue(4);
        EXPECT_FALSE(editor.Apply()) << c.from << " " << c.to;
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_EQ(boxes.Shown()[0].Kind, c.kind);
        EXPECT_EQ(boxes.Shown()[0].Text, c.message);
        EXPECT_EQ(demo->MsgTimeDelay(), 500);
        EXPECT_EQ(demo->MsgLength(), 1);
        EXPECT_EQ(demo->CapsFrom(), 1000000);
        EXPECT_EQ(demo->DemoFile(), file);
        EXPECT_EQ(Stored("MsgTimeDelay"), "500");
        EXPECT_EQ(Stored("CapsFrom"), "1000000");
    }
}

// For each answer: Cancel keeps the dialog open with nothing stored, No closes it and drops the
// change, and Yes closes it and stores 4321. 1234567 is the AlarmCap the generator starts with
// here.
TEST_F(DemoEditorTest, CancelWithUnsavedChangesAsksFirst)
{
    const struct {
        TBoxAnswer answer;
        bool closed;
        int kept;
    } cases[] = {
        {TBoxAnswer::Cancel, false, 1234567},
        {TBoxAnswer::No, true, 1234567},
        {TBoxAnswer::Yes, true, 4321},
    };
    for (const auto& c : cases) {
        boxes.ClearShown();
        TfrmEditDemo editor(*demo);
        // The editor is shown so that isVisible can tell whether reject really closed it.
        editor.show();
        Type(editor, "edtAlarmCap", "4321");
        // The answer is queued before reject because the question is asked during the reject call
        // itself.
        boxes.QueueAnswer(c.answer);
        editor.reject();
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_EQ(boxes.Shown()[0].Text, "Do you want to save the changes to the demo settings?");
        EXPECT_EQ(editor.isVisible(), !c.closed);
        EXPECT_EQ(demo->AlarmCap(), c.kept);
        EXPECT_EQ(Stored("AlarmCap") == "4321", c.kept == 4321);
    }
    boxes.ClearShown();
    // A dialog with no edits closes on reject without asking anything.
    TfrmEditDemo unchanged(*demo);
    unchanged.show();
    unchanged.reject();
    EXPECT_TRUE(boxes.Shown().empty()) << "nothing to lose, nothing asked";
}

// The DISABLED_ prefix makes gtest skip this test unless disabled tests are asked for.
TEST_F(DemoEditorTest, DISABLED_ScreenshotDemoSettings)
{
    TfrmEditDemo editor(*demo);
    SaveScreenshot(editor, "demo-settings");
}

} // namespace
