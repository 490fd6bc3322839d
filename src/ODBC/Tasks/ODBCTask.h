/*
 * Runs one ODBC call on a pool thread and keeps its outcome until a later call on the same handle
 * polls for it. The run calls the derived class's body, turns an exception into a diagnostic
 * record on the handle plus SQL_ERROR, and publishes the result as its last step. Pollers read the
 * finished flag first and the return code after it, both under the task's own lock. Because
 * diagnostics are posted before the result is published, a poller that sees a finished task also
 * finds its records.
 */
#ifndef KADRO_ODBC_TASKS_ODBCTASK_H
#define KADRO_ODBC_TASKS_ODBCTASK_H

#include "CInterface/HandleTraits.h"
#include "Support/CriticalSection.h"
#include "Tasks/IODBCTask.h"

#include <new>
#include <vector>

namespace Kadro
{
    namespace ODBC
    {
        /// One ODBC call bound to its handle, run once by a pool thread. Task is the concrete
        /// class: it gives FUNCTION_ID, NAME and the body RunBody(), and its own copy of the
        /// call's arguments.
        template <class Handle, class Task>
        class ODBCTask : public IODBCTask
        {
        public:
            typedef Handle HandleType;

            explicit ODBCTask(Handle& in_handle) :
                m_handle(in_handle), m_returnCode(SQL_STILL_EXECUTING), m_finished(false)
            {
            }

            void Run() override
            {
                EventHandlerHelper events(GetODBCFunctionID(), GetExportEventHandler());
                try
                {
                    HandleTraits<Handle>::StartEvent(events, m_handle);
                    // Static dispatch: Task must derive from ODBCTask<Handle, Task>, or this cast
                    // is invalid. The result stays local until the body has returned, so a
                    // throwing body publishes nothing here and its handler publishes SQL_ERROR
                    // instead.
                    const SQLRETURN result = static_cast<Task*>(this)->RunBody();
                    Publish(result);
                }
                catch (Support::ErrorException& e)
                {
                    LogErrorException(e);
                    Publish(SQL_ERROR);
                }
                catch (std::bad_alloc&)
                {
                    LogError(Support::DIAG_HY001, "MemAllocErr");
                    Publish(SQL_ERROR);
                }
                catch (...)
                {
                    // Building the message allocates and can throw again, so each fallback needs
                    // less: a diagnostic record, then a log entry, then a trace. Whatever fails,
                    // control reaches the Publish below; without it polls would answer
                    // SQL_STILL_EXECUTING forever and WaitForRunningTask would never return.
                    try
                    {
                        std::vector<Support::kadro_wstring> parameters(
                            1, Support::ErrorException::GetCurrentExceptionMessage());
                        Support::ErrorException error(Support::DIAG_GENERAL_ERROR, Support::ODBC_ERROR, "GenErr1",
                                                      parameters);
                        LogErrorException(error);
                    }
                    catch (...)
                    {
                        try
                        {
                            if (Support::ILogger* log = GetExportLog())
                                Support::ErrorException::LogCurrentException(*log, "", Task::NAME, "Run");
                        }
                        catch (...)
                        {
                            KD_TRACE(1, "Exception thrown during EXCEPTION_LOG_SWALLOW_EXCEPTIONS.");
                        }
                    }
                    Publish(SQL_ERROR);
                }
                // Nothing of the task is touched from here on: a poll may delete it at once.
            }

            SQLUSMALLINT GetODBCFunctionID() const override { return Task::FUNCTION_ID; }

            bool IsFinished() const override
            {
                Support::CriticalSectionGuard guard(m_taskLock);
                return m_finished;
            }

            SQLRETURN GetReturnCode() const override
            {
                Support::CriticalSectionGuard guard(m_taskLock);
                return m_returnCode;
            }

            /// Makes the error the handle's only record, after logging it. Never throws.
            void LogErrorException(Support::ErrorException& in_error)
            {
                try
                {
                    if (Support::ILogger* log = GetExportLog())
                        log->LogError("", Task::NAME, "Run", in_error);
                    DiagManager& diagnostics = HandleTraits<Handle>::GetDiagManager(m_handle);
                    diagnostics.Clear();
                    diagnostics.PostError(in_error);
                }
                catch (...)
                {
                }
            }

            // Builds the error inside the try because that too may fail when memory is short; the
            // call then ends with SQL_ERROR but no new record.
            void LogError(Support::DiagState in_state, Support::kadro_wstring const& in_key)
            {
                try
                {
                    Support::ErrorException error(in_state, Support::ODBC_ERROR, in_key, -1, -1);
                    LogErrorException(error);
                }
                catch (...)
                {
                }
            }

        protected:
            // Not owned: the handle must outlive the run, which is why the container's destructor
            // waits for a running task.
            Handle& m_handle;

        private:
            // Sets code and flag under one lock: a poll sees either false with SQL_STILL_EXECUTING
            // or true with the final code, such as SQL_SUCCESS.
            void Publish(SQLRETURN in_result)
            {
                Support::CriticalSectionGuard guard(m_taskLock);
                m_returnCode = in_result;
                m_finished = true;
            }

            mutable Support::CriticalSection m_taskLock;
            SQLRETURN m_returnCode;
            bool m_finished;
        };
    }
}

#endif
