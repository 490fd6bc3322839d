#ifndef KADRO_ODBC_TASKS_ODBCTASKCONTAINER_H
#define KADRO_ODBC_TASKS_ODBCTASKCONTAINER_H

#include "Support/ConditionVariable.h"
#include "Tasks/IODBCTask.h"

#include <memory>

namespace Kadro
{
    namespace ODBC
    {
        /// The slot of a handle (connection or statement) for its pending asynchronous task. The
        /// condition variable's critical section is the container's lock; its holder reads and
        /// writes the members.
        class ODBCTaskContainer
        {
        public:
            ODBCTaskContainer();
            virtual ~ODBCTaskContainer();

            ODBCTaskContainer(ODBCTaskContainer const&) = delete;
            ODBCTaskContainer& operator=(ODBCTaskContainer const&) = delete;

            /// A task was installed while none was pending.
            virtual void OnTaskStarted() {}

            /// The pending task was removed.
            virtual void OnTaskFinished() {}

            /// Installs the task (null removes the pending one), deleting the one it replaces; the
            /// caller holds the container's lock. Returns the task installed.
            IODBCTask* SetTask(IODBCTask* in_task);

            IODBCTask* GetTask() const { return m_task.get(); }

            Support::ConditionVariable& GetTaskLock() const { return m_condition; }

            /// Whether the handle's functions may run on the thread pool; under the lock.
            bool IsAsyncEnabled() const { return m_isAsyncEnabled; }
            void SetAsyncEnabled(bool in_enabled) { m_isAsyncEnabled = in_enabled; }

            bool IsOperationExecutingSynchronously() const { return m_operationExecutingSynchronously; }
            void SetOperationExecutingSynchronously(bool in_value) { m_operationExecutingSynchronously = in_value; }

        private:
            mutable Support::ConditionVariable m_condition;
            std::unique_ptr<IODBCTask> m_task;
            bool m_isAsyncEnabled;
            bool m_operationExecutingSynchronously;
        };
    }
}

#endif
