// Locks, counted conditions and semaphores, exercised by real threads.

#include "ScopedState.h"
#include "Support/ConditionVariable.h"
#include "Support/CriticalSection.h"
#include "Support/RWLock.h"
#include "Support/Semaphore.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace Kadro::Support;
using namespace std::chrono;

namespace
{
    // Long enough for a blocked thread to show that it stays blocked.
    const milliseconds SETTLE(60);

    void NoOpHandler(int) {}

    // Threads that wait on a condition; each counts itself ready under the lock just
    // before waiting, so seeing them all ready under the lock means all are waiting.
    class Waiters
    {
    public:
        Waiters(ConditionVariable& in_condition, int in_count, unsigned in_milliseconds = 0) : m_condition(in_condition)
        {
            for (int i = 0; i < in_count; ++i)
            {
                m_threads.emplace_back(
                    [this, in_milliseconds]
                    {
                        CriticalSectionGuard guard(m_condition);
                        ++m_ready;
                        bool notified = m_condition.Wait(in_milliseconds);
                        ++(notified ? m_returned : m_timedOut);
                    });
            }
            for (;;)
            {
                {
                    CriticalSectionGuard guard(m_condition);
                    if (m_ready == in_count)
                        break;
                }
                std::this_thread::yield();
            }
        }

        ~Waiters() { Join(); }

        void Join()
        {
            for (auto& thread : m_threads)
            {
                if (thread.joinable())
                    thread.join();
            }
        }

        int Returned() const { return m_returned; }
        int TimedOut() const { return m_timedOut; }

    private:
        ConditionVariable& m_condition;
        std::vector<std::thread> m_threads;
        std::atomic<int> m_ready{0};
        std::atomic<int> m_returned{0};
        std::atomic<int> m_timedOut{0};
    };

    void Notify(ConditionVariable& in_condition, bool in_all = false)
    {
        CriticalSectionGuard guard(in_condition);
        if (in_all)
            in_condition.NotifyAll();
        else
            in_condition.Notify();
    }

    bool TimedWait(ConditionVariable& in_condition, unsigned in_milliseconds)
    {
        CriticalSectionGuard guard(in_condition);
        return in_condition.Wait(in_milliseconds);
    }
}

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads)
{
    CriticalSection lock;
    std::atomic<bool> entered{false};
    lock.Enter();
    lock.Enter();
    std::thread other(
        [&]
        {
            CriticalSectionGuard guard(lock);
            entered = true;
        });
    std::this_thread::sleep_for(SETTLE);
    EXPECT_FALSE(entered);
    lock.Leave();
    std::this_thread::sleep_for(SETTLE);
    EXPECT_FALSE(entered) << "one level is still held";
    lock.Leave();
    other.join();
    EXPECT_TRUE(entered);
}

TEST(CriticalSection, GuardLeavesWhenAnExceptionPasses)
{
    CriticalSection lock;
    try
    {
        CriticalSectionGuard guard(lock);
        throw std::runtime_error("x");
    }
    catch (std::runtime_error const&)
    {
    }
    std::atomic<bool> entered{false};
    std::thread other(
        [&]
        {
            CriticalSectionGuard guard(lock);
            entered = true;
        });
    other.join();
    EXPECT_TRUE(entered);
}

TEST(ConditionVariable, NotificationWithoutWaiterIsLost)
{
    ConditionVariable condition;
    Notify(condition);
    auto start = steady_clock::now();
    EXPECT_FALSE(TimedWait(condition, 100));
    EXPECT_GE(steady_clock::now() - start, milliseconds(95));
}

TEST(ConditionVariable, OneNotifyReleasesExactlyOneWaiter)
{
    ConditionVariable condition;
    Waiters waiters(condition, 2);
    Notify(condition);
    for (int i = 0; i < 500 && waiters.Returned() == 0; ++i)
        std::this_thread::sleep_for(milliseconds(10));
    std::this_thread::sleep_for(SETTLE);
    EXPECT_EQ(1, waiters.Returned());
    Notify(condition);
    waiters.Join();
    EXPECT_EQ(2, waiters.Returned());
}

TEST(ConditionVariable, NotifyAllReleasesCurrentWaitersOnly)
{
    ConditionVariable condition;
    {
        Waiters waiters(condition, 3);
        Notify(condition, true);
        waiters.Join();
        EXPECT_EQ(3, waiters.Returned());
    }
    // A waiter that starts after the broadcast blocks.
    EXPECT_FALSE(TimedWait(condition, 80));
}

TEST(ConditionVariable, ZeroMillisecondsWaitsWithoutLimit)
{
    ConditionVariable condition;
    Waiters waiters(condition, 1, 0);
    std::this_thread::sleep_for(SETTLE);
    EXPECT_EQ(0, waiters.Returned());
    Notify(condition);
    waiters.Join();
    EXPECT_EQ(1, waiters.Returned());
}

TEST(ConditionVariable, TimedWaitReturnsTrueWhenNotified)
{
    ConditionVariable condition;
    Waiters waiters(condition, 1, 5000);
    auto start = steady_clock::now();
    Notify(condition);
    waiters.Join();
    EXPECT_EQ(1, waiters.Returned());
    EXPECT_LT(steady_clock::now() - start, milliseconds(2000));
}

TEST(ConditionVariable, TimedOutWaiterNoLongerCounts)
{
    ConditionVariable condition;
    {
        Waiters waiters(condition, 1, 50);
        waiters.Join();
        EXPECT_EQ(1, waiters.TimedOut());
    }
    // Had the timed-out waiter still counted, this notification would stay pending.
    Notify(condition);
    EXPECT_FALSE(TimedWait(condition, 100));
}

TEST(ConditionVariable, DeadlineCarriesMillisecondsIntoSeconds)
{
    ConditionVariable condition;
    auto start = steady_clock::now();
    EXPECT_FALSE(TimedWait(condition, 1250));
    auto elapsed = steady_clock::now() - start;
    EXPECT_GE(elapsed, milliseconds(1245));
    EXPECT_LT(elapsed, milliseconds(2200));
}

TEST(RWLock, ReadersShareWritersExclude)
{
    RWLock lock;
    lock.AcquireRead();
    std::atomic<bool> read{false};
    std::thread reader(
        [&]
        {
            lock.AcquireRead();
            read = true;
            lock.ReleaseRead();
        });
    reader.join();
    EXPECT_TRUE(read);

    std::atomic<bool> wrote{false};
    std::thread writer(
        [&]
        {
            lock.AcquireWrite();
            wrote = true;
            lock.ReleaseWrite();
        });
    std::this_thread::sleep_for(SETTLE);
    EXPECT_FALSE(wrote);
    lock.ReleaseRead();
    writer.join();
    EXPECT_TRUE(wrote);

    lock.AcquireWrite();
    read = false;
    std::thread blockedReader(
        [&]
        {
            lock.AcquireRead();
            read = true;
            lock.ReleaseRead();
        });
    std::this_thread::sleep_for(SETTLE);
    EXPECT_FALSE(read);
    lock.ReleaseWrite();
    blockedReader.join();
    EXPECT_TRUE(read);
}

TEST(Semaphore, InitialCountThenBlocks)
{
    Semaphore semaphore(3);
    EXPECT_TRUE(semaphore.Down());
    EXPECT_TRUE(semaphore.Down());
    EXPECT_TRUE(semaphore.Down());
    std::atomic<bool> obtained{false};
    std::thread fourth([&] { obtained = semaphore.Down(); });
    std::this_thread::sleep_for(SETTLE);
    EXPECT_FALSE(obtained);
    semaphore.Up();
    fourth.join();
    EXPECT_TRUE(obtained);
}

TEST(Semaphore, ManyProducersAndConsumers)
{
    Semaphore semaphore;
    const int perThread = 500;
    std::atomic<int> consumed{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i)
    {
        threads.emplace_back(
            [&]
            {
                for (int j = 0; j < perThread; ++j)
                {
                    if (semaphore.Down())
                        ++consumed;
                }
            });
        threads.emplace_back(
            [&]
            {
                for (int j = 0; j < perThread; ++j)
                    semaphore.Up();
            });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(3 * perThread, consumed);
}

TEST(Semaphore, SignalDuringDownIsNotAWakeUp)
{
    struct sigaction action;
    memset(&action, 0, sizeof(action));
    action.sa_handler = NoOpHandler;
    sigemptyset(&action.sa_mask);
    KadroTest::ScopedSignalAction handler(SIGUSR2, action);

    Semaphore semaphore;
    std::atomic<bool> obtained{false};
    std::atomic<bool> started{false};
    pthread_t waiter{};
    std::thread thread(
        [&]
        {
            waiter = pthread_self();
            started = true;
            obtained = semaphore.Down();
        });
    while (!started)
        std::this_thread::yield();
    for (int i = 0; i < 5; ++i)
    {
        std::this_thread::sleep_for(milliseconds(15));
        pthread_kill(waiter, SIGUSR2);
    }
    std::this_thread::sleep_for(SETTLE);
    EXPECT_FALSE(obtained);
    semaphore.Up();
    thread.join();
    EXPECT_TRUE(obtained);
}
