// The machinery every log shares: numbered files, rotation, settings, failures, threads and
// the viewer notification. The gateway log stands in for all three.

#include "core/exceptions.h"
#include "logs/alertlog.h"
#include "logs/logdevice.h"
#include "logs/ondralog.h"
#include "store/dataaccess.h"
#include "store/folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

using namespace tarvex;

namespace {

// Returns an empty array when the file cannot be opened, so a missing file compares like an empty
// one.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Builds the path of gateway log file number N in the Logs folder.
QString LogPath(int number) {
    return AppFolder("Logs") + QStringLiteral("OndraLog%1.txt").arg(number);
}

// The entry numbers and descriptions of a gateway log file, in file order.
std::vector<std::pair<int, QString>> Entries(const QString& path) {
    // An entry has a header with its number and a bracketed part, one free line, a Description
    // line, a Debug Info line and an empty line. Every line ends in CR LF.
    static const QRegularExpression entry(
        QStringLiteral("Log Item: (\\d+) \\([^)]*\\)\r\n[^\r\n]*\r\nDescription: ([^\r\n]*)\r\n"
                       "Debug Info: [^\r\n]*\r\n\r\n"));
    std::vector<std::pair<int, QString>> result;
    const QString text = QString::fromUtf8(ReadFile(path));
    qsizetype consumed = 0;
    for (auto it = entry.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        // Each match must begin where the previous one ended, so any text before or between
        // entries fails the test.
        EXPECT_EQ(match.capturedStart(), consumed) << "unexpected text in " << path.toStdString();
        consumed = match.capturedEnd();
        result.emplace_back(match.captured(1).toInt(), match.captured(2));
    }
    // Anything after the last entry fails the test as well.
    EXPECT_EQ(consumed, text.size()) << "unexpected text at the end of " << path.toStdString();
    return result;
}

QStringList LogFolderFiles() {
    // Sorted by name, so comparisons do not depend on the order the directory returns.
    return QDir(AppFolder("Logs")).entryList(QDir::Files, QDir::Name);
}

// Counts the warnings a log prints while it lives.
class TWarningCounter {
public:
    // The count and the saved handler are static, so only one counter may live at a time. The
    // destructor puts back the handler that was in place before.
    TWarningCounter() { s_count = 0, s_previous = qInstallMessageHandler(&Handle); }
    ~TWarningCounter() { qInstallMessageHandler(s_previous); }
    int Count() const { return s_count; }

private:
    static void Handle(QtMsgType type, const QMessageLogContext&, const QString& text) {
        // Only warnings from the gateway log are counted. No message is passed on to the previous
        // handler while the counter lives.
        if (type == QtWarningMsg && text.startsWith(QLatin1String("Log OndraLog")))
            ++s_count;
    }
    static inline int s_count = 0;
    static inline QtMessageHandler s_previous = nullptr;
};

// A viewer: keeps every notification it receives.
class TRecordingViewer : public QObject {
public:
    bool event(QEvent* event) override {
        // Log notifications arrive as posted events of TLogEvent::kType, and anything else goes to
        // the QObject handler.
        if (event->type() != TLogEvent::kType)
            return QObject::event(event);
        const auto* entry = static_cast<TLogEvent*>(event);
        Received.emplace_back(entry->Flag, entry->Text);
        return true;
    }
    std::vector<std::pair<int, QString>> Received;
};

// A log kind that forgets its section or pattern.
class TIncompleteLog : public TCustomLog {
public:
    // Passes the given section and pattern straight to the base, which refuses an empty one.
    TIncompleteLog(const QString& section, const QString& pattern) : TCustomLog(section, pattern) {}
    QString TitleName() const override { return QString(); }

protected:
    QString FormatEntry(int, const QString&, const QString&, const QString&) const override {
        return QString();
    }
};

TEST(CustomLog, MissingDefaultsAreRefused) {
    // Each pair leaves exactly one of the two defaults empty, and the message names the one that
    // is missing.
    for (const auto& [section, pattern] : {std::pair<QString, QString>{"", "Log%d.txt"},
                                           std::pair<QString, QString>{"Section", ""}}) {
        try {
            TIncompleteLog log(section, pattern);
            ADD_FAILURE() << "created without " << (section.isEmpty() ? "section" : "pattern");
        } catch (const EVelIncompleteObject& e) {
            EXPECT_EQ(e.Message(), "Cannot create log object without defaults");
        }
    }
}

TEST(CustomLog, DefaultsAndFirstFile) {
    TOndraLog log;
    // A fresh store gives ten files of 10000 entries each, with the log starting in file 1 with no
    // entries.
    EXPECT_EQ(log.MaxFiles(), 10);
    EXPECT_EQ(log.MaxItems(), 10000);
    EXPECT_EQ(log.LogItemsCount(), 0);
    EXPECT_EQ(log.LogFilesCount(), 1);
    EXPECT_EQ(log.LogFileName(), LogPath(1));
    EXPECT_TRUE(log.LogEnabled());
    EXPECT_FALSE(log.StayOnTop());
    EXPECT_FALSE(log.DebugMode());
    EXPECT_EQ(log.FillColour(), int(0xFF000005));
    EXPECT_EQ(log.FontColour(), int(0xFF000008));
    EXPECT_EQ(log.FontSize(), 9);
    EXPECT_EQ(log.FontType(), "Tahoma");
    EXPECT_EQ(log.FontStyle(), 0);
    EXPECT_EQ(log.SelColour(), 0);
    EXPECT_TRUE(QFileInfo::exists(LogPath(1))) << "the current file is created at once";
    EXPECT_EQ(log.WriteError(), QString());
}

TEST(CustomLog, RotationAcrossFiles) {
    // A file 2 left from earlier must be emptied, not appended to, when rotation reaches it.
    QDir().mkpath(AppFolder("Logs"));
    QFile stale(LogPath(2));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("left over from an earlier rotation\r\n");
    stale.close();

    TOndraLog log;
    // Three entries per file and two files: numbering restarts at 1 in each new file, and file 1
    // is reused after file 2 fills.
    log.SetMaxItems(3);
    log.SetMaxFiles(2);
    // Entry k goes to file f as number n.
    const struct {
        int file;
        int number;
    } expected[] = {{1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 2}, {2, 3}, {1, 1}, {1, 2}};
    for (int k = 0; k < 8; ++k) {
        log.AddEntry("Event", QStringLiteral("entry %1").arg(k + 1), QString());
        EXPECT_EQ(log.LogFilesCount(), expected[k].file) << k + 1;
        EXPECT_EQ(log.LogItemsCount(), expected[k].number) << k + 1;
        EXPECT_EQ(log.LogFileName(), LogPath(expected[k].file)) << k + 1;
    }
    using TEntries = std::vector<std::pair<int, QString>>;
    // File 1 is emptied when it is reused, so only entries 7 and 8 remain in it.
    EXPECT_EQ(Entries(LogPath(1)), (TEntries{{1, "entry 7"}, {2, "entry 8"}}));
    EXPECT_EQ(Entries(LogPath(2)), (TEntries{{1, "entry 4"}, {2, "entry 5"}, {3, "entry 6"}}));
    EXPECT_EQ(LogFolderFiles(), (QStringList{"OndraLog1.txt", "OndraLog2.txt"}));
    // The counters are on disk after every entry.
    EXPECT_EQ(TDataAccess::ReadInteger("OndraLog", "LogItemsCount", -1), 2);
    EXPECT_EQ(TDataAccess::ReadInteger("OndraLog", "LogFilesCount", -1), 1);
    EXPECT_EQ(TDataAccess::ReadString("OndraLog", "LogFileName", ""), LogPath(1));
}

TEST(CustomLog, ANewLogFileIsPrivateAndAnExistingOneKeepsItsMode)
{
    const QFile::Permissions shared = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                      QFile::WriteUser | QFile::ReadGroup | QFile::ReadOther;
    {
        TOndraLog log;
        log.AddEntry("Event", "first", QString());
        EXPECT_EQ(int(QFileInfo(LogPath(1)).permissions() & 0x6077), 0x6000) << "owner only";
        // Widened by hand: the second log must open the existing file without setting its mode
        // again.
        ASSERT_TRUE(QFile::setPermissions(LogPath(1), shared));
    }
    TOndraLog log;
    log.AddEntry("Event", "second", QString());
    EXPECT_EQ(QFileInfo(LogPath(1)).permissions(), shared);
}

TEST(CustomLog, RestartContinuesInTheSameFile) {
    {
        TOndraLog log;
        log.SetMaxItems(10);
        log.SetMaxFiles(3);
        // Fifteen entries at ten per file leave ten in file 1 and five in file 2.
        for (int k = 1; k <= 15; ++k)
            log.AddEntry("Event", QStringLiteral("entry %1").arg(k), QString());
        EXPECT_EQ(log.LogFilesCount(), 2);
        EXPECT_EQ(log.LogItemsCount(), 5);
    }
    // The new log reads the counters back from the store and appends "after restart" to file 2 as
    // its sixth entry.
    TOndraLog log;
    EXPECT_EQ(log.MaxItems(), 10);
    log.AddEntry("Event", "after restart", QString());
    EXPECT_EQ(log.LogFilesCount(), 2);
    const auto entries = Entries(LogPath(2));
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries.back(), std::make_pair(6, QString("after restart")));
}

TEST(CustomLog, DisabledLogWritesNothing) {
    TOndraLog log;
    log.AddEntry("Event", "one", QString());
    log.SetLogEnabled(false);
    const QByteArray before = ReadFile(LogPath(1));
    // While the log is disabled, neither the file nor the item count changes.
    log.AddEntry("Event", "two", QString());
    EXPECT_EQ(ReadFile(LogPath(1)), before);
    EXPECT_EQ(log.LogItemsCount(), 1);
}

TEST(CustomLog, SettingsReadAndWritten) {
    // Colours are read from hex text into signed ints and saved back in decimal. 0x00FF8000
    // becomes 16744448, and 0xFF000008 becomes -16777208.
    TDataAccess::WriteSection("OndraLog", {{"MaxFiles", "4"},
                                           {"MaxItems", "25"},
                                           {"StayOnTop", "1"},
                                           {"DebugMode", "1"},
                                           {"FillColour", "0x00FF8000"},
                                           {"FontColour", "0xFF000008"},
                                           {"FontSize", "12"},
                                           {"FontType", "DejaVu Sans"},
                                           {"FontStyle", "3"},
                                           {"SelColour", "255"}});
    TOndraLog log;
    EXPECT_EQ(log.MaxFiles(), 4);
    EXPECT_EQ(log.MaxItems(), 25);
    EXPECT_TRUE(log.StayOnTop());
    EXPECT_TRUE(log.DebugMode());
    EXPECT_EQ(log.FillColour(), 0x00FF8000);
    EXPECT_EQ(log.FontColour(), int(0xFF000008));
    EXPECT_EQ(log.FontSize(), 12);
    EXPECT_EQ(log.FontType(), "DejaVu Sans");
    EXPECT_EQ(log.FontStyle(), 3);
    EXPECT_EQ(log.SelColour(), 255);

    // Zero and negative limits are ignored, and the previous values stay.
    for (int rejected : {0, -1}) {
        log.SetMaxItems(rejected);
        log.SetMaxFiles(rejected);
    }
    EXPECT_EQ(log.MaxItems(), 25);
    EXPECT_EQ(log.MaxFiles(), 4);
    log.SetStayOnTop(false);
    log.SetFontType("Noto Sans");
    log.SaveSettings();

    // Keys already in the section keep their stored order. The counters, current file name and
    // enabled flag that were missing are added after them.
    EXPECT_EQ(TDataAccess::ReadSection("OndraLog"), (TKeyValues{{"MaxFiles", "4"},
                                                                {"MaxItems", "25"},
                                                                {"StayOnTop", "0"},
                                                                {"DebugMode", "1"},
                                                                {"FillColour", "16744448"},
                                                                {"FontColour", "-16777208"},
                                                                {"FontSize", "12"},
                                                                {"FontType", "Noto Sans"},
                                                                {"FontStyle", "3"},
                                                                {"SelColour", "255"},
                                                                {"LogItemsCount", "0"},
                                                                {"LogFilesCount", "1"},
                                                                {"LogFileName", LogPath(1)},
                                                                {"LogEnabled", "1"}}));
}

TEST(CustomLog, SettingsOfANewSectionInTheirOrder) {
    TOndraLog log;
    // The first entry creates the section, with the counters and file name ahead of the other
    // settings.
    log.AddEntry("Event", "one", QString());
    QStringList keys;
    for (const auto& pair : TDataAccess::ReadSection("OndraLog"))
        keys << pair.first;
    EXPECT_EQ(keys, (QStringList{"LogItemsCount", "LogFilesCount", "LogFileName", "MaxFiles",
                                 "MaxItems", "StayOnTop", "DebugMode", "LogEnabled", "FillColour",
                                 "FontColour", "FontSize", "FontType", "FontStyle", "SelColour"}));
}

TEST(CustomLog, CountersOutsideTheirRangeStayInTheRotation) {
    // Out-of-range counters are brought back on load: items to 0 and files to 1. With one item per
    // file and two files, five entries then rotate between files 1 and 2 only.
    TDataAccess::WriteSection(
        "OndraLog",
        {{"MaxFiles", "2"}, {"MaxItems", "1"}, {"LogItemsCount", "-7"}, {"LogFilesCount", "-3"}});
    TOndraLog log;
    EXPECT_EQ(log.LogItemsCount(), 0);
    EXPECT_EQ(log.LogFilesCount(), 1);
    for (int k = 0; k < 5; ++k)
        log.AddEntry("Event", "x", QString());
    EXPECT_EQ(LogFolderFiles(), (QStringList{"OndraLog1.txt", "OndraLog2.txt"}));
}

TEST(CustomLog, ViewerFollowsEntriesAndNewFiles) {
    TOndraLog log;
    log.SetMaxItems(2);
    TRecordingViewer viewer;
    // Notifications are posted to the viewer and delivered by sendPostedEvents below. Those posted
    // before SetViewer(nullptr) still arrive, while the entry written after it is never posted.
    log.SetViewer(&viewer);
    for (int k = 1; k <= 3; ++k)
        log.AddEntry("Event", QStringLiteral("entry %1").arg(k), QString());
    log.SetViewer(nullptr);
    log.AddEntry("Event", "unseen", QString());
    QCoreApplication::sendPostedEvents(&viewer, TLogEvent::kType);

    ASSERT_EQ(viewer.Received.size(), 4u);
    EXPECT_EQ(viewer.Received[0].first, TLogEvent::NewEntry);
    EXPECT_TRUE(viewer.Received[0].second.startsWith("Log Item: 1 ("));
    EXPECT_TRUE(viewer.Received[0].second.contains("Description: entry 1\r\n"));
    EXPECT_EQ(viewer.Received[1].first, TLogEvent::NewEntry);
    // The NewFile event carries the path of file 2 and comes before the first entry written into
    // it.
    EXPECT_EQ(viewer.Received[2], std::make_pair(int(TLogEvent::NewFile), LogPath(2)));
    EXPECT_EQ(viewer.Received[3].first, TLogEvent::NewEntry);
    EXPECT_TRUE(viewer.Received[3].second.contains("Description: entry 3\r\n"));

    QStringList lines;
    // LoadIntoLines reads the current file, file 2, which holds entry 3 and the unseen entry. The
    // description is the third line of each entry.
    log.LoadIntoLines(lines);
    EXPECT_EQ(lines.size(), 10) << "two entries of five lines each";
    EXPECT_TRUE(lines[0].startsWith("Log Item: 1 ("));
    EXPECT_EQ(lines[2], "Description: entry 3");
    EXPECT_EQ(lines[7], "Description: unseen");
}

TEST(CustomLog, RemovedLogsFolderIsRecreated) {
    TOndraLog log;
    log.AddEntry("Event", "before", QString());
    // The folder disappears between two writes.
    ASSERT_TRUE(QDir(AppFolder("Logs")).removeRecursively());
    log.AddEntry("Event", "after", QString());
    EXPECT_EQ(log.WriteError(), QString());
    const auto entries = Entries(LogPath(1));
    ASSERT_EQ(entries.size(), 1u);
    // The recreated file holds only the new entry, which keeps number 2 because the counter
    // survived.
    EXPECT_EQ(entries[0], std::make_pair(2, QString("after")));
}

TEST(CustomLog, FailedWritesAreReportedOnceAndRetried) {
    TWarningCounter warnings;
    TOndraLog log;
    log.AddEntry("Event", "one", QString());
    // The folder replaced by a plain file: neither folder nor log file can be made.
    ASSERT_TRUE(QDir(AppFolder("Logs")).removeRecursively());
    QFile blocker(THomeFolder::Path() + "/Logs");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    // Three failing writes produce a single warning.
    for (int k = 0; k < 3; ++k)
        log.AddEntry("Event", "secret text", QString());
    EXPECT_EQ(warnings.Count(), 1);
    EXPECT_FALSE(log.WriteError().isEmpty());
    EXPECT_FALSE(log.WriteError().contains("secret")) << "the status never carries entry text";
    EXPECT_EQ(log.LogItemsCount(), 1) << "entries that did not reach the file are not counted";

    ASSERT_TRUE(QFile::remove(THomeFolder::Path() + "/Logs"));
    // Once the blocking file is gone, the next entry recreates the folder, writes successfully and
    // clears the error.
    log.AddEntry("Event", "recovered", QString());
    EXPECT_EQ(log.WriteError(), QString());
    EXPECT_EQ(Entries(LogPath(1)), (std::vector<std::pair<int, QString>>{{2, "recovered"}}));

    // A new failure is reported again.
    log.SetMaxItems(2);
    ASSERT_TRUE(QDir(AppFolder("Logs")).removeRecursively());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    log.AddEntry("Event", "rotates into nowhere", QString());
    // A failure that follows a success is a new failure, so it warns again.
    EXPECT_EQ(warnings.Count(), 2);
    EXPECT_EQ(log.LogFilesCount(), 2);
    EXPECT_EQ(log.LogItemsCount(), 0);
}

TEST(CustomLog, UnwritablePathKeepsTheCallerGoing) {
    // No file can be created under that path, so the error shows at construction, before any entry
    // is written.
    TDataAccess::WriteString("OndraLog", "LogFileName", "/proc/tarvex-no-such-dir/OndraLog1.txt");
    TWarningCounter warnings;
    TOndraLog log;
    EXPECT_FALSE(log.WriteError().isEmpty());
    for (int k = 0; k < 3; ++k)
        log.AddEntry("Event", "lost", QString());
    EXPECT_EQ(warnings.Count(), 1);
    EXPECT_EQ(log.LogItemsCount(), 0);

    TDataAccess::WriteString("OndraLog", "LogFileName", LogPath(1));
    // Reloading picks up the new path, and the next successful write clears the error.
    log.LoadSettings();
    log.AddEntry("Event", "kept", QString());
    EXPECT_EQ(log.WriteError(), QString());
    EXPECT_EQ(Entries(LogPath(1)), (std::vector<std::pair<int, QString>>{{1, "kept"}}));
}

TEST(CustomLog, FullDiskKeepsTheCallerGoing) {
    // Opening /dev/full succeeds, so the failure appears only when an entry is written.
    TDataAccess::WriteString("OndraLog", "LogFileName", "/dev/full");
    TWarningCounter warnings;
    TOndraLog log;
    EXPECT_EQ(log.WriteError(), QString()) << "/dev/full opens, only writing fails";
    for (int k = 0; k < 3; ++k)
        log.AddEntry("Event", "lost", QString());
    EXPECT_EQ(warnings.Count(), 1);
    EXPECT_FALSE(log.WriteError().isEmpty());
    EXPECT_EQ(log.LogItemsCount(), 0);

    // After a partial write the next entry starts on a line of its own.
    TDataAccess::WriteString("OndraLog", "LogFileName", LogPath(1));
    log.LoadSettings();
    log.AddEntry("Event", "kept", QString());
    // After a failed write, the next entry starts with CR LF, even when it goes to a different
    // file, as it does here.
    EXPECT_TRUE(ReadFile(LogPath(1)).startsWith("\r\nLog Item: 1 ("));
}

TEST(CustomLog, ConcurrentWritersAreSerialised) {
    // 4 threads times 30 entries gives 120 entries. At 7 per file that makes 18 files, the last
    // holding 1 entry. MaxFiles of 100 keeps rotation from wrapping back to file 1.
    constexpr int kThreads = 4;
    constexpr int kEntriesPerThread = 30;
    constexpr int kMaxItems = 7;
    TOndraLog log;
    log.SetMaxItems(kMaxItems);
    log.SetMaxFiles(100);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&log, t] {
            for (int k = 0; k < kEntriesPerThread; ++k)
                log.AddEntry("Event", QStringLiteral("thread %1 entry %2").arg(t).arg(k),
                             QString(200, QChar('a' + t)));
        });
    }
    for (auto& thread : threads)
        thread.join();

    constexpr int kTotal = kThreads * kEntriesPerThread;
    constexpr int kFiles = (kTotal + kMaxItems - 1) / kMaxItems;
    EXPECT_EQ(LogFolderFiles().size(), kFiles);
    QSet<QString> seen;
    for (int f = 1; f <= kFiles; ++f) {
        const auto entries = Entries(LogPath(f));
        // Every file but the last is full, and the last holds what remains: 120 - 17 * 7 = 1.
        const size_t expectedCount = f < kFiles ? kMaxItems : kTotal - (kFiles - 1) * kMaxItems;
        ASSERT_EQ(entries.size(), expectedCount) << f;
        for (size_t i = 0; i < entries.size(); ++i) {
            // Numbers run from 1 without gaps in every file, so no two writers claimed the same
            // slot.
            EXPECT_EQ(entries[i].first, int(i) + 1) << f;
            seen.insert(entries[i].second);
        }
    }
    // All 120 descriptions are distinct, so none was lost or written twice.
    EXPECT_EQ(seen.size(), kTotal);
    EXPECT_EQ(log.LogFilesCount(), kFiles);
}

TEST(CustomLog, HostileTextsKeepTheLineStructure) {
    // 100 * 1024 / 11 gives 9309 copies of an 11-character line, about 100 k characters.
    const QString hundredKb = QString("0123456789\n").repeated(100 * 1024 / 11);
    // The texts carry forged headers, bare CR and LF, escape sequences, a NUL, Unicode line
    // separators and one very long text.
    const QString hostile[] = {
        "line1\r\nLog Item: 99 (forged)\r\nDescription: forged",
        "Alarm No: 5\r\nAlarm No: 6",
        "bare\nLF and bare\rCR and \n\r reversed",
        "\x1b[31mred\x1b[0m and bell\x07",
        QString("nul") + QChar(0) + "inside",
        QString("separators") + QChar(0x2028) + QChar(0x2029) + QChar(0x85) + QChar(0x7F),
        hundredKb,
    };
    struct TKind {
        std::function<std::unique_ptr<TCustomLog>()> make;
        QString header;
    } kinds[] = {{[] { return std::make_unique<TOndraLog>(); }, "Log Item:"},
                 {[] { return std::make_unique<TLogDevice>(); }, "Log Item:"},
                 {[] { return std::make_unique<TAlertLog>(); }, "Alarm No:"}};
    for (const TKind& kind : kinds) {
        auto log = kind.make();
        for (const QString& text : hostile)
            log->AddEntry(text, text, text);
        const int entries = int(std::size(hostile));
        EXPECT_EQ(log->LogItemsCount(), entries);

        const QByteArray bytes = ReadFile(log->LogFileName());
        ASSERT_FALSE(bytes.isEmpty());
        // In the file every CR is followed by LF, every LF follows a CR, and no byte below 0x20 is
        // left except the tab.
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            const char c = bytes[i];
            if (c == '\r')
                ASSERT_TRUE(i + 1 < bytes.size() && bytes[i + 1] == '\n') << "CR without LF";
            else if (c == '\n')
                ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "LF without CR";
            else
                ASSERT_FALSE(static_cast<unsigned char>(c) < 0x20 && c != '\t') << int(c);
        }
        const QString text = QString::fromUtf8(bytes);
        // The Unicode line and paragraph separators and the NEL character must not survive either.
        for (QChar c : text)
            ASSERT_FALSE(c.unicode() == 0x85 || c.unicode() == 0x2028 || c.unicode() == 0x2029);
        int headers = 0;
        // Forged headers must not start a line, so the count of lines with the header prefix
        // equals the number of real entries. Every line also stays within four field caps plus
        // 100.
        for (const QString& line : text.split("\r\n")) {
            headers += line.startsWith(kind.header) ? 1 : 0;
            EXPECT_LE(line.size(), 4 * TCustomLog::kMaxFieldLength + 100);
        }
        EXPECT_EQ(headers, entries) << kind.header.toStdString();
        // The long text is capped, and "more characters]" marks the place where it was cut.
        EXPECT_LT(bytes.size(), 3 * 4 * 8 * 1024 * 2) << "the 100 kB text is capped";
        EXPECT_TRUE(text.contains("more characters]"));
    }
}

} // namespace
