// The page bound: how a text is cut, how a file line is read with a bound, and how the cuts
// are reported (once per source and minute, with the count).

#include "intake/pagecut.h"

#include <QBuffer>
#include <gtest/gtest.h>
#include <vector>

using namespace tarvex;

namespace {

TEST(PageCut, ATextLongerThanTheBoundIsCutAndMarked)
{
    // Each case runs CutPageText on its text in place. For "one more", MaxPageLength + 1
    // characters keep their first MaxPageLength - mark.size() and get the mark appended, so the
    // result is exactly MaxPageLength long. The ten-million case ends the same way.
    const QString mark = QString::fromLatin1(PageCutMark);
    const QString surrogatePair = QString::fromUtf8("\xF0\x9F\x94\xA5"); // two code units
    struct TCase {
        const char* what;
        QString text;
        bool cut;
        QString expected;
    } cases[] = {
        {"short", "FIRE", false, "FIRE"},
        {"empty", "", false, ""},
        {"at the bound", QString(MaxPageLength, 'a'), false, QString(MaxPageLength, 'a')},
        {"one more", QString(MaxPageLength + 1, 'a'), true,
         QString(MaxPageLength - mark.size(), 'a') + mark},
        {"ten million", QString(10'000'000, 'b'), true,
         QString(MaxPageLength - mark.size(), 'b') + mark},
        // A character of two code units across the cut is dropped whole.
        {"surrogate pair at the cut",
         QString(MaxPageLength - mark.size() - 1, 'c') + surrogatePair + QString(99, 't'), true,
         QString(MaxPageLength - mark.size() - 1, 'c') + mark},
    };
    // The loop takes each case by non-const reference because CutPageText rewrites the text it is
    // given and returns only whether it cut.
    for (TCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CutPageText(c.text), c.cut);
        EXPECT_EQ(c.text, c.expected);
        // In the surrogate case the two code units of the pair sit on both sides of the cut point,
        // so both go and the result ends one unit below the bound.
        EXPECT_LE(c.text.size(), MaxPageLength);
    }
}

// With a bound of 20, the 100 x's come back as 20 x's marked cut. The other 80 are skipped, so the
// next read starts at "two". The 20 z's fill the bound exactly and are not cut.
TEST(PageCut, LinesAreReadWithABoundAndTheRestOfALongLineIsDropped)
{
    // The "\r\n" after "one" yields "one" with no carriage return. The blank line between the z's
    // and the last line must come back as an empty line and not as the end.
    QByteArray data = "one\r\n" + QByteArray(100, 'x') + "\ntwo\n" + QByteArray(25, 'y') + "\n" +
                      QByteArray(20, 'z') + "\n\nlast without end";
    QBuffer device(&data);
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    struct TLine {
        QByteArray text;
        bool cut;
    };
    std::vector<TLine> lines;
    QByteArray line;
    bool cut = false;
    // The call reports false only when nothing is left, so the final line without a newline is
    // still delivered. line and cut are overwritten on each call.
    while (ReadBoundedLine(device, 20, line, cut))
        lines.push_back({line, cut});
    const std::vector<std::pair<QByteArray, bool>> expected = {{"one", false},
                                                               {QByteArray(20, 'x'), true},
                                                               {"two", false},
                                                               {QByteArray(20, 'y'), true},
                                                               {QByteArray(20, 'z'), false},
                                                               {"", false},
                                                               {"last without end", false}};
    // The sizes are asserted first so that the loop below never indexes past either vector.
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].text, expected[i].first) << i;
        EXPECT_EQ(lines[i].cut, expected[i].second) << i;
    }
}

// Clock starts at 1000. The first cut of each source is reported at once with count 1. The next
// 999 demo cuts and the 5 just before the interval ends pile up. The cut at exactly 1000 +
// ReportIntervalMs reports 999 + 5 + 1 = 1005. Flush reports the receiver's 2 pending cuts, and a
// second Flush finds nothing.
TEST(PageCut, CutsAreReportedOncePerSourceAndMinuteWithTheirCount)
{
    std::vector<std::pair<QString, qint64>> reports;
    TPageCut cut([&](const QString& source, qint64 count) { reports.emplace_back(source, count); });
    qint64 now = 1000;
    // The test's clock replaces the real one, so the interval boundary can be hit to the
    // millisecond.
    cut.SetClock([&] { return now; });
    QString longText(MaxPageLength * 2, 'z');
    const auto feed = [&](const QString& source, int pages) {
        for (int i = 0; i < pages; ++i) {
            // Each page is a fresh copy because Cut shortens the text it is given.
            QString text = longText;
            EXPECT_TRUE(cut.Cut(source, text));
        }
    };
    QString shortText = "short";
    EXPECT_FALSE(cut.Cut("demo", shortText));
    EXPECT_TRUE(reports.empty()) << "a page within the bound is no cut";

    feed("demo", 1000);
    feed("receiver", 3);
    now += TPageCut::ReportIntervalMs - 1;
    feed("demo", 5);
    using TReports = std::vector<std::pair<QString, qint64>>;
    EXPECT_EQ(reports, (TReports{{"demo", 1}, {"receiver", 1}})) << "the first cut at once";
    now += 1;
    feed("demo", 1);
    EXPECT_EQ(reports.back(), (std::pair<QString, qint64>{"demo", 1005}));
    cut.Flush();
    EXPECT_EQ(reports.back(), (std::pair<QString, qint64>{"receiver", 2}));
    EXPECT_EQ(reports.size(), 4u);
    cut.Flush();
    EXPECT_EQ(reports.size(), 4u) << "nothing left to report";
}

} // namespace
