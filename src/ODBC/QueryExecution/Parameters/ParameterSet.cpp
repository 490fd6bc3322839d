// The parameter sources of one row: the input side over the IPD's records, the output side over
// copies of them.

#include "QueryExecution/Parameters/ParameterSet.h"

#include "Descriptor/ImplParamDescriptor.h"
#include "Exceptions/ODBCInternalException.h"
#include "QueryExecution/Parameters/ExecuteParamSource.h"
#include "Support/KadroThrow.h"

#include <sql.h>
#include <sqlext.h>

namespace Kadro
{
    namespace ODBC
    {
        namespace
        {
            // A number without a record throws here, so the constructors below can use the record
            // of any number that has passed this call without testing it for null.
            int16_t ParameterTypeOf(ImplParamDescriptor& in_ipd, uint16_t in_number)
            {
                ImplParamDescriptorRecord* record = in_ipd.GetRecordIfAny(in_number);
                if (nullptr == record)
                {
                    KDTHROW(ODBCInternalException(Support::kadro_wstring("DescRecNotFound")));
                }
                int16_t type = 0;
                record->GetField(nullptr, SQL_DESC_PARAMETER_TYPE, &type, sizeof(type), nullptr, false);
                return type;
            }
        }

        ParameterSet::ParameterSet(ImplParamDescriptor* in_ipd, uint16_t in_numParams) :
            m_ipd(in_ipd), m_numParams(in_numParams), m_parameterSetIndex(0)
        {
            // Each parameter yields at most one source, so this capacity is enough and the vector
            // never regrows while a constructor fills it.
            m_sources.reserve(in_numParams);
        }

        // Defined here because the header only forward-declares ExecuteParamSource, and destroying
        // the unique_ptr elements needs the complete type.
        ParameterSet::~ParameterSet() {}

        void ParameterSet::GetParamSources(std::vector<DAZ::IParameterSource*>& out_sources)
        {
            // The pointers handed out are borrowed: the set still owns the sources, which stand in
            // ascending parameter number.
            out_sources.clear();
            for (auto const& source : m_sources)
            {
                out_sources.push_back(source.get());
            }
        }

        InputParameterSet::InputParameterSet(ImplParamDescriptor* in_ipd, uint16_t in_numParams) :
            ParameterSet(in_ipd, in_numParams)
        {
            // With 65535 parameters, ++n wraps to 0 and n <= in_numParams would hold forever; the
            // test against 0 ends the loop.
            for (uint16_t n = 1; (0 != n) && (n <= in_numParams); ++n)
            {
                int16_t const type = ParameterTypeOf(*in_ipd, n);
                if ((SQL_PARAM_INPUT == type) || (SQL_PARAM_INPUT_OUTPUT == type))
                {
                    m_sources.emplace_back(in_ipd->MakeNewExecuteParamSource(n, true));
                }
            }
        }

        bool InputParameterSet::FitsDescriptor(ImplParamDescriptor* in_ipd, uint16_t in_numParams) const
        {
            if ((in_ipd != m_ipd) || (in_numParams != m_numParams))
            {
                return false;
            }
            // Position in m_sources, which has no entry for output parameters. With 1 input, 2
            // output and 3 input, parameter 3 is compared with m_sources[1].
            size_t next = 0;
            for (uint16_t n = 1; (0 != n) && (n <= in_numParams); ++n)
            {
                ImplParamDescriptorRecord* record = in_ipd->GetRecordIfAny(n);
                if (nullptr == record)
                {
                    // A missing record only means the sources cannot be kept; the constructor
                    // throws for the same gap.
                    return false;
                }
                DAZ::DAZParameterType const type = record->GetParameterType();
                if ((DAZ::DAZ_PARAM_INPUT != type) && (DAZ::DAZ_PARAM_INPUT_OUTPUT != type))
                {
                    continue;
                }
                if ((next >= m_sources.size()) || !m_sources[next]->FitsRecord(record))
                {
                    return false;
                }
                ++next;
            }
            // Sources left over belong to parameters that are no longer inputs, so the set does
            // not fit.
            return next == m_sources.size();
        }

        void InputParameterSet::Restart()
        {
            Rewind();
            for (auto const& source : m_sources)
            {
                source->Restart();
            }
        }

        OutputParameterSet::OutputParameterSet(ImplParamDescriptor* in_ipd, uint16_t in_numParams) :
            ParameterSet(in_ipd, in_numParams)
        {
            for (uint16_t n = 1; (0 != n) && (n <= in_numParams); ++n)
            {
                int16_t const type = ParameterTypeOf(*in_ipd, n);
                // An input/output parameter passes this test and the one in InputParameterSet, so
                // it has a separate source in each set.
                if ((SQL_PARAM_INPUT_OUTPUT == type) || (SQL_PARAM_OUTPUT == type))
                {
                    m_sources.emplace_back(new ExecuteParamSource(in_ipd->GetRecordIfAny(n), false, true));
                }
            }
        }
    }
}
