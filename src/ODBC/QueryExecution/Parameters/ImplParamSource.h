#ifndef KADRO_ODBC_QUERYEXECUTION_PARAMETERS_IMPLPARAMSOURCE_H
#define KADRO_ODBC_QUERYEXECUTION_PARAMETERS_IMPLPARAMSOURCE_H

// The data store's view of one implementation parameter descriptor record. The getters read the
// record; the subclasses decide what the setters and the value operations do in each phase.

#include "DAZ/IParameterSource.h"

namespace Kadro
{
    namespace ODBC
    {
        class ImplParamDescriptorRecord;

        class ImplParamSource : public DAZ::IParameterSource
        {
        public:
            /// With in_useCopy the source works on (and owns) a copy of the record.
            ImplParamSource(ImplParamDescriptorRecord* in_record, bool in_useCopy);
            ~ImplParamSource() override;

            int32_t GetIntervalPrecision() const override;
            uint32_t GetLength() const override;
            Support::kadro_wstring GetName() const override;
            int32_t GetNumPrecRadix() const override;
            DAZ::DAZParameterType GetParameterType() const override;
            int16_t GetPrecision() const override;
            int16_t GetScale() const override;
            Support::EncodingType GetEncoding() const override;
            int16_t GetSqlType() const override;
            DAZ::DAZNullable IsNullable() const override;
            bool IsUnsigned() const override;
            uint16_t GetParameterNumber() const override;
            bool IsCaseSensitive() const override;
            bool IsUnnamed() const override;
            Support::SqlTypeMetadata* GetMetadata() const override;
            uint32_t GetOctetLength() const override;
            int16_t GetDataSourceType() const override;
            bool HasBindingChanged() const override;

            /// The record in use (the copy when there is one).
            ImplParamDescriptorRecord* GetIpdRecord() const { return m_record; }

        protected:
            ImplParamDescriptorRecord* m_record;
            ImplParamDescriptorRecord* m_ownedCopy;
            bool m_bindingChanged;

        private:
            ImplParamSource(ImplParamSource const&) = delete;
            ImplParamSource& operator=(ImplParamSource const&) = delete;
        };
    }
}

#endif
