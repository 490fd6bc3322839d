#ifndef KADRO_RUVADIRERIDIZE_BULKCONVERSION_ZEVBULKPARSEPOLICIES_H
#define KADRO_RUVADIRERIDIZE_BULKCONVERSION_ZEVBULKPARSEPOLICIES_H

// Parse policies of the driver map: the server's text of one cell (not terminated; only its
// length bytes are read) into the source type's value. Each returns false when the text is no
// value of the type, after posting that row's error (22018 for text that is no value, or the
// number parser's own result such as 22003); the value is then not converted.

#include "Support/TypedDataWrapper/ConversionResult.h"
#include "Support/TypedDataWrapper/TDWDateTime.h"
#include "Support/TypedDataWrapper/TDWExactNumericType.h"
#include "Support/TypedDataWrapper/TDWGuid.h"

#include <cstddef>
#include <cstdint>

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        namespace BulkParse
        {
            /// Forwards results and notes whether one was an error rather than a warning.
            class ErrorWatch final : public Support::IConversionListener
            {
            public:
                explicit ErrorWatch(Support::IConversionListener& io_listener) : m_listener(io_listener) {}
                void Post(const Support::ConversionResult& in_result) override;
                bool SawError() const { return m_sawError; }

            private:
                Support::IConversionListener& m_listener;
                bool m_sawError = false;
            };

            void PostNotAValue(Support::IConversionListener& io_listener);
        }

        /// Integer text of the integer source types.
        template <typename I>
        struct IntegerConverter
        {
            static bool Parse(const char* in_text, size_t in_length, I& out_value,
                              Support::IConversionListener& io_listener);
        };

        /// Floating-point text, the special words "Infinity", "-Infinity" and "NaN" included.
        template <typename F>
        struct FloatConverter
        {
            static bool Parse(const char* in_text, size_t in_length, F& out_value,
                              Support::IConversionListener& io_listener);
        };

        /// Exact-number text; text whose first or second character is '$' is a currency amount.
        template <typename N>
        struct NumericConverter;

        template <>
        struct NumericConverter<Support::TDWExactNumericType>
        {
            /// Money text reads by the column's scale, the currency's fraction digits.
            static constexpr bool TAKES_SOURCE_SCALE = true;

            static bool Parse(const char* in_text, size_t in_length, Support::TDWExactNumericType& out_value,
                              Support::IConversionListener& io_listener, int16_t in_sourceScale = -1);
        };

        /// Values with a text constructor of their own (GUID, time).
        template <typename V>
        struct StructConverter;

        template <>
        struct StructConverter<Support::TDWGuid>
        {
            static bool Parse(const char* in_text, size_t in_length, Support::TDWGuid& out_value,
                              Support::IConversionListener& io_listener);
        };

        template <>
        struct StructConverter<Support::TDWTime>
        {
            static bool Parse(const char* in_text, size_t in_length, Support::TDWTime& out_value,
                              Support::IConversionListener& io_listener);
        };

        /// The server's date text (a trailing " BC" negates the year).
        struct DateStructConverter
        {
            static bool Parse(const char* in_text, size_t in_length, Support::TDWDate& out_value,
                              Support::IConversionListener& io_listener);
        };

        /// The server's timestamp text (fraction, a three-character zone offset, " BC").
        struct TimestampStructConverter
        {
            static bool Parse(const char* in_text, size_t in_length, Support::TDWTimestamp& out_value,
                              Support::IConversionListener& io_listener);
        };
    }
}

#endif
