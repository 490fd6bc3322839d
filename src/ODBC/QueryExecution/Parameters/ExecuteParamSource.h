#ifndef KADRO_ODBC_QUERYEXECUTION_PARAMETERS_EXECUTEPARAMSOURCE_H
#define KADRO_ODBC_QUERYEXECUTION_PARAMETERS_EXECUTEPARAMSOURCE_H

#include "QueryExecution/Parameters/DataParamSource.h"

namespace Kadro
{
    namespace ODBC
    {
        /// One side (input or output) of a parameter during an execution. An input/output
        /// parameter has two: the input one over the IPD's record, the output one over a copy.
        class ExecuteParamSource : public DataParamSource
        {
        public:
            ExecuteParamSource(ImplParamDescriptorRecord* in_record, bool in_isInput, bool in_useCopy);
            ~ExecuteParamSource() override;

            Support::SqlData* GetSqlDataForOutput() override;
            bool IsPushedValue() const override;
            void const* GetInputData(uint32_t& out_length) override;
            Support::SqlData* GetInputSqlData() override;
            Support::AttributeData* GetCustomField(int16_t in_fieldId) const override;
            void SetCustomField(int16_t in_fieldId, Support::AutoPtr<Support::AttributeData> in_value) override;

            bool IsInput() const { return m_isInput; }
            void SetPushed(bool in_pushed) { m_isPushed = in_pushed; }
            bool WasSqlDataForOutputRequested() const { return m_outputRequested; }
            /// Before each parameter set: not NULL, not pushed, not the default.
            void ResetForInput();

        private:
            bool m_isInput;
            bool m_isPushed;
            bool m_outputRequested;
        };
    }
}

#endif
