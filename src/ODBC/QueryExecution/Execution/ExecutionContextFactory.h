#ifndef KADRO_ODBC_QUERYEXECUTION_EXECUTION_EXECUTIONCONTEXTFACTORY_H
#define KADRO_ODBC_QUERYEXECUTION_EXECUTION_EXECUTIONCONTEXTFACTORY_H

#include "Descriptor/ParamDescriptorStamp.h"
#include "QueryExecution/Parameters/InputParamSetIter.h"
#include "QueryExecution/Parameters/OutputParamSetIter.h"
#include "QueryExecution/Parameters/ParameterSetStatusSet.h"
#include "QueryExecution/Parameters/ParameterSets.h"
#include "QueryExecution/Parameters/PreConvertedPushedParameterData.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace Kadro
{
    namespace DAZ
    {
        class IQueryExecutor;
    }

    namespace ODBC
    {
        class AppDescriptor;
        class ParamValueConverter;
        class PushedParamConverter;
        class Statement;

        /// A walk over the application's parameter rows that finds the rows whose value of one
        /// parameter is given at execution time. Needs at least one parameter set.
        class DataAtExecWalk
        {
        public:
            /// Stands on the first parameter set.
            explicit DataAtExecWalk(ParameterSets const& in_sets);

            bool IsOnRow() const { return m_onRow; }
            /// The application row (from 1) the walk stands on.
            uint64_t GetRow() const { return m_iterator.GetCurrentRow(); }
            /// One row on; false past the last.
            bool Advance();
            /// From the current row on, the next row whose octet length of the parameter is
            /// SQL_DATA_AT_EXEC or SQL_LEN_DATA_AT_EXEC(n) and whose indicator is not SQL_NULL_DATA;
            /// the walk stays on it. False (and past the last row) when there is none. Positions the
            /// APD record on each row it examines.
            bool FindNextDataAtExecParam(AppDescriptor& in_apd, uint16_t in_parameter);

        private:
            ParameterSets::Iterator m_iterator;
            bool m_onRow;
        };

        /// What the data store executor's Execute receives: the status set, the input iterator and
        /// the output iterator of one run.
        class ExecutionContext
        {
        public:
            ExecutionContext(Statement& in_statement, DAZ::IQueryExecutor& in_executor, ParameterSets const& in_sets,
                             uint16_t in_numParams, ParamValueConverter& in_converter,
                             PreConvertedPushedParameterData& in_preConverted);

            ExecutionContext(ExecutionContext const&) = delete;
            ExecutionContext& operator=(ExecutionContext const&) = delete;

            ParameterSetStatusSet& GetStatusSet() { return m_statuses; }
            InputParamSetIter& GetInputs() { return m_inputs; }
            OutputParamSetIter& GetOutputs() { return m_outputs; }

            /// Starts over for a later execution over the same parameter sets (rebuilt in place);
            /// false when the statement's descriptors no longer fit what the context holds, which
            /// must then be made anew.
            bool Restart(Statement& in_statement, DAZ::IQueryExecutor& in_executor, uint16_t in_numParams,
                         ParameterSets const& in_sets);

        private:
            ParameterSetStatusSet m_statuses;
            InputParamSetIter m_inputs;
            OutputParamSetIter m_outputs;
            /// The descriptors the sources last fitted.
            ParamDescriptorStamp m_fitted;
        };

        /// Builds an execution's parameter sets and, once every value that must arrive before the
        /// run has been collected, its context.
        class ExecutionContextFactory
        {
        public:
            ExecutionContextFactory(Statement& in_statement, DAZ::IQueryExecutor& in_executor,
                                    PushedParamConverter& in_converter);
            ~ExecutionContextFactory();

            ExecutionContextFactory(ExecutionContextFactory const&) = delete;
            ExecutionContextFactory& operator=(ExecutionContextFactory const&) = delete;

            /// The parameter count of the execution, fixed on first use.
            uint16_t GetNumParams();
            /// Built from the APD on first use.
            ParameterSets& GetParameterSets()
            {
                if (!m_parameterSets)
                {
                    BuildParameterSets();
                }
                return *m_parameterSets;
            }

            /// The context; null while a collected value is pending. The first call starts the
            /// collection.
            ExecutionContext* GetExecutionContext(ParamValueConverter& io_converter);
            /// The context when it is built, else null; builds nothing.
            ExecutionContext* GetContextIfBuilt() { return (m_contextBuilt && m_context) ? &*m_context : nullptr; }

            /// Starts over for a later execution of the statement: the parameter sets and the
            /// collected values are taken anew, and the parameter count too unless the descriptors
            /// are unchanged since it was found as the query demands it; the context is kept for
            /// the next build, which restarts it when it still fits.
            void Restart(bool in_descriptorsUnchanged);

            /// Looks for the next value to collect (in_advance: past the current one first) and sets
            /// the converter up for it; with none left, builds the context and answers false.
            bool MoveToNextPushedParamToCache(bool in_advance, ParamValueConverter& io_converter);

            bool IsPending() const { return m_pending; }
            uint16_t GetCachingParameter() const { return static_cast<uint16_t>(m_cachingParameter); }
            /// The application row (from 1) of the value being collected; 0 for none.
            uint64_t GetCachingRow() const;
            PreConvertedPushedParameterData* GetPreConvertedData()
            {
                return m_preConverted ? &*m_preConverted : nullptr;
            }

        private:
            void BuildParameterSets();
            void BuildContext(ParamValueConverter& io_converter);

            Statement& m_statement;
            DAZ::IQueryExecutor& m_dazExecutor;
            PushedParamConverter& m_converter;
            std::optional<ParameterSets> m_parameterSets;
            std::optional<PreConvertedPushedParameterData> m_preConverted;
            std::optional<DataAtExecWalk> m_cachingWalk;
            std::optional<ExecutionContext> m_context;
            /// Wider than a parameter number, so the walk can pass the last one.
            uint32_t m_cachingParameter;
            std::optional<uint16_t> m_numParams;
            /// m_numParams is the query's own count, the bound records agreeing with it (no
            /// connection setting was asked).
            bool m_numParamsAsDemanded;
            bool m_pending;
            /// The collection of values before the run has begun in this execution.
            bool m_collecting;
            /// m_context belongs to this execution (otherwise it is a former one's, or none).
            bool m_contextBuilt;
        };
    }
}

#endif
