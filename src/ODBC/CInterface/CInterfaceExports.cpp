#include "CInterface/CInterfaceExports.h"

#include "Support/KadroSettingReader.h"
#include "Support/Platform.h"
#include "Support/Variant.h"

#include <cstdlib>

using namespace Kadro::Support;

namespace Kadro
{
    namespace ODBC
    {
        namespace
        {
            Support::ILogger* DriverLog()
            {
                Driver* driver = FindDriver();
                return driver ? driver->GetDAZLog() : nullptr;
            }

            ThreadEventHandler DriverEventHandler()
            {
                Driver* driver = FindDriver();
                return driver ? driver->GetEventHandler() : nullptr;
            }

            /// The exports reach the driver object from the library's load on.
            struct InstallDriverAccess
            {
                InstallDriverAccess() { SetExportDriverAccess({&DriverLog, &DriverEventHandler}); }
            } s_installDriverAccess;

            /// Holds the allocation lock for environments and connections only.
            class AllocationLock
            {
            public:
                explicit AllocationLock(SQLSMALLINT in_handleType) :
                    m_locked((SQL_HANDLE_ENV == in_handleType) || (SQL_HANDLE_DBC == in_handleType))
                {
                    if (m_locked)
                        ExportModule::GetCriticalSection().Enter();
                }

                ~AllocationLock()
                {
                    if (m_locked)
                        ExportModule::GetCriticalSection().Leave();
                }

                AllocationLock(AllocationLock const&) = delete;
                AllocationLock& operator=(AllocationLock const&) = delete;

            private:
                bool m_locked;
            };

            void LogInfo(char const* in_functionName, char const* in_text)
            {
                if (ILogger* log = GetExportLog())
                    log->LogInfo("", "CInterface", in_functionName, "%s", in_text);
            }

            void LogError(char const* in_functionName, char const* in_text)
            {
                if (ILogger* log = GetExportLog())
                    log->LogError("", "CInterface", in_functionName, "%s", in_text);
            }

            /// The first environment: the setting read, the exit handler registered, the module
            /// ready. False when either failed; the caller then undoes the environment.
            bool CompleteFirstEnvironment()
            {
                try
                {
                    const std::string value = KadroSettingReader::ReadSetting("RelaxedErrorReportingDuringUnload");
                    ExportModule::s_fakeCleanupDuringStaticDestruction =
                        value.empty() ? false : Variant(kadro_wstring(value)).GetBoolValue();
                }
                catch (...)
                {
                    try
                    {
                        if (ILogger* log = GetExportLog())
                            ErrorException::LogCurrentException(*log, "<ANONYMOUS NAMESPACE>", "<NAMESPACE SCOPE>",
                                                                "SetFakeCleanupDuringStaticDestruction");
                    }
                    catch (...)
                    {
                    }
                    return false;
                }
                if (0 != atexit(&MarkDriverDestroyed))
                {
                    KD_TRACE(1, "atexit() failed:");
                    if (ILogger* log = GetExportLog())
                        log->LogError("<GLOBAL NAMESPACE>", "<NAMESPACE SCOPE>", "SQLAllocHandle", "atexit() failed:");
                    return false;
                }
                ExportModule::s_driverState = DRIVER_STATE_READY;
                return true;
            }

            /// The report of an exception that escaped an allocation.
            void ReportAllocationFailure(SQLSMALLINT in_handleType, SQLHANDLE in_inputHandle)
            {
                try
                {
                    if (DRIVER_STATE_READY != ExportModule::s_driverState)
                        return;
                    ErrorException error = ErrorException::GetCurrentExceptionAsErrorException(ODBC_ERROR);
                    Support::Impl::TraceError("SQLAllocHandle", __FILE__, __LINE__, error);
                    try
                    {
                        if (ILogger* log = GetExportLog())
                            log->LogError("", "CInterface", "SQLAllocHandle", error);
                    }
                    catch (...)
                    {
                    }
                    DiagManager* diagnostics = nullptr;
                    if (SQL_HANDLE_ENV == in_handleType)
                    {
                        Platform::LogToStdErr("[ODBC] Failed to allocate environment handle: " +
                                              error.GetMessageKeyOrText().GetAsAnsiString(ENC_UTF_8));
                    }
                    else if (SQL_HANDLE_DBC == in_handleType)
                    {
                        if (Environment* environment = HandleTraits<Environment>::Map(in_inputHandle))
                            diagnostics = &environment->GetDiagManager();
                    }
                    else if (Connection* connection = HandleTraits<Connection>::Map(in_inputHandle))
                    {
                        diagnostics = &connection->GetDiagManager();
                    }
                    if (diagnostics)
                    {
                        diagnostics->Clear();
                        diagnostics->PostError(error);
                    }
                }
                catch (...)
                {
                    Platform::LogToStdErr("[ODBC] Unknown error.");
                }
            }
        }

        SQLRETURN DoSQLAllocHandle(SQLSMALLINT in_handleType, SQLHANDLE in_inputHandle, SQLHANDLE* out_outputHandle,
                                   int in_line)
        {
            const bool mayCreateDriver = (SQL_HANDLE_ENV == in_handleType) &&
                                         !ExportModule::s_staticDestructorsHaveRun &&
                                         (DRIVER_STATE_DESTROYED != ExportModule::s_driverState);
            if ((DRIVER_STATE_READY != ExportModule::s_driverState) && !mayCreateDriver)
            {
                ReportDriverState("SQLAllocHandle", in_line);
                return SQL_ERROR;
            }
            FPExceptionDisabler fp;
            // Nothing is created for a handle that could not be handed back. There is no handle
            // to post to before the environment exists; later kinds post HY009 on their input.
            if (!out_outputHandle)
            {
                if (DRIVER_STATE_READY == ExportModule::s_driverState)
                {
                    DiagManager* diagnostics = nullptr;
                    if (SQL_HANDLE_DBC == in_handleType)
                    {
                        if (Environment* environment = HandleTraits<Environment>::Map(in_inputHandle))
                            diagnostics = &environment->GetDiagManager();
                    }
                    else if ((SQL_HANDLE_STMT == in_handleType) || (SQL_HANDLE_DESC == in_handleType))
                    {
                        if (Connection* connection = HandleTraits<Connection>::Map(in_inputHandle))
                            diagnostics = &connection->GetDiagManager();
                    }
                    if (diagnostics)
                    {
                        diagnostics->Clear();
                        diagnostics->PostError(DIAG_INVALID_NULL_PTR, ODBC_ERROR, "InvalidNullPtr", -1, -1);
                    }
                }
                return SQL_ERROR;
            }
            *out_outputHandle = SQL_NULL_HANDLE;

            AllocationLock lock(in_handleType);
            const int notedState = ExportModule::s_driverState;
            bool complete = false;
            SQLRETURN result = SQL_ERROR;
            try
            {
                Driver* driver = (DRIVER_STATE_NONE == notedState) ? Driver::GetDriver() : FindDriver();
                if (!driver || !driver->GetDAZLog())
                {
                    Platform::LogToStdErr("[ODBC] Failed to initialize IDriver log, check that a non-null log is "
                                          "being returned for your IDriver instance.");
                }
                else
                {
                    ProfileLogger profile("SQLAllocHandle");
                    EventHandlerHelper events(SQL_API_SQLALLOCHANDLE, driver->GetEventHandler());
                    switch (in_handleType)
                    {
                    case SQL_HANDLE_ENV:
                        LogInfo("SQLAllocHandle", "Allocating environment handle.");
                        if (in_inputHandle)
                        {
                            LogError("SQLAllocHandle", "Invalid non-null handle.");
                            result = SQL_INVALID_HANDLE;
                            break;
                        }
                        result = driver->CreateEnvironment(out_outputHandle);
                        if (SQL_SUCCEEDED(result))
                        {
                            complete = true;
                            if ((DRIVER_STATE_NONE == notedState) && !CompleteFirstEnvironment())
                            {
                                // The log goes with the driver: the exit record must not use it.
                                profile.DropLog();
                                const SQLRETURN freed = DoSQLFreeHandle(SQL_HANDLE_ENV, *out_outputHandle);
                                KD_ASSERT(SQL_SUCCEEDED(freed));
                                *out_outputHandle = SQL_NULL_HANDLE;
                                result = SQL_ERROR;
                            }
                        }
                        break;
                    case SQL_HANDLE_DBC:
                        LogInfo("SQLAllocHandle", "Allocating connection handle.");
                        if (Environment* environment = HandleTraits<Environment>::Map(in_inputHandle))
                        {
                            HandleTraits<Environment>::StartEvent(events, *environment);
                            result = environment->SQLAllocHandle(in_handleType, in_inputHandle, out_outputHandle);
                        }
                        else
                        {
                            LogError("SQLAllocHandle", "Invalid environment handle.");
                            result = SQL_INVALID_HANDLE;
                        }
                        break;
                    case SQL_HANDLE_STMT:
                    case SQL_HANDLE_DESC:
                        if (SQL_HANDLE_STMT == in_handleType)
                            LogInfo("SQLAllocHandle", "Allocating statement handle.");
                        if (Connection* connection = HandleTraits<Connection>::Map(in_inputHandle))
                        {
                            HandleTraits<Connection>::StartEvent(events, *connection);
                            result = connection->SQLAllocHandle(in_handleType, in_inputHandle, out_outputHandle);
                        }
                        else
                        {
                            LogError("SQLAllocHandle", "Invalid connection handle.");
                            result = SQL_INVALID_HANDLE;
                        }
                        break;
                    default:
                        result = SQL_ERROR;
                        break;
                    }
                    if ((SQL_HANDLE_ENV != in_handleType) && (SQL_ERROR == result))
                        *out_outputHandle = SQL_NULL_HANDLE;
                }
            }
            catch (...)
            {
                *out_outputHandle = SQL_NULL_HANDLE;
                if ((DRIVER_STATE_NONE == notedState) && !complete && Driver::HasDriver())
                    Driver::TakeDriver();
                ReportAllocationFailure(in_handleType, in_inputHandle);
                return SQL_ERROR;
            }
            // A failed first allocation leaves no driver behind.
            if ((DRIVER_STATE_NONE == notedState) && !complete && Driver::HasDriver())
                Driver::TakeDriver();
            return result;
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
            AllocationLock lock(in_handleType);
            return DoSQLFreeHandle(in_handleType, in_handle);
        }

        namespace
        {
            /// A handle whose asynchronous call is still running is not freed under it; a
            /// synchronous call of another thread on it ends first, as calls on one handle are
            /// serialised.
            template <class H>
            bool RefuseWhileRunning(H& in_handle)
            {
                CriticalSectionGuard guard(in_handle.GetTaskLock());
                while (in_handle.IsOperationExecutingSynchronously() && !in_handle.GetTask())
                {
                    KD_TRACE(2, "Waiting for another thread's call on the handle before freeing it...");
                    in_handle.GetTaskLock().Wait();
                }
                if (!in_handle.HasRunningTask())
                    return false;
                DiagManager& diagnostics = in_handle.GetDiagManager();
                diagnostics.Clear();
                diagnostics.PostError(DIAG_FUNC_SQNCE_ERR, ODBC_ERROR, "FuncSeqErr", -1, -1);
                return true;
            }
        }

        SQLRETURN DoSQLFreeHandle(SQLSMALLINT in_handleType, SQLHANDLE in_handle)
        {
            std::unique_ptr<Driver> handedOut;
            SQLRETURN result = SQL_ERROR;
            {
                ProfileLogger profile("SQLFreeHandle");
                EventHandlerHelper events(SQL_API_SQLFREEHANDLE, GetExportEventHandler());
                try
                {
                    Driver* driver = FindDriver();
                    switch (in_handleType)
                    {
                    case SQL_HANDLE_ENV:
                        KD_TRACE(3, "Freeing environment handle.");
                        LogInfo("SQLFreeHandle", "Freeing environment handle.");
                        result = driver ? driver->FreeEnvironment(in_handle, handedOut) : SQL_INVALID_HANDLE;
                        if (handedOut)
                        {
                            ExportModule::s_driverState = DRIVER_STATE_NONE;
                            // The log goes with the driver at the end of this call.
                            profile.DropLog();
                        }
                        break;
                    case SQL_HANDLE_DBC:
                        KD_TRACE(3, "Freeing connection handle.");
                        LogInfo("SQLFreeHandle", "Freeing connection handle.");
                        if (Connection* connection = HandleTraits<Connection>::Map(in_handle))
                        {
                            HandleTraits<Connection>::StartEvent(events, *connection);
                            if (RefuseWhileRunning(*connection))
                                break;
                            result = connection->GetParentEnvironment()->SQLFreeHandle(in_handleType, in_handle);
                        }
                        else
                        {
                            KD_TRACE(1, "Invalid connection handle.");
                            LogError("SQLFreeHandle", "Invalid connection handle.");
                            result = SQL_INVALID_HANDLE;
                        }
                        break;
                    case SQL_HANDLE_STMT:
                        KD_TRACE(3, "Freeing statement handle.");
                        LogInfo("SQLFreeHandle", "Freeing statement handle.");
                        if (Statement* statement = FindStatement(in_handle))
                        {
                            HandleTraits<Statement>::StartEvent(events, *statement);
                            if (RefuseWhileRunning(*statement))
                                break;
                            result = statement->GetParentConnection()->SQLFreeHandle(in_handleType, in_handle);
                        }
                        else
                        {
                            KD_TRACE(1, "Invalid statement handle.");
                            LogError("SQLFreeHandle", "Invalid statement handle.");
                            result = SQL_INVALID_HANDLE;
                        }
                        break;
                    case SQL_HANDLE_DESC:
                        KD_TRACE(3, "Freeing descriptor handle.");
                        LogInfo("SQLFreeHandle", "Freeing descriptor handle.");
                        if (Descriptor* descriptor = FindDescriptor(in_handle))
                        {
                            Connection* connection = descriptor->GetParentConnection();
                            KD_ASSERT(connection);
                            HandleTraits<Connection>::StartEvent(events, *connection);
                            result = connection->SQLFreeHandle(in_handleType, in_handle);
                        }
                        else
                        {
                            KD_TRACE(1, "Invalid descriptor handle.");
                            LogError("SQLFreeHandle", "Invalid descriptor handle.");
                            result = SQL_INVALID_HANDLE;
                        }
                        break;
                    default:
                        break;
                    }
                }
                catch (...)
                {
                    if (SQL_HANDLE_DBC == in_handleType)
                        result = ReportCurrentException<Connection>(in_handle, "SQLFreeHandle");
                    else
                    {
                        try
                        {
                            if (ILogger* log = GetExportLog())
                                ErrorException::LogCurrentException(*log, "", "CInterface", "SQLFreeHandle");
                        }
                        catch (...)
                        {
                        }
                        if (SQL_HANDLE_STMT == in_handleType)
                        {
                            if (Statement* statement = FindStatement(in_handle))
                            {
                                statement->GetDiagManager().Clear();
                                ErrorException error = ErrorException::GetCurrentExceptionAsErrorException(ODBC_ERROR);
                                statement->GetDiagManager().PostError(error);
                            }
                        }
                        result = SQL_ERROR;
                    }
                }
            }
            // The driver goes after the exit record, still under the allocation lock.
            handedOut.reset();
            return result;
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
                Connection* connection = HandleTraits<Connection>::Map(in_handle);
                if (!connection)
                {
                    LogInvalidHandle<Connection>("SQLCancelHandle");
                    return SQL_INVALID_HANDLE;
                }
                HandleTraits<Connection>::StartEvent(events, *connection);
                return connection->SQLCancelHandle();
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
            try
            {
                Descriptor* source = HandleTraits<Descriptor>::Map(in_source);
                Descriptor* target = HandleTraits<Descriptor>::Map(in_target);
                if (!source || !target)
                {
                    LogInvalidHandle<Descriptor>("SQLCopyDesc");
                    return SQL_INVALID_HANDLE;
                }
                HandleTraits<Descriptor>::StartEvent(events, *source);
                return target->SQLCopyDesc(source);
            }
            catch (...)
            {
                // Errors belong to the descriptor being written.
                return ReportCurrentException<Descriptor>(in_target, "SQLCopyDesc");
            }
        }
    }
}
