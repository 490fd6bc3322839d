#ifndef KADRO_ODBC_TASKS_DOTASK_H
#define KADRO_ODBC_TASKS_DOTASK_H

// The body of every export whose call may run asynchronously: it looks the handle up, answers
// a poll of a pending call, waits while another thread runs a synchronous call on the handle,
// then runs the call here or posts a task to the thread pool.

#include "CInterface/HandleTraits.h"
#include "Support/SingletonWrapperT.h"
#include "Support/ThreadPool.h"
#include "Tasks/AsyncConfig.h"
#include "Tasks/ODBCTask.h"
#include "Tasks/ODBCTaskContainer.h"
#include "Tools/KadroTrace.h"

#include <memory>
#include <type_traits>

namespace Kadro
{
    namespace ODBC
    {
        /// The pool that asynchronous tasks are posted to; tests may put their own in place.
        struct TaskPool
        {
            static Support::ITask::Runner& Get();
            static void SetForTests(Support::ITask::Runner* in_runner);
        };

        namespace Impl
        {
            /// How long a call waits for another thread's synchronous call on the handle before it
            /// asks the handle again whether that wait may never end.
            constexpr unsigned int SYNCHRONOUS_WAIT_SLICE_MS = 20;

            /// Gives the handle's claim back when a synchronous call ends, whatever the way out.
            class SynchronousRun
            {
            public:
                explicit SynchronousRun(ODBCTaskContainer& in_container) : m_container(in_container) {}
                ~SynchronousRun() { m_container.ReleaseClaim(); }

                SynchronousRun(SynchronousRun const&) = delete;
                SynchronousRun& operator=(SynchronousRun const&) = delete;

            private:
                ODBCTaskContainer& m_container;
            };

            /// A poll of the pending task: the caller holds the container's lock.
            template <class Task>
            SQLRETURN Poll(ODBCTaskContainer& in_container, typename Task::TaskParameters& io_parameters)
            {
                IODBCTask* pending = in_container.GetTask();
                if (pending->GetODBCFunctionID() != Task::FUNCTION_ID)
                    return SQL_ERROR;
                if (!pending->IsFinished())
                    return SQL_STILL_EXECUTING;
                SQLRETURN result = pending->GetReturnCode();
                if constexpr (std::is_base_of<IODBCTask, Task>::value)
                {
                    // The other form of the same function answers with the stored result.
                    if (Task* same = dynamic_cast<Task*>(pending))
                        result = same->GetResults(io_parameters);
                }
                in_container.SetTask(nullptr);
                return result;
            }
        }

        template <class Task>
        SQLRETURN DoTask(char const* in_functionName, void* in_handle, typename Task::TaskParameters& io_parameters)
        {
            typedef typename Task::HandleType Handle;
            ProfileLogger profile(in_functionName, GetExportLog());
            // Counts this call as a use of the handle until it returns, its error report included.
            decltype(HandleTraits<Handle>::Map(in_handle)) handle{};
            try
            {
                handle = HandleTraits<Handle>::Map(in_handle);
                if (!handle)
                {
                    LogInvalidHandle<Handle>(in_functionName);
                    return SQL_INVALID_HANDLE;
                }
                if constexpr (!HandleTraits<Handle>::IS_AVAILABLE)
                    return SQL_ERROR;
                else
                {
                    ODBCTaskContainer& container = *handle;
                    // The common call: no task to answer, nothing to post, no other call to wait
                    // for. It claims the handle without the container's lock.
                    if (container.TryClaimWithoutLock())
                    {
                        Impl::SynchronousRun run(container);
                        return Task::DoSynchronously(*handle, io_parameters);
                    }
                    {
                        Support::CriticalSectionGuard guard(container.GetTaskLock());
                        for (;;)
                        {
                            // A task started by another thread while this call waited answers first too,
                            // so a handle never has two asynchronous calls.
                            if (container.GetTask())
                                return Impl::Poll<Task>(container, io_parameters);
                            if (container.TryClaim())
                                break;
                            KD_TRACE(2, "Waiting for synchronous operation to finish...");
                            // In slices: the call waited for may itself wait for this thread.
                            container.CheckWaitForSynchronousCall();
                            container.WaitForSynchronousCallWithin(Impl::SYNCHRONOUS_WAIT_SLICE_MS);
                        }

                        if constexpr (std::is_base_of<IODBCTask, Task>::value)
                        {
                            if (AsyncConfig::IsAsyncAllowed(Task::ASYNC_POSITION) && container.IsAsyncEnabled())
                            {
                                // The task runs on the pool, not under this call's claim.
                                container.ReleaseClaim();
                                HandleTraits<Handle>::GetDiagManager(*handle).Clear();
                                Task* task = new Task(*handle, io_parameters);
                                container.SetTask(task);
                                try
                                {
                                    TaskPool::Get().PostTask(*task);
                                }
                                catch (...)
                                {
                                    // A task that was never posted would never finish: take it out again.
                                    container.SetTask(nullptr, true);
                                    throw;
                                }
                                return SQL_STILL_EXECUTING;
                            }
                        }
                    }
                    Impl::SynchronousRun run(container);
                    return Task::DoSynchronously(*handle, io_parameters);
                }
            }
            catch (...)
            {
                return ReportCurrentException<Handle>(in_handle, in_functionName, HeldObject(handle));
            }
        }
    }
}

#endif
