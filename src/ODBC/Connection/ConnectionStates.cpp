/*
 * Carries out or refuses the connection-level ODBC functions according to the connection's state.
 * The base class does the shared work on handles, information values, native SQL and attributes,
 * and the state classes either refuse or add a check or step before calling it. In C5 and C6 an
 * execution passes through a transaction begin, then the statement, then the completion of
 * statement transactions when none stays open. Refusals are exceptions, so no code after one runs.
 * Handles are known both to the driver's maps and to the connection, and creating or freeing one
 * has to keep the two in step, also when a step fails.
 */
#include "Connection/ConnectionState.h"

#include "Attributes/EnvironmentAttributes.h"
#include "Connection/Connection.h"
#include "Connection/ODBCFunctionsHelper.h"
#include "DAZ/DAZDriverPropertyKey.h"
#include "DAZ/IConnection.h"
#include "DAZ/IDriver.h"
#include "DAZ/IEnvironment.h"
#include "DAZ/ODBCSemantics.h"
#include "Descriptor/AppDescriptor.h"
#include "Driver/Driver.h"
#include "Driver/HandleFrame.h"
#include "Environment/Environment.h"
#include "Exceptions/ODBCInternalException.h"
#include "Support/DMCharacteristics.h"
#include "Support/DiagState.h"
#include "Support/ILogger.h"
#include "Support/IODBCStringConverter.h"
#include "Support/KadroAssert.h"
#include "Support/KadroThrow.h"
#include "Support/ODBCStringConverter.h"
#include "Support/Platform.h"
#include "Support/SingletonWrapperT.h"
#include "Support/StatementLexer.h"
#include "Tools/KadroTrace.h"
#include "Utilities/KadroWStringHelper.h"

#include <memory>
#include <string>

namespace Kadro
{
    namespace ODBC
    {
        using Support::AttributeData;
        using Support::ErrorException;
        using Support::kadro_wstring;

        namespace
        {
            // Raises the error that the application sees, with a diagnostic state and a message
            // key. Being noreturn, it can end a function that has a return type without a return
            // statement after it.
            [[noreturn]] void Refuse(Support::DiagState in_state, char const* in_key)
            {
                KDRAISE(ErrorException, in_state, ODBC_ERROR, kadro_wstring(in_key), -1, -1);
            }

            // For handles and handle types that should not arrive here at all; it carries a
            // message key but no diagnostic state.
            [[noreturn]] void RefuseInternal(char const* in_key)
            {
                KDRAISE(ODBCInternalException, kadro_wstring(in_key));
            }

            // Writes to two independent outputs, the trace and the connection's log. The log level
            // is tested first, so no entry is made unless trace logging is on.
            void TraceEntry(Connection* in_connection, char const* in_function)
            {
                KD_TRACE(4, "Entering function");
                Support::ILogger* log = in_connection->GetLog();
                if (HandleFrame::IsLogging(log, Support::LOG_TRACE))
                {
                    log->LogFunctionEntrance("Kadro::ODBC", "ConnectionState", in_function);
                }
            }

            // ODBC passes integer attributes inside the pointer argument itself. The step through
            // uintptr_t is needed because a 64-bit pointer cannot be cast straight to 32 bits; the
            // low 32 bits are kept, so 0x100000001 gives 1.
            uint32_t IntegerArgument(SQLPOINTER in_value)
            {
                return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(in_value));
            }

            /// Frees an explicit descriptor; statements and other types are refused by the caller.
            void FreeDescriptor(Connection* in_connection, SQLHANDLE in_handle)
            {
                Driver* driver = Driver::GetDriverUnchecked();
                AppDescriptor* descriptor = driver->GetAppDescriptor(in_handle);
                // An unknown handle is an internal error, not one of the application's
                // diagnostics.
                if (nullptr == descriptor)
                {
                    RefuseInternal("InvalidAppDesc");
                }
                // Descriptors that came into being with a statement are not the application's to
                // free. The test stands before the withdrawal, so a refusal leaves the map
                // untouched.
                if (!descriptor->IsExplicit())
                {
                    Refuse(Support::DIAG_HY017, "FreeImplicitAppDesc");
                }
                // Out of the map first: no lookup reaches it while it is deleted.
                driver->GetAppDescriptorHandleMap().WithdrawDescriptor(in_handle);
                // If the deletion throws, the descriptor goes back into the map under the same
                // handle, so that the handle still finds it, and the exception travels on to the
                // caller.
                try
                {
                    in_connection->DeleteExplicitAppDescriptor(descriptor);
                }
                catch (...)
                {
                    driver->GetAppDescriptorHandleMap().AddDescriptor(in_handle, descriptor);
                    throw;
                }
                // Reached only once the deletion has succeeded, so a failed free never unregisters
                // the handle.
                driver->UnregisterAppDescriptor(in_handle);
            }

            /// The C5 rule of SQLEndTran.
            void EndTransaction(Connection* in_connection, SQLSMALLINT in_completionType)
            {
                // Any completion type other than the two named constants is refused before a
                // transaction is touched.
                if (SQL_ROLLBACK == in_completionType)
                {
                    in_connection->RollbackAllTransactions(false);
                }
                else if (SQL_COMMIT == in_completionType)
                {
                    in_connection->CommitAllTransactions(false);
                }
                else
                {
                    Refuse(Support::DIAG_INVALID_TRANSACTION_OPCODE, "InvalidTransType");
                }
            }

            /// Disconnects the data store connection and empties its result connection string.
            SQLRETURN DisconnectDataStore(Connection* in_connection)
            {
                // The string is emptied only after Disconnect has returned; if that throws, the
                // property keeps its value and the exception reaches the caller in place of
                // SQL_SUCCESS.
                DAZ::IConnection* connection = in_connection->GetDAZConnection();
                connection->Disconnect();
                connection->SetProperty(DAZ::DAZ_CONN_CONNECTION_STRING,
                                        AttributeData::MakeNewWStringAttributeData(kadro_wstring("")));
                return SQL_SUCCESS;
            }

            // The name must match exactly, and an undetermined driver manager counts as a
            // different one.
            bool IsDataDirectDriverManager()
            {
                Support::DMCharacteristics const* manager = Support::DMCharacteristics::GetCurrent();
                return (nullptr != manager) && ("DataDirect Driver Manager" == manager->GetName());
            }
        }

        // ---- ConnectionState: the shared operations ----

        namespace
        {
            // The three refusing functions have the signatures of the table's entries, so the
            // table can be called before real operations are installed. They raise an exception
            // and therefore never produce a return value.
            SQLRETURN RefuseBrowseConnect(Connection*, bool, void*, SQLSMALLINT, void*, SQLSMALLINT, SQLSMALLINT*)
            {
                Refuse(Support::DIAG_OPTL_FEAT_NOT_IMPLD, "FeatureNotImplemented");
            }

            SQLRETURN RefuseConnect(Connection*, void*, SQLSMALLINT, void*, SQLSMALLINT, void*, SQLSMALLINT)
            {
                Refuse(Support::DIAG_OPTL_FEAT_NOT_IMPLD, "FeatureNotImplemented");
            }

            SQLRETURN RefuseDriverConnect(Connection*, SQLHWND, void*, SQLSMALLINT, void*, SQLSMALLINT, SQLSMALLINT*,
                                          SQLUSMALLINT)
            {
                Refuse(Support::DIAG_OPTL_FEAT_NOT_IMPLD, "FeatureNotImplemented");
            }
        }

        // The initialisers follow the member order: browse, connect, driver connect. They are
        // constant addresses, so the table is filled before any dynamic initialisation runs, and
        // an installer running at that stage is not overwritten.
        ConnectionState::ConnectOperations ConnectionState::s_connectOperations = {&RefuseBrowseConnect, &RefuseConnect,
                                                                                   &RefuseDriverConnect};

        // Both branches go the same way: draw a handle value, build the object, register it with
        // the driver, then give it to the connection. The input handle is ignored, since the
        // connection already arrives as the first argument.
        SQLRETURN ConnectionState::SQLAllocHandle(Connection* in_connection, SQLSMALLINT in_handleType, SQLHANDLE,
                                                  SQLHANDLE* out_outputHandle)
        {
            Driver* driver = Driver::GetDriverUnchecked();
            if (SQL_HANDLE_STMT == in_handleType)
            {
                // The value is drawn first because the constructor needs it. From here on, a
                // failure must also take the handle out again.
                SQLHANDLE const handle = driver->GenerateStatementHandle();
                // Owns the statement until the connection takes over. It is declared outside the
                // try block so that the catch block can destroy the object.
                std::unique_ptr<Statement> statement;
                try
                {
                    statement.reset(new Statement(handle, in_connection));
                    driver->RegisterStatement(handle, statement.get());
                }
                catch (...)
                {
                    // Undoes both halves, the object and its handle entry, before the failure goes
                    // on to the caller.
                    statement.reset();
                    driver->GetStatementHandleMap().RemoveStatement(handle);
                    throw;
                }
                *out_outputHandle = handle;
                // Ownership passes to the connection here; from now on a statement is deleted
                // through DeleteStatement or DeleteAllStatements.
                in_connection->AddStatement(statement.release());
                return SQL_SUCCESS;
            }
            // Descriptors allocated on a connection are explicit ones, which the application may
            // later free by their handle, unlike those that belong to a statement.
            if (SQL_HANDLE_DESC == in_handleType)
            {
                Support::SharedPtr<Support::IMessageSource> source =
                    in_connection->GetDAZConnection()->GetMessageSource();
                SQLHANDLE const handle = driver->GenerateDescriptorHandle();
                std::unique_ptr<ExplicitAppDescriptor> descriptor;
                try
                {
                    descriptor.reset(
                        new ExplicitAppDescriptor(handle, *source.Get(), in_connection->GetLog(), in_connection));
                    *out_outputHandle = handle;
                    // The descriptor reports its own diagnostics, so it takes over the
                    // connection's locale and ODBC version. This comes before the registration, so
                    // that no lookup finds a descriptor without them.
                    descriptor->GetDiagManager().SetLocale(in_connection->GetDiagManager().GetLocale());
                    descriptor->GetDiagManager().SetODBCVersion(in_connection->GetDiagManager().GetODBCVersion());
                    driver->RegisterAppDescriptor(handle, descriptor.get());
                }
                catch (...)
                {
                    descriptor.reset();
                    driver->GetAppDescriptorHandleMap().RemoveDescriptor(handle);
                    throw;
                }
                // As with statements, the connection owns the descriptor from here on.
                in_connection->AddExplicitAppDescriptor(descriptor.release());
                return SQL_SUCCESS;
            }
            // Environment and connection handles, or any unknown type, are not created on a
            // connection.
            RefuseInternal("AllocNonStmtDescInConn");
        }

        // A cancel is passed to the data store connection only while a cancelable function runs.
        // Otherwise there is nothing to stop, and the call still succeeds.
        SQLRETURN ConnectionState::SQLCancelHandle(Connection* in_connection)
        {
            if (in_connection->IsInCancelableFunction())
            {
                in_connection->GetDAZConnection()->OnCancel();
            }
            return SQL_SUCCESS;
        }

        // Serves the states without an override, C2 and C3, where ending a transaction has nothing
        // to act on.
        SQLRETURN ConnectionState::SQLEndTran(Connection*, SQLSMALLINT, SQLSMALLINT)
        {
            return SQL_SUCCESS;
        }

        // Does no transaction work of its own. ConnectionStateStatement calls it between beginning
        // a transaction and completing it, so calling it directly would skip both.
        SQLRETURN ConnectionState::SQLExecute(Connection* in_connection, Statement* in_statement)
        {
            TraceEntry(in_connection, "SQLExecute");
            return in_statement->SQLExecute();
        }

        SQLRETURN ConnectionState::SQLExecDirectW(Connection* in_connection, Statement* in_statement, void* in_text,
                                                  SQLINTEGER in_textLength)
        {
            TraceEntry(in_connection, "SQLExecDirectW");
            return in_statement->SQLExecDirectW(in_text, in_textLength);
        }

        // Takes an explicit descriptor or a statement and follows the same order for each:
        // withdraw the handle, delete the object, unregister the handle. A handle type other than
        // these two is an internal error.
        void ConnectionState::SQLFreeHandle(Connection* in_connection, SQLSMALLINT in_handleType, SQLHANDLE in_handle)
        {
            if (SQL_HANDLE_DESC == in_handleType)
            {
                FreeDescriptor(in_connection, in_handle);
                return;
            }
            if (SQL_HANDLE_STMT == in_handleType)
            {
                Driver* driver = Driver::GetDriverUnchecked();
                Statement* statement = driver->GetStatementHandleMap().MapStatementHandle(in_handle);
                // A handle the map does not know ends here, before anything has been changed.
                if (nullptr == statement)
                {
                    RefuseInternal("InvalidStmt");
                }
                // Out of the map first: no lookup reaches it while it is deleted. Its value goes
                // back after those of its descriptors.
                driver->GetStatementHandleMap().WithdrawStatement(in_handle);
                // When the deletion fails, the handle is put back so that it goes on finding the
                // statement, and the caller gets the original exception.
                try
                {
                    in_connection->DeleteStatement(statement);
                }
                catch (...)
                {
                    driver->GetStatementHandleMap().AddStatement(in_handle, statement);
                    throw;
                }
                // Comes after the deletion, so a failed free leaves the handle registered.
                driver->UnregisterStatement(in_handle);
                return;
            }
            RefuseInternal("FreeNonStmtDescInConn");
        }

        // The function id decides how much room out_supported must offer: an array of 100 elements
        // for SQL_API_ALL_FUNCTIONS, a bitmap of 250 for SQL_API_ODBC3_ALL_FUNCTIONS, and a single
        // element for one function.
        SQLRETURN ConnectionState::SQLGetFunctions(Connection* in_connection, SQLUSMALLINT in_functionId,
                                                   SQLUSMALLINT* out_supported)
        {
            if (SQL_API_ALL_FUNCTIONS == in_functionId)
            {
                ODBCFunctionsHelper::GetFunctionsODBC2(out_supported);
            }
            else if (SQL_API_ODBC3_ALL_FUNCTIONS == in_functionId)
            {
                ODBCFunctionsHelper::GetFunctionsODBC3(out_supported);
            }
            else
            {
                // For a single function the answer also depends on the ODBC version of the parent
                // environment, so that version is passed along.
                ODBCFunctionsHelper::FunctionIsSupported(in_functionId, out_supported,
                                                         in_connection->GetParentEnvironment()->GetODBCVersion());
            }
            return SQL_SUCCESS;
        }

        // Gives a fixed answer for two types, narrows one, and copies the rest from the
        // connection's stored information. The output pointers that it writes to itself may be
        // null.
        void ConnectionState::SQLGetInfoW(Connection* in_connection, SQLUSMALLINT in_infoType, SQLPOINTER out_value,
                                          SQLSMALLINT in_bufferLength, SQLSMALLINT* out_stringLength)
        {
            // Both types are answered with a 32-bit zero and length 4, without looking at the
            // connection's information. The buffer length is not consulted.
            if ((10024 == in_infoType) || (10025 == in_infoType))
            {
                if (nullptr != out_value)
                {
                    *static_cast<uint32_t*>(out_value) = 0;
                }
                if (nullptr != out_stringLength)
                {
                    *out_stringLength = 4;
                }
                return;
            }
            AttributeData const* value = in_connection->GetInfo(in_infoType);
            // A type without a stored value is refused with HY096, and the message receives the
            // number as text, for example "9999" for type 9999.
            if (nullptr == value)
            {
                KDRAISE(ErrorException, Support::DIAG_HY096, ODBC_ERROR, kadro_wstring("GetInfoPropNotFound"),
                        std::vector<kadro_wstring>{kadro_wstring(std::to_string(in_infoType))}, -1, -1);
            }
            // The caller's variable for this type is 32 bits wide, whatever the width of the
            // stored value. The value is therefore fetched into an 8-byte local, and only its low
            // 32 bits are written out, with the length reported as 4.
            if (SQL_CURSOR_SENSITIVITY == in_infoType)
            {
                uint64_t wide = 0;
                int length = 0;
                Attributes::ExtractAttrData(&in_connection->GetDiagManager(), *value, 8, &wide, &length);
                if (nullptr != out_value)
                {
                    *static_cast<uint32_t*>(out_value) = static_cast<uint32_t>(wide);
                }
                if (nullptr != out_stringLength)
                {
                    *out_stringLength = 4;
                }
                return;
            }
            // ExtractAttrData reports the length through an int pointer, while the caller's
            // variable is an SQLSMALLINT; the local bridges the two and also allows for a null
            // out_stringLength.
            int length = 0;
            Attributes::ExtractAttrData(&in_connection->GetDiagManager(), *value, in_bufferLength, out_value, &length);
            if (nullptr != out_stringLength)
            {
                *out_stringLength = static_cast<SQLSMALLINT>(length);
            }
        }

        // Converts the application's text to a wide string, lets the data store connection rewrite
        // it, and copies the result into the caller's buffer. The diagnostics manager goes along
        // to the copy so that conditions found there can be recorded on the connection.
        void ConnectionState::SQLNativeSqlW(Connection* in_connection, void* in_text, SQLINTEGER in_textLength,
                                            void* out_text, SQLINTEGER in_bufferLength, SQLINTEGER* out_textLength)
        {
            kadro_wstring input;
            Support::Platform::s_platform->GetODBCStringConverter()->ConvertSQLWCHARCharsToWString(
                static_cast<unsigned char const*>(in_text), in_textLength, false, input);
            // Both texts may hold a password (ALTER USER ... PASSWORD '...'): shown masked, and only
            // made when the trace or the Debug log shows them.
            Support::ILogger* log = in_connection->GetLog();
            // Decided once for both texts, so the text before and the text after are either both
            // shown or both left out, even if the level changes during the call.
            bool const toLog = HandleFrame::IsLogging(log, Support::LOG_DEBUG);
            bool const shown = toLog || (0 != kadro_trace_mode);
            // The masked text is passed as an argument for %s and never as the format itself, so a
            // percent sign in a query, as in LIKE '50%', is not read as a conversion.
            auto const show = [&](char const* in_what, kadro_wstring const& in_text)
            {
                std::string const masked = Support::StatementLexer::ForLog(in_text);
                KD_TRACE(3, "Query %s: %s", in_what, masked.c_str());
                if (toLog)
                {
                    log->LogDebug("Kadro::ODBC", "ConnectionState", "SQLNativeSqlW", "Query %s: %s", in_what,
                                  masked.c_str());
                }
            };
            if (shown)
            {
                show("Before", input);
            }
            kadro_wstring output;
            in_connection->GetDAZConnection()->ToNativeSQL(input, output);
            if (shown)
            {
                show("After", output);
            }
            // The helper always gets a valid length pointer; the application's own may be null and
            // is then skipped.
            int32_t length = 0;
            KadroWStringHelper::ExtractWStringForODBCReturnValue(output, true, out_text, in_bufferLength, &length,
                                                                 &in_connection->GetDiagManager(), nullptr);
            if (nullptr != out_textLength)
            {
                *out_textLength = length;
            }
        }

        // Reads straight from the attribute store without any check of the state. An attribute
        // without a value makes it raise NoDataException, which C2 catches and the other states
        // let through.
        void ConnectionState::SQLGetConnectAttr(Connection* in_connection, SQLINTEGER in_attribute,
                                                SQLPOINTER out_value, SQLINTEGER in_bufferLength,
                                                SQLINTEGER* out_stringLength)
        {
            in_connection->GetAttributes()->GetAttribute(in_attribute, out_value, in_bufferLength, out_stringLength);
        }

        // The checks come first, then the storing, then the change of connection mode. A refused
        // attribute therefore leaves the stored attributes as they were, and new checks belong
        // above the first SetAttribute.
        void ConnectionState::SQLSetConnectAttr(Connection* in_connection, SQLINTEGER in_attribute, SQLPOINTER in_value,
                                                SQLINTEGER in_stringLength)
        {
            TraceEntry(in_connection, "SQLSetConnectAttr");
            // Meaningful only for integer attributes. For a text attribute it is merely the low
            // part of an address, so each use below is tied to a particular attribute.
            uint32_t const value = IntegerArgument(in_value);
            if ((SQL_ATTR_TXN_ISOLATION == in_attribute) && in_connection->IsTransactionOpen())
            {
                // In either commit mode: the application's own BEGIN opens one too.
                Refuse(Support::DIAG_HY011, "TransOpenIsolationCantBeSet");
            }
            // Manual commit is asked for, but the data store has no transactions. Before
            // connecting the call is refused; after connecting it is either accepted without
            // effect or refused, depending on the data source. Switching autocommit on skips this
            // block.
            if ((SQL_ATTR_AUTOCOMMIT == in_attribute) && (SQL_AUTOCOMMIT_OFF == value) &&
                !in_connection->IsTransactionsSupported())
            {
                if (!in_connection->IsConnected())
                {
                    // No information about the data source is available before connecting, so only
                    // a property of the driver can steer this case.
                    AttributeData const* immediate =
                        in_connection->GetDAZConnection()->GetParentEnvironment()->GetParentDriver()->GetProperty(
                            DAZ::DAZ_DRIVER_PROP_IMMEDIATE_AUTOCOMMIT_OFF);
                    // A missing property counts like any value other than 1: the wish is recorded
                    // on the connection. The call fails in both cases, so the application still
                    // sees HYC00.
                    if ((nullptr == immediate) || (1 != immediate->GetUInt32Value()))
                    {
                        in_connection->SetDelayedAutocommitOff(true);
                    }
                    Refuse(Support::DIAG_OPTL_FEAT_NOT_IMPLD, "TransNotSupported");
                }
                // Counts as read-only only if the value exists, is wide text and equals "Y"
                // exactly. A missing value or another type counts as writable.
                AttributeData const* readOnly = in_connection->GetInfo(SQL_DATA_SOURCE_READ_ONLY);
                bool const isReadOnly = (nullptr != readOnly) && (Support::ATTR_WSTRING == readOnly->GetType()) &&
                                        (*readOnly->GetWStringValue() == kadro_wstring("Y"));
                DAZ::ODBCSemantics* semantics = Driver::GetDriverUnchecked()->GetSemantics();
                // Without writes a commit makes no difference, so manual commit can be accepted on
                // a read-only source. The return comes before SetAttribute, so the stored
                // autocommit value and the transaction manager stay unchanged.
                if (isReadOnly || semantics->AllowFakeTransactions(*in_connection->GetDAZConnection()))
                {
                    return;
                }
                Refuse(Support::DIAG_OPTL_FEAT_NOT_IMPLD, "TransNotSupported");
            }
            // The attribute arrived with ODBC 3.8, which is the 380 here. An application that
            // declared version 3.0 is told that the identifier is invalid, with the attribute's
            // name in the message.
            if ((SQL_ATTR_ASYNC_DBC_FUNCTIONS_ENABLE == in_attribute) &&
                !in_connection->GetDiagManager().IsAtLeastODBCVersion(380))
            {
                KDRAISE(ErrorException, Support::DIAG_INVALID_ATTR_OPT_IDENT, ODBC_ERROR,
                        kadro_wstring("InvalidAttrIdent"),
                        std::vector<kadro_wstring>{kadro_wstring("SQL_ATTR_ASYNC_DBC_FUNCTIONS_ENABLE")}, -1, -1);
            }
            // An open cursor belongs to the current catalog, so the catalog cannot change under
            // it. This applies whether or not a transaction is open.
            if ((SQL_ATTR_CURRENT_CATALOG == in_attribute) && in_connection->HasOpenCursors())
            {
                Refuse(Support::DIAG_INVALID_CURSOR_STATE, "InvalidCursorStateSetCatalog");
            }
            // Under this driver manager the two attributes are accepted and dropped; under others
            // they go on to the attribute store like the rest.
            if (((1041 == in_attribute) || (1042 == in_attribute)) && IsDataDirectDriverManager())
            {
                return;
            }
            IConnectionAttributes* attributes = in_connection->GetAttributes();
            KD_ASSERT(attributes);
            if (SQL_ATTR_AUTOCOMMIT == in_attribute)
            {
                // One step under the transaction manager's lock: the commit of a transaction in
                // progress when autocommit goes on, the stored value and the switch. A statement
                // beginning on another thread (its SQLPrepare takes no connection lock) waits for all
                // three, and never opens a transaction between them that autocommit would leave open.
                Support::CriticalSectionGuard guard(in_connection->GetTransactionManager().GetLock());
                // Commits only on a real change from off to on with a transaction open. As this
                // comes before the value is stored, a failing commit leaves autocommit off both in
                // the attributes and in the transaction manager.
                if ((SQL_AUTOCOMMIT_ON == value) && !in_connection->GetTransactionManager().GetAutoCommitEnabled() &&
                    in_connection->IsTransactionOpen())
                {
                    in_connection->CommitAllTransactions(false);
                }
                attributes->SetAttribute(in_attribute, in_value, in_stringLength);
                // The switch follows the value read back from the store rather than the argument,
                // so the attribute that an application reads and the mode in force cannot drift
                // apart.
                AttributeData const* stored = attributes->GetAttribute(static_cast<int>(SQL_ATTR_AUTOCOMMIT));
                KD_ASSERT(stored);
                in_connection->SetAutocommitEnabled(SQL_AUTOCOMMIT_ON == stored->GetUInt32Value());
                return;
            }
            // Stored before any mode is switched: if the store rejects the value with an
            // exception, the connection goes on in its previous mode.
            attributes->SetAttribute(in_attribute, in_value, in_stringLength);
            if (SQL_ATTR_ASYNC_DBC_FUNCTIONS_ENABLE == in_attribute)
            {
                // The flag is changed while holding the task lock. Only the value 1 switches it
                // on; any other value that the store accepted switches it off.
                Support::CriticalSectionGuard guard(in_connection->GetTaskLock());
                in_connection->SetAsyncEnabled(1 == value);
            }
            else if (SQL_ATTR_ASYNC_ENABLE == in_attribute)
            {
                // Sets the execution mode on the connection, again with 1 as the only value that
                // means asynchronous.
                in_connection->SetStatementExecutionMode(1 == value);
            }
        }

        // ---- C2 and the allocated part ----

        SQLRETURN ConnectionState2::SQLBrowseConnectW(Connection* in_connection, void* in_connectionString,
                                                      SQLSMALLINT in_length, void* out_connectionString,
                                                      SQLSMALLINT in_bufferLength, SQLSMALLINT* out_length)
        {
            // The argument false marks the first call of a browse-connect; C3 passes true for
            // those that follow.
            return s_connectOperations.browseConnect(in_connection, false, in_connectionString, in_length,
                                                     out_connectionString, in_bufferLength, out_length);
        }

        // Only forwards, so the checks of server name, user and password are the installed
        // operation's task.
        SQLRETURN ConnectionState2::SQLConnectW(Connection* in_connection, void* in_serverName,
                                                SQLSMALLINT in_serverNameLength, void* in_userName,
                                                SQLSMALLINT in_userNameLength, void* in_authentication,
                                                SQLSMALLINT in_authenticationLength)
        {
            return s_connectOperations.connect(in_connection, in_serverName, in_serverNameLength, in_userName,
                                               in_userNameLength, in_authentication, in_authenticationLength);
        }

        // Also a plain forward. Until an operation is installed, the entry raises HYC00.
        SQLRETURN ConnectionState2::SQLDriverConnectW(Connection* in_connection, SQLHWND in_windowHandle,
                                                      void* in_connectionString, SQLSMALLINT in_length,
                                                      void* out_connectionString, SQLSMALLINT in_bufferLength,
                                                      SQLSMALLINT* out_length, SQLUSMALLINT in_driverCompletion)
        {
            return s_connectOperations.driverConnect(in_connection, in_windowHandle, in_connectionString, in_length,
                                                     out_connectionString, in_bufferLength, out_length,
                                                     in_driverCompletion);
        }

        SQLRETURN ConnectionState3::SQLBrowseConnectW(Connection* in_connection, void* in_connectionString,
                                                      SQLSMALLINT in_length, void* out_connectionString,
                                                      SQLSMALLINT in_bufferLength, SQLSMALLINT* out_length)
        {
            // The argument true tells the shared operation that settings from an earlier call are
            // waiting, so the new text adds to them instead of starting afresh.
            return s_connectOperations.browseConnect(in_connection, true, in_connectionString, in_length,
                                                     out_connectionString, in_bufferLength, out_length);
        }

        // The two valid handle types get 08003, which the application can act on by connecting
        // first. Any other type is an internal error, as in the base.
        SQLRETURN ConnectionStateAllocated::SQLAllocHandle(Connection*, SQLSMALLINT in_handleType, SQLHANDLE,
                                                           SQLHANDLE*)
        {
            if ((SQL_HANDLE_STMT == in_handleType) || (SQL_HANDLE_DESC == in_handleType))
            {
                Refuse(Support::DIAG_08003, "NoEstConn");
            }
            RefuseInternal("AllocNonStmtDescInConn");
        }

        // There is nothing to disconnect in C2, and this is reported as an error and not as
        // success.
        SQLRETURN ConnectionStateAllocated::SQLDisconnect(Connection*)
        {
            Refuse(Support::DIAG_08003, "NoEstConn");
        }

        // The statement parameter is left unnamed because it is not used: in C2 the connection has
        // no statements, so the handle cannot be a valid one.
        SQLRETURN ConnectionStateAllocated::SQLExecute(Connection* in_connection, Statement*)
        {
            TraceEntry(in_connection, "SQLExecute");
            return SQL_INVALID_HANDLE;
        }

        SQLRETURN ConnectionStateAllocated::SQLExecDirectW(Connection* in_connection, Statement*, void*, SQLINTEGER)
        {
            TraceEntry(in_connection, "SQLExecDirectW");
            return SQL_INVALID_HANDLE;
        }

        // Descriptors go through the same path as in the connected states. The two internal errors
        // differ only in their key, so that a log tells a misplaced statement handle from a wrong
        // handle type.
        void ConnectionStateAllocated::SQLFreeHandle(Connection* in_connection, SQLSMALLINT in_handleType,
                                                     SQLHANDLE in_handle)
        {
            if (SQL_HANDLE_DESC == in_handleType)
            {
                FreeDescriptor(in_connection, in_handle);
                return;
            }
            RefuseInternal((SQL_HANDLE_STMT == in_handleType) ? "FreeStmtWithoutAllocStmt" : "FreeNonStmtDescInConn");
        }

        // Which functions are supported is only answered from C4 on; earlier the call counts as
        // out of sequence, not as a missing connection.
        SQLRETURN ConnectionStateAllocated::SQLGetFunctions(Connection*, SQLUSMALLINT, SQLUSMALLINT*)
        {
            Refuse(Support::DIAG_FUNC_SQNCE_ERR, "FuncSeqErr");
        }

        // The rewriting is done by the data store connection, which is not connected yet, so the
        // text is not even converted.
        void ConnectionStateAllocated::SQLNativeSqlW(Connection*, void*, SQLINTEGER, void*, SQLINTEGER, SQLINTEGER*)
        {
            Refuse(Support::DIAG_08003, "NoEstConn");
        }

        // A catalog function needs a statement, and C2 has none.
        SQLRETURN ConnectionStateAllocated::ExecuteCatalogFunction(Connection*, Statement*, CatalogFunctionId,
                                                                   std::vector<Support::Variant> const&)
        {
            Refuse(Support::DIAG_FUNC_SQNCE_ERR, "FuncSeqErr");
        }

        // Lets the base look up the value and reinterprets only the case of no value. An attribute
        // that was set before connecting is therefore readable in C2.
        void ConnectionState2::SQLGetConnectAttr(Connection* in_connection, SQLINTEGER in_attribute,
                                                 SQLPOINTER out_value, SQLINTEGER in_bufferLength,
                                                 SQLINTEGER* out_stringLength)
        {
            try
            {
                ConnectionState::SQLGetConnectAttr(in_connection, in_attribute, out_value, in_bufferLength,
                                                   out_stringLength);
            }
            catch (NoDataException&)
            {
                // These six have a meaning before a connection exists, so their missing value
                // stays "no data". For the others the connection is what is missing:
                // SQL_ATTR_LOGIN_TIMEOUT without a value passes the exception on, whereas
                // SQL_ATTR_CURRENT_CATALOG without one becomes 08003.
                switch (in_attribute)
                {
                case SQL_ATTR_ACCESS_MODE:
                case SQL_ATTR_AUTOCOMMIT:
                case SQL_ATTR_LOGIN_TIMEOUT:
                case SQL_ATTR_TRACE:
                case SQL_ATTR_TRACEFILE:
                case SQL_ATTR_ODBC_CURSORS:
                    // A bare throw passes on the very exception that was caught, with its type and
                    // content kept.
                    throw;
                default:
                    Refuse(Support::DIAG_08003, "NoEstConn");
                }
            }
        }

        // Translation settings apply to an established connection, hence 08003 for both. Whatever
        // else is allowed or refused before connecting is decided in the base.
        void ConnectionState2::SQLSetConnectAttr(Connection* in_connection, SQLINTEGER in_attribute,
                                                 SQLPOINTER in_value, SQLINTEGER in_stringLength)
        {
            if ((SQL_ATTR_TRANSLATE_LIB == in_attribute) || (SQL_ATTR_TRANSLATE_OPTION == in_attribute))
            {
                Refuse(Support::DIAG_08003, "NoEstConn");
            }
            ConnectionState::SQLSetConnectAttr(in_connection, in_attribute, in_value, in_stringLength);
        }

        // ---- C3, C4 and the connected part ----

        SQLRETURN ConnectionStateConnected::SQLAllocHandle(Connection* in_connection, SQLSMALLINT in_handleType,
                                                           SQLHANDLE in_inputHandle, SQLHANDLE* out_outputHandle)
        {
            return ConnectionState::SQLAllocHandle(in_connection, in_handleType, in_inputHandle, out_outputHandle);
        }

        // In effect the answer of C4, as C3 replaces this with the further step of its
        // browse-connect.
        SQLRETURN ConnectionStateConnected::SQLBrowseConnectW(Connection*, void*, SQLSMALLINT, void*, SQLSMALLINT,
                                                              SQLSMALLINT*)
        {
            Refuse(Support::DIAG_08002, "ConnAlreadyEst");
        }

        // Holds for C3 too: while a browse-connect is in progress, the application must finish it
        // or disconnect before it can connect in another way.
        SQLRETURN ConnectionStateConnected::SQLConnectW(Connection*, void*, SQLSMALLINT, void*, SQLSMALLINT, void*,
                                                        SQLSMALLINT)
        {
            Refuse(Support::DIAG_08002, "ConnAlreadyEst");
        }

        SQLRETURN ConnectionStateConnected::SQLDriverConnectW(Connection*, SQLHWND, void*, SQLSMALLINT, void*,
                                                              SQLSMALLINT, SQLSMALLINT*, SQLUSMALLINT)
        {
            Refuse(Support::DIAG_08002, "ConnAlreadyEst");
        }

        // No statements exist in C3 and C4, so the data store can be disconnected straight away,
        // without the deletions that C5 needs.
        SQLRETURN ConnectionStateConnected::SQLDisconnect(Connection* in_connection)
        {
            return DisconnectDataStore(in_connection);
        }

        // Without a statement on the connection the handle cannot be valid, so the call is traced
        // and answered without reaching the statement or beginning a transaction.
        SQLRETURN ConnectionStateConnected::SQLExecute(Connection* in_connection, Statement*)
        {
            TraceEntry(in_connection, "SQLExecute");
            return SQL_INVALID_HANDLE;
        }

        SQLRETURN ConnectionStateConnected::SQLExecDirectW(Connection* in_connection, Statement*, void*, SQLINTEGER)
        {
            TraceEntry(in_connection, "SQLExecDirectW");
            return SQL_INVALID_HANDLE;
        }

        // Same split as in C2: descriptors exist independently of statements and can be freed,
        // while a statement handle contradicts the state.
        void ConnectionStateConnected::SQLFreeHandle(Connection* in_connection, SQLSMALLINT in_handleType,
                                                     SQLHANDLE in_handle)
        {
            if (SQL_HANDLE_DESC == in_handleType)
            {
                FreeDescriptor(in_connection, in_handle);
                return;
            }
            RefuseInternal((SQL_HANDLE_STMT == in_handleType) ? "FreeStmtWithoutAllocStmt" : "FreeNonStmtDescInConn");
        }

        // Both states lack a statement to run the function on, so the arguments are not looked at.
        SQLRETURN ConnectionStateConnected::ExecuteCatalogFunction(Connection*, Statement*, CatalogFunctionId,
                                                                   std::vector<Support::Variant> const&)
        {
            Refuse(Support::DIAG_FUNC_SQNCE_ERR, "FuncSeqErr");
        }

        // Replaces the inherited version because a half-made connection cannot carry statements or
        // descriptors yet. Unlike the version of C2, it writes a trace entry before refusing.
        SQLRETURN ConnectionState3::SQLAllocHandle(Connection* in_connection, SQLSMALLINT in_handleType, SQLHANDLE,
                                                   SQLHANDLE*)
        {
            TraceEntry(in_connection, "SQLAllocHandle");
            if ((SQL_HANDLE_STMT == in_handleType) || (SQL_HANDLE_DESC == in_handleType))
            {
                Refuse(Support::DIAG_08003, "NoEstConn");
            }
            RefuseInternal("AllocNonStmtDescInConn");
        }

        SQLRETURN ConnectionState3::SQLGetFunctions(Connection*, SQLUSMALLINT, SQLUSMALLINT*)
        {
            Refuse(Support::DIAG_FUNC_SQNCE_ERR, "FuncSeqErr");
        }

        // Refused as a missing connection, whereas the attribute functions and SQLGetFunctions of
        // this state report a sequence error; an application can tell the two by their SQLSTATE.
        void ConnectionState3::SQLNativeSqlW(Connection*, void*, SQLINTEGER, void*, SQLINTEGER, SQLINTEGER*)
        {
            Refuse(Support::DIAG_08003, "NoEstConn");
        }

        // Stricter than C2, which does serve attributes: between the steps of a browse-connect
        // neither reading nor setting is possible.
        void ConnectionState3::SQLGetConnectAttr(Connection*, SQLINTEGER, SQLPOINTER, SQLINTEGER, SQLINTEGER*)
        {
            Refuse(Support::DIAG_FUNC_SQNCE_ERR, "FuncSeqErr");
        }

        void ConnectionState3::SQLSetConnectAttr(Connection*, SQLINTEGER, SQLPOINTER, SQLINTEGER)
        {
            Refuse(Support::DIAG_FUNC_SQNCE_ERR, "FuncSeqErr");
        }

        SQLRETURN ConnectionState4::SQLAllocHandle(Connection* in_connection, SQLSMALLINT in_handleType,
                                                   SQLHANDLE in_inputHandle, SQLHANDLE* out_outputHandle)
        {
            SQLRETURN const result =
                ConnectionState::SQLAllocHandle(in_connection, in_handleType, in_inputHandle, out_outputHandle);
            // A statement allocation either succeeds or throws. If the base ever returned a
            // failure code for one, this assertion would show it.
            KD_ASSERT((SQL_SUCCESS == result) || !(SQL_HANDLE_STMT == in_handleType));
            return result;
        }

        // The packet size has to be set before connecting, so C2 lets it through to the base and
        // C4 to C6 refuse it with HY011.
        void ConnectionState4::SQLSetConnectAttr(Connection* in_connection, SQLINTEGER in_attribute,
                                                 SQLPOINTER in_value, SQLINTEGER in_stringLength)
        {
            if (SQL_ATTR_PACKET_SIZE == in_attribute)
            {
                Refuse(Support::DIAG_HY011, "AttrCantBeSetNow");
            }
            ConnectionState::SQLSetConnectAttr(in_connection, in_attribute, in_value, in_stringLength);
        }

        // ---- C5, C6 and the statement part ----

        SQLRETURN ConnectionStateStatement::SQLBrowseConnectW(Connection*, void*, SQLSMALLINT, void*, SQLSMALLINT,
                                                              SQLSMALLINT*)
        {
            Refuse(Support::DIAG_08002, "ConnAlreadyEst");
        }

        SQLRETURN ConnectionStateStatement::SQLConnectW(Connection*, void*, SQLSMALLINT, void*, SQLSMALLINT, void*,
                                                        SQLSMALLINT)
        {
            Refuse(Support::DIAG_08002, "ConnAlreadyEst");
        }

        SQLRETURN ConnectionStateStatement::SQLDriverConnectW(Connection*, SQLHWND, void*, SQLSMALLINT, void*,
                                                              SQLSMALLINT, SQLSMALLINT*, SQLUSMALLINT)
        {
            Refuse(Support::DIAG_08002, "ConnAlreadyEst");
        }

        // The origin handle type is ignored, because without statements there are no cursors to
        // keep alive after the transaction.
        SQLRETURN ConnectionState4::SQLEndTran(Connection* in_connection, SQLSMALLINT, SQLSMALLINT in_completionType)
        {
            // No statement, yet a transaction the application's own BEGIN opened may be open.
            EndTransaction(in_connection, in_completionType);
            return SQL_SUCCESS;
        }

        // Used by C5. Asking to end a transaction is accepted even though none is in progress, but
        // an invalid completion type is still refused.
        SQLRETURN ConnectionStateStatement::SQLEndTran(Connection* in_connection, SQLSMALLINT,
                                                       SQLSMALLINT in_completionType)
        {
            EndTransaction(in_connection, in_completionType);
            return SQL_SUCCESS;
        }

        // Wraps the plain execution in the connection's transaction handling for C5 and C6. The
        // state object was chosen before the call, so a connection that moves from C5 to C6 by
        // beginning a transaction here still finishes in this method.
        SQLRETURN ConnectionStateStatement::SQLExecute(Connection* in_connection, Statement* in_statement)
        {
            // The transaction has to exist before the statement does any work. If it cannot be
            // begun, the statement is not executed and SQL_ERROR is the whole answer.
            if (!in_connection->BeginTransaction(in_statement))
            {
                return SQL_ERROR;
            }
            SQLRETURN const result = ConnectionState::SQLExecute(in_connection, in_statement);
            // Asked after the execution, since the statement itself may have opened or ended a
            // transaction. With SQL_SUCCESS_WITH_INFO and no open transaction the completion runs;
            // with SQL_ERROR, or with a transaction still open, it does not.
            if ((SQL_ERROR != result) && !in_connection->IsTransactionOpen())
            {
                in_connection->CompleteStatementTransactions();
            }
            return result;
        }

        // Follows the same three steps as SQLExecute, with the text handed on unconverted. A
        // change to the transaction handling of one must be made in the other as well.
        SQLRETURN ConnectionStateStatement::SQLExecDirectW(Connection* in_connection, Statement* in_statement,
                                                           void* in_text, SQLINTEGER in_textLength)
        {
            if (!in_connection->BeginTransaction(in_statement))
            {
                return SQL_ERROR;
            }
            SQLRETURN const result =
                ConnectionState::SQLExecDirectW(in_connection, in_statement, in_text, in_textLength);
            // The same test as after SQLExecute: only an execution without error and without an
            // open transaction completes the statement's transactions here.
            if ((SQL_ERROR != result) && !in_connection->IsTransactionOpen())
            {
                in_connection->CompleteStatementTransactions();
            }
            return result;
        }

        // Catalog functions read through the same transaction as ordinary queries, so one is begun
        // first. The statement's own return code is handed back unchanged.
        SQLRETURN ConnectionStateStatement::ExecuteCatalogFunction(Connection* in_connection, Statement* in_statement,
                                                                   CatalogFunctionId in_id,
                                                                   std::vector<Support::Variant> const& in_arguments)
        {
            if (!in_connection->BeginTransaction(in_statement))
            {
                return SQL_ERROR;
            }
            return in_statement->ExecuteCatalogFunction(in_id, in_arguments);
        }

        // The data store connection is told first that the disconnect will take place, then the
        // statements are deleted while it is still connected, and only then is it disconnected.
        // Disconnecting earlier would leave statements on a closed connection.
        SQLRETURN ConnectionState5::SQLDisconnect(Connection* in_connection)
        {
            in_connection->GetDAZConnection()->OnDisconnectGoesAhead();
            in_connection->DeleteAllStatements();
            return DisconnectDataStore(in_connection);
        }

        // Adds only the refusal of the packet size. The isolation level may still be changed in
        // C5, since no transaction is open.
        void ConnectionState5::SQLSetConnectAttr(Connection* in_connection, SQLINTEGER in_attribute,
                                                 SQLPOINTER in_value, SQLINTEGER in_stringLength)
        {
            if (SQL_ATTR_PACKET_SIZE == in_attribute)
            {
                Refuse(Support::DIAG_HY011, "AttrCantBeSetNow");
            }
            ConnectionState::SQLSetConnectAttr(in_connection, in_attribute, in_value, in_stringLength);
        }

        SQLRETURN ConnectionState5::ExecuteCatalogFunction(Connection* in_connection, Statement* in_statement,
                                                           CatalogFunctionId in_id,
                                                           std::vector<Support::Variant> const& in_arguments)
        {
            TraceEntry(in_connection, "ExecuteCatalogFunction");
            return ConnectionStateStatement::ExecuteCatalogFunction(in_connection, in_statement, in_id, in_arguments);
        }

        // Also affects an application that uses autocommit: an open cursor alone puts the
        // connection into C6, so it must be closed before disconnecting.
        SQLRETURN ConnectionState6::SQLDisconnect(Connection*)
        {
            Refuse(Support::DIAG_25000, "InvalidTransState");
        }

        // Ends the transaction for either origin. If the call came for the whole environment and
        // the data source keeps cursors across the end, it begins a new transaction for them.
        SQLRETURN ConnectionState6::SQLEndTran(Connection* in_connection, SQLSMALLINT in_originHandleType,
                                               SQLSMALLINT in_completionType)
        {
            KD_ASSERT((SQL_HANDLE_ENV == in_originHandleType) || (SQL_HANDLE_DBC == in_originHandleType));
            EndTransaction(in_connection, in_completionType);
            // For a single connection the work is done; whatever follows concerns only calls made
            // for the environment.
            if (SQL_HANDLE_ENV != in_originHandleType)
            {
                return SQL_SUCCESS;
            }
            // Commit and rollback have separate information types, so the one matching the
            // completion type is asked for. The value may be missing, which counts as cursors not
            // being preserved.
            AttributeData const* behaviour = in_connection->GetInfo(
                (SQL_ROLLBACK == in_completionType) ? SQL_CURSOR_ROLLBACK_BEHAVIOR : SQL_CURSOR_COMMIT_BEHAVIOR);
            // With statements present and SQL_CB_PRESERVE, cursors stay open past the commit and
            // need a transaction to go on in; with SQL_CB_CLOSE or SQL_CB_DELETE, or without
            // statements, none is begun.
            if (in_connection->HasStatements() && (nullptr != behaviour) &&
                (SQL_CB_PRESERVE == behaviour->GetUInt16Value()))
            {
                // No particular statement asks for this transaction, hence the null argument. A
                // failure here returns SQL_ERROR although the previous transaction has already
                // been ended.
                return in_connection->BeginTransaction(nullptr) ? SQL_SUCCESS : SQL_ERROR;
            }
            return SQL_SUCCESS;
        }

        void ConnectionState6::SQLSetConnectAttr(Connection* in_connection, SQLINTEGER in_attribute,
                                                 SQLPOINTER in_value, SQLINTEGER in_stringLength)
        {
            // Both refusals give HY011 and differ only in the message key. The more specific one
            // must come first: with an open transaction the message names it, while a C6 caused
            // only by an open cursor under autocommit gets the general one.
            if ((SQL_ATTR_TXN_ISOLATION == in_attribute) && in_connection->IsTransactionOpen())
            {
                Refuse(Support::DIAG_HY011, "TransOpenIsolationCantBeSet");
            }
            if ((SQL_ATTR_TXN_ISOLATION == in_attribute) || (SQL_ATTR_PACKET_SIZE == in_attribute))
            {
                Refuse(Support::DIAG_HY011, "AttrCantBeSetNow");
            }
            // Autocommit switched on commits in the base, under the transaction manager's lock.
            ConnectionState::SQLSetConnectAttr(in_connection, in_attribute, in_value, in_stringLength);
        }
    }
}
