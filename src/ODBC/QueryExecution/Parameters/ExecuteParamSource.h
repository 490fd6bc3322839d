#ifndef KADRO_ODBC_QUERYEXECUTION_PARAMETERS_EXECUTEPARAMSOURCE_H
#define KADRO_ODBC_QUERYEXECUTION_PARAMETERS_EXECUTEPARAMSOURCE_H

#include "QueryExecution/Parameters/DataParamSource.h"

#include <cstdint>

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

            /// Whether the source still fits in_record for a later execution: the same record
            /// (never a copy), the value made for the metadata the record holds now, and that
            /// metadata still of the type, size and parameter type the value was made for.
            bool FitsRecord(ImplParamDescriptorRecord* in_record) const;
            /// A later execution keeps the source: the record's binding-changed mark is taken
            /// again (and cleared, as a new source does) and the value state starts over.
            void Restart();

        private:
            /// What the value was made for.
            struct Shape
            {
                /// The value's class follows the wrapper type.
                int TDWType;
                int16_t SqlType;
                int16_t ParameterType;
                int16_t Precision;
                int16_t Scale;
                int16_t DataSourceType;
                uint16_t UserDataType;
                uint64_t Length;
                bool IsUnsigned;

                bool operator==(Shape const& in_other) const;
            };
            static Shape ShapeOf(ImplParamDescriptorRecord& in_record);
            /// Clears the record's binding-changed mark, except on the input side of an
            /// input/output parameter, whose output side clears it.
            void TakeBindingChanged();

            Shape m_shape;
            bool m_isInput;
            bool m_isPushed;
            bool m_outputRequested;
        };
    }
}

#endif
