#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOSQL_TEXTTONUMBERCVT_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOSQL_TEXTTONUMBERCVT_H

// Character text into integers, exact and approximate numerics and BIT. Blanks are the space
// character alone; the words INFINITY, -INFINITY (any beginning of at least 3 or 4 letters) and
// NaN name the special values. Numbers are read by the exact numeric parser first, so the range
// of an integer or BIT target is tested on the exact value.

#include "SqlToSqlCommon.h"

#include "Support/TypedDataWrapper/Conversion/StringTypesConversion.h"
#include "Support/TypedDataWrapper/SingleRowConversionListener.h"
#include "Support/TypedDataWrapper/TDWExactNumericType.h"

#include <cstddef>
#include <type_traits>

namespace Kadro
{
    namespace Support
    {
        /// Parses trimmed number text. Returns null when it is a number; otherwise the shared
        /// result to post: numeric out of range (invalid) for more than 134 significant digits,
        /// invalid character value for anything else.
        const ConversionResult* SqlToSqlParseExact(const char* in_text, size_t in_length,
                                                   TDWExactNumericType& out_value);

        /// Text into a float or double (stored through the pointer when it is not null).
        template <class T>
        AutoPtr<ConversionResult> StringToApproxNum(const char* in_text, size_t in_length, T* out_value);

        template <>
        AutoPtr<ConversionResult> StringToApproxNum<float>(const char* in_text, size_t in_length, float* out_value);
        template <>
        AutoPtr<ConversionResult> StringToApproxNum<double>(const char* in_text, size_t in_length, double* out_value);

        /// Text into a bit.
        AutoPtr<ConversionResult> StringToBit(const char* in_text, size_t in_length, unsigned char& out_bit);

        /// Narrow or wide text into an integer (the two class names of the table).
        template <class T, bool Wide>
        class SqlToSqlTextToIntegerCvt : public ISqlToSqlConverter
        {
        public:
            AutoPtr<ConversionResult> Convert(SqlData& in_source, SqlData& io_target) override
            {
                if (SqlToSqlTakeNull(in_source, io_target))
                {
                    return SqlToSqlNoResult();
                }
                io_target.SetConvertedLength(sizeof(T));
                SqlToSqlSourceText text;
                if (!text.Load(in_source, Wide))
                {
                    return ConversionResult::INVALID_CHAR_VAL_FOR_CAST();
                }
                SingleRowConversionListener listener;
                StringTypesConversion::StringToInteger(text.Data(), text.Length(), false, SqlToSqlValue<T>(io_target),
                                                       listener);
                return listener.TakeResult();
            }
        };

        template <class T>
        class CharToNumCvt : public SqlToSqlTextToIntegerCvt<T, false>
        {
        };

        template <class T>
        class WCharToNumCvt : public SqlToSqlTextToIntegerCvt<T, true>
        {
        };

        /// Narrow or wide text into REAL, FLOAT or DOUBLE.
        template <class T, bool Wide>
        class SqlToSqlTextToApproxCvt : public ISqlToSqlConverter
        {
        public:
            AutoPtr<ConversionResult> Convert(SqlData& in_source, SqlData& io_target) override
            {
                if (SqlToSqlTakeNull(in_source, io_target))
                {
                    return SqlToSqlNoResult();
                }
                io_target.SetConvertedLength(sizeof(T));
                SqlToSqlSourceText text;
                if (!text.Load(in_source, Wide))
                {
                    return ConversionResult::INVALID_CHAR_VAL_FOR_CAST();
                }
                return StringToApproxNum<T>(text.Data(), text.Length(), &SqlToSqlValue<T>(io_target));
            }
        };

        template <class T>
        class CharToApproxNumCvt : public SqlToSqlTextToApproxCvt<T, false>
        {
        };

        template <class T>
        class WCharToApproxNumCvt : public SqlToSqlTextToApproxCvt<T, true>
        {
        };

        /// Text into an exact numeric at the target's scale and precision.
        template <class X>
        class CharToExactNumCvt : public ISqlToSqlConverter
        {
        public:
            AutoPtr<ConversionResult> Convert(SqlData& in_source, SqlData& io_target) override;
        };

        template <>
        AutoPtr<ConversionResult> CharToExactNumCvt<char*>::Convert(SqlData& in_source, SqlData& io_target);
        template <>
        AutoPtr<ConversionResult> CharToExactNumCvt<wchar_t*>::Convert(SqlData& in_source, SqlData& io_target);

        /// Text into BIT.
        template <class X>
        class CharToBitCvt : public ISqlToSqlConverter
        {
        public:
            AutoPtr<ConversionResult> Convert(SqlData& in_source, SqlData& io_target) override
            {
                if (SqlToSqlTakeNull(in_source, io_target))
                {
                    return SqlToSqlNoResult();
                }
                io_target.SetConvertedLength(1);
                SqlToSqlSourceText text;
                if (!text.Load(in_source, SqlToSqlIsWide<X>::value))
                {
                    return ConversionResult::INVALID_CHAR_VAL_FOR_CAST();
                }
                return StringToBit(text.Data(), text.Length(), SqlToSqlValue<unsigned char>(io_target));
            }
        };
    }
}

#endif
