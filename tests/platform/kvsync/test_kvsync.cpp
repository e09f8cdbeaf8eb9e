// Named auto-reset events: shared by name, consumed by one wait, gone with
// their last handle.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "kvsync.h"

namespace {

TEST(NamedEvent, HandlesOfOneNameShareTheEvent)
{
    KVNamedEvent first = KVNamedEvent::Open("TestShared");
    KVNamedEvent second = KVNamedEvent::Open("TestShared");
    KVNamedEvent other = KVNamedEvent::Open("TestOther");
    EXPECT_FALSE(second.Wait(0));  // created not signalled
    first.Set();
    EXPECT_FALSE(other.Wait(0));
    EXPECT_TRUE(second.Wait(0));
    EXPECT_FALSE(first.Wait(0));  // the wait consumed the signal
    EXPECT_EQ(second.Name(), QString("TestShared"));
}

TEST(NamedEvent, ResetClearsAnUnconsumedSignal)
{
    KVNamedEvent event = KVNamedEvent::Open("TestReset");
    event.Set();
    event.Set();  // signals do not add up
    event.Reset();
    EXPECT_FALSE(event.Wait(0));
    event.Set();
    event.Set();
    EXPECT_TRUE(event.Wait(0));
    EXPECT_FALSE(event.Wait(0));
}

TEST(NamedEvent, TheEventGoesAwayWithItsLastHandle)
{
    KVNamedEvent event = KVNamedEvent::Open("TestLifetime");
    KVNamedEvent copy = event;
    event.Set();
    event.Close();
    EXPECT_FALSE(event.IsOpen());
    EXPECT_TRUE(KVNamedEvent::Open("TestLifetime").Wait(0));  // the copy kept it alive

    copy.Set();
    copy.Close();
    EXPECT_FALSE(KVNamedEvent::Open("TestLifetime").Wait(0));  // a new, unsignalled event
}

TEST(NamedEvent, AClosedHandleNeitherWaitsNorSets)
{
    KVNamedEvent none;
    EXPECT_FALSE(none.IsOpen());
    none.Set();
    none.Reset();
    EXPECT_FALSE(none.Wait(-1));  // returns at once instead of blocking
    EXPECT_TRUE(none.Name().isEmpty());
}

TEST(NamedEvent, ASetWakesAWaiterOnAnotherThread)
{
    KVNamedEvent event = KVNamedEvent::Open("TestCrossThread");
    std::atomic<bool> woke{false};
    std::thread waiter([&] { woke = KVNamedEvent::Open("TestCrossThread").Wait(60000); });
    event.Set();
    waiter.join();
    EXPECT_TRUE(woke);
}

TEST(NamedEvent, EachSetReleasesAtMostOneWait)
{
    // Whatever the timing, one signal is consumed by exactly one of the
    // waiters; the other runs into its timeout.
    KVNamedEvent event = KVNamedEvent::Open("TestOneOfTwo");
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i)
        waiters.emplace_back([&] { released += event.Wait(300) ? 1 : 0; });
    event.Set();
    for (std::thread& t : waiters)
        t.join();
    EXPECT_EQ(released, 1);
    EXPECT_FALSE(event.Wait(0));
}

}  // namespace
