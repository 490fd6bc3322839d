/*
 * Runs the reader-writer lock and the default executor on real threads and checks their
 * bookkeeping from outside. The lock tests read one signed count: zero when free, the number of
 * holds when only readers are in, and below zero once a writer has announced itself. Tests poll
 * with Eventually until another thread reaches a state, and only then assert on what that thread
 * must or must not have done.
 */
#include "CloudClient/core/utils/Executor.h"
#include "CloudClient/core/utils/ReaderWriterLock.h"

#include "CloudTestSupport.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace Kiv::Utils::Threading;
using namespace std::chrono_literals;

namespace
{
    /// Waits (bounded) until the condition holds.
    template <typename Condition>
    bool Eventually(Condition in_condition)
    {
        // The bound turns a hang into a failed assertion. The condition is tested before the
        // clock, so one that already holds returns without sleeping.
        auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!in_condition())
        {
            if (std::chrono::steady_clock::now() > deadline)
            {
                return false;
            }
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
}

TEST(ReaderWriterLockTest, ReadersShareAndAWriterWaitsForThem)
{
    ReaderWriterLock lock;
    lock.LockReader();
    lock.LockReader();
    std::atomic<bool> writing{false};
    std::thread writer(
        [&]
        {
            lock.LockWriter();
            writing = true;
            lock.UnlockWriter();
        });
    // The writer announces itself at once, then waits for the two readers.
    ASSERT_TRUE(Eventually([&] { return lock.ReadersForTesting() < 0; }));
    // The count turns negative before the writer gets in, so this pause gives a wrongly admitted
    // writer time to set the flag.
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(writing.load());
    lock.UnlockReader();
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(writing.load());
    lock.UnlockReader();
    writer.join();
    EXPECT_TRUE(writing.load());
    EXPECT_EQ(0, lock.ReadersForTesting());
}

TEST(ReaderWriterLockTest, ReadersArrivingBehindAWriterWaitThenProceedTogether)
{
    ReaderWriterLock lock;
    lock.LockWriter();
    std::atomic<int> reading{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i)
    {
        readers.emplace_back(
            [&]
            {
                lock.LockReader();
                ++reading;
            });
    }
    // A writer shifts the count by -2147483647 and each waiting reader adds one, so three give
    // -2147483644. Without this wait, the zero below could merely mean that no reader had started.
    ASSERT_TRUE(Eventually([&] { return lock.ReadersForTesting() == 3 - 2147483647LL; }));
    EXPECT_EQ(0, reading.load());
    lock.UnlockWriter();
    for (std::thread& reader : readers)
    {
        reader.join();
    }
    EXPECT_EQ(3, reading.load());
    // The reader threads ended without unlocking, so their three holds remain and are released
    // from this thread.
    EXPECT_EQ(3, lock.ReadersForTesting());
    for (int i = 0; i < 3; ++i)
    {
        lock.UnlockReader();
    }
    EXPECT_EQ(0, lock.ReadersForTesting());
}

TEST(ReaderWriterLockTest, WritersExcludeEachOtherUnderLoad)
{
    ReaderWriterLock lock;
    std::atomic<int> writersInside{0};
    std::atomic<int> readersInside{0};
    std::atomic<bool> overlap{false};
    // Deliberately not atomic: only the writer lock protects it, so two writers inside together
    // could lose increments and miss 2 * 2000 = 4000.
    long long counter = 0;
    auto writer = [&]
    {
        for (int i = 0; i < 2000; ++i)
        {
            WriterLockGuard guard(lock);
            if (++writersInside != 1 || readersInside.load() != 0)
            {
                overlap = true;
            }
            ++counter;
            --writersInside;
        }
    };
    auto reader = [&]
    {
        for (int i = 0; i < 2000; ++i)
        {
            ReaderLockGuard guard(lock);
            // Both sides raise their own count before reading the other's. In the reverse order, a
            // reader and a writer entering together could both read zero.
            ++readersInside;
            if (writersInside.load() != 0)
            {
                overlap = true;
            }
            --readersInside;
        }
    };
    std::vector<std::thread> threads;
    threads.emplace_back(writer);
    threads.emplace_back(writer);
    threads.emplace_back(reader);
    threads.emplace_back(reader);
    for (std::thread& t : threads)
    {
        t.join();
    }
    EXPECT_FALSE(overlap.load());
    EXPECT_EQ(4000, counter);
    EXPECT_EQ(0, lock.ReadersForTesting());
}

TEST(ReaderWriterLockTest, AnUpgradedGuardLeavesTheLockFree)
{
    ReaderWriterLock lock;
    {
        ReaderLockGuard guard(lock);
        guard.UpgradeToWriterLock();
        EXPECT_LT(lock.ReadersForTesting(), 0);
    }
    EXPECT_EQ(0, lock.ReadersForTesting());
    // A full write and read cycle shows the lock can still be taken; a leftover hold would block
    // here.
    lock.LockWriter();
    lock.UnlockWriter();
    lock.LockReader();
    lock.UnlockReader();
    EXPECT_EQ(0, lock.ReadersForTesting());
}

TEST(DefaultExecutorTest, FinishedTasksLeaveTheTableAndShutDownJoinsTheRest)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> finished{0};
    {
        DefaultExecutor executor;
        EXPECT_TRUE(executor.Submit([&] { ++finished; }));
        ASSERT_TRUE(Eventually([&] { return executor.RunningForTesting() == 0; }));
        EXPECT_EQ(1, finished.load());
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_TRUE(executor.Submit(
                [&, released]
                {
                    released.wait();
                    ++finished;
                }));
        }
        // All three tasks are blocked on the future, so the count is exact without polling.
        EXPECT_EQ(3u, executor.RunningForTesting());
        std::thread releaser(
            [&]
            {
                std::this_thread::sleep_for(30ms);
                release.set_value();
            });
        releaser.detach();
    } // the destructor waits for the three
    EXPECT_EQ(4, finished.load());
}

TEST(DefaultExecutorTest, TasksMaySubmitTasks)
{
    std::atomic<int> ran{0};
    {
        DefaultExecutor executor;
        executor.Submit(
            [&]
            {
                ++ran;
                executor.Submit([&] { ++ran; });
            });
        // Waiting inside the scope ensures the nested Submit happens before the executor's
        // destruction begins.
        ASSERT_TRUE(Eventually([&] { return ran.load() == 2; }));
    }
    EXPECT_EQ(2, ran.load());
}
