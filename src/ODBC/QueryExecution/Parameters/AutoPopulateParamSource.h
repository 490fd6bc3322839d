/*
 * Declares the parameter source that stands in while the data store describes parameters. The
 * getters inherited from ImplParamSource read the descriptor record, and this class overrides the
 * setters and the value operations that depend on the phase. It derives straight from
 * ImplParamSource, not from DataParamSource, so it has no SqlData member and adds no state of its
 * own.
 */
#ifndef KADRO_ODBC_QUERYEXECUTION_PARAMETERS_AUTOPOPULATEPARAMSOURCE_H
#define KADRO_ODBC_QUERYEXECUTION_PARAMETERS_AUTOPOPULATEPARAMSOURCE_H

#include "QueryExecution/Parameters/ImplParamSource.h"

namespace Kadro
{
    namespace ODBC
    {
        /// Lets the data store describe a parameter into the IPD record; it has no value.
        class AutoPopulateParamSource : public ImplParamSource
        {
        public:
            // Offers no in_useCopy choice, unlike DataParamSource, so a caller cannot ask here for
            // a source that works on its own copy of the record.
            explicit AutoPopulateParamSource(ImplParamDescriptorRecord* in_record);
            ~AutoPopulateParamSource() override;

            void SetCaseSensitive(bool in_caseSensitive) override;
            void SetIntervalPrecision(int32_t in_precision) override;
            void SetLength(uint32_t in_length) override;
            void SetName(Support::kadro_wstring const& in_name) override;
            void SetParameterType(DAZ::DAZParameterType in_type) override;
            void SetPrecision(int16_t in_precision) override;
            void SetScale(int16_t in_scale) override;
            void SetEncoding(Support::EncodingType in_encoding) override;
            void SetNullable(DAZ::DAZNullable in_nullable) override;
            void SetSQLType(int16_t in_sqlType) override;
            void SetUnnamed(bool in_unnamed) override;
            void SetUnsigned(bool in_unsigned) override;

            Support::SqlData* GetSqlDataForOutput() override;
            bool IsPushedValue() const override;
            bool IsNull() const override;
            bool IsInputDefaultValue() const override;
            void const* GetInputData(uint32_t& out_length) override;
            Support::SqlData* GetInputSqlData() override;
            Support::AttributeData* GetCustomField(int16_t in_fieldId) const override;
            void SetCustomField(int16_t in_fieldId, Support::AutoPtr<Support::AttributeData> in_value) override;
        };
    }
}

#endif
