/*
 * Tests the settings file behind TDataAccess by reading and writing through its calls and checking
 * the exact bytes on disk with two raw helpers. They cover defaults for a missing file, the forms
 * an integer, boolean, text or date-time value may take, garbage lines and bad bytes, concurrent
 * writers, failed writes, and files too damaged to be written over. The last test uses the static
 * ParseCount to show that many reads share one parse until the file changes. The first test
 * expects no settings file when it starts.
 */
#include "store/dataaccess.h"
#include "store/folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace tarvex;

namespace {

// Writes the bytes as given, bypassing TDataAccess, so a test can plant content that TDataAccess
// would never write; the Settings folder is made first so the open can succeed. A failed
// ASSERT_TRUE here returns only from this helper.
void WriteRaw(const QByteArray& content)
{
    QDir().mkpath(AppFolder("Settings"));
    QFile file(TDataAccess::SettingsPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// An empty array when the file is missing or cannot be opened.
QByteArray ReadRaw()
{
    QFile file(TDataAccess::SettingsPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(SettingsFile, MissingFileGivesDefaultsAndFirstWriteCreatesIt)
{
    EXPECT_FALSE(QFileInfo::exists(TDataAccess::SettingsPath()));
    // With no file, every read gives the default passed in.
    EXPECT_EQ(TDataAccess::ReadInteger("Messages", "BufferSize", 1000), 1000);
    EXPECT_EQ(TDataAccess::ReadString("Files", "DemoFile", "Messages.txt"), "Messages.txt");
    EXPECT_TRUE(TDataAccess::ReadBool("Messages", "Missing", true));
    EXPECT_TRUE(TDataAccess::WriteInteger("Messages", "BufferSize", 500));
    // The key was written as Messages/BufferSize and is read back in lower case.
    EXPECT_EQ(TDataAccess::ReadInteger("messages", "buffersize", 0), 500)
        << "sections and keys ignore letter case";
    // The exact layout: a bracketed section line, then key=value with no spaces, each ending in a
    // line feed.
    EXPECT_EQ(ReadRaw(), "[Messages]\nBufferSize=500\n");
}

TEST(SettingsFile, ValueForms)
{
    // Traced against default 5: 0x10 reads 16, 0xFFFFFFFF wraps to -1 in 32 bits, "  42  " is
    // trimmed to 42, and a word, a value beyond int range, trailing letters, bad hex digits, an
    // empty value and an absent key all give the default.
    WriteRaw("[S]\nEmpty=\nTwo=2\nHex=0x10\nNegHex=0xFFFFFFFF\nNeg=-7\nSpaced=  42  \n"
             "Word=abc\nHuge=99999999999\nMixed=12abc\nHexJunk=0xZZ\n");
    struct TCase {
        const char* key;
        int expected;
    } cases[] = {{"Two", 2},     {"Hex", 16},  {"NegHex", -1}, {"Neg", -7},
                 {"Spaced", 42}, {"Word", 5},  {"Huge", 5},    {"Mixed", 5},
                 {"HexJunk", 5}, {"Empty", 5}, {"Absent", 5}};
    for (const auto& c : cases)
        EXPECT_EQ(TDataAccess::ReadInteger("S", c.key, 5), c.expected) << c.key;
    // An empty value gives the default for text as well as for numbers.
    EXPECT_EQ(TDataAccess::ReadString("S", "Empty", "default"), "default");
    EXPECT_TRUE(TDataAccess::ReadBool("S", "Two", false));
    // -7 reads as true, as 2 does, so any nonzero number counts as true.
    EXPECT_FALSE(TDataAccess::ReadBool("S", "Neg", false) == false);
}

TEST(SettingsFile, BooleansAreWrittenAsOneAndZero)
{
    // 2 reads as true and is written back as 1; the key written second follows the first in the
    // file.
    WriteRaw("[S]\nFlag=2\n");
    ASSERT_TRUE(TDataAccess::ReadBool("S", "Flag", false));
    TDataAccess::WriteBool("S", "Flag", TDataAccess::ReadBool("S", "Flag", false));
    TDataAccess::WriteBool("S", "Off", false);
    EXPECT_EQ(ReadRaw(), "[S]\nFlag=1\nOff=0\n");
}

TEST(SettingsFile, GarbageLinesAndBadBytesDoNotStopReading)
{
    // The file opens with lines that are not settings, a section line missing its closing bracket,
    // control bytes, a line with no equals sign, and a Latin-1 é byte that is not valid UTF-8.
    WriteRaw("this is not a setting\n=novalue\n[Display\n\x01\x02\xff\xfe junk\n"
             "[Messages]\nBufferSize=300\nno equals sign here\nName=Caf\xe9\n[Other]\nX=1\n");
    EXPECT_EQ(TDataAccess::ReadInteger("Messages", "BufferSize", 1000), 300);
    EXPECT_EQ(TDataAccess::ReadInteger("Other", "X", 0), 1);
    EXPECT_FALSE(TDataAccess::ReadString("Messages", "Name", "").isEmpty());
    // A write after the garbage must keep BufferSize and add the new key beside it.
    EXPECT_TRUE(TDataAccess::WriteInteger("Messages", "ChBufferSize", 200));
    EXPECT_EQ(TDataAccess::ReadInteger("Messages", "BufferSize", 1000), 300);
    EXPECT_EQ(TDataAccess::ReadInteger("Messages", "ChBufferSize", 1000), 200);
}

TEST(SettingsFile, SectionsKeepTheirOrderAndWritesKeepOtherKeys)
{
    TDataAccess::WriteString("Files", "DemoFile", "a.txt");
    TDataAccess::WriteSection("Protocols", {{"Pocsag", "1"}, {"Flex", "2"}, {"Golay", "4"}});
    // The second WriteSection adds to the section rather than replacing it, giving four keys in
    // the order they were written.
    TDataAccess::WriteSection("Protocols", {{"Ermes", "8"}});
    const TKeyValues protocols = TDataAccess::ReadSection("Protocols");
    ASSERT_EQ(protocols.size(), 4);
    EXPECT_EQ(protocols[0].first, "Pocsag");
    EXPECT_EQ(protocols[3], qMakePair(QString("Ermes"), QString("8")));

    // Erasing one section leaves the other section's keys in place.
    EXPECT_TRUE(TDataAccess::EraseSection("Protocols"));
    EXPECT_TRUE(TDataAccess::ReadSection("Protocols").isEmpty());
    EXPECT_EQ(TDataAccess::ReadString("Files", "DemoFile", ""), "a.txt");
}

TEST(SettingsFile, TextsRoundTripOnOneLine)
{
    // Semicolons, equals signs, brackets, quotes and characters beyond Latin-1 all come back
    // unchanged.
    const QString text = QString::fromUtf8("Zürich ; = [x] \"quoted\" 日本");
    TDataAccess::WriteString("S", "Text", text);
    EXPECT_EQ(TDataAccess::ReadString("S", "Text", ""), text);
    // Line breaks in a value must not start a new line in the file, so no Evil section appears and
    // the next key stays readable.
    TDataAccess::WriteString("S", "Broken", "line one\nline two\r\n[Evil]");
    TDataAccess::WriteString("S", "After", "ok");
    EXPECT_EQ(TDataAccess::ReadString("S", "After", ""), "ok");
    EXPECT_TRUE(TDataAccess::ReadSection("Evil").isEmpty());
}

TEST(SettingsFile, DateTimesAreWrittenIsoAndReadInEitherForm)
{
    const TDateTime when = VelEncodeDateTime(2026, 7, 1, 8, 30, 0);
    TDataAccess::WriteDateTime("S", "When", when);
    EXPECT_TRUE(ReadRaw().contains("When=2026-07-01T08:30:00"));
    EXPECT_DOUBLE_EQ(TDataAccess::ReadDateTime("S", "When", 0), when);
    TDataAccess::WriteString("S", "Locale", VelDateTimeText(when));
    EXPECT_DOUBLE_EQ(TDataAccess::ReadDateTime("S", "Locale", 0), when);
    TDataAccess::WriteString("S", "Junk", "yesterday-ish");
    // Text that is no date gives 0.0, not the default; only an absent key gives the default, 5
    // here.
    EXPECT_DOUBLE_EQ(TDataAccess::ReadDateTime("S", "Junk", 5), 0.0);
    EXPECT_DOUBLE_EQ(TDataAccess::ReadDateTime("S", "Absent", 5), 5.0);
}

TEST(SettingsFile, ConcurrentWritersLoseNoUpdate)
{
    constexpr int kThreads = 4;
    constexpr int kWrites = 50;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([t] {
            for (int i = 0; i < kWrites; ++i)
                TDataAccess::WriteInteger("Concurrent", QString("T%1K%2").arg(t).arg(i), i);
        });
    }
    for (auto& w : writers)
        w.join();
    // Four threads each write 50 distinct keys, so 200 keys must exist; any write that lost
    // another thread's key would leave fewer.
    EXPECT_EQ(TDataAccess::ReadSection("Concurrent").size(), kThreads * kWrites);
}

TEST(SettingsFile, FailedWriteReportsFalseAndNeverThrows)
{
    // /proc refuses new files even to root.
    TSettingsFile unwritable("/proc/tarvex-settings/velIni.ini");
    // A write that fails returns false and leaves the read giving its default.
    EXPECT_FALSE(unwritable.WriteInteger("S", "Lost", 2));
    EXPECT_EQ(unwritable.ReadInteger("S", "Lost", 7), 7);

    // A folder standing where the file should be: the write fails, the folder stays.
    QDir().mkpath(TDataAccess::SettingsPath());
    EXPECT_FALSE(TDataAccess::WriteInteger("S", "Lost", 2));
    EXPECT_TRUE(QFileInfo(TDataAccess::SettingsPath()).isDir());
}

TEST(SettingsFile, AFileThatCannotBeReadInFullIsNeverWrittenOver)
{
    const QByteArray head = "[Hardware]\nCommPort=/dev/ttyUSB0\n[Protocols]\nPocsag=1\n";
    struct TCase {
        const char* what;
        QByteArray content;
        const char* problem;
    } cases[] = {
        {"NUL byte", head + QByteArray("[Aut]\nAut1=x\0y\n[EmailSettings]\nPort=25\n", 39),
         "NUL byte at offset 66"},
        {"over 16 MiB", head + QByteArray(16 * 1024 * 1024, ' ') + "\n", "larger than 16 MiB"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        WriteRaw(c.content);
        const TSettingsFile settings = TDataAccess::Settings();
        EXPECT_TRUE(settings.LoadProblem().contains(c.problem))
            << settings.LoadProblem().toStdString();
        // Both a key write and a section erase are refused while the load problem stands, so the
        // damaged file is never rewritten.
        EXPECT_FALSE(TDataAccess::WriteString("Protocols", "Flex", "2"));
        EXPECT_FALSE(TDataAccess::EraseSection("Aut"));
        EXPECT_TRUE(ReadRaw() == c.content) << "the file is left as it was";
    }
    QFile::remove(TDataAccess::SettingsPath());
    EXPECT_EQ(TDataAccess::Settings().LoadProblem(), "") << "a missing file is no problem";
}

TEST(SettingsFile, ANewFileIsPrivateAndAnExistingOneKeepsItsMode)
{
    const auto mode = [] { return QFileInfo(TDataAccess::SettingsPath()).permissions(); };
    const QFile::Permissions privateMode =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
    // The first write creates the file readable and writable by its owner only.
    ASSERT_TRUE(TDataAccess::WriteInteger("S", "A", 1));
    EXPECT_EQ(mode(), privateMode);

    const QFile::Permissions shared = privateMode | QFile::ReadGroup | QFile::ReadOther;
    ASSERT_TRUE(QFile::setPermissions(TDataAccess::SettingsPath(), shared));
    // A later write keeps the wider mode set on the existing file.
    ASSERT_TRUE(TDataAccess::WriteInteger("S", "B", 2));
    EXPECT_EQ(mode(), shared);
}

} // namespace

namespace {

TEST(SettingsFile, ALargeFileIsParsedOnceForManyReadsAndAgainOnlyWhenItChanges)
{
    // 16 MiB with many keys once took most of a minute to start: parsed for every key read.
    QByteArray content = "[Big]\n";
    // Each line is about 70 bytes, so 4 MiB holds tens of thousands of keys and Key0 to Key499 all
    // exist.
    for (int i = 0; content.size() < 4 * 1024 * 1024; ++i)
        content += "Key" + QByteArray::number(i) + "=" + QByteArray(60, 'v') + "\n";
    content += "[Messages]\nBufferSize=700\n";
    WriteRaw(content);
    const qint64 before = TSettingsFile::ParseCount();
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(TDataAccess::ReadString("Big", "Key" + QString::number(i), ""), QString(60, 'v'));
    EXPECT_EQ(TDataAccess::ReadInteger("Messages", "BufferSize", 0), 700);
    // 500 text reads and one integer read cost a single parse.
    EXPECT_EQ(TSettingsFile::ParseCount() - before, 1);

    // Changed in place, at once and to the same size: the change is seen all the same.
    content.replace("BufferSize=700", "BufferSize=800");
    // The file keeps its size and is rewritten right after the last read, yet the next read sees
    // 800.
    WriteRaw(content);
    EXPECT_EQ(TDataAccess::ReadInteger("Messages", "BufferSize", 0), 800);
    // A write of our own is read back as a fresh start would read it.
    EXPECT_TRUE(TDataAccess::WriteString("Messages", "Title", "  spaced  "));
    // The surrounding spaces written are trimmed on reading, as they would be after a restart.
    EXPECT_EQ(TDataAccess::ReadString("Messages", "Title", ""), "spaced");
    EXPECT_EQ(TDataAccess::ReadInteger("Messages", "BufferSize", 0), 800);

    // Writes of our own keep the parsed file: a start that writes a few keys parses once.
    const qint64 beforeWrites = TSettingsFile::ParseCount();
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(TDataAccess::WriteInteger("Messages", "Written", i));
        EXPECT_EQ(TDataAccess::ReadInteger("Messages", "Written", -1), i);
    }
    EXPECT_EQ(TDataAccess::ReadString("Big", "Key7", ""), QString(60, 'v'));
    // Five write-then-read rounds and a read from the big section add no parse.
    EXPECT_EQ(TSettingsFile::ParseCount(), beforeWrites);
}

} // namespace
