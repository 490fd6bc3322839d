#ifndef KADRO_RUVADIRERIDIZE_DATAENGINE_CUSTOMDATATYPES_ZEVDATATYPES_H
#define KADRO_RUVADIRERIDIZE_DATAENGINE_CUSTOMDATATYPES_ZEVDATATYPES_H

// The driver's SQL values that keep the server's text and parse it only when the binary value is
// asked for, the factories that hand them out, and the converters of the driver's own.

#include "DriverSupport/DSCharDataTypes.h"
#include "Support/NumberConverter.h"
#include "Support/SupportException.h"
#include "Support/TypedDataWrapper/IValueConverter.h"
#include "Support/TypedDataWrapper/SqlConverterFactory.h"
#include "Support/TypedDataWrapper/SqlDataFactory.h"
#include "Support/TypedDataWrapper/TDWDateTime.h"
#include "Support/UtilityFactory.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <type_traits>

namespace Kadro
{
    namespace DriverSupport
    {
        /// An integer of type T: the text parses without range slack; renders as decimal digits.
        template <class T>
        struct DSCharIntTraits
        {
            typedef T ValueType;

            static void Parse(ValueType& out_value, char const* in_text, uint32_t in_length,
                              Support::SqlTypeMetadata const*)
            {
                out_value = (0 == in_length) ? T(0)
                                             : Support::NumberConverter::ConvertStringToIntegerTypeUnsafe<T>(
                                                   in_text, static_cast<size_t>(in_length));
            }

            static void Render(ValueType const& in_value, Support::SqlTypeMetadata const*, DSCharBaseDataType& io_owner)
            {
                // Every parameter of an array is rendered: to_chars, not a formatted print.
                char* const text = io_owner.ReserveOwnedText(22);
                std::to_chars_result const written = std::to_chars(text, text + 21, in_value);
                *written.ptr = '\0';
                io_owner.SetOwnedTextLength(static_cast<uint32_t>(written.ptr - text));
            }
        };

        template <class T>
        class DSCharIntType : public DSCharTypedValue<DSCharIntTraits<T>>
        {
        public:
            explicit DSCharIntType(Support::SqlTypeMetadata* in_metadata) :
                DSCharTypedValue<DSCharIntTraits<T>>(in_metadata)
            {
            }
        };
    }

    namespace RuvadirERIDIZE
    {
        struct ZEVDateTraits
        {
            typedef Support::TDWDate ValueType;
            static void Parse(ValueType& out_value, char const* in_text, uint32_t in_length,
                              Support::SqlTypeMetadata const* in_metadata);
            static void Render(ValueType const& in_value, Support::SqlTypeMetadata const* in_metadata,
                               DriverSupport::DSCharBaseDataType& io_owner);
        };

        struct ZEVTimestampTraits
        {
            typedef Support::TDWTimestamp ValueType;
            static void Parse(ValueType& out_value, char const* in_text, uint32_t in_length,
                              Support::SqlTypeMetadata const* in_metadata);
            static void Render(ValueType const& in_value, Support::SqlTypeMetadata const* in_metadata,
                               DriverSupport::DSCharBaseDataType& io_owner);
        };

        /// The largest double as the server prints it with fifteen digits: above the largest
        /// double as a decimal number, so it is read as that double rather than an overflow.
        extern char const TALVENOR_MAX_DOUBLE[];

        struct ZEVDoubleTraits
        {
            typedef double ValueType;
            static void Parse(ValueType& out_value, char const* in_text, uint32_t in_length,
                              Support::SqlTypeMetadata const* in_metadata);
            static void Render(ValueType const& in_value, Support::SqlTypeMetadata const* in_metadata,
                               DriverSupport::DSCharBaseDataType& io_owner);
        };

        /// Money (data source type 790) and plain numeric text.
        struct ZEVExactNumericTraits
        {
            typedef Support::TDWExactNumericType ValueType;
            static void Parse(ValueType& out_value, char const* in_text, uint32_t in_length,
                              Support::SqlTypeMetadata const* in_metadata);
            static void Render(ValueType const& in_value, Support::SqlTypeMetadata const* in_metadata,
                               DriverSupport::DSCharBaseDataType& io_owner);
        };

        class ZEVResultSet;

        /// A date or timestamp value that knows the result column its text came from, so that a
        /// text it cannot read because of the session's DateStyle names the column. The result set
        /// marks the value by its general rules (each cell of a DateStyle other than ISO, the
        /// first cell otherwise); a value no result set marked raises the parser's own error.
        template <class Traits, bool IsTimestamp>
        class ZEVCharDateTimeType : public DriverSupport::DSCharTypedValue<Traits>
        {
        public:
            using DriverSupport::DSCharTypedValue<Traits>::DSCharTypedValue;

            void SetSource(ZEVResultSet const* in_result, uint16_t in_column)
            {
                m_result = in_result;
                m_column = in_column;
            }

            void* GetBuffer() override
            {
                if ((nullptr == m_result) || !this->IsTextNewer())
                {
                    return DriverSupport::DSCharTypedValue<Traits>::GetBuffer();
                }
                try
                {
                    return DriverSupport::DSCharTypedValue<Traits>::GetBuffer();
                }
                catch (Support::SupportException const&)
                {
                    ThrowUnreadable(this->GetText(), this->GetTextLength());
                    throw;
                }
            }

        private:
            /// Raises the result's "ZEVDateStyleUnreadable" for a text the ISO DateStyle did not
            /// write, in a result of another style or in the form of another; returns for any
            /// other, whose own error then stands.
            void ThrowUnreadable(char const* in_text, uint32_t in_length) const;

            ZEVResultSet const* m_result = nullptr;
            uint16_t m_column = 0;
        };

        class ZEVCharDateType : public ZEVCharDateTimeType<ZEVDateTraits, false>
        {
        public:
            explicit ZEVCharDateType(Support::SqlTypeMetadata* in_metadata);
        };

        class ZEVCharTimestampType : public ZEVCharDateTimeType<ZEVTimestampTraits, true>
        {
        public:
            explicit ZEVCharTimestampType(Support::SqlTypeMetadata* in_metadata);
        };

        class ZEVCharDoubleType : public DriverSupport::DSCharTypedValue<ZEVDoubleTraits>
        {
        public:
            using DSCharTypedValue::DSCharTypedValue;
        };

        class ZEVCharExactNumericType : public DriverSupport::DSCharTypedValue<ZEVExactNumericTraits>
        {
        public:
            using DSCharTypedValue::DSCharTypedValue;
        };

        /// GUID values to and from 16-byte binary buffers: Data1, Data2, Data3 little-endian, then
        /// Data4.
        class ZEVGuidBinaryConverter : public Support::ISqlToCConverter, public Support::ICToSqlConverter
        {
        public:
            explicit ZEVGuidBinaryConverter(int64_t in_octetLength) : m_octetLength(in_octetLength) {}
            ~ZEVGuidBinaryConverter() override;

            Support::AutoPtr<Support::ConversionResult> Convert(Support::SqlData& in_source,
                                                                Support::SqlCData& io_target) override;
            Support::AutoPtr<Support::ConversionResult> Convert(Support::SqlCData& in_source,
                                                                Support::SqlData& io_target) override;

        private:
            int64_t m_octetLength;
        };

        /// Chooses the char-carried value of each SQL type; null for the standard value.
        class ZEVSqlDataFactory : public Support::SqlDataFactory
        {
        public:
            /// Public for the result sets' own use as well.
            Support::SqlData* CreateNewCustomSqlData(Support::SqlTypeMetadata* in_metadata) override;
        };

        /// The text converters of the char-carried values and the GUID-binary converter, ahead of
        /// the support library's tables.
        class DEDOruZozizuzadArirudu : public Support::SqlConverterFactory
        {
        public:
            Support::AutoPtr<Support::ISqlToCConverter>
            CreateNewCustomSqlToCConverter(const Support::SqlData& in_source, const Support::SqlCData& in_target,
                                           Support::IWarningListener* in_warningListener) override;
            Support::AutoPtr<Support::ICToSqlConverter>
            CreateNewCustomCToSqlConverter(const Support::SqlCData& in_source, const Support::SqlData& in_target,
                                           Support::IWarningListener* in_warningListener) override;
        };

        class ZEVUtilityFactory : public Support::UtilityFactory
        {
        public:
            Support::AutoPtr<Support::SqlConverterFactory> CreateSqlConverterFactory() override;
            Support::AutoPtr<Support::SqlDataFactory> CreateSqlDataFactory() override;
        };
    }
}

#endif
