#ifndef KADRO_DAZ_IPARAMETERSOURCE_H
#define KADRO_DAZ_IPARAMETERSOURCE_H

// One parameter of a statement as the data store sees it: its metadata, its converted input
// value, and the value into which the data store writes an output. Implemented by the ODBC layer
// over the implementation parameter descriptor; the data store never reads application buffers.

#include "DAZ/DAZSemanticsTypes.h"
#include "Support/AutoPtr.h"
#include "Support/EncodingType.h"
#include "Support/kadro_wstring.h"

#include <cstdint>

namespace Kadro
{
    namespace Support
    {
        class AttributeData;
        class SqlData;
        class SqlTypeMetadata;
    }

    namespace DAZ
    {
        /// Whether a parameter accepts NULL, with the ODBC numbers.
        enum DAZNullable : int32_t
        {
            DAZ_NO_NULLS = 0,
            DAZ_NULLABLE = 1,
            DAZ_NULLABLE_UNKNOWN = 2
        };

        /// Operations keep this order: the data store and the ODBC layer agree on it.
        class IParameterSource
        {
        public:
            virtual ~IParameterSource() {}

            // Metadata.

            virtual int32_t GetIntervalPrecision() const = 0;
            virtual uint32_t GetLength() const = 0;
            virtual Support::kadro_wstring GetName() const = 0;
            virtual int32_t GetNumPrecRadix() const = 0;
            virtual DAZParameterType GetParameterType() const = 0;
            virtual int16_t GetPrecision() const = 0;
            virtual int16_t GetScale() const = 0;
            virtual Support::EncodingType GetEncoding() const = 0;
            virtual int16_t GetSqlType() const = 0;
            virtual DAZNullable IsNullable() const = 0;
            virtual bool IsUnsigned() const = 0;
            /// From 1.
            virtual uint16_t GetParameterNumber() const = 0;
            virtual bool IsCaseSensitive() const = 0;
            virtual bool IsUnnamed() const = 0;
            /// Owned by the source's descriptor record.
            virtual Support::SqlTypeMetadata* GetMetadata() const = 0;

            // Description, accepted only while the data store describes the parameters.

            virtual void SetCaseSensitive(bool in_caseSensitive) = 0;
            virtual void SetIntervalPrecision(int32_t in_precision) = 0;
            virtual void SetLength(uint32_t in_length) = 0;
            virtual void SetName(Support::kadro_wstring const& in_name) = 0;
            virtual void SetParameterType(DAZParameterType in_type) = 0;
            virtual void SetPrecision(int16_t in_precision) = 0;
            virtual void SetScale(int16_t in_scale) = 0;
            virtual void SetEncoding(Support::EncodingType in_encoding) = 0;
            virtual void SetNullable(DAZNullable in_nullable) = 0;
            virtual void SetSQLType(int16_t in_sqlType) = 0;
            virtual void SetUnnamed(bool in_unnamed) = 0;

            virtual uint32_t GetOctetLength() const = 0;
            virtual int16_t GetDataSourceType() const = 0;
            /// The binding (type, length and the like) changed since the statement last ran.
            virtual bool HasBindingChanged() const = 0;
            virtual void SetUnsigned(bool in_unsigned) = 0;

            // Values, during execution and data-at-execution.

            /// The value the data store writes an output into; owned by the source.
            virtual Support::SqlData* GetSqlDataForOutput() = 0;
            /// The value arrives later as pushed data.
            virtual bool IsPushedValue() const = 0;
            virtual bool IsNull() const = 0;
            /// The parameter takes the column default (SQL_DEFAULT_PARAM).
            virtual bool IsInputDefaultValue() const = 0;
            /// The input bytes and their length; null (length untouched) for a NULL value.
            virtual void const* GetInputData(uint32_t& out_length) = 0;
            /// The input value, also when NULL; owned by the source.
            virtual Support::SqlData* GetInputSqlData() = 0;
            /// A data-store-defined field of the parameter, or null; owned by the record.
            virtual Support::AttributeData* GetCustomField(int16_t in_fieldId) const = 0;
            virtual void SetCustomField(int16_t in_fieldId, Support::AutoPtr<Support::AttributeData> in_value) = 0;
        };
    }
}

#endif
