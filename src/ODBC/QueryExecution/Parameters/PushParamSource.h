/*
 * Declares a parameter source, built on a descriptor record, that overrides how DataParamSource
 * supplies its input, as raw bytes with a length or as an SqlData, and how custom fields are read
 * and set.
 */
#ifndef KADRO_ODBC_QUERYEXECUTION_PARAMETERS_PUSHPARAMSOURCE_H
#define KADRO_ODBC_QUERYEXECUTION_PARAMETERS_PUSHPARAMSOURCE_H

#include "QueryExecution/Parameters/DataParamSource.h"

namespace Kadro
{
    namespace ODBC
    {
        /// One data-at-execution value (or piece of one) handed to the data store.
        class PushParamSource : public DataParamSource
        {
        public:
            // Explicit, so that a bare record pointer does not turn into a source unnoticed.
            explicit PushParamSource(ImplParamDescriptorRecord* in_record);
            ~PushParamSource() override;

            Support::SqlData* GetSqlDataForOutput() override;
            bool IsPushedValue() const override;
            void const* GetInputData(uint32_t& out_length) override;
            Support::SqlData* GetInputSqlData() override;
            Support::AttributeData* GetCustomField(int16_t in_fieldId) const override;
            void SetCustomField(int16_t in_fieldId, Support::AutoPtr<Support::AttributeData> in_value) override;
        };
    }
}

#endif
