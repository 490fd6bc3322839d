/*
 * Converts GUID text to and from a struct laid out as one 32-bit, two 16-bit and eight single-byte
 * fields plus a set flag. The constructors zero the fields and hand the text to Set, which trims
 * and unwraps it, checks the dashes and decodes group by group through FromBinaryHex. ToCharArray
 * takes the reverse path through ToBinaryHex. The first three groups are byte-reversed in both
 * directions, the last two are not, so both methods must keep the same flags.
 */
#include "Support/TypedDataWrapper/TDWGuid.h"

#include "Support/FoundationToolsDecl.h"
#include "Support/TypeConverter.h"
#include "Support/TypedDataWrapper/MurmurHashUtility.h"
#include "TDWThrow.h"

#include <cstring>

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            // Returns 0 to 15, or -1 for a character that is no hex digit, which FromBinaryHex
            // detects by its sign. For 'b' the result is 98 - 97 + 10 = 11.
            inline int GuidHexValue(unsigned char in_c)
            {
                if (in_c >= '0' && in_c <= '9')
                {
                    return in_c - '0';
                }
                if (in_c >= 'a' && in_c <= 'f')
                {
                    return in_c - 'a' + 10;
                }
                if (in_c >= 'A' && in_c <= 'F')
                {
                    return in_c - 'A' + 10;
                }
                return -1;
            }
        }

        // Needs room for in_length / 2 bytes in out_bytes. Bytes decoded before a bad digit stay
        // written when it returns false, so the output counts only after true.
        bool FromBinaryHex(const char* in_text, size_t in_length, unsigned char* out_bytes, bool in_reverse)
        {
            KD_SUPPORT_ASSERT(nullptr != in_text);
            KD_SUPPORT_ASSERT(nullptr != out_bytes);
            KD_SUPPORT_ASSERT(0 == (in_length % 2));
            size_t byteCount = in_length / 2;
            for (size_t i = 0; i < byteCount; ++i)
            {
                int high = GuidHexValue(static_cast<unsigned char>(in_text[2 * i]));
                int low = GuidHexValue(static_cast<unsigned char>(in_text[2 * i + 1]));
                if (high < 0 || low < 0)
                {
                    return false;
                }
                // Reversal fills the output from its end: "0A1B2C3D" becomes 3D 2C 1B 0A, which a
                // little-endian machine reads back as the integer 0x0A1B2C3D.
                size_t target = in_reverse ? (byteCount - 1 - i) : i;
                out_bytes[target] = static_cast<unsigned char>((high << 4) | low);
            }
            return true;
        }

        void ToBinaryHex(const unsigned char* in_bytes, size_t in_length, char* out_text, bool in_reverse)
        {
            KD_SUPPORT_ASSERT(nullptr != in_bytes);
            KD_SUPPORT_ASSERT(nullptr != out_text);
            TypeConverter::ConvertToHexString(in_bytes, in_length, out_text, in_reverse);
        }

        TDWGuid::TDWGuid() : m_data1(0), m_data2(0), m_data3(0), m_data4{}, m_isSet(false) {}

        // Delegating to the default constructor first gives the fields defined values even when
        // Set rejects the text at once.
        TDWGuid::TDWGuid(const char* in_text, bool in_throwOnError) : TDWGuid()
        {
            Set(in_text, (nullptr == in_text) ? 0 : std::strlen(in_text), in_throwOnError);
        }

        TDWGuid::TDWGuid(const char* in_text, size_t in_length, bool in_throwOnError) : TDWGuid()
        {
            Set(in_text, in_length, in_throwOnError);
        }

        // Accepts 36 characters of GUID text, optionally in braces and surrounded by spaces.
        // Success or failure is recorded in m_isSet; with in_throwOnError a failure also raises an
        // error carrying the trimmed text.
        void TDWGuid::Set(const char* in_text, size_t in_length, bool in_throwOnError)
        {
            const char* start = in_text;
            // A null text counts as length 0, so neither trimming loop dereferences it.
            size_t length = (nullptr == in_text) ? 0 : in_length;
            while (length > 0 && ' ' == *start)
            {
                ++start;
                --length;
            }
            while (length > 0 && ' ' == start[length - 1])
            {
                --length;
            }

            bool ok = (nullptr != in_text) && length > 0;
            const char* guid = start;
            size_t guidLength = length;
            // An opening brace demands a closing one. For a braced GUID of 38 characters, 38 - 2
            // leaves the 36 tested below.
            if (ok && '{' == start[0])
            {
                if (length < 2 || '}' != start[length - 1])
                {
                    ok = false;
                }
                else
                {
                    guid = start + 1;
                    guidLength = length - 2;
                }
            }
            if (ok)
            {
                // The length test must come first: it guarantees that indexes 8, 13, 18 and 23
                // exist.
                ok = (36 == guidLength) && '-' == guid[8] && '-' == guid[13] && '-' == guid[18] && '-' == guid[23];
            }
            if (ok)
            {
                unsigned char group[4];
                ok = FromBinaryHex(guid, 8, group, true);
                if (ok)
                {
                    // Each integer is copied only after its group decoded fully, and memcpy avoids
                    // an alignment demand on the byte buffer.
                    std::memcpy(&m_data1, group, 4);
                    ok = FromBinaryHex(guid + 9, 4, group, true);
                }
                if (ok)
                {
                    std::memcpy(&m_data2, group, 2);
                    ok = FromBinaryHex(guid + 14, 4, group, true);
                }
                if (ok)
                {
                    std::memcpy(&m_data3, group, 2);
                    // The last two groups fill m_data4 in text order: 4 digits give bytes 0 and 1,
                    // 12 digits give bytes 2 to 7.
                    ok =
                        FromBinaryHex(guid + 19, 4, m_data4, false) && FromBinaryHex(guid + 24, 12, m_data4 + 2, false);
                }
            }
            if (ok)
            {
                m_isSet = true;
                return;
            }
            m_isSet = false;
            if (in_throwOnError)
            {
                TDW_THROW_SUPPORT(KD_ERR_INVALID_GUID_VALUE, kadro_wstring(std::string(start, length)));
            }
        }

        // Writes 36 characters, so out_buffer needs at least 36 places and 37 with in_terminate.
        // The set flag is not consulted.
        void TDWGuid::ToCharArray(char* out_buffer, bool in_terminate) const
        {
            unsigned char bytes[4];
            std::memcpy(bytes, &m_data1, 4);
            ToBinaryHex(bytes, 4, out_buffer, true);
            out_buffer[8] = '-';
            std::memcpy(bytes, &m_data2, 2);
            ToBinaryHex(bytes, 2, out_buffer + 9, true);
            out_buffer[13] = '-';
            std::memcpy(bytes, &m_data3, 2);
            ToBinaryHex(bytes, 2, out_buffer + 14, true);
            out_buffer[18] = '-';
            ToBinaryHex(m_data4, 2, out_buffer + 19, false);
            out_buffer[23] = '-';
            ToBinaryHex(m_data4 + 2, 6, out_buffer + 24, false);
            if (in_terminate)
            {
                out_buffer[36] = '\0';
            }
        }

        // The flag takes part, so an unset value differs from a set all-zero GUID.
        bool TDWGuid::operator==(const TDWGuid& in_other) const
        {
            return m_data1 == in_other.m_data1 && m_data2 == in_other.m_data2 && m_data3 == in_other.m_data3 &&
                   m_isSet == in_other.m_isSet && 0 == std::memcmp(m_data4, in_other.m_data4, sizeof(m_data4));
        }

        // Reads 16 bytes from in_data, the GUID fields without the flag that operator== also
        // compares.
        uint32_t TDWGuid::Hash(const unsigned char* in_data, uint32_t in_seed)
        {
            return MurmurHashUtility::Hash(in_data, 16, in_seed);
        }

        // 16 field bytes, 1 flag byte and 3 bytes of padding make 20; a new field or another
        // packing breaks the build here.
        static_assert(sizeof(TDWGuid) == 20, "GUID layout: 16 SQLGUID bytes, the set flag, padding");
    }
}
