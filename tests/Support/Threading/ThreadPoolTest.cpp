// The thread pool: ordering, growth, cancelling, draining, events and failures.

#include "Support/ThreadPool.h"
#include "Support/ErrorException.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

namespace Kadro
{
    namespace Support
    {
        // Holds the pool's lock so that several posts happen at one instant for the pool threads.
        class ThreadPoolTestPeer
        {
        public:
            // While a test holds this lock, pool threads cannot take tasks from the queue. The
            // tests call PostTask, CancelTask and GetThreadCount under it, so those calls must
            // work on a thread that already owns the lock.
            static CriticalSection const& Lock(ThreadPool& in_pool) { return in_pool.m_condition; }
        };
    }
}

using namespace Kadro::Support;
using namespace std::chrono;

namespace
{
    // A gate that tasks block on until the test opens it.
    class Gate
    {
    public:
        // Opening is final: m_open is not cleared again, so a task that arrives later passes at
        // once. All waiters are woken because several tasks may block on one gate.
        void Open()
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_open = true;
            m_cond.notify_all();
        }

        void Pass()
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // The predicate covers a gate opened before the wait began as well as spurious
            // wakeups.
            m_cond.wait(lock, [this] { return m_open; });
        }

    private:
        std::mutex m_mutex;
        std::condition_variable m_cond;
        bool m_open = false;
    };

    // Records the order in which tasks ran and on which thread.
    class Journal
    {
    public:
        // Both vectors grow under one lock, so the same index in Ids and Threads belongs to the
        // same run.
        void Add(int in_id)
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_ids.push_back(in_id);
            m_threads.push_back(static_cast<long>(syscall(SYS_gettid)));
            m_cond.notify_all();
        }

        // Waits until the journal holds in_count entries in total, not that many new ones: after
        // the warm-up entry, three more tasks need WaitFor(4). Returns false after ten seconds, so
        // a lost task fails the test instead of hanging it.
        bool WaitFor(size_t in_count)
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            return m_cond.wait_for(lock, seconds(10), [&] { return m_ids.size() >= in_count; });
        }

        // Returns a copy made under the lock, so the caller can read it while tasks are still
        // adding entries.
        std::vector<int> Ids()
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            return m_ids;
        }

        std::vector<long> Threads()
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            return m_threads;
        }

    private:
        std::mutex m_mutex;
        std::condition_variable m_cond;
        std::vector<int> m_ids;
        std::vector<long> m_threads;
    };

    // A task that journals its start and then optionally blocks. It is posted by reference and
    // itself refers to a journal and a gate, so all three have to outlive the run; the tests stop
    // the pool before these locals go away.
    class RecordingTask : public ITask
    {
    public:
        RecordingTask(Journal& io_journal, int in_id, Gate* in_gate = nullptr) :
            m_journal(io_journal), m_id(in_id), m_gate(in_gate)
        {
        }

        void Run() override
        {
            m_started = true;
            // The entry is made before the gate, so WaitFor tells that a task has started, not
            // that it has finished. m_started is already set by then.
            m_journal.Add(m_id);
            if (m_gate)
                m_gate->Pass();
            m_finished = true;
        }

        // Atomic because the test thread reads these flags while a pool thread may be setting
        // them.
        std::atomic<bool> m_started{false};
        std::atomic<bool> m_finished{false};

    private:
        Journal& m_journal;
        int m_id;
        Gate* m_gate;
    };

    // Polls a condition that offers nothing to wait on, such as a thread count, every millisecond
    // for up to ten seconds.
    template <class Pred>
    bool Eventually(Pred in_pred)
    {
        auto deadline = steady_clock::now() + seconds(10);
        while (steady_clock::now() < deadline)
        {
            if (in_pred())
                return true;
            std::this_thread::sleep_for(milliseconds(1));
        }
        // One last look, in case the condition came true during the final sleep.
        return in_pred();
    }

    // One pool thread, waiting for work.
    void MakeOneIdleThread(ThreadPool& io_pool, Journal& io_journal)
    {
        RecordingTask warmUp(io_journal, 0);
        io_pool.PostTask(warmUp);
        ASSERT_TRUE(io_journal.WaitFor(1));
        // The journal entry is made inside Run, when the thread is still busy. Waiting for it to
        // be idle makes the next post reuse it, and also means warmUp has finished running before
        // it goes out of scope.
        ASSERT_TRUE(Eventually([&] { return io_pool.GetIdleThreadCount() == 1; }));
        ASSERT_EQ(1u, io_pool.GetThreadCount());
    }

    // Used for a pool that was never started, one that has stopped and one that is still draining:
    // all three must refuse with the same error and leave the task unrun.
    void ExpectInactivePoolRefuses(ThreadPool& io_pool)
    {
        Journal journal;
        RecordingTask task(journal, 1);
        try
        {
            io_pool.PostTask(task);
            FAIL() << "posting to an inactive pool succeeded";
        }
        catch (ErrorException const& e)
        {
            EXPECT_EQ(kadro_wstring("CannotPostTaskToInactiveThreadPool"), e.GetMessageKeyOrText());
            EXPECT_EQ(DIAG_GENERAL_ERROR, e.GetStateKey());
        }
        EXPECT_FALSE(task.m_started);
    }
}

TEST(ThreadPoolTest, PostingToAnInactivePoolFails)
{
    ThreadPool pool;
    EXPECT_TRUE(pool.IsStopped());
    ExpectInactivePoolRefuses(pool);

    pool.Start();
    pool.Stop();
    EXPECT_TRUE(pool.IsStopped());
    ExpectInactivePoolRefuses(pool);
    EXPECT_FALSE(pool.IsSynchronous());
}

TEST(ThreadPoolTest, ANewThreadForEachPostWhileNoneIsIdle)
{
    ThreadPool pool;
    pool.Start();
    Gate gate;
    Journal journal;
    // The shared gate keeps every task running, so no thread becomes idle between the posts and
    // could take the next task.
    RecordingTask t1(journal, 1, &gate), t2(journal, 2, &gate), t3(journal, 3, &gate);
    pool.PostTask(t1);
    pool.PostTask(t2);
    pool.PostTask(t3);
    // Read without waiting, so the threads must already be counted when PostTask returns.
    EXPECT_EQ(3u, pool.GetThreadCount());
    ASSERT_TRUE(journal.WaitFor(3));
    std::vector<long> threads = journal.Threads();
    EXPECT_NE(threads[0], threads[1]);
    EXPECT_NE(threads[0], threads[2]);
    EXPECT_NE(threads[1], threads[2]);
    // Has to come before Stop, which waits for running tasks and would otherwise never return.
    gate.Open();
    pool.Stop();
    EXPECT_EQ(0u, pool.GetThreadCount());
    EXPECT_TRUE(t1.m_finished && t2.m_finished && t3.m_finished);
}

TEST(ThreadPoolTest, AnIdleThreadRunsSeveralPostsOldestFirstWithoutGrowth)
{
    ThreadPool pool;
    pool.Start();
    Journal journal;
    MakeOneIdleThread(pool, journal);

    RecordingTask t1(journal, 1), t2(journal, 2), t3(journal, 3);
    {
        // With the lock held the idle thread cannot wake up and take t1 between the posts. All
        // three posts therefore see one idle thread, and the count must stay at 1.
        CriticalSectionGuard hold(ThreadPoolTestPeer::Lock(pool));
        pool.PostTask(t1);
        pool.PostTask(t2);
        pool.PostTask(t3);
        EXPECT_EQ(1u, pool.GetThreadCount());
    }
    // Four entries: the warm-up task and the three posted here.
    ASSERT_TRUE(journal.WaitFor(4));
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), journal.Ids());
    std::vector<long> threads = journal.Threads();
    for (long thread : threads)
        EXPECT_EQ(threads[0], thread);
    EXPECT_EQ(1u, pool.GetThreadCount());
    pool.Stop();
    EXPECT_EQ(0u, pool.GetThreadCount());
}

TEST(ThreadPoolTest, QueuedTasksRunOldestFirstBehindABlockingTask)
{
    ThreadPool pool;
    pool.Start();
    Journal journal;
    MakeOneIdleThread(pool, journal);

    Gate gate;
    RecordingTask blocker(journal, 1, &gate);
    std::vector<std::unique_ptr<RecordingTask>> tasks;
    for (int i = 2; i <= 6; ++i)
        tasks.emplace_back(new RecordingTask(journal, i));
    {
        // Posting everything under the lock puts the blocker and tasks 2 to 6 in the queue before
        // the single thread can take any of them.
        CriticalSectionGuard hold(ThreadPoolTestPeer::Lock(pool));
        pool.PostTask(blocker);
        for (auto& task : tasks)
            pool.PostTask(*task);
    }
    // Two entries are the warm-up and the blocker. The only thread is now held at the gate, so the
    // other five tasks are still queued.
    ASSERT_TRUE(journal.WaitFor(2));
    EXPECT_EQ(1u, pool.GetThreadCount());
    gate.Open();
    ASSERT_TRUE(journal.WaitFor(7));
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5, 6}), journal.Ids());
    pool.Stop();
}

TEST(ThreadPoolTest, ACancelledTaskNeverRunsAndARunningOneCannotBeCancelled)
{
    ThreadPool pool;
    pool.Start();
    Journal journal;
    MakeOneIdleThread(pool, journal);

    Gate gate;
    RecordingTask blocker(journal, 1, &gate);
    RecordingTask cancelled(journal, 2);
    RecordingTask after(journal, 3);
    {
        // Under the lock the task is certain to be still queued, so the first cancel must succeed.
        // The second finds it already removed.
        CriticalSectionGuard hold(ThreadPoolTestPeer::Lock(pool));
        pool.PostTask(blocker);
        pool.PostTask(cancelled);
        pool.PostTask(after);
        EXPECT_TRUE(pool.CancelTask(cancelled));
        EXPECT_FALSE(pool.CancelTask(cancelled));
    }
    // Until the blocker has started it may still be in the queue, where a cancel would succeed.
    ASSERT_TRUE(Eventually([&] { return blocker.m_started.load(); }));
    EXPECT_FALSE(pool.CancelTask(blocker));
    RecordingTask neverPosted(journal, 9);
    EXPECT_FALSE(pool.CancelTask(neverPosted));
    gate.Open();
    pool.Stop();
    // Stop has drained the queue, so the list is final: 2 is missing, while 3, queued behind it,
    // still ran.
    EXPECT_EQ((std::vector<int>{0, 1, 3}), journal.Ids());
    EXPECT_FALSE(cancelled.m_started);
}

TEST(ThreadPoolTest, StartTwiceStopOnceStaysActive)
{
    ThreadPool pool;
    pool.Start();
    pool.Start();
    // Starts are counted: this stop balances one of the two, and only the second one below ends
    // the pool.
    pool.Stop();
    EXPECT_FALSE(pool.IsStopped());
    Journal journal;
    RecordingTask task(journal, 1);
    pool.PostTask(task);
    ASSERT_TRUE(journal.WaitFor(1));
    pool.Stop();
    EXPECT_TRUE(pool.IsStopped());
    EXPECT_EQ(0u, pool.GetThreadCount());
}

TEST(ThreadPoolTest, TheLastStopDrainsTheQueueFirst)
{
    ThreadPool pool;
    pool.Start();
    Journal journal;
    MakeOneIdleThread(pool, journal);

    Gate gate;
    RecordingTask blocker(journal, 1, &gate);
    RecordingTask t2(journal, 2), t3(journal, 3);
    {
        CriticalSectionGuard hold(ThreadPoolTestPeer::Lock(pool));
        pool.PostTask(blocker);
        pool.PostTask(t2);
        pool.PostTask(t3);
    }
    // Makes sure the stop below meets a running task with two more queued behind it.
    ASSERT_TRUE(Eventually([&] { return blocker.m_started.load(); }));

    std::atomic<bool> stopped{false};
    // Stop blocks until the queue is drained, and draining needs the gate that this thread opens
    // later, so it must run on a thread of its own.
    std::thread stopper(
        [&]
        {
            pool.Stop();
            stopped = true;
        });
    // While the stop drains, the pool is neither stopped nor accepting work.
    std::this_thread::sleep_for(milliseconds(50));
    EXPECT_FALSE(stopped);
    EXPECT_FALSE(pool.IsStopped());
    ExpectInactivePoolRefuses(pool);

    gate.Open();
    stopper.join();
    // Both were still queued when the stop began, so the drain itself ran them.
    EXPECT_TRUE(t2.m_finished && t3.m_finished);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), journal.Ids());
    EXPECT_TRUE(pool.IsStopped());
    EXPECT_EQ(0u, pool.GetThreadCount());

    // A drained pool may be started again.
    pool.Start();
    RecordingTask again(journal, 4);
    pool.PostTask(again);
    // Follows the post at once; the task is still certain to have run, because the last stop
    // drains the queue.
    pool.Stop();
    EXPECT_TRUE(again.m_finished);
}

namespace
{
    // Counters at namespace scope because the handler is a plain function pointer and cannot
    // capture a test's locals.
    std::atomic<int> s_startEvents{0};
    std::atomic<int> s_stopEvents{0};
    std::atomic<int> s_badArguments{0};

    void CountEvents(ThreadEventID in_event, void* in_argument)
    {
        // The test registers the handler without an argument, so anything but null counts as an
        // error.
        if (in_argument)
            ++s_badArguments;
        if (THREAD_EVENT_START == in_event)
            ++s_startEvents;
        else if (THREAD_EVENT_STOP == in_event)
            ++s_stopEvents;
    }
}

TEST(ThreadPoolTest, TheEventHandlerHearsEachThreadStartAndStopOnce)
{
    // The counters outlive the test, so a repeated run in the same process would otherwise start
    // from the old totals.
    s_startEvents = 0;
    s_stopEvents = 0;
    ThreadPool pool;
    EXPECT_EQ(nullptr, pool.GetThreadEventHandler());
    pool.SetThreadEventHandler(&CountEvents);
    EXPECT_EQ(&CountEvents, pool.GetThreadEventHandler());
    pool.Start();
    Gate gate;
    Journal journal;
    RecordingTask t1(journal, 1, &gate), t2(journal, 2, &gate);
    pool.PostTask(t1);
    pool.PostTask(t2);
    ASSERT_TRUE(journal.WaitFor(2));
    // Checked as soon as both tasks have journalled, so a thread's start event must come before
    // its first task runs.
    EXPECT_EQ(2, s_startEvents);
    EXPECT_EQ(0, s_stopEvents);
    gate.Open();
    pool.Stop();
    // The stop event follows the thread's last touch of the pool.
    EXPECT_TRUE(Eventually([] { return s_stopEvents == 2; }));
    EXPECT_EQ(2, s_startEvents);
    EXPECT_EQ(0, s_badArguments);
}

namespace
{
    // Run fails; the failure must reach the poster, and the pool must live on.
    class FailingTask : public ITask
    {
    public:
        explicit FailingTask(bool in_errorException) : m_errorException(in_errorException) {}

        void Run() override
        {
            if (m_errorException)
                throw ErrorException(DIAG_GENERAL_ERROR, SUPPORT_ERROR, kadro_wstring("SomeTaskFailure"));
            throw std::runtime_error("plain failure");
        }

        // The base call keeps the failure for GetFailure, so m_done is set after it: a test that
        // sees m_done may read the failure.
        void OnRunFailed(std::exception_ptr in_failure) override
        {
            ITask::OnRunFailed(in_failure);
            m_done = true;
        }

        std::atomic<bool> m_done{false};

    private:
        bool m_errorException;
    };
}

TEST(ThreadPoolTest, AFailingTaskCarriesItsFailureBackAndThePoolLivesOn)
{
    ThreadPool pool;
    pool.Start();
    FailingTask failing(true), plain(false);
    pool.PostTask(failing);
    // The first failure is dealt with before the second task is posted, so the pool has to survive
    // each of them in turn.
    ASSERT_TRUE(Eventually([&] { return failing.m_done.load(); }));
    pool.PostTask(plain);
    ASSERT_TRUE(Eventually([&] { return plain.m_done.load(); }));

    Journal journal;
    RecordingTask after(journal, 1);
    pool.PostTask(after);
    ASSERT_TRUE(journal.WaitFor(1));
    pool.Stop();

    // Asserted first, because rethrowing a null exception_ptr is undefined.
    ASSERT_TRUE(failing.GetFailure());
    try
    {
        std::rethrow_exception(failing.GetFailure());
    }
    catch (ErrorException const& e)
    {
        EXPECT_EQ(kadro_wstring("SomeTaskFailure"), e.GetMessageKeyOrText());
    }
    ASSERT_TRUE(plain.GetFailure());
    EXPECT_THROW(std::rethrow_exception(plain.GetFailure()), std::runtime_error);
    // A task that ran normally has no failure to hand back.
    EXPECT_FALSE(after.GetFailure());
}

TEST(ThreadPoolTest, ManyPostersAndManyTasksAllRunOnce)
{
    ThreadPool pool;
    pool.Start();
    const int posters = 4;
    const int perPoster = 200;
    // An atomic can be neither copied nor moved, so each lives on the heap. Its address also stays
    // put while the vector grows, which the references held by the tasks depend on.
    std::vector<std::unique_ptr<std::atomic<int>>> runs;
    class CountingTask : public ITask
    {
    public:
        explicit CountingTask(std::atomic<int>& io_count) : m_count(io_count) {}
        void Run() override { ++m_count; }

    private:
        std::atomic<int>& m_count;
    };
    std::vector<std::unique_ptr<CountingTask>> tasks;
    // All 800 tasks exist before the first poster starts, so the posters only read the vector and
    // need no lock for it.
    for (int i = 0; i < posters * perPoster; ++i)
    {
        runs.emplace_back(new std::atomic<int>(0));
        tasks.emplace_back(new CountingTask(*runs.back()));
    }
    std::vector<std::thread> threads;
    for (int p = 0; p < posters; ++p)
    {
        // p is captured by value because the loop changes it while earlier posters are still
        // running. Each poster has its own range: poster 1 posts tasks 200 to 399.
        threads.emplace_back(
            [&, p]
            {
                for (int i = 0; i < perPoster; ++i)
                    pool.PostTask(*tasks[p * perPoster + i]);
            });
    }
    // The posters must be done before Stop, since a pool that is stopping refuses new tasks.
    for (auto& thread : threads)
        thread.join();
    pool.Stop();
    // Exactly 1 rules out both a lost task and one that ran twice.
    for (auto& count : runs)
        EXPECT_EQ(1, count->load());
    EXPECT_EQ(0u, pool.GetThreadCount());
}
