/*
 * Runs the ODBC calls made on an environment handle and keeps the connections allocated on it. The
 * SQL entry points pass a lambda to RunFunction, which clears old diagnostics, takes the handle
 * lock and turns exceptions into return codes, while the lambda hands the work to the current
 * state object. Where the state answers with a successor, Install swaps it in. States call back
 * into the connection list on the same thread, so the handle lock has to be reentrant. The
 * transaction count has a lock of its own.
 */
#include "Environment/Environment.h"

#include "Connection/Connection.h"
#include "Connection/ConnectionLogNames.h"
#include "DAZ/DAZEnvPropertyKey.h"
#include "DAZ/IEnvironment.h"
#include "Driver/Driver.h"
#include "Driver/HandleFrame.h"
#include "Environment/EnvironmentState.h"
#include "Exceptions/ODBCInternalException.h"
#include "Support/DiagState.h"
#include "Support/ILogger.h"
#include "Support/KadroAssert.h"
#include "Support/KadroThrow.h"
#include "Tools/KadroTrace.h"

#include <algorithm>
#include <new>
#include <string>

namespace Kadro
{
    namespace ODBC
    {
        using Support::AttributeData;
        using Support::CriticalSectionGuard;
        using Support::ErrorException;
        using Support::kadro_wstring;

        // The pointer must not be null, as the log and message source are read from it at once.
        // Members are built in the order the class declares them, so the message source exists
        // before the diagnostics manager that refers to it. A new environment has no connection
        // and so starts in E1.
        Environment::Environment(DAZ::IEnvironment* in_dazEnvironment) :
            m_dazEnvironment(in_dazEnvironment), m_transactionCount(0), m_log(in_dazEnvironment->GetLog()),
            m_messageSource(in_dazEnvironment->GetMessageSource()),
            m_diagManager(*m_messageSource.Get(), kadro_wstring(""), kadro_wstring(""))
        {
            m_state.reset(new EnvironmentState1Allocated(*this));
            m_attributes.reset(new EnvironmentAttributes(m_diagManager, m_log));
            m_attributes->SetDataStoreEnvironment(m_dazEnvironment.get());
        }

        // Connections are deleted first, while the state, the attributes and the data store
        // environment still exist; the data store environment is the last of these to go.
        Environment::~Environment()
        {
            Driver* driver = Driver::HasDriver() ? Driver::GetDriverUnchecked() : nullptr;
            for (Connection* connection : m_connections)
            {
                // A connection left on a freed environment takes its handle value with it.
                if ((nullptr != driver) && (nullptr != connection->GetHandle()))
                {
                    driver->UnregisterConnection(connection->GetHandle());
                }
                delete connection;
            }
            m_connections.clear();
            m_state.reset();
            m_attributes.reset();
            m_dazEnvironment.reset();
        }

        // Takes ownership of the new state; null means the current one stays. The reset deletes
        // the old state, so this may run only once that state's method has returned, which the
        // callers ensure by finishing the state's call first.
        void Environment::Install(EnvironmentState* in_next)
        {
            if (nullptr != in_next)
            {
                m_state.reset(in_next);
            }
        }

        // The operation's own return code passes through unchanged; only exceptions are translated
        // here. in_attribute may be null and serves logging alone. in_noDataAllowed turns a
        // NoDataException into SQL_NO_DATA and is tested before in_allAsGenErr, which hides the
        // specific error behind the general one.
        template <class TOperation>
        SQLRETURN Environment::RunFunction(char const* in_name, SQLINTEGER const* in_attribute, bool in_allAsGenErr,
                                           bool in_noDataAllowed, TOperation&& in_operation)
        {
            KD_TRACE(4, "Entering function");
            if (HandleFrame::IsLogging(m_log, Support::LOG_TRACE))
            {
                m_log->LogFunctionEntrance("Kadro::ODBC", "Environment", in_name);
            }
            // The entry points ask HasWarning afterwards, so a warning left from an earlier call
            // would turn this call's SQL_SUCCESS into SQL_SUCCESS_WITH_INFO.
            m_diagManager.Clear();
            if (nullptr != in_attribute)
            {
                std::string const line = std::string("Attribute: ") +
                                         ConnectionLogNames::GetEnvAttrName(*in_attribute) + " (" +
                                         std::to_string(*in_attribute) + ")";
                KD_TRACE(3, "%s", line.c_str());
                if (HandleFrame::IsLogging(m_log, Support::LOG_INFO))
                {
                    m_log->LogInfo("Kadro::ODBC", "Environment", in_name, "%s", line.c_str());
                }
            }
            // Declared outside the try, so the lock is still held while the handlers below report
            // an error.
            CriticalSectionGuard guard(m_handleLock);
            try
            {
                return in_operation();
            }
            catch (NoDataException& error)
            {
                if (in_noDataAllowed)
                {
                    return SQL_NO_DATA;
                }
                if (in_allAsGenErr)
                {
                    // Leaves RunFunction and thereby releases the lock; SQLAllocHandle, which sets
                    // in_allAsGenErr, catches it.
                    throw;
                }
                HandleFrame::ReportError(&m_diagManager, m_log, "Environment", in_name, error);
            }
            catch (ErrorException& error)
            {
                if (in_allAsGenErr)
                {
                    ErrorException general = HandleFrame::MakeGeneralError();
                    HandleFrame::ReportError(&m_diagManager, m_log, "Environment", in_name, general);
                    return SQL_ERROR;
                }
                HandleFrame::ReportError(&m_diagManager, m_log, "Environment", in_name, error);
            }
            catch (std::bad_alloc&)
            {
                ErrorException error =
                    in_allAsGenErr ? HandleFrame::MakeGeneralError() : HandleFrame::MakeMemAllocError();
                HandleFrame::ReportError(&m_diagManager, m_log, "Environment", in_name, error);
            }
            catch (...)
            {
                // Building or reporting the error can itself throw, for instance when memory is
                // short. That second exception is logged and dropped, and the caller still gets
                // SQL_ERROR.
                try
                {
                    ErrorException error = HandleFrame::MakeGeneralError();
                    HandleFrame::ReportError(&m_diagManager, m_log, "Environment", in_name, error);
                }
                catch (...)
                {
                    HandleFrame::LogCurrentAndSwallow(m_log, "Environment", in_name);
                }
            }
            return SQL_ERROR;
        }

        // Failures of the allocation reach the application as the general error, whatever was
        // thrown: RunFunction converts the other exceptions, and the handler here covers the
        // NoDataException it rethrows.
        SQLRETURN Environment::SQLAllocHandle(SQLSMALLINT in_handleType, SQLHANDLE in_inputHandle,
                                              SQLHANDLE* out_outputHandle)
        {
            try
            {
                return RunFunction("SQLAllocHandle", nullptr, true, false,
                                   [&]()
                                   {
                                       std::pair<EnvironmentState*, SQLRETURN> const result =
                                           m_state->SQLAllocHandle(in_handleType, in_inputHandle, out_outputHandle);
                                       Install(result.first);
                                       SQLRETURN const answer = result.second;
                                       // Only a plain success is raised to SQL_SUCCESS_WITH_INFO;
                                       // an SQL_ERROR from the state stays SQL_ERROR even if a
                                       // warning was recorded too.
                                       return ((SQL_SUCCESS == answer) && m_diagManager.HasWarning())
                                                  ? SQL_SUCCESS_WITH_INFO
                                                  : answer;
                                   });
            }
            catch (NoDataException&)
            {
                ErrorException general = HandleFrame::MakeGeneralError();
                HandleFrame::ReportError(&m_diagManager, m_log, "Environment", "SQLAllocHandle", general);
                return SQL_ERROR;
            }
        }

        // E1 reports success without work, while E2 comes back through CommitAllTransactions or
        // RollbackAllTransactions and takes the handle lock a second time on this thread.
        SQLRETURN Environment::SQLEndTran(SQLSMALLINT in_completionType)
        {
            return RunFunction(
                "SQLEndTran", nullptr, false, false,
                [&]()
                {
                    std::pair<EnvironmentState*, SQLRETURN> const result = m_state->SQLEndTran(in_completionType);
                    Install(result.first);
                    SQLRETURN const answer = result.second;
                    return ((SQL_SUCCESS == answer) && m_diagManager.HasWarning()) ? SQL_SUCCESS_WITH_INFO : answer;
                });
        }

        SQLRETURN Environment::SQLFreeHandle(SQLSMALLINT in_handleType, SQLHANDLE in_handle)
        {
            return RunFunction("SQLFreeHandle", nullptr, false, false,
                               [&]()
                               {
                                   // The state's call is complete before Install runs, so the E2
                                   // object is not deleted while its own method is executing. It
                                   // is replaced only when the last connection has gone.
                                   Install(m_state->SQLFreeHandle(in_handleType, in_handle));
                                   return static_cast<SQLRETURN>(SQL_SUCCESS);
                               });
        }

        // The one entry point that allows SQL_NO_DATA: a NoDataException raised while the
        // attribute is read is an answer here, not an error.
        SQLRETURN Environment::SQLGetEnvAttr(SQLINTEGER in_attribute, SQLPOINTER out_value, SQLINTEGER in_bufferLength,
                                             SQLINTEGER* out_stringLength)
        {
            return RunFunction("SQLGetEnvAttr", &in_attribute, false, true,
                               [&]()
                               {
                                   m_state->SQLGetEnvAttr(in_attribute, out_value, in_bufferLength, out_stringLength);
                                   return static_cast<SQLRETURN>(m_diagManager.HasWarning() ? SQL_SUCCESS_WITH_INFO
                                                                                            : SQL_SUCCESS);
                               });
        }

        SQLRETURN Environment::SQLSetEnvAttr(SQLINTEGER in_attribute, SQLPOINTER in_value, SQLINTEGER in_stringLength)
        {
            return RunFunction("SQLSetEnvAttr", &in_attribute, false, false,
                               [&]()
                               {
                                   m_state->SQLSetEnvAttr(in_attribute, in_value, in_stringLength);
                                   return static_cast<SQLRETURN>(m_diagManager.HasWarning() ? SQL_SUCCESS_WITH_INFO
                                                                                            : SQL_SUCCESS);
                               });
        }

        size_t Environment::NumAssociatedConnections() const
        {
            CriticalSectionGuard guard(m_handleLock);
            return m_connections.size();
        }

        // From here on the list owns the connection, and the destructor deletes it. If push_back
        // throws, nothing was added and the caller still has to free it.
        void Environment::AddConnection(Connection* in_connection)
        {
            CriticalSectionGuard guard(m_handleLock);
            m_connections.push_back(in_connection);
        }

        void Environment::DeleteConnection(Connection* in_connection)
        {
            // Removal and deletion happen under one lock, and the entry is erased first, so the
            // list does not hold a pointer to a deleted connection.
            CriticalSectionGuard guard(m_handleLock);
            auto const found = std::find(m_connections.begin(), m_connections.end(), in_connection);
            if (m_connections.end() == found)
            {
                return;
            }
            m_connections.erase(found);
            delete in_connection;
        }

        // Both checks come before the count is raised, so a refused transaction leaves the count
        // alone and must not be paired with FinishTransaction.
        void Environment::BeginTransaction(Connection* in_connection)
        {
            AttributeData const* multiple = in_connection->GetInfo(SQL_MULTIPLE_ACTIVE_TXN);
            // A missing value, or one that is not a wide string, counts as not allowing several
            // transactions.
            bool const allowsMultiple = (nullptr != multiple) && (Support::ATTR_WSTRING == multiple->GetType()) &&
                                        (*multiple->GetWStringValue() == kadro_wstring("Y"));
            CriticalSectionGuard guard(m_transactionLock);
            // With a count of 0 this check passes for any connection. With a count of 1, a
            // connection reporting "N" is refused and the count stays 1, while one reporting "Y"
            // goes on and makes it 2.
            if ((m_transactionCount > 0) && !allowsMultiple)
            {
                KDRAISE(ODBCInternalException, kadro_wstring("MultipleTransNotSupported"));
            }
            if (!in_connection->IsTransactionsSupported())
            {
                KDRAISE(ErrorException, Support::DIAG_OPTL_FEAT_NOT_IMPLD, ODBC_ERROR,
                        kadro_wstring("TransNotSupported"), -1, -1);
            }
            ++m_transactionCount;
        }

        void Environment::FinishTransaction()
        {
            CriticalSectionGuard guard(m_transactionLock);
            // A call without a matching begin is ignored, so the count cannot drop below zero.
            if (m_transactionCount > 0)
            {
                --m_transactionCount;
            }
        }

        int32_t Environment::GetTransactionCount() const
        {
            CriticalSectionGuard guard(m_transactionLock);
            return m_transactionCount;
        }

        // Connections without an open transaction are skipped. The handle lock is kept for the
        // whole walk, so other threads cannot add or delete connections meanwhile.
        SQLRETURN Environment::EndAll(bool in_commit)
        {
            CriticalSectionGuard guard(m_handleLock);
            SQLRETURN result = SQL_SUCCESS;
            for (Connection* connection : m_connections)
            {
                if (!connection->IsTransactionOpen())
                {
                    continue;
                }
                SQLRETURN const ended = connection->SQLEndTran(SQL_HANDLE_ENV, in_commit ? SQL_COMMIT : SQL_ROLLBACK);
                // A failure stops the walk at once. If the second of three connections returns
                // SQL_ERROR, the first stays ended, the third is not touched and SQL_ERROR is
                // returned.
                if (SQL_ERROR == ended || SQL_INVALID_HANDLE == ended)
                {
                    return ended;
                }
                // A warning of one connection must not leave the later ones uncommitted; it is
                // still reported once the walk is done.
                if (SQL_SUCCESS != ended)
                {
                    // A later SQL_SUCCESS does not reset this: success, success with info, success
                    // gives SQL_SUCCESS_WITH_INFO.
                    result = ended;
                }
            }
            return result;
        }

        SQLRETURN Environment::CommitAllTransactions()
        {
            return EndAll(true);
        }

        SQLRETURN Environment::RollbackAllTransactions()
        {
            return EndAll(false);
        }

        int Environment::GetStateNumber() const
        {
            // Install deletes the old state under this lock, so without it the state could vanish
            // while its number is read.
            CriticalSectionGuard guard(m_handleLock);
            return m_state->GetNumber();
        }

        // Looks in three places in turn: the attribute, the data store environment's property,
        // then SQL_OV_ODBC3. A NoDataException from the attribute only means going on to the next;
        // other exceptions reach the caller.
        int32_t Environment::GetODBCVersion()
        {
            try
            {
                AttributeData const* version = m_attributes->GetAttribute(static_cast<int>(SQL_ATTR_ODBC_VERSION));
                if (nullptr != version)
                {
                    return version->GetInt32Value();
                }
            }
            catch (NoDataException&)
            {
            }
            // Not set yet: the data store environment's default.
            AttributeData const* fallback = m_dazEnvironment->GetProperty(DAZ::DAZ_ENV_ODBC_VERSION);
            return (nullptr != fallback) ? fallback->GetInt32Value() : SQL_OV_ODBC3;
        }
    }
}
