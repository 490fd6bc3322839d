/*
 * Each converter first lets SqlToSqlTakeNull deal with a null source, then sets the target's
 * converted length and stores the value. The converters into BIT set that length before the range
 * checks, so an out-of-range result from those checks leaves the length at 1 and the byte
 * unwritten. Exact numerics take a detour through a listener, because their rules live in
 * NumericTypesConversion; integers and approximate numbers are checked in place. Out of BIT, the
 * template type picks the form of the output at compile time.
 */
#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOSQL_BITCVT_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOSQL_BITCVT_H

// Values into and out of BIT. Into BIT only 0 and 1 pass exactly; a fraction between 0 and 2 is
// cut with a warning; everything else (NaN included) is out of range. Out of BIT the byte becomes
// 0 or 1 of any number type, one byte of binary, or the character "0" or "1".

#include "SqlToSqlCommon.h"

#include "Support/TypedDataWrapper/Conversion/NumericTypesConversion.h"
#include "Support/TypedDataWrapper/SingleRowConversionListener.h"
#include "Support/TypedDataWrapper/TDWExactNumericType.h"

#include <cmath>
#include <cstring>
#include <type_traits>

namespace Kadro
{
    namespace Support
    {
        /// The exact numeric rules of ConvertNumToBit, through a listener; the short is not used.
        template <class T>
        AutoPtr<ConversionResult> NumToBitHelper(const T& in_value, short in_unused, unsigned char& out_bit);

        // Bridges two ways of reporting: ConvertNumToBit posts to a listener, while converters
        // return a result, so the local listener collects what was posted and hands it over. A
        // full specialization in a header needs inline, or each source file including it would
        // define the function again.
        template <>
        inline AutoPtr<ConversionResult> NumToBitHelper<TDWExactNumericType>(const TDWExactNumericType& in_value, short,
                                                                             unsigned char& out_bit)
        {
            SingleRowConversionListener listener;
            NumericTypesConversion::ConvertNumToBit(in_value, out_bit, listener);
            return listener.TakeResult();
        }

        /// An integer or exact numeric into BIT.
        template <class T>
        class NumToBitCvt : public ISqlToSqlConverter
        {
        public:
            AutoPtr<ConversionResult> Convert(SqlData& in_source, SqlData& io_target) override
            {
                if (SqlToSqlTakeNull(in_source, io_target))
                {
                    return SqlToSqlNoResult();
                }
                io_target.SetConvertedLength(1);
                // A reference into the target's own buffer, so the helper below writes the bit
                // straight into place.
                unsigned char& bit = SqlToSqlValue<unsigned char>(io_target);
                if constexpr (std::is_same<T, TDWExactNumericType>::value)
                {
                    return NumToBitHelper(SqlToSqlValue<T>(in_source), in_source.GetMetadata()->GetScale(), bit);
                }
                else
                {
                    const T value = SqlToSqlValue<T>(in_source);
                    // After both tests only 0 and 1 are left, so the cast loses nothing: 2 is too
                    // large, -1 too small.
                    if (value >= 2)
                    {
                        return ConversionResult::NUMERIC_OUT_OF_RANGE_CONV_RESULT(CONV_OVERFLOW_TOO_LARGE);
                    }
                    if (std::is_signed<T>::value && (value < 0))
                    {
                        return ConversionResult::NUMERIC_OUT_OF_RANGE_CONV_RESULT(CONV_OVERFLOW_TOO_SMALL);
                    }
                    bit = static_cast<unsigned char>(value);
                    return SqlToSqlNoResult();
                }
            }
        };

        /// A float or double into BIT.
        template <class F>
        class ApproxNumToBitCvt : public ISqlToSqlConverter
        {
        public:
            AutoPtr<ConversionResult> Convert(SqlData& in_source, SqlData& io_target) override
            {
                if (SqlToSqlTakeNull(in_source, io_target))
                {
                    return SqlToSqlNoResult();
                }
                io_target.SetConvertedLength(1);
                const F value = SqlToSqlValue<F>(in_source);
                // NaN has to be caught first. Every comparison with it is false, so it would pass
                // both range tests, be stored as 1 and be reported as a mere fractional
                // truncation.
                if (std::isnan(value))
                {
                    return ConversionResult::NUMERIC_OUT_OF_RANGE_CONV_RESULT(CONV_OVERFLOW_INVALID);
                }
                // Infinities need no test of their own: the positive one ends here, the negative
                // one in the next check.
                if (value >= 2.0)
                {
                    return ConversionResult::NUMERIC_OUT_OF_RANGE_CONV_RESULT(CONV_OVERFLOW_TOO_LARGE);
                }
                // A negative fraction such as -0.25 is out of range, not cut to 0. Negative zero
                // is not below 0.0 and goes through as an exact 0.
                if (value < 0.0)
                {
                    return ConversionResult::NUMERIC_OUT_OF_RANGE_CONV_RESULT(CONV_OVERFLOW_TOO_SMALL);
                }
                unsigned char& bit = SqlToSqlValue<unsigned char>(io_target);
                // The fraction is cut, not rounded to nearest: 0.75 gives 0 and 1.5 gives 1, both
                // with the warning below.
                bit = (value < 1.0) ? 0 : 1;
                if ((0.0 == value) || (1.0 == value))
                {
                    return SqlToSqlNoResult();
                }
                return ConversionResult::FRACTIONAL_TRUNCATION_CONV_RESULT(CONV_FRACTIONAL_ROUNDED_DOWN);
            }
        };

        /// BIT into a number, an exact numeric, binary or character text.
        template <class T>
        class BitCvt : public ISqlToSqlConverter
        {
        public:
            // T serves as a tag here: char* and wchar_t* ask for text, unsigned char* for binary,
            // and other types name the value to be stored. The pointer types are never used as
            // pointers to data.
            AutoPtr<ConversionResult> Convert(SqlData& in_source, SqlData& io_target) override
            {
                if (SqlToSqlTakeNull(in_source, io_target))
                {
                    return SqlToSqlNoResult();
                }
                const unsigned char bit = SqlToSqlValue<unsigned char>(in_source);
                if constexpr (std::is_same<T, char*>::value || std::is_same<T, wchar_t*>::value)
                {
                    // Any nonzero byte becomes '1' in text. The other branches pass the byte's
                    // value on, so they rely on the source holding 0 or 1.
                    const char text = (0 == bit) ? '0' : '1';
                    // Text that does not fit is reported as out of range here, unlike binary
                    // below, which reports a truncation: a lone digit cannot be shortened and keep
                    // a meaning.
                    if (!SqlToSqlPutText<T>(&text, 1, io_target))
                    {
                        return ConversionResult::NUMERIC_OUT_OF_RANGE_CONV_RESULT(CONV_OVERFLOW_INVALID);
                    }
                }
                else if constexpr (std::is_same<T, unsigned char*>::value)
                {
                    io_target.SetConvertedLength(1);
                    // The buffer is written only after the resize has granted at least one byte;
                    // with no room, the converted length still says 1.
                    if (SqlToSqlResize(io_target, 1) < 1)
                    {
                        return ConversionResult::STRING_TRUNCATION_CONV_RESULT();
                    }
                    std::memcpy(io_target.GetBuffer(), &bit, 1);
                }
                else if constexpr (std::is_same<T, TDWExactNumericType>::value)
                {
                    // Fixed-size targets are written without a resize, so their buffer must
                    // already hold a whole value of type T.
                    io_target.SetConvertedLength(sizeof(TDWExactNumericType));
                    SqlToSqlValue<T>(io_target) = TDWExactNumericType(static_cast<uint8_t>(bit));
                }
                else
                {
                    io_target.SetConvertedLength(sizeof(T));
                    SqlToSqlValue<T>(io_target) = static_cast<T>(bit);
                }
                return SqlToSqlNoResult();
            }
        };
    }
}

#endif
