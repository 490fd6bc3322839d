#include "Tasks/ODBCTaskContainer.h"

#include <chrono>
#include <thread>

namespace Kadro
{
    namespace ODBC
    {
        ODBCTaskContainer::ODBCTaskContainer() : m_isAsyncEnabled(false), m_operationExecutingSynchronously(false) {}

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
            while (m_operationExecutingSynchronously)
            {
                m_condition.Wait();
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
            return m_pendingTask.get();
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
