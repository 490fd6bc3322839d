#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLCTYPEMETADATA_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLCTYPEMETADATA_H

// The C type of one application buffer as an application descriptor record defines it. The
// base's octet length is the buffer's size (set by the ODBC layer); the fixed octet length is the
// size of one value of a fixed-size C type.

#include "Support/TypedDataWrapper/TypeMetadata.h"

#include <cstdint>

namespace Kadro
{
    namespace Support
    {
        class SqlCTypeMetadata : public TypeMetadata
        {
        public:
            SqlCTypeMetadata(int16_t in_cType, bool in_requiresPrecision);
            ~SqlCTypeMetadata() override;

            /// SQL_C_NUMERIC with a negative precision throws.
            void CheckValidity() const override;

            int16_t GetCType() const { return m_cType; }

            uint64_t GetFixedOctetLength() const { return m_fixedOctetLength; }
            void SetFixedOctetLength(uint64_t in_length) { m_fixedOctetLength = in_length; }

            /// True: converters take the fixed octet length as the target length, else the
            /// buffer's octet length.
            bool IsFixedLength() const { return m_isFixedLength; }
            void SetIsFixedLength(bool in_value) { m_isFixedLength = in_value; }

            uint64_t GetLengthOrIntervalPrecision() const { return m_lengthOrIntervalPrecision; }
            void SetLengthOrIntervalPrecision(uint64_t in_value) { m_lengthOrIntervalPrecision = in_value; }
            int16_t GetPrecision() const { return m_precision; }
            void SetPrecision(int16_t in_precision) { m_precision = in_precision; }
            int16_t GetScale() const { return m_scale; }
            void SetScale(int16_t in_scale) { m_scale = in_scale; }

            bool RequiresPrecision() const { return m_requiresPrecision; }

            /// Whether the application left these descriptor fields at the type's defaults.
            bool IsLengthOrIntervalPrecisionDefault() const { return m_isLengthOrIntervalPrecisionDefault; }
            bool IsPrecisionDefault() const { return m_isPrecisionDefault; }
            void SetLengthOrIntervalPrecisionOverridden() { m_isLengthOrIntervalPrecisionDefault = false; }
            void SetPrecisionOverridden() { m_isPrecisionDefault = false; }

            /// For the factory: everything back to what the constructor makes for the type, the
            /// type-class flags and octet length cleared, so a buffer is re-typed without a new object.
            void Retype(int16_t in_cType, bool in_requiresPrecision);

        private:
            SqlCTypeMetadata(const SqlCTypeMetadata&) = delete;
            SqlCTypeMetadata& operator=(const SqlCTypeMetadata&) = delete;

            int16_t m_cType;
            uint64_t m_fixedOctetLength;
            uint64_t m_lengthOrIntervalPrecision;
            int16_t m_precision;
            int16_t m_scale;
            bool m_isFixedLength;
            bool m_requiresPrecision;
            bool m_isLengthOrIntervalPrecisionDefault;
            bool m_isPrecisionDefault;
        };
    }
}

#endif
