#include "Tasks/ODBCTaskContainer.h"

#include "Support/KadroAssert.h"

namespace Kadro
{
    namespace ODBC
    {
        ODBCTaskContainer::ODBCTaskContainer() : m_isAsyncEnabled(false), m_operationExecutingSynchronously(false) {}

        ODBCTaskContainer::~ODBCTaskContainer() {}

        IODBCTask* ODBCTaskContainer::SetTask(IODBCTask* in_task)
        {
            if (m_operationExecutingSynchronously)
            {
                KD_ABORT("Assertion Failed: %s", "!m_operationExecutingSynchronously");
            }
            bool const hadTask = (nullptr != m_task);
            if (!hadTask && (nullptr != in_task))
            {
                OnTaskStarted();
            }
            else if (hadTask && (nullptr == in_task))
            {
                OnTaskFinished();
            }
            m_task.reset(in_task);
            return in_task;
        }
    }
}
