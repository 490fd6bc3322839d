#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOSQL_NUMBERTOTEXTCVT_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOSQL_NUMBERTOTEXTCVT_H

// Numbers written as character text, narrow or wide (the text is built in single bytes and
// widened). Integers keep all their digits; floating-point values use 7 (float) or 15 (double)
// significant digits with a three-digit exponent; exact numerics keep their scale. A target that
// cannot hold the integer digits or the exponent is out of range; only fraction digits are cut.

#include "SqlToSqlCommon.h"

#include "Support/TypedDataWrapper/IValueConverter.h"
#include "Support/TypedDataWrapper/SqlCData.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace Kadro
{
    namespace Support
    {
        /// Room for the longest integer text (20 characters) and one more.
        const size_t SQLTOSQL_INTEGER_TEXT_SIZE = 21;

        /// Writes the decimal text of an integer at the end of in_buffer (size in_size, at least 21)
        /// and returns where it starts. The digits come from remainders of the value itself, so the
        /// most negative value of every type converts.
        template <class T>
        char* SqlToSqlIntegerText(T in_value, char* in_buffer, size_t in_size)
        {
            static_assert(std::is_integral<T>::value, "integers only");
            char* start = in_buffer + in_size;
            T value = in_value;
            do
            {
                const int digit = static_cast<int>(value % 10);
                *--start = static_cast<char>('0' + ((digit < 0) ? -digit : digit));
                value = static_cast<T>(value / 10);
            } while (0 != value);
            if (in_value < 0)
            {
                *--start = '-';
            }
            return start;
        }

        /// Integer text into a buffer of in_capacity characters; the count is the characters
        /// written (terminator excluded). Out of range (invalid) when the text, or its terminator
        /// when asked, does not fit.
        template <class T, class V>
        AutoPtr<ConversionResult> ConvertHelper(T in_value, char* io_buffer, uint64_t in_capacity, uint32_t& out_count,
                                                bool in_terminate)
        {
            if ((0 == in_capacity) || (nullptr == io_buffer))
            {
                return ConversionResult::NUMERIC_OUT_OF_RANGE_CONV_RESULT(CONV_OVERFLOW_INVALID);
            }
            char text[SQLTOSQL_INTEGER_TEXT_SIZE];
            const char* start = SqlToSqlIntegerText(in_value, text, sizeof(text));
            const uint32_t length = static_cast<uint32_t>(text + sizeof(text) - start);
            out_count = length;
            if ((length > in_capacity) || (in_terminate && (length == in_capacity)))
            {
                return ConversionResult::NUMERIC_OUT_OF_RANGE_CONV_RESULT(CONV_OVERFLOW_INVALID);
            }
            for (uint32_t i = 0; i < length; ++i)
            {
                io_buffer[i] = start[i];
            }
            if (in_terminate)
            {
                io_buffer[length] = '\0';
            }
            return SqlToSqlNoResult();
        }

        /// An integer as narrow or wide text.
        template <class T, bool Wide>
        class SqlToSqlIntegerToTextCvt : public ISqlToSqlConverter
        {
        public:
            AutoPtr<ConversionResult> Convert(SqlData& in_source, SqlData& io_target) override
            {
                if (SqlToSqlTakeNull(in_source, io_target))
                {
                    return SqlToSqlNoResult();
                }
                char text[SQLTOSQL_INTEGER_TEXT_SIZE];
                uint32_t count = 0;
                AutoPtr<ConversionResult> result =
                    ConvertHelper<T, SqlData>(SqlToSqlValue<T>(in_source), text, sizeof(text), count, false);
                if (!result.IsNull())
                {
                    return result;
                }
                if (!SqlToSqlPutText(text, count, io_target, Wide))
                {
                    return ConversionResult::NUMERIC_OUT_OF_RANGE_CONV_RESULT(CONV_OVERFLOW_INVALID);
                }
                return SqlToSqlNoResult();
            }
        };

        template <class T>
        class UNumToCharCvt : public SqlToSqlIntegerToTextCvt<T, false>
        {
        };

        template <class T>
        class UNumToWCharCvt : public SqlToSqlIntegerToTextCvt<T, true>
        {
        };

        template <class T>
        class NumToCharCvt : public SqlToSqlIntegerToTextCvt<T, false>
        {
        };

        template <class T>
        class NumToWCharCvt : public SqlToSqlIntegerToTextCvt<T, true>
        {
        };

        /// Writes a float (in_precision 7) or double (15) as text into a narrow or wide target,
        /// followed by a NUL when asked (the room then counts one character less).
        AutoPtr<ConversionResult> SqlToSqlApproxToText(double in_value, unsigned short in_precision, SqlData& io_target,
                                                       bool in_wide, bool in_terminate);

        /// A float or double as text; also usable from an application value, with a terminator.
        template <class F, bool Wide>
        class SqlToSqlApproxToTextCvt : public ISqlToSqlConverter, public ICToSqlConverter
        {
        public:
            AutoPtr<ConversionResult> Convert(SqlData& in_source, SqlData& io_target) override
            {
                if (SqlToSqlTakeNull(in_source, io_target))
                {
                    return SqlToSqlNoResult();
                }
                return SqlToSqlApproxToText(SqlToSqlValue<F>(in_source), Precision(), io_target, Wide, false);
            }

            AutoPtr<ConversionResult> Convert(SqlCData& in_source, SqlData& io_target) override
            {
                if (in_source.IsNull())
                {
                    io_target.SetNull(true);
                    return SqlToSqlNoResult();
                }
                io_target.SetNull(false);
                F value = 0;
                std::memcpy(&value, in_source.GetDataPtr() + in_source.GetOffset(), sizeof(F));
                return SqlToSqlApproxToText(value, Precision(), io_target, Wide, true);
            }

        private:
            static unsigned short Precision() { return std::is_same<F, float>::value ? 7 : 15; }
        };

        template <class F>
        class ApproxNumToCharCvt : public SqlToSqlApproxToTextCvt<F, false>
        {
        };

        template <class F>
        class ApproxNumToWCharCvt : public SqlToSqlApproxToTextCvt<F, true>
        {
        };

        /// An exact numeric as narrow text at its own scale.
        class KDNExactNumToCharCvt : public ISqlToSqlConverter
        {
        public:
            AutoPtr<ConversionResult> Convert(SqlData& in_source, SqlData& io_target) override;
        };

        /// An exact numeric as wide text at its own scale.
        class KDNExactNumToWCharCvt : public ISqlToSqlConverter
        {
        public:
            AutoPtr<ConversionResult> Convert(SqlData& in_source, SqlData& io_target) override;
        };
    }
}

#endif
