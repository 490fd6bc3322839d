// The statement handle: construction with its four implicit descriptors, the state, the explicit
// descriptors bound to it, the cursor name and the cancel protocol.

#include "Statement/Statement.h"

#include "Attributes/AttributeNumber.h"

#include "Attributes/ConnectionAttributes.h"
#include "Attributes/StatementAttributes.h"
#include "Catalog/CatalogFunctionUtilities.h"
#include "Connection/Connection.h"
#include "DAZ/DAZException.h"
#include "DAZ/DAZPropertyUtilities.h"
#include "DAZ/DAZStmtPropertyKey.h"
#include "DAZ/IConnection.h"
#include "DAZ/IDataEngine.h"
#include "DAZ/IStatement.h"
#include "DAZ/ODBCSemantics.h"
#include "Descriptor/AppDescriptor.h"
#include "Descriptor/DataStoreDescFields.h"
#include "Descriptor/ImplParamDescriptor.h"
#include "Descriptor/ImplRowDescriptor.h"
#include "Driver/Driver.h"
#include "Driver/HandleFrame.h"
#include "Exceptions/ODBCInternalException.h"
#include "QueryExecution/ForwardOnlyCursor.h"
#include "Statement/StatementState.h"
#include "Statement/States/StatementStateRunner.h"
#include "Support/AttributeData.h"
#include "Support/DiagState.h"
#include "Support/ErrorException.h"
#include "Support/ILogger.h"
#include "Support/KadroThrow.h"
#include "Support/TypedDataWrapper/SqlCData.h"
#include "Support/TypedDataWrapper/SqlCTypeMetadata.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"
#include "Tools/KadroTrace.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <thread>

namespace Kadro
{
    namespace ODBC
    {
        using Support::CriticalSectionGuard;
        using Support::ErrorException;
        using Support::kadro_wstring;

        namespace
        {
            /// How often a call waiting for the connection lock looks whether it was cancelled.
            constexpr uint32_t CONNECTION_WAIT_SLICE_MS = 20;

            // Both tables take signed keys because some ODBC attribute numbers are negative, such
            // as -1 and -2 below. The values are string literals, so a name handed out by the
            // lookups stays valid for the life of the process and must not be freed.
            typedef std::map<int32_t, char const*> StmtAttrStrings;
            typedef std::map<int32_t, char const*> ColAttrStrings;

            // Read only by GetStmtAttrName: 10011 gives "SQL_ATTR_APP_PARAM_DESC", and a number
            // without an entry, such as 8, gives a null pointer. The map sorts by key, so the
            // order of the entries has no meaning, and a number listed twice would keep only one
            // of its names.
            StmtAttrStrings const s_stmtAttrStrings = {
                {10011, "SQL_ATTR_APP_PARAM_DESC"},
                {10010, "SQL_ATTR_APP_ROW_DESC"},
                {4, "SQL_ATTR_ASYNC_ENABLE"},
                {7, "SQL_ATTR_CONCURRENCY"},
                {-1, "SQL_ATTR_CURSOR_SCROLLABLE"},
                {-2, "SQL_ATTR_CURSOR_SENSITIVITY"},
                {6, "SQL_ATTR_CURSOR_TYPE"},
                {15, "SQL_ATTR_ENABLE_AUTO_IPD"},
                {10013, "SQL_ATTR_IMP_PARAM_DESC"},
                {10012, "SQL_ATTR_IMP_ROW_DESC"},
                {3, "SQL_ATTR_MAX_LENGTH"},
                {1, "SQL_ATTR_MAX_ROWS"},
                {10014, "SQL_ATTR_METADATA_ID"},
                {2, "SQL_ATTR_NOSCAN"},
                {17, "SQL_ATTR_PARAM_BIND_OFFSET_PTR"},
                {18, "SQL_ATTR_PARAM_BIND_TYPE"},
                {19, "SQL_ATTR_PARAM_OPERATION_PTR"},
                {20, "SQL_ATTR_PARAM_STATUS_PTR"},
                {21, "SQL_ATTR_PARAMS_PROCESSED_PTR"},
                {22, "SQL_ATTR_PARAMSET_SIZE"},
                {27, "SQL_ATTR_ROW_ARRAY_SIZE"},
                {23, "SQL_ATTR_ROW_BIND_OFFSET_PTR"},
                {5, "SQL_ATTR_ROW_BIND_TYPE"},
                {24, "SQL_ATTR_ROW_OPERATION_PTR"},
                {25, "SQL_ATTR_ROW_STATUS_PTR"},
                {26, "SQL_ATTR_ROWS_FETCHED_PTR"},
                {0, "SQL_ATTR_QUERY_TIMEOUT"},
                {11, "SQL_ATTR_RETRIEVE_DATA"},
                {14, "SQL_ATTR_ROW_NUMBER"},
                {12, "SQL_ATTR_USE_BOOKMARKS"},
                {9, "SQL_ROWSET_SIZE"},
            };

            // Holds older SQL_COLUMN_ identifiers beside SQL_DESC_ ones of similar meaning. ODBC
            // gives SQL_COLUMN_PRECISION and SQL_DESC_PRECISION different numbers, and likewise
            // the scale and length pairs, so each needs an entry of its own and is named as the
            // caller passed it.
            ColAttrStrings const s_colAttrStrings = {
                {SQL_DESC_DATA_PTR, "SQL_DESC_DATA_PTR"},
                {SQL_DESC_INDICATOR_PTR, "SQL_DESC_INDICATOR_PTR"},
                {SQL_DESC_OCTET_LENGTH_PTR, "SQL_DESC_OCTET_LENGTH_PTR"},
                {SQL_DESC_ARRAY_STATUS_PTR, "SQL_DESC_ARRAY_STATUS_PTR"},
                {SQL_DESC_BIND_OFFSET_PTR, "SQL_DESC_BIND_OFFSET_PTR"},
                {SQL_DESC_ROWS_PROCESSED_PTR, "SQL_DESC_ROWS_PROCESSED_PTR"},
                {SQL_DESC_BASE_COLUMN_NAME, "SQL_DESC_BASE_COLUMN_NAME"},
                {SQL_DESC_BASE_TABLE_NAME, "SQL_DESC_BASE_TABLE_NAME"},
                {SQL_DESC_CATALOG_NAME, "SQL_DESC_CATALOG_NAME"},
                {SQL_DESC_LABEL, "SQL_DESC_LABEL"},
                {SQL_DESC_LITERAL_PREFIX, "SQL_DESC_LITERAL_PREFIX"},
                {SQL_DESC_LITERAL_SUFFIX, "SQL_DESC_LITERAL_SUFFIX"},
                {SQL_DESC_LOCAL_TYPE_NAME, "SQL_DESC_LOCAL_TYPE_NAME"},
                {SQL_DESC_NAME, "SQL_DESC_NAME"},
                {SQL_DESC_SCHEMA_NAME, "SQL_DESC_SCHEMA_NAME"},
                {SQL_DESC_TABLE_NAME, "SQL_DESC_TABLE_NAME"},
                {SQL_DESC_TYPE_NAME, "SQL_DESC_TYPE_NAME"},
                {SQL_DESC_ALLOC_TYPE, "SQL_DESC_ALLOC_TYPE"},
                {SQL_DESC_CONCISE_TYPE, "SQL_DESC_CONCISE_TYPE"},
                {SQL_DESC_DATETIME_INTERVAL_CODE, "SQL_DESC_DATETIME_INTERVAL_CODE"},
                {SQL_DESC_FIXED_PREC_SCALE, "SQL_DESC_FIXED_PREC_SCALE"},
                {SQL_DESC_NULLABLE, "SQL_DESC_NULLABLE"},
                {SQL_DESC_PARAMETER_TYPE, "SQL_DESC_PARAMETER_TYPE"},
                {SQL_DESC_PRECISION, "SQL_DESC_PRECISION"},
                {SQL_DESC_ROWVER, "SQL_DESC_ROWVER"},
                {SQL_DESC_SCALE, "SQL_DESC_SCALE"},
                {SQL_DESC_SEARCHABLE, "SQL_DESC_SEARCHABLE"},
                {SQL_DESC_TYPE, "SQL_DESC_TYPE"},
                {SQL_DESC_UNNAMED, "SQL_DESC_UNNAMED"},
                {SQL_DESC_UNSIGNED, "SQL_DESC_UNSIGNED"},
                {SQL_DESC_UPDATABLE, "SQL_DESC_UPDATABLE"},
                {SQL_DESC_COUNT, "SQL_DESC_COUNT"},
                {SQL_COLUMN_SCALE, "SQL_COLUMN_SCALE"},
                {SQL_DESC_AUTO_UNIQUE_VALUE, "SQL_DESC_AUTO_UNIQUE_VALUE"},
                {SQL_DESC_CASE_SENSITIVE, "SQL_DESC_CASE_SENSITIVE"},
                {SQL_DESC_DATETIME_INTERVAL_PRECISION, "SQL_DESC_DATETIME_INTERVAL_PRECISION"},
                {SQL_DESC_NUM_PREC_RADIX, "SQL_DESC_NUM_PREC_RADIX"},
                {SQL_COLUMN_PRECISION, "SQL_COLUMN_PRECISION"},
                {SQL_DESC_DISPLAY_SIZE, "SQL_DESC_DISPLAY_SIZE"},
                {SQL_DESC_OCTET_LENGTH, "SQL_DESC_OCTET_LENGTH"},
                {SQL_COLUMN_LENGTH, "SQL_COLUMN_LENGTH"},
                {SQL_DESC_BIND_TYPE, "SQL_DESC_BIND_TYPE"},
                {SQL_DESC_LENGTH, "SQL_DESC_LENGTH"},
                {SQL_DESC_ARRAY_SIZE, "SQL_DESC_ARRAY_SIZE"},
                {DESC_DATA_SOURCE_TYPE, "SQL_DESC_DATA_SOURCE_TYPE"},
            };

            // The result is a raw pointer from new that the caller must own; the constructor puts
            // it straight into m_state.
            StatementState* MakeRunnerState(Statement* in_statement)
            {
                return new StatementStateRunner(in_statement);
            }

            /// The catalog checks' view of a statement: its connection's SQLGetInfo answers, its
            /// attribute store, its data store connection and the driver's ODBC semantics.
            class StatementCatalogContext : public ICatalogContext
            {
            public:
                // Keeps only a reference. That holds because the statement itself owns this object
                // through m_catalogContext, so the context is gone when its statement is.
                explicit StatementCatalogContext(Statement& in_statement) : m_statement(in_statement) {}

                // An info type without a value, one whose value is not a wide string and one whose
                // string pointer is null all give a default-constructed string, so callers cannot
                // tell these cases apart.
                kadro_wstring GetInfoString(uint16_t in_infoType) override
                {
                    Support::AttributeData const* value = m_statement.GetParentConnection()->GetInfo(in_infoType);
                    if ((nullptr == value) || (Support::ATTR_WSTRING != value->GetType()) ||
                        (nullptr == value->GetWStringValue()))
                    {
                        return kadro_wstring();
                    }
                    return *value->GetWStringValue();
                }

                // Widens whichever integer type the connection stores to 32 unsigned bits. An
                // absent value and a value of another type both give 0, the same answer as a
                // stored zero.
                uint32_t GetInfoInteger(uint16_t in_infoType) override
                {
                    Support::AttributeData const* value = m_statement.GetParentConnection()->GetInfo(in_infoType);
                    if (nullptr == value)
                    {
                        return 0;
                    }
                    switch (value->GetType())
                    {
                    case Support::ATTR_INT16:
                        // The cast goes through uint16_t so that a signed 16-bit value is not
                        // sign-extended: a stored -1 comes out as 65535, not 4294967295. Bit masks
                        // kept in a signed field therefore never gain upper bits.
                        return static_cast<uint16_t>(value->GetInt16Value());
                    case Support::ATTR_UINT16:
                        return value->GetUInt16Value();
                    case Support::ATTR_INT32:
                        return static_cast<uint32_t>(value->GetInt32Value());
                    case Support::ATTR_UINT32:
                        return value->GetUInt32Value();
                    default:
                        return 0;
                    }
                }

                bool HasSchemaSupport() override
                {
                    return DAZ::DAZPropertyUtilities::HasSchemaSupport(
                        m_statement.GetParentConnection()->GetDAZConnection());
                }

                // The store is null when the constructor found no full ConnectionAttributes on the
                // connection and so built no StatementAttributes. Every attribute then reads as 0
                // here.
                uint64_t GetStatementAttribute(int32_t in_attribute) override
                {
                    StatementAttributes* attributes = m_statement.GetAttributes();
                    if (nullptr == attributes)
                    {
                        return 0;
                    }
                    return AttributeNumber(attributes->GetAttribute(in_attribute));
                }

                kadro_wstring GetSemanticsFilterForNullCatalog(DAZ::DAZMetadataTableID in_table) override
                {
                    return m_statement.GetParentConnection()->GetSemantics().GetFilterForNullCatalog(
                        in_table, m_statement.GetDAZStatement());
                }

            private:
                Statement& m_statement;
            };

            // Writes the handle's numeric value in base ten, so a handle of 0x1000 becomes "4096".
            // The constructor uses it to build the default cursor name.
            kadro_wstring DecimalText(void* in_handle)
            {
                return kadro_wstring(std::to_string(reinterpret_cast<uintptr_t>(in_handle)));
            }

            // The constructor calls this before it registers each descriptor with the driver, so a
            // descriptor that can be found by its handle already has its call group, locale and
            // ODBC version. The last two are copied from the statement's diagnostics, which must
            // have been set first.
            template <class TDescriptor>
            void SetUpDescriptor(TDescriptor& io_descriptor, DiagManager& in_statementDiagnostics)
            {
                // Its calls count as calls on the statement's connection, as the statement's do.
                io_descriptor.GetHandleUses().JoinGroup(io_descriptor.GetParentConnection()->GetStatementCalls());
                io_descriptor.GetDiagManager().SetLocale(in_statementDiagnostics.GetLocale());
                io_descriptor.GetDiagManager().SetODBCVersion(in_statementDiagnostics.GetODBCVersion());
            }
        }

        // The constructor creates its first state through this pointer, so assigning another
        // function affects only statements constructed afterwards. The function must return a heap
        // object, since m_state takes ownership of it.
        StatementState* (*Statement::s_makeInitialState)(Statement*) = &MakeRunnerState;

        // Created on first use and then kept until the statement goes, so the reference stays
        // valid between calls. No lock is taken here, so two first calls must not run at the same
        // time.
        ICatalogContext& Statement::GetCatalogContext()
        {
            if (!m_catalogContext)
            {
                m_catalogContext.reset(new StatementCatalogContext(*this));
            }
            return *m_catalogContext;
        }

        // Asks the connection each time instead of using the version that the constructor copied
        // into the statement's own diagnostics.
        uint32_t Statement::GetApplicationODBCVersion() const
        {
            return m_connection->GetDiagManager().GetODBCVersion();
        }

        // A null pointer means that the number has no entry, so callers must test the result
        // before they print it.
        char const* Statement::GetStmtAttrName(int in_attribute)
        {
            StmtAttrStrings::const_iterator const found = s_stmtAttrStrings.find(in_attribute);
            return (s_stmtAttrStrings.end() == found) ? nullptr : found->second;
        }

        // Works as GetStmtAttrName does, but on the column field table; an unknown field also
        // gives a null pointer.
        char const* Statement::GetColAttrName(int in_field)
        {
            ColAttrStrings::const_iterator const found = s_colAttrStrings.find(in_field);
            return (s_colAttrStrings.end() == found) ? nullptr : found->second;
        }

        // The diagnostics manager is built from *m_messageSource, so the message source member has
        // to be initialised before it. The connection's log serves only until the data store
        // statement exists and supplies its own.
        Statement::Statement(void* in_handle, Connection* in_connection) :
            m_handle(in_handle), m_connection(in_connection),
            m_messageSource(in_connection->GetDAZConnection()->GetMessageSource()),
            m_diagManager(*m_messageSource.Get(), kadro_wstring(""), kadro_wstring("")),
            m_log(in_connection->GetDAZConnection()->GetLog()), m_currentARD(nullptr), m_currentAPD(nullptr),
            m_cancelRequested(false), m_inCancelableFunction(false), m_cancelFindsFunctionRunning(false),
            m_preparedBySQLPrepare(false), m_queryManager(nullptr), m_queryManagerDeleter(nullptr)
        {
            Driver* driver = Driver::GetDriverUnchecked();
            // The destructor does not run for an object whose constructor throws. The members
            // clean up after themselves, but the driver's handle tables would keep pointers to
            // deleted descriptors, so the handles registered so far are noted here for the catch
            // block. There are two lists because the two kinds are unregistered by different
            // calls.
            std::vector<void*> registeredImpl;
            std::vector<void*> registeredApp;
            GetHandleUses().JoinGroup(in_connection->GetStatementCalls());
            try
            {
                // The locale and the ODBC version have to be in place before the descriptors are
                // built, because SetUpDescriptor copies both from this manager.
                m_diagManager.SetLocale(in_connection->GetDiagManager().GetLocale());
                m_diagManager.SetODBCVersion(in_connection->GetDiagManager().GetODBCVersion());
                m_dazStatement.Attach(in_connection->GetDAZConnection()->CreateStatement());
                if (m_dazStatement.IsNull())
                {
                    KDRAISE(ODBCInternalException, kadro_wstring("InvalidStmtHandle"));
                }
                // From here on the statement logs where its data store statement logs. The switch
                // comes before the descriptors are created because each of them is given m_log.
                m_log = m_dazStatement->GetLog();
                m_dazStatement->RegisterWarningListener(&m_diagManager);
                // A handle whose value is 4096 gets the cursor name "SQL_CUR4096". The name is
                // assigned directly because SetCursorName refuses this prefix with 34000, which
                // also keeps an application from choosing a name that another statement was given
                // by default.
                m_cursorName = kadro_wstring("SQL_CUR") + DecimalText(m_handle);
                m_dazStatement->NotifyCursorNameChange(m_cursorName);
                // The statement attributes build on the connection's full attribute store; the
                // stand-in store that keeps only what the application sets has none to offer.
                if (nullptr != dynamic_cast<ConnectionAttributes*>(in_connection->GetAttributes()))
                {
                    m_attributes.reset(new StatementAttributes(*this));
                }
                // The state must exist before the statement can be used: TransitionState,
                // HasCursor and SQLCancel all dereference m_state without a null test.
                m_state.reset(s_makeInitialState(this));

                Support::IMessageSource& source = *m_messageSource.Get();
                // The statement's own value was drawn first; its descriptors' values follow.
                void* handle = driver->GenerateDescriptorHandle();
                m_ipd.reset(new ImplParamDescriptor(handle, source, m_log, *this));
                SetUpDescriptor(*m_ipd, m_diagManager);
                driver->RegisterImplDescriptor(handle, m_ipd.get());
                // Noted only after the registration has returned, so the catch block unregisters
                // exactly those handles that made it into the driver's table. The three blocks
                // below keep the same order: create, set up, register, note.
                registeredImpl.push_back(handle);

                handle = driver->GenerateDescriptorHandle();
                m_ird.reset(new ImplRowDescriptor(handle, source, m_log, this));
                SetUpDescriptor(*m_ird, m_diagManager);
                driver->RegisterImplDescriptor(handle, m_ird.get());
                registeredImpl.push_back(handle);

                handle = driver->GenerateDescriptorHandle();
                // The APD and the ARD are the same class; the boolean tells them apart, false here
                // for the parameter side and true below for the row side.
                m_implicitAPD.reset(new ImplicitAppDescriptor(handle, source, m_log, false, this));
                SetUpDescriptor(*m_implicitAPD, m_diagManager);
                driver->RegisterAppDescriptor(handle, m_implicitAPD.get());
                registeredApp.push_back(handle);

                handle = driver->GenerateDescriptorHandle();
                m_implicitARD.reset(new ImplicitAppDescriptor(handle, source, m_log, true, this));
                SetUpDescriptor(*m_implicitARD, m_diagManager);
                driver->RegisterAppDescriptor(handle, m_implicitARD.get());
                registeredApp.push_back(handle);

                // Both roles start on the implicit descriptors. The application may put an
                // explicit one in their place later, and DropDescriptor falls back on these two,
                // which therefore live as long as the statement.
                m_currentAPD = m_implicitAPD.get();
                m_currentARD = m_implicitARD.get();
            }
            catch (...)
            {
                HandleFrame::LogCurrentAndSwallow(m_log, "Statement", "Statement");
                KD_TRACE(1, "Rethrowing current exception");
                // Must happen before the exception leaves: once it does, the unique owners delete
                // the descriptors, and a lookup by handle in between would reach freed memory.
                for (void* handle : registeredImpl)
                {
                    driver->UnregisterImplDescriptor(handle);
                }
                for (void* handle : registeredApp)
                {
                    driver->UnregisterAppDescriptor(handle);
                }
                throw;
            }
        }

        // Created when first asked for, so a statement that never needs it does not pay for it.
        // The same object is returned from then on.
        KeptGetData& Statement::GetKeptGetData()
        {
            if (!m_keptGetData)
            {
                m_keptGetData.reset(new KeptGetData());
            }
            return *m_keptGetData;
        }

        // Tears down from the outside in: first whatever lets other objects reach this statement,
        // then the handles in the driver's tables, and last the owned objects, users before the
        // things they use. Moving a step can leave another object with a pointer to something
        // already deleted.
        Statement::~Statement()
        {
            // Another thread's connection attribute set may be telling the statement's store: it
            // leaves the list first, so no set reaches what is torn down below.
            if (m_attributes)
            {
                m_attributes->LeaveConnection();
            }
            {
                CriticalSectionGuard guard(GetTaskLock());
                SetTask(nullptr);
            }
            // The state is destroyed below without a call to TransitionState, which would normally
            // report the change. The connection was told when the statement began to need data, so
            // it has to be told here that this has ended.
            if ((nullptr != m_state) && m_state->IsNeedDataState())
            {
                m_connection->OnChildStatementExitingNeedData();
            }
            // An explicit descriptor is not owned by the statement and may live on after it. It
            // must forget this listener now, or freeing it later would call into a deleted
            // statement.
            if ((nullptr != m_currentAPD) && m_currentAPD->IsExplicit())
            {
                m_currentAPD->UnregisterListener(this);
            }
            if ((nullptr != m_currentARD) && m_currentARD->IsExplicit())
            {
                m_currentARD->UnregisterListener(this);
            }
            // Without a driver there are no handle tables left to clean. Otherwise the handles go
            // while the descriptors still exist, because each handle is read from its descriptor.
            if (Driver::HasDriver())
            {
                Driver* driver = Driver::GetDriverUnchecked();
                if (m_ipd)
                {
                    driver->UnregisterImplDescriptor(m_ipd->GetHandle());
                }
                if (m_ird)
                {
                    driver->UnregisterImplDescriptor(m_ird->GetHandle());
                }
                if (m_implicitAPD)
                {
                    driver->UnregisterAppDescriptor(m_implicitAPD->GetHandle());
                }
                if (m_implicitARD)
                {
                    driver->UnregisterAppDescriptor(m_implicitARD->GetHandle());
                }
            }
            // The manager is destroyed by the deleter that came with it, and before the data
            // engine, descriptors and data store statement are released. ReplaceQueryManager is
            // not used here: its reset of the IRD would be pointless for a descriptor about to be
            // deleted.
            if ((nullptr != m_queryManager) && (nullptr != m_queryManagerDeleter))
            {
                m_queryManagerDeleter(m_queryManager);
            }
            m_queryManager = nullptr;
            ::operator delete(m_spareManager);
            m_dataEngine.Attach(nullptr);
            m_implicitARD.reset();
            m_implicitAPD.reset();
            m_ird.reset();
            m_ipd.reset();
            m_attributes.reset();
            m_dazStatement.Attach(nullptr);
            m_state.reset();
        }

        // Pairs with OnTaskFinished, which undoes both steps in reverse order. Each successful
        // TryAdd needs exactly one Release, or the count on the connection's statement calls would
        // never come back down.
        void Statement::OnTaskStarted()
        {
            // The task counts as a call on the connection's statements until its result is taken,
            // so a disconnect meanwhile answers HY010 and never deletes the statement under it.
            // The call that posts it is counted there already, so the group is neither held nor
            // closed and this never waits.
            HandleUses& calls = m_connection->GetStatementCalls();
            if (!calls.TryAdd())
            {
                KDRAISE(ErrorException, Support::DIAG_FUNC_SQNCE_ERR, Support::ODBC_ERROR, kadro_wstring("FuncSeqErr"));
            }
            // If the connection refuses, the count just taken is given back here and the exception
            // goes on to the caller. Without this, a disconnect would go on seeing a task that was
            // never started.
            try
            {
                m_connection->OnChildStatementStartAsync();
            }
            catch (...)
            {
                calls.Release();
                throw;
            }
        }

        void Statement::OnTaskFinished()
        {
            m_connection->OnChildStatementFinishAsync();
            // Last: the task's run has ended (or it never reached the pool), so a disconnect that
            // goes ahead once this count is given back finds no task touching the statement.
            m_connection->GetStatementCalls().Release();
        }

        // Reads the flag under the task lock because SetAsyncEnabled writes it under the same
        // lock, possibly from another thread.
        bool Statement::GetExecutionMode() const
        {
            CriticalSectionGuard guard(GetTaskLock());
            return IsAsyncEnabled();
        }

        // Takes ownership of in_next. A null pointer means that the state stays as it is, and
        // passing the current state is allowed and deletes nothing. The connection hears only
        // about changes: going from one state with an open cursor to another with one sends no
        // notice.
        void Statement::TransitionState(StatementState* in_next)
        {
            if (nullptr == in_next)
            {
                return;
            }
            bool cursorBefore = false;
            bool cursorAfter = false;
            bool needDataBefore = false;
            bool needDataAfter = false;
            {
                // SQLCancel and HasCursor use m_state under this lock, so the old state may be
                // deleted only while it is held. All four answers are read before the reset, since
                // the old state cannot be asked afterwards. SQLCancel calls this method with the
                // lock already held, so the lock must allow the same thread to enter twice.
                CriticalSectionGuard guard(m_cancelLock);
                cursorBefore = m_state->HasCursor();
                needDataBefore = m_state->IsNeedDataState();
                cursorAfter = in_next->HasCursor();
                needDataAfter = in_next->IsNeedDataState();
                if (in_next != m_state.get())
                {
                    m_state.reset(in_next);
                }
            }
            // The connection is called after the inner guard has been left, so for an ordinary
            // caller its work does not hold up a cancel.
            if (cursorBefore && !cursorAfter)
            {
                m_connection->NotifyCursorClosed();
            }
            else if (!cursorBefore && cursorAfter)
            {
                m_connection->NotifyCursorOpened();
            }
            // Checked apart from the cursor change because one transition can alter both: leaving
            // a state that needs data for one with a cursor sends NotifyCursorOpened and then
            // OnChildStatementExitingNeedData.
            if (!needDataBefore && needDataAfter)
            {
                m_connection->OnChildStatementEnteringNeedData();
            }
            else if (needDataBefore && !needDataAfter)
            {
                m_connection->OnChildStatementExitingNeedData();
            }
        }

        // Locked because TransitionState may be deleting the state object on another thread.
        bool Statement::HasCursor() const
        {
            CriticalSectionGuard guard(m_cancelLock);
            return m_state->HasCursor();
        }

        bool Statement::IsSpecialAttrToSetOnStmt(int in_attribute)
        {
            switch (in_attribute)
            {
            case SQL_ATTR_CURSOR_SENSITIVITY:
            case SQL_ATTR_CURSOR_SCROLLABLE:
            case SQL_ATTR_CURSOR_TYPE:
            case SQL_ATTR_CONCURRENCY:
            case SQL_ATTR_SIMULATE_CURSOR:
            case SQL_ATTR_USE_BOOKMARKS:
                return true;
            default:
                return false;
            }
        }

        void Statement::LeaveListenerSetIfUnused(AppDescriptor* in_descriptor)
        {
            // One descriptor may be both ARD and APD: the statement stays a listener while either
            // role still uses it, so freeing it always reaches this statement.
            if ((nullptr != in_descriptor) && in_descriptor->IsExplicit() && (in_descriptor != m_currentARD) &&
                (in_descriptor != m_currentAPD))
            {
                in_descriptor->UnregisterListener(this);
            }
        }

        // io_current refers to m_currentARD or m_currentAPD itself, so the assignment changes the
        // role. in_descriptor must not be null. The new descriptor is registered before the
        // switch, so if that throws, the role still has its old descriptor.
        void Statement::SetAppDescriptor(AppDescriptor*& io_current, AppDescriptor*, AppDescriptor* in_descriptor)
        {
            AppDescriptor* const previous = io_current;
            if (in_descriptor->IsExplicit())
            {
                in_descriptor->RegisterListener(this);
            }
            io_current = in_descriptor;
            if (previous != in_descriptor)
            {
                // Comes after the assignment because the check compares against the current roles.
                // With descriptor D as both ARD and APD, setting a new ARD leaves D registered, as
                // it is still the APD; replacing the APD as well then removes it.
                LeaveListenerSetIfUnused(previous);
            }
        }

        // Despite its name it also accepts the implicit descriptor, which is how UseAppDescriptor
        // returns the role to its default.
        void Statement::SetARDExplicitDescriptor(AppDescriptor* in_descriptor)
        {
            SetAppDescriptor(m_currentARD, m_currentAPD, in_descriptor);
        }

        void Statement::SetAPDExplicitDescriptor(AppDescriptor* in_descriptor)
        {
            SetAppDescriptor(m_currentAPD, m_currentARD, in_descriptor);
        }

        // Compares with the descriptor created by the constructor, not with the one in use, so the
        // answer stays the same while an explicit descriptor has the role.
        bool Statement::IsOriginalImplicitARD(AppDescriptor* in_descriptor) const
        {
            return in_descriptor == m_implicitARD.get();
        }

        bool Statement::IsOriginalImplicitAPD(AppDescriptor* in_descriptor) const
        {
            return in_descriptor == m_implicitAPD.get();
        }

        // Moves each role that uses the explicit descriptor back to the statement's implicit one.
        // An implicit descriptor, or an explicit one in neither role, is an internal error and
        // throws before anything has changed.
        void Statement::DropDescriptor(Descriptor* in_descriptor)
        {
            if (!in_descriptor->IsExplicit())
            {
                KDRAISE(ODBCInternalException, kadro_wstring("DropImplicitAppDesc"));
            }
            bool found = false;
            if (in_descriptor == m_currentAPD)
            {
                m_currentAPD = m_implicitAPD.get();
                found = true;
            }
            // Not an else branch, because one descriptor may have both roles and then both must
            // fall back.
            if (in_descriptor == m_currentARD)
            {
                m_currentARD = m_implicitARD.get();
                found = true;
            }
            if (!found)
            {
                KDRAISE(ODBCInternalException, kadro_wstring("ExplAppDescNotFound"));
            }
            in_descriptor->UnregisterListener(this);
        }

        // Takes ownership of in_manager together with the function that destroys it. A null
        // manager drops the current one and the data engine too, while a new manager leaves the
        // engine in place. Passing the manager already in use destroys nothing and keeps its
        // deleter.
        void Statement::ReplaceQueryManager(QueryManager* in_manager, void (*in_deleter)(QueryManager*))
        {
            // Only the statement's own functions change the manager, so this thread reads it as it
            // stands. No manager to replace and no engine to drop needs no lock: nothing is destroyed
            // that a cancel could be using, and a new manager is published whole by the store.
            QueryManager* const current = m_queryManager.load(std::memory_order_relaxed);
            // With no current manager, a new one is simply stored, and null with no engine has
            // nothing to do. Null with an engine still held fails this test and goes on to the
            // locked part, where the engine is detached.
            if ((nullptr == current) && ((nullptr != in_manager) || m_dataEngine.IsNull()))
            {
                if (nullptr != in_manager)
                {
                    // Written before the release store, so a thread that sees the new manager
                    // through an acquiring load also sees the deleter that belongs to it.
                    m_queryManagerDeleter = in_deleter;
                    m_queryManager.store(in_manager, std::memory_order_release);
                }
                return;
            }
            QueryManager* old = nullptr;
            void (*oldDeleter)(QueryManager*) = nullptr;
            Support::AutoPtr<DAZ::IDataEngine> oldEngine;
            {
                CriticalSectionGuard guard(m_cancelLock);
                if (in_manager != current)
                {
                    old = current;
                    oldDeleter = m_queryManagerDeleter;
                    m_queryManager.store(in_manager, std::memory_order_release);
                    m_queryManagerDeleter = in_deleter;
                }
                if (nullptr == in_manager)
                {
                    // The engine moves into a local declared outside the guarded block. It is
                    // therefore released when the function returns, outside the lock and after the
                    // old manager has been destroyed.
                    oldEngine.Attach(m_dataEngine.Detach());
                }
            }
            // A dropped result must not stay described by the IRD.
            if ((nullptr != old) && m_ird)
            {
                m_ird->Reset();
            }
            // The old manager was unlinked under the cancel lock, which SQLCancel holds for its
            // whole run, so no cancel can still be using it. Destroying it outside the lock keeps
            // a slow clean-up from blocking a cancel.
            if ((nullptr != old) && (nullptr != oldDeleter))
            {
                oldDeleter(old);
            }
        }

        // Returns raw memory, not an object: the caller constructs the manager in it and owns the
        // block. The kept block is reused only if its size matches exactly. With 256 bytes kept, a
        // request for 256 gets that block, while a request for 300 frees it and allocates anew.
        void* Statement::TakeManagerStorage(std::size_t in_size)
        {
            void* block = m_spareManager;
            // Cleared first, so the block has one owner on every path. If the allocation below
            // throws, the destructor does not free the old block a second time.
            m_spareManager = nullptr;
            if ((nullptr != block) && (m_spareManagerSize == in_size))
            {
                return block;
            }
            ::operator delete(block);
            return ::operator new(in_size);
        }

        // Takes ownership of a block that came from operator new and in which no live object is
        // left. Only one block is kept, so the earlier one is freed first; in_block must therefore
        // not be the block already kept.
        void Statement::KeepManagerStorage(void* in_block, std::size_t in_size)
        {
            ::operator delete(m_spareManager);
            m_spareManager = in_block;
            m_spareManagerSize = in_size;
        }

        // The engine stays with the statement until ReplaceQueryManager is called with null,
        // another engine is set or the statement is destroyed.
        void Statement::SetDataEngine(Support::AutoPtr<DAZ::IDataEngine> in_engine)
        {
            m_dataEngine = std::move(in_engine);
        }

        // False only when both sides are character or binary data. A character column bound as C
        // characters gives false; an integer column bound as C characters gives true, and so does
        // a character column bound as a C integer. The record's C type is looked at only when the
        // SQL type has not already settled it.
        bool Statement::ShouldKDNHandlePushedParamsFor(Support::SqlTypeMetadata const& in_sqlMetadata,
                                                       AppDescriptorRecord& in_record) const
        {
            if (!in_sqlMetadata.IsBinaryType() && !in_sqlMetadata.IsAnyCharacterType())
            {
                return true;
            }
            Support::SqlCTypeMetadata const* cMetadata = in_record.GetCData()->GetMetadata();
            return !cMetadata->IsBinaryType() && !cMetadata->IsAnyCharacterType();
        }

        void Statement::SetCursorName(kadro_wstring const& in_name)
        {
            CriticalSectionGuard guard(m_lock);
            // A null name skips the prefix test and is passed on as it is. The two prefixes are
            // reserved for generated names such as the one the constructor builds.
            if (!in_name.IsNull() &&
                (in_name.StartsWith(kadro_wstring("SQL_CUR")) || in_name.StartsWith(kadro_wstring("SQLCUR"))))
            {
                KDRAISE(ErrorException, Support::SQLState("34000"), Support::ODBC_ERROR,
                        kadro_wstring("CursorNameBeginWithReservedPrefix"));
            }
            // The data store hears the name first. If it throws, m_cursorName keeps the old value.
            m_dazStatement->NotifyCursorNameChange(in_name);
            m_cursorName = in_name;
        }

        // When the descriptor's lock is the statement's own critical section, m_lock is null and
        // nothing is entered. The guard then adds no protection of its own and relies on the
        // caller already holding the statement's lock.
        StatementDescriptorLock::StatementDescriptorLock(Descriptor const& in_descriptor, Statement& in_statement) :
            m_lock((&in_descriptor.GetLock() != in_statement.GetCriticalSection()) ? &in_descriptor.GetLock() : nullptr)
        {
            if (nullptr != m_lock)
            {
                m_lock->Enter();
            }
        }

        // Leaves only what the constructor entered, so a lock shared with the statement stays with
        // whoever holds it.
        StatementDescriptorLock::~StatementDescriptorLock()
        {
            if (nullptr != m_lock)
            {
                m_lock->Leave();
            }
        }

        // Meant to be called from inside a running function. Both flags are needed: a cancel that
        // found nothing running also leaves its request set, and it must not end a call that has
        // not marked itself as running.
        void Statement::CheckAndThrowCanceledOperation()
        {
            // Two flags read without the cancel lock: the running mark is this thread's own, and a
            // cancel sets the request (under the lock) in one store.
            if (m_inCancelableFunction.load() && m_cancelRequested.load())
            {
                KDRAISE(DAZ::OperationCanceledException, Support::ODBC_ERROR, kadro_wstring("OperationCanceled"));
            }
        }

        // Forgets a cancel request that no longer applies; the caller holds the cancel lock. If a
        // cursor is open, the fact that it was cancelled is kept in m_cursorCancelled. The data
        // store is cleared before the statement's flag, so if that throws, the request still
        // stands.
        void Statement::WithdrawCancel()
        {
            if (!m_cancelRequested)
            {
                return;
            }
            if (m_state->HasCursor())
            {
                m_cursorCancelled = true;
            }
            m_dazStatement->ClearCancel();
            m_cancelRequested = false;
        }

        // On true the caller holds in_lock and must leave it. On false the lock is not held, and
        // the reason is the only record in the statement's diagnostics.
        bool Statement::AwaitConnectionLock(Support::CriticalSection const& in_lock, char const* in_name)
        {
            // A free lock is taken at once, without touching an earlier cancel request or reading
            // the timeout.
            if (in_lock.EnterWithin(0))
            {
                return true;
            }
            {
                // A cancel of an earlier call no longer counts, as at a function's entry; one that
                // comes from now on ends the wait (SQLCancel finds no function running and only marks
                // it).
                CriticalSectionGuard guard(m_cancelLock);
                WithdrawCancel();
            }
            Support::AttributeData* const timeout = m_dazStatement->GetProperty(DAZ::DAZ_STMT_QUERY_TIMEOUT);
            // An absent property and a value of 0 both mean waiting without a limit. The deadline
            // is computed even then, but the loop ignores it. The cap keeps a very large timeout
            // from pushing the deadline out of range.
            uint64_t const seconds = (nullptr == timeout) ? 0 : timeout->GetUIntNativeValue();
            auto const deadline = std::chrono::steady_clock::now() +
                                  std::chrono::seconds(std::min<uint64_t>(seconds, DAZ::DAZ_QUERY_TIMEOUT_CAP_SECONDS));
            // Reads the atomic flag without the cancel lock, so SQLCancel can set it on another
            // thread during the wait.
            auto const cancelled = [this] { return m_cancelRequested.load(); };
            // The lock cannot be woken by a cancel: it is waited for in slices. Before each, the data
            // store may refuse the wait: this thread's open result holds the session that a command
            // waits for, and that command may be the lock's holder.
            bool held = false;
            try
            {
                DAZ::IConnection* const store = m_dazStatement->GetParentConnection();
                for (;;)
                {
                    store->CheckWaitForConnectionLock();
                    held = in_lock.EnterWithin(CONNECTION_WAIT_SLICE_MS);
                    // With a timeout of 30 seconds the wait takes about 1500 slices of 20 ms and
                    // can overrun by about one slice, as the clock is read only between them. A
                    // lock obtained in the slice in which the deadline passes still counts,
                    // because the test after the loop does not look at the clock.
                    if (held || cancelled() || ((0 != seconds) && (std::chrono::steady_clock::now() >= deadline)))
                    {
                        break;
                    }
                }
            }
            catch (ErrorException& error)
            {
                // Here the lock is not held: the loop ends as soon as it is obtained, so a refusal
                // can only come before that. Nothing has to be left, only reported.
                m_diagManager.Clear();
                HandleFrame::ReportError(&m_diagManager, m_log, "Statement", in_name, error);
                return false;
            }
            // The flag is read again because a cancel may arrive just after the lock was obtained.
            // The cancel then wins, and the lock is given back below before the error is reported.
            if (held && !cancelled())
            {
                return true;
            }
            if (held)
            {
                in_lock.Leave();
            }
            m_diagManager.Clear();
            // If the wait was cancelled and has also run out of time, the cancel is what gets
            // reported. HYT00 is posted only when no cancel came.
            if (cancelled())
            {
                DAZ::OperationCanceledException error(Support::ODBC_ERROR, kadro_wstring("OperationCanceled"));
                HandleFrame::ReportError(&m_diagManager, m_log, "Statement", in_name, error);
            }
            else
            {
                ErrorException error(Support::DIAG_HYT00, Support::ODBC_ERROR, kadro_wstring("ConnectionWaitTimeout"),
                                     -1, -1);
                HandleFrame::ReportError(&m_diagManager, m_log, "Statement", in_name, error);
            }
            return false;
        }

        SQLRETURN Statement::SQLCancel()
        {
            // Held until the method returns, so neither the state nor the query manager can be
            // replaced while the cancel uses them. It is not the statement's main lock, which lets
            // a cancel come in while another call is at work.
            CriticalSectionGuard guard(m_cancelLock);
            // Announced before the running mark is read: a function that marks itself running
            // without the lock then either is seen running here or sees this cancel and waits for it.
            struct CancelUnderWay
            {
                // The destructor lowers the flag on every way out, including the error returns.
                // The object is declared after the guard and so destroyed before it: the flag
                // falls while the cancel lock is still held.
                explicit CancelUnderWay(std::atomic<bool>& io_flag) : m_flag(io_flag) { m_flag.store(true); }
                ~CancelUnderWay() { m_flag.store(false); }
                std::atomic<bool>& m_flag;
            } const underWay(m_cancelUnderWay);
            // A quiet function that marked itself before this cancel was under way ends first, as
            // a non-cancelable one ends before this cancel gets its lock; it never waits inside.
            for (int turn = 0; m_inQuietFunction.load(); ++turn)
            {
                // The first 64 turns, 0 to 63, only yield, which suits a function about to end.
                // From turn 64 on each turn sleeps for 100 microseconds.
                if (turn < 64)
                {
                    std::this_thread::yield();
                }
                else
                {
                    // Descheduled inside: no core is spent on the wait.
                    std::this_thread::sleep_for(std::chrono::microseconds(100));
                }
            }
            // Read once and kept, because the function may end during the cancel; every later
            // decision here has to rest on the same answer.
            bool const running = m_inCancelableFunction.load();
            m_cancelFindsFunctionRunning = running;
            // Only a cancel that does something to the idle statement reports on it. Any other
            // leaves the records alone: they are those of the function the cancel came too late
            // for, which another thread may still be returning from or not have read yet (ODBC 3
            // gives such a cancel no effect at all).
            bool const acts = !running && m_state->IdleCancelActs();
            try
            {
                if (!running)
                {
                    bool asyncEnabled = false;
                    {
                        // The asynchronous mode has its own lock, taken inside the cancel lock.
                        // Code that holds the task lock must therefore not try to enter the cancel
                        // lock, or the two threads could block each other.
                        CriticalSectionGuard taskGuard(GetTaskLock());
                        asyncEnabled = IsAsyncEnabled();
                    }
                    if (acts && !asyncEnabled)
                    {
                        m_diagManager.Clear();
                    }
                }
                // Set before the state passes the cancel on, so a function that is interrupted and
                // then polls CheckAndThrowCanceledOperation finds the request already there.
                m_cancelRequested = true;
                KD_TRACE(4, "Entering function");
                if (HandleFrame::IsLogging(m_log, Support::LOG_TRACE))
                {
                    m_log->LogFunctionEntrance("Kadro::ODBC", "Statement", "SQLCancel");
                }
                // The state may return null, itself or a new state. Only a new one is owned here:
                // it is handed to TransitionState if nothing is running, and otherwise deleted
                // with this pointer, leaving the state to the function at work.
                std::unique_ptr<StatementState> next(m_state->SQLCancel());
                if (next && (next.get() != m_state.get()))
                {
                    if (!running)
                    {
                        TransitionState(next.release());
                    }
                }
                else
                {
                    // The pointer is null or the current state, which m_state owns; without the
                    // release it would be deleted twice.
                    next.release();
                }
                // A warning of the records is this cancel's only when it acted.
                return (acts && m_diagManager.HasWarning()) ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
            }
            catch (...)
            {
                // Reporting can itself throw. That second exception is only traced, so none leaves
                // this method and the caller still gets SQL_ERROR.
                try
                {
                    // Also while a function runs, or after one: an SQL_ERROR carries its record. The
                    // records are that function's then, and this one joins them (the manager has its
                    // own lock).
                    ErrorException error = ErrorException::GetCurrentExceptionAsErrorException(Support::ODBC_ERROR);
                    HandleFrame::ReportError(&m_diagManager, m_log, "Statement", "SQLCancel", error);
                }
                catch (...)
                {
                    KD_TRACE(1, "Exception thrown during EXCEPTION_LOG_SWALLOW_EXCEPTIONS.");
                }
            }
            return SQL_ERROR;
        }

        // ---- IStatementContext ----

        IConnectionContext& Statement::GetConnection()
        {
            return *m_connection;
        }

        // Makes the same check as the constructor. A connection whose store is not a
        // ConnectionAttributes gives an internal error instead of a null reference.
        ConnectionAttributes& Statement::GetConnectionAttributes()
        {
            ConnectionAttributes* attributes = dynamic_cast<ConnectionAttributes*>(m_connection->GetAttributes());
            if (nullptr == attributes)
            {
                KDRAISE(ODBCInternalException, kadro_wstring("InvalidConnAttrStore"));
            }
            return *attributes;
        }

        uint64_t Statement::GetDefaultQueryTimeout()
        {
            return m_connection->GetDefaultQueryTimeout();
        }

        // The base class must be named in the call, or this method would call itself without end.
        void Statement::SetAsyncEnabled(bool in_enabled)
        {
            CriticalSectionGuard guard(GetTaskLock());
            ODBCTaskContainer::SetAsyncEnabled(in_enabled);
        }

        // ARD and APD give the descriptor now in use, which may be explicit, while the
        // implementation descriptors are fixed. The default branch serves the IPD and would also
        // take any other value.
        Descriptor* Statement::GetCurrentDescriptor(DescriptorKind in_kind) const
        {
            switch (in_kind)
            {
            case ARD:
                return m_currentARD;
            case APD:
                return m_currentAPD;
            case IRD:
                return m_ird.get();
            default:
                return m_ipd.get();
            }
        }

        void Statement::GetDescHeaderField(DescriptorKind in_kind, int in_field, void* out_value, int* out_stringLength)
        {
            Descriptor* descriptor = GetCurrentDescriptor(in_kind);
            CriticalSectionGuard guard(descriptor->GetLock());
            // Starts at 0 so that a field for which no length is written reports 0. The local also
            // means that the caller's length is touched only after the read has succeeded, and
            // only if a pointer was given.
            int32_t length = 0;
            descriptor->GetHeaderField(static_cast<int16_t>(in_field), out_value, &length);
            if (nullptr != out_stringLength)
            {
                *out_stringLength = length;
            }
        }

        // Writes to the descriptor in use. If that is an explicit one shared with other
        // statements, they see the change too, which is why its own lock is held here.
        void Statement::SetDescHeaderField(DescriptorKind in_kind, int in_field, void* in_value)
        {
            Descriptor* descriptor = GetCurrentDescriptor(in_kind);
            CriticalSectionGuard guard(descriptor->GetLock());
            descriptor->SetHeaderField(static_cast<int16_t>(in_field), in_value);
        }

        void* Statement::GetDescHandle(DescriptorKind in_kind)
        {
            return GetCurrentDescriptor(in_kind)->GetHandle();
        }

        // Only classifies the handle and changes nothing, so the caller can choose its error
        // before calling UseAppDescriptor.
        IStatementContext::AppDescriptorMatch Statement::FindAppDescriptor(DescriptorKind in_kind, void* in_handle)
        {
            AppDescriptor* descriptor = Driver::GetDriverUnchecked()->GetAppDescriptor(in_handle);
            if (nullptr == descriptor)
            {
                return NOT_AN_APP_DESCRIPTOR;
            }
            if (descriptor->IsExplicit())
            {
                return (descriptor->GetParentConnection() == m_connection) ? EXPLICIT_SAME_CONNECTION
                                                                           : EXPLICIT_OTHER_CONNECTION;
            }
            // Any kind other than ARD is taken as the APD. Only the implicit descriptor of the
            // same role counts as the statement's own: its implicit APD offered as ARD gives
            // OTHER_IMPLICIT.
            AppDescriptor* own = (ARD == in_kind) ? static_cast<AppDescriptor*>(m_implicitARD.get())
                                                  : static_cast<AppDescriptor*>(m_implicitAPD.get());
            return (descriptor == own) ? OWN_IMPLICIT : OTHER_IMPLICIT;
        }

        // A null handle puts the role back on the implicit descriptor. A handle the driver does
        // not know does the same without an error, so a caller that wants to refuse it has to ask
        // FindAppDescriptor first.
        void Statement::UseAppDescriptor(DescriptorKind in_kind, void* in_handle)
        {
            AppDescriptor* descriptor = nullptr;
            if (nullptr != in_handle)
            {
                descriptor = Driver::GetDriverUnchecked()->GetAppDescriptor(in_handle);
            }
            if (ARD == in_kind)
            {
                SetARDExplicitDescriptor((nullptr == descriptor) ? m_implicitARD.get() : descriptor);
            }
            else
            {
                SetAPDExplicitDescriptor((nullptr == descriptor) ? m_implicitAPD.get() : descriptor);
            }
        }
    }
}
