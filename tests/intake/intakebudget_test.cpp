// The bound on the page text between the receiving callback and the user-interface thread.

#include "intake/intakebudget.h"

#include <gtest/gtest.h>
#include <thread>

using namespace tarvex;

namespace {

// Each page is charged its text length plus this fixed amount.
constexpr qint64 kOverhead = TIntakeBudget::PageOverhead;

TEST(IntakeBudget, ChargesTextAndOverheadAndGivesThemBackWhenFreed)
{
    // Take returns a charge whose destruction gives its amount back. Two pages hold 150 + 2 ×
    // overhead; freeing the first leaves 50 + one overhead.
    auto budget = std::make_shared<TIntakeBudget>(1000);
    auto first = budget->Take(QString(100, 'a'));
    auto second = budget->Take(QString(50, 'b'));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(budget->InFlight(), 150 + 2 * kOverhead);
    first.reset();
    EXPECT_EQ(budget->InFlight(), 50 + kOverhead);
    second.reset();
    EXPECT_EQ(budget->InFlight(), 0);
}

TEST(IntakeBudget, APageLargerThanTheWholeBudgetPassesAlone)
{
    auto budget = std::make_shared<TIntakeBudget>(1000);
    // With nothing else in flight, a page larger than the whole limit is let through instead of
    // waiting.
    auto huge = budget->Take(QString(5000, 'x'));
    ASSERT_TRUE(huge);
    EXPECT_EQ(budget->InFlight(), 5000 + kOverhead);
}

TEST(IntakeBudget, ATakeThatDoesNotFitWaitsForRoomOrTheStop)
{
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stop" : "room");
        auto budget = std::make_shared<TIntakeBudget>(1000);
        auto held = budget->Take(QString(600, 'a'));
        std::unique_ptr<TIntakeCharge> waited;
        // 600 held plus another 600 exceeds 1000, so this Take waits on its own thread. Freeing
        // the held charge lets it through; Cancel makes it return null. After Cancel every Take
        // returns null, and charges already held stay counted.
        std::thread taker([&] { waited = budget->Take(QString(600, 'b')); });
        if (stop)
            budget->Cancel();
        else
            held.reset();
        taker.join();
        EXPECT_EQ(waited != nullptr, !stop);
        if (stop) {
            EXPECT_EQ(budget->Take(QString()), nullptr) << "a stopped budget takes nothing";
            EXPECT_EQ(budget->InFlight(), 600 + kOverhead);
        }
    }
}

TEST(IntakeBudget, ChargesOutliveTheirBudgetsOwner)
{
    std::unique_ptr<TIntakeCharge> charge;
    {
        // The charge keeps the shared budget alive, so resetting it after the last outside pointer
        // is gone still gives back to a live budget.
        auto budget = std::make_shared<TIntakeBudget>();
        charge = budget->Take(QStringLiteral("page"));
    }
    charge.reset(); // gives back to the budget it keeps alive
    SUCCEED();
}

} // namespace
