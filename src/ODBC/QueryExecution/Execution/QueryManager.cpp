/*
 * Serves a statement's fetches from a forward-only cursor over the current result. A rowset fetch
 * opens the cursor if none is open, mirrors a changed rowset size to the data store statement,
 * collects the ARD's bindings and hands all of it to the cursor. One manager takes its results
 * from the query executor it owns, the other holds a single ready-made result. A cursor ends in
 * two steps: closing lets the result go but keeps the object for a later reopen, and releasing
 * passes its GetData state to the statement and destroys it. Both derived destructors take both
 * steps while their result still exists.
 */
#include "QueryExecution/Execution/QueryManager.h"

#include "Attributes/StatementAttributes.h"
#include "Connection/Connection.h"
#include "Descriptor/AppDescriptor.h"
#include "Descriptor/ImplRowDescriptor.h"
#include "Exceptions/ODBCInternalException.h"
#include "QueryExecution/ArdRowBindings.h"
#include "QueryExecution/ForwardOnlyCursor.h"
#include "Statement/Statement.h"

#include "DAZ/DAZStmtPropertyKey.h"
#include "DAZ/IConnection.h"
#include "DAZ/IQueryExecutor.h"
#include "DAZ/IResult.h"
#include "DAZ/IStatement.h"
#include "DAZ/ODBCSemantics.h"
#include "Support/AttributeData.h"
#include "Support/CriticalSection.h"
#include "Support/HeadedBlock.h"
#include "Support/KadroAssert.h"
#include "Support/KadroThrow.h"
#include "Support/SingletonWrapperT.h"
#include "Support/TypedDataWrapper/SqlCTypeMetadataFactory.h"
#include "Support/TypedDataWrapper/SqlConverterFactory.h"
#include "Support/TypedDataWrapper/SqlDataFactory.h"
#include "Support/TypedDataWrapper/TypeConversionInfo.h"
#include "Support/kadro_wstring.h"

#include <cstddef>

namespace Kadro
{
    namespace ODBC
    {
        using Support::AttributeData;
        using Support::AutoPtr;
        using Support::kadro_wstring;

        namespace
        {
            /// The statement's cursor type (its store's copy, read without a lock or a lookup); forward-only
            /// when the statement has only the stand-in attribute store.
            uint64_t CursorType(Statement& in_statement)
            {
                StatementAttributes const* attributes = in_statement.GetAttributes();
                return (nullptr == attributes) ? SQL_CURSOR_FORWARD_ONLY : attributes->GetCursorType();
            }

            // A property the data store does not have reads as in_default. The value is only read
            // here, not freed.
            uint64_t ReadUIntNativeProperty(DAZ::IStatement& in_statement, DAZ::DAZStmtPropertyKey in_key,
                                            uint64_t in_default)
            {
                AttributeData* value = in_statement.GetProperty(in_key);
                return (nullptr == value) ? in_default : value->GetUIntNativeValue();
            }
        }

        QueryManager::QueryManager(Statement* in_statement) : m_statement(in_statement), m_rowsetSize(1)
        {
            KD_ASSERT(nullptr != m_statement);
            // Starting from the data store's own value lets FetchRowset write the property only
            // when the application asks for another size.
            m_rowsetSize = ReadUIntNativeProperty(m_statement->GetDAZStatement(), DAZ::DAZ_STMT_ROWSET_SIZE, 1);
        }

        QueryManager::~QueryManager() {}

        // Nothing to tell anyone here; SQLQueryManager's version resets the data store executor.
        void QueryManager::NotifyDoneWithResults() {}

        bool QueryManager::MoveToNextResult()
        {
            return false;
        }

        uint16_t QueryManager::GetNumParams()
        {
            return 0;
        }

        // The flag passes through unchanged: SQLQueryManager gives it to its executor,
        // CatalogQueryManager ignores it.
        void QueryManager::CancelOperation(bool in_otherFunctionRunning)
        {
            DoCancelOperation(in_otherFunctionRunning);
        }

        int16_t QueryManager::FetchRowset(int16_t in_orientation, int64_t in_offset, uint64_t in_rowsetSize,
                                          uint16_t* out_rowStatus, uint64_t* out_rowsFetched)
        {
            // A cursor kept closed by CloseCursor counts as none, so the first fetch after a close
            // comes through here and may reopen it.
            if (!HasCursor())
            {
                InitializeCursor();
            }

            // With a stored size of 1, a fetch of 100 rows writes the property once; further
            // fetches of 100 skip this block.
            if (in_rowsetSize != m_rowsetSize)
            {
                DAZ::IStatement& dazStatement = m_statement->GetDAZStatement();
                AutoPtr<AttributeData> value(AttributeData::MakeNewUIntNativeAttributeData(in_rowsetSize));
                // The data store may answer with a value of its own in place of the requested one;
                // that substitute is then what gets stored.
                AttributeData* substitute = dazStatement.GetNewSimilarValue(DAZ::DAZ_STMT_ROWSET_SIZE, value.Get());
                if (nullptr != substitute)
                {
                    value.Attach(substitute);
                }
                // The requested size is remembered, not the substitute's, so repeating the same
                // request does not repeat the exchange.
                m_rowsetSize = in_rowsetSize;
                // Detach gives up ownership: from here the value belongs to the data store
                // statement.
                dazStatement.SetProperty(DAZ::DAZ_STMT_ROWSET_SIZE, value.Detach());
            }

            AppDescriptor* ard = m_statement->GetARD();
            KD_ASSERT(nullptr != ard);
            // The bindings are gathered in a local within the inner scope, so the descriptor lock
            // object is gone before the cursor starts fetching.
            RowBindings bindings;
            {
                // The implicit ARD's lock is the statement's own, held by the frame.
                StatementDescriptorLock lock(*ard, *m_statement);
                ReadRowBindings(*ard, bindings);
            }
            return m_cursor->FetchRowset(in_orientation, in_offset, in_rowsetSize, bindings, out_rowStatus,
                                         out_rowsFetched);
        }

        // Opens the cursor on in_current, by reopening the kept one or making a new one. No cursor
        // may be open, and a null result throws before anything is changed.
        void QueryManager::InitializeCursor(DAZ::IResult* in_current)
        {
            DAZ::IResult* const result = in_current;
            if (nullptr == result)
            {
                KDRAISE(ODBCInternalException, kadro_wstring("NoMoreDataToFetch"));
            }
            KD_ASSERT(!HasCursor());

            Connection* connection = m_statement->GetParentConnection();
            DAZ::IConnection* dazConnection = connection->GetDAZConnection();
            DAZ::IStatement& dazStatement = m_statement->GetDAZStatement();
            DAZ::ODBCSemantics& semantics = connection->GetSemantics();

            // The tighter of SQL_ATTR_MAX_ROWS and the semantics' own limit.
            uint64_t rowLimit = ReadUIntNativeProperty(dazStatement, DAZ::DAZ_STMT_MAX_ROWS, 0);
            uint64_t const semanticsLimit = semantics.GetRowLimit(dazStatement);
            // Zero means no limit on either side. Max rows 0 with a semantics limit of 500 gives
            // 500, 1000 with 500 gives 500, 100 with 500 stays 100, and a semantics limit of 0
            // leaves max rows as it is.
            if ((0 != semanticsLimit) && ((0 == rowLimit) || (rowLimit > semanticsLimit)))
            {
                rowLimit = semanticsLimit;
            }

            Support::TypeConversionInfo* typeInfo = dazConnection->GetTypeConversionInfo();
            // The driver manager's encoding as the start-up read it (and every other road uses), not
            // the setting read again for each cursor.
            OutputEncodings const encodings{connection->GetAppCharEncoding(),
                                            Support::kadro_wstring::s_driverManagerEncoding};
            // A connection without type conversion info falls back to the shared instance, so the
            // services always refer to a real object.
            FetchServices const services{*Support::SingletonWrapperT<Support::SqlDataFactory>::GetInstance(),
                                         *Support::SingletonWrapperT<Support::SqlConverterFactory>::GetInstance(),
                                         *Support::SingletonWrapperT<Support::SqlCTypeMetadataFactory>::GetInstance(),
                                         (nullptr != typeInfo) ? *typeInfo : Support::TypeConversionInfo::s_instance,
                                         dazConnection->GetSqlToCBulkConverterFactory(),
                                         encodings};

            bool const strictForwardOnly = semantics.StrictFowardOnlyCursorOrientation(*dazConnection);
            // The cursor of this query's last execution, when its result is alike, else a new one. The
            // kept cursor was made under a forward-only cursor type, and the statement stores no
            // other (SQLSetStmtAttr substitutes it), so only a new cursor looks at the attribute.
            if (m_cursor && m_cursor->Reopen(result, services, rowLimit, strictForwardOnly))
            {
                // The reopened cursor still has its GetData state, so no hand-over through the
                // statement is needed.
                return;
            }
            // Also reached when Reopen turned the kept cursor down. Throwing before ReleaseCursor
            // leaves that closed cursor in place.
            if (SQL_CURSOR_FORWARD_ONLY != CursorType(*m_statement))
            {
                KDRAISE(ODBCInternalException, kadro_wstring("InvalidCursorType"));
            }
            // A refused cursor must be released, not just overwritten by emplace: releasing puts
            // its GetData state into the statement, where the new cursor picks it up below.
            ReleaseCursor();
            m_cursor.emplace(result, m_statement->GetDiagManager(), services, rowLimit, strictForwardOnly);
            m_cursor->TakeOverGetData(m_statement->GetKeptGetData());
        }

        // Does nothing without a cursor object, so it may be called repeatedly. It is noexcept
        // because the derived destructors rely on it.
        void QueryManager::ReleaseCursor() noexcept
        {
            if (!m_cursor)
            {
                return;
            }
            // After CloseCursor the object is already closed, and only the hand-over and the
            // destruction remain.
            if (m_cursor->IsOpen())
            {
                m_cursor->Close();
            }
            // Must come before the reset, which destroys the cursor. The state then waits in the
            // statement and can outlive this manager.
            m_cursor->HandOverGetData(m_statement->GetKeptGetData());
            m_cursor.reset();
        }

        // Needs an open cursor; callers check that first.
        uint64_t QueryManager::GetCursorRow()
        {
            KD_ASSERT(HasCursor());
            return m_cursor->GetCurrentRow();
        }

        void QueryManager::GetData(uint16_t in_column, int16_t in_cType, void* out_value, int64_t in_bufferLength,
                                   int64_t* io_strLenOrInd)
        {
            KD_ASSERT(HasCursor());
            // Only SQL_ARD_TYPE and SQL_C_DEFAULT consult the ARD's record; any other target type
            // leaves the descriptor (and its lock) alone.
            if ((SQL_ARD_TYPE != in_cType) && (SQL_C_DEFAULT != in_cType))
            {
                // One empty set shared by all such calls; it is const, so no lock is needed to
                // pass it on.
                static RowBindings const s_noBindings;
                m_cursor->GetData(s_noBindings, in_column, in_cType, out_value, in_bufferLength, io_strLenOrInd);
                return;
            }
            AppDescriptor* ard = m_statement->GetARD();
            KD_ASSERT(nullptr != ard);
            RowBindings bindings;
            {
                // The lock covers only the reading of the bindings; the conversion into the
                // application's buffer runs after it is let go.
                Support::CriticalSectionGuard lock(ard->GetLock());
                ReadRowBindings(*ard, bindings);
            }
            m_cursor->GetData(bindings, in_column, in_cType, out_value, in_bufferLength, io_strLenOrInd);
        }

        // False without an open cursor as well as before the first row and past the last; the
        // order of the two tests keeps an absent cursor from being dereferenced.
        bool QueryManager::IsCursorOnValidRow() const
        {
            return HasCursor() && (ForwardOnlyCursor::ON_ROW == m_cursor->GetLocation());
        }

        // The IRD is reset even when no cursor is open, so calling this twice is harmless.
        void QueryManager::CloseCursor()
        {
            ImplRowDescriptor* ird = m_statement->GetIRD();
            if (nullptr != ird)
            {
                ird->Reset();
            }
            // Kept closed for the next execution of the same query: the result is let go now.
            if (HasCursor())
            {
                m_cursor->Close();
            }
        }

        namespace
        {
            using ManagerBlock = Support::HeadedBlock<Statement>;
        }

        // Takes the manager's memory from the statement and records the statement and the size in
        // the block, so that the plain operator delete can find both from the pointer alone.
        void* SQLQueryManager::operator new(std::size_t in_size, Statement& io_statement)
        {
            return ManagerBlock::Place(io_statement.TakeManagerStorage(ManagerBlock::BlockSize(in_size)), &io_statement,
                                       in_size);
        }

        // C++ calls this form only when the constructor throws after the matching operator new,
        // for instance when preparing the text fails; the storage then goes back to the statement.
        void SQLQueryManager::operator delete(void* in_manager, Statement& io_statement) noexcept
        {
            io_statement.KeepManagerStorage(ManagerBlock::BlockOf(in_manager),
                                            ManagerBlock::BlockSize(ManagerBlock::SizeOf(in_manager)));
        }

        void SQLQueryManager::operator delete(void* in_manager) noexcept
        {
            if (nullptr == in_manager)
            {
                return;
            }
            // The destructor has already run, so owner and size come from the block, not from the
            // object. The statement must therefore outlive its manager.
            ManagerBlock::OwnerOf(in_manager)
                ->KeepManagerStorage(ManagerBlock::BlockOf(in_manager),
                                     ManagerBlock::BlockSize(ManagerBlock::SizeOf(in_manager)));
        }

        // The executor prepares the text while it is being constructed, so a failed preparation
        // leaves no manager behind.
        SQLQueryManager::SQLQueryManager(QueryExecutor::Mode in_mode, DAZ::IDataEngine& in_engine,
                                         kadro_wstring const& in_sql, Statement& in_statement) :
            QueryManager(&in_statement),
            m_executor(in_mode, in_engine, in_sql, in_statement)
        {
        }

        // m_executor is destroyed after this body, so the cursor is gone before the results it
        // reads.
        SQLQueryManager::~SQLQueryManager()
        {
            CloseCursor();
            ReleaseCursor();
        }

        // Never null, and valid only as long as this manager, which contains the executor.
        QueryExecutor* SQLQueryManager::GetQueryExecutor()
        {
            return &m_executor;
        }

        void SQLQueryManager::NotifyDoneWithResults()
        {
            m_executor.GetDAZQueryExecutor().Reset();
        }

        DAZ::IResult* SQLQueryManager::GetCurrentResult()
        {
            return m_executor.GetCurrentResult();
        }

        // The order matters: the rest of the current result is discarded and the cursor closed
        // before the executor advances. With no cursor open it advances at once.
        bool SQLQueryManager::MoveToNextResult()
        {
            if (HasCursor())
            {
                // The rest of the current result is discarded, never the results after it.
                DAZ::IResult* const current = GetCurrentResult();
                try
                {
                    if (nullptr != current)
                    {
                        current->DiscardRemainingRows();
                    }
                }
                catch (...)
                {
                    // The cursor is closed on a failure too; the exception then leaves before the
                    // executor advances.
                    CloseCursor();
                    throw;
                }
                CloseCursor();
            }
            return m_executor.MoveToNextResult();
        }

        // Asks the data store executor directly and does not trigger an awaited description.
        uint16_t SQLQueryManager::GetNumParams()
        {
            return m_executor.GetDAZQueryExecutor().GetNumParams();
        }

        // May make the data store describe the query first, which can fill the automatic IPD and
        // inform the statement's state.
        DAZ::IColumns* SQLQueryManager::GetPrepareMetadata()
        {
            return m_executor.GetPrepareMetadata();
        }

        // With true, this can come from another thread while a function of the statement runs, so
        // the cursor is not touched here.
        void SQLQueryManager::DoCancelOperation(bool in_otherFunctionRunning)
        {
            m_executor.CancelExecute(in_otherFunctionRunning);
        }

        CatalogQueryManager::CatalogQueryManager(DAZ::IResult* in_result, Statement* in_statement) :
            QueryManager(in_statement), m_result(in_result)
        {
        }

        CatalogQueryManager::~CatalogQueryManager()
        {
            // The cursor reads the result: it goes first.
            CloseCursor();
            ReleaseCursor();
        }

        // Throws instead of returning null, so callers must know that an executor exists before
        // they ask.
        QueryExecutor* CatalogQueryManager::GetQueryExecutor()
        {
            KDRAISE(ODBCInternalException, kadro_wstring("NoQueryExecutor"));
        }

        DAZ::IResult* CatalogQueryManager::GetCurrentResult()
        {
            return m_result.Get();
        }

        // A manager made without a result reports no columns.
        DAZ::IColumns* CatalogQueryManager::GetPrepareMetadata()
        {
            return m_result.IsNull() ? nullptr : m_result->GetSelectColumns();
        }

        void CatalogQueryManager::DoCancelOperation(bool) {}
    }
}
