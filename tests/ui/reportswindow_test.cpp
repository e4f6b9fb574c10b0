// The reports window over the real main window and system: a report made in the editor runs
// by hand over stored pages, its result window shows, sorts, copies and exports the rows;
// deleting asks first; "&Close" only hides the window.

#include "reports/report.h"
#include "reports/reportcsv.h"
#include "support/screenshots.h"
#include "ui/editfieldform.h"
#include "ui/editordialogs.h"
#include "ui/objectgrids.h"
#include "ui/queuedfilechooser.h"
#include "ui/reporteditor.h"
#include "ui/reportresultform.h"
#include "ui/reportswindow.h"
#include "ui/windowtest.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

using namespace tarvex;
using namespace tarvex::test;

namespace {

// Returns an empty string when the file cannot be opened, so a missing file reads the same as an
// empty one.
QString FileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class ReportsWindowTest : public TWindowTest {
protected:
    // Stores one message with the given channel, capcode, text and receive time; the other fields
    // are fixed.
    void Store(int channel, int capcode, const QString& text, const QDateTime& time)
    {
        TVelMessage message(channel, capcode, 1, 1200, QStringLiteral("POCSAG"),
                            QStringLiteral("Unit"), text);
        message.TimeReceived = ToVelDateTime(time);
        system->DataAccess().StoreMessage(message);
    }

    // The installed window, shown from the main window's command.
    TfrmReports& Window()
    {
        // The main window's command opens the reports window; the loop then finds it among the
        // top-level widgets.
        Trigger("acReports");
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* reports = qobject_cast<TfrmReports*>(widget))
                return *reports;
        }
        ADD_FAILURE() << "no reports window";
        // A reference must be returned, so after recording the failure the helper throws to stop
        // the test.
        throw std::runtime_error("no reports window");
    }

    // A text report on "fire" over all messages of channels 1 and 2, made in the editor.
    TVelReport* MakeReport(const QString& name)
    {
        TfrmEditReport editor(*system, nullptr);
        // Uses findChild directly, so it does not rely on the editor fixture's helpers.
        auto* edtName = editor.findChild<QLineEdit*>("edtName");
        edtName->clear();
        QTest::keyClicks(edtName, name);
        editor.findChild<QComboBox*>("cboFilterType")->setCurrentIndex(ftText - 1);
        editor.findChild<QComboBox*>("cboDates")->setCurrentIndex(rdAllMessages);
        QTest::keyClicks(editor.findChild<QLineEdit*>("edtSearchText"), "fire");
        // Channel 1 is checked by default; with channel 2 the stored channel mask is 0b11, that is
        // 3.
        editor.findChild<QCheckBox*>("chkCh2")->setChecked(true);
        QTest::mouseClick(
            editor.findChild<QDialogButtonBox*>("buttons")->button(QDialogButtonBox::Ok),
            Qt::LeftButton);
        EXPECT_TRUE(boxes.Shown().empty());
        // The pointer is used by the tests after this editor is destroyed.
        return editor.Report();
    }

    TfrmReportResult* RunAndWait(TfrmReports& window, TVelReport& report)
    {
        // A new run opens a new result window, so the count before the run tells when this run's
        // window has appeared.
        const size_t before = window.ResultWindows().size();
        window.SelectReport(&report);
        window.findChild<QAction*>("acRun")->trigger();
        // The status text is checked right after the trigger, while the run is still going.
        EXPECT_EQ(window.StatusText(), QStringLiteral("Running report \"%1\"").arg(report.Name()));
        EXPECT_TRUE(PumpUntil([&] { return window.ResultWindows().size() > before; }, 30000));
        return window.ActiveResult();
    }

    // Every test date is in March 2026, on the given day and hour, on the hour.
    QDateTime At(int day, int hour) const { return QDateTime(QDate(2026, 3, day), QTime(hour, 0)); }
};

TEST_F(ReportsWindowTest, AReportMadeInTheEditorRunsByHandAndItsResultSortsCopiesAndExports)
{
    Store(1, 300, "fire at the mill", At(1, 10));
    Store(2, 100, "small \"fire\", out", At(2, 10));
    // These two messages must not show: one is on a channel the report lacks, the other lacks
    // "fire".
    Store(3, 200, "fire on channel three", At(3, 10)); // not a channel of the report
    Store(1, 400, "flood", At(4, 10));                 // does not pass the criterion
    TVelReport* report = MakeReport("Fires");
    ASSERT_NE(report, nullptr);
    const QVariantList stored =
        RawQuery(database->Path,
                 "SELECT ReportName || '|' || FilterType || '|' || SearchText || '|' || Channels "
                 "FROM VelReport");
    ASSERT_EQ(stored.size(), 1);
    // Channels 1 and 2 stored as the mask 3.
    EXPECT_EQ(stored[0].toString(), QStringLiteral("Fires|%1|fire|3").arg(ftText));

    TfrmReports& window = Window();
    EXPECT_TRUE(window.isVisible());
    ASSERT_EQ(window.Grid().RowCount(), 1);
    EXPECT_EQ(window.Grid().CellText(0, window.Grid().ColumnOfTag(1)), "Fires");
    TfrmReportResult* result = RunAndWait(window, *report);
    ASSERT_NE(result, nullptr);
    TReportWindowGrid& grid = result->Grid();
    ASSERT_EQ(grid.RowCount(), 2);
    // Rows come newest first: the 2 March message before the 1 March one.
    EXPECT_EQ(grid.MessageTextAt(0), "small \"fire\", out"); // newest first
    EXPECT_EQ(grid.MessageTextAt(1), "fire at the mill");

    // Sorting by the capcode column, ascending.
    grid.setCurrentIndex(grid.model()->index(0, grid.ColumnOfTag(2)));
    // Sorting uses the column of the current index: column tag 2, the capcode. Ascending puts
    // capcode 100 before 300.
    result->Action("acSortAsc")->trigger();
    EXPECT_EQ(window.StatusText(),
              "Sorting report \"Fires\" \rin the ascending order \ron the \"Capcode\" column.");
    EXPECT_EQ(grid.MessageTextAt(0), "small \"fire\", out");
    grid.setCurrentIndex(grid.model()->index(0, grid.ColumnOfTag(2)));
    result->Action("acSortDesc")->trigger();
    ASSERT_EQ(grid.MessageTextAt(0), "fire at the mill");

    // Copying: the message, then the whole row in the grid's column order.
    grid.SelectRow(1);
    result->Action("acCopyMessage")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "small \"fire\", out");
    result->Action("acCopyRow")->trigger();
    const QString id = grid.CellText(1, grid.ColumnOfTag(0));
    // The copied row is comma-separated in grid column order; a text with commas or quotes is
    // wrapped in quotes, with inner quotes doubled.
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringLiteral("%1,100,B,%2,\"small \"\"fire\"\", out\",2,POCSAG,Unit")
                  .arg(id, VelDateTimeText(ToVelDateTime(At(2, 10)))));

    result->Action("acWordWrap")->trigger();
    EXPECT_TRUE(grid.WordWrap());
    EXPECT_EQ(window.StatusText(), "Turning the word wrap feature on");

    // Export: the file is the report's own CSV of the same order.
    TQueuedFileChooser chooser;
    const QString path = THomeFolder::Path() + "/fires.csv";
    chooser.Queue(path);
    window.findChild<QAction*>("acExport")->trigger();
    ASSERT_EQ(chooser.Requests().size(), 1u);
    EXPECT_EQ(chooser.Requests()[0].Proposed, "Fires.csv");
    EXPECT_EQ(chooser.Requests()[0].Filter, "Report File (*.csv)");
    EXPECT_EQ(chooser.Requests()[0].Folder, AppFolder("Reports"));
    // The report itself is put in the order the grid was left in, capcode descending, then writes
    // its own CSV to compare against the export.
    report->SortResults(2, 0);
    const QString expected = THomeFolder::Path() + "/expected.csv";
    report->WriteCsv(expected);
    EXPECT_EQ(FileText(path), FileText(expected));
    // Rows end in \r\n, and the quoted text keeps its doubled quotes.
    EXPECT_TRUE(FileText(path).contains("\"small \"\"fire\"\", out\"\r\n"));

    // A second run opens a second window; the first keeps its rows and order.
    Store(1, 50, "fire again", At(5, 10));
    TfrmReportResult* second = RunAndWait(window, *report);
    ASSERT_NE(second, result);
    // The new window has three rows, the stored "fire again" included, while the first window
    // keeps its two rows and descending order.
    EXPECT_EQ(second->Grid().RowCount(), 3);
    EXPECT_EQ(grid.RowCount(), 2);
    EXPECT_EQ(grid.MessageTextAt(0), "fire at the mill");
    // The streamed text is evaluated only when the check fails, so front() is read only when there
    // is a box.
    EXPECT_TRUE(boxes.Shown().empty()) << boxes.Shown().front().Text.toStdString();

    window.findChild<QAction*>("acClose")->trigger();
    EXPECT_FALSE(window.isVisible());
    // Close hides the window but keeps both result windows.
    EXPECT_EQ(window.ResultWindows().size(), 2u);
}

TEST_F(ReportsWindowTest, ACopiedRowCarriesNoFormulaForASpreadsheet)
{
    // Each text field starts with a character a spreadsheet could read as a formula start: '=',
    // '@' or '-'.
    TVelMessage message(2, 100, 1, 1200, QStringLiteral("@POCSAG"), QStringLiteral("-Unit,7"),
                        QStringLiteral("=cmd|' /C calc'!A0 fire"));
    message.TimeReceived = ToVelDateTime(At(2, 10));
    system->DataAccess().StoreMessage(message);
    TVelReport* report = MakeReport("Fires");
    ASSERT_NE(report, nullptr);
    TfrmReportResult* result = RunAndWait(Window(), *report);
    ASSERT_NE(result, nullptr);
    TReportWindowGrid& grid = result->Grid();
    ASSERT_EQ(grid.RowCount(), 1);
    grid.SelectRow(0);
    result->Action("acCopyRow")->trigger();
    const QString id = grid.CellText(0, grid.ColumnOfTag(0));
    // Each such cell gains a leading apostrophe; cells with a comma or quote are also wrapped in
    // quotes, as "'-Unit,7" shows.
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringLiteral("%1,100,N/A,%2,\"'=cmd|' /C calc'!A0 fire\",2,'@POCSAG,\"'-Unit,7\"")
                  .arg(id, VelDateTimeText(ToVelDateTime(At(2, 10)))));
}

TEST_F(ReportsWindowTest, ExportAsksBeforeReplacingAFile)
{
    TVelReport* report = MakeReport("Fires");
    TfrmReports& window = Window();
    ASSERT_NE(RunAndWait(window, *report), nullptr);
    const QString path = THomeFolder::Path() + "/old.csv";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    TQueuedFileChooser chooser;
    chooser.Queue(path);
    // No to the replace question must leave the old file untouched.
    boxes.QueueAnswer(TBoxAnswer::No);
    window.findChild<QAction*>("acExport")->trigger();
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(
        boxes.Shown()[0].Text,
        QStringLiteral("File \"%1\" already exists.\r\nDo you want to replace it?").arg(path));
    EXPECT_EQ(FileText(path), "keep me");

    chooser.Queue(path);
    boxes.QueueAnswer(TBoxAnswer::Yes);
    window.findChild<QAction*>("acExport")->trigger();
    // No messages were stored, so the replaced file holds the report CSV's no-messages text.
    EXPECT_TRUE(FileText(path).contains(TReportCsv::NoMessagesText));
}

TEST_F(ReportsWindowTest, DeleteAsksFirstAndADeclinedDeleteKeepsTheReport)
{
    TVelReport* report = MakeReport("Night");
    ASSERT_NE(report, nullptr);
    TfrmReports& window = Window();
    window.SelectReport(report);

    boxes.QueueAnswer(TBoxAnswer::No);
    window.findChild<QAction*>("acDelete")->trigger();
    ASSERT_EQ(boxes.Shown().size(), 1u);
    // The question is a delete box, not a plain confirm.
    EXPECT_EQ(boxes.Shown()[0].Kind, TBoxKind::Delete);
    EXPECT_EQ(boxes.Shown()[0].Text,
              "Report \"Night\" will be removed permanently.\r\nDelete anyway?");
    EXPECT_EQ(system->Reports().Count(), 1);
    EXPECT_EQ(window.Grid().RowCount(), 1);
    EXPECT_EQ(RawQuery(database->Path, "SELECT COUNT(*) FROM VelReport").first().toInt(), 1);

    boxes.QueueAnswer(TBoxAnswer::Yes);
    window.findChild<QAction*>("acDelete")->trigger();
    EXPECT_EQ(system->Reports().Count(), 0);
    EXPECT_EQ(window.Grid().RowCount(), 0);
    EXPECT_EQ(RawQuery(database->Path, "SELECT COUNT(*) FROM VelReport").first().toInt(), 0);
    // With no report left, Delete is disabled.
    EXPECT_FALSE(window.findChild<QAction*>("acDelete")->isEnabled());
}

TEST_F(ReportsWindowTest, NewAndEditOpenTheEditorOverTheWindow)
{
    TfrmReports& window = Window();
    // The editor is modal: answer it once it is up.
    QTimer::singleShot(0, [] {
        auto* editor = qobject_cast<TfrmEditReport*>(QApplication::activeModalWidget());
        ASSERT_NE(editor, nullptr);
        auto* name = editor->findChild<QLineEdit*>("edtName");
        name->setText("Morning");
        editor->findChild<QComboBox*>("cboFilterType")->setCurrentIndex(ftCapcode - 1);
        editor->findChild<QDialogButtonBox*>("buttons")->button(QDialogButtonBox::Ok)->click();
    });
    window.findChild<QAction*>("acNew")->trigger();
    ASSERT_EQ(system->Reports().Count(), 1);
    TVelReport* report = system->Reports().ReportAt(0);
    EXPECT_EQ(report->Name(), "Morning");
    // The new report becomes the window's selection.
    EXPECT_EQ(window.SelectedReport(), report);

    QTimer::singleShot(0, [] {
        auto* editor = qobject_cast<TfrmEditReport*>(QApplication::activeModalWidget());
        ASSERT_NE(editor, nullptr);
        editor->findChild<QLineEdit*>("edtName")->setText("Evening");
        editor->findChild<QDialogButtonBox*>("buttons")->button(QDialogButtonBox::Ok)->click();
    });
    window.findChild<QAction*>("acEdit")->trigger();
    EXPECT_EQ(report->Name(), "Evening");
    // The edit reaches the object, the window's grid and the database row.
    EXPECT_EQ(window.Grid().CellText(0, window.Grid().ColumnOfTag(1)), "Evening");
    EXPECT_EQ(RawQuery(database->Path, "SELECT ReportName FROM VelReport").first().toString(),
              "Evening");
}

TEST_F(ReportsWindowTest, TheGridEditorRenamesAColumnOfTheOpenResultWindows)
{
    Store(1, 300, "fire at the mill", At(1, 10));
    TVelReport* report = MakeReport("Fires");
    TfrmReports& window = Window();
    TfrmReportResult* result = RunAndWait(window, *report);
    ASSERT_NE(result, nullptr);
    QTimer::singleShot(0, [] {
        auto* editor = qobject_cast<TfrmEditField*>(QApplication::activeModalWidget());
        ASSERT_NE(editor, nullptr);
        // Grid 1 of the field editor is the one the result windows use.
        editor->ChooseGrid(1); // the result windows' "Report" grid
        ASSERT_EQ(editor->Grid()->Name(), "Report");
        editor->SelectField(0);
        editor->ChangeTitle("Number");
        // The rename is expected in the open result window even though the editor closes with
        // reject, and the rows stay.
        editor->reject();
    });
    ASSERT_TRUE(window.findChild<QAction*>("acSetGrid")->isEnabled());
    window.findChild<QAction*>("acSetGrid")->trigger();
    TReportWindowGrid& grid = result->Grid();
    EXPECT_EQ(grid.model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Number");
    EXPECT_EQ(grid.RowCount(), 1);
    EXPECT_EQ(grid.MessageTextAt(0), "fire at the mill");
}

TEST_F(ReportsWindowTest, TheCsvDelimiterCommandFollowsItsInstalledDialog)
{
    TfrmReports& window = Window();
    QAction* delimiter = window.findChild<QAction*>("acCsvDelimiter");
    int opened = 0;
    // The command is enabled only while a delimiter dialog is installed; UpdateActions is called
    // after each change so the state is checked again.
    EditorDialogs().CsvDelimiter = [&] { ++opened; };
    window.UpdateActions();
    ASSERT_TRUE(delimiter->isEnabled());
    delimiter->trigger();
    EXPECT_EQ(opened, 1);
    // Removed again so the installed dialog does not carry over to later code.
    EditorDialogs().CsvDelimiter = nullptr;
    window.UpdateActions();
    EXPECT_FALSE(delimiter->isEnabled());
}

TEST_F(ReportsWindowTest, TheReportsMenuHoldsOneItemPerReportThatRunsIt)
{
    Store(1, 300, "fire at the mill", At(1, 10));
    TVelReport* fires = MakeReport("Fires");
    TVelReport* second = MakeReport("Floods & fires");
    ASSERT_TRUE(fires && second);
    // Here window is the fixture's main window, which owns the Reports menu.
    auto* menu = window->findChild<QMenu*>("mnuReports");
    ASSERT_NE(menu, nullptr);
    const auto captions = [menu] {
        // The menu is rebuilt on aboutToShow, so the signal is emitted before each read of its
        // items.
        Q_EMIT menu->aboutToShow();
        QStringList texts;
        for (const QAction* action : menu->actions()) {
            if (!action->isSeparator())
                texts << action->text();
        }
        return texts;
    };
    // Items are numbered &1, &2 as accelerators; the '&' in a name is doubled so it shows as a
    // plain ampersand.
    EXPECT_EQ(captions(), QStringList({"&Reports...", "&1 Fires", "&2 Floods && fires"}));
    // Each report's menu action is named from its id.
    QAction* item = window->findChild<QAction*>(QStringLiteral("acReport%1").arg(fires->Id()));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->statusTip(), "Run \"Fires\" report...");

    // Running from the menu shows the reports window and opens one result window with the matching
    // row.
    item->trigger();
    TfrmReports* reports = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<TfrmReports*>(widget))
            reports = found;
    }
    ASSERT_NE(reports, nullptr);
    EXPECT_TRUE(reports->isVisible());
    ASSERT_TRUE(PumpUntil([&] { return reports->ResultWindows().size() == 1; }, 30000));
    EXPECT_EQ(reports->ActiveResult()->Grid().MessageTextAt(0), "fire at the mill");

    // A report deleted in the reports window leaves the menu.
    reports->SelectReport(second);
    boxes.QueueAnswer(TBoxAnswer::Yes);
    reports->DeleteReport();
    EXPECT_EQ(captions(), QStringList({"&Reports...", "&1 Fires"}));
}

TEST_F(ReportsWindowTest, DISABLED_ScreenshotReportsWindow)
{
    // Six messages, on channels 1 and 2 in turn, on days 1 to 6 at 9:00.
    for (int i = 0; i < 6; ++i)
        Store(1 + i % 2, 1000 + i, QStringLiteral("fire alarm at station %1").arg(i), At(1 + i, 9));
    TVelReport* report = MakeReport("Fires");
    MakeReport("Night shift");
    TfrmReports& window = Window();
    window.resize(900, 600);
    ASSERT_NE(RunAndWait(window, *report), nullptr);
    SaveScreenshot(window, "reports-window");
}

} // namespace
