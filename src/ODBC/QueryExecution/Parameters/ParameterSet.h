#ifndef KADRO_ODBC_QUERYEXECUTION_PARAMETERS_PARAMETERSET_H
#define KADRO_ODBC_QUERYEXECUTION_PARAMETERS_PARAMETERSET_H

#include "DAZ/IParameterSet.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Kadro
{
    namespace ODBC
    {
        class ExecuteParamSource;
        class ImplParamDescriptor;

        /// The parameter sources of one row, owned; the row moves, the sources stay.
        class ParameterSet : public DAZ::IParameterSet
        {
        public:
            ParameterSet(ImplParamDescriptor* in_ipd, uint16_t in_numParams);
            ~ParameterSet() override;

            void GetParamSources(std::vector<DAZ::IParameterSource*>& out_sources) override;
            /// All parameters of the statement, not only those of this set.
            uint16_t GetTotalNumParams() override { return m_numParams; }

            uint64_t GetParameterSetIndex() const { return m_parameterSetIndex; }
            void Next() { ++m_parameterSetIndex; }
            /// Back before the first set, for a later execution.
            void Rewind() { m_parameterSetIndex = 0; }
            bool IsEmpty() const { return m_sources.empty(); }
            std::vector<std::unique_ptr<ExecuteParamSource>> const& GetSources() const { return m_sources; }
            ImplParamDescriptor* GetIPD() const { return m_ipd; }
            uint16_t GetNumParams() const { return m_numParams; }

        protected:
            ImplParamDescriptor* m_ipd;
            std::vector<std::unique_ptr<ExecuteParamSource>> m_sources;
            uint16_t m_numParams;
            uint64_t m_parameterSetIndex;
        };

        /// One input source per input and input/output parameter, over the IPD's records.
        class InputParameterSet : public ParameterSet
        {
        public:
            InputParameterSet(ImplParamDescriptor* in_ipd, uint16_t in_numParams);

            /// Whether a later execution over in_ipd with in_numParams parameters can keep these
            /// sources: the same input parameters, each source still fitting its record.
            bool FitsDescriptor(ImplParamDescriptor* in_ipd, uint16_t in_numParams) const;
            /// Rewinds and restarts every source for a later execution.
            void Restart();
        };

        /// One output source per input/output and output parameter, over copies of the records.
        class OutputParameterSet : public ParameterSet
        {
        public:
            OutputParameterSet(ImplParamDescriptor* in_ipd, uint16_t in_numParams);
        };
    }
}

#endif
