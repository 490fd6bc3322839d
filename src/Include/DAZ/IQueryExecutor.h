#ifndef KADRO_DAZ_IQUERYEXECUTOR_H
#define KADRO_DAZ_IQUERYEXECUTOR_H

#include "Support/AutoPtr.h"

#include <cstdint>

namespace Kadro
{
    namespace Support
    {
        class IWarningListener;
    }

    namespace DAZ
    {
        class IColumns;
        class IParameterManager;
        class IParameterModifier;
        class IParameterSetIter;
        class IParameterSetStatusSet;
        class IParameterSource;
        class IResult;
        class IResults;

        /// How an executor takes its parameter values.
        enum DAZPushedParamMode : int32_t
        {
            /// Every value is handed to Execute.
            DAZ_PUSHED_PARAM_MODE_NONE = 0,
            /// Values are streamed in: the ODBC layer asks which one is wanted next.
            DAZ_PUSHED_PARAM_MODE_STREAMING = 1
        };

        /// One prepared statement, made by a data engine's Prepare: described, executed once or
        /// many times, and its results walked by the ODBC layer. Used by one thread at a time,
        /// except CancelExecute, which arrives from another while Execute runs.
        class IQueryExecutor
        {
        public:
            /// The executor's own verdict on an execution.
            enum Result : int32_t
            {
                /// The ODBC layer decides from the parameter-set statuses.
                RESULT_NONE = 0,
                RESULT_SUCCESS = 1,
                RESULT_SUCCESS_WITH_INFO = 2
            };

            /// The results of one execution as the ODBC layer walks them.
            class Results
            {
            public:
                virtual ~Results() {}

                /// True with the number of results, false when there is no count.
                virtual bool GetResultsCount(uint64_t& out_count) = 0;

                /// True with the number of the parameter set that produced the current result.
                virtual bool GetSourceParameterSet(uint64_t& out_parameterSet) const = 0;

                /// The first result on the first call, the next on every later one; null when
                /// there are no more, and null again on every call after that. Owned by the executor.
                virtual IResult* Next(Support::IWarningListener& in_listener, IParameterSetIter& in_outputs,
                                      IParameterSetStatusSet& in_statuses) = 0;
            };

            virtual ~IQueryExecutor() {}

            virtual void CancelExecute() = 0;
            virtual void ClearCancel() = 0;

            /// The prepared statement's own result columns, from its description: the same before
            /// and after its executions, owned by the executor; null for a statement without a
            /// result set. The default reads the current result (traced, never thrown), for an
            /// executor whose results exist from its preparation.
            virtual IColumns* GetPrepareMetadata();

            /// True while the prepared text has no description yet: the first GetPrepareMetadata or
            /// PopulateParameters, before or after its executions, describes it (its executions
            /// parse it with the values bound then). The ODBC layer asks once, at the preparation.
            /// The default describes at preparation.
            virtual bool IsDescriptionDeferred() { return false; }

            virtual void PopulateParameters(IParameterManager* in_manager) = 0;

            /// Revises the parameters; the default changes nothing.
            virtual void UpdateParameters(IParameterModifier& in_modifier);

            virtual void PushParamData(uint64_t in_parameterSet, IParameterSource* in_source) = 0;
            virtual void FinalizePushedParamData() = 0;

            virtual void Execute(Support::IWarningListener* in_listener, IParameterSetIter* in_inputs,
                                 IParameterSetIter* in_outputs, IParameterSetStatusSet* in_statuses) = 0;

            /// Owned by the executor.
            virtual IResults* GetResults() = 0;

            /// The default: no verdict, and a walk over GetResults() that does not own it.
            virtual Support::AutoPtr<Results> GetResults(Result& out_result);

            virtual uint16_t GetNumParams() = 0;

            /// The default: every value is handed to Execute.
            virtual DAZPushedParamMode GetPushedParamMode();

            /// The parameter wanted next in streaming mode; false when none. The default throws: an
            /// executor that streams must override it.
            virtual bool GetNextPushedParamRequested(uint64_t& out_parameterSet, uint16_t& out_parameter);

            /// Whether a character value bound whole for the parameter (from 1) is held to the
            /// column size it was bound with. The default: it is; an executor whose server judges
            /// what fits the parameter answers false.
            virtual bool LimitsByColumnSize(uint16_t in_parameter);

            /// The statement is done with the results; the default does nothing.
            virtual void Reset();
        };
    }
}

#endif
