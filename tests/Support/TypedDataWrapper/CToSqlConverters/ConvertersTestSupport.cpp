/*
 * Finds the value size of a SQL type known only at run time, and converts 7-bit text to and from
 * the code units of an encoding by placing or reading one byte per unit.
 */
#include "ConvertersTestSupport.h"

#include "Support/EncodingInfo.h"

#include <utility>

namespace CToSqlConvTest
{
    namespace
    {
        template <TDWType S>
        uint32_t FixedSizeIf(TDWType in_type)
        {
            // The branch is settled at compile time, so CToSqlFixedSize is never instantiated for
            // a variable-length type.
            if constexpr (IsVariableSql(S))
            {
                return 0;
            }
            else
            {
                return (in_type == S) ? CToSqlFixedSize<S>() : 0;
            }
        }

        template <int... I>
        uint32_t FixedSizeIn(TDWType in_type, std::integer_sequence<int, I...>)
        {
            // At most one term matches in_type, so the sum is that type's size: 4 for
            // TDW_SQL_SINTEGER, and 0 for a type outside the range.
            return (FixedSizeIf<static_cast<TDWType>(TDW_SQL_CHAR + I)>(in_type) + ...);
        }

        bool IsBigEndian(EncodingType in_encoding)
        {
            return ENC_UTF_16BE == in_encoding || ENC_UTF_32BE == in_encoding;
        }
    }

    uint32_t FixedSizeOf(TDWType in_type)
    {
        return FixedSizeIn(in_type, std::make_integer_sequence<int, TDW_SQL_GUID - TDW_SQL_CHAR + 1>());
    }

    std::string Widen(const std::string& in_text, EncodingType in_encoding)
    {
        const size_t unit = EncodingInfo::GetNumBytesInCodeUnit(in_encoding);
        std::string bytes;
        for (char c : in_text)
        {
            std::string codeUnit(unit, '\0');
            // In UTF-16, '1' becomes 31 00 in little-endian order and 00 31 in big-endian order.
            codeUnit[IsBigEndian(in_encoding) ? unit - 1 : 0] = c;
            bytes += codeUnit;
        }
        return bytes;
    }

    std::string Narrow(const std::string& in_bytes, EncodingType in_encoding)
    {
        const size_t unit = EncodingInfo::GetNumBytesInCodeUnit(in_encoding);
        std::string text;
        // An incomplete last unit is dropped: three bytes of UTF-16 give one character.
        for (size_t i = 0; i + unit <= in_bytes.size(); i += unit)
        {
            const size_t low = IsBigEndian(in_encoding) ? i + unit - 1 : i;
            bool clean = static_cast<unsigned char>(in_bytes[low]) < 0x80;
            for (size_t k = i; k < i + unit; ++k)
            {
                clean = clean && (k == low || 0 == in_bytes[k]);
            }
            text += clean ? in_bytes[low] : '?';
        }
        return text;
    }
}
