/*
 * Tests TPopAlert, the popup settings of an owner whose default title depends on its kind, and
 * TPopupPlacer, which cascades popup positions across the screen. The checks cover defaults,
 * change marking, format validation, copying and reset, and where the cascade wraps.
 */
#include "filtering/popalert.h"
#include "filtering/popupplacer.h"

#include <gtest/gtest.h>

using namespace tarvex;

TEST(PopAlert, DefaultsAndCaption)
{
    // Kind 1 titles read "Filter <id>", and kind 5 titles read "Alarm <id>". Dim reads -1 for an
    // unknown index.
    TPopAlert popup(3, 1);
    EXPECT_TRUE(popup.IsNew());
    EXPECT_FALSE(popup.Enabled());
    EXPECT_EQ(popup.Title(), "Filter 3");
    EXPECT_EQ(popup.GetCaption(), "Tarvex - Filter 3");
    EXPECT_EQ(popup.Width(), 245);
    EXPECT_EQ(popup.Height(), 161);
    EXPECT_EQ(popup.Colour(), 0xFFFF80);
    EXPECT_EQ(popup.FontColour(), 0x0000FF);
    EXPECT_EQ(popup.FormatStr(), "Test");
    EXPECT_EQ(popup.GetUsageBits(), 1);
    EXPECT_EQ(popup.Dim(9), -1);
    EXPECT_EQ(TPopAlert(12, 5).Title(), "Alarm 12");
}

TEST(PopAlert, SettersMarkOnlyRealChanges)
{
    TPopAlert popup(1, 1);
    popup.SetFlags(false, false);
    popup.SetFontName("ARIAL");
    popup.SetDim(TPopAlert::pdWidth, 245);
    popup.SetUsageBits(3);
    EXPECT_FALSE(popup.IsModified());
    EXPECT_TRUE(popup.Usage(1));

    // An empty title falls back to the default title without marking a change.
    popup.SetTitle("");
    EXPECT_EQ(popup.Title(), "Filter 1");
    EXPECT_FALSE(popup.IsModified());
    popup.SetTitle("Filter 1");
    EXPECT_TRUE(popup.IsModified()) << "a non-empty title always counts as a change";
}

TEST(PopAlert, FormatStringNeedsBalancedBracketsAndKeepsCaseChanges)
{
    TPopAlert popup(1, 1);
    popup.SetFlags(false, false);
    // A '<' with no closing '>' is rejected, so the old text stays and nothing is marked.
    popup.SetFormatStr("<Capcode");
    EXPECT_EQ(popup.FormatStr(), "Test");
    EXPECT_FALSE(popup.IsModified());
    popup.SetFormatStr("<Capcode>");
    EXPECT_EQ(popup.FormatStr(), "<Capcode>");
    popup.SetFlags(false, false);
    popup.SetFormatStr("<CAPCODE>");
    EXPECT_EQ(popup.FormatStr(), "<CAPCODE>") << "a change of letter case alone is kept";
    EXPECT_TRUE(popup.IsModified());
}

TEST(PopAlert, CopyAndReset)
{
    TPopAlert source(1, 5);
    source.SetEnabled(true);
    source.SetTitle("Tower down");
    source.SetDim(TPopAlert::pdTimeout, 5);
    source.SetFontStyleBits(fsBold | fsItalic);
    source.SetUsage(1, true);
    source.Lines = {"line"};
    TPopAlert copy(9, 1);
    // CopyFrom takes the kind (5) from the source but keeps the copy's own id 9. The usage bits
    // become 3: the default bit 0 plus bit 1.
    copy.CopyFrom(source);
    EXPECT_EQ(copy.OwnerId(), 9);
    EXPECT_EQ(copy.OwnerKind(), 5);
    EXPECT_TRUE(copy.Enabled());
    EXPECT_EQ(copy.Title(), "Tower down");
    EXPECT_EQ(copy.Timeout(), 5);
    EXPECT_EQ(copy.FontStyleBits(), fsBold | fsItalic);
    EXPECT_EQ(copy.Lines, QStringList({"line"}));
    EXPECT_EQ(copy.GetUsageBits(), 3);

    // Reset rebuilds the default title from id and kind, giving "Alarm 9".
    copy.Reset();
    EXPECT_TRUE(copy.Lines.isEmpty());
    EXPECT_EQ(copy.Timeout(), 0);
    EXPECT_EQ(copy.Title(), "Alarm 9");
    EXPECT_TRUE(copy.Enabled()) << "Reset keeps the switch";
    EXPECT_TRUE(copy.Usage(1));
}

TEST(PopupPlacer, CascadesAndStartsOver)
{
    TPopupPlacer placer;
    const QSize popup(245, 161);
    const QSize screen(1024, 768);
    // Each popup is placed 30 px right and down from the one before; closing all of them restarts
    // at (30, 60).
    EXPECT_EQ(placer.Place(popup, screen), QPoint(30, 60));
    EXPECT_EQ(placer.Place(popup, screen), QPoint(60, 90));
    EXPECT_EQ(placer.Place(popup, screen), QPoint(90, 120));
    for (int i = 0; i < 3; ++i)
        placer.Closed();
    EXPECT_EQ(placer.Place(popup, screen), QPoint(30, 60));

    // 60 + 30k + 161 > 768 first when k = 19: the twentieth goes back to the start.
    TPopupPlacer tall;
    QPoint last;
    for (int i = 0; i < 19; ++i)
        last = tall.Place(popup, screen);
    // The 19th popup (k = 18) is at x = 30 + 30*18 = 570 and y = 600, with 600 + 161 = 761 ≤ 768.
    // The 20th would overflow, so it wraps, yet the open count still includes it.
    EXPECT_EQ(last, QPoint(570, 600));
    EXPECT_EQ(tall.Place(popup, screen), QPoint(30, 60));
    EXPECT_EQ(tall.OpenCount(), 20);
}
