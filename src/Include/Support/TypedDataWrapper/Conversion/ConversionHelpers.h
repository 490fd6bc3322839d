#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_CONVERSION_CONVERSIONHELPERS_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_CONVERSION_CONVERSIONHELPERS_H

// Small pieces every conversion routine shares: length normalisation, blank trimming, the words of
// the non-finite values, results chosen by sign, and the checked integer casts.

#include "Support/NumberConverter.h"
#include "Support/TypedDataWrapper/ConversionResult.h"
#include "Support/TypedDataWrapper/NumberCasts.h"

#include <cstddef>
#include <cstdint>

namespace Kadro
{
    namespace Support
    {
        /// Skips leading blanks (0x20 only) and one '+' or '-'; false when a '-' was taken.
        bool LTrimAndGetSign(const char*& io_text, size_t& io_length);

        /// Writes the leading field of an interval right-aligned into io_buffer, the NUL in its
        /// last byte, and returns its first character: '-' when negative, then the digits, padded
        /// with zeros to in_leadingPrecision digits when ConversionUtilities::s_padIntervalLeadingField
        /// is on. in_leadingPrecision must not exceed in_bufferLength - 2.
        char* GetLeadingIntervalField(uint32_t in_value, bool in_isNegative, uint64_t in_leadingPrecision,
                                      char* io_buffer, uint16_t in_bufferLength);

        template <>
        unsigned int kadro_number_cast_throw<unsigned int, long long>(long long in_value, char const* in_context,
                                                                      char const* in_file, int in_line);

        namespace ConvHelpers
        {
            /// A length given by reference: a negative value counts as its absolute value, except
            /// the six most negative values, which count as 0.
            inline int64_t AbsLength(int64_t in_length)
            {
                if (in_length >= 0)
                {
                    return in_length;
                }
                if (in_length <= INT64_MIN + 5)
                {
                    return 0;
                }
                return -in_length;
            }

            /// Drops leading and trailing blanks (0x20 only).
            inline void TrimBlanks(const char*& io_text, size_t& io_length)
            {
                while (io_length > 0 && ' ' == *io_text)
                {
                    ++io_text;
                    --io_length;
                }
                while (io_length > 0 && ' ' == io_text[io_length - 1])
                {
                    --io_length;
                }
            }

            enum SpecialWord
            {
                SPECIAL_NONE,
                SPECIAL_POS_INF,
                SPECIAL_NEG_INF,
                SPECIAL_NAN
            };

            /// The special words on trimmed text, compared without case over its whole length: at
            /// least 3 letters of "INFINITY", at least 4 of "-INFINITY", or exactly "NaN".
            SpecialWord GetSpecialWord(const char* in_text, size_t in_length);

            inline const ConversionResult& NumericOutOfRange(bool in_isNegative)
            {
                return *ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(in_isNegative ? CONV_OVERFLOW_TOO_SMALL
                                                                                  : CONV_OVERFLOW_TOO_LARGE);
            }

            inline const ConversionResult& IntervalOverflow(bool in_isNegative)
            {
                return *ConversionResult::MAKE_INTERVAL_FIELD_OVERFLOW(in_isNegative ? CONV_OVERFLOW_TOO_SMALL
                                                                                     : CONV_OVERFLOW_TOO_LARGE);
            }

            /// A value cut toward zero: rounded down when it is not negative, up when it is.
            inline const ConversionResult& FractionalTruncation(bool in_isNegative)
            {
                return *ConversionResult::MAKE_FRACTIONAL_TRUNCATION(in_isNegative ? CONV_FRACTIONAL_ROUNDED_UP
                                                                                   : CONV_FRACTIONAL_ROUNDED_DOWN);
            }

            inline const ConversionResult& InvalidChar()
            {
                return *ConversionResult::MAKE_INVALID_CHAR_VAL_FOR_CAST();
            }

            /// 10^in_exponent for 0..19.
            uint64_t PowerOfTen(int in_exponent);
        }
    }
}

#endif
