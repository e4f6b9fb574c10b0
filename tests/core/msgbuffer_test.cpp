/*
 * Checks TVelMsgBuffer, a bounded queue of unique_ptr items built from a capacity, a name and a
 * wait time, and TSLLQueue, the unbounded list under it. Put and TryPut take the item only when
 * they accept it; Close refuses new items but lets queued ones drain, while Shutdown wakes every
 * waiter and refuses everything. TItem counts its live instances in g_alive, so the tests can show
 * that each item is freed exactly once, whether it is consumed, refused or still queued.
 */
#include "core/msgbuffer.h"

#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include <vector>

using namespace tarvex;

namespace {

// Tests read it before and after to prove that no TItem leaks and none is freed twice.
std::atomic<int> g_alive{0};

struct TItem {
    explicit TItem(int v, int p = 0) : value(v), producer(p) { ++g_alive; }
    ~TItem() { --g_alive; }
    int value;
    int producer;
};

using TBuffer = TVelMsgBuffer<TItem>;

// Put takes the unique_ptr by reference; when it refuses, the item stays in the local and is freed
// on return.
bool PutValue(TBuffer& buffer, int value, int producer = 0)
{
    auto item = std::make_unique<TItem>(value, producer);
    return buffer.Put(item);
}

// A capacity of 3 holds only 2 items. The third Put waits the 50 ms wait time and then fails, and
// it gets in once a Get has made room.
TEST(MsgBuffer, HoldsCapacityMinusOneAndRefusesAfterTheTimeout)
{
    TBuffer buffer(3, "Test", 50);
    EXPECT_TRUE(PutValue(buffer, 1));
    EXPECT_TRUE(PutValue(buffer, 2));
    auto third = std::make_unique<TItem>(3);
    EXPECT_FALSE(buffer.Put(third));
    ASSERT_NE(third, nullptr) << "a refused item stays with the caller";
    EXPECT_EQ(buffer.Get()->value, 1);
    EXPECT_TRUE(buffer.Put(third));
    EXPECT_EQ(third, nullptr);
    EXPECT_EQ(buffer.Count(), 2);
}

// TryPut never waits, even with NoTimeout. The final count of 2 is items 2 and 3, after 1 came out
// and 4 was refused by the closed buffer.
TEST(MsgBuffer, TryPutRefusesAFullBufferAtOnceEvenWithoutATimeout)
{
    TBuffer buffer(3, "Test", TBuffer::NoTimeout);
    auto item = std::make_unique<TItem>(1);
    EXPECT_TRUE(buffer.TryPut(item));
    item = std::make_unique<TItem>(2);
    EXPECT_TRUE(buffer.TryPut(item));
    item = std::make_unique<TItem>(3);
    EXPECT_FALSE(buffer.TryPut(item)) << "a full buffer must not hold the caller";
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(buffer.Get()->value, 1);
    EXPECT_TRUE(buffer.TryPut(item));
    buffer.Close();
    item = std::make_unique<TItem>(4);
    EXPECT_FALSE(buffer.TryPut(item)) << "a closed buffer takes nothing";
    EXPECT_EQ(buffer.Count(), 2);
}

TEST(MsgBuffer, ZeroArgumentsMeanTheDefaults)
{
    // Capacity 0 becomes 1000 and a wait time of 0 becomes 2000 ms. The last Get on the empty
    // buffer returns null only after waiting those 2 s.
    TBuffer buffer(0, "Defaults", 0);
    EXPECT_EQ(buffer.Capacity(), 1000);
    EXPECT_EQ(buffer.TimeoutMs(), 2000);
    for (int i = 0; i < 999; ++i)
        ASSERT_TRUE(PutValue(buffer, i));
    for (int i = 0; i < 999; ++i)
        ASSERT_EQ(buffer.Get()->value, i) << "items come out in the order they went in";
    EXPECT_EQ(buffer.Get(), nullptr) << "an empty buffer gives nothing after its time-out";
}

TEST(MsgBuffer, NullPutIsRefused)
{
    TBuffer buffer(10, "Test", 10);
    std::unique_ptr<TItem> none;
    EXPECT_FALSE(buffer.Put(none));
    EXPECT_EQ(buffer.Count(), 0);
}

// Shutdown may come before a getter starts waiting; a Get after Shutdown also returns null, so all
// three count as woken either way.
TEST(MsgBuffer, ShutdownWakesEveryWaiterAndRefusesFurtherCalls)
{
    TBuffer buffer(10, "Test", TBuffer::NoTimeout);
    std::atomic<int> woken{0};
    std::vector<std::thread> getters;
    for (int i = 0; i < 3; ++i) {
        getters.emplace_back([&] {
            if (!buffer.Get())
                ++woken;
        });
    }
    buffer.Shutdown();
    for (auto& t : getters)
        t.join();
    EXPECT_EQ(woken.load(), 3);
    EXPECT_FALSE(PutValue(buffer, 1));
    EXPECT_EQ(buffer.Get(), nullptr);
    buffer.Shutdown(); // a second call does nothing
}

TEST(MsgBuffer, ShutdownWakesBlockedProducers)
{
    // A capacity of 2 holds one item, so every putter blocks until Shutdown refuses it.
    TBuffer buffer(2, "Test", TBuffer::NoTimeout);
    ASSERT_TRUE(PutValue(buffer, 0));
    std::atomic<int> refused{0};
    std::vector<std::thread> putters;
    for (int i = 0; i < 3; ++i) {
        putters.emplace_back([&] {
            if (!PutValue(buffer, 1))
                ++refused;
        });
    }
    buffer.Shutdown();
    for (auto& t : putters)
        t.join();
    EXPECT_EQ(refused.load(), 3);
}

// Unlike Shutdown, Close keeps the queued items and hands them out in order. Only after that does
// Get return null, and it does so without waiting.
TEST(MsgBuffer, CloseRefusesNewItemsAndLetsTheConsumerDrain)
{
    TBuffer buffer(10, "Test", TBuffer::NoTimeout);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(PutValue(buffer, i));
    buffer.Close();
    EXPECT_FALSE(PutValue(buffer, 99));
    for (int i = 0; i < 3; ++i) {
        auto item = buffer.Get();
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->value, i);
    }
    EXPECT_EQ(buffer.Get(), nullptr);
    EXPECT_EQ(buffer.Get(), nullptr) << "a drained, closed buffer keeps answering at once";

    TBuffer idle(10, "Idle", TBuffer::NoTimeout);
    std::thread consumer([&] { EXPECT_EQ(idle.Get(), nullptr); });
    idle.Close(); // wakes the waiting consumer
    consumer.join();
}

TEST(MsgBuffer, DestroyingFreesQueuedItems)
{
    const int before = g_alive.load();
    {
        TBuffer buffer(100, "Test", 10);
        for (int i = 0; i < 50; ++i)
            PutValue(buffer, i);
        EXPECT_EQ(g_alive.load(), before + 50);
    }
    EXPECT_EQ(g_alive.load(), before);
}

// 80000 items pass through 64 slots. The consumer checks only that each producer's values arrive
// in rising order, since items from different producers may interleave freely.
TEST(MsgBuffer, ManyProducersKeepTheirOwnOrder)
{
    constexpr int kProducers = 4;
    constexpr int kPerProducer = 20000;
    TBuffer buffer(64, "Test", TBuffer::NoTimeout);
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&buffer, p] {
            for (int i = 0; i < kPerProducer; ++i)
                ASSERT_TRUE(PutValue(buffer, i, p));
        });
    }
    std::vector<int> next(kProducers, 0);
    for (int n = 0; n < kProducers * kPerProducer; ++n) {
        auto item = buffer.Get();
        ASSERT_NE(item, nullptr);
        ASSERT_EQ(item->value, next[static_cast<size_t>(item->producer)]++);
    }
    for (auto& t : producers)
        t.join();
    EXPECT_EQ(buffer.Count(), 0);
}

TEST(MsgBuffer, ShutdownDuringTrafficLosesNoOwnership)
{
    // Producers and a consumer race a shutdown: every item ends either consumed, refused
    // (freed by its producer) or freed with the queue; nothing leaks or is touched twice.
    const int before = g_alive.load();
    {
        // Producers stop on the flag or on the first refused Put. The consumer ends when Get
        // returns null after Shutdown, and items still queued are freed when the buffer leaves
        // scope.
        TBuffer buffer(16, "Test", TBuffer::NoTimeout);
        std::atomic<bool> stop{false};
        std::vector<std::thread> threads;
        for (int p = 0; p < 3; ++p) {
            threads.emplace_back([&] {
                for (int i = 0; !stop && i < 100000; ++i) {
                    if (!PutValue(buffer, i))
                        break;
                }
            });
        }
        threads.emplace_back([&] {
            while (buffer.Get()) {
            }
        });
        for (int i = 0; i < 1000; ++i)
            std::this_thread::yield();
        stop = true;
        buffer.Shutdown();
        for (auto& t : threads)
            t.join();
    }
    EXPECT_EQ(g_alive.load(), before);
}

// Dequeue on an empty queue gives null. Clear must free all 200001 queued items, which the g_alive
// count proves.
TEST(SLLQueue, FifoAndClear)
{
    const int before = g_alive.load();
    TSLLQueue<TItem> queue("Q");
    EXPECT_EQ(queue.Dequeue(), nullptr);
    queue.Enqueue(std::make_unique<TItem>(1));
    queue.Enqueue(std::make_unique<TItem>(2));
    EXPECT_EQ(queue.Dequeue()->value, 1);
    EXPECT_EQ(queue.Dequeue()->value, 2);
    EXPECT_EQ(queue.Dequeue(), nullptr);
    queue.Enqueue(std::make_unique<TItem>(3)); // the tail is the head again after emptying
    EXPECT_EQ(queue.Count(), 1);
    for (int i = 0; i < 200000; ++i)
        queue.Enqueue(std::make_unique<TItem>(i));
    queue.Clear();
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_EQ(g_alive.load(), before);
}

} // namespace
