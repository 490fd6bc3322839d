#ifndef KADRO_ODBC_TASKS_IODBCTASK_H
#define KADRO_ODBC_TASKS_IODBCTASK_H

#include "Support/ITask.h"

namespace Kadro
{
    namespace ODBC
    {
        /// A function of a handle that runs on the thread pool.
        class IODBCTask : public Support::ITask
        {
        public:
            ~IODBCTask() override {}

            /// The ODBC function number (SQL_API_...) of the task's function.
            virtual int GetODBCFunctionID() const = 0;
        };
    }
}

#endif
