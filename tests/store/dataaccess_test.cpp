// The configuration tables: new database, round trips, parts that go with their owner, keys,
// connection failures and transactions.

#include "core/exceptions.h"
#include "core/textutils.h"
#include "store/dataaccess.h"
#include "store/folders.h"
#include "support/immutablefile.h"
#include "support/testdatabase.h"
#include "support/teststore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <unistd.h>

using namespace tarvex;
using tarvex::test::RawQuery;
using tarvex::test::TReadOnlyFile;
using tarvex::test::TTestDatabase;
using tarvex::test::TTestEngine;
using tarvex::test::TTestStore;

namespace {

// Fixture for cases that need the embedded file itself: database owns the file and its data access
// object, and db is the object the cases talk to.
class DataAccess : public testing::Test {
public:
    // Declared before db on purpose: members are built in declaration order, so db can bind to
    // *database.Data only because database is already constructed; swapping the two lines would
    // bind through an object that does not exist yet.
    TTestDatabase database;
    // A reference, not a copy, so every call goes to the object that database owns and its
    // connection; it lives exactly as long as the fixture.
    TDataAccess& db = *database.Data;

    // An existing file for the path columns, which load as defaults when the file is gone.
    static QString ExistingFile(const QString& name)
    {
        // The returned path is the one that will be stored in a path column and must still exist
        // when that row is loaded back.
        const QString path = AppFolder(QStringLiteral("Files")) + name;
        // mkpath creates the folder and any missing parents and succeeds if they already exist;
        // the file below could not be created without it.
        QDir().mkpath(AppFolder(QStringLiteral("Files")));
        QFile file(path);
        // Opening for writing creates an empty file, or empties an existing one; only its
        // existence matters, and the file closes when the QFile goes out of scope.
        file.open(QIODevice::WriteOnly);
        return path;
    }

    int Count(const QString& table)
    {
        // Asks the file at database.Path directly, past TDataAccess, so the count shows what
        // really reached the table; the first value of the result is the single COUNT(*) cell.
        return RawQuery(database.Path, QStringLiteral("SELECT COUNT(*) FROM %1;").arg(table))
            .value(0)
            .toInt();
    }
};

// The same cases on the embedded file and on a PostgreSQL server.
class DataAccessOnBothEngines : public tarvex::test::TStoreTest {
protected:
    // The helper files live in the application folder whichever engine holds the rows, so the same
    // path checks apply on both.
    static QString ExistingFile(const QString& name) { return DataAccess::ExistingFile(name); }
    // Counts through the store helper, so the number comes from the engine under test rather than
    // from a SQLite file.
    int Count(const QString& table) { return store.Count(table); }
};

// Every TEST_P below runs once per engine, and EngineName gives each instance its name in the test
// output.
INSTANTIATE_TEST_SUITE_P(Engines, DataAccessOnBothEngines,
                         testing::Values(TTestEngine::SQLite, TTestEngine::PostgreSQL),
                         tarvex::test::EngineName);

// Insert, load, update, load: each load must give back exactly what was written.
template <class TRow, class TInsert, class TUpdate, class TLoad>
void ExpectRoundTrip(const TRow& blank, const TRow& first, const TRow& second, TInsert insert,
                     TUpdate update, TLoad load)
{
    // load fills a copy of blank, which carries only the key fields, so a column that load forgets
    // to set keeps blank's value and the comparison fails unless first happens to hold that same
    // value.
    insert(first);
    TRow loaded = blank;
    // ASSERT inside a helper returns only from the helper, not from the calling test, which then
    // goes on with its next step.
    ASSERT_TRUE(load(loaded));
    EXPECT_TRUE(loaded == first) << "after insert";
    // second carries first's key, so update must change the row that insert wrote rather than add
    // another.
    update(second);
    // Reset before the second load so nothing left from the first load can hide a column that
    // update or load skips.
    loaded = blank;
    ASSERT_TRUE(load(loaded));
    EXPECT_TRUE(loaded == second) << "after update";
}

// Checks the rows that a new database is seeded with: one administrator, channels 1 to 4 and, for
// each channel, one alarm and one indicator row.
TEST_P(DataAccessOnBothEngines, NewDatabaseHoldsTheAdministratorAndFourChannels)
{
    TMemberRow admin;
    admin.LoginId = "Admin";
    ASSERT_TRUE(db.LoadMember(admin));
    // The seeded password is held in the format that starts with this prefix, not as the plain
    // password.
    EXPECT_TRUE(admin.Passwd.startsWith("pbkdf2-sha256$250000$")) << admin.Passwd.toStdString();
    EXPECT_EQ(admin.Permission, 4095);

    QStringList keys;
    // ChannelKeys replaces the list with the channel numbers as text, in the order shown.
    db.ChannelKeys(keys);
    EXPECT_EQ(keys, QStringList({"1", "2", "3", "4"}));
    for (int n = 1; n <= 4; ++n) {
        // SCOPED_TRACE adds n to every failure message raised inside this iteration, so a failure
        // names its channel.
        SCOPED_TRACE(n);
        TChannelRow channel;
        channel.ChannelNo = n;
        ASSERT_TRUE(db.LoadChannel(channel));
        EXPECT_EQ(channel.ChannelName, QStringLiteral("Channel %1").arg(n));
        EXPECT_EQ(channel.Standard, "Pocsag");
        EXPECT_TRUE(channel.IsOn && channel.CapFilterOn && channel.TextFilterOn &&
                    channel.ComboFilterOn);
        EXPECT_FALSE(channel.ShowFilteredOnly || channel.AlarmOn);

        // keys is reused: AlarmKeys replaces its content with the alarms of channel n, and the
        // seed gives each channel one alarm whose id equals the channel number.
        db.AlarmKeys(n, keys);
        ASSERT_EQ(keys, QStringList({QString::number(n)}));
        TAlarmRow alarm;
        alarm.AlarmId = n;
        ASSERT_TRUE(db.LoadAlarm(alarm));
        EXPECT_EQ(alarm.ChannelNo, n);
        EXPECT_FALSE(alarm.AlarmEnabled);
        EXPECT_EQ(alarm.AlarmInterval, 60);
        EXPECT_EQ(alarm.AlarmName, QStringLiteral("Alarm %1").arg(n));
        // The seed row stores an empty sound path, which is why it comes back as the default.
        EXPECT_EQ(alarm.WawFile, DefaultAlertSoundPath()) << "the empty path loads as default";

        TAlarmDisplayRow display;
        display.ChannelNo = n;
        // The indicator row is keyed by channel number, not by alarm id.
        ASSERT_TRUE(db.LoadAlarmDisplay(display));
        EXPECT_EQ(display.RepeatInterval, 200);
        EXPECT_EQ(display.ImageOn, DefaultAlarmOnImagePath());
        EXPECT_EQ(display.ImageOff, DefaultAlarmOffImagePath());
    }
    // Ids 1 to 4 are taken by the seeded alarms, so the smallest free id is 5.
    EXPECT_EQ(db.NextAlarmId(), 5);
}

// Creating a database on a path that already holds a file must fail and leave both that file and
// its folder as they were.
TEST_F(DataAccess, CreateDatabaseNeverTouchesAnExistingFile)
{
    // The immediately invoked lambda captures the file's bytes before the call, so the comparison
    // after it proves not a single byte changed.
    const QByteArray before = [&] {
        QFile file(database.Path);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();
    QString error;
    EXPECT_FALSE(TDataAccess::CreateDatabase(database.Path, &error));
    // The error text must name the path so the user can see which file was refused.
    EXPECT_TRUE(error.contains(database.Path)) << error.toStdString();

    QFile file(database.Path);
    file.open(QIODevice::ReadOnly);
    EXPECT_EQ(file.readAll(), before);
    // filter matches by substring, so any leftover named after the database with a further suffix,
    // such as velDb.db.something, is counted; the database file itself has no dot after its name
    // and is not.
    EXPECT_EQ(
        QDir(QFileInfo(database.Path).path()).entryList(QDir::Files).filter("velDb.db.").size(), 0)
        << "no building file is left behind";
}

// A folder and file name with spaces, '#', '%20', '?' and non-ASCII letters, characters that mean
// something in a URI, must still create, connect and report back the exact path.
TEST_F(DataAccess, CreateAndConnectWorkInAFolderWithAwkwardCharacters)
{
    const QString path = AppFolder(QStringLiteral("a b#c%20?d äöü")) + QStringLiteral("x y.db");
    QString error;
    ASSERT_TRUE(TDataAccess::CreateDatabase(path, &error)) << error.toStdString();
    TDataAccess other(path);
    ASSERT_TRUE(other.Connect());
    // The data source must be the path exactly as given, with no escaping of the awkward
    // characters.
    EXPECT_EQ(other.GetDataSource(), path);
    QStringList keys;
    other.MemberKeys(keys);
    EXPECT_EQ(keys, QStringList{"Admin"});
}

TEST_P(DataAccessOnBothEngines, FilterAndItsPartsRoundTrip)
{
    // The sound column loads as the default when its file is missing, so the round trip needs a
    // file that exists or the comparison would fail on that column alone.
    const QString sound = ExistingFile("alarm.wav");
    // The quotes in the name check that text reaches the database with its quotes intact.
    TFilterRow filter{7,    "Fire 'brigade'", 2,        true, 5,    true, false,
                      true, 0x123456,         0x654321, true, true, sound};
    TFilterRow changed{7, "Renamed", 2, false, 15, false, true, false, 1, 2, false, false, sound};
    TFilterRow blank;
    blank.FilterId = 7;
    // Both full rows use type 2 as well, so blank agrees with them on a column that load leaves
    // alone.
    blank.FilterType = 2; // fixed by the filter's class, not read back
    ExpectRoundTrip(
        blank, filter, changed, [&](const auto& r) { db.InsertFilter(r); },
        [&](const auto& r) { db.UpdateFilter(r); }, [&](auto& r) { return db.LoadFilter(r); });
    QStringList keys;
    db.FilterKeys(keys);
    // Filter keys come back as id and type joined by '='.
    EXPECT_EQ(keys, QStringList{"7=2"});

    // The int minimum and maximum as range bounds check that neither end is truncated or clamped
    // on the way through.
    TFilterCriteriaRow criteria{
        7, 2,    1,    std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 0b1010,
        2, true, true, "smoke, fire; \"alarm\""};
    TFilterCriteriaRow criteria2{7, 1, 3, -5, 5, 0, 1, false, false, ""};
    TFilterCriteriaRow key;
    // Only FilterId is the key; the lambdas below build their rows from it.
    key.FilterId = 7;
    // Each criteria table keeps only its own columns.
    auto capcodeOnly = [&](TFilterCriteriaRow r) {
        TFilterCriteriaRow out = key;
        out.RangeType = r.RangeType;
        out.RangeFrom = r.RangeFrom;
        out.RangeTo = r.RangeTo;
        out.PocsagLevels = r.PocsagLevels;
        return out;
    };
    // The same for the text table and its four columns.
    auto textOnly = [&](TFilterCriteriaRow r) {
        TFilterCriteriaRow out = key;
        out.SearchType = r.SearchType;
        out.CaseSensitive = r.CaseSensitive;
        out.PartialMatch = r.PartialMatch;
        out.SearchText = r.SearchText;
        return out;
    };
    ExpectRoundTrip(
        key, capcodeOnly(criteria), capcodeOnly(criteria2),
        [&](const auto& r) { db.InsertCapcodeFilter(r); },
        [&](const auto& r) { db.UpdateCapcodeFilter(r); },
        [&](auto& r) { return db.LoadCapcodeFilter(r); });
    ExpectRoundTrip(
        key, textOnly(criteria), textOnly(criteria2),
        [&](const auto& r) { db.InsertTextFilter(r); },
        [&](const auto& r) { db.UpdateTextFilter(r); },
        [&](auto& r) { return db.LoadTextFilter(r); });
    // The combo table stores every criteria column, so the full rows are compared.
    ExpectRoundTrip(
        key, criteria, criteria2, [&](const auto& r) { db.InsertComboFilter(r); },
        [&](const auto& r) { db.UpdateComboFilter(r); },
        [&](auto& r) { return db.LoadComboFilter(r); });

    // Quotes of both kinds and a double dash in the text columns check they come back unchanged;
    // negative and positive numbers share the row.
    TMsgEditRow edit{7, true, false, true, false, 59, "1,3-4", "a'b", "c\"d", "--", 12, -3};
    TMsgEditRow edit2{7, false, true, false, true, 255, "", "", "x", "", 0, 127};
    TMsgEditRow editKey;
    editKey.FilterId = 7;
    ExpectRoundTrip(
        editKey, edit, edit2, [&](const auto& r) { db.InsertMsgEdit(r); },
        [&](const auto& r) { db.UpdateMsgEdit(r); }, [&](auto& r) { return db.LoadMsgEdit(r); });

    // The occurrence row is keyed by OwnerId, here the filter's id.
    TOccurrenceRow occurrence{7, 300, 5, true, false, true, false, true, "<MsgText>", "Subject"};
    TOccurrenceRow occurrence2{7, 60, 2, false, true, false, true, false, "", ""};
    TOccurrenceRow occurrenceKey;
    occurrenceKey.OwnerId = 7;
    ExpectRoundTrip(
        occurrenceKey, occurrence, occurrence2, [&](const auto& r) { db.InsertOccurrence(r); },
        [&](const auto& r) { db.UpdateOccurrence(r); },
        [&](auto& r) { return db.LoadOccurrence(r); });
}

// Owner kinds 1 and 6 put a popup in FilterPopAlert and owner kind 5 in AlarmPopAlert; the row
// count proves which table received it.
TEST_P(DataAccessOnBothEngines, PopupsGoToTheTableOfTheirOwnerKind)
{
    struct TCase {
        int ownerKind;
        const char* table;
    } cases[] = {{1, "FilterPopAlert"}, {5, "AlarmPopAlert"}, {6, "FilterPopAlert"}};
    // Each case takes a new PopId: kinds 1 and 6 share a table, so the same id twice would be a
    // duplicate key.
    int id = 10;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.ownerKind);
        ++id;
        // 0xFF000005u does not fit an int, so the cast gives a negative number; the round trip
        // checks that a colour with its top bit set survives.
        TPopAlertRow popup{id,
                           true,
                           "Title",
                           300,
                           200,
                           0x00FF00,
                           static_cast<int>(0xFF000005u),
                           "Courier New",
                           12,
                           3,
                           false,
                           250,
                           30,
                           "<Capcode> <MsgText>",
                           3};
        TPopAlertRow popup2{id, false, "", 1, 2, 3, 4, "", 5, 0, true, 0, 0, "", 0};
        TPopAlertRow key;
        key.PopId = id;
        // Counted before insert; one more row afterwards shows the insert landed in the table
        // named for this owner kind.
        const int before = Count(c.table);
        ExpectRoundTrip(
            key, popup, popup2, [&](const auto& r) { db.InsertPopAlert(r, c.ownerKind); },
            [&](const auto& r) { db.UpdatePopAlert(r, c.ownerKind); },
            [&](auto& r) { return db.LoadPopAlert(r, c.ownerKind); });
        EXPECT_EQ(Count(c.table), before + 1);
    }
}

// Recipient kind 1, 2 or 3 together with owner kind 1, 5 or 6 picks the table; each case uses a
// table of its own.
TEST_P(DataAccessOnBothEngines, RecipientsOfEveryKindAndOwnerKindRoundTrip)
{
    struct TCase {
        int kind;
        int ownerKind;
        const char* table;
    } cases[] = {{1, 1, "PageFilter"},  {1, 5, "PageAlarm"},   {2, 1, "MobileFilter"},
                 {2, 5, "MobileAlarm"}, {3, 1, "EmailFilter"}, {3, 5, "EmailAlarm"},
                 {3, 6, "EmailReport"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.table);
        // Only e-mail rows have a subject; the others use an empty one so that the loaded row,
        // whose subject stays empty from key, still compares equal.
        const bool email = c.kind == 3;
        // The apostrophe in the address checks that it is stored as written.
        TOutMsgRow first{3, "o'neil@example.com", "<MsgText>", email ? "Hit" : "", 3};
        TOutMsgRow second{3, first.Address, "changed", email ? "Other" : "", 1};
        TOutMsgRow key;
        // Owner and address together identify a recipient, so the key row carries both.
        key.OwnerId = 3;
        key.Address = first.Address;
        key.Subject = "";
        ExpectRoundTrip(
            key, first, second, [&](const auto& r) { db.InsertOutMsg(r, c.ownerKind, c.kind); },
            [&](const auto& r) { db.UpdateOutMsg(r, c.ownerKind, c.kind); },
            [&](auto& r) { return db.LoadOutMsg(r, c.ownerKind, c.kind); });
        // One row, since insert and update touched a single recipient in this case's own table.
        EXPECT_EQ(Count(c.table), 1);

        db.InsertOutMsg({3, "second", "", "", 1}, c.ownerKind, c.kind);
        // A row for owner 4 must not appear in owner 3's listing.
        db.InsertOutMsg({4, "other owner", "", "", 1}, c.ownerKind, c.kind);
        QStringList keys;
        db.OutMsgKeys(keys, 3, c.ownerKind, c.kind);
        EXPECT_EQ(keys, QStringList({first.Address, "second"}));

        // Deleting by owner and address removes only that recipient; the other address of owner 3
        // stays.
        db.DeleteOutMsg(3, first.Address, c.ownerKind, c.kind);
        db.OutMsgKeys(keys, 3, c.ownerKind, c.kind);
        EXPECT_EQ(keys, QStringList{"second"});
        EXPECT_FALSE(db.LoadOutMsg(key, c.ownerKind, c.kind));
    }
}

// Kinds with no table of their own are ignored, while owner kind 6 with a kind other than e-mail
// raises.
TEST_P(DataAccessOnBothEngines, RecipientKindsWithoutATable)
{
    // A list that already holds a value shows whether the call cleared it or returned without
    // touching it.
    QStringList keys{"untouched"};
    db.OutMsgKeys(keys, 1, 1, 4);
    EXPECT_EQ(keys, QStringList{"untouched"}) << "an unknown kind does nothing";
    TOutMsgRow row{1, "x", "", "", 1};
    // Kind 0 has no table: the insert raises nothing and the load finds nothing.
    db.InsertOutMsg(row, 1, 0);
    EXPECT_FALSE(db.LoadOutMsg(row, 1, 0));

    // Reports keep only e-mail recipients.
    EXPECT_THROW(db.InsertOutMsg(row, 6, 1), EVelException);
    EXPECT_THROW(db.OutMsgKeys(keys, 1, 6, 2), EVelException);
}

TEST_P(DataAccessOnBothEngines, ChannelAlarmUserReportAndGridRowsRoundTrip)
{
    // Channel 2 exists from the seed, so both steps of the round trip use UpdateChannel rather
    // than an insert.
    TChannelRow channel{2, "North", 152837500, "Flex", false, false, true, false, true, true};
    TChannelRow channel2{2, "", 0, "Pocsag", true, true, false, true, false, false};
    TChannelRow channelKey;
    channelKey.ChannelNo = 2;
    ExpectRoundTrip(
        channelKey, channel, channel2, [&](const auto& r) { db.UpdateChannel(r); },
        [&](const auto& r) { db.UpdateChannel(r); }, [&](auto& r) { return db.LoadChannel(r); });

    const QString wave = ExistingFile("alarm.wav");
    // SMS on with partial matching off must come back as such.
    TAlarmRow alarm{9,  3,   1234567, 90,   false, true, false,      true,  440,
                    50, 300, wave,    true, true,  -2,   "fire 'x'", false, "Watch"};
    TAlarmRow alarm2{9, 4, -1,   1,     true,  false, true, false, 0,
                     0, 0, wave, false, false, 2,     "",   true,  ""};
    TAlarmRow alarmKey;
    alarmKey.AlarmId = 9;
    ExpectRoundTrip(
        alarmKey, alarm, alarm2, [&](const auto& r) { db.InsertAlarm(r); },
        [&](const auto& r) { db.UpdateAlarm(r); }, [&](auto& r) { return db.LoadAlarm(r); });

    const QString on = ExistingFile("on.bmp");
    const QString off = ExistingFile("off.bmp");
    // Channel 2's indicator row exists from the seed, so it is updated; channel 5 has none and is
    // inserted below.
    TAlarmDisplayRow display{2, 350, on, off};
    TAlarmDisplayRow displayKey;
    displayKey.ChannelNo = 2;
    ExpectRoundTrip(
        displayKey, display, TAlarmDisplayRow{2, 100, off, on},
        [&](const auto& r) { db.UpdateAlarmDisplay(r); },
        [&](const auto& r) { db.UpdateAlarmDisplay(r); },
        [&](auto& r) { return db.LoadAlarmDisplay(r); });
    db.InsertAlarmDisplay({5, 400, on, off});
    TAlarmDisplayRow fifth;
    fifth.ChannelNo = 5;
    ASSERT_TRUE(db.LoadAlarmDisplay(fifth));
    EXPECT_EQ(fifth, (TAlarmDisplayRow{5, 400, on, off}));

    // InsertMember stores the given digest as the password; the apostrophe checks quoting in the
    // key column.
    TMemberRow member{"Mary O'Hara", Md5Hex(QStringLiteral("secret")), 0b1011, 1234, "m@x.org"};
    // Keeps the key and empties every other field, so update must clear them.
    TMemberRow member2{"Mary O'Hara", "", 0, 0, ""};
    TMemberRow memberKey;
    memberKey.LoginId = member.LoginId;
    ExpectRoundTrip(
        memberKey, member, member2, [&](const auto& r) { db.InsertMember(r); },
        [&](const auto& r) { db.UpdateMember(r); }, [&](auto& r) { return db.LoadMember(r); });
    QStringList keys;
    db.MemberKeys(keys);
    // The seeded administrator plus the new member.
    EXPECT_EQ(keys, QStringList({"Admin", "Mary O'Hara"}));
    db.DeleteMember(member.LoginId);
    EXPECT_FALSE(db.LoadMember(memberKey));

    // The fractional TDateTime values check that dates and times come back as the same doubles.
    TReportRow report{3,        "Daily",  2,    45000.25, 45001.999988426,
                      0b0110,   3,        1,    100,      200,
                      5,        1,        true, false,    "fire",
                      2,        true,     1,    24,       45000.5,
                      0xABCDEF, 0x010203, true, false,    4};
    TReportRow report2{3,    "", 0, 0,     0, 0, 0, 0, 0, 0,     0,    0, false,
                       true, "", 0, false, 0, 0, 0, 0, 0, false, true, 0};
    TReportRow reportKey;
    reportKey.ReportId = 3;
    ExpectRoundTrip(
        reportKey, report, report2, [&](const auto& r) { db.InsertReport(r); },
        [&](const auto& r) { db.UpdateReport(r); }, [&](auto& r) { return db.LoadReport(r); });
    db.ReportKeys(keys);
    EXPECT_EQ(keys, QStringList{"3"});

    // The grid name is part of the row, and update moves field 4 from Main to Filtered.
    TGridFieldRow field{4, "Capcode", 80, 2, true, 3, "Main"};
    TGridFieldRow field2{4, "Text", 300, 0, false, 9, "Filtered"};
    TGridFieldRow fieldKey;
    fieldKey.FieldId = 4;
    ExpectRoundTrip(
        fieldKey, field, field2, [&](const auto& r) { db.InsertGridField(r); },
        [&](const auto& r) { db.UpdateGridField(r); },
        [&](auto& r) { return db.LoadGridField(r); });
    db.InsertGridField({1, "Time", 60, 0, true, 1, "Main"});
    // GridFieldKeys lists only the fields of the named grid: field 4 now belongs to Filtered,
    // field 1 to Main.
    db.GridFieldKeys(keys, "Filtered");
    EXPECT_EQ(keys, QStringList{"4"});
    db.GridFieldKeys(keys, "Main");
    EXPECT_EQ(keys, QStringList{"1"});
    db.DeleteGridField(4);
    EXPECT_FALSE(db.LoadGridField(fieldKey));

    // Saving the appearance replaces the grid's row.
    TMsgGridRow grid{"Main", "Arial", 9, 0xFFFFFF, 0, true, false, 2};
    TMsgGridRow grid2{"Main", "Mono", 11, 1, 2, false, true, 0};
    TMsgGridRow gridKey;
    gridKey.GridName = "Main";
    ExpectRoundTrip(
        gridKey, grid, grid2, [&](const auto& r) { db.SaveMsgGrid(r); },
        [&](const auto& r) { db.SaveMsgGrid(r); }, [&](auto& r) { return db.LoadMsgGrid(r); });
    // Two saves of the same grid name leave a single row.
    EXPECT_EQ(Count("MsgGrid"), 1);
    db.DeleteMsgGrid("Main");
    EXPECT_FALSE(db.LoadMsgGrid(gridKey));
}

// Each case stores the same path in a filter, an alarm and the indicator row of channel 1, then
// checks what each load gives back.
TEST_P(DataAccessOnBothEngines, PathsOfFilesThatAreGoneLoadAsDefaults)
{
    const QString kept = ExistingFile("kept.wav");
    const QString gone = AppFolder(QStringLiteral("Files")) + QStringLiteral("gone.wav");
    struct TCase {
        QString stored;
        bool exists;
    } cases[] = {{kept, true}, {gone, false}, {"", false}, {AppFolder("Files"), false}};
    // Ids start at 21 so the alarms of each case never meet the seeded alarms 1 to 4 or each
    // other.
    int id = 20;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        ++id;
        TFilterRow filter;
        filter.FilterId = id;
        filter.SoundFile = c.stored;
        db.InsertFilter(filter);
        TAlarmRow alarm;
        alarm.AlarmId = id;
        alarm.WawFile = c.stored;
        db.InsertAlarm(alarm);
        // The indicator row of channel 1 is overwritten in each case, since it is keyed by
        // channel.
        db.UpdateAlarmDisplay({1, 200, c.stored, c.stored});

        ASSERT_TRUE(db.LoadFilter(filter));
        EXPECT_EQ(filter.SoundFile, c.exists ? c.stored : DefaultAlertSoundPath());
        ASSERT_TRUE(db.LoadAlarm(alarm));
        EXPECT_EQ(alarm.WawFile, c.exists ? c.stored : DefaultAlertSoundPath());
        TAlarmDisplayRow display;
        display.ChannelNo = 1;
        ASSERT_TRUE(db.LoadAlarmDisplay(display));
        EXPECT_EQ(display.ImageOn, c.exists ? c.stored : DefaultAlarmOnImagePath());
        EXPECT_EQ(display.ImageOff, c.exists ? c.stored : DefaultAlarmOffImagePath());
    }
}

// For every kind of row, a load that finds nothing returns false and leaves every field of the row
// as the caller set it.
TEST_P(DataAccessOnBothEngines, MissingRowsLoadAsFalseAndLeaveTheRowAlone)
{
    TFilterRow filter{99, "keep", 1, true, 3, true, true, true, 1, 2, true, true, "x.wav"};
    TFilterRow filterCopy = filter;
    EXPECT_FALSE(db.LoadFilter(filter));
    EXPECT_EQ(filter, filterCopy);

    TFilterCriteriaRow criteria{99, 1, 2, 3, 4, 5, 6, true, true, "keep"};
    const TFilterCriteriaRow criteriaCopy = criteria;
    EXPECT_FALSE(db.LoadCapcodeFilter(criteria));
    EXPECT_FALSE(db.LoadTextFilter(criteria));
    EXPECT_FALSE(db.LoadComboFilter(criteria));
    EXPECT_EQ(criteria, criteriaCopy);

    TMsgEditRow edit{99, true, true, true, true, 1, "a", "b", "c", "d", 5, 6};
    const TMsgEditRow editCopy = edit;
    EXPECT_FALSE(db.LoadMsgEdit(edit));
    EXPECT_EQ(edit, editCopy);

    TOccurrenceRow occurrence{99, 1, 2, true, true, true, true, false, "f", "s"};
    const TOccurrenceRow occurrenceCopy = occurrence;
    EXPECT_FALSE(db.LoadOccurrence(occurrence));
    EXPECT_EQ(occurrence, occurrenceCopy);

    TPopAlertRow popup;
    popup.PopId = 99;
    popup.Title = "keep";
    const TPopAlertRow popupCopy = popup;
    EXPECT_FALSE(db.LoadPopAlert(popup, 1));
    // The popup is absent under both owner kinds, whose tables differ.
    EXPECT_FALSE(db.LoadPopAlert(popup, 5));
    EXPECT_EQ(popup, popupCopy);

    TChannelRow channel{9, "keep", 1, "Flex", true, true, true, true, true, true};
    const TChannelRow channelCopy = channel;
    // Channel 9 was never created; the seed holds 1 to 4.
    EXPECT_FALSE(db.LoadChannel(channel));
    EXPECT_EQ(channel, channelCopy);

    TAlarmRow alarm;
    alarm.AlarmId = 99;
    alarm.AlarmName = "keep";
    const TAlarmRow alarmCopy = alarm;
    EXPECT_FALSE(db.LoadAlarm(alarm));
    EXPECT_EQ(alarm, alarmCopy);

    TAlarmDisplayRow display{9, 1, "on", "off"};
    EXPECT_FALSE(db.LoadAlarmDisplay(display));
    EXPECT_EQ(display, (TAlarmDisplayRow{9, 1, "on", "off"}));

    TMemberRow member{"nobody", "digest", 1, 2, "e"};
    EXPECT_FALSE(db.LoadMember(member));
    EXPECT_EQ(member, (TMemberRow{"nobody", "digest", 1, 2, "e"}));

    TReportRow report;
    report.ReportId = 99;
    report.MsgDateFrom = 1.5;
    const TReportRow reportCopy = report;
    EXPECT_FALSE(db.LoadReport(report));
    EXPECT_EQ(report, reportCopy);

    TGridFieldRow field{99, "t", 1, 2, true, 3, "g"};
    EXPECT_FALSE(db.LoadGridField(field));
    EXPECT_EQ(field, (TGridFieldRow{99, "t", 1, 2, true, 3, "g"}));

    TMsgGridRow grid{"none", "f", 1, 2, 3, true, true, 4};
    EXPECT_FALSE(db.LoadMsgGrid(grid));
    EXPECT_EQ(grid, (TMsgGridRow{"none", "f", 1, 2, 3, true, true, 4}));
}

// Two filters with every part; deleting one leaves only the other's parts.
TEST_P(DataAccessOnBothEngines, DeletingAnOwnerRemovesItsParts)
{
    // The nine tables that hold a filter's parts; after the delete each must hold only filter 2's
    // rows.
    const char* filterParts[] = {"CapcodeFilter", "TextFilter",    "ComboFilter",
                                 "FilterMsgEdit", "VelOccurrence", "FilterPopAlert",
                                 "EmailFilter",   "PageFilter",    "MobileFilter"};
    // Two identical owners, so that a delete which removes too much or too little shows in the
    // other one.
    for (int id : {1, 2}) {
        TFilterRow filter;
        filter.FilterId = id;
        db.InsertFilter(filter);
        TFilterCriteriaRow criteria;
        criteria.FilterId = id;
        db.InsertCapcodeFilter(criteria);
        db.InsertTextFilter(criteria);
        db.InsertComboFilter(criteria);
        TMsgEditRow edit;
        edit.FilterId = id;
        db.InsertMsgEdit(edit);
        TOccurrenceRow occurrence;
        occurrence.OwnerId = id;
        db.InsertOccurrence(occurrence);
        TPopAlertRow popup;
        popup.PopId = id;
        db.InsertPopAlert(popup, 1);
        // The same PopId under owner kind 5 makes a popup of alarm 1 or 2, not of the filter.
        db.InsertPopAlert(popup, 5);
        for (int kind : {1, 2, 3}) {
            db.InsertOutMsg({id, "a", "", "", 1}, 1, kind);
            db.InsertOutMsg({id, "b", "", "", 1}, 1, kind);
            // Recipients under owner kind 5 belong to alarm id, which the seed already holds.
            db.InsertOutMsg({id, "a", "", "", 1}, 5, kind);
        }
        // An e-mail recipient of the report with the same id.
        db.InsertOutMsg({id, "a", "", "", 1}, 6, 3);
        TReportRow report;
        report.ReportId = id;
        db.InsertReport(report);
    }
    // The seed alarms 1 and 2 own the alarm parts.

    db.DeleteFilter(1);
    for (const char* table : filterParts) {
        // The owner column differs by table: the popup tables key by PopId, the occurrence and
        // recipient tables by OwnerId, the rest by FilterId.
        const QString owner =
            QString(table).contains("PopAlert")
                ? "PopId"
                : (QString(table).startsWith("Vel") || QString(table).contains("Email") ||
                           QString(table).contains("Page") || QString(table).contains("Mobile")
                       ? "OwnerId"
                       : "FilterId");
        // store.Raw runs the query on the engine under test and returns the values of its result.
        const QVariantList owners =
            store.Raw(QStringLiteral("SELECT DISTINCT %1 FROM %2;").arg(owner, table));
        EXPECT_EQ(owners, QVariantList{2}) << table;
    }

    // Deleting alarm 1 must take its popup and its recipients, and leave alarm 2's.
    db.DeleteAlarm(1);
    for (const char* table : {"AlarmPopAlert", "EmailAlarm", "PageAlarm", "MobileAlarm"}) {
        const QString owner = QString(table) == "AlarmPopAlert" ? "PopId" : "OwnerId";
        EXPECT_EQ(store.Raw(QStringLiteral("SELECT DISTINCT %1 FROM %2;").arg(owner, table)),
                  QVariantList{2})
            << table;
    }

    db.DeleteReport(1);
    EXPECT_EQ(store.Raw("SELECT DISTINCT OwnerId FROM EmailReport;"), QVariantList{2});

    // A channel takes its alarms (and so their parts) and its indicator row.
    db.DeleteChannel(2);
    // Seeded alarm ids equal channel numbers, so channel 2 takes alarm 2; with alarm 1 already
    // gone, alarms 3 and 4 remain.
    EXPECT_EQ(Count("VelAlarm"), 2);
    // The four seeded indicator rows less channel 2's leave three.
    EXPECT_EQ(Count("AlarmDisplay"), 3);
    // Only alarms 1 and 2 had popups and recipients, and both are gone now.
    EXPECT_EQ(Count("AlarmPopAlert"), 0);
    EXPECT_EQ(Count("EmailAlarm"), 0);

    // A new filter on a reused id starts without the old parts.
    TFilterRow reused;
    reused.FilterId = 1;
    // Insert on id 1 again after its parts were deleted with the old filter.
    db.InsertFilter(reused);
    TMsgEditRow edit;
    edit.FilterId = 1;
    EXPECT_FALSE(db.LoadMsgEdit(edit));
}

// Each case repeats a key that already exists, and the error must name both the database file and
// the table.
TEST_P(DataAccessOnBothEngines, DuplicateKeysAreRefusedWithAClearError)
{
    struct TCase {
        const char* table;
        std::function<void()> insert;
    } cases[] = {
        {"Filter", [&] { db.InsertFilter(TFilterRow{.FilterId = 1}); }},
        {"Member",
         [&] {
             // Admin exists from the seed.
             db.InsertMember({"Admin", "", 0, 0, ""});
         }},
        {"VelChannel", [&] { db.InsertChannel(TChannelRow{.ChannelNo = 1}); }},
        {"VelAlarm", [&] { db.InsertAlarm(TAlarmRow{.AlarmId = 1}); }},
        {"AlarmDisplay",
         [&] {
             db.InsertAlarmDisplay({1, 200, "", ""});
         }},
        {"EmailFilter",
         [&] {
             db.InsertOutMsg({1, "a@b.c", "", "", 1}, 1, 3);
         }},
        {"PageAlarm",
         [&] {
             db.InsertOutMsg({1, "123", "", "", 1}, 5, 1);
         }},
        {"MobileFilter",
         [&] {
             db.InsertOutMsg({1, "+4412", "", "", 1}, 1, 2);
         }},
    };
    // The rows the lambdas will repeat; the lambdas capture db by reference and run only in the
    // loop below.
    db.InsertFilter(TFilterRow{.FilterId = 1});
    db.InsertOutMsg({1, "a@b.c", "", "", 1}, 1, 3);
    db.InsertOutMsg({1, "123", "", "", 1}, 5, 1);
    db.InsertOutMsg({1, "+4412", "", "", 1}, 1, 2);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.table);
        try {
            // The insert must throw; reaching the next line means the duplicate was accepted.
            c.insert();
            ADD_FAILURE() << "a duplicate was stored";
        } catch (const EVelDuplicateObject& e) {
            // The path must be in the message so a user with several databases can tell which one
            // refused.
            EXPECT_TRUE(e.Message().contains(db.DatabasePath())) << e.what();
            EXPECT_TRUE(e.Message().contains(QStringLiteral("table %1").arg(c.table))) << e.what();
        }
    }
    // Only the pair is the key.
    db.InsertOutMsg({1, "other@b.c", "", "", 1}, 1, 3);
    db.InsertOutMsg({2, "a@b.c", "", "", 1}, 1, 3);
    EXPECT_EQ(Count("EmailFilter"), 3);
}

TEST_P(DataAccessOnBothEngines, KeyListingsReplaceTheListInDatabaseOrder)
{
    // Inserted as 6 then 5; the listing still puts 5 before 6.
    for (int channel : {6, 5})
        db.InsertChannel(TChannelRow{.ChannelNo = channel});
    // The stale entry must be gone: the listing replaces the list rather than appending to it.
    QStringList keys{"stale"};
    db.ChannelKeys(keys);
    EXPECT_EQ(keys, QStringList({"1", "2", "3", "4", "5", "6"}))
        << "six rows give six keys; the channel list uses the first four";

    // Inserted in the order 3, 1, 2, with id 2 given type 3, yet listed by id.
    for (int id : {3, 1, 2})
        db.InsertFilter(TFilterRow{.FilterId = id, .FilterType = id == 2 ? 3 : 1});
    db.FilterKeys(keys);
    EXPECT_EQ(keys, QStringList({"1=1", "2=3", "3=1"}));
}

// The next id is the smallest positive id not in use, taken over the whole table, whatever channel
// or grid a row belongs to.
TEST_P(DataAccessOnBothEngines, NextIdIsTheSmallestFreeOneOverTheWholeTable)
{
    struct TCase {
        std::vector<int> ids;
        int next;
    } cases[] = {{{1, 2, 4}, 3}, {{2, 3}, 1},    {{}, 1},
                 {{1, 2, 3}, 4}, {{4, 1, 3}, 2}, {{-1, 0, 1}, 2}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.ids));
        // Clears the table, the seeded alarms included, so only this case's ids are present.
        for (int id : db.AlarmIds())
            db.DeleteAlarm(id);
        for (int id : db.GridFieldIds())
            db.DeleteGridField(id);
        int channel = 0;
        // channel cycles through 1 to 4 for the alarms, and after the increment its parity
        // alternates the grid fields between Main and Filtered, so the ids are spread across
        // owners.
        for (int id : c.ids) {
            // Alarms of any channel count.
            db.InsertAlarm(TAlarmRow{.AlarmId = id, .ChannelNo = 1 + channel++ % 4});
            db.InsertGridField(
                TGridFieldRow{id, "", 0, 0, true, 0, channel % 2 ? "Main" : "Filtered"});
        }
        EXPECT_EQ(db.NextAlarmId(), c.next);
        EXPECT_EQ(db.NextGridFieldId(), c.next);
    }
}

// Every file that is not one of our databases must fail Connect without raising, leave the file as
// it was, and give a reason naming the path.
TEST_F(DataAccess, ConnectFailsQuietlyOnFilesThatAreNoDatabaseOfOursAndSaysWhy)
{
    const QString folder = AppFolder(QStringLiteral("Other"));
    QDir().mkpath(folder);
    auto write = [&](const QString& name, const QByteArray& content) {
        QFile file(folder + name);
        file.open(QIODevice::WriteOnly);
        file.write(content);
        return folder + name;
    };
    const QString foreign = folder + "foreign.db";
    // A valid SQLite file that simply lacks our tables.
    RawQuery(foreign, "CREATE TABLE Something (x INTEGER);");
    const QString partial = folder + "partial.db";
    ASSERT_TRUE(TDataAccess::CreateDatabase(partial));
    // A database of ours with a single table removed, so the message must list exactly that table.
    RawQuery(partial, "DROP TABLE GridField;");
    // The page that lists the tables, damaged.
    const QString malformed = folder + "malformed.db";
    ASSERT_TRUE(TDataAccess::CreateDatabase(malformed));
    {
        QFile file(malformed);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // The SQLite file header takes the first 100 bytes, so writing right after it damages the
        // start of the first page while the header still looks valid.
        file.seek(100);
        file.write(QByteArray(12, '\xff'));
    }

    struct TCase {
        const char* what;
        QString path;
        const char* reason;
    } cases[] = {
        {"missing file", folder + "missing.db", "the file does not exist"},
        {"text file", write("text.db", "This is not a database, just some text.\n"),
         "file is not a database"},
        {"empty file", write("empty.db", ""), "tables missing: Filter, "},
        {"folder", folder, "it is a folder, not a database file"},
        {"SQLite without the tables", foreign, "tables missing: Filter, "},
        {"one table missing", partial, "tables missing: GridField"},
        {"damaged", malformed, "malformed"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Recorded before Connect, so the check after it proves Connect creates no file.
        const bool existed = QFileInfo::exists(c.path);
        TDataAccess other(c.path);
        EXPECT_FALSE(other.Connect());
        EXPECT_FALSE(other.IsConnected());
        // A failed connect leaves no data source.
        EXPECT_EQ(other.GetDataSource(), "");
        EXPECT_TRUE(other.ConnectError().contains(c.path) &&
                    other.ConnectError().contains(c.reason))
            << other.ConnectError().toStdString();
        EXPECT_EQ(QFileInfo::exists(c.path), existed) << "a missing file is never created";
        // Any other operation raises, naming the file.
        try {
            QStringList keys;
            other.MemberKeys(keys);
            ADD_FAILURE() << "no error";
        } catch (const EVelException& e) {
            // Calls on an unconnected object raise rather than return empty results, and the
            // message names the file.
            EXPECT_TRUE(e.Message().contains(c.path)) << e.what();
        }
    }
    // The fixture's own connection is unaffected by the failures of the other objects.
    EXPECT_TRUE(db.Connect());
    EXPECT_EQ(db.ConnectError(), "");
}

TEST_F(DataAccess, ANewDatabaseSetsAsideTheLogLeftByAnEarlierOneOfThatName)
{
    // A run that crashed leaves its write-ahead log beside the file; the user then deletes the
    // database to start afresh.
    TVelMessage page(1, 1234, 0, 1200, "Pocsag", "", "deleted with its database");
    // The messages are written so the log copied below holds some of them.
    page.TimeReceived = VelNow();
    for (int i = 0; i < 20; ++i)
        db.StoreMessage(page);
    // SQLite keeps its write-ahead log and shared-memory index beside the database under these
    // suffixes.
    const QStringList companions = {database.Path + "-wal", database.Path + "-shm"};
    for (const QString& companion : companions)
        ASSERT_TRUE(QFile::copy(companion, companion + ".crash"));
    db.Disconnect();
    ASSERT_TRUE(QFile::remove(database.Path));
    for (const QString& companion : companions) {
        // Removed first because QFile::rename does not replace an existing file.
        QFile::remove(companion);
        ASSERT_TRUE(QFile::rename(companion + ".crash", companion));
    }

    QString error;
    QStringList notes;
    // notes gets one entry for each file set aside.
    ASSERT_TRUE(TDataAccess::CreateDatabase(database.Path, &error, &notes)) << error.toStdString();
    ASSERT_EQ(notes.size(), 2) << notes.join('\n').toStdString();
    for (const QString& companion : companions) {
        EXPECT_FALSE(QFileInfo::exists(companion));
        EXPECT_TRUE(notes.filter(companion).size() == 1) << notes.join('\n').toStdString();
    }
    // Both companions are renamed to the pattern shown rather than deleted.
    EXPECT_EQ(QDir(QFileInfo(database.Path).path()).entryList({"velDb.db-*.old-*"}).size(), 2)
        << "kept for whoever wants to look";

    TDataAccess fresh(database.Path);
    ASSERT_TRUE(fresh.Connect()) << fresh.ConnectError().toStdString();
    QStringList keys;
    fresh.MemberKeys(keys);
    EXPECT_EQ(keys, QStringList{"Admin"});
    fresh.Disconnect();
    // The set-aside log was not replayed: the file passes its integrity check and holds none of
    // the twenty messages.
    EXPECT_EQ(RawQuery(database.Path, "PRAGMA integrity_check;"), QVariantList{"ok"});
    EXPECT_EQ(RawQuery(database.Path, "SELECT COUNT(*) FROM VelMessages;")[0].toInt(), 0);
}

TEST_F(DataAccess, AVanishedTableOrColumnGivesAnErrorNamingFileAndTable)
{
    // Reconnected: Qt's SQLite driver cannot follow a column count that changes under a
    // statement it has prepared.
    db.Disconnect();
    // The column is dropped while disconnected, and the connection is opened anew afterwards.
    RawQuery(database.Path, "ALTER TABLE Member DROP COLUMN PagerId;");
    ASSERT_TRUE(db.Connect());
    TMemberRow admin;
    admin.LoginId = "Admin";
    try {
        db.LoadMember(admin);
        ADD_FAILURE() << "no error";
    } catch (const EVelException& e) {
        EXPECT_TRUE(e.Message().contains("Member") && e.Message().contains("PagerId")) << e.what();
    }
    // admin was default-built with an empty password, so an empty password shows the failed load
    // wrote nothing into the row.
    EXPECT_EQ(admin.Passwd, "") << "the row stays as it was";

    // This time the table goes while the connection is open.
    RawQuery(database.Path, "DROP TABLE GridField;");
    try {
        db.InsertGridField({1, "Time", 60, 0, true, 1, "Main"});
        ADD_FAILURE() << "no error";
    } catch (const EVelException& e) {
        EXPECT_TRUE(e.Message().contains(database.Path)) << e.what();
        EXPECT_TRUE(e.Message().contains("GridField")) << e.what();
    }
}

// A database file that cannot be written still opens for reading; writes raise with the file and
// table named.
TEST_F(DataAccess, AReadOnlyFileRaisesOnWrite)
{
    db.Disconnect();
    // TReadOnlyFile makes the file unwritable for the scope of this test; where that is not
    // possible the test is skipped.
    TReadOnlyFile readOnly(database.Path);
    if (!readOnly.IsReadOnly())
        GTEST_SKIP() << "running as root without the right to make a file immutable";
    TDataAccess other(database.Path);
    ASSERT_TRUE(other.Connect()) << "reading a read-only database works";
    // WriteProblem reports the read-only state right after connecting, before any write is tried.
    EXPECT_TRUE(other.WriteProblem().contains("read-only")) << other.WriteProblem().toStdString();
    QStringList keys;
    other.MemberKeys(keys);
    EXPECT_EQ(keys, QStringList{"Admin"});
    try {
        other.InsertFilter(TFilterRow{.FilterId = 1});
        ADD_FAILURE() << "no error";
    } catch (const EVelException& e) {
        EXPECT_TRUE(e.Message().contains(database.Path) && e.Message().contains("Filter"))
            << e.what();
    }
    other.Disconnect();
}

TEST_P(DataAccessOnBothEngines, TransactionsTakeEffectWholeOrNotAtAll)
{
    // A failing second statement takes the first back.
    db.BeginTransaction();
    // Channel 1 exists from the seed, so the second insert throws before Commit and the catch
    // rolls back the first insert as well.
    try {
        db.InsertFilter(TFilterRow{.FilterId = 5});
        db.InsertChannel(TChannelRow{.ChannelNo = 1}); // duplicate
        db.Commit();
        ADD_FAILURE() << "no error";
    } catch (const EVelException&) {
        db.Rollback();
    }
    // Aggregate initialisation sets only the first member, FilterId.
    TFilterRow filter{5};
    EXPECT_FALSE(db.LoadFilter(filter));

    // Nested: the inner part is undone, the outer kept.
    db.BeginTransaction();
    // Nested: the inner Rollback undoes only filter 6 and the outer Commit keeps filter 5; its
    // type is the default 0, hence "5=0".
    db.InsertFilter(TFilterRow{.FilterId = 5});
    db.BeginTransaction();
    db.InsertFilter(TFilterRow{.FilterId = 6});
    db.Rollback();
    db.Commit();
    QStringList keys;
    db.FilterKeys(keys);
    EXPECT_EQ(keys, QStringList{"5=0"});

    // Closing the connection drops what was not committed.
    db.BeginTransaction();
    // The delete is never committed, and disconnecting discards it, so filter 5 is still there
    // after reconnecting.
    db.DeleteFilter(5);
    db.Disconnect();
    ASSERT_TRUE(db.Connect());
    db.FilterKeys(keys);
    EXPECT_EQ(keys, QStringList{"5=0"});

    // Commit with no open transaction raises.
    EXPECT_THROW(db.Commit(), EVelException);
    db.Rollback(); // nothing open: nothing happens
}

TEST_F(DataAccess, SetDatabasePath)
{
    // The same path: nothing at all, not even a settings write.
    db.SetDatabasePath(database.Path);
    // Setting the path it already has leaves the connection open and writes no settings file.
    EXPECT_TRUE(db.IsConnected());
    EXPECT_FALSE(QFileInfo::exists(TDataAccess::SettingsPath()));

    // A path that cannot be opened (Linux paths differ by letter case) raises and keeps the old.
    const QString upper = QFileInfo(database.Path).path() + "/VELDB.DB";
    // The upper-case name is a different file that does not exist, so the switch raises, keeps the
    // old path and connection, and creates neither the file nor the settings.
    EXPECT_THROW(db.SetDatabasePath(upper), EVelException);
    EXPECT_EQ(db.DatabasePath(), database.Path);
    EXPECT_EQ(db.GetDataSource(), database.Path);
    EXPECT_FALSE(QFileInfo::exists(upper));
    EXPECT_FALSE(QFileInfo::exists(TDataAccess::SettingsPath()));

    const QString second = AppFolder("Elsewhere") + "second.db";
    ASSERT_TRUE(TDataAccess::CreateDatabase(second));
    // A working new path switches the connection and is stored under Files/Database in the
    // settings.
    db.SetDatabasePath(second);
    EXPECT_EQ(db.GetDataSource(), second);
    EXPECT_EQ(TDataAccess::ReadString("Files", "Database", ""), second);
    db.InsertFilter(TFilterRow{.FilterId = 8});
    EXPECT_EQ(RawQuery(second, "SELECT FilterId FROM Filter;"), QVariantList{8});
    // The write went to the second file; the fixture's file, which Count reads, has no filter.
    EXPECT_EQ(Count("Filter"), 0);
}

TEST_F(DataAccess, TwoInstancesOnOneFileKeepTheirOwnConnections)
{
    {
        // A second object with its own connection to the same file; it is destroyed at the closing
        // brace.
        TDataAccess second(database.Path);
        ASSERT_TRUE(second.Connect());
        second.InsertFilter(TFilterRow{.FilterId = 3});
        TFilterRow filter{3};
        // The insert was made outside any transaction, so the other connection sees it at once.
        EXPECT_TRUE(db.LoadFilter(filter));
    }
    QStringList keys;
    db.FilterKeys(keys);
    EXPECT_EQ(keys, QStringList{"3=0"}) << "closing one leaves the other working";
}

} // namespace
