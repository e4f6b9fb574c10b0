// The pipeline under load and at its edges: stopping while every buffer is full, a burst far
// larger than the buffers, and the user interface taking the channel list's exclusive lock
// while the distributor waits on a full channel buffer.

#include "pipelinetest.h"

#include <QRegularExpression>
#include <QSet>
#include <atomic>
#include <fstream>
#include <future>
#include <map>
#include <sys/syscall.h>

using namespace tarvex;
using namespace tarvex::test;

namespace {

QString SequenceText(int channelNo, int sequence)
{
    return QStringLiteral("ch%1 #%2").arg(channelNo).arg(sequence);
}

// Checks that the stored texts are exactly the expected ones, each once, and that every
// channel's pages are stored in the order they were fed.
void ExpectStoredOnceInOrder(const QStringList& stored, const QSet<QString>& expected)
{
    EXPECT_EQ(stored.size(), expected.size());
    EXPECT_EQ(QSet<QString>(stored.begin(), stored.end()).size(), stored.size()) << "stored twice";
    static const QRegularExpression pattern(QStringLiteral("^ch(\\d) #(\\d+)$"));
    std::map<int, int> last;
    for (const QString& text : stored) {
        EXPECT_TRUE(expected.contains(text)) << text.toStdString();
        const QRegularExpressionMatch match = pattern.match(text);
        ASSERT_TRUE(match.hasMatch()) << text.toStdString();
        const int channelNo = match.captured(1).toInt();
        const int sequence = match.captured(2).toInt();
        if (last.count(channelNo)) {
            EXPECT_GT(sequence, last[channelNo]) << "out of order on channel " << channelNo;
        }
        last[channelNo] = sequence;
    }
}

// Whether a thread of this process sleeps in a futex (waiting for a lock).
bool WaitsInFutex(pid_t tid)
{
    std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    return file >> number && number == SYS_futex;
}

class PipelineLoadTest : public TPipelineTest {
protected:
    // Sizes below the editor's range, which the settings file would not give: set on the
    // loaded system, before its run starts.
    void SetBufferSizes(int main, int channel)
    {
        system->Settings().BufferSize = main;
        system->Settings().ChBufferSize = channel;
    }

    bool DistributorHoldsTheChannelList()
    {
        std::shared_mutex& lock = system->Channels().Lock();
        if (!lock.try_lock())
            return true;
        lock.unlock();
        return false;
    }
};

TEST_F(PipelineLoadTest, StopWhileEveryBufferIsFullStoresEveryAcceptedPageOnce)
{
    MakeSystem();
    SetBufferSizes(4, 3); // the main buffer holds 3 pages, each channel buffer 2
    StartFed();

    // The channel threads wait for the filter list inside their first page.
    auto filtersHeld = std::make_unique<TWriteLock>(system->Filters());
    constexpr int Pages = 40;
    std::vector<char> accepted(Pages, 0);
    std::atomic<bool> fed{false};
    std::thread feeder([&] {
        for (int i = 0; i < Pages; ++i)
            accepted[i] = Feed(1 + i % 4, i, SequenceText(1 + i % 4, i));
        fed = true;
    });
    // Full for good: 4 pages in the channel threads, 8 in their buffers, 1 with the
    // distributor and 3 in the main buffer; the callback waits with the 17th.
    const auto everyBufferFull = [&] {
        for (int channelNo = 1; channelNo <= 4; ++channelNo) {
            if (Channel(channelNo).Buffer()->Count() != 2)
                return false;
        }
        return system->MainBuffer()->Count() == 3 && system->AcceptedPages() == 16;
    };
    ASSERT_TRUE(SpinUntil(everyBufferFull));
    EXPECT_FALSE(fed) << "the callback waits while the main buffer is full";

    // The consumers come back only once Stop is under way.
    QTimer::singleShot(0, [&] { filtersHeld.reset(); });
    {
        TWatchdog watchdog(20, "Stop with every buffer full");
        EXPECT_EQ(system->Stop(), rsStopped);
        feeder.join();
    }

    QSet<QString> expected;
    for (int i = 0; i < Pages; ++i) {
        if (accepted[i])
            expected << SequenceText(1 + i % 4, i);
    }
    // The 16 that were inside, and perhaps the one the callback was waiting to put.
    EXPECT_GE(expected.size(), 16);
    EXPECT_LE(expected.size(), 17);
    EXPECT_EQ(system->AcceptedPages(), expected.size());
    ExpectStoredOnceInOrder(StoredTexts(), expected);
    EXPECT_EQ(reception->StoredCount(), expected.size()) << "stored before Stop returned";

    EXPECT_EQ(system->MainBuffer(), nullptr);
    for (int channelNo = 1; channelNo <= 4; ++channelNo)
        EXPECT_FALSE(Channel(channelNo).IsRunning());
}

TEST_F(PipelineLoadTest, ABurstThroughTheCallbackIsStoredOnceAndInOrderPerChannel)
{
    MakeSystem();
    StartFed();
    const int pages = 100000 / LoadDivisor;
    std::atomic<int> accepted{0};
    std::atomic<bool> fed{false};
    std::thread feeder([&] {
        for (int i = 0; i < pages; ++i)
            accepted += Feed(1 + i % 4, i, SequenceText(1 + i % 4, i)) ? 1 : 0;
        fed = true;
    });
    const bool done =
        PumpUntil([&] { return fed && reception->StoredCount() == accepted; }, 120000);
    feeder.join();
    ASSERT_TRUE(done) << reception->StoredCount() << " of " << accepted << " stored";
    EXPECT_EQ(accepted, pages) << "the callback waits while the buffer is full, it never drops";
    system->Stop();

    QSet<QString> expected;
    expected.reserve(pages);
    for (int i = 0; i < pages; ++i)
        expected << SequenceText(1 + i % 4, i);
    ExpectStoredOnceInOrder(StoredTexts(), expected);
}

// The distributor waits on a full channel buffer while holding the channel list's shared
// lock; the user interface switches that channel off, which takes the exclusive lock. The
// channel thread, in the middle of a page with a hit, needs the shared lock to prune the hit
// before it can take the next page and make room: a lock that held new readers back behind
// the waiting writer would leave all three waiting for each other for good.
TEST_F(PipelineLoadTest, SwitchingOffAChannelWhoseBufferIsFullDoesNotDeadlock)
{
    MakeSystem();
    SetBufferSizes(100, 3);
    AddTextFilter(QStringLiteral("Every page"), QStringLiteral("ch1"));
    StartFed();

    std::atomic<bool> switching{false};
    std::atomic<bool> sawWait{false};
    const pid_t uiThread = static_cast<pid_t>(::syscall(SYS_gettid));
    std::promise<void> locked;
    std::thread holder([&] {
        // Holds channel 1's thread inside its first page until the user interface waits.
        TWriteLock lock(system->Filters());
        locked.set_value();
        SpinUntil([&] { return switching.load(); }, 10000);
        sawWait = SpinUntil([&] { return WaitsInFutex(uiThread); }, 5000);
    });
    locked.get_future().wait();

    constexpr int Pages = 10;
    std::vector<char> accepted(Pages, 0);
    for (int i = 0; i < Pages; ++i)
        accepted[i] = Feed(1, i, SequenceText(1, i));
    // Page 0 in the channel thread, 1 and 2 in its buffer, the distributor waiting to put 3.
    ASSERT_TRUE(SpinUntil([&] {
        return system->MainBuffer()->Count() == Pages - 4 && Channel(1).Buffer()->Count() == 2 &&
               DistributorHoldsTheChannelList();
    }));

    {
        TWatchdog watchdog(20, "switching a channel off while the distributor waits on it");
        switching = true;
        system->Channels().SwitchOn(Channel(1), false);
        holder.join();
    }
    EXPECT_TRUE(sawWait) << "the switch waited for the distributor";
    EXPECT_FALSE(Channel(1).IsRunning());
    system->Stop();

    // Everything that reached the channel before it went off is stored, in order; what the
    // distributor found afterwards was dropped.
    const QStringList stored = StoredTexts();
    EXPECT_GE(stored.size(), 4);
    for (int i = 0; i < stored.size(); ++i)
        EXPECT_EQ(stored[i], SequenceText(1, i));
}

TEST_F(PipelineLoadTest, BuffersSetToOnePlaceStillCarryPages)
{
    MakeSystem();
    SetBufferSizes(1, 1); // a buffer of capacity 1 would hold nothing and block for good
    StartFed();
    constexpr int Pages = 20;
    {
        TWatchdog watchdog(20, "pages through buffers set to 1");
        std::thread feeder([&] {
            for (int i = 0; i < Pages; ++i)
                Feed(1 + i % 4, i, SequenceText(1 + i % 4, i));
        });
        EXPECT_TRUE(PumpUntil([&] { return system->AcceptedPages() == Pages; }));
        feeder.join();
    }
    system->Stop();
    EXPECT_EQ(StoredTexts().size(), Pages);
}

TEST_F(PipelineLoadTest, TheReceptionMayGoWhilePagesArePosted)
{
    MakeSystem();
    StartFed();
    std::atomic<bool> fed{false};
    std::thread feeder([&] {
        for (int i = 0; i < 3000; ++i)
            Feed(1 + i % 4, i, SequenceText(1 + i % 4, i));
        fed = true;
    });
    ASSERT_TRUE(PumpUntil([&] { return reception->StoredCount() > 0; }));
    reception.reset(); // the channel threads keep posting: to nobody from now on
    ASSERT_TRUE(PumpUntil([&] { return fed.load(); }, 20000));
    feeder.join();
    EXPECT_EQ(system->Stop(), rsStopped);
}

} // namespace
