// The filter editor over the real window and system: a filter made in it catches, shows, pops
// up and mails a page; bad input is refused with its reason and leaves the database alone;
// leaving with unsaved changes asks; the main window's "New Capcode Filter" keeps or drops its
// filter; a change of kind keeps the filter's id and recipients.

#include "filtering/editmsg.h"
#include "filtering/popalert.h"
#include "notify/emailsettings.h"
#include "support/dialogs.h"
#include "support/screenshots.h"
#include "support/smtpserver.h"
#include "ui/alertpopup.h"
#include "ui/colourbutton.h"
#include "ui/filtereditor.h"
#include "ui/formattestform.h"
#include "ui/objectgrids.h"
#include "ui/popuppanel.h"
#include "ui/recipientspanel.h"
#include "ui/windowtest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

namespace tarvex::test {
namespace {

// This fixture runs over the real main window and system. Open builds the editor on the system's
// filter list and data access, starting on the given filter or on none, and shows it so visibility
// checks mean something.
class FilterEditorTest : public TWindowTest {
protected:
    std::unique_ptr<TfrmEditFilter> Open(TVelFilter* start = nullptr)
    {
        auto editor = std::make_unique<TfrmEditFilter>(window.get(), system->Filters(),
                                                       &system->DataAccess(), start);
        editor->show();
        return editor;
    }
    // The box is cleared and then typed through QTest::keyClicks, so the edit's validator filters
    // each key, as in "12a3" becoming "123".
    static void Type(QWidget& editor, const char* field, const QString& text)
    {
        auto* edit = Child<QLineEdit>(editor, field);
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    // This presses a standard button of the editor's button box, which runs the same handlers a
    // user's click would.
    static void Click(QWidget& editor, QDialogButtonBox::StandardButton which)
    {
        Child<QDialogButtonBox>(editor, "buttons")->button(which)->click();
    }
    // A stored capcode filter "Gate" on capcode 1234.
    TVelFilter* StoredGate()
    {
        TVelFilter* filter = AddCapcodeFilter("Gate", 1234);
        TWriteLock lock(system->Filters());
        // The filter is saved while holding a write lock on the filter list.
        filter->Save();
        return filter;
    }
    // Every stored row of the filter tables, as text, to see that nothing changed.
    QStringList StoredFilterRows()
    {
        // Each query joins a row's columns into one string, so comparing two lists shows whether
        // any row in the four tables was added, removed or changed.
        QStringList rows;
        for (const char* sql :
             {"SELECT FilterId || FilterName || FilterType || Enabled || Channels FROM Filter",
              "SELECT FilterId || RangeType || RangeFrom || RangeTo FROM CapcodeFilter",
              "SELECT FilterId || SearchText FROM TextFilter",
              "SELECT OwnerId || VelEmail FROM EmailFilter"}) {
            for (const QVariant& row : RawQuery(database->Path, QString::fromLatin1(sql)))
                rows << row.toString();
        }
        return rows;
    }
};

class FilterEditorMailTest : public FilterEditorTest {
protected:
    // E-mail settings pointing at the local SMTP server's port are stored, so any mail a filter
    // sends arrives in server.Messages().
    void Configure() override { TestServerEmailSettings(server.Port()).Save(); }

    TSmtpTestServer server;
};

// The whole path is exercised: a text filter built in the editor and applied, then a fed page that
// matches it. The page must be coloured in the running list, open one popup, and be mailed.
TEST_F(FilterEditorMailTest, ATextFilterMadeInTheEditorShowsPopsUpAndMailsItsHits)
{
    auto editor = Open();
    // btnNew makes the first filter, which takes id 1.
    Child<QPushButton>(*editor, "btnNew")->click();
    TVelFilter* made = editor->Filter();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Id(), 1);
    Type(*editor, "edtName", "Fire");
    // cmbType's index is the filter kind minus one, so ftText - 1 selects the text kind.
    Child<QComboBox>(*editor, "cmbType")->setCurrentIndex(ftText - 1);
    Child<QCheckBox>(*editor, "chkFilterOn")->click();
    Type(*editor, "edtSearchText", "fire");
    Child<TColourButton>(*editor, "btnFilterColour")->SetColour(0x00FFFF);
    Child<TColourButton>(*editor, "btnTextColour")->SetColour(0x800000);

    auto* popup = Child<TPopupPanel>(*editor, "popupPanel");
    Child<QCheckBox>(*popup, "chkEnabled")->click();
    Child<QPlainTextEdit>(*popup, "txtFormat")->setPlainText("<Filter Name>: <Message Text>");

    Child<QCheckBox>(*editor, "chkEmail")->click();
    auto* mail = Child<TRecipientsPanel>(*editor, "emailPanel");
    ASSERT_TRUE(mail->AddRecipient("ops@test.example"));
    Type(*mail, "edtSubject", "Hit <Filter Name>");
    // keyClicks does not clear the format box first, so the mail body is checked below with
    // contains rather than equality.
    QTest::keyClicks(Child<QPlainTextEdit>(*mail, "txtFormat"), "Ch <Channel No>: <Message Text>");
    Click(*editor, QDialogButtonBox::Apply);
    // A valid Apply shows no box; if one does appear, its text is printed.
    ASSERT_TRUE(boxes.Shown().empty()) << boxes.Shown().front().Text.toStdString();
    EXPECT_FALSE(editor->HasChanges());
    TVelFilter* filter = editor->Filter();
    EXPECT_EQ(filter->FilterType(), ftText);
    EXPECT_EQ(filter->Id(), 1) << "the change of kind keeps the id";
    EXPECT_TRUE(filter->Enabled());
    EXPECT_EQ(filter->SearchText(), "fire");
    EXPECT_EQ(filter->Channels(), 15);
    EXPECT_TRUE(filter->PopAlert().Enabled());
    EXPECT_EQ(filter->EmailList().GetAddressesText(), "ops@test.example");
    EXPECT_EQ(editor->Grid().CellText(0, 1), "Fire");
    // The editor is closed before feeding, so only the running system handles the page.
    editor.reset();

    StartFed();
    FeedAndWait(3, 4242, "big fire at the mill");
    const std::optional<TGridColor> colours = window->Running().MessageTextColours(0);
    ASSERT_TRUE(colours.has_value());
    EXPECT_EQ(colours->Background, 0x00FFFF);
    EXPECT_EQ(colours->FontColour, 0x800000);
    EXPECT_EQ(colours->Ranges, (std::vector<TMatchPosition>{{5, 4}}));

    std::vector<TfrmAlertPopup*> popups;
    // The alert popup is looked up among the visible top-level widgets, and exactly one must
    // appear for the one matching page.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* shown = qobject_cast<TfrmAlertPopup*>(widget); shown && shown->isVisible())
            popups.push_back(shown);
    }
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0]->Caption(), "Tarvex - Filter 1");
    EXPECT_EQ(popups[0]->findChild<QTextEdit*>()->toPlainText(), "Fire: big fire at the mill");

    // The mail arrives asynchronously. PumpUntil runs the event loop until the server holds one
    // message, or until 30000 ms have passed.
    ASSERT_TRUE(PumpUntil([&] { return server.MessageCount() == 1; }, 30000));
    const QJsonObject message = server.Messages().front();
    EXPECT_EQ(message.value("to").toArray().first().toString(), "ops@test.example");
    EXPECT_EQ(message.value("subject").toString(), "Hit Fire");
    EXPECT_TRUE(message.value("body").toString().contains("Ch 3: big fire at the mill"))
        << message.value("body").toString().toStdString();
}

// Each case makes one bad edit to the stored "Gate" and presses Apply. An error box with the
// case's text must appear, while the stored rows and the in-memory "Gate" stay as they were.
TEST_F(FilterEditorTest, BadInputIsRefusedWithItsReasonAndNothingIsStored)
{
    struct TCase {
        const char* What;
        std::function<void(TfrmEditFilter&)> Edit;
        QString Error;
    } const cases[] = {
        {"name too long", [](TfrmEditFilter& e) { Type(e, "edtName", QString(51, 'n')); },
         "The filter name cannot be longer than 50 characters"},
        {"empty name", [](TfrmEditFilter& e) { Type(e, "edtName", ""); },
         "The filter name cannot be empty"},
        {"name of another filter in other case",
         [](TfrmEditFilter& e) { Type(e, "edtName", "FIRE calls"); },
         "A filter named \"Fire Calls\" exists already: filter names must differ, ignoring case"},
        {"range upside down",
         [](TfrmEditFilter& e) {
             Child<QComboBox>(e, "cmbRangeType")->setCurrentIndex(rtRange);
             Type(e, "edtFrom", "900");
             Type(e, "edtTo", "100");
         },
         "The capcode range from 900 to 100 ends before it starts"},
        {"capcode beyond 32 bits", [](TfrmEditFilter& e) { Type(e, "edtFrom", "3000000000"); },
         "The capcode must be a number from 0 to 2147483647"},
        {"text filter without words",
         [](TfrmEditFilter& e) { Child<QComboBox>(e, "cmbType")->setCurrentIndex(ftText - 1); },
         "The search text cannot be empty: it would never match"},
        {"e-mail address without @",
         [](TfrmEditFilter& e) {
             Child<TRecipientsPanel>(e, "emailPanel")->AddRecipient("ops.test.example");
         },
         "\"ops.test.example\" is not properly formated email address"},
    };
    TVelFilter* gate = StoredGate();
    {
        // "Fire Calls" is stored so that the name "FIRE calls" clashes with it when case is
        // ignored.
        TVelFilter* other = AddCapcodeFilter("Fire Calls", 99);
        TWriteLock lock(system->Filters());
        other->Save();
    }
    // The snapshot is taken after both filters are stored, and every case is compared against it.
    const QStringList before = StoredFilterRows();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // Each case opens a fresh editor on "Gate", so edits from one case never carry into the
        // next.
        auto editor = Open(gate);
        boxes.ClearShown();
        c.Edit(*editor);
        Click(*editor, QDialogButtonBox::Apply);
        ASSERT_FALSE(boxes.Shown().empty());
        EXPECT_EQ(boxes.Shown().front().Kind, TBoxKind::Error);
        EXPECT_EQ(boxes.Shown().front().Text, c.Error);
        EXPECT_EQ(StoredFilterRows(), before);
        EXPECT_EQ(gate->Name(), "Gate");
        EXPECT_EQ(gate->FilterType(), ftCapcode);
        EXPECT_EQ(gate->RangeFrom(), 1234);
        // The question only comes when there are unsaved changes, so an answer is queued only then
        // and none is left waiting for the next case.
        if (editor->HasChanges())
            boxes.QueueAnswer(TBoxAnswer::No); // leave without saving
        editor->reject();
    }
    // Digits only reach the capcode boxes.
    auto editor = Open(gate);
    Type(*editor, "edtFrom", "12a3");
    EXPECT_EQ(Child<QLineEdit>(*editor, "edtFrom")->text(), "123");
}

// Cancel with an edited name asks about the filter by its stored name, "Gate". Cancel keeps the
// editor open, No closes it without storing, and Yes stores "Gate two".
TEST_F(FilterEditorTest, LeavingWithUnsavedChangesAsksAndFollowsTheAnswer)
{
    struct TCase {
        TBoxAnswer Answer;
        bool Closed;
        const char* StoredName;
    } const cases[] = {{TBoxAnswer::Cancel, false, "Gate"},
                       {TBoxAnswer::No, true, "Gate"},
                       {TBoxAnswer::Yes, true, "Gate two"}};
    TVelFilter* gate = StoredGate();
    for (const TCase& c : cases) {
        auto editor = Open(gate);
        Type(*editor, "edtName", "Gate two");
        boxes.ClearShown();
        boxes.QueueAnswer(c.Answer);
        Click(*editor, QDialogButtonBox::Cancel);
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_EQ(boxes.Shown()[0].Kind, TBoxKind::Confirm);
        EXPECT_EQ(boxes.Shown()[0].Text, "Do you want to save the changes to filter \"Gate\"?");
        EXPECT_EQ(editor->isVisible(), !c.Closed);
        // Only one filter row exists, so value(0) is its stored name.
        EXPECT_EQ(RawQuery(database->Path, "SELECT FilterName FROM Filter").value(0).toString(),
                  c.StoredName);
    }
    // Without changes nothing is asked.
    auto editor = Open(gate);
    boxes.ClearShown();
    Click(*editor, QDialogButtonBox::Cancel);
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_FALSE(editor->isVisible());
}

// ShowFilter returns false when the answer is Cancel, and the editor keeps "Gate" with the typed
// text. After No it switches to "Yard", and the in-memory "Gate" keeps its old name.
TEST_F(FilterEditorTest, SwitchingToAnotherFilterAsksFirst)
{
    TVelFilter* gate = StoredGate();
    TVelFilter* yard = AddCapcodeFilter("Yard", 99);
    {
        TWriteLock lock(system->Filters());
        yard->Save();
    }
    auto editor = Open(gate);
    Type(*editor, "edtName", "Gate two");
    boxes.QueueAnswer(TBoxAnswer::Cancel);
    EXPECT_FALSE(editor->ShowFilter(yard));
    EXPECT_EQ(editor->Filter(), gate);
    EXPECT_EQ(Child<QLineEdit>(*editor, "edtName")->text(), "Gate two");
    boxes.QueueAnswer(TBoxAnswer::No);
    EXPECT_TRUE(editor->ShowFilter(yard));
    EXPECT_EQ(Child<QLineEdit>(*editor, "edtName")->text(), "Yard");
    EXPECT_EQ(gate->Name(), "Gate");
}

// After ids 1 and 2 are stored and id 1 is deleted, a new filter takes 1, the lowest free id.
// Delete then asks: No removes nothing, and Yes removes the row, after which the editor shows the
// filter with id 2.
TEST_F(FilterEditorTest, NewTakesTheNextFreeIdAndDeleteAsksFirst)
{
    AddCapcodeFilter("One", 1);
    AddCapcodeFilter("Two", 2);
    {
        TWriteLock lock(system->Filters());
        system->Filters().Filter(0)->Save();
        system->Filters().Filter(1)->Save();
        system->Filters().Delete(system->Filters().FindById(1), false);
    }
    auto editor = Open();
    // The new filter is stored at once, so the grid holds two rows: "Two" and the new one.
    ASSERT_TRUE(editor->NewFilter());
    EXPECT_EQ(editor->Filter()->Id(), 1);
    EXPECT_EQ(editor->Filter()->FilterType(), ftCapcode);
    EXPECT_FALSE(editor->Filter()->IsNew()) << "a new filter is stored at once";
    EXPECT_EQ(editor->Grid().RowCount(), 2);

    boxes.ClearShown();
    boxes.QueueAnswer(TBoxAnswer::No);
    Child<QPushButton>(*editor, "btnDelete")->click();
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].Kind, TBoxKind::Delete);
    EXPECT_EQ(boxes.Shown()[0].Text,
              "Filter \"Filter 1\" will be removed permanently.\r\nDelete anyway?");
    EXPECT_EQ(system->Filters().Count(), 2);
    boxes.QueueAnswer(TBoxAnswer::Yes);
    Child<QPushButton>(*editor, "btnDelete")->click();
    EXPECT_EQ(system->Filters().Count(), 1);
    EXPECT_EQ(RawQuery(database->Path, "SELECT FilterId FROM Filter"), (QVariantList{2}));
    EXPECT_EQ(editor->Filter()->Id(), 2);
}

// Switching a stored capcode filter to the combo kind keeps id 1, range 1234 and its recipient
// with its format, and the colour buttons take the combo defaults. In storage the CapcodeFilter
// row is replaced by a ComboFilter row, and the kind is stored as 3.
TEST_F(FilterEditorTest, AChangeOfKindKeepsIdAndRecipientsAndTakesTheNewKindsDefaultColours)
{
    TVelFilter* gate = StoredGate();
    {
        TWriteLock lock(system->Filters());
        gate->EmailList().AddNew("ops@test.example")->SetFormatStr("<Capcode>");
        gate->Save();
    }
    auto editor = Open(gate);
    // As with cmbType elsewhere, the index is the kind minus one; cmbRangeType and cmbLogic take
    // their values directly.
    Child<QComboBox>(*editor, "cmbType")->setCurrentIndex(ftCombo - 1);
    EXPECT_EQ(Child<TColourButton>(*editor, "btnFilterColour")->Colour(), 0x80FF80);
    EXPECT_EQ(Child<TColourButton>(*editor, "btnTextColour")->Colour(), 0x0000FF);
    Type(*editor, "edtSearchText", "gate open");
    Child<QComboBox>(*editor, "cmbLogic")->setCurrentIndex(loOr);
    ASSERT_TRUE(editor->ApplyChanges());

    TVelFilter* combo = system->Filters().FindFilter(1);
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->FilterType(), ftCombo);
    EXPECT_EQ(combo->RangeFrom(), 1234);
    EXPECT_EQ(combo->LogicOperation(), loOr);
    EXPECT_EQ(combo->FilterColor(), 0x80FF80);
    EXPECT_EQ(RawQuery(database->Path, "SELECT FilterType FROM Filter"), (QVariantList{3}));
    EXPECT_EQ(RawQuery(database->Path, "SELECT SearchText FROM ComboFilter"),
              (QVariantList{"gate open"}));
    EXPECT_TRUE(RawQuery(database->Path, "SELECT * FROM CapcodeFilter").isEmpty());
    EXPECT_EQ(RawQuery(database->Path, "SELECT VelEmail || FormatStr FROM EmailFilter"),
              (QVariantList{"ops@test.example<Capcode>"}));
    EXPECT_FALSE(editor->HasChanges());
}

// The message editing and traffic settings are applied and then read back both from the database
// and by running the stored edit on a sample text.
TEST_F(FilterEditorTest, MessageEditingAndTrafficMonitorAreStoredWithTheFilter)
{
    auto editor = Open(StoredGate());
    Child<QCheckBox>(*editor, "chkParse")->click();
    Child<QRadioButton>(*editor, "rbOther")->click();
    Type(*editor, "edtOtherChar", ";");
    Type(*editor, "edtUseParts", "3 1");
    Type(*editor, "edtConcat", "-");
    Child<QCheckBox>(*editor, "chkReplace")->click();
    Type(*editor, "edtReplaceWhat", "fire");
    Type(*editor, "edtReplaceWith", "FIRE");
    Child<QCheckBox>(*editor, "chkDelete")->click();
    Child<QSpinBox>(*editor, "spnDeleteCount")->setValue(2);
    Child<QComboBox>(*editor, "cmbDeletePos")->setCurrentIndex(dpLast);

    Child<QCheckBox>(*editor, "chkOccurrence")->click();
    Child<QSpinBox>(*editor, "spnOccCount")->setValue(3);
    Child<QSpinBox>(*editor, "spnOccHours")->setValue(1);
    auto* minutes = Child<QSpinBox>(*editor, "spnOccMinutes");
    minutes->setValue(59);
    // Stepping minutes past 59 carries one into the hours, giving 2:00, and stepping down from
    // 2:00 gives back 1:59.
    minutes->stepUp(); // past 59 carries into the hours
    EXPECT_EQ(Child<QSpinBox>(*editor, "spnOccHours")->value(), 2);
    EXPECT_EQ(minutes->value(), 0);
    minutes->stepDown();
    EXPECT_EQ(Child<QSpinBox>(*editor, "spnOccHours")->value(), 1);
    EXPECT_EQ(minutes->value(), 59);
    Child<QCheckBox>(*editor, "chkOccEmail")->click();
    Type(*editor, "edtOccSubject", "Busy <Filter Name>");
    ASSERT_TRUE(editor->ApplyChanges());
    ASSERT_TRUE(boxes.Shown().empty()) << boxes.Shown().front().Text.toStdString();

    // The row reads as follows: the three enabled flags 1 1 1, then ParseChar 59 (the code of
    // ";"), UseParts stored as "3, 1", ConcatStr "-", the replace pair fire/FIRE, DeleteNoOfChar
    // 2, and DeletePos 1 for dpLast.
    EXPECT_EQ(RawQuery(database->Path,
                       "SELECT ParseEnabled || ModifyEnabled || DeleteEnabled || ParseChar || '|' "
                       "|| UseParts || '|' || ConcatStr || ReplaceWhat || ReplaceWith || "
                       "DeleteNoOfChar || DeletePos FROM FilterMsgEdit"),
              (QVariantList{"11159|3, 1|-fireFIRE21"}));
    // 7140 is the interval of 1 h 59 min in seconds (119 × 60). It is followed by count 3, e-mail
    // on, paging off, and the subject.
    EXPECT_EQ(RawQuery(database->Path, "SELECT OccurrenceInterval || '|' || OccurrenceCount || "
                                       "EmailEnabled || PageEnabled || EmailSubject FROM "
                                       "VelOccurrence"),
              (QVariantList{"7140|310Busy <Filter Name>"}));
    EXPECT_EQ(RawQuery(database->Path, "SELECT Occurrence FROM Filter"), (QVariantList{1}));
    // Splitting "fire x;b;c" on ";" gives "fire x", "b" and "c". Parts 3 and 1 joined by "-" give
    // "c-fire x", and the replace plus the deletion of the last two characters leave "c-FIRE".
    EXPECT_EQ(system->Filters().Filter(0)->EditMsg().Apply("fire x;b;c"), "c-FIRE");
    EXPECT_FALSE(editor->HasChanges());
}

TEST_F(FilterEditorTest, ViewShowsTheSummaryOfTheFilter)
{
    auto editor = Open(StoredGate());
    // View opens the summary as a child of the editor, so findChildren finds it there.
    Child<QPushButton>(*editor, "btnView")->click();
    const QList<TfrmFormatTest*> shown = editor->findChildren<TfrmFormatTest*>();
    ASSERT_EQ(shown.size(), 1);
    TfrmFormatTest* summary = shown.front();
    EXPECT_EQ(summary->windowTitle(), "Tarvex - Selected Filter Summary");
    const QStringList lines = summary->Text().split('\n');
    EXPECT_EQ(lines.value(0), "Filter Id: 1");
    EXPECT_EQ(lines.value(1), "Filter Name: Gate");
    EXPECT_TRUE(lines.contains("- Capcode single  1234 / Pocsag levels (None)"))
        << summary->Text().toStdString();
}

// Runs the command; the editor it opens modally is handed to `use` once it is up.
template <class F> void WithModalEditor(F use)
{
    // The command that opens the editor blocks in its modal loop, so a 10 ms timer keeps polling
    // inside that loop. Once the editor is the active modal widget, the timer stops and deletes
    // itself, so `use` runs exactly once.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, use] {
        auto* editor = qobject_cast<TfrmEditFilter*>(QApplication::activeModalWidget());
        if (!editor)
            return;
        poll->stop();
        poll->deleteLater();
        use(*editor);
    });
    poll->start(10);
}

// "New Capcode Filter" asks first, then opens the editor modally on a filter for the selected
// row's capcode. The filter survives only when the editor stores it.
TEST_F(FilterEditorTest, NewCapcodeFilterKeepsTheFilterOnlyWhenTheEditorStoresIt)
{
    StartFed();
    FeedAndWait(2, 1234, "capcode to filter");
    window->Running().SelectRow(0);

    // Dropped: the editor is left without saving.
    boxes.QueueAnswer(TBoxAnswer::Yes); // create a filter?
    WithModalEditor([this](TfrmEditFilter& editor) {
        EXPECT_EQ(editor.Filter()->RangeFrom(), 1234);
        // This answer is queued from inside the editor, for the question that reject is about to
        // ask.
        boxes.QueueAnswer(TBoxAnswer::No); // save the changes?
        editor.reject();
    });
    // Trigger returns only after the modal editor has closed, so the counts after it show the
    // final outcome.
    Trigger("acNewCapcodeFilter");
    EXPECT_EQ(system->Filters().Count(), 0);
    EXPECT_TRUE(RawQuery(database->Path, "SELECT * FROM Filter").isEmpty());

    // Kept: OK stores it.
    boxes.QueueAnswer(TBoxAnswer::Yes);
    WithModalEditor([](TfrmEditFilter& editor) {
        Type(editor, "edtName", "Unit 1234");
        Click(editor, QDialogButtonBox::Ok);
    });
    Trigger("acNewCapcodeFilter");
    ASSERT_EQ(system->Filters().Count(), 1);
    EXPECT_EQ(RawQuery(database->Path, "SELECT FilterName || RangeFrom FROM Filter JOIN "
                                       "CapcodeFilter USING (FilterId)"),
              (QVariantList{"Unit 12341234"}));

    // "Set Filter..." opens the same editor on the first filter.
    WithModalEditor([](TfrmEditFilter& editor) {
        EXPECT_EQ(editor.Filter()->Name(), "Unit 1234");
        editor.reject();
    });
    // No answer is queued here, because this action asks nothing before opening the editor.
    Trigger("acSetFilter");
}

TEST_F(FilterEditorTest, DISABLED_ScreenshotFilterEditor)
{
    TVelFilter* fire = AddTextFilter("Fire", "fire, smoke");
    AddCapcodeFilter("Gate", 1234)->SetColour(0, 0xFFC080);
    {
        TWriteLock lock(system->Filters());
        fire->EmailList()
            .AddNew("ops@test.example")
            ->SetFormatStr("Ch <Channel No>: <Message Text>");
        system->Filters().SaveAll();
    }
    auto editor = Open(fire);
    auto* pages = Child<QTabWidget>(*editor, "tabPages");
    const char* names[] = {"filter-editor-general", "filter-editor-criteria",
                           "filter-editor-editing", "filter-editor-traffic",
                           "filter-editor-popup",   "filter-editor-email"};
    // The six tabs are saved in tab order, each under its own name.
    for (int i = 0; i < 6; ++i) {
        pages->setCurrentIndex(i);
        SaveScreenshot(*editor, QString::fromLatin1(names[i]));
    }
}

TEST_F(FilterEditorTest, DISABLED_ScreenshotFormatTest)
{
    TVelFilter* fire = AddTextFilter("Fire", "fire");
    TSampleHit hit(*fire, "Email");
    QStringList lines;
    // A sample hit on "Fire" expands the format into preview lines, which are shown in the same
    // format-test window the editors use.
    Expand("Ch <Channel No> at <Date/Time>\r\n<Message Text>\r\nCriteria: <Filter Criteria>", hit,
           lines);
    TfrmFormatTest preview(window.get(), FormatTestCaption(okFilter, omkEmail), lines, "Hit Fire",
                           true);
    SaveScreenshot(preview, "format-test");
}

} // namespace
} // namespace tarvex::test
