#ifndef KADRO_ODBC_QUERYEXECUTION_EXECUTION_EXECUTIONRESULTS_H
#define KADRO_ODBC_QUERYEXECUTION_EXECUTION_EXECUTIONRESULTS_H

#include "DAZ/DAZSimpleRowCountResult.h"
#include "DAZ/ExecutedSQLInfo.h"
#include "DAZ/IQueryExecutor.h"
#include "DAZ/IResults.h"
#include "Support/AutoPtr.h"
#include "Support/kadro_wstring.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace Kadro
{
    namespace Support
    {
        class IWarningListener;
    }

    namespace ODBC
    {
        class OutputParamSetIter;
        class ParameterSetStatusSet;
        class Statement;

        /// Stores the count through SQL_ATTR_PARAMS_PROCESSED_PTR when the application set it.
        void StoreParamsProcessed(Statement& in_statement, uint64_t in_count);

        /// The data store executor's walk over its results as IResults. Every move attaches the
        /// output iterator to the APD and the status set to the IPD's status array, under the APD's
        /// and then the IPD's lock, because SQLMoreResults reaches it outside an execute.
        class IQueryExecutorResultsToIResults : public DAZ::IResults
        {
        public:
            /// Takes the executor's results; in_savedProcessed receives the processed count when the
            /// results end (may be null).
            IQueryExecutorResultsToIResults(Support::AutoPtr<DAZ::IQueryExecutor::Results> in_results,
                                            Support::IWarningListener& in_listener, ParameterSetStatusSet& in_statuses,
                                            OutputParamSetIter& in_outputs, Statement& in_statement,
                                            DAZ::IResult* in_current, uint64_t* in_savedProcessed);
            ~IQueryExecutorResultsToIResults() override;

            DAZ::IResult* GetCurrentResult() override;
            bool GetSourceParameterSet(uint64_t& out_index) const override;
            /// The executor's count when it knows one, else 1.
            uint64_t GetResultsCount() override;
            bool Next() override;
            /// Refused: the results move forward only.
            void Reset() override;

        private:
            Support::AutoPtr<DAZ::IQueryExecutor::Results> m_results;
            Support::IWarningListener& m_listener;
            ParameterSetStatusSet& m_statuses;
            OutputParamSetIter& m_outputs;
            Statement& m_statement;
            DAZ::IResult* m_current;
            uint64_t* m_savedProcessed;
        };

        /// The results of one execution: first the leading row counts of 0 (served by this object
        /// itself as a row-count result), then the adapter's current result and its successors.
        class ExecutionResults : public DAZ::IResults, public DAZ::DAZSimpleRowCountResult
        {
        public:
            enum State
            {
                /// No further result from the adapter.
                STATE_EXHAUSTED = 1,
                /// The adapter holds a current result.
                STATE_CURRENT = 2
            };

            explicit ExecutionResults(Statement& in_statement);
            ~ExecutionResults() override;

            /// Empty again, as a new one: the adapter goes with the executor's results it holds.
            void Restart();

            /// Walks the executor's results up to the first result set or row count that is not 0,
            /// keeping the zero counts met on the way; then builds the adapter. True when the walk
            /// stopped at a current result. The first result goes to the diagnostics header, a result
            /// set's row count only with in_withCursorRowCount (an execute's answer; SQLParamData's
            /// leaves it unknown).
            bool CacheRowcountResults(Support::AutoPtr<DAZ::IQueryExecutor::Results> in_results,
                                      Support::IWarningListener& in_listener, ParameterSetStatusSet& in_statuses,
                                      OutputParamSetIter& in_outputs, bool in_withCursorRowCount);

            bool HasCachedResults() const { return !m_cached.empty(); }
            State GetState() const { return m_state; }
            void SetPublishOnExhaustion(bool in_publish) { m_publishOnExhaustion = in_publish; }
            bool GetPublishOnExhaustion() const { return m_publishOnExhaustion; }
            /// Stores the count through SQL_ATTR_PARAMS_PROCESSED_PTR now, once.
            void PublishProcessedCount(uint64_t in_count);

            // IResults.
            DAZ::IResult* GetCurrentResult() override;
            bool GetSourceParameterSet(uint64_t& out_index) const override;
            uint64_t GetResultsCount() override;
            bool Next() override;
            void Reset() override;

            // The row-count result.
            DAZ::ExecutedSQLInfo const& GetExecutedSQLInfo() const override;

        private:
            struct CachedResult
            {
                Support::kadro_wstring const* description;
                int16_t code;
            };

            void SetInfoFromLastCached();

            Statement& m_statement;
            std::set<Support::kadro_wstring> m_descriptions;
            /// The last entry is the current one.
            std::vector<CachedResult> m_cached;
            DAZ::ExecutedSQLInfo m_info;
            // In place: one execution's results allocate no adapter.
            std::optional<IQueryExecutorResultsToIResults> m_adapter;
            uint64_t m_savedProcessed;
            State m_state;
            bool m_publishOnExhaustion;
        };
    }
}

#endif
