/*
 * Hands out the task runner: the singleton thread pool, unless SetForTests has installed another,
 * which is not owned here; passing null brings the pool back.
 */
#include "Tasks/DoTask.h"

namespace Kadro
{
    namespace ODBC
    {
        namespace
        {
            Support::ITask::Runner* s_testRunner = nullptr;
        }

        Support::ITask::Runner& TaskPool::Get()
        {
            if (s_testRunner)
                return *s_testRunner;
            return *Support::SingletonWrapperT<Support::ThreadPool>::GetInstance();
        }

        void TaskPool::SetForTests(Support::ITask::Runner* in_runner)
        {
            s_testRunner = in_runner;
        }
    }
}
