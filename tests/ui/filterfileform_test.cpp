// The filter import/export dialog: filters exported to a file come back, with everything
// they own, as new filters of a system that lost them; a damaged file is refused with its
// message and adds nothing; replacing a file asks first; the files are remembered.

#include "exchange/filterfile.h"
#include "support/filtercompare.h"
#include "support/screenshots.h"
#include "ui/filterfileform.h"
#include "ui/queuedfilechooser.h"
#include "ui/windowtest.h"

#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace tarvex;
using namespace tarvex::test;

namespace {

// Fixture for the filter file dialog on top of the inherited system, boxes and database. The
// queued chooser gives each file dialog the name queued for it and records what was asked, such as
// the filter string and the proposed name. The exported file lives in the home folder under the
// .mflt extension that the import expects.
class FilterFileFormTest : public TWindowTest {
protected:
    // Two stored filters: a text filter with an e-mail recipient, a capcode filter.
    void StoreFilters()
    {
        // The name holds quotes, so export and import must carry them through unchanged; the later
        // lookups by name depend on that.
        TVelFilter* fire = AddTextFilter("Fire \"big\"", "fire");
        TOutMsg* mail = fire->EmailList().AddNew(QStringLiteral("ops@example.com"));
        // The CRLF in the format string and the subject must come back on the imported recipient,
        // which ExpectSameRecipients compares.
        mail->SetFormatStr("<Message Text>\r\nfrom <Capcode>");
        mail->SetSubject("Fire");
        fire->SetFlag(fsEmail, true);
        AddCapcodeFilter("Alarm capcode", 1234567);
        // The save runs under the write lock so the rows reach the database that StoredFilters
        // counts and that a fresh TVelFilters loads later.
        TWriteLock lock(system->Filters());
        system->Filters().SaveAll();
    }
    static void Click(QWidget& dialog, const char* button)
    {
        // Buttons are found by object name, so renaming a button in the form breaks these lookups.
        QTest::mouseClick(dialog.findChild<QPushButton*>(button), Qt::LeftButton);
    }
    static QStringList Names(const QListWidget& list)
    {
        QStringList names;
        // The names are taken in display order, so comparisons against these lists also check the
        // sort.
        for (int row = 0; row < list.count(); ++row)
            names << list.item(row)->text();
        return names;
    }
    int StoredFilters()
    {
        // Counts rows straight from the database file rather than the in-memory list, so a result
        // shows what was persisted.
        return RawQuery(database->Path, "SELECT COUNT(*) FROM Filter").first().toInt();
    }

    TQueuedFileChooser chooser;
    const QString file = THomeFolder::Path() + "/station.mflt";
};

TEST_F(FilterFileFormTest, ExportedFiltersImportIntoASystemThatLostThem)
{
    StoreFilters();
    // Copies of the originals to compare with after they are gone.
    TVelFilters originals(nullptr);
    // The copies live in a list with no data access, so they outlive the deletion below and can be
    // compared after the import.
    for (int i = 0; i < system->Filters().Count(); ++i) {
        const TVelFilter* filter = system->Filters().Filter(i);
        originals.AddNew(filter->Id(), filter->FilterType())->CopyFrom(*filter);
    }
    // Earlier boxes are cleared so the size checks below count only the export's own message.
    boxes.ClearShown();

    {
        TfrmFilterFile dialog(*system, TfrmFilterFile::pgExport);
        // The filters were added Fire first, yet the list shows "Alarm capcode" first, so the
        // export page sorts by name.
        EXPECT_EQ(Names(dialog.ExportList()), (QStringList{"Alarm capcode", "Fire \"big\""}));
        // Export stays disabled until at least one filter is checked; Select all checks both and
        // enables it.
        EXPECT_FALSE(dialog.findChild<QPushButton*>("btnExport")->isEnabled());
        dialog.findChild<QCheckBox*>("chkSelectAll")->setChecked(true);
        ASSERT_TRUE(dialog.findChild<QPushButton*>("btnExport")->isEnabled());
        // The name is queued before the click because the click asks the chooser at once.
        chooser.Queue(file);
        Click(dialog, "btnExport");
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_EQ(boxes.Shown()[0].Kind, TBoxKind::Info);
        EXPECT_EQ(boxes.Shown()[0].Text, TFilterFile::ExportSummary(file));
        // The chooser's first request carries the file-type filter that the export offered.
        EXPECT_EQ(chooser.Requests()[0].Filter, "Marlo Filter Files (*.mflt)");
        // Accepting ends the dialog, and leaving the scope destroys it before the remembered path
        // is read.
        dialog.accept();
    }
    // The export path is remembered under Files/ExportFile.
    EXPECT_EQ(TDataAccess::ReadString("Files", "ExportFile", ""), file);

    // The system loses its filters.
    {
        TVelFilters& filters = system->Filters();
        TWriteLock lock(filters);
        // Index 0 is deleted each time because the remaining filters shift down after every
        // delete.
        while (!filters.IsEmpty())
            filters.Delete(filters.Filter(0), false);
    }
    // The database is empty too, so every row that appears after the import was created by it.
    ASSERT_EQ(StoredFilters(), 0);

    boxes.ClearShown();
    TfrmFilterFile dialog(*system, TfrmFilterFile::pgImport);
    chooser.Queue(file);
    Click(dialog, "btnFind");
    // If a box did appear, its text is printed with the failure.
    ASSERT_TRUE(boxes.Shown().empty()) << boxes.Shown().front().Text.toStdString();
    // The import remembers its own file: the default one until a file was imported.
    EXPECT_EQ(chooser.Requests().back().Proposed, AppFolder("InOut") + "MRFilterFile.mflt");
    // The import list uses the same name order as the export page.
    EXPECT_EQ(Names(dialog.ImportList()), (QStringList{"Alarm capcode", "Fire \"big\""}));
    // Import stays disabled until a filter is checked by name below.
    EXPECT_FALSE(dialog.findChild<QPushButton*>("btnImport")->isEnabled());
    dialog.CheckFilter(TfrmFilterFile::pgImport, "Alarm capcode");
    dialog.CheckFilter(TfrmFilterFile::pgImport, "Fire \"big\"");
    // One press imports both checked filters and shows one summary box that lists their names.
    Click(dialog, "btnImport");
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].Text,
              TFilterFile::ImportSummary(file, {"Alarm capcode", "Fire \"big\""}));

    // What the next start reads equals what was exported.
    TVelFilters reloaded(&system->DataAccess());
    reloaded.Load({});
    ASSERT_EQ(reloaded.Count(), 2);
    for (int i = 0; i < originals.Count(); ++i) {
        const TVelFilter& original = *originals.Filter(i);
        // The lookup goes by name because imported filters get new ids.
        const TVelFilter* back =
            static_cast<const TVelFilter*>(reloaded.FindByName(original.Name()));
        ASSERT_NE(back, nullptr) << original.Name().toStdString();
        ExpectSameFilterSettings(original, *back);
        ExpectSameRecipients(original.EmailList(), back->EmailList());
    }
    // Each press adds the filters again, with new ids.
    Click(dialog, "btnImport");
    EXPECT_EQ(system->Filters().Count(), 4);
    EXPECT_EQ(StoredFilters(), 4);
}

TEST_F(FilterFileFormTest, ADamagedFileIsRefusedWithItsMessageAndAddsNothing)
{
    StoreFilters();
    // Each case pairs file content with the start of the error text it must produce.
    struct TCase {
        const char* what;
        QByteArray content;
        QString message;
    } cases[] = {
        {"other root", "<filterlist version=\"1\"/>",
         "File header is corrupted, missing or misplaced"},
        {"no version", "<filters/>", "Incorrect file version"},
        {"filter without popup",
         "<filters version=\"1\"><filter enabled=\"1\"><name>\"x\"</name><type>2</type>"
         "</filter></filters>",
         QStringLiteral("Import filter file \"%1\" is corrupted").arg(file)},
        {"not XML", "<filters version=\"1\"><filter>",
         QStringLiteral("Import filter file \"%1\" is corrupted").arg(file)},
    };
    // Every case must leave the two stored filters untouched and the import list empty.
    for (const TCase& c : cases) {
        // The trace names the failing case in gtest's output.
        SCOPED_TRACE(c.what);
        QFile out(file);
        // Truncate replaces the previous case's content, so each case reads only its own bytes.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(c.content);
        out.close();
        boxes.ClearShown();
        TfrmFilterFile dialog(*system, TfrmFilterFile::pgImport);
        chooser.Queue(file);
        Click(dialog, "btnFind");
        // Exactly one box, and it is an error.
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_EQ(boxes.Shown()[0].Kind, TBoxKind::Error);
        // startsWith is used because the shown text may go on after the expected message.
        EXPECT_TRUE(boxes.Shown()[0].Text.startsWith(c.message))
            << boxes.Shown()[0].Text.toStdString();
        EXPECT_EQ(dialog.ImportList().count(), 0);
        EXPECT_FALSE(dialog.findChild<QPushButton*>("btnImport")->isEnabled());
        // Two filters, both in memory and in the database, means the refused file added nothing.
        EXPECT_EQ(system->Filters().Count(), 2);
        EXPECT_EQ(StoredFilters(), 2);
    }

    // A file of another kind is refused by its name.
    boxes.ClearShown();
    TfrmFilterFile dialog(*system, TfrmFilterFile::pgImport);
    // The .xml name is refused before any content matters; the message quotes only the file name,
    // not the whole path.
    chooser.Queue(THomeFolder::Path() + "/filters.xml");
    Click(dialog, "btnFind");
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].Text, "File \"filters.xml\" is not a \"Filter import\" file");
}

TEST_F(FilterFileFormTest, ExportAsksBeforeReplacingAFile)
{
    StoreFilters();
    {
        QFile out(file);
        // Closing the file at the end of the scope leaves "keep me" on disk before the dialog
        // looks at it.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("keep me");
    }
    TfrmFilterFile dialog(*system, TfrmFilterFile::pgExport);
    dialog.CheckFilter(TfrmFilterFile::pgExport, "Alarm capcode");
    chooser.Queue(file);
    // The No answer is queued before the click, so the replace question gets it.
    boxes.QueueAnswer(TBoxAnswer::No);
    Click(dialog, "btnExport");
    // The only box is the replace question; no export summary follows a No.
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(
        boxes.Shown()[0].Text,
        QStringLiteral("File \"%1\" already exists.\r\nDo you want to replace it?").arg(file));
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    // The file still holds its old bytes, so the No stopped the write.
    EXPECT_EQ(in.readAll(), "keep me");
}

TEST_F(FilterFileFormTest, ViewShowsTheSummaryOfTheSelectedFilter)
{
    StoreFilters();
    TfrmFilterFile dialog(*system, TfrmFilterFile::pgExport);
    dialog.ExportList().setCurrentRow(1); // "Fire "big"" after "Alarm capcode"
    QString title;
    QString text;
    // The zero-delay timer fires inside the summary window's modal loop that the click starts. It
    // reads the title and text, then rejects the window so the click returns. A failing ASSERT
    // here leaves only the lambda.
    QTimer::singleShot(0, [&] {
        QWidget* summary = QApplication::activeModalWidget();
        ASSERT_NE(summary, nullptr);
        title = summary->windowTitle();
        text = summary->findChild<QPlainTextEdit*>()->toPlainText();
        static_cast<QDialog*>(summary)->reject();
    });
    Click(dialog, "btnViewExport");
    EXPECT_EQ(title, "Tarvex - Selected Filter Summary");
    // The summary uses plain \n line breaks between its fields.
    EXPECT_TRUE(text.contains("Filter Name: Fire \"big\"\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("Emails: ")) << text.toStdString();
}

TEST_F(FilterFileFormTest, TheMainWindowOpensEachPage)
{
    // UpdateActions sets the enabled state of the actions before they are triggered.
    window->UpdateActions();
    // Each action is paired with the tab index its dialog must open on.
    for (const auto& [action, page] : {std::pair{"acExportFilters", 0}, {"acImportFilters", 1}}) {
        SCOPED_TRACE(action);
        bool seen = false;
        // The structured binding is copied into an init-capture because a lambda cannot capture it
        // directly.
        QTimer::singleShot(0, [&, page = page] {
            auto* dialog = qobject_cast<TfrmFilterFile*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            seen = true;
            EXPECT_EQ(dialog->findChild<QTabWidget*>("tabs")->currentIndex(), page);
            dialog->reject();
        });
        // Trigger returns only after the modal dialog is rejected, and seen proves that a dialog
        // of this type opened.
        Trigger(action);
        EXPECT_TRUE(seen);
    }
}

// The DISABLED_ prefix makes gtest skip this unless disabled tests are asked for.
TEST_F(FilterFileFormTest, DISABLED_ScreenshotFilterFile)
{
    StoreFilters();
    AddTextFilter("Smoke", "smoke");
    TfrmFilterFile dialog(*system, TfrmFilterFile::pgExport);
    dialog.CheckFilter(TfrmFilterFile::pgExport, "Smoke");
    SaveScreenshot(dialog, "filter-export");
    // The file is written straight through TFilterFile with the first two filters, so the import
    // tab has content without driving the export page.
    TFilterFile().Export(file, {system->Filters().Filter(0), system->Filters().Filter(1)});
    dialog.findChild<QTabWidget*>("tabs")->setCurrentIndex(TfrmFilterFile::pgImport);
    chooser.Queue(file);
    Click(dialog, "btnFind");
    dialog.CheckFilter(TfrmFilterFile::pgImport, "Alarm capcode");
    SaveScreenshot(dialog, "filter-import");
}

} // namespace
