/*
 * Creates and frees the ODBC handles and with them manages the driver's lifetime: the first
 * environment brings the driver into being and makes the module ready, and the free that hands the
 * driver out returns it to having none. Both paths check the shared driver state first and take
 * the module's critical section for environments and connections. A free closes the object to new
 * calls, waits for those under way, has its owner free it, and then asks the handle map whether it
 * is gone, reopening it if not. Cancelling a handle and copying a descriptor follow at the end.
 */
#include "CInterface/CInterfaceExports.h"

#include "Descriptor/AppDescriptor.h"
#include "Descriptor/ImplParamDescriptor.h"
#include "Descriptor/ImplRowDescriptor.h"
#include "Support/KadroSettingReader.h"
#include "Support/Platform.h"
#include "Support/Variant.h"

#include <cstdlib>
#include <vector>

using namespace Kadro::Support;

namespace Kadro
{
    namespace ODBC
    {
        namespace
        {
            // Looks the driver up afresh on each call, since it comes and goes with the
            // environments. Without a driver the result is an empty ExportServices, which is why
            // callers test the log they get for null.
            ExportServices DriverServices()
            {
                Driver* driver = FindDriver();
                return driver ? ExportServices{driver->GetDAZLog(), driver->GetEventHandler()} : ExportServices();
            }

            /// The exports reach the driver object from the library's load on.
            struct InstallDriverAccess
            {
                // Runs while the library's static objects are constructed. It installs a function
                // and not a driver, so it works before any driver exists.
                InstallDriverAccess() { SetExportDriverAccess({&DriverServices}); }
            } s_installDriverAccess;

            /// Holds the allocation lock for environments and connections only.
            class AllocationLock
            {
            public:
                // The decision is stored once, so that the destructor leaves the critical section
                // exactly when the constructor entered it. Statements and descriptors pass through
                // without locking.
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

                // A copy would leave the critical section a second time for a single entry.
                AllocationLock(AllocationLock const&) = delete;
                AllocationLock& operator=(AllocationLock const&) = delete;

            private:
                bool m_locked;
            };

            // The text is passed as an argument to "%s" and not as the format, so a percent sign
            // in it is printed as it is.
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

            /// The first environment: the setting read, the module ready. False when that failed;
            /// the caller then undoes the environment.
            bool CompleteFirstEnvironment()
            {
                // An exception while the setting is read or converted must not escape: the
                // environment already exists, and the caller has to learn from the return value
                // that it must be undone.
                try
                {
                    // The key's name until it was named for what it does, still read when the new one is not set.
                    std::string value = KadroSettingReader::ReadSetting("LenientFreeWithoutEnvironment");
                    // The new key wins whenever it has a value; the old one is consulted only when
                    // the new one came back empty. With both empty the setting is false.
                    if (value.empty())
                        value = KadroSettingReader::ReadSetting("RelaxedErrorReportingDuringUnload");
                    ExportModule::s_lenientFreeWithoutEnvironment =
                        value.empty() ? false : Variant(kadro_wstring(value)).GetBoolValue();
                }
                catch (...)
                {
                    try
                    {
                        if (ILogger* log = GetExportLog())
                            ErrorException::LogCurrentException(*log, "<ANONYMOUS NAMESPACE>", "<NAMESPACE SCOPE>",
                                                                "CompleteFirstEnvironment");
                    }
                    catch (...)
                    {
                    }
                    // The state has not been set to ready at this point, so the other entry points
                    // go on treating the module as not initialised.
                    return false;
                }
                // No exit handler: the driver frees nothing at exit, so the exit handlers of the
                // application, those registered before the driver was loaded included, may still
                // disconnect and free their handles.
                ExportModule::s_driverState = DRIVER_STATE_READY;
                return true;
            }

            /// The report of an exception that escaped an allocation.
            void ReportAllocationFailure(SQLSMALLINT in_handleType, SQLHANDLE in_inputHandle)
            {
                try
                {
                    // A failed first allocation has already taken the driver down when this is
                    // called and the state is not ready, so there is no driver log or handle to
                    // report to.
                    if (DRIVER_STATE_READY != ExportModule::s_driverState)
                        return;
                    ErrorException error = ErrorException::GetCurrentExceptionAsErrorException(ODBC_ERROR);
                    Support::Impl::TraceError("SQLAllocHandle", __FILE__, __LINE__, error);
                    // Has its own try so that a failure in the logging does not keep the error
                    // from being posted to the parent handle below.
                    try
                    {
                        if (ILogger* log = GetExportLog())
                            log->LogError("", "CInterface", "SQLAllocHandle", error);
                    }
                    catch (...)
                    {
                    }
                    // The two references are declared out here because they must hold the parent
                    // in use until the error has been posted; a reference local to a branch would
                    // end before that.
                    DiagManager* diagnostics = nullptr;
                    HandleRef<Environment> environment;
                    HandleRef<Connection> connection;
                    if (SQL_HANDLE_ENV == in_handleType)
                    {
                        // A failed environment has no parent handle to carry the error, so it goes
                        // to standard error as well as to the log.
                        Platform::LogToStdErr("[ODBC] Failed to allocate environment handle: " +
                                              error.GetMessageKeyOrText().GetAsAnsiString(ENC_UTF_8));
                    }
                    else if (SQL_HANDLE_DBC == in_handleType)
                    {
                        environment = HandleTraits<Environment>::Map(in_inputHandle);
                        if (environment)
                            diagnostics = &environment->GetDiagManager();
                    }
                    else if ((connection = HandleTraits<Connection>::Map(in_inputHandle)))
                    {
                        diagnostics = &connection->GetDiagManager();
                    }
                    if (diagnostics)
                    {
                        // Old records are cleared first, so that the application finds only the
                        // error of this call.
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
            // Only an environment request may bring a driver into being, and not once static
            // destructors have run or the driver state is destroyed. A connection request with no
            // environment yet is thus refused below, while an environment request in the same
            // state goes on.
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
                // Before the module is ready there is nothing to look up, so the missing output
                // pointer is answered with SQL_ERROR alone.
                if (DRIVER_STATE_READY == ExportModule::s_driverState)
                {
                    DiagManager* diagnostics = nullptr;
                    HandleRef<Environment> environment;
                    HandleRef<Connection> connection;
                    if (SQL_HANDLE_DBC == in_handleType)
                    {
                        environment = HandleTraits<Environment>::Map(in_inputHandle);
                        if (environment)
                            diagnostics = &environment->GetDiagManager();
                    }
                    else if ((SQL_HANDLE_STMT == in_handleType) || (SQL_HANDLE_DESC == in_handleType))
                    {
                        connection = HandleTraits<Connection>::Map(in_inputHandle);
                        if (connection)
                            diagnostics = &connection->GetDiagManager();
                    }
                    // Stays null for an environment request, for an unknown handle type and for a
                    // parent that was not found; the caller then gets SQL_ERROR without a record.
                    if (diagnostics)
                    {
                        diagnostics->Clear();
                        diagnostics->PostError(DIAG_INVALID_NULL_PTR, ODBC_ERROR, "InvalidNullPtr", -1, -1);
                    }
                }
                return SQL_ERROR;
            }
            *out_outputHandle = SQL_NULL_HANDLE;

            // Taken before the state is read. When two threads ask for the first environment, the
            // second waits here, then finds the state ready and uses the existing driver in place
            // of creating one.
            AllocationLock lock(in_handleType);
            // Kept for the whole call, because CompleteFirstEnvironment changes the shared state
            // while the clean-up further down still has to know whether this call started without
            // a driver.
            const int notedState = ExportModule::s_driverState;
            // Set once an environment exists. While it is false, a call that started without a
            // driver takes the driver away again before it returns.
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
                        // An environment has no parent, so any input handle other than null is
                        // refused before something is created.
                        if (in_inputHandle)
                        {
                            LogError("SQLAllocHandle", "Invalid non-null handle.");
                            result = SQL_INVALID_HANDLE;
                            break;
                        }
                        result = driver->CreateEnvironment(out_outputHandle);
                        if (SQL_SUCCEEDED(result))
                        {
                            // Set before CompleteFirstEnvironment is tried: from here on the
                            // environment owns the clean-up, and undoing it goes through
                            // DoSQLFreeHandle and not through TakeDriver below.
                            complete = true;
                            if ((DRIVER_STATE_NONE == notedState) && !CompleteFirstEnvironment())
                            {
                                // The log goes with the driver: the exit record must not use it.
                                profile.DropLog();
                                // Calls the inner function because SQLFreeHandle_IMPL would turn
                                // the free away: the state is not ready yet. The allocation lock
                                // is already held by this call.
                                const SQLRETURN freed = DoSQLFreeHandle(SQL_HANDLE_ENV, *out_outputHandle);
                                KD_ASSERT(SQL_SUCCEEDED(freed));
                                *out_outputHandle = SQL_NULL_HANDLE;
                                result = SQL_ERROR;
                            }
                        }
                        break;
                    case SQL_HANDLE_DBC:
                        LogInfo("SQLAllocHandle", "Allocating connection handle.");
                        // The reference lives until the end of the if statement, so the
                        // environment stays in use while it creates the connection.
                        if (HandleRef<Environment> environment = HandleTraits<Environment>::Map(in_inputHandle))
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
                        // Statements and descriptors share this branch, since both are created by
                        // a connection; the type is passed on for it to tell them apart.
                        if (HandleRef<Connection> connection = HandleTraits<Connection>::Map(in_inputHandle))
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
                    // For child handles an error always hands back null, whatever the parent may
                    // have written before it failed.
                    if ((SQL_HANDLE_ENV != in_handleType) && (SQL_ERROR == result))
                        *out_outputHandle = SQL_NULL_HANDLE;
                }
            }
            catch (...)
            {
                *out_outputHandle = SQL_NULL_HANDLE;
                // The objects of the try block, the profile record among them, are destroyed by
                // now, so they were gone before the driver and its log are taken away. This also
                // precedes the report, which then sees a state that is not ready and returns at
                // once.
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

        // The outer entry for a free: it checks the state and takes the lock, then leaves the work
        // to DoSQLFreeHandle, which does neither and relies on its caller for both.
        SQLRETURN SQLFreeHandle_IMPL(SQLSMALLINT in_handleType, SQLHANDLE in_handle)
        {
            if (DRIVER_STATE_READY != ExportModule::s_driverState)
            {
                // With the lenient setting, a free that arrives when the module is not ready, for
                // instance after the last environment went, succeeds without a look at the handle.
                // Otherwise it is reported as a wrong driver state.
                if (ExportModule::s_lenientFreeWithoutEnvironment)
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
                // The task lock is held from the first test to the posting, so the answer cannot
                // change in between other than through the wait itself.
                CriticalSectionGuard guard(in_handle.GetTaskLock());
                // The condition is tested again after each wait. A call that runs as a task does
                // not hold the loop up: GetTask is then not null, the loop ends, and the test
                // below refuses the free.
                while (in_handle.IsOperationExecutingSynchronously() && !in_handle.GetTask())
                {
                    KD_TRACE(2, "Waiting for another thread's call on the handle before freeing it...");
                    in_handle.WaitForSynchronousCall();
                }
                if (!in_handle.HasRunningTask())
                    return false;
                // The refusal is a function sequence error on the handle itself. The caller breaks
                // out with its result still at the initial SQL_ERROR.
                DiagManager& diagnostics = in_handle.GetDiagManager();
                diagnostics.Clear();
                diagnostics.PostError(DIAG_FUNC_SQNCE_ERR, ODBC_ERROR, "FuncSeqErr", -1, -1);
                return true;
            }

            /// The handle objects a free takes out of use: closed to new calls (which then find
            /// the handle gone) and the calls under way waited for. They take calls again at the
            /// end unless the free happened; an object that left its map is gone and is not
            /// touched.
            class ClosedHandles
            {
            public:
                ClosedHandles() = default;
                ClosedHandles(ClosedHandles const&) = delete;
                ClosedHandles& operator=(ClosedHandles const&) = delete;

                // Covers the ways out on which the free did not happen, such as a refusal for a
                // running task. After a completed free the list is empty and nothing is reopened.
                ~ClosedHandles()
                {
                    for (HandleUses* uses : m_closed)
                        uses->Reopen();
                }

                /// False when another free closed it first.
                bool Close(CountedHandle& in_handle)
                {
                    // Only an object closed by this call enters the list, so the destructor never
                    // reopens one that another free has closed.
                    if (!in_handle.GetHandleUses().Close())
                        return false;
                    m_closed.push_back(&in_handle.GetHandleUses());
                    return true;
                }

                /// Waits for the calls under way; the first handle keeps the free's own use.
                void WaitForCalls()
                {
                    // The caller must close its main handle first, because position 0 is allowed
                    // one remaining use, namely the reference the free still holds. For a
                    // statement with four implicit descriptors, entry 0 waits until one use is
                    // left and entries 1 to 4 until there are none.
                    for (size_t i = 0; i < m_closed.size(); ++i)
                        m_closed[i]->WaitForOthers((0 == i) ? 1 : 0);
                }

                /// The free happened when the map no longer names the object.
                void SettleAfterFree(void const* in_object, void const* in_mapped)
                {
                    // Compares addresses only and never reads through in_object, which may already
                    // be destroyed. A null or a different object in the map means the free went
                    // through, and the list is dropped as a whole: a statement's descriptors went
                    // with it. The same address means the object lives on, and the destructor will
                    // reopen it.
                    if (in_object != in_mapped)
                        m_closed.clear();
                }

            private:
                std::vector<HandleUses*> m_closed;
            };

            void LogInvalidFree(char const* in_text)
            {
                KD_TRACE(1, "%s", in_text);
                LogError("SQLFreeHandle", in_text);
            }
        }

        SQLRETURN DoSQLFreeHandle(SQLSMALLINT in_handleType, SQLHANDLE in_handle)
        {
            // Declared outside the inner block so that the driver outlives the profile record and
            // the event helper, whose destructors run at the end of that block.
            std::unique_ptr<Driver> handedOut;
            // Stays as it is for an unknown handle type and for a handle with a running task; both
            // simply break out of the switch.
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
                    {
                        KD_TRACE(3, "Freeing environment handle.");
                        LogInfo("SQLFreeHandle", "Freeing environment handle.");
                        // Without a driver there can be no environment, so an empty reference
                        // stands in and the test below answers SQL_INVALID_HANDLE for both cases.
                        HandleRef<Environment> environment =
                            driver ? driver->UseEnvironment(in_handle) : HandleRef<Environment>();
                        ClosedHandles closed;
                        if (!environment || !closed.Close(*environment))
                        {
                            result = SQL_INVALID_HANDLE;
                            break;
                        }
                        closed.WaitForCalls();
                        // Kept as a bare address for the comparison in SettleAfterFree, as the
                        // reference is given up on the next line.
                        Environment* const object = environment.Get();
                        // The use has to be given back before the free, because the reference must
                        // not outlive the object it counts on.
                        environment.Reset();
                        result = driver->FreeEnvironment(in_handle, handedOut);
                        // A driver handed out lives until the end of this call.
                        closed.SettleAfterFree(object, driver->GetEnvironment(in_handle));
                        if (handedOut)
                        {
                            // With no driver left the module is back at its starting state, from
                            // which the next environment request may create a new driver.
                            ExportModule::s_driverState = DRIVER_STATE_NONE;
                            // The log goes with the driver at the end of this call.
                            profile.DropLog();
                        }
                        break;
                    }
                    case SQL_HANDLE_DBC:
                        KD_TRACE(3, "Freeing connection handle.");
                        LogInfo("SQLFreeHandle", "Freeing connection handle.");
                        if (HandleRef<Connection> connection = HandleTraits<Connection>::Map(in_handle))
                        {
                            HandleTraits<Connection>::StartEvent(events, *connection);
                            ClosedHandles closed;
                            // A second thread may have found the same handle before the first one
                            // closed it. Close tells them apart: the loser gets SQL_INVALID_HANDLE
                            // and leaves the object alone.
                            if (!closed.Close(*connection))
                            {
                                LogInvalidFree("Connection handle already being freed.");
                                result = SQL_INVALID_HANDLE;
                                break;
                            }
                            closed.WaitForCalls();
                            // Comes after the wait because an asynchronous operation can go on
                            // after the call that started it has returned.
                            if (RefuseWhileRunning(*connection))
                                break;
                            Connection* const object = connection.Get();
                            // The parent is read while the reference still holds the connection;
                            // after the reset the object must not be touched.
                            Environment* const environment = object->GetParentEnvironment();
                            connection.Reset();
                            try
                            {
                                result = environment->SQLFreeHandle(in_handleType, in_handle);
                            }
                            catch (...)
                            {
                                // Has to run before the exception leaves this block. Unwinding
                                // destroys the closed list, and that would reopen an object the
                                // failed free had already removed from the map.
                                closed.SettleAfterFree(object,
                                                       driver->GetConnectionHandleMap().MapConnectionHandle(in_handle));
                                throw;
                            }
                            closed.SettleAfterFree(object,
                                                   driver->GetConnectionHandleMap().MapConnectionHandle(in_handle));
                        }
                        else
                        {
                            LogInvalidFree("Invalid connection handle.");
                            result = SQL_INVALID_HANDLE;
                        }
                        break;
                    case SQL_HANDLE_STMT:
                        KD_TRACE(3, "Freeing statement handle.");
                        LogInfo("SQLFreeHandle", "Freeing statement handle.");
                        if (HandleRef<Statement> statement = FindStatement(in_handle))
                        {
                            HandleTraits<Statement>::StartEvent(events, *statement);
                            ClosedHandles closed;
                            if (!closed.Close(*statement))
                            {
                                LogInvalidFree("Statement handle already being freed.");
                                result = SQL_INVALID_HANDLE;
                                break;
                            }
                            // Its implicit descriptors go with it; only a statement's free closes them.
                            for (Descriptor* descriptor : {static_cast<Descriptor*>(statement->GetIPD()),
                                                           static_cast<Descriptor*>(statement->GetIRD()),
                                                           static_cast<Descriptor*>(statement->GetImplicitAPD()),
                                                           static_cast<Descriptor*>(statement->GetImplicitARD())})
                            {
                                // A missing descriptor is skipped. One that does not close is not
                                // in the list either, so it is neither waited for nor reopened
                                // here. The statement was closed first and keeps position 0, as
                                // WaitForCalls needs.
                                if (descriptor)
                                    closed.Close(*descriptor);
                            }
                            closed.WaitForCalls();
                            if (RefuseWhileRunning(*statement))
                                break;
                            Statement* const object = statement.Get();
                            Connection* const connection = object->GetParentConnection();
                            // The free counts as a call on the connection's statements until it
                            // ends, as the call it began as did: a disconnect meanwhile is refused.
                            struct GiveBack
                            {
                                HandleUses& uses;
                                // Remembers whether TryAdd succeeded; without that, a count that
                                // was never taken would be given back.
                                bool const had;
                                ~GiveBack()
                                {
                                    if (had)
                                        uses.Release();
                                }
                            } const giveBack{connection->GetStatementCalls(), connection->GetStatementCalls().TryAdd()};
                            // Done only after the free has its own count on the connection, so
                            // there is no gap between the statement's use and that count.
                            statement.Reset();
                            try
                            {
                                result = connection->SQLFreeHandle(in_handleType, in_handle);
                            }
                            catch (...)
                            {
                                // As for a connection, the list is settled before unwinding could
                                // reopen a statement that is already gone.
                                closed.SettleAfterFree(object,
                                                       driver->GetStatementHandleMap().MapStatementHandle(in_handle));
                                throw;
                            }
                            closed.SettleAfterFree(object,
                                                   driver->GetStatementHandleMap().MapStatementHandle(in_handle));
                        }
                        else
                        {
                            LogInvalidFree("Invalid statement handle.");
                            result = SQL_INVALID_HANDLE;
                        }
                        break;
                    case SQL_HANDLE_DESC:
                        KD_TRACE(3, "Freeing descriptor handle.");
                        LogInfo("SQLFreeHandle", "Freeing descriptor handle.");
                        if (HandleRef<Descriptor> descriptor = FindDescriptor(in_handle))
                        {
                            Connection* connection = descriptor->GetParentConnection();
                            KD_ASSERT(connection);
                            HandleTraits<Connection>::StartEvent(events, *connection);
                            // An implicit descriptor is refused below and stays open: it goes only
                            // with its statement.
                            ClosedHandles closed;
                            // For an implicit descriptor the list stays empty, so nothing is
                            // waited for and SettleAfterFree has nothing to drop. The connection
                            // still gets the call and gives the answer.
                            if (descriptor->IsExplicit())
                            {
                                if (!closed.Close(*descriptor))
                                {
                                    LogInvalidFree("Descriptor handle already being freed.");
                                    result = SQL_INVALID_HANDLE;
                                    break;
                                }
                                closed.WaitForCalls();
                            }
                            // As in the other cases, the address is kept for the comparison and
                            // the use given back before the connection frees the object.
                            Descriptor* const object = descriptor.Get();
                            descriptor.Reset();
                            try
                            {
                                result = connection->SQLFreeHandle(in_handleType, in_handle);
                            }
                            catch (...)
                            {
                                closed.SettleAfterFree(object, driver->GetDescriptor(in_handle));
                                throw;
                            }
                            closed.SettleAfterFree(object, driver->GetDescriptor(in_handle));
                        }
                        else
                        {
                            LogInvalidFree("Invalid descriptor handle.");
                            result = SQL_INVALID_HANDLE;
                        }
                        break;
                    default:
                        break;
                    }
                }
                catch (...)
                {
                    // A connection's error goes through the shared reporter. The other types are
                    // handled here, where only a statement that can still be found gets the error
                    // as a diagnostic record.
                    if (SQL_HANDLE_DBC == in_handleType)
                        result = ReportCurrentException<Connection>(in_handle, "SQLFreeHandle");
                    else
                    {
                        // A failure to log is dropped so that the statement's record below is
                        // still written and no exception leaves the handler.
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
                            // Unwinding has reopened the statement by now if the map still names
                            // it, so the lookup can find it. If the free got as far as removing
                            // it, nothing is posted.
                            if (HandleRef<Statement> statement = FindStatement(in_handle))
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

        // A statement is passed to the ordinary SQLCancel export, a connection is cancelled here,
        // and other handle types give SQL_ERROR without a lookup.
        SQLRETURN DoSQLCancelHandle(SQLSMALLINT in_handleType, SQLHANDLE in_handle)
        {
            ProfileLogger profile("SQLCancelHandle");
            if (SQL_HANDLE_STMT == in_handleType)
                return SQLCancel(in_handle);
            if (SQL_HANDLE_DBC != in_handleType)
                return SQL_ERROR;
            EventHandlerHelper events(1022, GetExportEventHandler());
            // Declared outside the try so that the handler can pass the connection on to the
            // report. It is still empty there if the lookup itself threw.
            HandleRef<Connection> connection;
            try
            {
                connection = HandleTraits<Connection>::Map(in_handle);
                if (!connection)
                {
                    LogInvalidHandle<Connection>("SQLCancelHandle");
                    return SQL_INVALID_HANDLE;
                }
                // The event starts only once the connection is known, as it is tied to that
                // object; an invalid handle is logged and raises none from here.
                HandleTraits<Connection>::StartEvent(events, *connection);
                return connection->SQLCancelHandle();
            }
            catch (...)
            {
                return ReportCurrentException<Connection>(in_handle, "SQLCancelHandle", connection.Get());
            }
        }

        SQLRETURN DoSQLCopyDesc(SQLHDESC in_source, SQLHDESC in_target)
        {
            ProfileLogger profile("SQLCopyDesc");
            EventHandlerHelper events(SQL_API_SQLCOPYDESC, GetExportEventHandler());
            // Only the target is needed by the handler, so only it is declared outside the try.
            HandleRef<Descriptor> target;
            try
            {
                HandleRef<Descriptor> source = HandleTraits<Descriptor>::Map(in_source);
                target = HandleTraits<Descriptor>::Map(in_target);
                // Both handles must be found before anything is copied; the log entry does not
                // tell which of the two was missing.
                if (!source || !target)
                {
                    LogInvalidHandle<Descriptor>("SQLCopyDesc");
                    return SQL_INVALID_HANDLE;
                }
                HandleTraits<Descriptor>::StartEvent(events, *source);
                // The call is made on the target with the source as its argument. Both references
                // are held until it returns, so neither descriptor can be freed during the copy.
                return target->SQLCopyDesc(source.Get());
            }
            catch (...)
            {
                // Errors belong to the descriptor being written.
                return ReportCurrentException<Descriptor>(in_target, "SQLCopyDesc", target.Get());
            }
        }
    }
}
