// The process thread pool.

#include "Support/ThreadPool.h"

#include "Support/ErrorException.h"
#include "Support/ErrorText.h"
#include "Support/KadroAssert.h"
#include "Support/KadroThrow.h"
#include "Support/Thread.h"
#include "Tools/KadroTrace.h"

#include <cstdint>
#include <cstdlib>

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            const uint32_t POOL_UINT32_MAX = UINT32_MAX;

            // Traces the exception being handled; used where nothing may pass a thread boundary.
            void PoolTraceCurrentException(char const* in_functionName)
            {
                // With tracing off the exception is dropped without being examined.
                if (!kadro_trace_mode)
                    return;
                try
                {
                    throw;
                }
                catch (ErrorException const& e)
                {
                    Impl::TraceError(in_functionName, __FILE__, __LINE__, e);
                }
                catch (...)
                {
                    bool failed = false;
                    char* text = kadro_getCurrentExceptionMessageNoFail(&failed);
                    Impl::TraceError(in_functionName, __FILE__, __LINE__, "Unexpected exception occurred: %s", text);
                    if (!failed)
                        free(text);
                }
            }

            // Counts the calling thread idle for as long as it is inside GetNextTask.
            class NotifyThreadIdle
            {
            public:
                // Refers to the pool's own counter, which is not atomic, so the pool's lock must
                // be held both when this object is made and when it is destroyed.
                explicit NotifyThreadIdle(uint32_t& io_idleThreads) : m_idleThreads(io_idleThreads)
                {
                    if (!(POOL_UINT32_MAX != m_idleThreads))
                        kadro_abort("NotifyThreadIdle", __FILE__, __LINE__, "Assertion Failed: %s",
                                    "KADRO_UINT32_MAX != m_idleThreads");
                    ++m_idleThreads;
                }

                ~NotifyThreadIdle()
                {
                    if (!m_idleThreads)
                        kadro_abort("~NotifyThreadIdle", __FILE__, __LINE__, "Assertion Failed: %s", "m_idleThreads");
                    --m_idleThreads;
                }

            private:
                uint32_t& m_idleThreads;
            };
        }

        // Copies the handler out of the pool, so the stop event can be sent later without touching
        // the pool. If the start event throws, the object is never completed and no stop event
        // follows.
        AutoThreadEventHandler::AutoThreadEventHandler(ThreadPool const& in_pool) :
            m_handler(in_pool.GetThreadEventHandler())
        {
            if (m_handler)
                m_handler(THREAD_EVENT_START, nullptr);
        }

        AutoThreadEventHandler::~AutoThreadEventHandler()
        {
            if (m_handler)
            {
                try
                {
                    m_handler(THREAD_EVENT_STOP, nullptr);
                }
                catch (...)
                {
                    PoolTraceCurrentException("~AutoThreadEventHandler");
                }
            }
        }

        ThreadPool::ThreadPool() :
            m_threadCount(0), m_idleThreads(0), m_startCount(0), m_isStopping(false), m_threadEventHandler(nullptr)
        {
        }

        ThreadPool::~ThreadPool() {}

        // Starts are counted, and each one needs its own Stop. No thread is created here;
        // DoPostTask adds them on demand.
        void ThreadPool::Start()
        {
            CriticalSectionGuard guard(m_condition);
            KD_ASSERT(POOL_UINT32_MAX != m_startCount);
            ++m_startCount;
        }

        // After two Starts the first Stop only lowers the count to 1 and returns. The one that
        // reaches 0 refuses new tasks and waits until the last worker has counted itself out. Do
        // not call that one from a task: its worker would be waiting for its own exit.
        void ThreadPool::Stop()
        {
            CriticalSectionGuard guard(m_condition);
            KD_ASSERT(m_startCount);
            --m_startCount;
            if (m_startCount > 0)
                return;

            m_isStopping = true;
            while (m_threadCount > 0)
            {
                // Wake every idle thread (again on each round: a wake-up of this waiter may
                // have taken a notification meant for one of them).
                m_condition.NotifyAll();
                m_condition.Wait();
            }
            // Cleared so that the pool can be started again.
            m_isStopping = false;
        }

        // Stays false while the last Stop is still waiting for workers, even though the start
        // count is already 0.
        bool ThreadPool::IsStopped()
        {
            CriticalSectionGuard guard(m_condition);
            return 0 == m_startCount && !m_isStopping;
        }

        void ThreadPool::PostTask(ITask& in_task)
        {
            DoPostTask(in_task);
        }

        // The queue holds a bare pointer and the pool never deletes the task, so the task must
        // stay alive until it has run or has been cancelled.
        void ThreadPool::DoPostTask(ITask& in_task)
        {
            CriticalSectionGuard guard(m_condition);
            if (m_isStopping || 0 == m_startCount)
            {
                KDTHROW(ErrorException(DIAG_GENERAL_ERROR, SUPPORT_ERROR,
                                       kadro_wstring("CannotPostTaskToInactiveThreadPool")));
            }
            // A thread is added only when none is idle. It is started before the task is queued,
            // so a failed start throws with the queue and the thread count unchanged.
            if (0 == m_idleThreads && m_threadCount < POOL_UINT32_MAX)
            {
                Thread::StartDetachedThread(&ThreadPool::RunTaskThreadFunction, this);
                // The new worker cannot count itself out before this line, since that needs the
                // lock held here.
                ++m_threadCount;
            }
            // Tasks enter at the front and GetNextTask takes them from the back, so the oldest
            // runs first.
            m_tasks.push_front(&in_task);
            // A worker started just above needs no wake-up, because it looks at the queue before
            // it waits.
            if (m_idleThreads > 0)
                m_condition.Notify();
        }

        // True means the task was still queued and that posting will not run. False means a worker
        // has already taken it, or it was never posted. The slot is set to null and GetNextTask
        // skips it. The search begins at the newest entry, so a task posted twice loses only its
        // later posting.
        bool ThreadPool::CancelTask(ITask& in_task)
        {
            CriticalSectionGuard guard(m_condition);
            for (std::deque<ITask*>::iterator it = m_tasks.begin(); it != m_tasks.end(); ++it)
            {
                if (*it == &in_task)
                {
                    *it = nullptr;
                    return true;
                }
            }
            return false;
        }

        uint32_t ThreadPool::GetThreadCount() const
        {
            CriticalSectionGuard guard(m_condition);
            return m_threadCount;
        }

        uint32_t ThreadPool::GetIdleThreadCount() const
        {
            CriticalSectionGuard guard(m_condition);
            return m_idleThreads;
        }

        // Looks at the queue before the stop flag, so tasks accepted before Stop are still run.
        // Null tells the worker to end.
        ITask* ThreadPool::GetNextTask()
        {
            CriticalSectionGuard guard(m_condition);
            // Declared after the guard and therefore destroyed before it, which keeps the
            // decrement under the lock.
            NotifyThreadIdle idle(m_idleThreads);
            for (;;)
            {
                while (!m_tasks.empty())
                {
                    ITask* task = m_tasks.back();
                    m_tasks.pop_back();
                    if (task)
                        return task;
                }
                if (m_isStopping)
                    return nullptr;
                m_condition.Wait();
            }
        }

        void ThreadPool::RunTaskThreadFunction(void* in_parameters)
        {
            KD_ASSERT(in_parameters);
            ThreadPool* pool = static_cast<ThreadPool*>(in_parameters);
            {
                // Stays null if the start event throws; the worker then serves tasks without
                // sending events.
                AutoThreadEventHandler* events = nullptr;
                try
                {
                    events = new AutoThreadEventHandler(*pool);
                }
                catch (...)
                {
                    PoolTraceCurrentException("RunTaskThreadFunction");
                }

                for (;;)
                {
                    ITask* task = pool->GetNextTask();
                    if (!task)
                        break;
                    try
                    {
                        // The task is not touched again after a normal return, so Run may end its
                        // life. If Run throws, the task must still exist for OnRunFailed.
                        task->Run();
                    }
                    catch (...)
                    {
                        // The failure goes back to the task's poster instead of ending the process.
                        KD_TRACE(1, "ITask::Run() threw an exception!");
                        PoolTraceCurrentException("RunTaskThreadFunction");
                        try
                        {
                            task->OnRunFailed(std::current_exception());
                        }
                        catch (...)
                        {
                            PoolTraceCurrentException("RunTaskThreadFunction");
                        }
                    }
                }

                {
                    CriticalSectionGuard guard(pool->m_condition);
                    // The last worker to leave wakes the Stop that waits for the count to reach 0.
                    --pool->m_threadCount;
                    if (0 == pool->m_threadCount)
                        pool->m_condition.Notify();
                }
                // The pool may be gone from here on; the handler was read at the start.
                delete events;
            }
        }
    }
}
