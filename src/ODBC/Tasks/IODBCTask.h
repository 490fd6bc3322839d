#ifndef KADRO_ODBC_TASKS_IODBCTASK_H
#define KADRO_ODBC_TASKS_IODBCTASK_H

#include "CInterface/ODBCExports.h"
#include "Support/ITask.h"

namespace Kadro
{
    namespace ODBC
    {
        /// One ODBC call that the thread pool runs once.
        class IODBCTask : public Support::ITask
        {
        public:
            ~IODBCTask() override {}

            /// The SQL_API number of the function the task runs.
            virtual SQLUSMALLINT GetODBCFunctionID() const = 0;

            /// Whether the run has ended (read under the task's lock).
            virtual bool IsFinished() const = 0;

            /// The call's SQLRETURN; SQL_STILL_EXECUTING until the run has ended.
            virtual SQLRETURN GetReturnCode() const = 0;
        };
    }
}

#endif
