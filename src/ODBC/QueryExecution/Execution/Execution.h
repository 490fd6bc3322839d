#ifndef KADRO_ODBC_QUERYEXECUTION_EXECUTION_EXECUTION_H
#define KADRO_ODBC_QUERYEXECUTION_EXECUTION_EXECUTION_H

#include "Descriptor/ParamDescriptorStamp.h"
#include "QueryExecution/Execution/ExecutionContextFactory.h"
#include "QueryExecution/Execution/ExecutionResults.h"
#include "QueryExecution/Execution/PushedParamConverter.h"

#include "DAZ/DAZSemanticsTypes.h"
#include "Support/AutoPtr.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace Kadro
{
    namespace DAZ
    {
        class IQueryExecutor;
        class IResults;
    }

    namespace ODBC
    {
        class Statement;

        /// One run of the statement: the parameter sets and status array of this run, the
        /// iterators handed to the data store, the data-at-execution progress and the pushed
        /// parameter converter. The constructor checks the descriptors against the query. A run
        /// that finished without asking for values at execution time serves the next execute of
        /// the statement through Restart, which checks the descriptors again and keeps only what
        /// still fits them; any other run is dropped and the next execute makes a new one.
        class Execution
        {
        public:
            /// LocateNextNeedDataParam's answers.
            enum NeedData
            {
                /// A parameter needs data, and the data goes to the data store.
                NEED_DATA_PUSH = 0,
                /// A parameter needs data, and the data is consumed and dropped.
                NEED_DATA_DISCARD = 1,
                /// No parameter needs data.
                NEED_DATA_NONE = 2
            };

            virtual ~Execution();

            Execution(Execution const&) = delete;
            Execution& operator=(Execution const&) = delete;

            /// Whether SQLCancel, while another function of the statement runs, goes to the data
            /// store executor (the execution itself is then left alone: that function owns it).
            virtual bool CancelReachesExecutorWhileRunning() const = 0;
            /// SQLCancel while no function of the statement runs, or the end of a failed
            /// data-at-execution sequence: the execution is dropped afterwards.
            virtual void CancelExecute() = 0;
            /// Whether the data store executor's pending cancel is to be cleared before the
            /// execution is dropped.
            virtual bool UseClearCancel() = 0;
            virtual int16_t DoExecute(ExecutionContext& io_context, DAZ::IResults*& out_results) = 0;
            /// Runs with every value in place. in_byExecute: the statement's execute runs it (not
            /// SQLParamData), whose answer records a result set's row count in the header.
            virtual int16_t DoCompleteExecution(ExecutionContext& io_context, DAZ::IResults*& out_results,
                                                bool in_byExecute) = 0;
            virtual int LocateNextNeedDataParam(std::optional<PushedParamCoord>& out_coord) = 0;

            /// Whether the execution can serve the statement's next execute: its run finished (with
            /// results), no value was asked for at execution time, and the strategy allows it.
            bool CanRestart() const { return m_finished && !m_askedForData && StrategyCanRestart(); }
            /// Starts over for the next execute (CanRestart must hold) and checks the descriptors
            /// against the query as a new execution does. On an exception the execution is to be
            /// dropped.
            void Restart();

            /// The context, or null while values that must arrive before the run are collected.
            ExecutionContext* TryGetExecutionContext();
            /// The context, which must exist.
            ExecutionContext& GetExecutionContext();

            /// True when a parameter needs data; the converter is then set up for it.
            bool FindNextNeedDataParam();
            /// SQLParamData: the data pointer of the parameter needing data.
            void* GetNextNeedDataPtr(bool& out_found);
            /// SQLParamData's token for parameter in_parameter of application row in_row (from 1; 0:
            /// none): the address the driver reads its value at.
            void* ApplicationAddress(uint16_t in_parameter, uint64_t in_row);
            /// SQLPutData.
            void PutData(void* in_data, int64_t in_lengthOrIndicator);

            /// The completion code of a run and its results (null with SQL_ERROR), which live in the
            /// execution until DropResults or its next run's end; the first result is recorded in
            /// the diagnostics header.
            int16_t FinishExecution(ExecutionContext& io_context, DAZ::IResults*& out_results, bool in_byExecute);
            /// The results of the last run go; they read the context, so they go before it. The
            /// emptied object serves the next run.
            void DropResults()
            {
                if (m_results)
                {
                    m_results->Restart();
                }
            }

            uint16_t GetNumParams() { return m_factory.GetNumParams(); }
            PushedParamConverter& GetConverter() { return m_converter; }
            ExecutionContextFactory& GetFactory() { return m_factory; }

        protected:
            Execution(Statement& in_statement, DAZ::IQueryExecutor& in_executor);

            /// The data store executor's Execute with the context's objects, the parameter-set
            /// mapper registered meanwhile; a bad default value becomes 07S01.
            void CallExecute(ExecutionContext& io_context);
            /// On a failure: logs it and publishes the processed count of the status set.
            void OnExecuteFailure(ExecutionContext* in_context, char const* in_className, char const* in_function);

            /// Whether the strategy's own state can start over.
            virtual bool StrategyCanRestart() const = 0;
            /// Puts the strategy's own state back as a new execution has it.
            virtual void RestartStrategy() = 0;

            Statement& m_statement;
            DAZ::IQueryExecutor& m_dazExecutor;
            PushedParamConverter m_converter;
            ExecutionContextFactory m_factory;

        private:
            /// A parameter's types whose conversion the table found legal.
            struct LegalConversion
            {
                bool known;
                int16_t sqlType;
                int16_t cType;
                DAZ::DAZParameterType ioType;
            };

            /// in_unchanged: the descriptors are those the last checks passed, unchanged since.
            void CheckDescriptors(bool in_unchanged);
            /// Whether SQL_ATTR_ODBC_VERSION is 2.
            bool IsODBC2() const;
            /// Decides the code from the parameter-set statuses; false with SQL_ERROR.
            bool CheckExecutionFailed(ExecutionContext& io_context, int16_t& out_code);

            /// The last run's results, in place and kept emptied between runs: a run allocates none.
            std::optional<ExecutionResults> m_results;
            /// The first parameters' last legal conversions: a restart with the same types skips the
            /// table (the connection's, which never changes).
            std::array<LegalConversion, 4> m_legalConversions{};
            /// The descriptors as the last checks passed them; none while a default C type is bound.
            ParamDescriptorStamp m_checked;
            /// The run ended in FinishExecution with results.
            bool m_finished = false;
            /// A value was asked for at execution time (collected before the run or pushed).
            bool m_askedForData = false;
        };

        /// Every data-at-execution value is collected first; then the data store executes once,
        /// with all parameter sets.
        class ClassicExecution : public Execution
        {
        public:
            ClassicExecution(Statement& in_statement, DAZ::IQueryExecutor& in_executor);
            ~ClassicExecution() override;

            bool CancelReachesExecutorWhileRunning() const override { return true; }
            void CancelExecute() override;
            bool UseClearCancel() override { return true; }
            int16_t DoExecute(ExecutionContext& io_context, DAZ::IResults*& out_results) override;
            int16_t DoCompleteExecution(ExecutionContext& io_context, DAZ::IResults*& out_results,
                                        bool in_byExecute) override;
            int LocateNextNeedDataParam(std::optional<PushedParamCoord>& out_coord) override;

        protected:
            bool StrategyCanRestart() const override { return true; }
            void RestartStrategy() override;

        private:
            std::optional<DataAtExecWalk> m_walk;
            uint16_t m_parameter;
        };

        /// The data store executes first and asks for the data-at-execution values one by one, in
        /// its own order, while it runs.
        class StreamingExecution : public Execution
        {
        public:
            StreamingExecution(Statement& in_statement, DAZ::IQueryExecutor& in_executor);
            ~StreamingExecution() override;

            bool CancelReachesExecutorWhileRunning() const override { return false; }
            void CancelExecute() override;
            bool UseClearCancel() override { return false; }
            int16_t DoExecute(ExecutionContext& io_context, DAZ::IResults*& out_results) override;
            int16_t DoCompleteExecution(ExecutionContext& io_context, DAZ::IResults*& out_results,
                                        bool in_byExecute) override;
            int LocateNextNeedDataParam(std::optional<PushedParamCoord>& out_coord) override;

            /// Cancels a run that has begun; the data store executor must not fail here.
            void StopExecution();

        protected:
            /// A run the data store drives is never kept.
            bool StrategyCanRestart() const override { return false; }
            void RestartStrategy() override {}

        private:
            void BeginExecution(ExecutionContext& io_context);
            int DoLocateNextNeedDataParam(std::optional<PushedParamCoord>& out_coord);

            /// Per parameter: its values are collected before the run.
            std::vector<uint8_t> m_collectedBeforeRun;
            /// Per parameter: the walk over its data-at-execution rows.
            std::vector<std::optional<DataAtExecWalk>> m_walks;
            /// The position the data store asked for while the application is still behind it.
            std::optional<PushedParamCoord> m_skipPosition;
            bool m_begun;
        };
    }
}

#endif
