// Joinable threads, detached threads and thread ids.

#include "Support/Thread.h"
#include "Support/ErrorException.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

using namespace Kadro::Support;
using namespace std::chrono;

namespace
{
    // Counts notifications and keeps the id of the thread that delivered the latest. The id is
    // stored before the count goes up, so whoever sees the count can rely on the id.
    class Notifiable : public INotifiable
    {
    public:
        void Notify() override
        {
            m_notifyThread = static_cast<long>(syscall(SYS_gettid));
            ++m_notifications;
        }

        std::atomic<int> m_notifications{0};
        std::atomic<long> m_notifyThread{0};
    };

    // A body that waits for a release and can be told to throw.
    class GatedThread : public Thread
    {
    public:
        explicit GatedThread(INotifiable* in_notifiable, bool in_throw = false) :
            Thread(in_notifiable), m_throw(in_throw)
        {
        }

        // Joining here, not in the base destructor, matters: the body uses this class's mutex and
        // condition variable, which are gone by the time the base is destroyed. Release comes
        // first, or Join would wait forever for a body still blocked.
        ~GatedThread() override
        {
            Release();
            Join();
        }

        // The release stays in force for later starts, so a second run passes straight through the
        // wait.
        void Release()
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_released = true;
            m_cond.notify_all();
        }

        std::atomic<int> m_runs{0};
        std::atomic<long> m_bodyThread{0};

    protected:
        void DoExecute() override
        {
            m_bodyThread = static_cast<long>(syscall(SYS_gettid));
            ++m_runs;
            std::unique_lock<std::mutex> lock(m_mutex);
            m_cond.wait(lock, [this] { return m_released; });
            // Thrown with the lock held; unwinding releases it, so a later Release or run can
            // still take the mutex.
            if (m_throw)
                throw ErrorException(DIAG_GENERAL_ERROR, SUPPORT_ERROR, kadro_wstring("BodyFailure"));
        }

    private:
        std::mutex m_mutex;
        std::condition_variable m_cond;
        bool m_released = false;
        bool m_throw;
    };

    // Turns the outcome of a call into a comparable string: the key of an ErrorException, or "no
    // exception" if the call returned. Other exception types pass through.
    kadro_wstring KeyOf(std::function<void()> in_call)
    {
        try
        {
            in_call();
        }
        catch (ErrorException const& e)
        {
            return e.GetMessageKeyOrText();
        }
        return kadro_wstring("no exception");
    }
}

TEST(ThreadTest, StartRunsTheBodyAndNotifiesOnTheSameThreadAfterwards)
{
    Notifiable notifiable;
    // Declared after the notifiable, so it is destroyed first and its destructor joins while the
    // notifiable still exists.
    GatedThread thread(&notifiable);
    thread.Start();
    thread.Release();
    thread.Join();
    EXPECT_EQ(1, thread.m_runs);
    EXPECT_EQ(1, notifiable.m_notifications);
    EXPECT_EQ(thread.m_bodyThread.load(), notifiable.m_notifyThread.load());
    EXPECT_NE(static_cast<long>(Thread::GetThreadId()), thread.m_bodyThread.load());
}

TEST(ThreadTest, StartWhileRunningFailsAndAfterJoinStartsAgain)
{
    GatedThread thread(nullptr);
    thread.Start();
    // The body has not been released yet, so the thread is certain to be running when the second
    // Start comes.
    EXPECT_EQ(kadro_wstring("ThreadAlreadyStarted"), KeyOf([&] { thread.Start(); }));
    thread.Release();
    thread.Join();
    thread.Join(); // already joined: returns at once
    // No new Release is needed, as the first one still holds.
    thread.Start();
    thread.Join();
    EXPECT_EQ(2, thread.m_runs);
}

TEST(ThreadTest, JoinOfANeverStartedThreadReturnsAtOnce)
{
    GatedThread thread(nullptr);
    thread.Join();
    EXPECT_EQ(0, thread.m_runs);
}

TEST(ThreadTest, AnExceptionFromTheBodyStaysOnItsThreadAndNotifyStillComes)
{
    Notifiable notifiable;
    GatedThread thread(&notifiable, true);
    thread.Start();
    thread.Release();
    // An exception that left the thread's own function would end the whole process, so getting
    // past this line already shows that it was caught.
    thread.Join();
    EXPECT_EQ(1, notifiable.m_notifications);
}

TEST(ThreadTest, RestartWithoutJoinReapsTheFinishedThread)
{
    Notifiable notifiable;
    GatedThread thread(&notifiable);
    // Released before the start, so the body runs to its end without help and the test needs no
    // Join to see it finish.
    thread.Release();
    thread.Start();
    auto deadline = steady_clock::now() + seconds(10);
    while (notifiable.m_notifications < 1 && steady_clock::now() < deadline)
        std::this_thread::sleep_for(milliseconds(1));
    // The notification comes after the running flag was cleared.
    thread.Start();
    thread.Join();
    EXPECT_EQ(2, thread.m_runs);
}

namespace
{
    struct DetachedState
    {
        std::mutex m_mutex;
        std::condition_variable m_cond;
        // Zero means that the body has not run yet; the test waits for it to change.
        long m_thread = 0;
        bool m_throw = false;
    };

    void DetachedBody(void* in_parameters)
    {
        DetachedState* state = static_cast<DetachedState*>(in_parameters);
        // Held until the body returns or throws, so the test, which needs the same mutex to wake,
        // cannot go on while the body is still using the state.
        std::lock_guard<std::mutex> lock(state->m_mutex);
        state->m_thread = static_cast<long>(Thread::GetThreadId());
        state->m_cond.notify_all();
        if (state->m_throw)
            throw std::runtime_error("detached failure");
    }
}

TEST(ThreadTest, StartDetachedThreadRunsTheFunctionOnAnotherThread)
{
    // Covers both ways the body can end; in the second, the exception must not bring down the
    // process.
    for (bool throws : {false, true})
    {
        DetachedState state;
        state.m_throw = throws;
        Thread::StartDetachedThread(&DetachedBody, &state);
        std::unique_lock<std::mutex> lock(state.m_mutex);
        ASSERT_TRUE(state.m_cond.wait_for(lock, seconds(10), [&] { return state.m_thread != 0; }));
        EXPECT_NE(static_cast<long>(Thread::GetThreadId()), state.m_thread);
        // Let the detached thread finish with the state before it goes out of scope.
        lock.unlock();
        std::this_thread::sleep_for(milliseconds(20));
    }
}

TEST(ThreadTest, GetThreadIdIsTheKernelThreadId)
{
    EXPECT_EQ(static_cast<uint32_t>(syscall(SYS_gettid)), Thread::GetThreadId());
    uint32_t other = 0;
    // Joined within the same statement, so the write to other is complete before it is read.
    std::thread([&] { other = Thread::GetThreadId(); }).join();
    EXPECT_NE(0u, other);
    EXPECT_NE(Thread::GetThreadId(), other);
}

namespace
{
    // Starts its thread once more from the notification, on the finishing thread itself.
    class Restarter : public INotifiable
    {
    public:
        void Notify() override
        {
            // The post-increment tests the old value: the first notification sees 0 and restarts
            // the thread, the second sees 1 and only counts. The body therefore runs twice and the
            // chain ends.
            if (0 == m_restarts++)
                m_thread->Start();
        }

        Thread* m_thread = nullptr;
        std::atomic<int> m_restarts{0};
    };
}

TEST(ThreadTest, ARestartFromTheNotificationRunsTheBodyAgain)
{
    Restarter restarter;
    GatedThread thread(&restarter);
    // The thread needs its notifiable when it is built, so the way back is set afterwards, and
    // before Start, because the notification uses the pointer.
    restarter.m_thread = &thread;
    thread.Release();
    thread.Start();
    auto deadline = steady_clock::now() + seconds(10);
    // Waits for the second notification, not the first, so that the restarted run is over before
    // the join and the counts below are final.
    while (restarter.m_restarts < 2 && steady_clock::now() < deadline)
        std::this_thread::sleep_for(milliseconds(1));
    thread.Join();
    EXPECT_EQ(2, thread.m_runs);
    EXPECT_EQ(2, restarter.m_restarts);
}
