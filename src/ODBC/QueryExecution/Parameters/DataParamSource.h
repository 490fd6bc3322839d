/*
 * Adds a value to the descriptor view of ImplParamSource. The source owns one SqlData and a flag
 * for "use the default", and ExecuteParamSource builds on both with a direction and a pushed
 * state. InputParamSetIter fills the value through GetSqlData, and OutputParamSetIter reads it the
 * same way to write the application's buffers.
 */
#ifndef KADRO_ODBC_QUERYEXECUTION_PARAMETERS_DATAPARAMSOURCE_H
#define KADRO_ODBC_QUERYEXECUTION_PARAMETERS_DATAPARAMSOURCE_H

#include "QueryExecution/Parameters/ImplParamSource.h"

#include <memory>

namespace Kadro
{
    namespace ODBC
    {
        /// A parameter with a value, made from the record's SQL type; its description is fixed.
        class DataParamSource : public ImplParamSource
        {
        public:
            DataParamSource(ImplParamDescriptorRecord* in_record, bool in_useCopy);
            ~DataParamSource() override;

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

            bool IsNull() const override;
            bool IsInputDefaultValue() const override;

            /// The value, whatever the state.
            Support::SqlData* GetSqlData() const { return m_data.get(); }
            // InputParamSetIter sets this when the collected values hold none for the row;
            // ResetForInput must clear it before the next set.
            void SetInputDefault(bool in_isDefault) { m_isInputDefault = in_isDefault; }

        protected:
            // Sole owner: a pointer from GetSqlData must not be deleted or kept longer than the
            // source.
            std::unique_ptr<Support::SqlData> m_data;
            bool m_isInputDefault;
        };
    }
}

#endif
