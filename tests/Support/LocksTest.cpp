// Locks, counted conditions and semaphores, exercised by real threads.

#include "ScopedState.h"
#include "Support/ConditionVariable.h"
#include "Support/CriticalSection.h"
#include "Support/RWLock.h"
#include "Support/Semaphore.h"
#include "ThreadSignal.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace Kadro::Support;
using namespace std::chrono;
using KadroTest::ThreadSignal;

namespace
{
    // How long a thread known to be blocked is watched for staying blocked.
    const milliseconds SETTLE(60);

    // A thread that takes something that blocks: it says when it is about to, and when it has. A
    // check that it stays blocked waits until it is asleep in the kernel, so that a thread the
    // machine was too busy to start cannot pass for a blocked one.
    class Taker
    {
    public:
        // Starts the thread at once. The thread stores its id before it raises m_trying, so
        // whoever has waited for that signal reads a valid id.
        template <typename Take>
        explicit Taker(Take in_take) :
            m_thread(
                [this, in_take]
                {
                    m_id = KadroTest::ThreadId();
                    m_trying.Raise();
                    // Stored before m_took is raised, so that Took reads the final result.
                    m_result = in_take();
                    m_took.Raise();
                })
        {
        }
        // Waits for the take to end, so a test must release whatever blocks the thread before the
        // Taker goes out of scope, or it hangs here. The thread may already have been joined by
        // Took.
        ~Taker()
        {
            if (m_thread.joinable())
                m_thread.join();
        }

        /// True when the thread is asleep in its take and has not taken within SETTLE.
        bool StaysBlocked()
        {
            // The order matters: the first wait makes m_id valid, and a take that has already
            // ended is ruled out before waiting for sleep, which a finished thread would never
            // reach. Only then does the SETTLE period start. Nothing is changed, so the check can
            // be repeated.
            return m_trying.Wait() && !m_took.IsRaised() && KadroTest::WaitUntilAsleep(m_id) && !m_took.WaitFor(SETTLE);
        }

        /// True when the take ended (and returned true) before the patience ran out.
        bool Took()
        {
            bool const took = m_took.Wait();
            // If the take has not ended, the thread is left for the destructor to join, and the
            // caller gets false instead of a hang. Call this once: a second join of the same
            // thread would throw.
            if (took)
                m_thread.join();
            return took && m_result;
        }

    private:
        ThreadSignal m_trying;
        ThreadSignal m_took;
        std::atomic<pid_t> m_id{0};
        std::atomic<bool> m_result{false};
        // Declared last because members are constructed in this order: the thread starts running
        // as soon as it is built and uses all the members above.
        std::thread m_thread;
    };

    // Doing nothing is enough to interrupt a blocked system call. An ignored signal would not
    // interrupt it, and the default action of SIGUSR2 ends the process.
    void NoOpHandler(int) {}

    // Threads that wait on a condition; each counts itself ready under the lock just
    // before waiting, so seeing them all ready under the lock means all are waiting.
    class Waiters
    {
    public:
        // Returns once all threads have entered their wait. A limit of 0 milliseconds means no
        // limit.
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
                        // Counted before m_finished goes up, so after WaitFinished succeeds
                        // Returned and TimedOut already include those waiters.
                        ++(notified ? m_returned : m_timedOut);
                        {
                            // The finished count has a standard mutex and condition of its own, so
                            // waiting for it does not depend on the class under test. This lock is
                            // taken while the condition's lock is held; WaitFinished takes just
                            // this one, so the two can't deadlock.
                            std::lock_guard<std::mutex> finished(m_finishedLock);
                            ++m_finished;
                        }
                        m_finishedChanged.notify_all();
                    });
            }
            for (;;)
            {
                {
                    CriticalSectionGuard guard(m_condition);
                    // m_ready never goes down, so the loop also ends when a waiter with a short
                    // limit has already timed out.
                    if (m_ready == in_count)
                        break;
                }
                std::this_thread::yield();
            }
        }

        ~Waiters() { Join(); }

        // Can be called again, as the destructor does after a test has joined. It blocks until
        // each waiter has been notified or has timed out.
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

        /// Whether as many waiters had returned (notified or timed out) within the time.
        bool WaitFinished(int in_count, milliseconds in_time = ThreadSignal::PATIENCE)
        {
            std::unique_lock<std::mutex> guard(m_finishedLock);
            // Returns false if the time runs out with fewer finished. Tests also use that with
            // SETTLE to show that a waiter is still waiting.
            return m_finishedChanged.wait_for(guard, in_time, [&] { return m_finished >= in_count; });
        }

    private:
        ConditionVariable& m_condition;
        std::vector<std::thread> m_threads;
        std::atomic<int> m_ready{0};
        std::atomic<int> m_returned{0};
        std::atomic<int> m_timedOut{0};
        std::mutex m_finishedLock;
        std::condition_variable m_finishedChanged;
        int m_finished = 0;
    };

    // The ConditionVariable is its own lock: the guard enters it, and the notification is sent
    // while it is held.
    void Notify(ConditionVariable& in_condition, bool in_all = false)
    {
        CriticalSectionGuard guard(in_condition);
        if (in_all)
            in_condition.NotifyAll();
        else
            in_condition.Notify();
    }

    // Waits on the calling thread. True means notified, false that the limit ran out.
    bool TimedWait(ConditionVariable& in_condition, unsigned in_milliseconds)
    {
        CriticalSectionGuard guard(in_condition);
        return in_condition.Wait(in_milliseconds);
    }
}

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads)
{
    CriticalSection lock;
    lock.Enter();
    lock.Enter();
    // Needs another thread, as the owner could simply enter again. The lock is held twice, so the
    // first Leave brings it to one level and the second one frees it.
    Taker other(
        [&]
        {
            CriticalSectionGuard guard(lock);
            return true;
        });
    EXPECT_TRUE(other.StaysBlocked());
    lock.Leave();
    EXPECT_TRUE(other.StaysBlocked()) << "one level is still held";
    lock.Leave();
    EXPECT_TRUE(other.Took());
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
    // Entered from another thread, because this one could re-enter a lock it still held and hide
    // the failure. If the guard had not left, the join would hang.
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
    // A stored notification would end this wait at once with true. The time check allows 5 ms less
    // than the limit.
    EXPECT_FALSE(TimedWait(condition, 100));
    EXPECT_GE(steady_clock::now() - start, milliseconds(95));
}

TEST(ConditionVariable, OneNotifyReleasesExactlyOneWaiter)
{
    ConditionVariable condition;
    Waiters waiters(condition, 2);
    Notify(condition);
    ASSERT_TRUE(waiters.WaitFinished(1));
    // The second waiter must still be waiting after SETTLE, so one notification did not release
    // both.
    EXPECT_FALSE(waiters.WaitFinished(2, SETTLE));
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
    EXPECT_FALSE(waiters.WaitFinished(1, SETTLE));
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
    // Well below the limit of 5000 ms, so it was the notification that ended the wait.
    EXPECT_LT(steady_clock::now() - start, milliseconds(2000));
}

TEST(ConditionVariable, TimedOutWaiterNoLongerCounts)
{
    ConditionVariable condition;
    {
        Waiters waiters(condition, 1, 50);
        // Joined before notifying, so the waiter has surely timed out and can't receive the
        // notification.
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
    // 1250 ms is one second and 250 ms. A deadline that lost a second would end after about 250
    // ms, and one with a second too many after about 2250 ms; both fall outside the bounds below.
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
    // Reads while this thread still holds its own read lock. If readers excluded each other, the
    // join would hang.
    std::thread reader(
        [&]
        {
            lock.AcquireRead();
            read = true;
            lock.ReleaseRead();
        });
    reader.join();
    EXPECT_TRUE(read);

    {
        Taker writer(
            [&]
            {
                lock.AcquireWrite();
                // Released before the take reports success, so once Took returns true the lock is
                // free for the write below.
                lock.ReleaseWrite();
                return true;
            });
        EXPECT_TRUE(writer.StaysBlocked());
        lock.ReleaseRead();
        EXPECT_TRUE(writer.Took());
    }

    lock.AcquireWrite();
    Taker blockedReader(
        [&]
        {
            lock.AcquireRead();
            lock.ReleaseRead();
            return true;
        });
    EXPECT_TRUE(blockedReader.StaysBlocked());
    lock.ReleaseWrite();
    EXPECT_TRUE(blockedReader.Took());
}

TEST(Semaphore, InitialCountThenBlocks)
{
    Semaphore semaphore(3);
    EXPECT_TRUE(semaphore.Down());
    EXPECT_TRUE(semaphore.Down());
    EXPECT_TRUE(semaphore.Down());
    Taker fourth([&] { return semaphore.Down(); });
    EXPECT_TRUE(fourth.StaysBlocked());
    semaphore.Up();
    EXPECT_TRUE(fourth.Took());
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
    // 1500 calls of Up meet 1500 calls of Down. A lost Up would leave a consumer blocked and the
    // joins above waiting.
    EXPECT_EQ(3 * perThread, consumed);
}

TEST(Semaphore, SignalDuringDownIsNotAWakeUp)
{
    struct sigaction action;
    // Zeroed flags leave SA_RESTART unset, so the system does not restart an interrupted call by
    // itself.
    memset(&action, 0, sizeof(action));
    action.sa_handler = NoOpHandler;
    sigemptyset(&action.sa_mask);
    KadroTest::ScopedSignalAction handler(SIGUSR2, action);

    Semaphore semaphore;
    std::atomic<pthread_t> waiter{};
    Taker taker(
        [&]
        {
            // Set before Down, so it is valid once StaysBlocked has seen the thread asleep and the
            // first signal is sent.
            waiter = pthread_self();
            return semaphore.Down();
        });
    // Each signal reaches the thread asleep in its Down.
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_TRUE(taker.StaysBlocked()) << "signal " << i;
        pthread_kill(waiter, SIGUSR2);
    }
    // Checks the effect of the fifth signal, which the loop sends after its last check. The single
    // Up then has to be what ends the Down.
    EXPECT_TRUE(taker.StaysBlocked());
    semaphore.Up();
    EXPECT_TRUE(taker.Took());
}
