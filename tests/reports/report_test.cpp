// Reports over a real database file: the periods, channels and criteria a run keeps, the CSV
// it writes with each delimiter, sorting, the texts and tags, runs that overlap or outlive
// their report, and automatic runs with the file name rule.

#include "core/criteria.h"
#include "core/exceptions.h"
#include "core/messageboxes.h"
#include "filtering/textsearch.h"
#include "intake/message.h"
#include "notify/outmsg.h"
#include "reports/report.h"
#include "reports/reportcsv.h"
#include "store/dataaccess.h"
#include "store/folders.h"
#include "support/testdatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

using namespace tarvex;

namespace {

// Splits CSV text into rows of fields as a spreadsheet would (RFC 4180: quoted fields may hold
// the delimiter, doubled quotes and line breaks).
std::vector<QStringList> ParseCsv(const QString& text, const QString& d)
{
    // Walks the text one character at a time with a quoted flag. Inside quotes, a doubled quote
    // adds one quote and a lone quote closes the field; outside, a quote opens one (even
    // mid-field), the delimiter ends a field, CRLF ends a row, and a lone CR or LF stays in the
    // field. The delimiter is matched as a substring of its own length, so longer delimiters work
    // too. A row is kept only at CRLF, so text after the last CRLF is not returned. Example:
    // a,"b""c"\r\n gives one row, a | b"c.
    std::vector<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (text.mid(i, d.size()) == d) {
            row << field;
            field.clear();
            i += d.size() - 1;
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            row << field;
            rows.push_back(row);
            row.clear();
            field.clear();
            ++i;
        } else {
            field += c;
        }
    }
    return rows;
}

QString ReadText(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty text, which parses to no rows.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Handles events until the condition holds; false after a generous deadline.
bool WaitFor(const std::function<bool()>& condition)
{
    QElapsedTimer timer;
    timer.start();
    // Each pass handles events for up to 20 ms, so callbacks delivered through the event loop can
    // reach the test while it waits. The 30 s limit keeps a run that never ends from hanging the
    // test.
    while (!condition()) {
        if (timer.elapsed() > 30000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

class ReportTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Message boxes go to a recorder, so nothing waits on a user.
        InstallMessageBoxes(&boxes);
        // The clock and the CSV delimiter are read through these lambdas, so a test changes them
        // by assigning now or delimiter.
        reports.SetClock([this] { return now; });
        reports.SetCsvDelimiterSource([this] { return delimiter; });
    }
    // The pointer to boxes is removed before the member itself is destroyed.
    void TearDown() override { InstallMessageBoxes(nullptr); }

    void Store(int channel, const QDateTime& time, const QString& text = "fire at the mill",
               int capcode = 1234567, const QString& protocol = "Pocsag")
    {
        // Every stored message has level 2 and 1200 baud; only channel, time, text, capcode and
        // protocol vary.
        TVelMessage message(channel, capcode, 2, 1200, protocol, "Unit 7", text);
        message.TimeReceived = ToVelDateTime(time);
        db.Data->StoreMessage(message);
    }

    // channels is a bit mask with bit i for channel i+1, so 15 selects channels 1 to 4.
    TVelReport* NewReport(int filterType = ftNone, int channels = 15)
    {
        TVelReport* report = reports.AddNew(reports.NextFreeId());
        report->SetName("Night");
        report->SetFilterType(filterType);
        report->SetChannels(channels);
        return report;
    }

    // Runs by hand and waits for the end.
    void RunAndWait(TVelReport& report)
    {
        bool done = false;
        // The handler is cleared after the wait, so it no longer refers to the local done.
        report.SetOnRunDone([&](TVelReport&) { done = true; });
        report.Run();
        ASSERT_TRUE(WaitFor([&] { return done; }));
        report.SetOnRunDone(nullptr);
    }

    static QStringList Texts(const TVelReport& report)
    {
        QStringList texts;
        for (const auto& message : report.Results())
            texts << message->MsgText;
        return texts;
    }

    // db is declared before reports, whose initialiser uses db.Data. Members are built in
    // declaration order, so swapping the two would hand reports an unset pointer.
    test::TTestDatabase db;
    TVelReports reports{db.Data.get()};
    TRecordingMessageBoxes boxes;
    // now starts at 2024-03-10 12:00, and NewReportDefaults counts its default dates from it.
    QDateTime now{QDate(2024, 3, 10), QTime(12, 0)};
    QString delimiter = ",";
};

QDateTime At(int month, int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2024, month, day), QTime(hour, minute, second));
}

TEST_F(ReportTest, DateCriteriaCoverWholeNamedDays)
{
    // Between keeps the whole of both named days, from 3/1 00:00 to 3/3 23:59:59, and stops at 3/4
    // 00:00. Before and After both use the from date: before means earlier than 3/1 00:00, and
    // after means from 3/2 00:00, once the whole of 3/1 is over.
    struct TCase {
        int byDate;
        QDateTime message;
        bool kept;
    } cases[] = {
        {rdBetween, At(3, 1, 0, 0), true},     {rdBetween, At(2, 29, 23, 59, 59), false},
        {rdBetween, At(3, 3, 23, 59), true},   {rdBetween, At(3, 4, 0, 0, 1), false},
        {rdBetween, At(3, 4, 0, 0), false},    {rdBefore, At(3, 1, 0, 0, 1), false},
        {rdBefore, At(2, 29, 23, 59), true},   {rdAfter, At(3, 1, 18, 0), false},
        {rdAfter, At(3, 2, 0, 0, 1), true},    {rdAfter, At(3, 2, 0, 0), true},
        {rdAllMessages, At(1, 1, 0, 0), true},
    };
    TVelReport* report = NewReport();
    report->SetDates(VelEncodeDate(2024, 3, 1), VelEncodeDate(2024, 3, 3));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.message.toString(Qt::ISODate).toStdString() + " by " +
                     std::to_string(c.byDate));
        // Each case starts from an empty table, so only its own probe can be found.
        db.Data->DeleteAllMessages();
        Store(1, c.message, "probe");
        Store(1, At(6, 1, 12, 0), "far away");
        report->SetMsgByDate(c.byDate);
        RunAndWait(*report);
        EXPECT_EQ(Texts(*report).contains("probe"), c.kept);
    }
}

TEST_F(ReportTest, KeepsOnlyTheChosenChannelsAndCriterion)
{
    // Mask 0b10 selects channel 2 only, so the channel-1 fire is dropped as well as the flood.
    TVelReport* report = NewReport(ftText, 0b10);
    report->SetMsgByDate(rdAllMessages);
    report->SetSearchText("fire");
    report->SetColour(0, 0x123456);
    report->SetColour(1, 0x654321);
    Store(1, At(3, 1, 10, 0), "fire on channel one");
    Store(2, At(3, 1, 11, 0), "fire on channel two");
    Store(2, At(3, 1, 12, 0), "flood on channel two");
    RunAndWait(*report);
    ASSERT_EQ(Texts(*report), QStringList{"fire on channel two"});
    const TVelMessage& hit = *report->Results()[0];
    // Colour 0 goes to the hit's FilterColor and colour 1 to its TextColor.
    EXPECT_EQ(hit.FilterColor, 0x123456);
    EXPECT_EQ(hit.TextColor, 0x654321);
    EXPECT_EQ(hit.MatchPositionCount(), 1);
    EXPECT_TRUE(report->CriteriaText().contains("fire"));
    // The lines are the header lines followed by one line per result.
    EXPECT_EQ(report->Lines().size(), report->HeaderLines().size() + 1);
}

TEST_F(ReportTest, ATextCriterionGivesTheSameRowsWithTheSearchIndexAsWithout)
{
    // Texts where the index's word boundaries and the report's differ (letters beyond ASCII
    // next to a word, punctuation, digits, case) as well as plain ones.
    const char* const texts[] = {
        "FIRE at the mill",    "fire-alarm test", "FIREWORKS display", "Großbrand FIRE",
        "feuerFIREé",          "éFIRE",           "FIRE ALARM 12",     "alarm: fire 12",
        "The fire, the ALARM", "Straße gesperrt", "Stra\u00dfe",       "12 FIRE12 fire 12",
        "smoke only",          "ALARMFIRE",       "fire\talarm",       "",
    };
    int minute = 0;
    for (const char* text : texts) {
        // Channels rotate over 1 to 4, all within the default mask of 15, and each text gets its
        // own minute, so the order is fixed.
        Store(1 + minute % 4, At(3, 1, 10, minute), QString::fromUtf8(text));
        ++minute;
    }
    const struct {
        int searchType;
        const char* words;
        bool caseSensitive, partial;
    } criteria[] = {
        {stAnyWord, "fire", false, false},
        {stAnyWord, "fire", true, false},
        {stAllWords, "fire alarm", false, false},
        {stAnyWord, "smoke,ALARM", false, false},
        {stExactPhrase, "fire alarm", false, false},
        {stExactPhrase, "FIRE, the", false, false},
        {stAnyWord, "12", false, false},
        {stAllWords, "Stra", false, false},
        {stAnyWord, "fire", false, true},
        {stAnyWord, "Straße", false, false},
        {stExactPhrase, "fire\talarm", false, false},
    };
    TVelReport* report = NewReport(ftText);
    report->SetMsgByDate(rdAllMessages);
    for (const auto& c : criteria) {
        SCOPED_TRACE(c.words);
        report->SetSearchType(c.searchType);
        report->SetSearchText(QString::fromUtf8(c.words));
        report->SetFlag(rwCaseSensitive, c.caseSensitive);
        report->SetFlag(rwPartialMatch, c.partial);
        // Each criterion runs once with the index and once without, on the same data. The two
        // lists must match, order included, and must not be empty.
        db.Data->UseSearchIndex(true);
        ASSERT_TRUE(db.Data->SearchIndexReady());
        RunAndWait(*report);
        const QStringList indexed = Texts(*report);
        db.Data->UseSearchIndex(false);
        RunAndWait(*report);
        EXPECT_EQ(indexed, Texts(*report));
        EXPECT_FALSE(indexed.isEmpty());
    }
}

TEST_F(ReportTest, ResultsComeNewestFirstAndSortByAnyField)
{
    TVelReport* report = NewReport();
    // Newest first gives bravo at 9:00, alpha at 8:00, then Charlie at 7:00.
    report->SetMsgByDate(rdAllMessages);
    Store(3, At(3, 1, 9, 0), "bravo", 300, "Flex");
    Store(1, At(3, 1, 7, 0), "Charlie", 100, "Pocsag");
    Store(2, At(3, 1, 8, 0), "alpha", 200, "golay");
    RunAndWait(*report);
    EXPECT_EQ(Texts(*report), (QStringList{"bravo", "alpha", "Charlie"}));

    // The second argument is the direction, 1 ascending and 0 descending, as the capcode sort from
    // 300 down to 100 shows.
    report->SortResults(sfDateTime, 1);
    EXPECT_EQ(Texts(*report), (QStringList{"Charlie", "alpha", "bravo"}));
    report->SortResults(7, 1); // message text, ignoring case
    EXPECT_EQ(Texts(*report), (QStringList{"alpha", "bravo", "Charlie"}));
    report->SortResults(2, 0); // capcode, descending
    EXPECT_EQ(Texts(*report), (QStringList{"bravo", "alpha", "Charlie"}));
    // Flex, golay and Pocsag, ordered without regard to case, give bravo, alpha, Charlie.
    report->SortResults(4, 1); // protocol name ignoring case
    EXPECT_EQ(Texts(*report), (QStringList{"bravo", "alpha", "Charlie"}));
    report->SortResults(9, 1); // no such field: nothing changes
    EXPECT_EQ(Texts(*report), (QStringList{"bravo", "alpha", "Charlie"}));
    // The lines follow the new order.
    EXPECT_TRUE(report->Lines().last().endsWith("\"Charlie\""));

    // The stored sort flags and field take effect on the next run, where field 1 ascending gives
    // Charlie, alpha, bravo.
    report->SetFlag(rwIsSorted, true);
    report->SetFlag(rwSortedAsc, true);
    report->SetSortedOnField(1);
    RunAndWait(*report);
    EXPECT_EQ(Texts(*report), (QStringList{"Charlie", "alpha", "bravo"}));
}

TEST_F(ReportTest, NoFieldBreaksARowWhateverTheDelimiter)
{
    // The text holds quotes, a comma, a semicolon, CRLF, a tab and a slash, so most delimiters
    // tried appear in it. The delimiter "1" appears in both capcodes instead, so number fields
    // must survive it, and "#" appears nowhere.
    const QString nasty = "say \"hi\", then; leave\r\nnext line\tand a / slash";
    for (const QString d : {",", "\t", ";", "/", "#", "1"}) {
        SCOPED_TRACE(d.toStdString());
        delimiter = d;
        db.Data->DeleteAllMessages();
        Store(1, At(3, 1, 10, 0), nasty, 1234567, "Po\"c,sag");
        Store(2, At(3, 1, 11, 0), "plain", 7654321, "Flex");
        TVelReport* report = NewReport();
        report->SetMsgByDate(rdAllMessages);
        RunAndWait(*report);
        const QString path = AppFolder("Reports") + "test.csv";
        report->WriteCsv(path);
        const std::vector<QStringList> rows = ParseCsv(ReadText(path), d);
        ASSERT_GE(rows.size(), 3u);
        // The last three rows are the column names, then the 11:00 plain message, then the 10:00
        // one, because results come newest first.
        const QStringList columns = rows[rows.size() - 3];
        EXPECT_EQ(columns, (QStringList{"Channel No", "Capcode", "Level", "Baud Rate", "Protocol",
                                        "Time Received", "Message"}));
        const QStringList plain = rows[rows.size() - 2];
        ASSERT_EQ(plain.size(), 7);
        EXPECT_EQ(plain[0], "2");
        EXPECT_EQ(plain[1], "7654321");
        // The level shows as N/A for a Flex page.
        EXPECT_EQ(plain[2], "N/A");
        EXPECT_EQ(plain[3], "1200");
        EXPECT_EQ(plain[6], "plain");
        const QStringList odd = rows.back();
        ASSERT_EQ(odd.size(), 7);
        EXPECT_EQ(odd[2], "N/A"); // not a POCSAG page: its protocol is another
        EXPECT_EQ(odd[4], "Po\"c,sag");
        EXPECT_EQ(odd[5], VelDateTimeText(ToVelDateTime(At(3, 1, 10, 0))));
        EXPECT_EQ(odd[6], nasty);
        reports.Remove(report);
    }
}

TEST_F(ReportTest, MessageLineQuotesAsSpecifiedAndDoublesQuotes)
{
    TVelMessage message(2, 42, 1, 512, "Pocsag", "Unit", "a \"quoted\" word");
    message.TimeReceived = ToVelDateTime(At(3, 1, 10, 0));
    const QString time = VelDateTimeText(message.TimeReceived);
    // Numbers and the level letter go out bare, with level 1 shown as B. Protocol, time and text
    // are quoted, with inner quotes doubled.
    EXPECT_EQ(TReportCsv::MessageLine(message, "\t"),
              "2\t42\tB\t512\t\"Pocsag\"\t\"" + time + "\"\t\"a \"\"quoted\"\" word\"");
}

TEST_F(ReportTest, TextsThatASpreadsheetWouldRunAsFormulasAreWrittenAsText)
{
    // Each text starts with a character that a spreadsheet takes as the start of a formula: =, +,
    // -, @, tab or CR.
    const char* hostile[] = {"=HYPERLINK(\"http://x\",\"y\")",
                             "+cmd|' /C calc'!A0",
                             "-2+3+cmd|' /C calc'!A0",
                             "@SUM(1)",
                             "\t=1+1",
                             "\r=1+1"};
    TVelReport* report = NewReport();
    report->SetDates(VelEncodeDate(2024, 3, 1), VelEncodeDate(2024, 3, 1));
    int minute = 0;
    for (const char* text : hostile)
        Store(1, At(3, 1, 10, minute++), text, 1234567, "=Pocsag");
    // A capcode of −5 is written as -5, showing that number fields get no prefix even when they
    // begin with a minus.
    Store(1, At(3, 1, 11, 0), "a plain text", -5); // a number stays a number
    const QString path = AppFolder("Reports") + "hostile.csv";
    RunAndWait(*report);
    report->WriteCsv(path);
    const std::vector<QStringList> rows = ParseCsv(ReadText(path), ",");
    QStringList texts;
    for (const QStringList& row : rows) {
        // Rows of any other size are header lines, and the column-name row is skipped too.
        if (row.size() != 7 || row[0] == "Channel No")
            continue;
        texts << row[6];
        const bool plain = row[6] == "a plain text";
        // The protocol "=Pocsag" gets the same leading apostrophe as the texts.
        EXPECT_EQ(row[4], plain ? "Pocsag" : "'=Pocsag");
        if (plain)
            EXPECT_EQ(row[1], "-5") << "numbers are never changed";
    }
    QStringList expected;
    for (const char* text : hostile)
        expected << QLatin1Char('\'') + QString::fromUtf8(text);
    expected << "a plain text";
    // Both lists are sorted because results come newest first, not in the order they were stored.
    std::sort(texts.begin(), texts.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(texts, expected);
}

TEST_F(ReportTest, TheHeaderKeepsWhatTheUserTypedInItsOwnCellsAndNeverAsAFormula)
{
    const QString hostile[] = {QStringLiteral("=HYPERLINK(\"http://x\",\"y\")"),
                               QStringLiteral("+cmd|' /C calc'!A0"), QStringLiteral("@SUM(1)"),
                               QStringLiteral("-2+3"), QStringLiteral("\t=1+1")};
    for (const QString& typed : hostile) {
        TVelReport* report = NewReport(ftText);
        // The comma in the name forces its cell to be quoted, and the "Report Name: " prefix keeps
        // the cell from starting with a formula character.
        report->SetName(QStringLiteral("Night,") + typed);
        report->SetSearchText(typed + QStringLiteral(",") + typed);
        report->SetDates(VelEncodeDate(2024, 3, 1), VelEncodeDate(2024, 3, 1));
        const QString path = AppFolder("Reports") + "typed.csv";
        RunAndWait(*report);
        report->WriteCsv(path);
        const std::vector<QStringList> rows = ParseCsv(ReadText(path), ",");
        ASSERT_GT(rows.size(), 2u);
        EXPECT_EQ(rows[1], QStringList{QStringLiteral("Report Name: Night,") + typed});
        for (const QStringList& row : rows) {
            for (const QString& cell : row) {
                // No cell anywhere in the file, header and criteria included, may begin with =, +,
                // -, @, tab or CR.
                EXPECT_FALSE(!cell.isEmpty() && QStringLiteral("=+-@\t\r").contains(cell[0]))
                    << typed.toStdString() << ": " << cell.toStdString();
            }
        }
        reports.Remove(report);
    }
}

TEST_F(ReportTest, AnEmptyPeriodWritesNoMessagesAndNoneMatchingWritesTheHeader)
{
    TVelReport* report = NewReport(ftText);
    report->SetSearchText("fire");
    // Only 3/1 is in the period, so the flood on 3/5 falls outside it.
    report->SetDates(VelEncodeDate(2024, 3, 1), VelEncodeDate(2024, 3, 1));
    Store(1, At(3, 1, 10, 0), "fire");
    Store(1, At(3, 5, 10, 0), "flood");
    const QString path = AppFolder("Reports") + "r.csv";
    RunAndWait(*report);
    report->WriteCsv(path);
    EXPECT_TRUE(ReadText(path).endsWith("\"fire\"\r\n"));

    // No message at all falls on 3/20–21, so the file ends with NoMessagesText. Splitting on CRLF
    // leaves an empty last item, hence the check on the second-to-last.
    report->SetDates(VelEncodeDate(2024, 3, 20), VelEncodeDate(2024, 3, 21));
    RunAndWait(*report);
    report->WriteCsv(path);
    const QStringList empty = ReadText(path).split("\r\n");
    EXPECT_EQ(empty[0], "Tarvex - Reports");
    EXPECT_EQ(empty[1], "Report Name: Night");
    EXPECT_EQ(empty.at(empty.size() - 2), TReportCsv::NoMessagesText);
    EXPECT_FALSE(ReadText(path).contains("\"fire\"\r\n"));

    // On 3/5 there is a message but no match, so only the header and the column row are written.
    report->SetDates(VelEncodeDate(2024, 3, 5), VelEncodeDate(2024, 3, 5));
    RunAndWait(*report);
    report->WriteCsv(path);
    const QString headerOnly = ReadText(path);
    EXPECT_TRUE(headerOnly.endsWith("Message\r\n")) << headerOnly.toStdString();
    EXPECT_TRUE(headerOnly.contains("Filter Type: Text Filter"));
    // A criteria row that holds the delimiter is one quoted cell.
    EXPECT_TRUE(headerOnly.contains("Filtering Criteria: \r\n\"   Case insensitive search"))
        << headerOnly.toStdString();
}

TEST_F(ReportTest, TextsAndTags)
{
    TVelReport* report = NewReport(ftCapcode, 0b101);
    // Mask 0b101 reads as channels 1 and 3, and ExpandText ends its result with CRLF.
    EXPECT_EQ(report->ExpandText("Report <Report Name> for <Channels>"),
              "Report Night for 1, 3\r\n");
    report->SetChannels(0);
    EXPECT_EQ(report->ChannelsText(), "None");
    report->EmailList().AddNew("a@example.com");
    report->EmailList().AddNew("b@example.com");
    // Addresses are joined with ", ", and the first report's id is 1.
    EXPECT_EQ(report->ExpandText("<send email to>|<Report Id>"),
              "a@example.com, b@example.com|1\r\n");

    report->SetMsgByDate(rdAllMessages);
    // DateCriteriaText adds the ItemMarker prefix; the expanded tag does not.
    EXPECT_EQ(report->DateCriteriaText(), ItemMarker + "Show all messages");
    report->SetMsgByDate(rdBefore);
    report->SetDates(VelEncodeDate(2024, 3, 1), VelEncodeDate(2024, 3, 3));
    EXPECT_EQ(report->DateCriteriaText(),
              ItemMarker + "Show messages before " + VelDateTimeText(VelEncodeDate(2024, 3, 1)));
    EXPECT_EQ(report->ExpandText("<Date Criteria>"),
              "Show messages before " + VelDateTimeText(VelEncodeDate(2024, 3, 1)) + "\r\n");

    // Times are fractions of a day, so 9/24 is 09:00.
    report->SetAutoSchedule(true, arHourly, 9.0 / 24, 3);
    EXPECT_EQ(report->AutoCriteriaText(),
              ItemMarker + "Run every 3 hours, starting at " + VelTimeText(9.0 / 24));
    // Once automatic, the period is the last interval up to now, whatever the stored dates: 3
    // hours gives 09:00 to 12:00 on 3/10.
    EXPECT_EQ(report->DateCriteriaText(),
              ItemMarker + "Show messages between " +
                  VelDateTimeText(ToVelDateTime(now.addSecs(-3 * 3600))) + " and " +
                  VelDateTimeText(ToVelDateTime(now)));
    report->SetAutoSchedule(true, arDaily, 17.0 / 24, 1);
    EXPECT_EQ(report->AutoCriteriaText(),
              ItemMarker + "Run every 1 day, at " + VelTimeText(17.0 / 24));

    QStringList lines;
    report->Describe(lines);
    // With no sort set, reports sort descending by date/time.
    EXPECT_EQ(lines[0], "Report Id: 1");
    EXPECT_TRUE(lines.contains("Auto Report Enabled: Yes"));
    EXPECT_TRUE(lines.contains("Emails: a@example.com, b@example.com"));
    EXPECT_TRUE(lines.contains("Filter Type: Capcode Filter"));
    EXPECT_TRUE(lines.contains("Sorting Order: Descending"));
    EXPECT_TRUE(lines.contains("Sorting Field: Date/Time"));
}

TEST_F(ReportTest, SavesAndLoadsEveryStoredField)
{
    TVelReport* report = NewReport(ftCombo, 0b1001);
    report->SetMsgByDate(rdAfter);
    report->SetDates(VelEncodeDate(2024, 2, 1), VelEncodeDate(2024, 2, 9));
    report->SetRangeType(1);
    report->SetCapcodeCriteria(5, 100, 200);
    report->SetSearchType(2);
    report->SetSearchText("smoke alarm");
    report->SetLogicOperation(1);
    report->SetFlag(rwCaseSensitive, true);
    report->SetFlag(rwPartialMatch, true);
    report->SetFlag(rwIsSorted, true);
    report->SetFlag(rwSortedAsc, true);
    report->SetSortedOnField(3);
    report->SetColour(0, 0x010203);
    report->SetColour(1, 0x040506);
    report->SetAutoSchedule(true, arHourly, 8.5 / 24, 4);
    // The subject keeps its tag unexpanded through save and load.
    report->EmailList().AddNew("ops@example.com")->SetSubject("Report <Report Name>");
    report->Save();

    // A fresh list over the same database reads back what Save wrote.
    TVelReports loaded(db.Data.get());
    loaded.Load(TProgress());
    ASSERT_EQ(loaded.Count(), 1);
    const TVelReport& copy = *loaded.ReportAt(0);
    EXPECT_EQ(copy.Name(), "Night");
    EXPECT_EQ(copy.MsgByDate(), rdAfter);
    EXPECT_EQ(copy.MsgDateFrom(), VelEncodeDate(2024, 2, 1));
    EXPECT_EQ(copy.MsgDateTo(), VelEncodeDate(2024, 2, 9));
    EXPECT_EQ(copy.FilterType(), ftCombo);
    EXPECT_EQ(copy.Channels(), 0b1001);
    EXPECT_EQ(copy.RangeType(), 1);
    // The three values of SetCapcodeCriteria come back as levels, range start and range end.
    EXPECT_EQ(copy.PocsagLevels(), 5);
    EXPECT_EQ(copy.RangeFrom(), 100);
    EXPECT_EQ(copy.RangeTo(), 200);
    EXPECT_EQ(copy.SearchType(), 2);
    EXPECT_EQ(copy.SearchText(), "smoke alarm");
    EXPECT_EQ(copy.LogicOperation(), 1);
    EXPECT_TRUE(copy.CaseSensitive());
    EXPECT_TRUE(copy.PartialMatch());
    EXPECT_TRUE(copy.IsSorted());
    EXPECT_TRUE(copy.SortedAsc());
    EXPECT_EQ(copy.SortedOnField(), 3);
    EXPECT_EQ(copy.ReportColour(), 0x010203);
    EXPECT_EQ(copy.FontColour(), 0x040506);
    EXPECT_TRUE(copy.AutoEnabled());
    EXPECT_EQ(copy.AutoReportType(), arHourly);
    EXPECT_EQ(copy.AutoInterval(), 4);
    EXPECT_NEAR(copy.AutocreateTime(), 8.5 / 24, 1e-9);
    EXPECT_TRUE(copy.Schedule().IsActive());
    ASSERT_EQ(copy.EmailList().Count(), 1);
    EXPECT_EQ(copy.EmailList().Item(0)->Subject(), "Report <Report Name>");
    // A loaded report starts unmodified.
    EXPECT_FALSE(copy.IsModified());
}

TEST_F(ReportTest, NewReportDefaults)
{
    // Index 4 feeds the report colour and every other index the font colour. Colour(2) must not
    // come from this source.
    reports.SetDefaultColourSource([](int index) { return index == 4 ? 0x111111 : 0x222222; });
    TVelReport* report = reports.AddNew(1);
    EXPECT_EQ(report->MsgByDate(), rdBetween);
    // The default period is the 15 days ending on the clock's date, 2/24 to 3/10.
    EXPECT_EQ(report->MsgDateTo(), VelEncodeDate(2024, 3, 10));
    EXPECT_EQ(report->MsgDateFrom(), VelEncodeDate(2024, 2, 24));
    EXPECT_EQ(report->FilterType(), ftCombo);
    // The default channel mask is 1, channel 1 only.
    EXPECT_EQ(report->Channels(), 1);
    EXPECT_EQ(report->ReportColour(), 0x111111);
    EXPECT_EQ(report->FontColour(), 0x222222);
    EXPECT_EQ(report->SortedOnField(), sfDateTime);
    EXPECT_FALSE(report->Schedule().IsActive());
    EXPECT_EQ(report->Colour(2), 0xFFFFFF);
    EXPECT_FALSE(report->Flag(7));
}

TEST_F(ReportTest, ARunningReportRefusesASecondRunAndIsCancelledWhenDeleted)
{
    db.Data->BeginTransaction();
    // 3000 rows go in one transaction, so the run may still be going when it is checked.
    for (int i = 0; i < 3000; ++i)
        Store(1 + i % 4, At(3, 1, 0, 0).addSecs(i), QStringLiteral("fire %1").arg(i));
    db.Data->Commit();
    TVelReport* report = NewReport(ftText);
    report->SetSearchText("fire");
    report->SetMsgByDate(rdAllMessages);
    bool done = false;
    report->SetOnRunDone([&](TVelReport&) { done = true; });
    report->Run();
    // On a fast machine the run may already have ended, so the second-run check applies only while
    // it is running.
    if (report->IsRunning()) {
        EXPECT_THROW(report->Run(), EVelException);
    }
    // Deleting cancels the run and waits for it; its end reaches no one.
    reports.Remove(report);
    // After removal, no run-done reaches the handler, even once events are processed.
    QCoreApplication::processEvents();
    EXPECT_FALSE(done);

    TVelReport* again = NewReport(ftText);
    again->SetSearchText("fire");
    again->SetMsgByDate(rdAllMessages);
    RunAndWait(*again);
    // A new report over the same rows still runs to the end and finds all 3000.
    EXPECT_EQ(again->Results().size(), 3000u);
}

TEST_F(ReportTest, AnAutomaticRunWritesItsFileByTheNameRule)
{
    now = QDateTime(QDate(2024, 1, 31), QTime(15, 30, 0));
    Store(1, now.addSecs(-3600), "fire within the day");
    Store(1, now.addDays(-2), "fire too old");
    // Filler reports take ids 1 and 2, so this one gets 3, which appears in the file name.
    while (reports.NextFreeId() < 3)
        NewReport();
    TVelReport* report = NewReport(ftText);
    ASSERT_EQ(report->Id(), 3);
    report->SetSearchText("fire");
    // RunAndSend throws until the automatic schedule is set.
    EXPECT_THROW(report->RunAndSend(), EVelException); // not automatic

    QStringList written;
    reports.SetOnFileWritten(
        [&](const TVelReport&, const QString& file, const QString&) { written << file; });
    // Daily with an interval of 1 covers the last 24 hours, so the message from an hour ago is
    // kept and the one from two days ago is not.
    report->SetAutoSchedule(true, arDaily, 17.0 / 24, 1);
    report->RunAndSend();
    report->RunAndSend(); // asked while running: waits for the first run, then runs
    ASSERT_TRUE(WaitFor([&] { return written.size() == 2; }));
    // The name is R, then 240131 and 153000 from the clock, then the id 3. A second file in the
    // same second gets _2.
    const QString expected = AppFolder("Reports") + "R2401311530003.csv";
    EXPECT_EQ(written[0], expected);
    EXPECT_EQ(written[1], AppFolder("Reports") + "R2401311530003_2.csv");
    const QString csv = ReadText(expected);
    EXPECT_TRUE(csv.contains("\"fire within the day\""));
    EXPECT_FALSE(csv.contains("too old"));
    // Without an e-mail sender the files stay.
    EXPECT_TRUE(QFile::exists(written[1]));
    // OutputFiles lists only the latest run's file.
    EXPECT_EQ(report->OutputFiles(), QStringList{written[1]});
}

TEST_F(ReportTest, TheScheduleRunsTheReportWhenDue)
{
    now = QDateTime(QDate(2024, 5, 2), QTime(16, 59, 0));
    QStringList written;
    reports.SetOnFileWritten(
        [&](const TVelReport&, const QString& file, const QString&) { written << file; });
    TVelReport* report = NewReport();
    report->SetAutoSchedule(true, arDaily, 17.0 / 24, 1);
    // At 16:59, the next daily run is at 17:00 the same day.
    EXPECT_EQ(report->Schedule().NextDue(), QDateTime(QDate(2024, 5, 2), QTime(17, 0)));
    // The report is not yet due, so nothing is written.
    report->CheckSchedule();
    QCoreApplication::processEvents();
    EXPECT_TRUE(written.isEmpty());
    // 61 s later the clock reads 17:00:01, past due, which gives the name R240502170001 plus the
    // id 1.
    now = now.addSecs(61);
    report->CheckSchedule();
    ASSERT_TRUE(WaitFor([&] { return written.size() == 1; }));
    EXPECT_TRUE(written[0].endsWith("R2405021700011.csv")) << written[0].toStdString();
    // After the run, the next due time moves on by one day.
    EXPECT_EQ(report->Schedule().NextDue(), QDateTime(QDate(2024, 5, 3), QTime(17, 0)));
    report->SetFlag(rwAutoEnabled, false);
    EXPECT_FALSE(report->Schedule().IsActive());
}

TEST_F(ReportTest, AnAutomaticRunOverADamagedTableSaysSQLitesReason)
{
    now = QDateTime(QDate(2024, 1, 31), QTime(15, 30, 0));
    // 300 rows of over 200 characters each give the table real content to read.
    for (int i = 0; i < 300; ++i)
        Store(1, now.addSecs(-60 - i), "fire " + QString(200, 'p'));
    // The connection is closed, so the raw write lands directly in the file.
    db.Data->Disconnect(); // the file as a crash leaves it: closed, then damaged
    const int root =
        test::RawQuery(db.Path, "SELECT rootpage FROM sqlite_master WHERE name='VelMessages'")[0]
            .toInt();
    {
        QFile file(db.Path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const int pageSize = test::RawQuery(db.Path, "PRAGMA page_size")[0].toInt();
        // SQLite numbers pages from 1, so page n starts at (n−1)·page_size. The write puts 64
        // bytes of 0x7f over the start of the table's root page.
        ASSERT_TRUE(file.seek(qint64(root - 1) * pageSize));
        file.write(QByteArray(64, '\x7f'));
    }
    // Reconnecting must still succeed; the damage only shows once the table is read.
    ASSERT_TRUE(db.Data->Connect());
    QStringList reasons;
    reports.SetOnFileWritten([&](const TVelReport&, const QString& file, const QString& reason) {
        reasons << file + "|" + reason;
    });
    TVelReport* report = NewReport();
    report->SetAutoSchedule(true, arDaily, 17.0 / 24, 1);
    report->RunAndSend();
    ASSERT_TRUE(WaitFor([&] { return reasons.size() == 1; }));
    // The part before "|" is empty, so no file was written. The reason carries SQLite's own
    // message, which calls the file malformed.
    EXPECT_TRUE(reasons[0].startsWith("|")) << "no file";
    EXPECT_TRUE(reasons[0].contains("malformed")) << reasons[0].toStdString();
}

} // namespace
