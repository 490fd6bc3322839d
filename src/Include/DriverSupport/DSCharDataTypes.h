#ifndef KADRO_DRIVERSUPPORT_DSCHARDATATYPES_H
#define KADRO_DRIVERSUPPORT_DSCHARDATATYPES_H

// The character-carried SQL values: one template over a traits class per binary type. A traits
// class says how the text parses into the value (Parse) and how the value is written back as text
// into the owner's buffer (Render).

#include "DriverSupport/DSCharBaseDataType.h"
#include "Support/TypedDataWrapper/TDWDateTime.h"
#include "Support/TypedDataWrapper/TDWExactNumericType.h"
#include "Support/TypedDataWrapper/TDWGuid.h"
#include "Support/TypedDataWrapper/TDWIntervals.h"

#include <cstdint>

namespace Kadro
{
    namespace DriverSupport
    {
        /// BIT: 0 when the text begins with "0", else 1 (an empty text too).
        struct DSCharBitTraits
        {
            typedef uint8_t ValueType;
            static void Parse(ValueType& out_value, char const* in_text, uint32_t in_length,
                              Support::SqlTypeMetadata const* in_metadata);
            static void Render(ValueType const& in_value, Support::SqlTypeMetadata const* in_metadata,
                               DSCharBaseDataType& io_owner);
        };

        /// REAL: decimal text or the words of the non-finite values.
        struct DSCharRealTraits
        {
            typedef float ValueType;
            static void Parse(ValueType& out_value, char const* in_text, uint32_t in_length,
                              Support::SqlTypeMetadata const* in_metadata);
            static void Render(ValueType const& in_value, Support::SqlTypeMetadata const* in_metadata,
                               DSCharBaseDataType& io_owner);
        };

        /// DOUBLE (and FLOAT through the driver).
        struct DSCharDoubleTraits
        {
            typedef double ValueType;
            static void Parse(ValueType& out_value, char const* in_text, uint32_t in_length,
                              Support::SqlTypeMetadata const* in_metadata);
            static void Render(ValueType const& in_value, Support::SqlTypeMetadata const* in_metadata,
                               DSCharBaseDataType& io_owner);
        };

        /// NUMERIC and DECIMAL.
        struct DSCharExactNumericTraits
        {
            typedef Support::TDWExactNumericType ValueType;
            static void Parse(ValueType& out_value, char const* in_text, uint32_t in_length,
                              Support::SqlTypeMetadata const* in_metadata);
            static void Render(ValueType const& in_value, Support::SqlTypeMetadata const* in_metadata,
                               DSCharBaseDataType& io_owner);
        };

        /// GUID in its 36-character form.
        struct DSCharGuidTraits
        {
            typedef Support::TDWGuid ValueType;
            static void Parse(ValueType& out_value, char const* in_text, uint32_t in_length,
                              Support::SqlTypeMetadata const* in_metadata);
            static void Render(ValueType const& in_value, Support::SqlTypeMetadata const* in_metadata,
                               DSCharBaseDataType& io_owner);
        };

        /// TIME: hours, minutes and seconds; a fraction in the text is not kept.
        struct DSCharTimeTraits
        {
            typedef Support::TDWTime ValueType;
            static void Parse(ValueType& out_value, char const* in_text, uint32_t in_length,
                              Support::SqlTypeMetadata const* in_metadata);
            static void Render(ValueType const& in_value, Support::SqlTypeMetadata const* in_metadata,
                               DSCharBaseDataType& io_owner);
        };

        /// INTERVAL DAY TO SECOND, the fraction written in as many digits as the metadata's precision.
        struct DSCharIntervalDaySecondTraits
        {
            typedef Support::TDWDaySecondInterval ValueType;
            static void Parse(ValueType& out_value, char const* in_text, uint32_t in_length,
                              Support::SqlTypeMetadata const* in_metadata);
            static void Render(ValueType const& in_value, Support::SqlTypeMetadata const* in_metadata,
                               DSCharBaseDataType& io_owner);
        };

        template <class Traits>
        class DSCharTypedValue : public DSCharBaseDataType
        {
        public:
            typedef typename Traits::ValueType ValueType;

            /// No text; the value is its type's default.
            explicit DSCharTypedValue(Support::SqlTypeMetadata* in_metadata) :
                DSCharBaseDataType(in_metadata, sizeof(ValueType)), m_value()
            {
            }

            /// The binary value, parsed from a newer text first. A text that does not parse raises
            /// the parser's error and leaves both flags as they were.
            void* GetBuffer() override
            {
                if (IsTextNewer() && (nullptr != GetText()))
                {
                    Traits::Parse(m_value, GetText(), GetTextLength(), GetMetadata());
                    SetTextNewer(false);
                }
                SetValueHandedOut(true);
                return &m_value;
            }

            void InitializeCharBuffer() override { Traits::Render(m_value, GetMetadata(), *this); }

        private:
            ValueType m_value;
        };

        class DSCharBitType : public DSCharTypedValue<DSCharBitTraits>
        {
        public:
            using DSCharTypedValue::DSCharTypedValue;
        };

        class DSCharRealType : public DSCharTypedValue<DSCharRealTraits>
        {
        public:
            using DSCharTypedValue::DSCharTypedValue;
        };

        class DSCharDoubleType : public DSCharTypedValue<DSCharDoubleTraits>
        {
        public:
            using DSCharTypedValue::DSCharTypedValue;
        };

        class DSCharExactNumericType : public DSCharTypedValue<DSCharExactNumericTraits>
        {
        public:
            using DSCharTypedValue::DSCharTypedValue;
        };

        class DSCharGuidType : public DSCharTypedValue<DSCharGuidTraits>
        {
        public:
            using DSCharTypedValue::DSCharTypedValue;
        };

        class DSCharTimeType : public DSCharTypedValue<DSCharTimeTraits>
        {
        public:
            using DSCharTypedValue::DSCharTypedValue;
        };

        class DSCharIntervalDaySecondType : public DSCharTypedValue<DSCharIntervalDaySecondTraits>
        {
        public:
            using DSCharTypedValue::DSCharTypedValue;
        };
    }
}

#endif
