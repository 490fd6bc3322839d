#ifndef KADRO_ODBC_TASKS_ODBCTASKCONTAINER_H
#define KADRO_ODBC_TASKS_ODBCTASKCONTAINER_H

#include "Support/ConditionVariable.h"
#include "Tasks/IODBCTask.h"

#include <memory>

namespace Kadro
{
    namespace ODBC
    {
        /// A handle's slot for its one pending asynchronous task, and the serialisation of the
        /// synchronous calls made through the task frame. Every member is read and written
        /// under the container's lock (the condition's own critical section).
        class ODBCTaskContainer
        {
        public:
            ODBCTaskContainer();
            virtual ~ODBCTaskContainer();

            ODBCTaskContainer(ODBCTaskContainer const&) = delete;
            ODBCTaskContainer& operator=(ODBCTaskContainer const&) = delete;

            Support::ConditionVariable& GetTaskLock() const { return m_condition; }

            /// Installs the task (null clears the slot), deleting the one it replaces once its run
            /// has ended, and tells the owner when asynchronous work starts or ends. The caller
            /// holds the lock. in_neverPosted: the pending task never reached the pool, so there
            /// is no run to wait for.
            IODBCTask* SetTask(IODBCTask* in_task, bool in_neverPosted = false);

            IODBCTask* GetTask() const { return m_pendingTask.get(); }

            /// True while a task is pending and its run has not ended: the handle must not go.
            bool HasRunningTask() const;

            bool IsAsyncEnabled() const { return m_isAsyncEnabled; }
            void SetAsyncEnabled(bool in_isEnabled) { m_isAsyncEnabled = in_isEnabled; }

            bool IsOperationExecutingSynchronously() const { return m_operationExecutingSynchronously; }
            void SetOperationExecutingSynchronously(bool in_isExecuting)
            {
                m_operationExecutingSynchronously = in_isExecuting;
            }

            /// Waits, lock held, until the running task (if any) has ended; a handle that is
            /// going away calls this before it clears the slot.
            void WaitForRunningTask();

            /// A task was installed while none was pending.
            virtual void OnTaskStarted() {}

            /// The pending task was removed.
            virtual void OnTaskFinished() {}

        private:
            mutable Support::ConditionVariable m_condition;
            std::unique_ptr<IODBCTask> m_pendingTask;
            bool m_isAsyncEnabled;
            bool m_operationExecutingSynchronously;
        };
    }
}

#endif
