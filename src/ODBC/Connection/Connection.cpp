/*
 * Implements the ODBC connection object, which sits between the application's statements and
 * descriptors and one data store connection that it owns and deletes. Statements live in a list
 * under m_statementsLock, which is the outer lock wherever the cursor name lock or the explicit
 * descriptor lock is taken with it. Adding or freeing a statement changes the list first and tells
 * the state manager after that lock is released. Freeing them all, or a descriptor they use, first
 * needs a hold that is refused with a function sequence error while a call is running. Connecting
 * goes through CompleteConnection, and information queries through GetInfo, which asks the data
 * store's properties before the local defaults.
 */
#include "Connection/Connection.h"

#include "Connection/ConnectionState.h"
#include "DAZ/DAZConnProperties.h"
#include "DAZ/DAZDriverProperties.h"
#include "DAZ/DAZEnvProperties.h"
#include "DAZ/IConnection.h"
#include "DAZ/IDriver.h"
#include "DAZ/IEnvironment.h"
#include "Descriptor/AppDescriptor.h"
#include "Descriptor/ImplParamDescriptor.h"
#include "Descriptor/ImplRowDescriptor.h"
#include "Driver/Driver.h"
#include "Driver/HandleFrame.h"
#include "Environment/Environment.h"
#include "Exceptions/ODBCInternalException.h"
#include "Support/DiagState.h"
#include "Support/ILogger.h"
#include "Support/KadroAssert.h"
#include "Support/KadroSettingReader.h"
#include "Support/KadroThrow.h"
#include "Tools/KadroTrace.h"

#include <algorithm>
#include <set>
#include <stdexcept>

namespace Kadro
{
    namespace ODBC
    {
        using Support::AttributeData;
        using Support::CriticalSectionGuard;
        using Support::ErrorException;
        using Support::kadro_wstring;

        // Declared here so that the static below can take its address; the definition is not
        // needed in this translation unit.
        IConnectionAttributes* NewBasicConnectionAttributes(Connection& in_connection,
                                                            EnvironmentAttributes& in_environmentAttributes);

        // The starting value of the seam that the constructor calls through. A replacement affects
        // connections constructed after it is set, since each connection calls the factory once.
        ConnectionAttributesFactory Connection::s_attributesFactory = &NewBasicConnectionAttributes;

        // Takes ownership of in_dazConnection, which must not be null because the initialisers
        // already call it for the message source and the log. The environment is only kept as a
        // parent pointer, and its attributes and ODBC version are read here.
        Connection::Connection(Environment* in_environment, DAZ::IConnection* in_dazConnection,
                               Support::AutoPtr<Support::ICredentials> in_credentials) :
            m_transactionManager(*this),
            m_stateManager(m_transactionManager), m_dazConnection(in_dazConnection),
            m_messageSource(in_dazConnection->GetMessageSource()),
            m_diagManager(*m_messageSource.Get(), kadro_wstring(""), kadro_wstring("")),
            m_parentEnvironment(in_environment), m_log(in_dazConnection->GetLog()), m_defaultQueryTimeout(0),
            m_isInCancelableFunction(false), m_credentials(std::move(in_credentials)),
            m_appCharEncoding(kadro_wstring::s_appCharEncoding), m_delayedAutocommitOff(0),
            m_numChildStatementsInAsync(0), m_numChildStatementsInNeedData(0), m_statementExecutionMode(false),
            m_isCancelPending(false)
        {
            // The destructor does not run for an object whose constructor throws, so a failure in
            // this block has to release the data store connection by hand before it is passed on.
            try
            {
                // The factory receives this connection while its constructor is still running, so
                // m_attributes is empty and the information defaults are not filled in until it
                // has returned.
                m_attributes.reset(s_attributesFactory(*this, *in_environment->GetAttributes()));
                m_diagManager.SetODBCVersion(static_cast<uint32_t>(in_environment->GetODBCVersion()));
                FillInfoDefaults();
                // Read once: every execution and bind asks.
                if (Driver* driver = Driver::FindDriver())
                {
                    // Without a driver object the connection is still usable and m_semantics keeps
                    // its initial value.
                    m_semantics = driver->FindSemantics();
                }
            }
            catch (...)
            {
                // The attributes were built with a reference to this connection, so they go while
                // the data store connection still exists, the same order as in the destructor.
                m_attributes.reset();
                delete m_dazConnection;
                throw;
            }
        }

        // Tears down in dependency order: statements, the data store session, explicit
        // descriptors, attributes, and then the data store connection they may rely on. Exceptions
        // from the first two steps are logged and swallowed, because one leaving a destructor
        // would terminate the process.
        Connection::~Connection()
        {
            try
            {
                DeleteAllStatements();
            }
            catch (...)
            {
                HandleFrame::LogCurrentAndSwallow(m_log, "Connection", "~Connection");
            }
            // A connection that still needs data, as in the middle of a browse sequence, is not
            // connected yet but is disconnected as well.
            if (m_stateManager.GetIsConnected() || m_stateManager.GetNeedsData())
            {
                try
                {
                    m_dazConnection->Disconnect();
                }
                catch (...)
                {
                    HandleFrame::LogCurrentAndSwallow(m_log, "Connection", "~Connection");
                }
            }
            // Descriptor records give their C values back to the data store connection's pool.
            for (AppDescriptor* descriptor : m_explicitAppDescriptors)
            {
                KD_ASSERT(descriptor);
                if (Driver::HasDriver())
                {
                    // The handle is withdrawn before the object is deleted, so a lookup in between
                    // cannot return a descriptor that is already gone.
                    Driver::GetDriverUnchecked()->UnregisterAppDescriptor(descriptor->GetHandle());
                }
                delete descriptor;
            }
            m_explicitAppDescriptors.clear();
            m_attributes.reset();
            delete m_dazConnection;
            m_dazConnection = nullptr;
            for (Statement* statement : m_statements)
            {
                delete statement;
            }
            m_statements.clear();
            // The guard is local to the body, so the task lock is released before the members are
            // destroyed.
            CriticalSectionGuard guard(GetTaskLock());
            SetTask(nullptr);
        }

        // Fills the fallback answers that GetInfo returns for information types none of the three
        // property mappings claims. It needs m_dazConnection, because one of the values depends on
        // a driver property.
        void Connection::FillInfoDefaults()
        {
            int16_t anyOrder = 0;
            DAZ::IDriver* driver = m_dazConnection->GetParentEnvironment()->GetParentDriver();
            AttributeData* property = driver->GetProperty(DAZ::DAZ_DRIVER_PROP_GETDATA_ANY_ORDER);
            // A driver that does not define the property counts as 0, the same as one that does
            // not support any order.
            if (nullptr != property)
            {
                anyOrder = property->GetInt16Value();
            }
            m_infoMap[SQL_FETCH_DIRECTION].reset(AttributeData::MakeNewInt32AttributeData(1));
            m_infoMap[SQL_ODBC_API_CONFORMANCE].reset(AttributeData::MakeNewInt16AttributeData(2));
            m_infoMap[SQL_ODBC_SAG_CLI_CONFORMANCE].reset(AttributeData::MakeNewInt16AttributeData(0));
            m_infoMap[SQL_SCROLL_CONCURRENCY].reset(AttributeData::MakeNewInt32AttributeData(1));
            m_infoMap[SQL_SCROLL_OPTIONS].reset(AttributeData::MakeNewUInt32AttributeData(1));
            m_infoMap[SQL_LOCK_TYPES].reset(AttributeData::MakeNewInt32AttributeData(2));
            m_infoMap[SQL_POS_OPERATIONS].reset(AttributeData::MakeNewInt32AttributeData(0));
            m_infoMap[SQL_POSITIONED_STATEMENTS].reset(AttributeData::MakeNewInt32AttributeData(0));
            // Only a property value of exactly 1 gives 15, which has the four lowest bits set; 0,
            // a missing property or another number gives 4, just one of those bits.
            m_infoMap[SQL_GETDATA_EXTENSIONS].reset(
                AttributeData::MakeNewUInt32AttributeData((1 == anyOrder) ? 15 : 4));
            m_infoMap[SQL_STATIC_SENSITIVITY].reset(AttributeData::MakeNewInt32AttributeData(3));
            m_infoMap[SQL_NEED_LONG_DATA_LEN].reset(AttributeData::MakeNewWStringAttributeData(kadro_wstring("N")));
        }

        // ---- Children ----

        void Connection::AddStatement(Statement* in_statement)
        {
            {
                CriticalSectionGuard guard(m_statementsLock);
                KD_ASSERT(m_statements.end() == std::find(m_statements.begin(), m_statements.end(), in_statement));
                m_statements.push_back(in_statement);
            }
            // Told after the list's lock is released, so the state manager is not entered with
            // that lock held.
            m_stateManager.NotifyStatementAllocated();
        }

        // Removes one statement from the list, frees it and then reports what went. A statement
        // that is not in the list raises an internal error before anything has been changed.
        void Connection::DeleteStatement(Statement* in_statement)
        {
            // Kept in a local because the statement no longer exists by the time the state manager
            // is told.
            bool hadCursor = false;
            {
                CriticalSectionGuard guard(m_statementsLock);
                // Read under the list's lock: SQLEndTran's end closes the statements' cursors under
                // it on another thread, and a cursor counted closed there must not be counted again.
                hadCursor = in_statement->HasCursor();
                auto const found = std::find(m_statements.begin(), m_statements.end(), in_statement);
                if (m_statements.end() == found)
                {
                    KDRAISE(ODBCInternalException, kadro_wstring("InvalidStmt"));
                }
                KD_ASSERT(m_statements.end() == std::find(found + 1, m_statements.end(), in_statement));
                {
                    // The name entry is keyed by the statement's address, so it must go with the
                    // statement. Left behind, it would keep the name taken, and a later statement
                    // allocated at the same address would inherit it.
                    CriticalSectionGuard names(m_cursorNamesLock);
                    m_cursorNames.erase(std::remove_if(m_cursorNames.begin(), m_cursorNames.end(),
                                                       [in_statement](auto const& in_entry)
                                                       { return in_statement == in_entry.first; }),
                                        m_cursorNames.end());
                }
                // Swapping with the last element avoids shifting the rest, at the cost of the
                // list's order: freeing B from A, B, C, D leaves A, D, C. It also works when the
                // statement is already last, as the swap then changes nothing.
                std::iter_swap(found, m_statements.end() - 1);
                delete m_statements.back();
                m_statements.pop_back();
            }
            if (hadCursor)
            {
                m_stateManager.NotifyCursorClosed(1);
            }
            m_stateManager.NotifyStatementFreed(1);
        }

        // Blocks new calls on the statements ahead of a disconnect, or raises a function sequence
        // error if one is running. A second hold is refused too. On success the caller must end
        // with ReleaseStatements, or go on to DeleteAllStatements, which recognises the hold by
        // m_statementsHeld.
        void Connection::HoldStatementsOrRefuse()
        {
            CriticalSectionGuard guard(m_statementsLock);
            // One atomic word decides: nothing is closed, and so nothing reopened, on a refusal.
            if (m_statementsHeld || !m_statementCalls.HoldIfIdle())
            {
                KDRAISE(ErrorException, Support::DIAG_FUNC_SQNCE_ERR, Support::ODBC_ERROR, kadro_wstring("FuncSeqErr"));
            }
            m_statementsHeld = true;
        }

        // Undoes the hold whether it came from HoldStatementsOrRefuse or from DeleteAllStatements,
        // which leaves m_statementsHeld set after closing the calls. Without a hold it does
        // nothing, so it can be called on any path out.
        void Connection::ReleaseStatements()
        {
            CriticalSectionGuard guard(m_statementsLock);
            if (m_statementsHeld)
            {
                m_statementCalls.Reopen();
                m_statementsHeld = false;
            }
        }

        // Frees the whole list in one locked pass and reports the totals once at the end. With
        // three statements of which one has a cursor, the state manager hears one cursor closed
        // and three statements freed.
        void Connection::DeleteAllStatements()
        {
            // Counted during the loop because HasCursor cannot be asked once the statement is
            // deleted.
            uint64_t withCursor = 0;
            uint64_t deleted = 0;
            {
                CriticalSectionGuard guard(m_statementsLock);
                // Held by the disconnect already, or held now unless a call on a statement or one
                // of its descriptors, or a free of one, is under way (HY010, nothing touched).
                // Closed before they go: a call that waits, or begins, finds its handle gone.
                // Nothing is waited for, so no lock a running call needs is held meanwhile.
                if (!m_statementsHeld)
                {
                    if (!m_statementCalls.HoldIfIdle())
                    {
                        KDRAISE(ErrorException, Support::DIAG_FUNC_SQNCE_ERR, Support::ODBC_ERROR,
                                kadro_wstring("FuncSeqErr"));
                    }
                    m_statementsHeld = true;
                }
                m_statementCalls.Close();
                // The driver object may already be gone, for instance late in process shutdown;
                // the statements are then deleted without unregistering their handles.
                Driver* driver = Driver::HasDriver() ? Driver::GetDriverUnchecked() : nullptr;
                for (Statement* statement : m_statements)
                {
                    if (statement->HasCursor())
                    {
                        ++withCursor;
                    }
                    // The handle goes with the statement, so that no lookup finds a deleted one.
                    if (nullptr != driver)
                    {
                        driver->UnregisterStatement(statement->GetHandle());
                    }
                    delete statement;
                    ++deleted;
                }
                m_statements.clear();
                // Names are cleared while the statement list is still locked, in the same lock
                // order as DeleteStatement, so no name outlasts its statement once that lock is
                // free.
                CriticalSectionGuard names(m_cursorNamesLock);
                m_cursorNames.clear();
            }
            m_stateManager.NotifyCursorClosed(withCursor);
            m_stateManager.NotifyStatementFreed(deleted);
        }

        bool Connection::HasStatements() const
        {
            CriticalSectionGuard guard(m_statementsLock);
            return !m_statements.empty();
        }

        // Keeps the list locked for the whole pass, so no statement is freed while its cursor is
        // being closed. HasCursor is asked first because ODBC treats closing a cursor that is not
        // open as an error.
        void Connection::CloseOpenCursors()
        {
            CriticalSectionGuard guard(m_statementsLock);
            for (Statement* statement : m_statements)
            {
                if (statement->HasCursor())
                {
                    statement->SQLCloseCursor();
                }
            }
        }

        // Passes the end of a transaction on to each statement, with the list locked so that none
        // is added or freed halfway through.
        void Connection::EndStatementTransactions(SQLSMALLINT in_completionType, bool in_flag)
        {
            CriticalSectionGuard guard(m_statementsLock);
            for (Statement* statement : m_statements)
            {
                statement->EndTransaction(in_completionType, in_flag);
            }
        }

        void Connection::AddExplicitAppDescriptor(AppDescriptor* in_descriptor)
        {
            CriticalSectionGuard guard(m_explicitAppDescriptorsLock);
            KD_ASSERT(m_explicitAppDescriptors.end() ==
                      std::find(m_explicitAppDescriptors.begin(), m_explicitAppDescriptors.end(), in_descriptor));
            m_explicitAppDescriptors.push_back(in_descriptor);
        }

        // Frees a descriptor the application allocated, in four steps: copy its listeners, hold
        // each listening statement, take the descriptor off the list, delete it. A refusal or an
        // unknown descriptor throws before the deletion, so the descriptor then still exists and
        // the holds taken so far are given back.
        void Connection::DeleteExplicitAppDescriptor(AppDescriptor* in_descriptor)
        {
            // The descriptor tells the statements using it as it goes: under the statement list's
            // lock no statement is freed meanwhile (a free takes no connection lock), so each one it
            // tells is alive. The descriptor list's lock is a leaf: the deletion comes after it.
            CriticalSectionGuard statements(m_statementsLock);
            // A statement using it must have no call under way (nor a pending task), and is held
            // so that none begins until the descriptor is gone; otherwise HY010, nothing touched.
            // Nothing is waited for: a running call may wait for the connection lock.
            struct HeldStatements
            {
                std::vector<Statement*> statements;
                // Gives back the holds on each way out, including a throw halfway through the
                // loop. Being declared after the list's guard, this object is destroyed before it,
                // so the statements are still protected from being freed while they are released.
                ~HeldStatements()
                {
                    for (Statement* statement : statements)
                    {
                        statement->GetHandleUses().Unhold();
                    }
                }
            } held;
            std::set<IDescriptorListener*> listeners;
            KD_ASSERT(in_descriptor->IsExplicit());
            // The cast relies on the assertion above. A false result means the listeners could not
            // be copied, and it is answered like a busy statement instead of being waited for.
            if (!static_cast<ExplicitAppDescriptor*>(in_descriptor)->TryCopyListeners(listeners))
            {
                KDRAISE(ErrorException, Support::DIAG_FUNC_SQNCE_ERR, Support::ODBC_ERROR, kadro_wstring("FuncSeqErr"));
            }
            // Room is reserved up front so that push_back below cannot fail on allocation after a
            // hold was taken, which would leave that statement held for good. Each statement is
            // listed once, so there are never more holds than listeners.
            held.statements.reserve(listeners.size());
            for (Statement* statement : m_statements)
            {
                // Statements that do not use the descriptor are not held, so calls running on them
                // do not block the free.
                if (listeners.end() == listeners.find(statement))
                {
                    continue;
                }
                if (!statement->GetHandleUses().HoldIfIdle())
                {
                    KDRAISE(ErrorException, Support::DIAG_FUNC_SQNCE_ERR, Support::ODBC_ERROR,
                            kadro_wstring("FuncSeqErr"));
                }
                // Recorded before the task check, so that a throw from that check releases this
                // hold as well.
                held.statements.push_back(statement);
                if (statement->IsTaskMarked())
                {
                    KDRAISE(ErrorException, Support::DIAG_FUNC_SQNCE_ERR, Support::ODBC_ERROR,
                            kadro_wstring("FuncSeqErr"));
                }
            }
            {
                CriticalSectionGuard guard(m_explicitAppDescriptorsLock);
                auto const found =
                    std::find(m_explicitAppDescriptors.begin(), m_explicitAppDescriptors.end(), in_descriptor);
                if (m_explicitAppDescriptors.end() == found)
                {
                    KDRAISE(ODBCInternalException, kadro_wstring("InvalidExplAppDesc"));
                }
                KD_ASSERT(m_explicitAppDescriptors.end() ==
                          std::find(found + 1, m_explicitAppDescriptors.end(), in_descriptor));
                std::iter_swap(found, m_explicitAppDescriptors.end() - 1);
                m_explicitAppDescriptors.pop_back();
            }
            // Runs with the holds and the statement list's lock still in force but after the
            // descriptor list's lock is released, since the deletion calls into the statements.
            delete in_descriptor;
        }

        void Connection::NotifyCursorOpened()
        {
            m_stateManager.NotifyCursorOpened();
        }

        void Connection::NotifyCursorClosed()
        {
            m_stateManager.NotifyCursorClosed(1);
        }

        bool Connection::HasOpenCursors() const
        {
            return m_stateManager.HasOpenCursors();
        }

        bool Connection::IsConnected() const
        {
            return m_stateManager.GetIsConnected();
        }

        // ---- Child statement counters ----

        void Connection::OnChildStatementStartAsync()
        {
            CriticalSectionGuard guard(m_childStatementsLock);
            // Tested before the increment, since an unsigned counter at its maximum would wrap to
            // 0 and make a busy connection look idle.
            if (UINT32_MAX == m_numChildStatementsInAsync)
            {
                KDRAISE(std::overflow_error, "Too many async statements.");
            }
            ++m_numChildStatementsInAsync;
        }

        void Connection::OnChildStatementFinishAsync()
        {
            CriticalSectionGuard guard(m_childStatementsLock);
            // Each finish must match an earlier start. Decrementing at 0 would wrap to 4294967295,
            // so the check comes first.
            if (0 == m_numChildStatementsInAsync)
            {
                KD_ABORT("Should not be called when no m_numChildStatementsInAsync is 0.");
            }
            --m_numChildStatementsInAsync;
        }

        // Pairs with OnChildStatementExitingNeedData. The count is separate from the asynchronous
        // one but shares its lock, so a statement can be counted in both.
        void Connection::OnChildStatementEnteringNeedData()
        {
            CriticalSectionGuard guard(m_childStatementsLock);
            if (UINT32_MAX == m_numChildStatementsInNeedData)
            {
                KDRAISE(std::overflow_error, "Too many NEED DATA statements.");
            }
            ++m_numChildStatementsInNeedData;
        }

        void Connection::OnChildStatementExitingNeedData()
        {
            CriticalSectionGuard guard(m_childStatementsLock);
            if (0 == m_numChildStatementsInNeedData)
            {
                KD_ABORT("Should not be called when no m_numChildStatementsInNeedData is 0.");
            }
            --m_numChildStatementsInNeedData;
        }

        // ---- Transactions ----

        bool Connection::BeginTransaction(Statement* in_statement)
        {
            return m_transactionManager.BeginTransaction(in_statement);
        }

        void Connection::CommitAllTransactions(bool in_flag)
        {
            m_transactionManager.CommitAllTransactions(in_flag);
        }

        void Connection::RollbackAllTransactions(bool in_flag)
        {
            m_transactionManager.RollbackAllTransactions(in_flag);
        }

        void Connection::CompleteStatementTransactions()
        {
            m_transactionManager.CompleteStatementTransactions();
        }

        // Changes only the transaction manager's mode and leaves the stored SQL_ATTR_AUTOCOMMIT
        // attribute alone; ApplyDelayedAutocommitSetting is the place that updates both.
        void Connection::SetAutocommitEnabled(bool in_enabled)
        {
            m_transactionManager.SetAutoCommitEnabled(in_enabled);
        }

        bool Connection::IsTransactionOpen() const
        {
            return m_transactionManager.IsTransactionOpen();
        }

        // A data store that does not report the property counts as having no transactions, as does
        // one that reports 0, which ODBC defines as transactions not supported.
        bool Connection::IsTransactionsSupported()
        {
            AttributeData const* capable = GetInfo(SQL_TXN_CAPABLE);
            return (nullptr != capable) && (0 != capable->GetUInt16Value());
        }

        // Remembers a request to switch autocommit off, to be carried out by
        // ApplyDelayedAutocommitSetting. Passing true means that the switch to off is pending, not
        // that autocommit is on; false cancels a pending request.
        void Connection::SetDelayedAutocommitOff(bool in_autocommitSetting)
        {
            // Logging has its own try block so that a failure in it cannot keep the setting below
            // from being stored.
            try
            {
                KD_TRACE(3, "in_autocommitSetting=%s", in_autocommitSetting ? "True" : "False");
                if (HandleFrame::IsLogging(m_log, Support::LOG_DEBUG))
                {
                    m_log->LogDebug("Kadro::ODBC", "Connection", "SetDelayedAutocommitOff", "in_autocommitSetting=%s",
                                    in_autocommitSetting ? "True" : "False");
                }
            }
            catch (...)
            {
                HandleFrame::LogCurrentAndSwallow(m_log, "Connection", "SetDelayedAutocommitOff");
            }
            m_delayedAutocommitOff = in_autocommitSetting ? 1 : 0;
        }

        // Carries out the pending request once GetInfo can tell whether transactions are
        // supported. If they are not, it returns with the request still pending and the attribute
        // unchanged.
        void Connection::ApplyDelayedAutocommitSetting()
        {
            if ((0 == m_delayedAutocommitOff) || !IsTransactionsSupported())
            {
                return;
            }
            m_attributes->SetAttribute(SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF),
                                       SQL_IS_INTEGER);
            // The value is read back from the store and not assumed, so the transaction manager
            // follows what the attribute actually holds. When the store accepted the change this
            // is off, and the comparison yields false.
            AttributeData const* value = m_attributes->GetAttribute(static_cast<int>(SQL_ATTR_AUTOCOMMIT));
            KD_ASSERT(value);
            m_transactionManager.SetAutoCommitEnabled(SQL_AUTOCOMMIT_ON == value->GetUInt32Value());
            // Applied once: a later reconnect must not switch autocommit off again behind the
            // application's back (it may have switched it on since).
            m_delayedAutocommitOff = 0;
        }

        // ---- Information, names, connect completion ----

        void Connection::SetSettings(std::unique_ptr<ConnectionSettingsBase> in_settings)
        {
            // Both pointers may name the same object, for example when the caller wrapped the
            // current settings again. The parameter then gives up its claim, since otherwise its
            // destructor would delete the settings the connection still holds.
            if (in_settings.get() == m_connectionSettings.get())
            {
                in_settings.release();
                return;
            }
            m_connectionSettings = std::move(in_settings);
        }

        // Looks for the information type in the driver, environment and connection properties, in
        // that order, and then in the local map. The first mapping that claims the type decides,
        // even if its property turns out to be null, so a default is not used in its place.
        // Callers must handle null. The returned object remains the property of its holder.
        AttributeData const* Connection::GetInfo(uint16_t in_infoType)
        {
            DAZ::IEnvironment* environment = m_dazConnection->GetParentEnvironment();
            DAZ::DAZDriverPropertyKey driverKey;
            if (DAZ::DAZDriverProperties::GetInstance().MapDriverInfoKeyToDAZDriverPropKey(in_infoType, driverKey))
            {
                return environment->GetParentDriver()->GetProperty(driverKey);
            }
            DAZ::DAZEnvPropertyKey environmentKey;
            if (DAZ::DAZEnvProperties::GetInstance().MapEnvInfoKeyToDAZEnvPropKey(in_infoType, environmentKey))
            {
                return environment->GetProperty(environmentKey);
            }
            DAZ::DAZConnPropertyKey connectionKey;
            if (DAZ::DAZConnProperties::MapConnInfoKeyToDAZConnPropKey(in_infoType, connectionKey))
            {
                return m_dazConnection->GetProperty(connectionKey);
            }
            // Only the map needs this lock, because SetDataSourceName can add or replace an entry
            // in it while another thread is asking.
            CriticalSectionGuard guard(m_infoLock);
            auto const found = m_infoMap.find(in_infoType);
            return (m_infoMap.end() == found) ? nullptr : found->second.get();
        }

        // Names a statement's cursor, keeping names unique within the connection. The name is
        // reserved in m_cursorNames first and stored in the statement second; if the statement
        // refuses it, the reservation is rolled back and the exception passed on.
        void Connection::SetCursorNameForStatement(kadro_wstring const& in_name, Statement* in_statement)
        {
            KD_TRACE(4, "Entering function");
            if (HandleFrame::IsLogging(m_log, Support::LOG_TRACE))
            {
                m_log->LogFunctionEntrance("Kadro::ODBC", "Connection", "SetCursorNameForStatement");
            }
            AttributeData const* maximum = GetInfo(SQL_MAX_CURSOR_NAME_LEN);
            if (nullptr != maximum)
            {
                uint16_t const maxLength = maximum->GetUInt16Value();
                // A missing or zero maximum means no limit is applied. With a maximum of 18, a
                // name of 18 is accepted and one of 19 is refused.
                if ((0 != maxLength) && (maxLength < in_name.GetLength()))
                {
                    KDRAISE(ErrorException, Support::DIAG_INVALID_CURSOR_NAME, ODBC_ERROR,
                            kadro_wstring("CursorNameTooLong"), -1, -1);
                }
            }
            // Called under the statement's lock: the names' own lock (a leaf), never the statement
            // list's. The name is the statement's in the list before the statement stores it (or
            // refuses it), so two statements naming themselves alike at once never both get it.
            std::pair<Statement const*, kadro_wstring> before(nullptr, kadro_wstring());
            {
                CriticalSectionGuard guard(m_cursorNamesLock);
                auto mine = m_cursorNames.end();
                // The scan does not stop at the statement's own entry, since a clash may come
                // later. With A named C1 and B named C2, renaming A to C2 passes A's entry and
                // throws at B's, leaving the list as it was. Giving A the name C1 again is not a
                // duplicate, because its own entry is matched first.
                for (auto entry = m_cursorNames.begin(); entry != m_cursorNames.end(); ++entry)
                {
                    if (in_statement == entry->first)
                    {
                        mine = entry;
                    }
                    else if (entry->second == in_name)
                    {
                        KDRAISE(ErrorException, Support::DIAG_DUPLICATE_CURSOR_NAME, ODBC_ERROR,
                                kadro_wstring("DuplicateCursorName"), -1, -1);
                    }
                }
                if (m_cursorNames.end() == mine)
                {
                    m_cursorNames.emplace_back(in_statement, in_name);
                }
                else
                {
                    // The old entry is copied before it is overwritten, so the rollback can
                    // restore it. A null statement pointer in the copy means that there was no
                    // entry before.
                    before = *mine;
                    mine->second = in_name;
                }
            }
            try
            {
                in_statement->SetCursorName(in_name);
            }
            catch (...)
            {
                // Refused by the statement: the list holds what the statement holds.
                CriticalSectionGuard guard(m_cursorNamesLock);
                // Searched again by statement, because the lock was released in between and other
                // threads may have added or removed entries, which makes the earlier iterator
                // unusable.
                for (auto entry = m_cursorNames.begin(); entry != m_cursorNames.end(); ++entry)
                {
                    if (in_statement == entry->first)
                    {
                        if (nullptr == before.first)
                        {
                            m_cursorNames.erase(entry);
                        }
                        else
                        {
                            entry->second = before.second;
                        }
                        break;
                    }
                }
                throw;
            }
        }

        // The last step of a connect: publishes the connection string, opens the data store
        // session, then takes over its locale and default query timeout. An exception from the
        // session is passed on after the string has been replaced, so the property does not keep
        // the string of a connect that failed.
        void Connection::CompleteConnection(kadro_wstring const& in_resultConnectionString,
                                            DAZ::ConnectionSettingsRequest const& in_request,
                                            Support::ConnSettingMap const& in_userInputSettings)
        {
            m_dazConnection->SetProperty(DAZ::DAZ_CONN_CONNECTION_STRING,
                                         AttributeData::MakeNewWStringAttributeData(in_resultConnectionString));
            try
            {
                m_dazConnection->Connect(in_request);
            }
            catch (...)
            {
                m_dazConnection->SetProperty(DAZ::DAZ_CONN_CONNECTION_STRING,
                                             AttributeData::MakeNewWStringAttributeData(kadro_wstring("")));
                throw;
            }
            m_diagManager.SetLocale(m_dazConnection->GetLocale());
            auto const& behaviours = m_dazConnection->GetDefaultConnStrBehaviour();
            // The data store names the setting that carries the timeout, and the value comes from
            // the user's input under that name. If either lookup finds nothing,
            // m_defaultQueryTimeout is left as it is; it starts at 0.
            auto const behaviour = behaviours.find(DAZ::DEFAULT_CONN_STR_QUERY_TIMEOUT);
            if (behaviours.end() != behaviour)
            {
                auto const setting = in_userInputSettings.find(behaviour->second);
                if (in_userInputSettings.end() != setting)
                {
                    m_defaultQueryTimeout = setting->second.GetUIntNativeValue();
                }
            }
        }

        // Caches the data source name for GetInfo. With in_connected false it only fills an empty
        // entry, so a name already recorded is kept.
        void Connection::SetDataSourceName(bool in_connected)
        {
            // Asked for before the lock is taken, so the data store is not called while m_infoLock
            // is held.
            kadro_wstring const name = m_dazConnection->GetDataSourceName();
            CriticalSectionGuard guard(m_infoLock);
            std::unique_ptr<AttributeData>& entry = m_infoMap[SQL_DATA_SOURCE_NAME];
            // A successful connect refreshes the name, so a reconnect to another data source
            // reports that one.
            if (in_connected || !entry)
            {
                entry.reset(AttributeData::MakeNewWStringAttributeData(name));
            }
        }

        // Prefers the locale of the data store connection and falls back to the driver's
        // configured one when that is empty. The diagnostics get the result, replacing the locale
        // CompleteConnection may have passed them without this fallback.
        void Connection::SetConnectionLocale()
        {
            m_locale = m_dazConnection->GetLocale();
            if (m_locale.empty())
            {
                m_locale = Support::KadroSettingReader::GetDriverLocale();
            }
            m_diagManager.SetLocale(m_locale);
        }

        // Switches asynchronous execution on or off for the connection and for the statements it
        // already has. The list stays locked throughout, so none of them is freed while its
        // attribute is being set.
        void Connection::SetStatementExecutionMode(bool in_enabled)
        {
            m_statementExecutionMode = in_enabled;
            CriticalSectionGuard guard(m_statementsLock);
            for (Statement* statement : m_statements)
            {
                // A statement already in the mode is left alone: its frame would wait for a call of
                // its own under way, which may wait for the session this thread's open result holds.
                if (statement->IsAsyncMarked() == in_enabled)
                {
                    continue;
                }
                // ODBC passes integer attributes inside the pointer argument, so 1 or 0 is widened
                // to pointer size before the cast and is not an address.
                statement->SQLSetStmtAttrW(SQL_ATTR_ASYNC_ENABLE,
                                           reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(in_enabled ? 1 : 0)), 0);
            }
        }
    }
}
