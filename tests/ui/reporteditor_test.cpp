// The report editor: every criterion, the schedule and the sorting reach the stored report;
// bad input is refused with its message and nothing is stored; leaving with unsaved changes
// asks first; the test run refuses a report that is not automatic.

#include "notify/emailsettings.h"
#include "reports/report.h"
#include "support/dialogs.h"
#include "support/screenshots.h"
#include "support/smtpserver.h"
#include "ui/recipientspanel.h"
#include "ui/reporteditor.h"
#include "ui/windowtest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>

using namespace tarvex;
using namespace tarvex::test;

namespace {

// Fixture helpers that drive the report editor through its named child widgets and read back the
// message boxes and stored rows.
class ReportEditorTest : public TWindowTest {
protected:
    // Replaces the line edit's text with key events: select all, Delete, then type, so an empty
    // text leaves the field blank.
    static void Type(QWidget& editor, const char* name, const QString& text)
    {
        auto* edit = Child<QLineEdit>(editor, name);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }
    static void Click(TfrmEditReport& editor, QDialogButtonBox::StandardButton button)
    {
        // The button comes from the dialog's button box named "buttons", so it goes through the
        // same click path as a user.
        QTest::mouseClick(Child<QDialogButtonBox>(editor, "buttons")->button(button),
                          Qt::LeftButton);
    }
    int StoredReports()
    {
        // Counts the rows straight from the database file, not from the in-memory report list, so
        // it shows what was really written.
        return RawQuery(database->Path, "SELECT COUNT(*) FROM VelReport").first().toInt();
    }
    QString LastBox() const
    {
        // Returns an empty string when no box was shown; the tests stream it into failed
        // assertions to show the unexpected message.
        return boxes.Shown().empty() ? QString() : boxes.Shown().back().Text;
    }
};

TEST_F(ReportEditorTest, EveryFieldReachesTheStoredReport)
{
    TfrmEditReport editor(*system, nullptr);
    EXPECT_TRUE(editor.IsPending()); // a new report is unsaved until applied
    Type(editor, "edtName", "Night");
    // The filter combo index is the filter type minus one, so index ftCombo - 1 should store
    // ftCombo.
    Child<QComboBox>(editor, "cboFilterType")->setCurrentIndex(ftCombo - 1);
    Child<QComboBox>(editor, "cboRangeType")->setCurrentIndex(rtRange);
    Type(editor, "edtRangeFrom", "1000");
    Type(editor, "edtRangeTo", "2000");
    // Checking level B alone should store the levels mask 0b10, which is bit 1.
    Child<QCheckBox>(editor, "chkLevelB")->setChecked(true);
    Type(editor, "edtSearchText", "fire smoke");
    Child<QComboBox>(editor, "cboSearchType")->setCurrentIndex(1);
    Child<QCheckBox>(editor, "chkCaseSensitive")->setChecked(true);
    Child<QComboBox>(editor, "cboLogic")->setCurrentIndex(loOr);
    Child<QComboBox>(editor, "cboDates")->setCurrentIndex(rdBetween);
    Child<QDateEdit>(editor, "dtpFrom")->setDate(QDate(2026, 3, 1));
    Child<QDateEdit>(editor, "dtpTo")->setDate(QDate(2026, 3, 3));
    // Channel 1 starts checked in a new editor; unchecking it and checking channel 3 leaves only
    // bit 2, so the stored mask is 0b100.
    Child<QCheckBox>(editor, "chkCh1")->setChecked(false);
    Child<QCheckBox>(editor, "chkCh3")->setChecked(true);
    Child<QCheckBox>(editor, "chkSorted")->setChecked(true);
    Child<QComboBox>(editor, "cboSortField")->setCurrentIndex(2);
    // Sort order index 1 is read back below as ascending.
    Child<QComboBox>(editor, "cboSortOrder")->setCurrentIndex(1);
    Child<QCheckBox>(editor, "chkAutoEnabled")->setChecked(true);
    Child<QComboBox>(editor, "cboAutoType")->setCurrentIndex(arHourly);
    Type(editor, "edtInterval", "3");
    Child<QTimeEdit>(editor, "tmeAutoTime")->setTime(QTime(9, 30));
    // The colour is set through the editor's method, not a widget, and must come back unchanged as
    // 0x123456.
    editor.SetColour(0, 0x123456);
    Click(editor, QDialogButtonBox::Apply);
    // Apply must show no box at all; if one appears, its text is printed.
    ASSERT_TRUE(boxes.Shown().empty()) << LastBox().toStdString();
    EXPECT_FALSE(editor.IsPending());

    // What the next start reads.
    TVelReports reloaded(&system->DataAccess());
    // A fresh report list loaded from the same data access reads what was stored, not the editor's
    // objects.
    reloaded.Load({});
    ASSERT_EQ(reloaded.Count(), 1);
    const TVelReport& r = *reloaded.ReportAt(0);
    EXPECT_EQ(r.Name(), "Night");
    EXPECT_EQ(r.FilterType(), ftCombo);
    EXPECT_EQ(r.RangeType(), rtRange);
    EXPECT_EQ(r.RangeFrom(), 1000);
    EXPECT_EQ(r.RangeTo(), 2000);
    EXPECT_EQ(r.PocsagLevels(), 0b10);
    EXPECT_EQ(r.SearchText(), "fire smoke");
    EXPECT_EQ(r.SearchType(), 1);
    EXPECT_TRUE(r.CaseSensitive());
    EXPECT_FALSE(r.PartialMatch());
    EXPECT_EQ(r.LogicOperation(), loOr);
    EXPECT_EQ(r.MsgByDate(), rdBetween);
    EXPECT_EQ(r.MsgDateFrom(), VelEncodeDate(2026, 3, 1));
    EXPECT_EQ(r.MsgDateTo(), VelEncodeDate(2026, 3, 3));
    EXPECT_EQ(r.Channels(), 0b100);
    EXPECT_TRUE(r.IsSorted());
    EXPECT_EQ(r.SortedOnField(), 2);
    EXPECT_TRUE(r.SortedAsc());
    EXPECT_TRUE(r.AutoEnabled());
    EXPECT_EQ(r.AutoReportType(), arHourly);
    EXPECT_EQ(r.AutoInterval(), 3);
    // Both sides go through VelTimeText, so only the time-of-day text is compared, whatever date
    // part the stored value carries.
    EXPECT_EQ(VelTimeText(r.AutocreateTime()),
              VelTimeText(VelEncodeDateTime(1899, 12, 30, 9, 30, 0, 0)));
    EXPECT_EQ(r.ReportColour(), 0x123456);
    // The edited report runs on its schedule at once.
    EXPECT_TRUE(editor.Report()->Schedule().IsActive());

    // Reopened, the editor shows what was stored and has nothing pending.
    TfrmEditReport again(*system, editor.Report());
    // A report opened for editing starts with nothing pending, unlike a new one.
    EXPECT_FALSE(again.IsPending());
    EXPECT_EQ(Child<QLineEdit>(again, "edtRangeTo")->text(), "2000");
    EXPECT_EQ(Child<QTimeEdit>(again, "tmeAutoTime")->time(), QTime(9, 30));
}

TEST_F(ReportEditorTest, BadInputIsRefusedWithItsMessageAndNothingIsStored)
{
    // Each case names itself for SCOPED_TRACE, enters one bad value, and gives the exact error
    // text expected.
    struct TCase {
        const char* what;
        std::function<void(TfrmEditReport&)> enter;
        QString message;
    } cases[] = {
        {"empty name", [](TfrmEditReport& e) { Type(e, "edtName", "   "); },
         "Report name cannot be an empty string"},
        {"name over 30",
         [](TfrmEditReport& e) { Type(e, "edtName", QString(31, QLatin1Char('n'))); },
         QStringLiteral("Report name \"%1\" is longer than 30 characters").arg(QString(31, 'n'))},
        {"capcode range upside down",
         [](TfrmEditReport& e) {
             Child<QComboBox>(e, "cboFilterType")->setCurrentIndex(ftCapcode - 1);
             Child<QComboBox>(e, "cboRangeType")->setCurrentIndex(rtRange);
             Type(e, "edtRangeFrom", "200");
             Type(e, "edtRangeTo", "100");
         },
         "Capcode range from 200 to 100 is upside down: the first capcode must not be greater "
         "than the last"},
        {"capcode not a number",
         [](TfrmEditReport& e) {
             Child<QComboBox>(e, "cboFilterType")->setCurrentIndex(ftCapcode - 1);
             // A lone "-" must be refused as a capcode, not read as a number.
             Type(e, "edtRangeFrom", "-");
         },
         "\"-\" is not a valid capcode"},
        {"empty search text",
         [](TfrmEditReport& e) {
             Child<QComboBox>(e, "cboFilterType")->setCurrentIndex(ftText - 1);
             Type(e, "edtSearchText", " ");
         },
         "Search text cannot be an empty string"},
        {"interval 0",
         [](TfrmEditReport& e) {
             Child<QCheckBox>(e, "chkAutoEnabled")->setChecked(true);
             Type(e, "edtInterval", "0");
         },
         "Report interval must be a whole number from 1 to 999"},
        {"no interval",
         [](TfrmEditReport& e) {
             Child<QCheckBox>(e, "chkAutoEnabled")->setChecked(true);
             // An empty interval gets the same message as 0: the interval must be from 1 to 999.
             Type(e, "edtInterval", "");
         },
         "Report interval must be a whole number from 1 to 999"},
        {"no channel", [](TfrmEditReport& e) { Child<QCheckBox>(e, "chkCh1")->setChecked(false); },
         "Choose at least one channel for the report"},
        {"dates upside down",
         [](TfrmEditReport& e) {
             Child<QComboBox>(e, "cboDates")->setCurrentIndex(rdBetween);
             Child<QDateEdit>(e, "dtpFrom")->setDate(QDate(2026, 3, 5));
             // The dates in the message are written day first, with dots.
             Child<QDateEdit>(e, "dtpTo")->setDate(QDate(2026, 3, 1));
         },
         "The first date (05.03.2026) must not be after the last date (01.03.2026)"},
    };
    // Every case uses a fresh editor and a cleared box list, so no case sees boxes or state left
    // by an earlier one.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.ClearShown();
        TfrmEditReport editor(*system, nullptr);
        // A valid name and search text are typed first, so the only bad value is the one the case
        // enters.
        Type(editor, "edtName", "Night");
        Type(editor, "edtSearchText", "fire");
        c.enter(editor);
        Click(editor, QDialogButtonBox::Ok);
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_EQ(boxes.Shown()[0].Kind, TBoxKind::Error);
        EXPECT_EQ(boxes.Shown()[0].Text, c.message);
        // A refused OK leaves no report: none on the editor, none in the system list, no row in
        // the database.
        EXPECT_EQ(editor.Report(), nullptr);
        EXPECT_EQ(system->Reports().Count(), 0);
        EXPECT_EQ(StoredReports(), 0);
        // The editor still has unsaved changes, so closing asks; No is queued so it closes without
        // saving.
        boxes.QueueAnswer(TBoxAnswer::No); // leave without saving
        editor.reject();
    }
}

TEST_F(ReportEditorTest, CancelWithUnsavedChangesAsksFirst)
{
    TfrmEditReport first(*system, nullptr);
    Type(first, "edtName", "Night");
    Type(first, "edtSearchText", "fire");
    // The report is stored first, so the editor below edits an existing report whose stored name
    // is "Night".
    ASSERT_TRUE(first.Apply());
    TVelReport* report = first.Report();

    TfrmEditReport editor(*system, report);
    int finished = 0;
    // Counts closes of the dialog; it stays 0 while the user chooses to stay.
    QObject::connect(&editor, &QDialog::finished, [&] { ++finished; });
    Type(editor, "edtName", "Day");
    ASSERT_TRUE(editor.IsPending());

    // Cancel on the question keeps the editor open, and the question names the report by its
    // edited name.
    boxes.QueueAnswer(TBoxAnswer::Cancel); // stay
    Click(editor, QDialogButtonBox::Cancel);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].Kind, TBoxKind::Confirm);
    EXPECT_EQ(boxes.Shown()[0].Text, "Do you want to save the changes to report \"Day\"?");
    EXPECT_EQ(finished, 0);

    boxes.QueueAnswer(TBoxAnswer::No); // discard
    // No closes the dialog and drops the edit, so both the object and the stored row keep "Night".
    Click(editor, QDialogButtonBox::Cancel);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(report->Name(), "Night");
    EXPECT_EQ(RawQuery(database->Path, "SELECT ReportName FROM VelReport").first().toString(),
              "Night");

    TfrmEditReport saving(*system, report);
    Type(saving, "edtName", "Day");
    boxes.QueueAnswer(TBoxAnswer::Yes); // save
    // Closing through reject() with a Yes answer saves, and the dialog ends as Accepted, not
    // Rejected.
    saving.reject();
    EXPECT_EQ(saving.result(), QDialog::Accepted);
    EXPECT_EQ(RawQuery(database->Path, "SELECT ReportName FROM VelReport").first().toString(),
              "Day");

    // Nothing changed: Cancel asks nothing.
    boxes.ClearShown();
    TfrmEditReport unchanged(*system, report);
    // A report opened and closed without edits closes with no question.
    unchanged.reject();
    EXPECT_TRUE(boxes.Shown().empty());
}

TEST_F(ReportEditorTest, TheTestRunRefusesAReportThatIsNotAutomatic)
{
    TfrmEditReport editor(*system, nullptr);
    Type(editor, "edtName", "Night");
    Type(editor, "edtSearchText", "fire");
    // Stored without the automatic flag, so the test run must refuse it.
    ASSERT_TRUE(editor.Apply());
    QTest::mouseClick(Child<QPushButton>(editor, "btnTestRun"), Qt::LeftButton);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    // The message splits its two lines with \r\n.
    EXPECT_EQ(boxes.Shown()[0].Text, "Report \"Night\"\r\nEmail disabled!");
}

TEST_F(ReportEditorTest, TheTestRunOfAnAutomaticReportWritesItsFile)
{
    QString written;
    // The callback records the written file path, and the test waits for it below.
    system->Reports().SetOnFileWritten(
        [&](const TVelReport&, const QString& file, const QString&) { written = file; });
    TfrmEditReport editor(*system, nullptr);
    Type(editor, "edtName", "Night");
    Type(editor, "edtSearchText", "fire");
    Child<QCheckBox>(editor, "chkAutoEnabled")->setChecked(true);
    // Unsaved changes are saved first when the user says so.
    boxes.QueueAnswer(TBoxAnswer::Yes);
    QTest::mouseClick(Child<QPushButton>(editor, "btnTestRun"), Qt::LeftButton);
    ASSERT_NE(editor.Report(), nullptr);
    // The run finishes later, so the event loop is pumped for up to 30 seconds until the file path
    // arrives.
    ASSERT_TRUE(PumpUntil([&] { return !written.isEmpty(); }, 30000));
    EXPECT_TRUE(QFileInfo(written).fileName().startsWith("R"));
    EXPECT_TRUE(QFile::exists(written)); // no recipients: the file stays
}

// An SMTP server on 127.0.0.1 configured before the system loads its settings.
class ReportEditorMailTest : public ReportEditorTest {
protected:
    void Configure() override
    {
        server = std::make_unique<TSmtpTestServer>();
        TEmailSettings s = TestServerEmailSettings(server->Port());
        // One trial only, so a failed delivery is not retried.
        s.NoOfTrials = 1;
        s.Save();
    }
    void TearDown() override
    {
        // The server is destroyed only after the base teardown has finished.
        ReportEditorTest::TearDown();
        server.reset();
    }
    std::unique_ptr<TSmtpTestServer> server;
};

TEST_F(ReportEditorMailTest, ARecipientAddedInTheEditorIsStoredAndReceivesTheTestRun)
{
    TVelMessage message(1, 1234567, 2, 1200, "Pocsag", "Unit", "fire at the mill");
    // Stored with a receive time one hour before now.
    message.TimeReceived = ToVelDateTime(QDateTime::currentDateTime().addSecs(-3600));
    system->DataAccess().StoreMessage(message);

    TfrmEditReport editor(*system, nullptr);
    Type(editor, "edtName", "Night");
    Child<QComboBox>(editor, "cboFilterType")->setCurrentIndex(ftText - 1);
    Type(editor, "edtSearchText", "fire");
    Child<QCheckBox>(editor, "chkAutoEnabled")->setChecked(true);
    // The recipient is added through the editor's recipients panel, and adding it must succeed.
    ASSERT_TRUE(editor.Recipients().AddRecipient("ops@test.example"));
    Click(editor, QDialogButtonBox::Apply);
    ASSERT_TRUE(boxes.Shown().empty()) << LastBox().toStdString();
    ASSERT_NE(editor.Report(), nullptr);
    // The recipient goes to the EmailReport table on Apply, not only to the editor.
    EXPECT_EQ(RawQuery(database->Path, "SELECT VelEmail FROM EmailReport").value(0).toString(),
              "ops@test.example");
    EXPECT_FALSE(editor.IsPending());

    QTest::mouseClick(Child<QPushButton>(editor, "btnTestRun"), Qt::LeftButton);
    ASSERT_TRUE(boxes.Shown().empty()) << LastBox().toStdString();
    // Delivery is asynchronous; the loop is pumped for up to 60 seconds until the test server
    // holds a message.
    ASSERT_TRUE(PumpUntil([&] { return server->MessageCount() >= 1; }, 60000));
    const QJsonObject mail = server->Messages().front();
    EXPECT_TRUE(QJsonDocument(mail).toJson().contains("ops@test.example"));
    // The mail must carry exactly one attachment, and its name ends in .csv.
    const QJsonArray attachments = mail["attachments"].toArray();
    ASSERT_EQ(attachments.size(), 1);
    EXPECT_TRUE(attachments[0].toObject()["name"].toString().endsWith(".csv"));
}

// The DISABLED_ prefix makes Google Test skip this unless disabled tests are asked for; it saves
// one picture per tab.
TEST_F(ReportEditorTest, DISABLED_ScreenshotReportEditor)
{
    TfrmEditReport editor(*system, nullptr);
    Type(editor, "edtName", "Night shift fires");
    Child<QComboBox>(editor, "cboFilterType")->setCurrentIndex(ftCombo - 1);
    Type(editor, "edtSearchText", "fire smoke");
    SaveScreenshot(editor, "report-editor");
    // Tabs 1 to 3 hold the criteria, schedule and email pages, as the picture names say.
    Child<QTabWidget>(editor, "tabs")->setCurrentIndex(1);
    SaveScreenshot(editor, "report-editor-criteria");
    Child<QTabWidget>(editor, "tabs")->setCurrentIndex(2);
    SaveScreenshot(editor, "report-editor-schedule");
    editor.Recipients().AddRecipient("ops@example.com");
    Child<QTabWidget>(editor, "tabs")->setCurrentIndex(3);
    SaveScreenshot(editor, "report-editor-email");
}

} // namespace
