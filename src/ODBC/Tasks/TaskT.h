#ifndef KADRO_ODBC_TASKS_TASKT_H
#define KADRO_ODBC_TASKS_TASKT_H

// The bases of the task classes, so that each class says only what its function does: its
// arguments and its synchronous operation, and the outputs it hands over when it has them.

#include "Tasks/ODBCTask.h"
#include "Tasks/TaskIdentity.h"

namespace Kadro
{
    namespace ODBC
    {
        /// Characters of an ANSI string argument, or wide characters of a wide one.
        template <bool W>
        struct TaskChar
        {
            typedef SQLCHAR Type;
        };

        template <>
        struct TaskChar<true>
        {
            typedef SQLWCHAR Type;
        };

        /// Whether a call wrote its outputs, which the completing poll then hands over.
        inline bool WroteOutputs(SQLRETURN in_result)
        {
            return SQL_SUCCEEDED(in_result) || (SQL_NEED_DATA == in_result);
        }

        /// A task of the function ID on a handle H with the arguments P: it keeps its own copy of
        /// them, runs Task::DoSynchronously(H&, P&) on that copy, and answers the completing poll
        /// with the stored result. A task that writes into buffers of its own hides GetResults to
        /// hand them over.
        template <class Task, class H, class P, SQLUSMALLINT ID>
        class TaskT : public ODBCTask<H, Task>, public TaskIdentity<ID>
        {
        public:
            typedef P TaskParameters;

            TaskT(H& in_handle, P const& in_parameters) : ODBCTask<H, Task>(in_handle), m_parameters(in_parameters) {}

            SQLRETURN RunBody() { return Task::DoSynchronously(this->m_handle, m_parameters); }

            SQLRETURN GetResults(P&) { return this->GetReturnCode(); }

        protected:
            P m_parameters;
        };

        /// A task of a function that hands its arguments P to the handle as they are:
        /// Calls::Call<ID>(H&, P&) is its synchronous operation, one branch a function.
        template <class H, class P, SQLUSMALLINT ID, class Calls>
        class CallTask : public TaskT<CallTask<H, P, ID, Calls>, H, P, ID>
        {
        public:
            using TaskT<CallTask, H, P, ID>::TaskT;

            static SQLRETURN DoSynchronously(H& in_handle, P& in_parameters)
            {
                return Calls::template Call<ID>(in_handle, in_parameters);
            }
        };

        /// The arguments of a function that has none.
        struct NoTaskParameters
        {
        };
    }
}

#endif
