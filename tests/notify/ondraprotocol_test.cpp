// The gateway codec: frames built and parsed, the checks of a damaged header, compact dates,
// the request table, result payloads and the replacement of characters in message items.

#include "core/exceptions.h"
#include "notify/ondrafuzzinput.h"
#include "notify/ondraprotocol.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace tarvex;

namespace {

// Exercises the gateway codec without a network. Header and Frame assemble raw frame bytes field
// by field so that a single field or separator can be damaged. The fixture's codec draws ids from
// a counter that starts after 100 and reports version 18. ParseError turns a refused frame into
// the exception's message, or "parsed" when nothing was thrown, so a table of damaged frames can
// be compared against exact reasons. The remaining tests cover building frames, compact dates,
// request names, message items whose texts hold separator characters, result payloads, quoted
// splitting and the stored fuzz corpus.
QByteArray Header(const char* version = "12", const char* request = "   CONNECT",
                  const char* command = "05", const char* id = "0000002A")
{
    return QByteArray(version) + request + command + id + ",";
}

// Joins the header, the sent date, 0x1F, a received date of zeros, 0x1D, the account, 0x02 and the
// payload. The damaged-frame cases rebuild this sequence with one separator missing or moved.
QByteArray Frame(const QByteArray& account, const QByteArray& payload,
                 const QByteArray& header = Header())
{
    return header + "7E4313010435" + '\x1F' + "000000000000" + '\x1D' + account + '\x02' + payload;
}

class OndraProtocolTest : public testing::Test {
protected:
    int nextId = 100;
    int version = 18;
    // The id lambda pre-increments, so the first message built gets 101, as the login test
    // expects.
    TOndraProtocol4 codec{[this] { return ++nextId; }, [this] { return version; }};

    // Only EVelTcpConnection is caught. Any other exception escapes ParseError and fails the test.
    QString ParseError(const QByteArray& frame)
    {
        try {
            codec.ParseFrame(frame, "10.0.0.1");
        } catch (const EVelTcpConnection& e) {
            return e.Message();
        }
        return QStringLiteral("parsed");
    }
};

TEST_F(OndraProtocolTest, AFrameIsReadFieldByField)
{
    // The account and the payload come back unchanged, and the address passed to ParseFrame
    // becomes AccountIP.
    auto msg = codec.ParseFrame(Frame("Marlo", "Connection accepted"), "10.0.0.1");
    EXPECT_EQ(msg->Version, 18);
    EXPECT_EQ(msg->RequestKind, orConnect);
    EXPECT_EQ(msg->RequestName, "CONNECT");
    EXPECT_EQ(msg->Command, 5);
    EXPECT_EQ(msg->Id, 42);
    EXPECT_EQ(msg->Separator, ',');
    EXPECT_EQ(msg->AccountId, "Marlo");
    EXPECT_EQ(msg->AccountIP, "10.0.0.1");
    EXPECT_EQ(msg->Payload, "Connection accepted");
    EXPECT_EQ(ToQDateTime(msg->DateSent), QDateTime(QDate(2020, 3, 19), QTime(1, 4, 53)));
    EXPECT_NEAR(msg->DateReceived, VelNow(), 1.0 / 86400 * 5) << "zeros stand for now";
}

TEST_F(OndraProtocolTest, DamagedFramesAreRefusedWithTheirReason)
{
    // Each case expects its reason right after this fixed prefix.
    const QString prefix = QStringLiteral("Ondra protocol error\r\n");
    struct TCase {
        const char* what;
        QByteArray frame;
        const char* reason;
    } cases[] = {
        {"23 characters", Header().left(23),
         "Message header is corrupted. Required data are missing."},
        {"no date separator", Header() + "7E4313010435" + '\x1D' + "a" + '\x02',
         "Message header is corrupted. A date separator (0x1F) is missing."},
        {"no client separator", Header() + "7E4313010435" + '\x1F' + "a" + '\x02',
         "Message header is corrupted. A client data separator (0x1D) is missing."},
        {"no header separator", Header() + "7E4313010435" + '\x1F' + '\x1D' + "a",
         "Message header is corrupted. A header separator (0x02) is missing."},
        {"empty account", Frame("", "x"), "An account id is invalid or missing"},
        {"bad id", Frame("a", "x", Header("12", "   CONNECT", "05", "0000ZZ2A")),
         "Message id is corrupted or missing"},
        {"separators out of order",
         Header() + "7E4313010435" + '\x1D' + "a" + '\x1F' + '\x02' + "x",
         "Message header is corrupted. The header separators are out of order."},
        {"a separator inside the fixed fields",
         QByteArray("12   CONNECT05\x1F") + "000002A," + "7E4313010435" + '\x1D' + "a" + '\x02',
         "Message header is corrupted. The header separators are out of order."},
        {"version not hex", Frame("a", "x", Header("ZZ")),
         "Message header is corrupted. The version is missing or not a hex number."},
        {"command not hex", Frame("a", "x", Header("12", "   CONNECT", "0G")),
         "Message header is corrupted. The command code is not a hex number."},
        {"bad date", Header() + "7E4Z13010435" + '\x1F' + '\x1D' + "a" + '\x02',
         "Error in date/time format: \"5a\" is not a valid hex number"},
        {"impossible date", Header() + "7E4D13010435" + '\x1F' + '\x1D' + "a" + '\x02',
         "Error in date/time format: \"7E4D13010435\" is not a valid date and time"},
        {"empty", QByteArray(),
         "Message header is corrupted. The version is missing or not a hex number."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ParseError(c.frame), prefix + QString::fromLatin1(c.reason));
    }
}

TEST_F(OndraProtocolTest, VersionsRequestNamesAndDates)
{
    // Versions 10 and 1F map to 17 and 18. Request names are matched after trimming and without
    // regard to case, and an unknown name yields orTcpError.
    EXPECT_EQ(codec.ParseFrame(Frame("a", "", Header("10")), "")->Version, 17);
    EXPECT_EQ(codec.ParseFrame(Frame("a", "", Header("1F")), "")->Version, 18);
    EXPECT_EQ(codec.ParseFrame(Frame("a", "", Header("12", "  login   ")), "")->RequestKind,
              orLogin);
    EXPECT_EQ(codec.ParseFrame(Frame("a", "", Header("12", "   UNKNOWN")), "")->RequestKind,
              orTcpError);
    // Every request kind up to orSendEsclt must survive the round trip through its name.
    for (int i = 0; i <= orSendEsclt; ++i)
        EXPECT_EQ(TOndraProtocol4::RequestKindOf(TOndraProtocol4::RequestName(i)), i);
    EXPECT_EQ(TOndraProtocol4::CompactDate(0), "76BC1E000000");
    EXPECT_EQ(TOndraProtocol4::CompactDate(VelEncodeDateTime(2020, 3, 19, 1, 4, 53)),
              "7E4313010435");
    // An empty date, or one of blanks and zeros, parses as the current time within five seconds.
    EXPECT_NEAR(TOndraProtocol4::ParseCompactDate(""), VelNow(), 5.0 / 86400);
    EXPECT_NEAR(TOndraProtocol4::ParseCompactDate(" 00 \t"), VelNow(), 5.0 / 86400);
}

TEST_F(OndraProtocolTest, BuiltFramesParseBackAndVersion16HasNoHeader)
{
    auto login = codec.BuildLogin("Marlo", "KV1234", 2, "192.168.1.5");
    EXPECT_EQ(login->Id, 101);
    // The frame starts with the version, the padded request name, the command and the id, which is
    // 65 in hex for 101.
    EXPECT_EQ(login->RawFrame.left(22), "12     LOGIN0000000065");
    auto back = codec.ParseFrame(login->RawFrame, "");
    EXPECT_EQ(back->RequestKind, orLogin);
    EXPECT_EQ(back->AccountId, "Marlo");
    EXPECT_EQ(back->Payload, "Marlo,KV1234,2");
    // An inner quote is also doubled, and mode 0 is written as 0.
    EXPECT_EQ(codec.BuildLogin("a,b", "p,\"q", 0, "")->Payload, "\"a,b\",\"p,\"\"q\",0")
        << "values holding the separator are quoted";

    auto load = codec.BuildLoadCarriers("Marlo", "");
    EXPECT_EQ(load->Command, 18);
    EXPECT_EQ(load->Payload, "Loading carrier objects from Ondra Server");

    TOndraRemoteMsg old(7, "a", "");
    old.Version = 16;
    old.Payload = "text";
    // A version 16 message is written as 0x02 followed by the payload, with no header fields.
    EXPECT_EQ(TOndraProtocol4::BuildFrame(old), QByteArray("\x02text"));

    TOndraRemoteMsg negative(-1, "a", "");
    negative.Version = 17;
    negative.SetRequestKind(orObjSave);
    // Id -1 is written as its 32-bit two's complement FFFFFFFF, and version 17 is written as 11.
    EXPECT_EQ(TOndraProtocol4::BuildFrame(negative).left(22), "11  OBJ_SAVE00FFFFFFFF");
}

TEST_F(OndraProtocolTest, MessageItemsReplaceWhatWouldShiftTheServersFields)
{
    TOndraMsgItem item;
    item.Id = 77;
    item.CarrierId = 2;
    // The address and the subject hold quotes, commas, CR LF and the separators 0x03 and 0x1E.
    item.Address = "\"555\",1\x03\x1E";
    item.Subject = "Re: a, b\r\n";
    item.Text = QStringLiteral("Fire, \"now\"\r\nline\x03two\x1E\x02\x1D\x1F\x7F\tend");
    auto msg = codec.BuildMessages("Marlo", "", 18, {item});
    // Message ids and commands of a message batch are 0, not values drawn from the counter.
    EXPECT_EQ(msg->Id, 0);
    EXPECT_EQ(msg->Command, 0);
    EXPECT_EQ(msg->RequestKind, orMsgSend);
    // In the item fields, commas become semicolons, double quotes become single quotes and control
    // characters become spaces. The text keeps its commas, quotes, CR LF and tab, and only 0x03,
    // 0x1E, 0x02, 0x1D, 0x1F and 0x7F turn into spaces. The single 0x03 left in the payload
    // separates the text from the fields.
    EXPECT_EQ(msg->Payload, QStringLiteral("Fire, \"now\"\r\nline two     \tend\x03"
                                           "77,2,'555';1  ,4,120,Re: a; b  ,'555';1  "));
    // Whatever the texts hold, the server's plain split finds seven fields after one 0x03.
    const QString fields = msg->Payload.section(QChar(0x03), 1);
    EXPECT_EQ(msg->Payload.count(QChar(0x03)), 1);
    EXPECT_EQ(fields.split(QLatin1Char(',')).size(), 7);

    item.Id = 78;
    auto two = codec.BuildMessages("Marlo", "", 18, {item, item});
    // Two items are joined by a single 0x1E, and both items stay on the message.
    EXPECT_EQ(two->Payload.count(QChar(0x1E)), 1);
    EXPECT_EQ(two->Items.size(), 2u);
}

TEST_F(OndraProtocolTest, ResultsAndTheDelimitedRule)
{
    TOndraRemoteMsg reply(5, "a", "");
    // The result text comes before 0x03. The fields after it are split by the delimited rule, so
    // the quoted text keeps its comma and its doubled quotes become single ones.
    reply.Payload = QStringLiteral("Delivered\x03"
                                   "555,2,\"Fire, now \"\"here\"\"\",extra");
    TOndraProtocol4::ParseResult(reply);
    EXPECT_EQ(reply.ResultText, "Delivered");
    EXPECT_EQ(reply.Address, "555");
    EXPECT_EQ(reply.MessageKind, 2);
    EXPECT_EQ(reply.MessageText, "Fire, now \"here\"");
    EXPECT_EQ(reply.Extra, "extra");

    TOndraRemoteMsg shortReply(5, "a", "");
    shortReply.Payload = QStringLiteral("Delivered\x03"
                                        "555,2");
    TOndraProtocol4::ParseResult(shortReply);
    // A reply with too few fields leaves MessageKind at 0, and so does a kind that is not a
    // number.
    EXPECT_EQ(shortReply.MessageKind, 0);

    TOndraRemoteMsg badKind(5, "a", "");
    badKind.Payload = QStringLiteral("x\x03"
                                     "555,two,text");
    TOndraProtocol4::ParseResult(badKind);
    EXPECT_EQ(badKind.MessageKind, 0);

    struct TCase {
        const char* text;
        QStringList fields;
    } cases[] = {
        {"a,b,", {"a", "b", ""}},
        {",", {"", ""}},
        {"", {}},
        {" a , b", {" a ", " b"}},
        {"\"a,b\"c,d", {"a,bc", "d"}},
        {"\"unclosed,x", {"unclosed,x"}},
    };
    // A trailing separator yields an empty last field, and an empty text yields no fields at all.
    // Spaces are kept. A quoted part joins what follows it up to the next separator, and an
    // unclosed quote runs to the end.
    for (const TCase& c : cases)
        EXPECT_EQ(TOndraProtocol4::SplitDelimited(QString::fromLatin1(c.text), QLatin1Char(',')),
                  c.fields)
            << c.text;
}

// Inputs that the fuzzer found or that damage the frame in the ways it tries: each is refused
// with a protocol error or parsed, never a crash.
TEST_F(OndraProtocolTest, TheFuzzCorpusParsesOrIsRefused)
{
    const QDir corpus(QStringLiteral(TARVEX_SOURCE_DIR "/tests/notify/ondrafuzz"));
    const QStringList files = corpus.entryList(QDir::Files);
    // The corpus is read from the source tree, and an empty directory fails the test.
    ASSERT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        QFile file(corpus.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        SCOPED_TRACE(name.toStdString());
        // Seeds named "valid-*" must parse; the rest only must not crash.
        const bool parsed = test::ParseOndraInput(bytes);
        if (name.startsWith(QStringLiteral("valid-"))) {
            EXPECT_TRUE(parsed);
        }
    }
}

} // namespace
