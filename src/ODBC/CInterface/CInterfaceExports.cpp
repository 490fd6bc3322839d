#include "CInterface/CInterfaceExports.h"

#include "Support/Platform.h"

using namespace Kadro::Support;

namespace Kadro
{
    namespace ODBC
    {
        SQLRETURN StatementTaskExport(char const* in_functionName, void* in_handle)
        {
            ProfileLogger profile(in_functionName);
            try
            {
                if (!HandleTraits<Statement>::Map(in_handle))
                {
                    LogInvalidHandle<Statement>(in_functionName);
                    return SQL_INVALID_HANDLE;
                }
                return SQL_ERROR;
            }
            catch (...)
            {
                return ReportCurrentException<Statement>(in_handle, in_functionName);
            }
        }

        SQLRETURN DoSQLAllocHandle(SQLSMALLINT in_handleType, SQLHANDLE in_inputHandle, SQLHANDLE* out_outputHandle,
                                   int in_line)
        {
            const bool firstEnvironment = (SQL_HANDLE_ENV == in_handleType) &&
                                          !ExportModule::s_staticDestructorsHaveRun &&
                                          (DRIVER_STATE_DESTROYED != ExportModule::s_driverState);
            if (!firstEnvironment && !CheckDriverState("SQLAllocHandle", in_line))
                return SQL_ERROR;
            FPExceptionDisabler fp;
            // Nothing is created for an allocation whose handle could not be handed back.
            if (!out_outputHandle)
                return SQL_ERROR;
            *out_outputHandle = SQL_NULL_HANDLE;
            if (SQL_HANDLE_ENV != in_handleType)
                return SQL_ERROR;
            // The driver object is not linked in yet.
            Platform::LogToStdErr("[ODBC] Failed to initialize IDriver log, check that a non-null log is being "
                                  "returned for your IDriver instance.");
            return SQL_ERROR;
        }

        SQLRETURN SQLFreeHandle_IMPL(SQLSMALLINT in_handleType, SQLHANDLE in_handle)
        {
            if (DRIVER_STATE_READY != ExportModule::s_driverState)
            {
                if (ExportModule::s_fakeCleanupDuringStaticDestruction)
                    return SQL_SUCCESS;
                ReportDriverState("SQLFreeHandle_IMPL", __LINE__);
                return SQL_ERROR;
            }
            FPExceptionDisabler fp;
            const bool locked = (SQL_HANDLE_ENV == in_handleType) || (SQL_HANDLE_DBC == in_handleType);
            if (locked)
                ExportModule::GetCriticalSection().Enter();
            const SQLRETURN result = DoSQLFreeHandle(in_handleType, in_handle);
            if (locked)
                ExportModule::GetCriticalSection().Leave();
            return result;
        }

        SQLRETURN DoSQLFreeHandle(SQLSMALLINT, SQLHANDLE)
        {
            ProfileLogger profile("SQLFreeHandle");
            return SQL_ERROR;
        }

        SQLRETURN DoSQLCancelHandle(SQLSMALLINT in_handleType, SQLHANDLE in_handle)
        {
            ProfileLogger profile("SQLCancelHandle");
            if (SQL_HANDLE_STMT == in_handleType)
                return SQLCancel(in_handle);
            if (SQL_HANDLE_DBC != in_handleType)
                return SQL_ERROR;
            EventHandlerHelper events(1022, GetExportEventHandler());
            try
            {
                if (!HandleTraits<Connection>::Map(in_handle))
                {
                    LogInvalidHandle<Connection>("SQLCancelHandle");
                    return SQL_INVALID_HANDLE;
                }
                return SQL_ERROR;
            }
            catch (...)
            {
                return ReportCurrentException<Connection>(in_handle, "SQLCancelHandle");
            }
        }

        SQLRETURN DoSQLCopyDesc(SQLHDESC in_source, SQLHDESC in_target)
        {
            ProfileLogger profile("SQLCopyDesc");
            EventHandlerHelper events(SQL_API_SQLCOPYDESC, GetExportEventHandler());
            if (!HandleTraits<Descriptor>::Map(in_source) || !HandleTraits<Descriptor>::Map(in_target))
            {
                LogInvalidHandle<Descriptor>("SQLCopyDesc");
                return SQL_INVALID_HANDLE;
            }
            return SQL_ERROR;
        }
    }
}
