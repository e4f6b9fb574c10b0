// Reading messages straight from SQLite must give exactly what reading them through Qt's
// driver gives: every storage class in every column, names as Qt's record finds them, bound
// values, and texts that later rows must not change once a caller keeps them.

#include "store/dataaccess.h"
#include "support/testdatabase.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>

using namespace tarvex;
using tarvex::test::TTestDatabase;

namespace {

// Each stored message is received at kDay plus its capcode in hundredths of a day, so capcodes 1
// to 7 lie 0.01 day apart.
const TDateTime kDay = VelEncodeDate(2024, 3, 10);

// The rows as Qt's driver reads them, found by column name.
TVelMessages ReadThroughQt(const QString& path, const QString& statement,
                           const QVariantList& values)
{
    // The connection gets its own name, and the inner block ends the database and query objects
    // before removeDatabase drops that name.
    TVelMessages rows;
    const QString name = QStringLiteral("test-reference");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        EXPECT_TRUE(db.open());
        QSqlQuery query(db);
        query.setForwardOnly(true);
        EXPECT_TRUE(query.prepare(statement));
        for (int i = 0; i < values.size(); ++i)
            query.bindValue(i, values[i]);
        EXPECT_TRUE(query.exec()) << query.lastError().text().toStdString();
        while (query.next()) {
            const QSqlRecord record = query.record();
            const auto value = [&](const char* column) {
                // A column absent from the record gives a null QVariant, so its field reads as 0
                // or as a null string.
                const int index = record.indexOf(QLatin1String(column));
                return index < 0 ? QVariant() : query.value(index);
            };
            TVelMessageRec row;
            row.Id = value("Id").toInt();
            row.ChannelNo = value("ChannelNo").toInt();
            row.Capcode = value("Capcode").toInt();
            row.Level = value("VelLevel").toInt();
            row.BaudRate = value("BaudRate").toInt();
            row.TimeReceived = value("TimeReceived").toDouble();
            row.Protocol = value("Protocol").toString();
            row.CapcodeId = value("CapcodeId").toString();
            row.MsgText = value("MsgText").toString();
            rows.push_back(row);
        }
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

// isNull is compared as well as the texts, so an empty text and a null one count as different.
void ExpectSameRows(const TVelMessages& got, const TVelMessages& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].Id, want[i].Id);
        EXPECT_EQ(got[i].ChannelNo, want[i].ChannelNo);
        EXPECT_EQ(got[i].Capcode, want[i].Capcode);
        EXPECT_EQ(got[i].Level, want[i].Level);
        EXPECT_EQ(got[i].BaudRate, want[i].BaudRate);
        EXPECT_EQ(got[i].TimeReceived, want[i].TimeReceived);
        for (const auto& [mine, theirs] : {std::pair{&got[i].Protocol, &want[i].Protocol},
                                           std::pair{&got[i].CapcodeId, &want[i].CapcodeId},
                                           std::pair{&got[i].MsgText, &want[i].MsgText}}) {
            EXPECT_EQ(*mine, *theirs);
            EXPECT_EQ(mine->isNull(), theirs->isNull()) << mine->toStdString();
        }
    }
}

class SqliteMessageReaderTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Seven texts: a duplicated line, accented, Chinese and emoji characters, an empty text, a
        // lone surrogate and 3000 characters.
        const QString texts[] = {
            QStringLiteral("FIRE ZONE 1"),
            QStringLiteral("Feuer \u00e4\u00f6\u00fc \u4e2d\u6587 \U0001F692"),
            QStringLiteral(""),
            QStringLiteral("FIRE ZONE 1"),
            QString(QChar(0xD800)) + QStringLiteral(" lone surrogate"),
            QString(3000, QChar('x')),
            QStringLiteral("short"),
        };
        int capcode = 0;
        for (const QString& text : texts) {
            ++capcode;
            // Capcodes run 1 to 7. Protocol is Flex for 3 and 6 and Pocsag otherwise, and
            // CapcodeId is "Unit 1" for odd capcodes and "Unit 0" for even ones.
            TVelMessage message(1 + capcode % 4, capcode, capcode % 4, 1200,
                                capcode % 3 ? QStringLiteral("Pocsag") : QStringLiteral("Flex"),
                                QStringLiteral("Unit %1").arg(capcode % 2), text);
            message.TimeReceived = kDay + capcode / 100.0;
            db.StoreMessage(message);
        }
    }

    // Qt's query gets QDateTime values turned into TDateTime numbers, while QueryMessages is given
    // the originals and must convert them itself. QueryMessages gives the rows in reverse of the
    // statement's order, so Qt's rows are reversed before the comparison.
    void ExpectAsQt(const QString& statement, const QVariantList& values = {})
    {
        SCOPED_TRACE(statement.toStdString());
        QVariantList bound;
        for (const QVariant& value : values)
            bound << (value.typeId() == QMetaType::QDateTime
                          ? QVariant(ToVelDateTime(value.toDateTime()))
                          : value);
        TVelMessages want = ReadThroughQt(database.Path, statement, bound);
        std::reverse(want.begin(), want.end());
        ExpectSameRows(db.QueryMessages(statement, values), want);
    }

    TTestDatabase database;
    TDataAccess& db = *database.Data;
};

TEST_F(SqliteMessageReaderTest, StoredMessagesReadAsThroughQt)
{
    ExpectAsQt(QStringLiteral("SELECT * FROM VelMessages ORDER BY TimeReceived DESC;"));
    // From kDay+0.025 to kDay+1 selects capcodes 3 to 7.
    ExpectAsQt(QStringLiteral("SELECT * FROM VelMessages WHERE TimeReceived >= :From AND "
                              "TimeReceived < :To ORDER BY TimeReceived;"),
               {kDay + 0.025, kDay + 1});
    // A UTC date-time for kDay+0.035 selects capcodes 1 to 3.
    ExpectAsQt(QStringLiteral("SELECT * FROM VelMessages WHERE TimeReceived < :Before;"),
               {ToQDateTime(kDay + 0.035).toUTC()});
    // Odd capcodes above 2: 3, 5 and 7.
    ExpectAsQt(QStringLiteral("SELECT * FROM VelMessages WHERE CapcodeId = :Id AND Capcode > :N;"),
               {QStringLiteral("Unit 1"), 2});
    ExpectAsQt(QStringLiteral("SELECT * FROM VelMessages WHERE MsgText = :Text;"),
               {QStringLiteral("FIRE ZONE 1")});
    // A 64-bit bound value; capcodes 6 and 7.
    ExpectAsQt(QStringLiteral("SELECT * FROM VelMessages WHERE Capcode > :N;"), {qint64(5)});
    ExpectAsQt(QStringLiteral("SELECT * FROM VelMessages WHERE Capcode IS :Nothing;"),
               {QVariant()});
}

TEST_F(SqliteMessageReaderTest, EveryStorageClassInEveryColumnReadsAsThroughQt)
{
    // Each column in turn holds an integer, a real, a number as text, a word, a blob and NULL.
    const char* kinds[] = {"7",    "2.75",        "'12'",           "'Pocsag'", "x'4142'",
                           "NULL", "-3000000000", "'\u00e4\u00f6'", "''"};
    const char* columns[] = {"Id",       "ChannelNo", "Capcode",      "VelLevel", "BaudRate",
                             "Protocol", "CapcodeId", "TimeReceived", "MsgText"};
    for (const char* kind : kinds) {
        QStringList select;
        for (const char* column : columns)
            select
                << QStringLiteral("%1 AS %2").arg(QString::fromUtf8(kind), QLatin1String(column));
        // A SELECT with no FROM gives exactly one row, each column holding the same kind.
        ExpectAsQt(QStringLiteral("SELECT %1;").arg(select.join(QStringLiteral(", "))));
    }
}

TEST_F(SqliteMessageReaderTest, ColumnsAreFoundByNameAsQtsRecordFindsThem)
{
    // Names in other letter case, quoted and table-qualified, must be matched as Qt's record
    // matches them.
    ExpectAsQt(QStringLiteral("SELECT msgtext, CAPCODE, m.\"Protocol\", m.Id FROM VelMessages m;"));
    // Two columns share one name; whichever Qt's indexOf finds must be the one read.
    ExpectAsQt(QStringLiteral("SELECT 'first' AS MsgText, 'second' AS MsgText;"));
    // Every column but Capcode is absent, so the other fields stay at their empty values.
    ExpectAsQt(QStringLiteral("SELECT Capcode FROM VelMessages;"));
}

TEST_F(SqliteMessageReaderTest, TextsKeptFromARowStayAsTheyWere)
{
    const QString statement = QStringLiteral("SELECT * FROM VelMessages ORDER BY Id;");
    TVelMessages kept;
    // Each row is copied as it arrives and compared only after the last row, so a kept text
    // changed by a later row would show up. These rows are not reversed, so this call gives them
    // in the statement's order.
    db.EachQueriedMessage(statement, {}, [&](TVelMessageRec& row) {
        kept.push_back(row); // copies share the row's texts
        return true;
    });
    ExpectSameRows(kept, ReadThroughQt(database.Path, statement, {}));
}

} // namespace
