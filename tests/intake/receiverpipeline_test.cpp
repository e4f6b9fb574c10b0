// Receiving through the receiver driver library: our simulated libdorrel.so, loaded by the
// device thread with dlopen, reads lines that the test writes into a pseudo-terminal. Pages
// come out stored, filtered and feeding a watchdog alarm; a library that is missing or
// incomplete leaves the system stopped with the driver's messages.

#include "core/exceptions.h"
#include "logs/alertlog.h"
#include "pipelinetest.h"
#include "support/logfiles.h"

#include <QDir>

using namespace tarvex;
using namespace tarvex::test;

namespace {

class ReceiverPipelineTest : public TPipelineTest {
protected:
    // Stores the slave side of a fresh pseudo-terminal as the Hardware CommPort setting, so the
    // driver reads whatever the test writes into the pty.
    void SetUp() override
    {
        TPipelineTest::SetUp();
        ASSERT_TRUE(pty.IsOpen());
        TDataAccess::WriteString(QStringLiteral("Hardware"), QStringLiteral("CommPort"),
                                 pty.SlavePath());
    }

    // Builds the system and records every status text, page text, filter hit and alarm firing in
    // the lists below. Assertions can then wait on those lists with PumpUntil.
    void MakeAndHook()
    {
        MakeSystem();
        QObject::connect(reception.get(), &TVelReception::StatusText,
                         [this](const QString& text, bool) { statuses << text; });
        QObject::connect(reception.get(), &TVelReception::PageReceived,
                         [this](const TVelMessage& page) { pages << page.MsgText; });
        QObject::connect(
            reception.get(), &TVelReception::HitArrived,
            [this](const TVelMessage& hit) { hits << hit.FilterName + ": " + hit.MsgText; });
        QObject::connect(reception.get(), &TVelReception::AlarmFired,
                         [this](int channelNo, const QString& name) {
                             fired << QStringLiteral("%1 %2").arg(channelNo).arg(name);
                         });
    }

    // Matches by prefix, because the tests know only how a status begins and not the details that
    // follow it.
    bool HasStatus(const QString& start) const
    {
        return std::any_of(statuses.begin(), statuses.end(),
                           [&](const QString& text) { return text.startsWith(start); });
    }

    TPty pty;
    QStringList statuses;
    QStringList pages;
    QStringList hits;
    QStringList fired;
};

TEST_F(ReceiverPipelineTest, PagesFromTheReceiverAreStoredFilteredAndFeedTheAlarms)
{
    MakeAndHook();
    AddTextFilter(QStringLiteral("Fire words"), QStringLiteral("FIRE"));
    const TVelAlarm* alarm = WatchCapcode(2, 555, 60);
    system->AlertLog().SetLogEnabled(true);

    ASSERT_EQ(system->Start(0), rsReceiver);
    ASSERT_TRUE(PumpUntil([&] { return HasStatus("Receiver ready on"); }));
    EXPECT_TRUE(boxes.Shown().empty());

    // Four lines go in. The first is a tab-separated page. The second is in the POCSAG1200 text
    // form. The third is neither and is reported as malformed. The fourth is tab-separated, ends
    // in CR LF and has level -1.
    ASSERT_TRUE(pty.Write("128\t1234567\t3\t1200\tCAP\t1\tFIRE at the mill\n"
                          "POCSAG1200: Address: 1234568  Function: 2  Alpha:   hello there\n"
                          "this is not a page\n"
                          "130\t42\t-1\t2400\tX\t4\tgolay text\r\n"));
    ASSERT_TRUE(PumpUntil([&] { return pages.size() == 3 && HasStatus("Malformed line"); }));
    // Only the first page contains FIRE, so the text filter hits exactly once.
    EXPECT_EQ(hits, QStringList{"Fire words: FIRE at the mill"});

    // Seen after 59 s, the alarm counts its 60 s anew: silent at 60 s, firing at 119 s.
    clock.AdvanceSeconds(59);
    // The first field picks the channel, as the stored rows below show: 128 is channel 1, 129
    // channel 2, 130 channel 3. Capcode 555 therefore arrives on channel 2 at 59 s.
    ASSERT_TRUE(pty.Write("129\t555\t0\t512\tW\t1\talive\n"));
    ASSERT_TRUE(PumpUntil([&] { return pages.size() == 4; }));
    // At 60 s only 1 s has passed since capcode 555 was last seen, so the alarm stays silent.
    clock.AdvanceSeconds(1);
    EXPECT_TRUE(fired.isEmpty());
    const QString log = system->AlertLog().LogFileName();
    // The log size is taken before the firing, so that only the entry the alarm adds is checked.
    const qsizetype logBefore = ReadWholeFile(log).size();
    // At 119 s, 60 s have passed since the page at 59 s, so channel 2's alarm fires at once.
    clock.AdvanceSeconds(59);
    EXPECT_EQ(fired, QStringList{QStringLiteral("2 %1").arg(alarm->Name())});
    EXPECT_EQ(reception->AlarmChannelsText(), "Alarm on channel:  2");
    const QString entry = QString::fromUtf8(ReadWholeFile(log).mid(logBefore));
    EXPECT_TRUE(entry.contains("Alarm on channel 2\r\nCapcode 555 has not appeared"))
        << entry.toStdString();

    EXPECT_EQ(system->Stop(), rsStopped);
    EXPECT_TRUE(HasStatus("Receiver stopped"));

    struct TRow {
        int channelNo, capcode, level, baudRate;
        QString protocol, capcodeId, text;
    };
    // In the order of arrival on each channel (the channels run side by side).
    const TRow expected[] = {
        {1, 1234567, 3, 1200, "Pocsag", "CAP", "FIRE at the mill"},
        {1, 1234568, 2, 1200, "Pocsag", "Alpha", "hello there"},
        {2, 555, 0, 512, "Pocsag", "W", "alive"},
        {3, 42, -1, 2400, "Golay", "X", "golay text"},
    };
    // Each row's columns are joined with '|' and ordered by channel and then by id, which gives
    // arrival order within each channel.
    const QVariantList rows = Stored(
        "ChannelNo || '|' || Capcode || '|' || VelLevel || '|' || BaudRate || '|' || Protocol || "
        "'|' || CapcodeId || '|' || MsgText",
        "ChannelNo, Id");
    ASSERT_EQ(rows.size(), qsizetype(std::size(expected)));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const TRow& row = expected[i];
        // The POCSAG1200 line gives level 2 from its Function field, 1200 baud from its prefix and
        // "Alpha" as its capcode id. The sixth tab field picks the protocol: 1 is Pocsag and 4 is
        // Golay.
        EXPECT_EQ(rows[i].toString(), QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                                          .arg(row.channelNo)
                                          .arg(row.capcode)
                                          .arg(row.level)
                                          .arg(row.baudRate)
                                          .arg(row.protocol, row.capcodeId, row.text));
    }
}

TEST_F(ReceiverPipelineTest, StopEndsTheReceiverFirstAndStoresAllItDelivered)
{
    MakeAndHook();
    ASSERT_EQ(system->Start(0), rsReceiver);
    ASSERT_TRUE(PumpUntil([&] { return HasStatus("Receiver ready on"); }));
    // 300 pages are spread over the four channels by i % 4, and each text carries its own index i
    // so that gaps and duplicates can be found.
    QByteArray lines;
    for (int i = 0; i < 300; ++i)
        lines +=
            QStringLiteral("%1\t%2\t0\t1200\tId\t1\tline %2\n").arg(128 + i % 4).arg(i).toUtf8();
    ASSERT_TRUE(pty.Write(lines));
    // Stop is called only after delivery has begun, so it interrupts a receiver that is still
    // handing pages over.
    ASSERT_TRUE(PumpUntil([&] { return !pages.isEmpty(); }));
    {
        TWatchdog watchdog(20, "Stop while the receiver delivers");
        EXPECT_EQ(system->Stop(), rsStopped);
    }
    // Whatever the driver handed over before it stopped is stored, in order, nothing more.
    const QStringList stored = StoredTexts();
    // Every accepted page reached both the store and the PageReceived signal, in the same order.
    EXPECT_EQ(stored.size(), system->AcceptedPages());
    EXPECT_EQ(stored, pages);
    QStringList sorted = stored;
    // Sorts by the number after "line " (five characters). The stored pages must then read 0, 1, 2
    // and so on with no gap: a prefix of what was written.
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
        return a.mid(5).toInt() < b.mid(5).toInt();
    });
    // Sorting keeps duplicates, so the size must match the set of distinct texts.
    EXPECT_EQ(sorted.size(), QSet<QString>(stored.begin(), stored.end()).size());
    for (int i = 0; i < sorted.size(); ++i)
        EXPECT_EQ(sorted[i], QStringLiteral("line %1").arg(i)) << "a gap";
}

// Threads of this process.
int ThreadCount()
{
    // Each subfolder of /proc/self/task is one thread of this process.
    return int(QDir(QStringLiteral("/proc/self/task"))
                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                   .size());
}

TEST_F(ReceiverPipelineTest, AMissingOrIncompleteLibraryLeavesTheSystemStopped)
{
    const QString drivers = QStringLiteral(TARVEX_BINARY_DIR "/tests/drivers/");
    // The home folder holds no driver library, and each of the other folders holds a build that
    // lacks one or both routines. When both are missing, only Send is named.
    struct TCase {
        QString folder;
        QString message;
    } cases[] = {
        {THomeFolder::Path(), "Cannot find \"libdorrel.so\" file."},
        {drivers + "withoutSend", "Library \"libdorrel.so\" does not contain \"Send\" routine."},
        {drivers + "withoutInit", "Library \"libdorrel.so\" does not contain \"Init\" routine."},
        {drivers + "withoutBoth", "Library \"libdorrel.so\" does not contain \"Send\" routine."},
    };
    MakeAndHook();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        TDataAccess::WriteString(QStringLiteral("Hardware"), QStringLiteral("DriverPath"),
                                 c.folder);
        boxes.ClearShown();
        // Counted before each attempt, so a thread left behind by a failed start shows up as a
        // difference.
        const int threads = ThreadCount();

        // A failed start returns rsStopped and shows exactly one error box holding the driver's
        // message.
        EXPECT_EQ(system->Start(0), rsStopped);
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_EQ(boxes.Shown()[0].Kind, TBoxKind::Error);
        EXPECT_EQ(boxes.Shown()[0].Text, c.message);
        EXPECT_EQ(system->RunState(), rsStopped);
        EXPECT_EQ(system->MainBuffer(), nullptr);
        for (int channelNo = 1; channelNo <= 4; ++channelNo)
            EXPECT_FALSE(Channel(channelNo).IsRunning());
        EXPECT_EQ(ThreadCount(), threads) << "a thread was left running";
        // After the failed start, a page fed on channel 1 is not accepted.
        EXPECT_FALSE(Feed(1, 1, "dropped"));

        // The hardware commands pass the same failure on to their caller.
        EXPECT_THROW(system->ApplyHardware(Channel(1)), EVelException);
    }
    // A failed start reports nothing through StatusText, whichever library caused it.
    EXPECT_TRUE(statuses.isEmpty());
}

} // namespace
