// The search window over the real main window: the toolbar's field and its shortcuts, results
// newest first in the grid's columns with the words found marked and the hits' colours, the
// limits, a refused query, and a page shown in its context.

#include "support/screenshots.h"
#include "ui/searchform.h"
#include "windowtest.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

using namespace tarvex;
using namespace tarvex::test;

namespace {

const TDateTime kDay = VelEncodeDate(2026, 12, 12);

class SearchFormTest : public TWindowTest {
protected:
    void StorePages()
    {
        const char* const texts[] = {
            "FIRE ALARM - 12 NORDRING - ENGINE 3 RESPOND",
            "AMBULANCE REQUIRED AT MAIN ST",
            "TEST PAGE FROM GATEWAY",
            "Grüne Straße 5: smoke detector",
            "FIRE OUT - ENGINE 3 RETURNING",
            "Gas leak at Nordring school",
        };
        int i = 0;
        for (const char* text : texts) {
            TVelMessage page(1 + i % 2, 1234560 + i, 1, 1200, "Pocsag", "",
                             QString::fromUtf8(text));
            page.TimeReceived = kDay + i / 1440.0; // a minute apart
            system->DataAccess().StoreMessage(page);
            ++i;
        }
    }

    TfrmSearch& SearchFor(const QString& text)
    {
        QLineEdit& field = window->SearchField();
        field.setText(text);
        QTest::keyClick(&field, Qt::Key_Return);
        EXPECT_NE(window->SearchWindow(), nullptr);
        return *window->SearchWindow();
    }

    static QString Text(const TMsgGrid& grid, int row) { return grid.MessageTextAt(row); }
};

TEST_F(SearchFormTest, TheToolbarFieldFindsPagesNewestFirstWithTheWordsMarked)
{
    StorePages();
    AddTextFilter("Fire", "FIRE")->SetColour(0, 0x80FFFF);
    EXPECT_EQ(window->Action("acSearch")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));

    TfrmSearch& search = SearchFor("engine fire");
    const TMsgGrid& results = search.Results();
    ASSERT_EQ(results.RowCount(), 2);
    EXPECT_EQ(Text(results, 0), "FIRE OUT - ENGINE 3 RETURNING");
    EXPECT_EQ(Text(results, 1), "FIRE ALARM - 12 NORDRING - ENGINE 3 RESPOND");
    EXPECT_EQ(search.StatusText(), "2 pages found");
    // (kDay is made before main: the date conversion must not depend on the order in which
    // the files' start-up code runs.)
    const int timeColumn = results.ColumnOfTag(8);
    ASSERT_GE(timeColumn, 0);
    EXPECT_TRUE(results.CellText(0, timeColumn).contains("2026"))
        << results.CellText(0, timeColumn).toStdString();
    // Same columns as the main grid; a hit in its filter's colours; the words found marked.
    EXPECT_EQ(results.Fields().Count(), window->Running().Fields().Count());
    const auto colours = results.MessageTextColours(0);
    ASSERT_TRUE(colours.has_value());
    EXPECT_EQ(colours->Background, TColor(0x80FFFF));
    EXPECT_EQ(colours->Ranges, (std::vector<TMatchPosition>{{1, 4}, {12, 6}}));

    EXPECT_EQ(SearchFor("grune strasse").Results().RowCount(), 1);
    EXPECT_EQ(SearchFor("nord* -gas").Results().RowCount(), 1);
}

TEST_F(SearchFormTest, LimitsNarrowTheResultsAndAnUnbalancedQuoteIsExplained)
{
    StorePages();
    TfrmSearch& search = SearchFor("");
    EXPECT_EQ(search.Results().RowCount(), 6);
    search.findChild<QComboBox*>("cmbChannel")->setCurrentIndex(2);
    search.RunSearch();
    EXPECT_EQ(search.Results().RowCount(), 3);
    search.findChild<QLineEdit*>("edtCapcode")->setText("1234561");
    search.RunSearch();
    EXPECT_EQ(search.Results().RowCount(), 1);

    SearchFor("\"fire alarm");
    EXPECT_EQ(search.Results().RowCount(), 0);
    EXPECT_TRUE(search.StatusText().contains("unbalanced quote"));
}

TEST_F(SearchFormTest, ADoubleClickShowsThePageAmongItsNeighbours)
{
    StorePages();
    TfrmSearch& search = SearchFor("test");
    ASSERT_EQ(search.Results().RowCount(), 1);
    search.ShowContext(0);
    const TMsgGrid& context = search.Context();
    ASSERT_EQ(context.RowCount(), 6); // the page, two before it and three after it
    EXPECT_EQ(Text(context, context.CurrentRow()), "TEST PAGE FROM GATEWAY");
    EXPECT_EQ(Text(context, 0), "Gas leak at Nordring school");
    EXPECT_EQ(Text(context, 5), "FIRE ALARM - 12 NORDRING - ENGINE 3 RESPOND");
}

TEST_F(SearchFormTest, SlashInAGridGoesToTheSearchField)
{
    window->ShowAtStart();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->Running().setFocus();
    QTest::keyClick(&window->Running(), Qt::Key_Slash);
    EXPECT_EQ(QApplication::focusWidget(), &window->SearchField());
}

TEST_F(SearchFormTest, DISABLED_ScreenshotSearch)
{
    StorePages();
    AddTextFilter("Fire", "FIRE")->SetColour(0, 0x80FFFF);
    system->DataAccess().UpdateRepeats(1, 3, 0b11);
    window->ShowAtStart();
    TfrmSearch& search = SearchFor("nordring");
    search.resize(1000, 520);
    search.ShowContext(1);
    SaveScreenshot(search, "search");
}

} // namespace
