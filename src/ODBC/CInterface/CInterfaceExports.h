#ifndef KADRO_ODBC_CINTERFACE_CINTERFACEEXPORTS_H
#define KADRO_ODBC_CINTERFACE_CINTERFACEEXPORTS_H

// The shared bodies of the exported functions.

#include "CInterface/DriverHandles.h"
#include "CInterface/ExportFrame.h"
#include "CInterface/HandleTraits.h"
#include "Tasks/CatalogTasks.h"
#include "Tasks/ConnectionTasks.h"
#include "Tasks/DescriptionTasks.h"
#include "Tasks/DoTask.h"
#include "Tasks/StatementTasks.h"

namespace Kadro
{
    namespace ODBC
    {
        /// Steps 5 to 11 of the frame for an export that calls its handle's method directly:
        /// entry record, events, lookup (with the export's own outputs for an invalid handle),
        /// the method, and every exception turned into a record of the handle.
        template <class H, class Invalid, class Work>
        SQLRETURN DirectExport(char const* in_functionName, uint32_t in_functionID, void* in_handle,
                               Invalid&& in_onInvalid, Work&& in_work)
        {
            // One look at the driver object for the log and the events.
            ExportServices const services = GetExportServices();
            ProfileLogger profile(in_functionName, services.log);
            EventHandlerHelper events(in_functionID, services.eventHandler);
            // Counts this call as a use of the handle until it returns, its error report included.
            decltype(HandleTraits<H>::Map(in_handle)) handle{};
            try
            {
                handle = HandleTraits<H>::Map(in_handle);
                if (!handle)
                {
                    LogInvalidHandle<H>(in_functionName);
                    in_onInvalid();
                    return SQL_INVALID_HANDLE;
                }
                if constexpr (HandleTraits<H>::IS_AVAILABLE)
                {
                    HandleTraits<H>::StartEvent(events, *handle);
                    return in_work(*handle);
                }
                return SQL_ERROR;
            }
            catch (...)
            {
                return ReportCurrentException<H>(in_handle, in_functionName, HeldObject(handle));
            }
        }

        SQLRETURN DoSQLAllocHandle(SQLSMALLINT in_handleType, SQLHANDLE in_inputHandle, SQLHANDLE* out_outputHandle,
                                   int in_line);
        SQLRETURN SQLFreeHandle_IMPL(SQLSMALLINT in_handleType, SQLHANDLE in_handle);
        SQLRETURN DoSQLFreeHandle(SQLSMALLINT in_handleType, SQLHANDLE in_handle);
        SQLRETURN DoSQLCancelHandle(SQLSMALLINT in_handleType, SQLHANDLE in_handle);
        SQLRETURN DoSQLCopyDesc(SQLHDESC in_source, SQLHDESC in_target);
    }
}

#endif
