#include "Support/ODBCStringConverter.h"

#include "ICUConverterErrors.h"
#include "Support/EncodingInfo.h"
#include "Support/KadroThrow.h"
#include "Support/NumberConverter.h"

#include <unicode/ucnv.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            [[noreturn]] void ThrowPlain(char const* in_key)
            {
                KDTHROW(ErrorException(DIAG_GENERAL_ERROR, SUPPORT_ERROR, kadro_wstring(in_key),
                                       std::vector<kadro_wstring>()));
            }

            void WriteNulUnit(unsigned char* in_position, uint8_t in_codeUnitSize)
            {
                std::memset(in_position, 0, in_codeUnitSize);
            }

            /// Whether text of the driver manager's encoding is the string's own code units as they
            /// stand: UTF-16LE on a little-endian machine, for a string without surrogates (a lone
            /// one is the converter's to judge). Such text is copied, not converted.
            bool IsOwnCodeUnits(EncodingType in_encoding, kadro_wstring const& in_string)
            {
#if defined(__BYTE_ORDER__) && (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)
                if (ENC_UTF_16LE != in_encoding)
                {
                    return false;
                }
                UChar const* const units = reinterpret_cast<UChar const*>(in_string.GetConstBuffer());
                int32_t const length = in_string.GetLength();
                for (int32_t i = 0; i < length; ++i)
                {
                    if (U16_IS_SURROGATE(units[i]))
                    {
                        return false;
                    }
                }
                return true;
#else
                (void)in_encoding;
                (void)in_string;
                return false;
#endif
            }
        }

        ODBCStringConverter::ODBCStringConverter(IWStringConverter& in_wideConverter) :
            m_encoding(kadro_wstring::s_driverManagerEncoding),
            m_codeUnitSize(EncodingInfo::GetNumBytesInCodeUnit(m_encoding)),
            m_maxCodeUnitsInCodePoint(EncodingInfo::GetMaxCodeUnitsInCodePoint(m_encoding)),
            m_maxBytesInCodePoint(static_cast<uint8_t>(m_codeUnitSize * m_maxCodeUnitsInCodePoint)),
            m_converter(nullptr), m_lock(), m_isDirty(false), m_wideConverter(in_wideConverter)
        {
            m_converter = OpenICUConverter(m_encoding);
        }

        ODBCStringConverter::~ODBCStringConverter()
        {
            if (nullptr != m_converter)
            {
                ucnv_close(m_converter);
            }
        }

        void ODBCStringConverter::FlushConverter()
        {
            KD_ASSERT(m_converter);
            if (m_isDirty)
            {
                ucnv_reset(m_converter);
                m_isDirty = false;
            }
        }

        int ODBCStringConverter::GetSQLWCHARStringLength(unsigned char const* in_chars)
        {
            int64_t length = m_wideConverter.GetNulTerminatedStringLength(in_chars, m_encoding);
            if (length > INT_MAX)
            {
                Impl::ThrowNumberCastException(__func__, __LINE__, std::to_string(length).c_str(), "int64_t", "int",
                                               __FILE__, "due to being outside the maximum bound of the new type.");
            }
            return static_cast<int>(length);
        }

        int ODBCStringConverter::ConvertWStringToSQLWCHARString(kadro_wstring const& in_string,
                                                                unsigned char* in_buffer, int in_bufferLength,
                                                                bool in_isLengthInBytes, bool& out_truncated)
        {
            if ((in_bufferLength < 0) && (-3 != in_bufferLength))
            {
                ThrowPlain("ICUBadInputLength");
            }
            uint8_t const u = m_codeUnitSize;
            uint8_t const m = m_maxBytesInCodePoint;

            int64_t capacity;
            if (-3 == in_bufferLength)
            {
                capacity = GetSQLWCHARStringLength(in_buffer);
            }
            else if (0 == in_bufferLength)
            {
                out_truncated = true;
                return 0;
            }
            else
            {
                capacity = static_cast<int64_t>(in_bufferLength) * (in_isLengthInBytes ? 1 : u);
            }

            // Never touch more of the buffer than the longest output and its terminator need.
            int64_t longest = (static_cast<int64_t>(in_string.GetLength()) + 1) * m;
            if (capacity >= longest)
            {
                capacity = longest;
            }
            if (capacity < u)
            {
                out_truncated = true;
                return 0;
            }
            if (in_string.IsNull())
            {
                WriteNulUnit(in_buffer, u);
                out_truncated = false;
                return 0;
            }
            if (IsOwnCodeUnits(m_encoding, in_string))
            {
                // As many whole code units as fit before the terminator, the same as the converter
                // writes for such text, without its lock.
                int64_t const length = in_string.GetLength();
                int64_t const units = std::min<int64_t>(length, (capacity - u) / u);
                std::memcpy(in_buffer, in_string.GetConstBuffer(), static_cast<size_t>(units * u));
                WriteNulUnit(in_buffer + units * u, u);
                out_truncated = units < length;
                int const written = static_cast<int>(units * u);
                return in_isLengthInBytes ? written : written / u;
            }

            CriticalSectionGuard guard(m_lock);
            FlushConverter();

            UChar const* source = reinterpret_cast<UChar const*>(in_string.GetConstBuffer());
            UChar const* const sourceEnd = source + in_string.GetLength();
            char* const start = reinterpret_cast<char*>(in_buffer);
            char* target = start;

            if (capacity > u + m)
            {
                // Bulk: all but room for one largest character and the terminator.
                UErrorCode status = U_ZERO_ERROR;
                ucnv_fromUnicode(m_converter, &target, start + (capacity - m - u), &source, sourceEnd, nullptr, false,
                                 &status);
                if (U_ZERO_ERROR == status)
                {
                    // The converter may still hold a lone high surrogate from the end of the
                    // string: never hand that to the next caller.
                    m_isDirty = true;
                    WriteNulUnit(reinterpret_cast<unsigned char*>(target), u);
                    out_truncated = false;
                    int written = static_cast<int>(target - start);
                    return in_isLengthInBytes ? written : written / u;
                }
                if (U_BUFFER_OVERFLOW_ERROR != status)
                {
                    m_isDirty = true;
                    ThrowICUConvError(status);
                }
            }

            char* const limit = start + (capacity - u);
            {
                // Write out what the bulk step left inside the converter.
                UErrorCode status = U_ZERO_ERROR;
                UChar const* noInput = source;
                ucnv_fromUnicode(m_converter, &target, limit, &noInput, noInput, nullptr, false, &status);
                if (U_ZERO_ERROR != status)
                {
                    m_isDirty = true;
                    ThrowICUConvError(status);
                }
            }

            // Tail: one code unit per call, so a character that does not fit is taken back whole.
            bool truncated = false;
            while (true)
            {
                if (source >= sourceEnd)
                {
                    truncated = false;
                    break;
                }
                if (target >= limit)
                {
                    truncated = true;
                    break;
                }
                char* const callStart = target;
                UErrorCode status = U_ZERO_ERROR;
                ucnv_fromUnicode(m_converter, &target, limit, &source, source + 1, nullptr, false, &status);
                if (U_BUFFER_OVERFLOW_ERROR == status)
                {
                    std::memset(callStart, 0, static_cast<size_t>(target - callStart));
                    target = callStart;
                    truncated = true;
                    break;
                }
                if (U_ZERO_ERROR != status)
                {
                    m_isDirty = true;
                    ThrowICUConvError(status);
                }
            }

            WriteNulUnit(reinterpret_cast<unsigned char*>(target), u);
            // A lone high surrogate at the end stays pending even when nothing was cut.
            m_isDirty = true;
            out_truncated = truncated;
            int written = static_cast<int>(target - start);
            return in_isLengthInBytes ? written : written / u;
        }

        int ODBCStringConverter::GetLengthAsSQLWCHARString(kadro_wstring const& in_string, bool in_isLengthInBytes)
        {
            if (in_string.IsNull())
            {
                return 0;
            }
            if (IsOwnCodeUnits(m_encoding, in_string))
            {
                return in_isLengthInBytes ? in_string.GetLength() * m_codeUnitSize : in_string.GetLength();
            }
            CriticalSectionGuard guard(m_lock);
            FlushConverter();
            UErrorCode status = U_ZERO_ERROR;
            int32_t length =
                ucnv_fromUChars(m_converter, nullptr, 0, reinterpret_cast<UChar const*>(in_string.GetConstBuffer()),
                                in_string.GetLength(), &status);
            if ((U_ZERO_ERROR != status) && (U_BUFFER_OVERFLOW_ERROR != status) &&
                (U_STRING_NOT_TERMINATED_WARNING != status))
            {
                m_isDirty = true;
                ThrowICUConvError(status);
            }
            if (U_ZERO_ERROR != status)
            {
                m_isDirty = true;
            }
            if (0 != (length % m_codeUnitSize))
            {
                ThrowPlain("StrByteAlignErr");
            }
            return in_isLengthInBytes ? length : length / m_codeUnitSize;
        }

        void ODBCStringConverter::ConvertSQLWCHARCharsToWString(unsigned char const* in_chars, int in_length,
                                                                bool in_isLengthInBytes, kadro_wstring& out_string)
        {
            if (nullptr == in_chars)
            {
                out_string.Clear();
                return;
            }
            int byteLength;
            if (-3 == in_length)
            {
                byteLength = GetSQLWCHARStringLength(in_chars);
            }
            else if (0 == in_length)
            {
                out_string = kadro_wstring("", 0);
                return;
            }
            else if (in_length < 0)
            {
                byteLength = 0;
            }
            else
            {
                int64_t bytes = static_cast<int64_t>(in_length) * (in_isLengthInBytes ? 1 : m_codeUnitSize);
                if (0 != (bytes % m_codeUnitSize))
                {
                    ThrowPlain("StrByteAlignErr");
                }
                // The text ends at its first all-zero code unit.
                int64_t cut = 0;
                while (cut < bytes)
                {
                    bool zero = true;
                    for (uint8_t b = 0; b < m_codeUnitSize; ++b)
                    {
                        zero = zero && (0 == in_chars[cut + b]);
                    }
                    if (zero)
                    {
                        break;
                    }
                    cut += m_codeUnitSize;
                }
                if (cut > INT_MAX)
                {
                    ThrowPlain("ICUBadInputLength");
                }
                byteLength = static_cast<int>(cut);
            }
            m_wideConverter.ConvertToWString(in_chars, byteLength, m_encoding, out_string);
        }

        void ODBCStringConverter::ConvertSQLCHARCharsToWString(unsigned char const* in_chars, EncodingType in_encoding,
                                                               int in_length, bool, kadro_wstring& out_string)
        {
            if (nullptr == in_chars)
            {
                out_string.Clear();
                return;
            }
            if (0 == in_length)
            {
                out_string = kadro_wstring("", 0);
                return;
            }
            if (-3 == in_length)
            {
                size_t length = std::strlen(reinterpret_cast<char const*>(in_chars));
                if (length > INT_MAX)
                {
                    Impl::ThrowNumberCastException(__func__, __LINE__, std::to_string(length).c_str(), "size_t", "int",
                                                   __FILE__, "due to being outside the maximum bound of the new type.");
                }
                in_length = static_cast<int>(length);
            }
            m_wideConverter.ConvertToWString(in_chars, in_length, in_encoding, out_string);
        }

        int64_t ODBCStringConverter::GetSQLCHARToSQLWCHARMaxBufferLength(unsigned char const* in_chars, int in_length,
                                                                         bool in_isLengthInBytes, bool in_addNul)
        {
            if (nullptr == in_chars)
            {
                ThrowPlain("InvalidNullParam");
            }
            int64_t n = (-3 == in_length) ? static_cast<int64_t>(std::strlen(reinterpret_cast<char const*>(in_chars)))
                                          : static_cast<int64_t>(in_length);
            if (in_addNul)
            {
                ++n;
            }
            return n * (in_isLengthInBytes ? m_maxBytesInCodePoint : m_maxCodeUnitsInCodePoint);
        }

        int32_t VoidPtrConverter::GetInt32FromVoidPtr(void* in_pointer)
        {
            return static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(in_pointer)));
        }

        uint32_t VoidPtrConverter::GetUInt32FromVoidPtr(void* in_pointer)
        {
            return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(in_pointer));
        }

        int16_t VoidPtrConverter::GetInt16FromVoidPtr(void* in_pointer)
        {
            return static_cast<int16_t>(static_cast<uint16_t>(reinterpret_cast<uintptr_t>(in_pointer)));
        }

        uint16_t VoidPtrConverter::GetUInt16FromVoidPtr(void* in_pointer)
        {
            return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(in_pointer));
        }

        void* VoidPtrConverter::GetHandleFromVoidPtr(void* in_pointer)
        {
            return in_pointer;
        }
    }
}
