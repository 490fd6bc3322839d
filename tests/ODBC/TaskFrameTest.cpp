// The task frame and the task object: synchronous and asynchronous runs, polling, a call of
// another function while one is pending, posting failures, the mapping of a run's exceptions
// and the serialisation of synchronous calls on one handle.

#include "TaskTestSupport.h"

#include "CInterface/CInterfaceExports.h"
#include "Tasks/DoTask.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <stdexcept>
#include <thread>

using namespace Kadro::ODBC;
using namespace Kadro::Support;
using OdbcTest::FakeTaskHandle;

namespace
{
    /// A door the body waits at until the test opens it.
    class Gate
    {
    public:
        // The flag is set under the lock, so a body that arrives later sees it and walks through
        // without waiting. The door does not close again.
        void Open()
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_open = true;
            m_condition.notify_all();
        }

        // Called by the body. Arrival is announced before the wait starts, and waiting releases
        // the mutex, so the test can still get in to see the arrival and to open the door.
        void Pass()
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_arrived = true;
            // One condition variable serves both waits, so all waiters are woken and each one
            // checks its own flag.
            m_condition.notify_all();
            m_condition.wait(lock, [this] { return m_open; });
        }

        // Called by the test to reach a fixed point: once this returns, the body is running and
        // stays inside its call until Open.
        void WaitForArrival()
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_condition.wait(lock, [this] { return m_arrived; });
        }

    private:
        std::mutex m_mutex;
        std::condition_variable m_condition;
        // Neither flag is ever reset, so a gate serves one meeting; a test that needs another
        // takes a new gate.
        bool m_open = false;
        bool m_arrived = false;
    };

    // Tells a body what to do and records that it ran. Tasks keep a pointer to it, so it has to
    // outlive every task or call that uses it.
    struct Behaviour
    {
        enum Kind
        {
            RETURN,
            THROW_ERROR,
            THROW_BAD_ALLOC,
            THROW_OTHER
        };
        Kind kind = RETURN;
        SQLRETURN result = SQL_SUCCESS;
        Gate* gate = nullptr;
        /// Hidden from lookups when the body runs.
        FakeTaskHandle* hide = nullptr;
        // Atomic because bodies run on other threads while the test reads the count.
        std::atomic<int> runs{0};
        std::thread::id lastThread;
    };

    // The one body behind synchronous calls, tasks and the direct export. The run is counted
    // before anything can block or throw, so a count of 0 proves that the body was not entered.
    SQLRETURN Act(Behaviour& in_behaviour)
    {
        ++in_behaviour.runs;
        in_behaviour.lastThread = std::this_thread::get_id();
        if (in_behaviour.gate)
            in_behaviour.gate->Pass();
        // Hiding comes before the throw, so the failure is reported at a moment when the handle
        // can no longer be looked up.
        if (in_behaviour.hide)
            in_behaviour.hide->Hide();
        switch (in_behaviour.kind)
        {
        case Behaviour::THROW_ERROR:
            throw ErrorException(DIAG_FUNC_SQNCE_ERR, ODBC_ERROR, "FuncSeqErr");
        case Behaviour::THROW_BAD_ALLOC:
            throw std::bad_alloc();
        case Behaviour::THROW_OTHER:
            // The frame knows this one only as a standard exception, so its text is expected back
            // inside a general error record.
            throw std::overflow_error("Too many async statements.");
        default:
            return in_behaviour.result;
        }
    }

    // A task with no work of its own. The function number and the table position are template
    // arguments, so each instance is a separate type that the frame takes for a separate ODBC
    // function.
    template <SQLUSMALLINT ID, int32_t POSITION>
    class FakeTask : public ODBCTask<FakeTaskHandle, FakeTask<ID, POSITION>>
    {
    public:
        struct TaskParameters
        {
            Behaviour* behaviour;
        };

        static const SQLUSMALLINT FUNCTION_ID = ID;
        static const int32_t ASYNC_POSITION = POSITION;
        static constexpr char const* NAME = "FakeTask";

        // The parameters are copied into the task. Those of the starting call are a local variable
        // that is gone once SQL_STILL_EXECUTING is returned, long before the body runs.
        FakeTask(FakeTaskHandle& in_handle, TaskParameters const& in_parameters) :
            ODBCTask<FakeTaskHandle, FakeTask<ID, POSITION>>(in_handle), m_parameters(in_parameters)
        {
        }

        // The synchronous path: static, so it works straight on the caller's parameters and needs
        // no task object.
        static SQLRETURN DoSynchronously(FakeTaskHandle&, TaskParameters& in_parameters)
        {
            return Act(*in_parameters.behaviour);
        }

        SQLRETURN RunBody() { return Act(*m_parameters.behaviour); }

        // Runs on the call that collects the result. That call's parameters are ignored since the
        // fake has no output to fill in; the return code kept from the run is the whole answer.
        SQLRETURN GetResults(TaskParameters&) { return this->GetReturnCode(); }

    private:
        TaskParameters m_parameters;
    };

    // SQLExecDirect's number and its place in the table (may run asynchronously), SQLFetch's,
    // and SQLPrepare's (never asynchronous).
    typedef FakeTask<SQL_API_SQLEXECDIRECT, 10> ExecDirectLike;
    typedef FakeTask<SQL_API_SQLFETCH, 13> FetchLike;
    typedef FakeTask<SQL_API_SQLPREPARE, 21> PrepareLike;

    /// Keeps what is posted; the test runs it when it wants, or refuses posts.
    class ManualRunner : public ITask::Runner
    {
    public:
        bool CancelTask(ITask&) override { return false; }
        bool IsSynchronous() const override { return false; }
        // Stores a bare pointer and does not own the task, which belongs to the handle's slot. A
        // posted task must therefore be run before its handle drops it.
        void PostTask(ITask& in_task) override
        {
            // Throws before anything is stored, so a refused task leaves no pointer behind in the
            // list.
            if (m_refuse)
                throw ErrorException(DIAG_GENERAL_ERROR, SUPPORT_ERROR, "CannotPostTaskToInactiveThreadPool");
            m_posted.push_back(&in_task);
        }

        // Runs the oldest task on the test's own thread, so the test decides exactly when a
        // pending call finishes. The pointer is taken out first, so the same post is not run
        // twice.
        void RunNext()
        {
            ASSERT_FALSE(m_posted.empty());
            ITask* task = m_posted.front();
            m_posted.erase(m_posted.begin());
            task->Run();
        }

        std::vector<ITask*> m_posted;
        bool m_refuse = false;
    };

    class TaskFrameTest : public ::testing::Test
    {
    protected:
        // The runner stands in for the pool during the test and is taken out again in the
        // destructor, before the members die, so the pool is not left pointing at a destroyed
        // object. The handle value is just a key for lookups.
        TaskFrameTest() : m_handle(reinterpret_cast<void*>(0x51)) { TaskPool::SetForTests(&m_runner); }
        ~TaskFrameTest() override { TaskPool::SetForTests(nullptr); }

        // Goes in by handle value through the complete frame, as an exported function does.
        // Calling it again with the same Task type while one is pending is a poll.
        template <class Task>
        SQLRETURN Call(Behaviour& in_behaviour)
        {
            typename Task::TaskParameters parameters{&in_behaviour};
            return DoTask<Task>("SQLTest", m_handle.Value(), parameters);
        }

        void EnableAsync(bool in_enabled)
        {
            // The setting belongs to the state guarded by the task lock, so it is changed with
            // that lock held.
            CriticalSectionGuard guard(m_handle.GetTaskLock());
            m_handle.SetAsyncEnabled(in_enabled);
        }

        // Declared before the handle and therefore destroyed after it, so the runner is still
        // there while the handle lets go of a task.
        ManualRunner m_runner;
        FakeTaskHandle m_handle;
    };
}

TEST_F(TaskFrameTest, AnUnknownHandleIsInvalidAndNothingRuns)
{
    Behaviour behaviour;
    ExecDirectLike::TaskParameters parameters{&behaviour};
    // No handle was registered under 0x52. The unknown value and the null one must both be turned
    // away before the body is reached.
    EXPECT_EQ(SQL_INVALID_HANDLE, DoTask<ExecDirectLike>("SQLTest", reinterpret_cast<void*>(0x52), parameters));
    EXPECT_EQ(SQL_INVALID_HANDLE, DoTask<ExecDirectLike>("SQLTest", nullptr, parameters));
    EXPECT_EQ(0, behaviour.runs);
}

TEST_F(TaskFrameTest, WithoutAsynchronousExecutionTheCallRunsOnTheCallingThread)
{
    Behaviour behaviour;
    // A code other than plain success shows that the body's own result is passed on unchanged.
    behaviour.result = SQL_NO_DATA;
    EXPECT_EQ(SQL_NO_DATA, Call<ExecDirectLike>(behaviour));
    EXPECT_EQ(1, behaviour.runs);
    EXPECT_EQ(std::this_thread::get_id(), behaviour.lastThread);
    EXPECT_TRUE(m_runner.m_posted.empty());
    // The claim on the handle must be gone after the call, or the next call would wait for an
    // operation that has already ended.
    EXPECT_FALSE(m_handle.IsOperationExecutingSynchronously());
}

TEST_F(TaskFrameTest, AFunctionThatMayNotRunAsynchronouslyRunsHereEvenWhenEnabled)
{
    EnableAsync(true);
    Behaviour behaviour;
    behaviour.result = SQL_SUCCESS_WITH_INFO;
    // Asynchronous execution is on, but the result arrives at once and neither the pool nor the
    // handle's slot has seen a task.
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, Call<PrepareLike>(behaviour));
    EXPECT_TRUE(m_runner.m_posted.empty());
    EXPECT_EQ(nullptr, m_handle.GetTask());
}

TEST_F(TaskFrameTest, AnAsynchronousCallIsPolledUntilItsResultIsGivenOnce)
{
    EnableAsync(true);
    m_handle.Diagnostics().PostError(DIAG_GENERAL_ERROR, ODBC_ERROR, "Earlier", -1, -1);
    Behaviour behaviour;
    behaviour.result = SQL_NEED_DATA;

    EXPECT_EQ(SQL_STILL_EXECUTING, Call<ExecDirectLike>(behaviour));
    EXPECT_TRUE(m_handle.Records().empty()) << "the diagnostics are cleared when the call starts";
    EXPECT_EQ(1, m_handle.m_started);
    // The second call only polls: it starts nothing, and since the runner merely stores the task,
    // the body has not run after two calls.
    EXPECT_EQ(SQL_STILL_EXECUTING, Call<ExecDirectLike>(behaviour));
    EXPECT_EQ(0, behaviour.runs);

    m_runner.RunNext();
    // The first poll after the run hands over the result and empties the slot in one step. This is
    // why the same call made once more begins a new execution and the run count ends at 2.
    EXPECT_EQ(SQL_NEED_DATA, Call<ExecDirectLike>(behaviour));
    EXPECT_EQ(1, m_handle.m_finished);
    EXPECT_EQ(nullptr, m_handle.GetTask());

    // The next call starts a new execution.
    EXPECT_EQ(SQL_STILL_EXECUTING, Call<ExecDirectLike>(behaviour));
    m_runner.RunNext();
    EXPECT_EQ(SQL_NEED_DATA, Call<ExecDirectLike>(behaviour));
    EXPECT_EQ(2, behaviour.runs);
}

TEST_F(TaskFrameTest, AnotherFunctionWhileOneIsPendingFailsWithoutARecordAndChangesNothing)
{
    EnableAsync(true);
    Behaviour behaviour;
    EXPECT_EQ(SQL_STILL_EXECUTING, Call<ExecDirectLike>(behaviour));
    // Posted while the call is pending, so that the test can see that the refused calls neither
    // clear the records nor add one.
    m_handle.Diagnostics().PostWarning(DIAG_01004, ODBC_ERROR, "Kept", -1, -1);

    Behaviour other;
    EXPECT_EQ(SQL_ERROR, Call<FetchLike>(other));
    // A function that runs only synchronously is refused as well: a pending task blocks the handle
    // for both kinds.
    EXPECT_EQ(SQL_ERROR, Call<PrepareLike>(other));
    EXPECT_EQ(0, other.runs);
    EXPECT_EQ(1u, m_handle.Records().size());

    m_runner.RunNext();
    // Finished but not collected: still only the pending function answers.
    EXPECT_EQ(SQL_ERROR, Call<FetchLike>(other));
    EXPECT_EQ(SQL_SUCCESS, Call<ExecDirectLike>(behaviour));
}

TEST_F(TaskFrameTest, ATaskThatCannotBePostedIsTakenOutAgain)
{
    EnableAsync(true);
    m_runner.m_refuse = true;
    Behaviour behaviour;
    // The task is already in the slot when posting fails, so it counts as started and, once taken
    // out, as finished. The two notifications have to stay in balance, 1 and 1.
    EXPECT_EQ(SQL_ERROR, Call<ExecDirectLike>(behaviour));
    EXPECT_EQ(nullptr, m_handle.GetTask());
    EXPECT_EQ(1, m_handle.m_started);
    EXPECT_EQ(1, m_handle.m_finished);
    const std::vector<std::string> records = m_handle.Records();
    ASSERT_EQ(1u, records.size());
    // Finding the text at position 0 makes this a prefix check: the record must begin with the
    // SQLSTATE and a space.
    EXPECT_EQ(0u, records[0].find("HY000 ")) << records[0];
    EXPECT_NE(std::string::npos, records[0].find("CannotPostTaskToInactiveThreadPool")) << records[0];

    // The handle stays usable.
    m_runner.m_refuse = false;
    EXPECT_EQ(SQL_STILL_EXECUTING, Call<ExecDirectLike>(behaviour));
    m_runner.RunNext();
    EXPECT_EQ(SQL_SUCCESS, Call<ExecDirectLike>(behaviour));
}

struct RunFailureCase
{
    // Becomes the suffix of the generated test name, so gtest allows only letters, digits and
    // underscores and it must be unique.
    const char* name;
    Behaviour::Kind kind;
    const char* state;
    const char* text;
};

class TaskRunFailureTest : public TaskFrameTest, public ::testing::WithParamInterface<RunFailureCase>
{
};

// A failing run leaves exactly one record, whatever the body posted before, and the poll
// answers SQL_ERROR; a failing synchronous call reports the same way.
TEST_P(TaskRunFailureTest, TheFailureIsTheHandlesOnlyRecord)
{
    // Both passes use the same handle, so the synchronous one also shows that a failed
    // asynchronous run leaves the handle usable.
    for (bool async : {true, false})
    {
        SCOPED_TRACE(async ? "asynchronous" : "synchronous");
        EnableAsync(async);
        m_handle.Diagnostics().PostWarning(DIAG_01004, ODBC_ERROR, "Before", -1, -1);
        Behaviour behaviour;
        behaviour.kind = GetParam().kind;
        if (async)
        {
            ASSERT_EQ(SQL_STILL_EXECUTING, Call<ExecDirectLike>(behaviour));
            // The record posted above is cleared when the call starts. This one comes after the
            // start, as if the body had posted it, and has to give way to the failure.
            m_handle.Diagnostics().PostWarning(DIAG_01004, ODBC_ERROR, "Before", -1, -1);
            m_runner.RunNext();
        }
        // In the asynchronous pass this call collects the failed run; in the synchronous pass it
        // is the run itself.
        EXPECT_EQ(SQL_ERROR, Call<ExecDirectLike>(behaviour));
        const std::vector<std::string> records = m_handle.Records();
        ASSERT_EQ(1u, records.size());
        EXPECT_EQ(0u, records[0].find(std::string(GetParam().state) + " ")) << records[0];
        EXPECT_NE(std::string::npos, records[0].find(GetParam().text)) << records[0];
        EXPECT_FALSE(m_handle.IsOperationExecutingSynchronously());
        EXPECT_EQ(nullptr, m_handle.GetTask());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, TaskRunFailureTest,
    ::testing::Values(RunFailureCase{"ErrorException", Behaviour::THROW_ERROR, "HY010", ":FuncSeqErr/1()"},
                      RunFailureCase{"OutOfMemory", Behaviour::THROW_BAD_ALLOC, "HY001", ":MemAllocErr/1()"},
                      RunFailureCase{"OtherException", Behaviour::THROW_OTHER, "HY000",
                                     ":GenErr1/1(Too many async statements.)"}),
    [](const ::testing::TestParamInfo<RunFailureCase>& in_info) { return std::string(in_info.param.name); });

// A call whose handle another thread closes to lookups while it runs (a free waiting for it, a
// disconnect checking its statements) keeps its failure on the handle it holds, through the task
// frame and through the frame of an export that calls its handle directly.
TEST_F(TaskFrameTest, AFailureGoesToTheHandleTheCallHoldsWhenLookupsNoLongerFindIt)
{
    Behaviour behaviour;
    behaviour.kind = Behaviour::THROW_ERROR;
    behaviour.hide = &m_handle;
    EXPECT_EQ(SQL_ERROR, Call<ExecDirectLike>(behaviour));
    // Makes the handle findable again, which the second half needs because DirectExport also looks
    // it up by value.
    m_handle.Show();
    std::vector<std::string> records = m_handle.Records();
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(0u, records[0].find("HY010 ")) << records[0];

    // Cleared so that the one record counted at the end can only come from the direct export. The
    // behaviour still hides the handle, so the same situation arises again.
    m_handle.Diagnostics().Clear();
    EXPECT_EQ(SQL_ERROR, DirectExport<FakeTaskHandle>(
                             "SQLTest", SQL_API_SQLFETCH, m_handle.Value(), [] {},
                             [&](FakeTaskHandle&) { return Act(behaviour); }));
    m_handle.Show();
    records = m_handle.Records();
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(0u, records[0].find("HY010 ")) << records[0];
}

TEST_F(TaskFrameTest, SynchronousCallsOnOneHandleAreSerialised)
{
    Gate gate;
    Behaviour first;
    first.gate = &gate;
    std::future<SQLRETURN> firstCall = std::async(std::launch::async, [&] { return Call<FetchLike>(first); });
    // Without this wait the second call could reach the handle first and the test would prove
    // nothing.
    gate.WaitForArrival();

    Behaviour second;
    std::future<SQLRETURN> secondCall = std::async(std::launch::async, [&] { return Call<FetchLike>(second); });
    // The second call must still be waiting. A slow machine can only make this check pass more
    // easily, not fail, so the short time does not make the test unstable.
    EXPECT_EQ(std::future_status::timeout, secondCall.wait_for(std::chrono::milliseconds(100)));
    EXPECT_EQ(0, second.runs);

    gate.Open();
    EXPECT_EQ(SQL_SUCCESS, firstCall.get());
    EXPECT_EQ(SQL_SUCCESS, secondCall.get());
    EXPECT_EQ(1, second.runs);
}

// A synchronous call with no task to answer and asynchronous execution off claims the handle
// without the container's lock: it runs while another thread holds that lock.
TEST_F(TaskFrameTest, ASynchronousCallNeedsNotTheContainersLock)
{
    Behaviour behaviour;
    // Declared outside the block so that the lock is released before the result is fetched. If the
    // call did need the lock, the check would fail after its time limit and the call could then
    // finish, with no deadlock.
    std::future<SQLRETURN> call;
    {
        CriticalSectionGuard guard(m_handle.GetTaskLock());
        call = std::async(std::launch::async, [&] { return Call<FetchLike>(behaviour); });
        // The 20 seconds are an upper limit, not a delay: the wait ends as soon as the call
        // returns.
        EXPECT_EQ(std::future_status::ready, call.wait_for(std::chrono::seconds(20)));
    }
    EXPECT_EQ(SQL_SUCCESS, call.get());
    EXPECT_EQ(1, behaviour.runs);
    EXPECT_FALSE(m_handle.IsOperationExecutingSynchronously());
}

TEST_F(TaskFrameTest, ASynchronousCallThatThrowsLetsTheWaiterGoOn)
{
    Gate gate;
    Behaviour first;
    first.gate = &gate;
    first.kind = Behaviour::THROW_OTHER;
    std::future<SQLRETURN> firstCall = std::async(std::launch::async, [&] { return Call<FetchLike>(first); });
    gate.WaitForArrival();
    Behaviour second;
    second.result = SQL_NO_DATA;
    std::future<SQLRETURN> secondCall = std::async(std::launch::async, [&] { return Call<FetchLike>(second); });
    // The second call may be waiting already or may not have arrived yet; its result must be the
    // same in both cases, because the claim is given up even when the body throws.
    gate.Open();
    EXPECT_EQ(SQL_ERROR, firstCall.get());
    EXPECT_EQ(SQL_NO_DATA, secondCall.get());
}

// Two calls that waited behind a synchronous one: the first to go on starts the asynchronous
// call, the second finds it pending and answers from it; a handle never has two tasks.
TEST_F(TaskFrameTest, WaitersNeverStartASecondAsynchronousCall)
{
    EnableAsync(true);
    Gate gate;
    Behaviour first;
    first.gate = &gate;
    // Runs synchronously although asynchronous execution is on, and so holds the handle while both
    // waiters line up behind it.
    std::future<SQLRETURN> firstCall = std::async(std::launch::async, [&] { return Call<PrepareLike>(first); });
    gate.WaitForArrival();

    Behaviour waiting;
    std::future<SQLRETURN> waiterA = std::async(std::launch::async, [&] { return Call<ExecDirectLike>(waiting); });
    std::future<SQLRETURN> waiterB = std::async(std::launch::async, [&] { return Call<ExecDirectLike>(waiting); });
    EXPECT_EQ(std::future_status::timeout, waiterA.wait_for(std::chrono::milliseconds(50)));
    gate.Open();
    EXPECT_EQ(SQL_SUCCESS, firstCall.get());
    // Which waiter goes first is left open. Both get the same answer, one for starting the task
    // and the other for polling it, so the test does not depend on the order.
    EXPECT_EQ(SQL_STILL_EXECUTING, waiterA.get());
    EXPECT_EQ(SQL_STILL_EXECUTING, waiterB.get());
    // Read only after all three calls have returned, as the list has no lock of its own. A second
    // entry would mean that each waiter had started a task.
    EXPECT_EQ(1u, m_runner.m_posted.size());
    m_runner.RunNext();
    EXPECT_EQ(SQL_SUCCESS, Call<ExecDirectLike>(waiting));
    EXPECT_EQ(1, waiting.runs);
}

TEST_F(TaskFrameTest, ReplacingOrClearingAnEmptySlotNotifiesNothing)
{
    // Tasks that never reach the pool: nothing runs that the slot must wait for.
    Behaviour behaviour;
    // Held for the whole test because the slot is changed directly, without the frame that would
    // otherwise take the lock.
    CriticalSectionGuard guard(m_handle.GetTaskLock());
    m_handle.SetTask(nullptr, true);
    EXPECT_EQ(0, m_handle.m_started + m_handle.m_finished);
    m_handle.SetTask(new ExecDirectLike(m_handle, ExecDirectLike::TaskParameters{&behaviour}), true);
    // Replacing one task by another is neither a start nor an end: the counts stay at 1 and 0.
    // Only filling an empty slot and emptying a full one are notified.
    m_handle.SetTask(new FetchLike(m_handle, FetchLike::TaskParameters{&behaviour}), true);
    EXPECT_EQ(1, m_handle.m_started);
    EXPECT_EQ(0, m_handle.m_finished);
    EXPECT_EQ(SQL_API_SQLFETCH, m_handle.GetTask()->GetODBCFunctionID());
    m_handle.SetTask(nullptr, true);
    EXPECT_EQ(1, m_handle.m_finished);
}

// A handle that goes away while its task runs waits for the run to end first.
TEST_F(TaskFrameTest, AContainerIsNotDestroyedUnderARunningTask)
{
    Gate gate;
    Behaviour behaviour;
    behaviour.gate = &gate;
    // A handle of its own, because the test destroys it halfway through; the fixture's handle has
    // to last until the end.
    std::unique_ptr<FakeTaskHandle> handle(new FakeTaskHandle(reinterpret_cast<void*>(0x53)));
    {
        CriticalSectionGuard guard(handle->GetTaskLock());
        handle->SetAsyncEnabled(true);
    }
    ExecDirectLike::TaskParameters parameters{&behaviour};
    ASSERT_EQ(SQL_STILL_EXECUTING, DoTask<ExecDirectLike>("SQLTest", handle->Value(), parameters));
    // The pointer is taken over and the list emptied, because the task goes away with its handle
    // and the runner must not keep a pointer to it.
    ITask* task = m_runner.m_posted.at(0);
    m_runner.m_posted.clear();
    std::thread pool([task] { task->Run(); });
    // The run has to be under way before the destruction starts, or there would be nothing for the
    // destructor to wait for.
    gate.WaitForArrival();
    std::future<void> destroyed = std::async(std::launch::async, [&] { handle.reset(); });
    EXPECT_EQ(std::future_status::timeout, destroyed.wait_for(std::chrono::milliseconds(100)));
    // The gate opens first, since the destructor waits for the run and the run waits at the gate.
    // Joining before opening would hang.
    gate.Open();
    destroyed.get();
    pool.join();
    EXPECT_EQ(1, behaviour.runs);
}
