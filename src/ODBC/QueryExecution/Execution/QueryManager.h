#ifndef KADRO_ODBC_QUERYEXECUTION_EXECUTION_QUERYMANAGER_H
#define KADRO_ODBC_QUERYEXECUTION_EXECUTION_QUERYMANAGER_H

#include "QueryExecution/Execution/QueryExecutor.h"
#include "QueryExecution/ForwardOnlyCursor.h"

#include "Support/AutoPtr.h"
#include "Support/kadro_wstring.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace Kadro
{
    namespace DAZ
    {
        class IColumns;
        class IDataEngine;
        class IResult;
    }

    namespace ODBC
    {
        class Statement;

        /// The statement states' one entry to the current query: the executor for executes and
        /// data-at-execution, the current result, and the cursor over it for the fetch functions.
        /// No lock of its own: every call comes under the statement's lock, except CancelOperation.
        class QueryManager
        {
        public:
            explicit QueryManager(Statement* in_statement);
            virtual ~QueryManager();

            QueryManager(QueryManager const&) = delete;
            QueryManager& operator=(QueryManager const&) = delete;

            /// The executor of SQL text; a catalog result has none ("NoQueryExecutor").
            virtual QueryExecutor* GetQueryExecutor() = 0;
            /// The statement is done with its results.
            virtual void NotifyDoneWithResults();
            /// Null when there is none.
            virtual DAZ::IResult* GetCurrentResult() = 0;
            /// SQLMoreResults: true when another result became current.
            virtual bool MoveToNextResult();
            virtual uint16_t GetNumParams();
            /// The prepared statement's own result columns, the same before and after its
            /// executions (a catalog result's are its result's); null when it returns no rows. An
            /// awaited description comes first (QueryExecutor::Describe).
            virtual DAZ::IColumns* GetPrepareMetadata() = 0;
            /// Whether the prepared statement's description is still awaited
            /// (QueryExecutor::IsDescriptionAwaited); never for a catalog result.
            virtual bool IsDescriptionAwaited() const { return false; }
            /// The awaited description, now (QueryExecutor::Describe); nothing otherwise.
            virtual void Describe() {}
            /// QueryExecutor::GetDescribedParameter; null for a catalog result.
            virtual ImplParamDescriptorRecord const* GetDescribedParameter(uint16_t) { return nullptr; }

            /// SQLCancel; the flag tells whether another function of the statement is running.
            void CancelOperation(bool in_otherFunctionRunning);

            /// SQLFetch, SQLFetchScroll, SQLExtendedFetch; the outputs may be null.
            int16_t FetchRowset(int16_t in_orientation, int64_t in_offset, uint64_t in_rowsetSize,
                                uint16_t* out_rowStatus, uint64_t* out_rowsFetched);
            /// Makes the cursor over the current result.
            void InitializeCursor() { InitializeCursor(GetCurrentResult()); }
            /// The same, with the current result the caller has just read (null: none).
            void InitializeCursor(DAZ::IResult* in_current);
            /// SQL_ATTR_ROW_NUMBER; a cursor must exist.
            uint64_t GetCursorRow();
            /// SQLGetData on the cursor's current row; a cursor must exist.
            void GetData(uint16_t in_column, int16_t in_cType, void* out_value, int64_t in_bufferLength,
                         int64_t* io_strLenOrInd);
            bool IsCursorOnValidRow() const;
            /// Resets the IRD and closes the cursor; the closed cursor is kept for the next execution.
            void CloseCursor();

            bool HasCursor() const { return m_cursor && m_cursor->IsOpen(); }
            ForwardOnlyCursor* GetCursor() { return HasCursor() ? &*m_cursor : nullptr; }

        protected:
            virtual void DoCancelOperation(bool in_otherFunctionRunning) = 0;

            Statement* GetStatement() const { return m_statement; }
            /// Deletes the cursor, open or closed; its SQLGetData values go to the statement for the
            /// next query's cursor.
            void ReleaseCursor() noexcept;

        private:
            // In place, and kept closed between executions of the query: opening it again allocates
            // nothing when the next result has as many columns.
            std::optional<ForwardOnlyCursor> m_cursor;
            Statement* m_statement;
            uint64_t m_rowsetSize;
        };

        /// The query manager of SQL text: owns the executor that prepared it.
        class SQLQueryManager : public QueryManager
        {
        public:
            /// Prepares the text through the data engine.
            SQLQueryManager(QueryExecutor::Mode in_mode, DAZ::IDataEngine& in_engine,
                            Support::kadro_wstring const& in_sql, Statement& in_statement);
            ~SQLQueryManager() override;

            /// Made in the statement's kept storage (Statement::TakeManagerStorage) and given back
            /// to it.
            static void* operator new(std::size_t in_size, Statement& io_statement);
            static void operator delete(void* in_manager, Statement& io_statement) noexcept;
            static void operator delete(void* in_manager) noexcept;

            QueryExecutor* GetQueryExecutor() override;
            void NotifyDoneWithResults() override;
            DAZ::IResult* GetCurrentResult() override;
            bool MoveToNextResult() override;
            uint16_t GetNumParams() override;
            DAZ::IColumns* GetPrepareMetadata() override;
            bool IsDescriptionAwaited() const override { return m_executor.IsDescriptionAwaited(); }
            void Describe() override { m_executor.Describe(); }
            ImplParamDescriptorRecord const* GetDescribedParameter(uint16_t in_number) override
            {
                return m_executor.GetDescribedParameter(in_number);
            }

        protected:
            void DoCancelOperation(bool in_otherFunctionRunning) override;

        private:
            QueryExecutor m_executor;
        };

        /// The query manager of a catalog function's one result; it has no executor.
        class CatalogQueryManager : public QueryManager
        {
        public:
            /// Takes ownership of the result.
            CatalogQueryManager(DAZ::IResult* in_result, Statement* in_statement);
            ~CatalogQueryManager() override;

            QueryExecutor* GetQueryExecutor() override;
            DAZ::IResult* GetCurrentResult() override;
            DAZ::IColumns* GetPrepareMetadata() override;

        protected:
            void DoCancelOperation(bool in_otherFunctionRunning) override;

        private:
            Support::AutoPtr<DAZ::IResult> m_result;
        };
    }
}

#endif
