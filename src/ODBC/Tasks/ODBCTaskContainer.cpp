#include "Tasks/ODBCTaskContainer.h"

#include <chrono>
#include <thread>

namespace Kadro
{
    namespace ODBC
    {
        ODBCTaskContainer::ODBCTaskContainer() : m_isAsyncEnabled(false), m_calls(0) {}

        ODBCTaskContainer::~ODBCTaskContainer()
        {
            // Never delete a task under its running Run.
            Support::CriticalSectionGuard guard(m_condition);
            WaitForRunningTask();
            m_pendingTask.reset();
        }

        IODBCTask* ODBCTaskContainer::SetTask(IODBCTask* in_task, bool in_neverPosted)
        {
            std::unique_ptr<IODBCTask> task(in_task);
            // Another thread's synchronous call on the handle (one freeing it raced that call in)
            // ends first: calls on one handle are serialised, never a reason to end the process.
            while (IsOperationExecutingSynchronously())
            {
                WaitForSynchronousCall();
            }
            // A handle going away while its task runs: the task is deleted only once its run
            // has ended.
            if (!in_neverPosted && (m_pendingTask.get() != in_task))
                WaitForRunningTask();
            if (!m_pendingTask && task)
                OnTaskStarted();
            else if (m_pendingTask && !task)
                OnTaskFinished();
            m_pendingTask = std::move(task);
            Mark(TASK_PENDING, nullptr != m_pendingTask);
            return m_pendingTask.get();
        }

        void ODBCTaskContainer::SetAsyncEnabled(bool in_isEnabled)
        {
            m_isAsyncEnabled = in_isEnabled;
            Mark(ASYNC_ENABLED, in_isEnabled);
        }

        void ODBCTaskContainer::Mark(unsigned in_bit, bool in_set)
        {
            if (in_set)
            {
                m_calls.fetch_or(in_bit);
            }
            else
            {
                m_calls.fetch_and(~in_bit);
            }
        }

        bool ODBCTaskContainer::TryClaim()
        {
            unsigned calls = m_calls.load();
            while (0 == (calls & SYNCHRONOUS_CALL))
            {
                if (m_calls.compare_exchange_weak(calls, calls | SYNCHRONOUS_CALL))
                {
                    return true;
                }
            }
            return false;
        }

        void ODBCTaskContainer::WakeWaiters()
        {
            // Someone marked the word under the lock before waiting: it is inside its wait once
            // this thread has the lock.
            Support::CriticalSectionGuard guard(m_condition);
            m_calls.fetch_and(~WAITERS);
            m_condition.NotifyAll();
        }

        void ODBCTaskContainer::WaitForSynchronousCall()
        {
            if (0 != (m_calls.fetch_or(WAITERS) & SYNCHRONOUS_CALL))
            {
                m_condition.Wait();
            }
        }

        void ODBCTaskContainer::WaitForSynchronousCallWithin(unsigned int in_milliseconds)
        {
            if (0 != (m_calls.fetch_or(WAITERS) & SYNCHRONOUS_CALL))
            {
                m_condition.Wait(in_milliseconds);
            }
        }

        bool ODBCTaskContainer::HasRunningTask() const
        {
            return m_pendingTask && !m_pendingTask->IsFinished();
        }

        void ODBCTaskContainer::WaitForRunningTask()
        {
            // The pool thread never takes the container's lock, so polling here cannot
            // deadlock; the wait is as long as the task's own work.
            while (HasRunningTask())
            {
                m_condition.Leave();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                m_condition.Enter();
            }
        }
    }
}
