#ifndef KADRO_ODBC_QUERYEXECUTION_PARAMETERS_OUTPUTPARAMSETITER_H
#define KADRO_ODBC_QUERYEXECUTION_PARAMETERS_OUTPUTPARAMSETITER_H

// Writes the output values the data store left in the output sources back into the
// application's buffers, one row at a time.

#include "DAZ/IParameterSet.h"
#include "QueryExecution/Parameters/ParameterSet.h"
#include "QueryExecution/Parameters/ParameterSets.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace Kadro
{
    namespace ODBC
    {
        class AppDescriptor;
        class AppDescriptorRecord;
        class DiagManager;
        class ExecuteParamSource;
        class OutputParamWriter;
        class ParameterSetStatusSet;
        class Statement;

        class OutputParamSetIter : public DAZ::IParameterSetIter
        {
        public:
            OutputParamSetIter(Statement& in_statement, ParameterSetStatusSet& in_statuses, uint16_t in_numParams);
            ~OutputParamSetIter() override;

            /// Writes back the current set (if any), then takes the next; false at the end.
            bool Next() override;
            DAZ::IParameterSet* GetParameterSet() override { return &m_outputSet; }
            uint64_t GetParameterSetIndex() override { return m_outputSet.GetParameterSetIndex(); }
            uint64_t GetParameterSetCount() override { return m_iterator.GetNumParameterSets(); }
            bool IsEmpty() override { return m_outputSet.IsEmpty(); }

            /// Re-attaches to an APD (null detaches) and drops the converters.
            void UpdateAPD(AppDescriptor* in_apd);
            /// Whether a later execution can keep the iterator: it has no output parameter (output
            /// sources are copies of the records, so they are never kept) and the same count.
            bool CanRestart(Statement& in_statement, uint16_t in_numParams) const;
            /// Starts over for a later execution that CanRestart allowed.
            void Restart(Statement& in_statement);
            /// Writes the current row's outputs.
            void PushOutput();

        private:
            void PositionRecord(AppDescriptorRecord& in_record, uint64_t in_row);

            [[maybe_unused]] Statement& m_statement;
            AppDescriptor* m_apd;
            OutputParameterSet m_outputSet;
            DiagManager* m_diagManager;
            ParameterSetStatusSet& m_statuses;
            ParameterSets::Iterator m_iterator;
            /// By parameter number - 1.
            std::vector<std::unique_ptr<OutputParamWriter>> m_writers;
            bool m_hasCurrentSet;
            std::vector<std::pair<ExecuteParamSource*, AppDescriptorRecord*>> m_boundOutputs;
        };
    }
}

#endif
