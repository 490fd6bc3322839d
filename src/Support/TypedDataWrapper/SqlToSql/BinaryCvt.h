#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOSQL_BINARYCVT_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOSQL_BINARYCVT_H

// Fixed-size values as binary images, binary values as hexadecimal text and back, and plain
// copies of fixed-size values into their own type.

#include "SqlToSqlCommon.h"

#include "Support/TypedDataWrapper/TDWDateTime.h"

#include <cstring>
#include <type_traits>

namespace Kadro
{
    namespace Support
    {
        /// Bytes of the binary image of a fixed-size value: its own layout, except a time, whose
        /// four fields are packed into 10 bytes.
        template <class T>
        constexpr uint32_t SqlToSqlImageLength()
        {
            return std::is_same<T, TDWTime>::value ? 10u : static_cast<uint32_t>(sizeof(T));
        }

        /// Writes the image of a time: hour, minute, second, fraction, no padding.
        void SqlToSqlTimeImage(const TDWTime& in_time, unsigned char* out_bytes);

        /// Decodes hexadecimal digit pairs into the target's bytes, sizing it to in_length / 2 and
        /// setting its converted length. A character that is no hexadecimal digit, or a lone
        /// last digit, gives invalid character value for cast; the bytes before it stay.
        template <class V>
        AutoPtr<ConversionResult> ConvertToBinary(const char* in_text, unsigned int in_length, V& io_target);

        template <>
        AutoPtr<ConversionResult> ConvertToBinary<SqlData>(const char* in_text, unsigned int in_length,
                                                           SqlData& io_target);

        /// Hexadecimal text of bytes, two upper-case digits each, into a narrow or wide target.
        AutoPtr<ConversionResult> SqlToSqlBinaryToHex(SqlData& in_source, SqlData& io_target, bool in_wide);

        /// A fixed-size value into a binary type, as its image.
        template <class T>
        class FixedToBinaryCvt : public ISqlToSqlConverter
        {
        public:
            AutoPtr<ConversionResult> Convert(SqlData& in_source, SqlData& io_target) override
            {
                if (SqlToSqlTakeNull(in_source, io_target))
                {
                    return SqlToSqlNoResult();
                }
                constexpr uint32_t length = SqlToSqlImageLength<T>();
                unsigned char image[length];
                if constexpr (std::is_same<T, TDWTime>::value)
                {
                    SqlToSqlTimeImage(SqlToSqlValue<TDWTime>(in_source), image);
                }
                else
                {
                    std::memcpy(image, in_source.GetBuffer(), length);
                }
                io_target.SetConvertedLength(length);
                const uint32_t room = SqlToSqlResize(io_target, length);
                if (room < length)
                {
                    std::memcpy(io_target.GetBuffer(), image, room);
                    return ConversionResult::STRING_TRUNCATION_CONV_RESULT();
                }
                std::memcpy(io_target.GetBuffer(), image, length);
                return SqlToSqlNoResult();
            }
        };

        /// A binary value into character text (char* narrow, wchar_t* wide).
        template <class X>
        class BinaryCvt : public ISqlToSqlConverter
        {
        public:
            AutoPtr<ConversionResult> Convert(SqlData& in_source, SqlData& io_target) override
            {
                if (SqlToSqlTakeNull(in_source, io_target))
                {
                    return SqlToSqlNoResult();
                }
                return SqlToSqlBinaryToHex(in_source, io_target, SqlToSqlIsWide<X>::value);
            }
        };

        /// Character text of hexadecimal digit pairs into a binary type.
        template <class X>
        class VarLenToBinCvt : public ISqlToSqlConverter
        {
        public:
            AutoPtr<ConversionResult> Convert(SqlData& in_source, SqlData& io_target) override
            {
                if (SqlToSqlTakeNull(in_source, io_target))
                {
                    return SqlToSqlNoResult();
                }
                SqlToSqlSourceText text;
                if (!text.Load(in_source, SqlToSqlIsWide<X>::value))
                {
                    return ConversionResult::INVALID_CHAR_VAL_FOR_CAST();
                }
                return ConvertToBinary(text.Data(), static_cast<unsigned int>(text.Length()), io_target);
            }
        };

        /// A fixed-size value into its own type (FLOAT and DOUBLE count as one).
        template <class T>
        class IdentFixedLenCvt : public ISqlToSqlConverter
        {
        public:
            AutoPtr<ConversionResult> Convert(SqlData& in_source, SqlData& io_target) override
            {
                if (SqlToSqlTakeNull(in_source, io_target))
                {
                    return SqlToSqlNoResult();
                }
                SqlToSqlValue<T>(io_target) = SqlToSqlValue<T>(in_source);
                io_target.SetConvertedLength(sizeof(T));
                return SqlToSqlNoResult();
            }
        };
    }
}

#endif
