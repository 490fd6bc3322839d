#ifndef KADRO_ODBC_QUERYEXECUTION_PARAMETERS_INPUTPARAMSETITER_H
#define KADRO_ODBC_QUERYEXECUTION_PARAMETERS_INPUTPARAMSETITER_H

// Hands the data store one row of converted input values at a time.

#include "DAZ/IParameterSet.h"
#include "QueryExecution/Parameters/ParamValueConverter.h"
#include "QueryExecution/Parameters/ParameterSet.h"
#include "QueryExecution/Parameters/ParameterSets.h"

#include <cstdint>

namespace Kadro
{
    namespace ODBC
    {
        class AppDescriptor;
        class AppDescriptorRecord;
        class DiagManager;
        class ExecuteParamSource;
        class PreConvertedPushedParameterData;
        class Statement;

        class InputParamSetIter : public DAZ::IParameterSetIter
        {
        public:
            /// Takes over in_converter's cached converters for the execution.
            InputParamSetIter(Statement& in_statement, uint16_t in_numParams, ParameterSets const& in_paramSets,
                              ParamValueConverter& in_converter, PreConvertedPushedParameterData& in_preConverted);
            ~InputParamSetIter() override;

            /// Takes the next set and converts its row; false at the end.
            bool Next() override;
            DAZ::IParameterSet* GetParameterSet() override { return &m_inputSet; }
            uint64_t GetParameterSetIndex() override { return m_inputSet.GetParameterSetIndex(); }
            uint64_t GetParameterSetCount() override { return m_iterator.GetNumParameterSets(); }
            bool IsEmpty() override { return m_inputSet.IsEmpty(); }

            /// Whether a later execution of the statement can keep the sources: they still fit
            /// the statement's descriptors (in_descriptorsUnchanged: the descriptors they last
            /// fitted, unchanged since, which they still fit).
            bool CanRestart(Statement& in_statement, uint16_t in_numParams, bool in_descriptorsUnchanged) const;
            /// Starts over for a later execution that CanRestart allowed. The converters are
            /// dropped, as the application's side of a binding may have changed under them,
            /// unless in_keepConverters says the descriptors they were made for are unchanged.
            void Restart(ParameterSets const& in_paramSets, bool in_keepConverters);

        private:
            void PullInput(uint64_t in_row);
            void ConvertOne(ExecuteParamSource& io_source, AppDescriptorRecord& in_record, uint16_t in_number);
            /// Keeps the pre-converted values in step after a failure at source in_failed.
            void SkipRemaining(size_t in_failed, uint64_t in_row);
            void PositionRecord(AppDescriptorRecord& in_record, uint64_t in_row);

            AppDescriptor* m_apd;
            InputParameterSet m_inputSet;
            DiagManager& m_diagManager;
            ParameterSets::Iterator m_iterator;
            PreConvertedPushedParameterData& m_preConverted;
            ParamValueConverter m_converter;
            uint16_t m_numParams;
        };
    }
}

#endif
