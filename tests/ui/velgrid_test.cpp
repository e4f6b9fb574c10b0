// The table grids: stored columns and every column operation, rows newest first with their
// colours and match ranges, reloading from the store, the frozen copy, and drawing.

#include "ui/editfieldform.h"
#include "ui/msggrid.h"
#include "ui/objectgrids.h"

#include "core/exceptions.h"
#include "filtering/occurrence.h"
#include "intake/pipelinetest.h"

#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPainter>

using namespace tarvex;
using namespace tarvex::test;

namespace {

// The system is built in SetUp, so each test starts with the store, the filters and the boxes
// ready.
class VelGridTest : public TPipelineTest {
protected:
    void SetUp() override
    {
        TPipelineTest::SetUp();
        MakeSystem();
    }

    // Constructing a TMsgGrid loads the stored columns for the name, and Reload fills the rows
    // from the store. Two grids made with the same name read the same stored columns.
    std::unique_ptr<TMsgGrid> Grid(const QString& name = "Running")
    {
        auto grid = std::make_unique<TMsgGrid>(nullptr, name, *system);
        grid->Reload();
        return grid;
    }

    // The fixed receive time makes the date/time cell predictable. The id defaults to 0 unless one
    // is given.
    static std::unique_ptr<TVelMessage> Message(int capcode, const QString& text, int id = 0)
    {
        auto m = std::make_unique<TVelMessage>(1, capcode, 1, 1200, "POCSAG", "Id", text);
        m->Id = id;
        m->TimeReceived = VelEncodeDateTime(2026, 3, 4, 5, 6, 7);
        return m;
    }

    // The titles are collected in column order, which is what the move and freeze checks compare.
    static QStringList Titles(const TVelGrid& grid)
    {
        QStringList titles;
        for (int i = 0; i < grid.Fields().Count(); ++i)
            titles << grid.Fields().Field(i)->Name();
        return titles;
    }

    QVariantList Column(const QString& sql) { return RawQuery(database->Path, sql); }

    // The message goes straight into the store, bypassing any grid, with the current time instead
    // of the fixed date.
    void Store(int capcode, const QString& text, int channelNo = 1)
    {
        auto m = Message(capcode, text);
        m->ChannelNo = channelNo;
        m->TimeReceived = VelNow();
        system->DataAccess().StoreMessage(*m);
    }
};

TEST_F(VelGridTest, ANewGridNameGetsTheDefaultColumnsStoredAtOnce)
{
    // These three rows belong to another grid and take ids 1, 2 and 4. The new Running grid's
    // first column then gets 3, the gap, which shows that ids are shared across all grids.
    RawQuery(database->Path, "INSERT INTO GridField VALUES(1,'x',1,1,1,0,'Other')");
    RawQuery(database->Path, "INSERT INTO GridField VALUES(2,'y',1,1,1,0,'Other')");
    RawQuery(database->Path, "INSERT INTO GridField VALUES(4,'z',1,1,1,0,'Other')");
    auto grid = Grid();
    EXPECT_EQ(Titles(*grid), (QStringList{"Id", "Channel", "Capcode", "Date/Time", "Filter",
                                          "Message Text", "Repeats"}));
    EXPECT_EQ(grid->Fields().Field(0)->Id(), 3) << "ids are unique over every grid";
    EXPECT_EQ(Column("SELECT FieldPosition FROM GridField WHERE OwnerGrid='Running' ORDER BY "
                     "FieldPosition"),
              (QVariantList{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(Column("SELECT COUNT(*) FROM MsgGrid WHERE GridName='Running'").first().toInt(), 1);
    // An empty grid name is refused with EVelIncompleteObject.
    EXPECT_THROW(TMsgGrid(nullptr, "", *system), EVelIncompleteObject);
}

TEST_F(VelGridTest, RowsGoOnTopAndTheOldestLeavesBeyondMaxRows)
{
    auto grid = Grid();
    // With a limit of 3 and five adds, each add goes to row 0 and the oldest rows drop. Pages 5, 4
    // and 3 remain and page 5 is current. SetMaxRows(0) lifts the limit, so the next add makes 4
    // rows.
    grid->SetMaxRows(3);
    for (int i = 1; i <= 5; ++i)
        grid->AddRow(*Message(i, QStringLiteral("page %1").arg(i), i));
    ASSERT_EQ(grid->RowCount(), 3);
    EXPECT_EQ(grid->MessageTextAt(0), "page 5");
    EXPECT_EQ(grid->MessageTextAt(2), "page 3");
    EXPECT_EQ(grid->CurrentRow(), 0);
    grid->SetMaxRows(0);
    grid->AddRow(*Message(6, "page 6", 6));
    EXPECT_EQ(grid->RowCount(), 4);
}

TEST_F(VelGridTest, CellTextsFollowTheTags)
{
    auto hit = Message(1234567, "Hello");
    hit->Id = 42;
    hit->Filtered = true;
    hit->FilterType = ftText;
    hit->FilterName = "Words";
    hit->FilterId = 3;
    const struct {
        int tag;
        QString text;
    } cases[] = {{0, "42"},     {1, "1"},     {2, "1234567"}, {3, "B"},
                 {4, "POCSAG"}, {5, "1200"},  {6, "Id"},      {7, "Hello"},
                 {9, ""},       {10, "True"}, {11, "3"},      {12, "Text Filter"},
                 {13, "Words"}, {15, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(TMsgGrid::MessageCellText(c.tag, *hit), c.text) << c.tag;
    EXPECT_EQ(TMsgGrid::MessageCellText(8, *hit), VelDateTimeText(hit->TimeReceived));
}

TEST_F(VelGridTest, ColumnOperationsAreStoredAtOnce)
{
    auto grid = Grid();
    const int capcode = grid->ColumnOfTag(2);

    // Hidden: width 0 on screen, the stored width kept, resizes of others do not touch it.
    grid->SetColumnVisible(capcode, false);
    EXPECT_TRUE(grid->isColumnHidden(capcode));
    grid->setColumnWidth(grid->ColumnOfTag(7), 333);
    grid->SetColumnVisible(capcode, true);
    EXPECT_EQ(grid->columnWidth(capcode), 80);
    EXPECT_EQ(Column("SELECT FieldWidth FROM GridField WHERE FieldTitle='Message Text'").first(),
              333);

    // Moved: positions renumbered and stored, the cells move with their column.
    grid->AddRow(*Message(99, "moving", 7));
    // Moving the text column to 0 renumbers the stored positions, and the cell moves with the
    // column. A newly built grid reads the same order back.
    grid->MoveColumn(grid->ColumnOfTag(7), 0);
    EXPECT_EQ(Titles(*grid).first(), "Message Text");
    EXPECT_EQ(grid->CellText(0, 0), "moving");
    auto reopened = Grid();
    EXPECT_EQ(Titles(*reopened), Titles(*grid));

    // Renamed: a title another column has (in any letter case) is refused.
    grid->RenameColumn("Filter", "Filter Type");
    EXPECT_EQ(grid->Fields().Field(grid->ColumnOfTag(12))->Name(), "Filter Type");
    // "CAPCODE" equals the Capcode title apart from case, so the rename is refused and the old
    // title stays. An empty title throws.
    grid->RenameColumn("Filter Type", "CAPCODE");
    EXPECT_EQ(grid->Fields().Field(grid->ColumnOfTag(12))->Name(), "Filter Type");
    EXPECT_THROW(grid->RenameColumn("Filter Type", ""), EVelIncompleteObject);

    // Added: the smallest free tag, width 100, last place.
    const int added = grid->AddColumn("Level");
    EXPECT_EQ(added, 7);
    EXPECT_EQ(grid->TagOfColumn(added), 3);
    EXPECT_EQ(grid->Fields().Field(added)->FieldWidth(), 100);
    EXPECT_EQ(grid->Fields().Field(added)->FieldPosition(), 8);

    // Deleted: the id column never, another after Yes, positions 1..n again.
    grid->DeleteColumn(grid->IdColumn());
    EXPECT_EQ(boxes.Shown().back().Text, "Cannot delete colum with ID field");
    boxes.QueueAnswer(TBoxAnswer::Yes);
    grid->DeleteColumn(grid->ColumnOfTag(1));
    EXPECT_EQ(grid->ColumnOfTag(1), -1);
    EXPECT_EQ(Column("SELECT FieldPosition FROM GridField WHERE OwnerGrid='Running' ORDER BY "
                     "FieldPosition"),
              (QVariantList{1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(VelGridTest, ANewColumnIsRefusedWhenEveryTagIsShown)
{
    auto grid = Grid();
    int tag;
    // Columns are added until FirstFreeTag returns a negative value, meaning every tag is shown.
    // One more add then returns -1 and explains why in a box.
    while ((tag = grid->Fields().FirstFreeTag()) >= 0)
        grid->AddColumn(QStringLiteral("Tag %1").arg(tag));
    EXPECT_EQ(grid->Fields().Count(), 20); // the message's 19 fields and its repeats
    EXPECT_EQ(grid->AddColumn("One more"), -1);
    EXPECT_EQ(boxes.Shown().back().Text, "All available message fields are already displayed.");
}

TEST_F(VelGridTest, ReloadMatchesStoredMessagesWithoutCountingTraffic)
{
    // The text filter counts occurrences, which lets the test show that Reload records no hits.
    // Channel 3 shows filtered messages only, and its message does not match, so only two rows
    // load, newest ("quiet") first.
    TVelFilter* words = AddTextFilter("Fire", "fire");
    words->SetOccurrence(true);
    words->OccurrenceSettings().SetCount(2);
    Store(100, "the fire alarm");
    Store(101, "quiet", 2);
    Store(102, "only hits here", 3);
    Channel(3).SetSwitch(csShowFilteredOnly, true);

    auto grid = Grid();
    grid->Reload();
    ASSERT_EQ(grid->RowCount(), 2);
    EXPECT_EQ(grid->MessageTextAt(0), "quiet");
    EXPECT_EQ(grid->MessageTextAt(1), "the fire alarm");
    const auto colours = grid->MessageTextColours(1);
    ASSERT_TRUE(colours.has_value());
    ASSERT_EQ(colours->Ranges.size(), 1u);
    // "fire" starts at the fifth character of "the fire alarm" and is 4 long. That gives {5, 4},
    // so the ranges are 1-based.
    EXPECT_EQ(colours->Ranges[0], (TMatchPosition{5, 4}));
    EXPECT_EQ(colours->Background, words->FilterColor());
    EXPECT_TRUE(words->HitTimes().empty()) << "old messages are not new traffic";
}

TEST_F(VelGridTest, AFrozenCopyTakesTheColumnsLookAndRowsOfItsSourceAndStoresNothing)
{
    auto running = Grid("Running");
    auto paused = Grid("Paused");
    // Every question is answered Yes. Running loses Channel and gets word wrap, while Paused gains
    // a Level column that the freeze must drop. The stored field count is taken before freezing.
    boxes.SetDefaultAnswer(TBoxAnswer::Yes);
    running->DeleteColumn(running->ColumnOfTag(1));
    running->SetWordWrap(true);
    paused->AddColumn("Level");
    auto hit = Message(5, "fire here", 9);
    hit->Filtered = true;
    hit->FilterColor = 0x00FF00;
    hit->FilterType = ftText;
    hit->AddMatchPosition(1, 4);
    running->AddRow(*hit);
    const int storedFields =
        RawQuery(database->Path, "SELECT COUNT(*) FROM GridField").first().toInt();

    // The copy takes Running's columns tag for tag, its word wrap, and its rows with their filter
    // text, match ranges and background.
    paused->FreezeCopyOf(*running);
    ASSERT_EQ(paused->Fields().Count(), running->Fields().Count());
    for (int c = 0; c < running->Fields().Count(); ++c)
        EXPECT_EQ(paused->TagOfColumn(c), running->TagOfColumn(c)) << c;
    EXPECT_TRUE(paused->WordWrap());
    ASSERT_EQ(paused->RowCount(), 1);
    EXPECT_EQ(paused->MessageTextAt(0), "fire here");
    EXPECT_EQ(paused->CellText(0, paused->ColumnOfTag(12)), "Text Filter");
    EXPECT_EQ(paused->ColumnOfTag(1), -1) << "not shown by Running";
    EXPECT_EQ(paused->MessageTextColours(0)->Ranges.size(), 1u);
    EXPECT_EQ(paused->Model().Row(0).Background, 0x00FF00);

    // A change to the copy never reaches the stored columns.
    paused->SetColumnVisible(0, false);
    paused->MoveColumn(0, 1);
    paused->SaveAppearance();
    EXPECT_EQ(RawQuery(database->Path, "SELECT COUNT(*) FROM GridField").first().toInt(),
              storedFields);
    EXPECT_EQ(RawQuery(database->Path,
                       "SELECT COUNT(*) FROM GridField WHERE OwnerGrid='Running' AND "
                       "FieldVisible=0")
                  .first()
                  .toInt(),
              0);
}

TEST_F(VelGridTest, MatchedWordsAreDrawnYellowOnNavy)
{
    QImage image(400, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    QFont font("Arial");
    font.setPointSize(10);
    const QString text = "The fire alarm";
    {
        QPainter painter(&image);
        // The match {5, 4} marks "fire". The scan row y below sits half a line under the 4 passed
        // here, inside the text line.
        TGridDelegate::DrawText(painter, QRect(0, 0, 400, 40), font, Qt::black, text,
                                {TMatchPosition{5, 4}}, false, 4, false);
    }
    const QFontMetrics metrics(font, &image);
    // The highlight should start after the width of "The " and be as wide as "fire". The
    // tolerances of 2 and 3 pixels allow for rendering.
    const int left = metrics.horizontalAdvance(text.left(4));
    const int width = metrics.horizontalAdvance("fire");
    const int y = 4 + metrics.height() / 2;
    const QColor navy(0, 0, 0x80);
    int firstNavy = -1;
    int lastNavy = -1;
    for (int x = 0; x < image.width(); ++x) {
        if (image.pixelColor(x, y) == navy) {
            lastNavy = x;
            if (firstNavy < 0)
                firstNavy = x;
        }
    }
    EXPECT_NEAR(firstNavy, left, 2) << "the highlight starts after \"The \"";
    EXPECT_NEAR(lastNavy + 1 - firstNavy, width, 3) << "and is as wide as the word";
    bool yellow = false;
    // The x >= 0 test ends the loop at once when no navy pixel was found and firstNavy is still
    // -1.
    for (int x = firstNavy; x <= lastNavy && x >= 0; ++x) {
        for (int yy = 0; yy < image.height(); ++yy) {
            const QColor c = image.pixelColor(x, yy); // anti-aliased edges blend into navy
            yellow = yellow || (c.red() > 200 && c.green() > 200 && c.blue() < 100);
        }
    }
    EXPECT_TRUE(yellow) << "the word itself in yellow";

    QImage plain(400, 40, QImage::Format_RGB32);
    plain.fill(Qt::white);
    {
        QPainter painter(&plain);
        // The last argument set to true draws grid colours only. A range past the end of the text
        // is included as well, and no navy pixel may appear on the scan row.
        TGridDelegate::DrawText(painter, QRect(0, 0, 400, 40), font, Qt::black, text,
                                {TMatchPosition{5, 4}, TMatchPosition{90, 3}}, false, 4, true);
    }
    bool anyNavy = false;
    for (int x = 0; x < plain.width(); ++x)
        anyNavy = anyNavy || plain.pixelColor(x, y) == navy;
    EXPECT_FALSE(anyNavy) << "grid colours only: no highlight";
}

TEST_F(VelGridTest, RowHeightIsTheTextHeightAndTheMargins)
{
    auto grid = Grid();
    grid->SetVerticalMargin(4);
    // The row height is the font height plus the margin twice, so a margin of 4 adds 8.
    EXPECT_EQ(grid->LineHeight(), QFontMetrics(grid->GridFont()).height() + 8);
    grid->AddRow(*Message(1, "x", 1));
    EXPECT_EQ(grid->rowHeight(0), grid->LineHeight());
}

TEST_F(VelGridTest, ObjectGridsShowTheirListsInOrder)
{
    AddTextFilter("Fire", "fire");
    AddCapcodeFilter("Boss", 1234);
    // Filters appear in the order they were added. Flag columns show text such as "  Yes" with its
    // leading spaces, and ObjectAtRow returns the list's own object.
    TFilterGrid filters(nullptr, &system->DataAccess());
    filters.SetList(&system->Filters());
    filters.Reload();
    ASSERT_EQ(filters.RowCount(), 2);
    EXPECT_EQ(filters.CellText(0, 1), "Fire");
    EXPECT_EQ(filters.CellText(1, 1), "Boss");
    EXPECT_EQ(filters.CellText(0, filters.ColumnOfTag(3)), "  Yes");
    EXPECT_EQ(filters.ObjectAtRow(1), system->Filters().Filter(1));
    EXPECT_EQ(filters.TagName(10), "Occurrences");

    TAlarmGrid alarms(nullptr, &system->DataAccess());
    alarms.SetList(&Channel(2).Alarms());
    alarms.Reload();
    ASSERT_EQ(alarms.RowCount(), 1);
    EXPECT_EQ(alarms.CellText(0, alarms.ColumnOfTag(4)), "  No");
    EXPECT_EQ(alarms.TagName(6), "Sound Type");
}

TEST_F(VelGridTest, ReportRowsAsCsvQuoteTheMessageText)
{
    TReportWindowGrid grid(nullptr, &system->DataAccess());
    grid.Reload();
    auto m = Message(12, "Hello, \"world\"", 12);
    grid.AddRow(*m);
    const QString row = grid.RowAsCsv(0, ",");
    // Id and capcode are both 12. The text is quoted with its inner quotes doubled: Hello, "world"
    // becomes "Hello, ""world""".
    EXPECT_TRUE(row.startsWith("12,12,B,")) << row.toStdString();
    EXPECT_TRUE(row.contains(",\"Hello, \"\"world\"\"\",")) << row.toStdString();
    // The C++ literal is a\\\b\\c, and every backslash is removed, leaving "abc".
    EXPECT_EQ(TReportGrid::PlainCriteria("a\\\\\\b\\\\c"), "abc");
}

TEST_F(VelGridTest, TheGridEditorSavesFieldAndGridChanges)
{
    QWidget owner;
    auto grid = Grid();
    // Without an owner the editor throws EVelNoObject. The title includes the grid name passed in.
    EXPECT_THROW(TfrmEditField(nullptr, {grid.get()}), EVelNoObject);
    TfrmEditField editor(&owner, {grid.get()}, "Running");
    EXPECT_EQ(editor.windowTitle(), "Tarvex - Edit Grid - Running");
    editor.SelectField(1);
    auto* width = editor.findChild<QLineEdit*>("edtWidth");
    // A cleared width marks the field pending, and saving it stores 64.
    width->clear();
    EXPECT_TRUE(editor.FieldPending());
    editor.Save();
    EXPECT_EQ(grid->Fields().Field(1)->FieldWidth(), 64) << "an empty width saves 64";

    editor.SelectField(2);
    // A 40-character title is cut to 30. "id" clashes with the "Id" column regardless of case and
    // is refused.
    editor.ChangeTitle(QString(40, QLatin1Char('T')));
    EXPECT_EQ(grid->Fields().Field(2)->Name(), QString(30, QLatin1Char('T')));
    editor.ChangeTitle("id");
    EXPECT_EQ(boxes.Shown().back().Text, "Field with the title \"id\" already exists");

    editor.findChild<QCheckBox*>("chkWordWrap")->setChecked(true);
    EXPECT_TRUE(editor.GridPending());
    editor.Save();
    EXPECT_TRUE(grid->WordWrap());
    EXPECT_EQ(Column("SELECT WordWrap FROM MsgGrid WHERE GridName='Running'").first().toInt(), 1);

    // The id field cannot be deleted. Moving field 0 to 1 puts Id at index 1.
    editor.SelectField(0);
    editor.DeleteField();
    EXPECT_EQ(boxes.Shown().back().Text, "Cannot delete colum with ID field");
    editor.SelectField(0);
    editor.MoveField(1);
    EXPECT_EQ(grid->Fields().Field(1)->Name(), "Id");
}

} // namespace
