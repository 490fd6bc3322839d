#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_TYPEMETADATA_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_TYPEMETADATA_H

// What SQL and C type descriptions share: the TDWType, radix, octet length, text encoding and
// ten type-class flags. A driver adds its own descriptor fields by overriding the field hooks.

#include "Support/AttributeData.h"
#include "Support/AutoPtr.h"
#include "Support/EncodingType.h"
#include "Support/TypedDataWrapper/TDWType.h"

#include <cstdint>
#include <map>

namespace Kadro
{
    namespace Support
    {
        /// Custom descriptor field ids and the kind of value each holds.
        typedef std::map<int16_t, AttributeType> TypeMetadataCustomFields;

        /// The custom fields of every standard type: none.
        extern const TypeMetadataCustomFields g_emptyCustomFields;

        class TypeMetadata
        {
        public:
            virtual ~TypeMetadata();

            /// Throws when the description cannot be used for a conversion.
            virtual void CheckValidity() const = 0;

            /// Custom fields: the standard types have none and throw InvalidOperationException.
            virtual void SetField(int16_t in_fieldId, AutoPtr<AttributeData> in_value);
            virtual AttributeData* GetField(int16_t in_fieldId) const;
            virtual const TypeMetadataCustomFields& GetCustomFields() const;

            TDWType GetTDWType() const { return m_tdwType; }
            void SetTDWType(TDWType in_type) { m_tdwType = in_type; }

            int32_t GetNumPrecRadix() const { return m_numPrecRadix; }
            void SetNumPrecRadix(int32_t in_radix) { m_numPrecRadix = in_radix; }

            uint64_t GetOctetLength() const { return m_octetLength; }
            void SetOctetLength(uint64_t in_length) { m_octetLength = in_length; }

            EncodingType GetEncoding() const { return m_encoding; }
            void SetEncoding(EncodingType in_encoding) { m_encoding = in_encoding; }

            bool IsApproximateNumericType() const { return m_isApproximateNumeric; }
            bool IsBinaryType() const { return m_isBinary; }
            bool IsCharacterType() const { return m_isCharacter; }
            bool IsDatetimeType() const { return m_isDatetime; }
            bool IsExactNumericType() const { return m_isExactNumeric; }
            bool IsIntegerType() const { return m_isInteger; }
            bool IsIntervalType() const { return m_isInterval; }
            bool IsLOBType() const { return m_isLOB; }
            /// TIME or TIMESTAMP: a type with a time of day.
            bool IsTimeType() const { return m_isTime; }
            bool IsWideCharacterType() const { return m_isWideCharacter; }
            bool IsAnyCharacterType() const { return m_isCharacter || m_isWideCharacter; }

            void SetIsApproximateNumericType(bool in_value) { m_isApproximateNumeric = in_value; }
            void SetIsBinaryType(bool in_value) { m_isBinary = in_value; }
            void SetIsCharacterType(bool in_value) { m_isCharacter = in_value; }
            void SetIsDatetimeType(bool in_value) { m_isDatetime = in_value; }
            void SetIsExactNumericType(bool in_value) { m_isExactNumeric = in_value; }
            void SetIsIntegerType(bool in_value) { m_isInteger = in_value; }
            void SetIsIntervalType(bool in_value) { m_isInterval = in_value; }
            void SetIsLOBType(bool in_value) { m_isLOB = in_value; }
            void SetIsTimeType(bool in_value) { m_isTime = in_value; }
            void SetIsWideCharacterType(bool in_value) { m_isWideCharacter = in_value; }

            /// Clears all ten type-class flags.
            void ClearTypeFlags();

        protected:
            /// The factories set the type.
            TypeMetadata();
            TypeMetadata(const TypeMetadata& in_other);
            TypeMetadata& operator=(const TypeMetadata&) = delete;

        private:
            TDWType m_tdwType;
            int32_t m_numPrecRadix;
            uint64_t m_octetLength;
            EncodingType m_encoding;
            bool m_isApproximateNumeric;
            bool m_isBinary;
            bool m_isCharacter;
            bool m_isDatetime;
            bool m_isExactNumeric;
            bool m_isInteger;
            bool m_isInterval;
            bool m_isLOB;
            bool m_isTime;
            bool m_isWideCharacter;
        };
    }
}

#endif
