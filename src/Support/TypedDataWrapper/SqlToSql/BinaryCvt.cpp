/*
 * Converts hexadecimal text to bytes and bytes to hexadecimal text, and packs a time into its
 * binary image. Both text directions work out the full result size first, then store what the
 * target has room for and report a truncation if that is less. Neither looks at SQL nulls; the
 * converter classes deal with those before calling.
 */
#include "BinaryCvt.h"

#include "Support/TypeConverter.h"

#include <string>

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            /// The value of a hexadecimal digit, -1 for any other character.
            int HexDigitValue(char in_char)
            {
                if (('0' <= in_char) && (in_char <= '9'))
                {
                    return in_char - '0';
                }
                if (('A' <= in_char) && (in_char <= 'F'))
                {
                    return in_char - 'A' + 10;
                }
                if (('a' <= in_char) && (in_char <= 'f'))
                {
                    return in_char - 'a' + 10;
                }
                return -1;
            }
        }

        void SqlToSqlTimeImage(const TDWTime& in_time, unsigned char* out_bytes)
        {
            // Copying field by field to offsets 0, 2, 4 and 6 leaves out any padding the struct
            // has before the 4-byte fraction. Each field keeps the machine's byte order.
            std::memcpy(out_bytes, &in_time.m_hour, 2);
            std::memcpy(out_bytes + 2, &in_time.m_minute, 2);
            std::memcpy(out_bytes + 4, &in_time.m_second, 2);
            std::memcpy(out_bytes + 6, &in_time.m_fraction, 4);
        }

        template <>
        AutoPtr<ConversionResult> ConvertToBinary<SqlData>(const char* in_text, unsigned int in_length,
                                                           SqlData& io_target)
        {
            const uint32_t bytes = in_length / 2;
            // The converted length is the full size even when the target then gets less room.
            io_target.SetConvertedLength(bytes);
            const uint32_t room = SqlToSqlResize(io_target, bytes);
            unsigned char* out = static_cast<unsigned char*>(io_target.GetBuffer());
            const uint32_t count = (room < bytes) ? room : bytes;
            // Only pairs that fit are decoded, so a bad digit beyond the target's room goes
            // unnoticed and the result is a truncation.
            for (uint32_t i = 0; i < count; ++i)
            {
                const int high = HexDigitValue(in_text[2 * i]);
                const int low = HexDigitValue(in_text[2 * i + 1]);
                if ((high < 0) || (low < 0))
                {
                    return ConversionResult::INVALID_CHAR_VAL_FOR_CAST();
                }
                // The first digit is the high half: "4F" gives (4 << 4) | 15 = 79.
                out[i] = static_cast<unsigned char>((high << 4) | low);
            }
            // Tested before the truncation, so odd text is reported as invalid even if it does not
            // fit. Five digits store up to 2 bytes and then end here.
            if (0 != (in_length % 2))
            {
                // Half a byte cannot be stored; dropping it silently would lose data.
                return ConversionResult::INVALID_CHAR_VAL_FOR_CAST();
            }
            if (count < bytes)
            {
                return ConversionResult::STRING_TRUNCATION_CONV_RESULT();
            }
            return SqlToSqlNoResult();
        }

        AutoPtr<ConversionResult> SqlToSqlBinaryToHex(SqlData& in_source, SqlData& io_target, bool in_wide)
        {
            const uint32_t length = (nullptr == in_source.GetBuffer()) ? 0 : in_source.GetLength();
            // Widened before doubling, as twice a 32-bit length of 2^31 or more would wrap around.
            std::string text(2 * static_cast<size_t>(length), '\0');
            if (0 != length)
            {
                TypeConverter::ConvertToHexString(static_cast<const unsigned char*>(in_source.GetBuffer()), length,
                                                  &text[0], false);
            }
            if (!SqlToSqlPutText(text.data(), text.size(), io_target, in_wide))
            {
                return ConversionResult::STRING_TRUNCATION_CONV_RESULT();
            }
            return SqlToSqlNoResult();
        }
    }
}
