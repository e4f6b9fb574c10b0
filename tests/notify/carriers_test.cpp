// Carriers from the server's text, the carriers file and its check log, and the choice of a
// default carrier.

#include "core/exceptions.h"
#include "notify/carriers.h"
#include "notify/xmlcarrier.h"
#include "store/folders.h"
#include "support/logfiles.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace tarvex;
using namespace tarvex::test;

namespace {

// Separates carrier records in the server text that LoadFromServerText reads here.
const QChar kRecord(0x1E);

// Whole text of the carrier check log, where loading from the file reports success or the reason
// it failed.
QString CheckLog()
{
    return QString::fromUtf8(ReadWholeFile(TXmlCarrier::CheckLogPath()));
}

// Writes raw bytes as the carriers file so LoadFromFile can be tested on malformed content.
// CreateFolders runs first because each test gets a fresh home folder.
void WriteCarriersFile(const QByteArray& text)
{
    CreateFolders();
    QFile file(TOndraCarriers::DefaultFilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// Fields come in a fixed order: id, name, type, type text, address type, address text, message
// length, info. A quoted field may hold the separator, and a ninth field does not make the record
// fail.
TEST(OndraCarriers, ServerTextGivesOneCarrierPerRecord)
{
    TOndraCarriers carriers;
    carriers.LoadFromServerText(QStringLiteral("1,TAP,0,TAP Modem,1,Pager Id,240,\"a, b\"") +
                                    kRecord + "2,GSM,x,GSM SMS,2,Mobile,160,info,ignored",
                                QLatin1Char(','));
    ASSERT_EQ(carriers.Count(), 2);
    const TOndraCarrier& first = *carriers.GetItem(0);
    EXPECT_EQ(first.carrierId, 1);
    EXPECT_EQ(first.carrierName, "TAP");
    EXPECT_EQ(first.carrierType, 0);
    EXPECT_EQ(first.carrierTypeStr, "TAP Modem");
    EXPECT_EQ(first.addressType, 1);
    EXPECT_EQ(first.msgLength, 240);
    EXPECT_EQ(first.carrierInfo, QStringList{"a, b"});
    // An unreadable type becomes -1 instead of failing the record, whereas an unreadable id fails
    // it, as the next test shows.
    EXPECT_EQ(carriers.GetItem(1)->carrierType, -1) << "a number that does not read";
    // GetItem gives null past the end. FindByType(2) finds nothing because the second carrier's
    // type did not read.
    EXPECT_EQ(carriers.GetItem(2), nullptr);
    EXPECT_EQ(carriers.FindByType(2), nullptr);
    EXPECT_EQ(carriers.FindById(2), carriers.GetItem(1));
    // FillList gives each carrier as "id - name".
    EXPECT_EQ(carriers.FillList(2), (QStringList{"1 - TAP", "2 - GSM"}));
}

TEST(OndraCarriers, BadRecordsFailAndKeepWhatWasReadBefore)
{
    // Each case holds the server text, the expected exception message, and how many carriers stay
    // loaded. A trailing separator yields an empty record, and a non-numeric id fails like id 0.
    struct TCase {
        QString text;
        const char* error;
        int kept;
    } cases[] = {
        {QStringLiteral("1,TAP,0,T,1,P,240,i") + kRecord + "0,SMS,2,G,2,M,160,i",
         "Error creating a carrier object.\r\nObject id must be greater than \"0\"", 1},
        {QStringLiteral("1,TAP,0,T,1,P,240,i") + kRecord,
         "Error creating a carrier object.\r\nOndraS has returned an empty string", 1},
        {QStringLiteral("5,TAP,0"),
         "Error creating a carrier object.\r\nThe record has 3 fields of 8.", 0},
        {QStringLiteral("x,TAP,0,T,1,P,240,i"),
         "Error creating a carrier object.\r\nObject id must be greater than \"0\"", 0},
    };
    // A fresh list per case, so the kept count reflects only that case's text.
    for (const TCase& c : cases) {
        TOndraCarriers carriers;
        try {
            carriers.LoadFromServerText(c.text, QLatin1Char(','));
            // Reached only if LoadFromServerText returned normally, which no case here may do.
            ADD_FAILURE() << "no error for " << c.text.toStdString();
        } catch (const EVelException& e) {
            EXPECT_EQ(e.Message(), c.error);
        }
        // Checked after the catch: records read before the failing one stay in the list.
        EXPECT_EQ(carriers.Count(), c.kept);
    }
}

// Saving writes text fields in double quotes with inner quotes doubled, joins info lines with a
// literal backslash-n and skips a null carrier. Loading undoes all of this.
TEST(OndraCarriers, TheFileKeepsQuotesAndInfoLines)
{
    CreateFolders();
    TOndraCarriers carriers;
    auto carrier = std::make_unique<TOndraCarrier>(4);
    carrier->carrierName = "The \"best\" pager";
    carrier->carrierType = 7;
    carrier->carrierInfo = QStringList{"a", "b"};
    carriers.Add(std::move(carrier));
    // The null entry must be left out of the file, which the reloaded count of 1 checks.
    carriers.Add(nullptr);
    carriers.SaveToFile();
    const QString text = QString::fromUtf8(ReadWholeFile(TOndraCarriers::DefaultFilePath()));
    EXPECT_TRUE(text.contains("<carrierName>\"The \"\"best\"\" pager\"</carrierName>"));
    EXPECT_TRUE(text.contains("<carrierInfo>\"a\\nb\"</carrierInfo>"));
    // Each carrier element starts on its own line indented two spaces, with its fields indented
    // four.
    EXPECT_TRUE(text.contains("\n  <carrier>\n    <carrierId>4</carrierId>"));

    TOndraCarriers loaded;
    loaded.LoadFromFile();
    ASSERT_EQ(loaded.Count(), 1);
    EXPECT_EQ(loaded.GetItem(0)->carrierName, "The \"best\" pager");
    EXPECT_EQ(loaded.GetItem(0)->carrierInfo, (QStringList{"a", "b"}));
    EXPECT_EQ(loaded.GetItem(0)->carrierType, 7);
    // A successful load also writes the check log, naming the file.
    EXPECT_TRUE(CheckLog().startsWith("The \"" + TOndraCarriers::DefaultFilePath() +
                                      "\" file settings are correct.\r\n\r\n"));
}

TEST(OndraCarriers, FileErrorsEndInTheCheckLog)
{
    const QByteArray element =
        "<carrier><carrierId>1</carrierId><carrierName>\"n\"</carrierName>"
        "<msgLength>1</msgLength><carrierType>2</carrierType>"
        "<carrierTypeStr>\"\"</carrierTypeStr><addressType>2</addressType>"
        "<addressTypeStr>\"\"</addressTypeStr><carrierInfo>\"\"</carrierInfo>"
        "</carrier>";
    // Each case holds the file bytes, the start of the check log, and the carriers loaded. The
    // root name is matched regardless of case, and an incomplete carrier is not loaded while the
    // complete one before it stays. An unclosed file leaves no carriers.
    struct TCase {
        QByteArray text;
        const char* logStart;
        int count;
    } cases[] = {
        {"<CARRIERS>" + element + "</CARRIERS>", "The \"", 1},
        {"<carrierList>" + element + "</carrierList>",
         "Carriers setup file error.\r\nFile header is corrupted, missing or misplaced\r\n\r\n", 0},
        {"<carriers></carriers>", "Carriers setup file error.\r\nNo carrier objects in the file",
         0},
        {"<carriers>" + element + "<carrier><carrierId>2</carrierId></carrier></carriers>",
         "The carrier setup file \"", 1},
        {"<carriers><carrier>", "Carrier setup file \"", 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // The same path is overwritten for each case, and the check log must start with this
        // case's report, so each load's report leads the log.
        WriteCarriersFile(c.text);
        TOndraCarriers carriers;
        carriers.LoadFromFile();
        EXPECT_EQ(carriers.Count(), c.count);
        EXPECT_TRUE(CheckLog().startsWith(c.logStart)) << CheckLog().toStdString();
    }
    // Before the first log-in there is no file: a normal state, not an error.
    QFile::remove(TOndraCarriers::DefaultFilePath());
    TOndraCarriers none;
    // Uses TXmlCarrier directly to check that a missing file leaves LastError empty while the
    // check log still explains the state.
    TXmlCarrier reader(TOndraCarriers::DefaultFilePath());
    reader.Load(none);
    EXPECT_EQ(reader.LastError(), "");
    EXPECT_TRUE(CheckLog().startsWith("The \"" + TOndraCarriers::DefaultFilePath() +
                                      "\" file has not been received from Ondra Server yet."))
        << CheckLog().toStdString();
}

TEST(OndraCarriers, EveryControlCharacterSurvivesTheFile)
{
    CreateFolders();
    // Each control character, the characters XML cannot hold at all, and texts that look like
    // the file's own escapes.
    QStringList texts;
    // Each character goes between two letters, so it sits inside the text rather than at an edge.
    for (char16_t c = 0; c < 0x20; ++c)
        texts << QStringLiteral("a") + QChar(c) + QStringLiteral("b");
    texts << QString(QChar(0x7F)) << QString(QChar(0xFFFE)) << QString(QChar(0xFFFF))
          << QString(QChar(0xD800)) << "C:\\new\\u0041"
          << "\\n"
          << "\\"
          << "x\r\n";
    TOndraCarriers carriers;
    // Ids count from 1 by pre-increment, so every carrier has a positive id.
    int id = 0;
    for (const QString& text : texts) {
        auto carrier = std::make_unique<TOndraCarrier>(++id);
        carrier->carrierName = text;
        carrier->carrierTypeStr = text;
        carrier->addressTypeStr = text;
        carrier->carrierInfo = QStringList{text, "second line"};
        carriers.Add(std::move(carrier));
    }
    carriers.SaveToFile();
    TOndraCarriers loaded;
    loaded.LoadFromFile();
    // On a count mismatch the check log is printed, since it holds the load's reason.
    ASSERT_EQ(loaded.Count(), texts.size()) << CheckLog().toStdString();
    for (int i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(i);
        const TOndraCarrier& carrier = *loaded.GetItem(i);
        EXPECT_EQ(carrier.carrierName, texts[i]);
        EXPECT_EQ(carrier.carrierTypeStr, texts[i]);
        EXPECT_EQ(carrier.addressTypeStr, texts[i]);
    }
    // A line break inside a line of the info cannot be told from one between lines.
    EXPECT_EQ(loaded.GetItem(0)->carrierInfo, (QStringList{texts[0], "second line"}));
}

// Control characters that arrive in server text must survive SaveToFile and LoadFromFile
// unchanged.
TEST(OndraCarriers, ACarrierFromTheGatewayWithControlCharactersIsKeptOverARestart)
{
    CreateFolders();
    TOndraCarriers carriers;
    carriers.LoadFromServerText(QStringLiteral("7,Bell\x07Pager\x1B,0,TAP\x01,1,Pager Id,240,x"),
                                QLatin1Char(','));
    carriers.SaveToFile();
    TOndraCarriers loaded;
    loaded.LoadFromFile();
    ASSERT_EQ(loaded.Count(), 1) << CheckLog().toStdString();
    EXPECT_EQ(loaded.GetItem(0)->carrierName, QStringLiteral("Bell\x07Pager\x1B"));
    EXPECT_EQ(loaded.GetItem(0)->carrierTypeStr, QStringLiteral("TAP\x01"));
}

// Two limits apply to the file: nesting deeper than 8 levels and a size above
// TXmlCarrier::MaxFileBytes. Either leaves no carriers and a check log naming the reason.
TEST(OndraCarriers, OversizedAndDeeplyNestedFilesAreRefusedWithAClearReason)
{
    const QString corrupted =
        "Carrier setup file \"" + TOndraCarriers::DefaultFilePath() + "\" is corrupted\r\n\r\n- ";
    WriteCarriersFile(QByteArray("<carriers>") + QByteArray("<a>").repeated(200000) +
                      QByteArray("</a>").repeated(200000) + "</carriers>");
    TOndraCarriers carriers;
    carriers.LoadFromFile();
    EXPECT_EQ(carriers.Count(), 0);
    EXPECT_TRUE(CheckLog().startsWith(corrupted + "elements nested deeper than 8 levels\r\n- Line "
                                                  "in file 1 on position "))
        << CheckLog().left(300).toStdString();

    {
        QFile file(TOndraCarriers::DefaultFilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<carriers>");
        // Resizing extends the file past the limit without writing data. The log must name the
        // size rather than the unclosed root.
        ASSERT_TRUE(file.resize(TXmlCarrier::MaxFileBytes + 1)); // sparse
    }
    // The same object is loaded again, and its count must still be 0.
    carriers.LoadFromFile();
    EXPECT_EQ(carriers.Count(), 0);
    EXPECT_TRUE(CheckLog().startsWith(corrupted + "The file is larger than 4 MB"))
        << CheckLog().left(300).toStdString();
}

TEST(OndraCarriers, AParseErrorNamesReasonLineAndTextOnce)
{
    WriteCarriersFile("<carriers>\n<carrier><carrierId>1</carrierId></carrierX>\n</carriers>");
    TOndraCarriers carriers;
    carriers.LoadFromFile();
    const QString log = CheckLog();
    const QString start =
        "Carrier setup file \"" + TOndraCarriers::DefaultFilePath() + "\" is corrupted\r\n\r\n- ";
    ASSERT_TRUE(log.startsWith(start)) << log.toStdString();
    // Cutting two characters short keeps the "- " of the first item, so lines[0].mid(2) is the
    // bare reason.
    const QStringList lines = log.mid(start.size() - 2).split("\r\n");
    ASSERT_GE(lines.size(), 3) << log.toStdString();
    const QString reason = lines[0].mid(2);
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_TRUE(lines[1].startsWith("- Line in file 2 on position ")) << lines[1].toStdString();
    EXPECT_EQ(lines[2], "- Error Text: <carrier><carrierId>1</carrierId></carrierX>");
    EXPECT_EQ(log.count(reason), 1) << "the reason once";
}

// ValidateCarrier(id, type, note) returns the carrier to use and explains any change in note. A
// matching id gives an empty note, and id 0 or an id of another type falls back to the carrier of
// the wanted type. With no carrier of type 3, it gives null.
TEST(OndraCarriers, ValidationPicksADefaultAndSaysWhy)
{
    TOndraCarriers carriers;
    carriers.LoadFromServerText(
        QStringLiteral("1,TAP,0,T,1,P,240,i") + kRecord + "2,SMS,2,G,2,M,160,i", QLatin1Char(','));
    QString note;
    EXPECT_EQ(carriers.ValidateCarrier(2, 2, note), carriers.GetItem(1));
    EXPECT_EQ(note, "");
    EXPECT_EQ(carriers.ValidateCarrier(0, 2, note), carriers.GetItem(1));
    // The type name in the note comes from the type number, not from the carrier's type text,
    // which here is just "G".
    EXPECT_EQ(note, "The default \"GSM SMS\" carrier is not set by Tarvex.\r\nTarvex has selected "
                    "the default \"GSM SMS\" carrier.");
    EXPECT_EQ(carriers.ValidateCarrier(1, 2, note), carriers.GetItem(1));
    EXPECT_TRUE(note.startsWith("The \"GSM SMS\" carrier set in the Tarvex settings is not a"));
    EXPECT_EQ(carriers.ValidateCarrier(9, 3, note), nullptr);
    EXPECT_EQ(note, "The \"Email\" carrier set in the Tarvex settings\r\ncould not be found on the "
                    "server.\r\nTarvex cannot find an adequate \"Email\" carrier.");
}

} // namespace
