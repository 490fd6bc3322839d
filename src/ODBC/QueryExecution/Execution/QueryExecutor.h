#ifndef KADRO_ODBC_QUERYEXECUTION_EXECUTION_QUERYEXECUTOR_H
#define KADRO_ODBC_QUERYEXECUTION_EXECUTION_QUERYEXECUTOR_H

#include "QueryExecution/Execution/Execution.h"

#include "Support/AutoPtr.h"
#include "Support/kadro_wstring.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Kadro
{
    namespace DAZ
    {
        class IColumns;
        class IDataEngine;
        class IQueryExecutor;
        class IResult;
        class IResults;
    }

    namespace ODBC
    {
        class ImplParamDescriptorRecord;
        class Statement;

        /// Runs one SQL statement of a statement handle through the data store's query executor.
        /// Made when the statement is prepared or executed directly; lives until it is re-prepared
        /// or freed, so one prepared query serves many executions. Each execute runs in an
        /// Execution: the last one restarted when it finished cleanly, else a new one (a cancel
        /// or a failure always drops it). The statement's lock serialises its callers; only CancelExecute(true) comes
        /// from another thread while one of them runs, and it never touches the execution: the
        /// execution is replaced under m_executionLock, which the cancel takes only to ask whether
        /// the current one forwards a cancel, never across the cancel's call to the data store.
        class QueryExecutor
        {
        public:
            enum Mode
            {
                /// SQLPrepare.
                MODE_PREPARE = 0,
                /// SQLPrepare with SQL_ATTR_ENABLE_AUTO_IPD on: the IPD is populated from the query.
                MODE_PREPARE_AUTO_IPD = 1,
                /// SQLExecDirect.
                MODE_EXECUTE_DIRECT = 2
            };

            /// One run of the statement; the strategy follows the data store executor's pushed
            /// parameter mode.
            using Execution = ODBC::Execution;

            /// Prepares the text through the data engine and brings the IPD and the IRD in line.
            QueryExecutor(Mode in_mode, DAZ::IDataEngine& in_engine, Support::kadro_wstring const& in_sql,
                          Statement& in_statement);
            ~QueryExecutor();

            QueryExecutor(QueryExecutor const&) = delete;
            QueryExecutor& operator=(QueryExecutor const&) = delete;

            /// SQLCancel (flag true: another function of the statement may be running) or the end of
            /// a failed data-at-execution sequence (false).
            void CancelExecute(bool in_otherFunctionRunning);
            /// Before every execute: drops the results, restarts the last execution when it finished
            /// cleanly (else drops it and makes a new one) and checks the descriptors against the
            /// query.
            Execution& ResetAndCheckExecuteErrors();
            /// The current execution, made when there is none.
            Execution& GetExecution();
            /// SQL_SUCCESS, SQL_SUCCESS_WITH_INFO, SQL_NO_DATA, SQL_NEED_DATA or SQL_ERROR.
            int16_t Execute();
            /// SQLParamData found no further parameter needing data.
            int16_t CompleteExecution();
            /// SQLParamData: the data pointer of the next parameter needing data.
            void* GetNextNeedDataPtr(bool& out_found);
            /// SQLPutData.
            void PutData(void* in_data, int64_t in_lengthOrIndicator);

            /// The prepared statement's own columns (null: it returns no rows), described first
            /// when the description is awaited.
            DAZ::IColumns* GetPrepareMetadata();
            /// Whether the prepared statement's description is still awaited: a query with markers
            /// the data store describes only when it is asked for, before or after its executions.
            /// No other state of the statement tells whether it is described.
            bool IsDescriptionAwaited() const { return m_descriptionAwaited; }
            /// The awaited description, now: the data store describes the text and the automatic
            /// IPD takes it, every record the application wrote since the preparation standing.
            /// Nothing once it is there; a failure leaves it awaited.
            void Describe();
            /// Before an execution: the awaited description when the automatic IPD lacks one of the
            /// parameters (the application left it to the IPD).
            void DescribeForUnboundParameters();
            /// The data store's description of parameter in_number (from 1), described first when
            /// awaited, whatever the application bound since: what SQLDescribeParam answers. Null
            /// without the automatic IPD (the IPD's record answers then) and beyond the parameters.
            ImplParamDescriptorRecord const* GetDescribedParameter(uint16_t in_number);

            DAZ::IQueryExecutor& GetDAZQueryExecutor() { return *m_dazExecutor; }
            /// Null when there are no results or none is current. Inline: an execution asks it
            /// several times.
            DAZ::IResult* GetCurrentResult()
            {
                return (nullptr == m_results) ? nullptr : m_results->GetCurrentResult();
            }
            /// SQLMoreResults: true when another result became current.
            bool MoveToNextResult();
            bool HasResults() const { return nullptr != m_results; }
            bool HasExecution() const { return nullptr != m_execution; }

        private:
            void TakeOutcome(int16_t in_code, DAZ::IResults* in_results);
            /// The current execution's results go (they read its context).
            void DropResults();
            /// The current execution goes: no longer current under the hand-over lock, then dropped
            /// outside it.
            void DropExecution();

            Statement& m_statement;
            /// Set once, by the constructor; lives as long as this object, which the statement's
            /// cancel lock keeps alive for a cancel from another thread.
            Support::AutoPtr<DAZ::IQueryExecutor> m_dazExecutor;
            /// Guards the pointer m_execution (not the execution itself) against a cancel from
            /// another thread: written only under it (but by the destructor, which no cancel can
            /// meet); read without it by the statement's callers.
            std::mutex m_executionLock;
            /// The current execution, one of the two below (kept in place: a statement executed
            /// directly makes one per statement); null when there is none.
            Execution* m_execution = nullptr;
            std::optional<ClassicExecution> m_classic;
            std::optional<StreamingExecution> m_streaming;
            /// Whether the current execution lets a cancel reach the data store executor while
            /// it runs; written with m_execution, read under the lock by the cancel.
            bool m_cancelReachesExecutor = false;
            /// The current execution's results, which it holds; null when there are none.
            DAZ::IResults* m_results = nullptr;
            /// SQLPrepare with SQL_ATTR_ENABLE_AUTO_IPD on.
            bool m_autoIpd = false;
            /// The one mark of a description still to come (IsDescriptionAwaited).
            bool m_descriptionAwaited = false;
            /// The description's parameters, by number (ImplParamDescriptor::DescribedParameters).
            std::vector<std::unique_ptr<ImplParamDescriptorRecord>> m_describedParameters;
        };
    }
}

#endif
