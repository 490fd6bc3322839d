#ifndef KADRO_ODBC_TASKS_TASKIDENTITY_H
#define KADRO_ODBC_TASKS_TASKIDENTITY_H

#include "CInterface/ODBCExports.h"
#include "Tasks/AsyncConfig.h"

#include <cstdint>

namespace Kadro
{
    namespace ODBC
    {
        /// What the task frame knows of a function: its entry in AsyncConfig (the ANSI and wide
        /// forms share one) and the name its task's failures are logged under.
        struct TaskFunction
        {
            SQLUSMALLINT functionId;
            int32_t asyncPosition;
            char const* name;
        };

        /// Every function that runs through DoTask, in the order of AsyncConfig's positions.
        inline constexpr TaskFunction TASK_FUNCTIONS[] = {
            {SQL_API_SQLBROWSECONNECT, 0, "SQLBrowseConnectTask"},
            {SQL_API_SQLCOLATTRIBUTE, 1, "SQLColAttributeTask"},
            {SQL_API_SQLCOLUMNPRIVILEGES, 2, "SQLColumnPrivilegesTask"},
            {SQL_API_SQLCOLUMNS, 3, "SQLColumnsTask"},
            {SQL_API_SQLCONNECT, 4, "SQLConnectTask"},
            {SQL_API_SQLDESCRIBECOL, 5, "SQLDescribeColTask"},
            {SQL_API_SQLDESCRIBEPARAM, 6, "SQLDescribeParamTask"},
            {SQL_API_SQLDISCONNECT, 7, "SQLDisconnectTask"},
            {SQL_API_SQLDRIVERCONNECT, 8, "SQLDriverConnectTask"},
            {SQL_API_SQLENDTRAN, 9, "SQLEndTranTask"},
            {SQL_API_SQLEXECDIRECT, 10, "SQLExecDirectTask"},
            {SQL_API_SQLEXECUTE, 11, "SQLExecuteTask"},
            {SQL_API_SQLFETCHSCROLL, 12, "SQLFetchScrollTask"},
            {SQL_API_SQLFETCH, 13, "SQLFetchTask"},
            {SQL_API_SQLFOREIGNKEYS, 14, "SQLForeignKeysTask"},
            {SQL_API_SQLGETDATA, 15, "SQLGetDataTask"},
            {SQL_API_SQLGETTYPEINFO, 16, "SQLGetTypeInfoTask"},
            {SQL_API_SQLMORERESULTS, 17, "SQLMoreResultsTask"},
            {SQL_API_SQLNUMPARAMS, 18, "SQLNumParamsTask"},
            {SQL_API_SQLNUMRESULTCOLS, 19, "SQLNumResultColsTask"},
            {SQL_API_SQLPARAMDATA, 20, "SQLParamDataTask"},
            {SQL_API_SQLPREPARE, 21, "SQLPrepareTask"},
            {SQL_API_SQLPRIMARYKEYS, 22, "SQLPrimaryKeysTask"},
            {SQL_API_SQLPROCEDURECOLUMNS, 23, "SQLProcedureColumnsTask"},
            {SQL_API_SQLPROCEDURES, 24, "SQLProceduresTask"},
            {SQL_API_SQLPUTDATA, 25, "SQLPutDataTask"},
            {SQL_API_SQLSETPOS, 27, "SQLSetPosTask"},
            {SQL_API_SQLSPECIALCOLUMNS, 28, "SQLSpecialColumnsTask"},
            {SQL_API_SQLSTATISTICS, 29, "SQLStatisticsTask"},
            {SQL_API_SQLTABLEPRIVILEGES, 30, "SQLTablePrivilegesTask"},
            {SQL_API_SQLTABLES, 31, "SQLTablesTask"},
            // Always runs during its call.
            {SQL_API_SQLSETCONNECTATTR, AsyncConfig::NO_ASYNC_POSITION, "SQLSetConnectAttrTask"},
        };

        /// The row of in_functionId; a function without one gives a row of no name.
        constexpr TaskFunction FindTaskFunction(SQLUSMALLINT in_functionId)
        {
            for (TaskFunction const& function : TASK_FUNCTIONS)
            {
                if (function.functionId == in_functionId)
                    return function;
            }
            return TaskFunction{in_functionId, AsyncConfig::NO_ASYNC_POSITION, nullptr};
        }

        /// FUNCTION_ID, ASYNC_POSITION and NAME of a task class, as DoTask and ODBCTask read them.
        template <SQLUSMALLINT ID>
        struct TaskIdentity
        {
            static_assert(FindTaskFunction(ID).name != nullptr, "the function needs a row in TASK_FUNCTIONS");

            static constexpr SQLUSMALLINT FUNCTION_ID = ID;
            static constexpr int32_t ASYNC_POSITION = FindTaskFunction(ID).asyncPosition;
            static constexpr char const* NAME = FindTaskFunction(ID).name;
        };
    }
}

#endif
