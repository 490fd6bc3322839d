/*
 * Converts text between kadro_wstring, handled here as UTF-16 code units, and the encoding the
 * ODBC driver manager uses. Writing goes through Write, which copies the units when they already
 * have the right form and otherwise runs one ICU converter in up to three steps. That converter is
 * shared state: it is used under m_lock, and m_isDirty tells the next user to reset it first.
 * Reading finds the end of the text and hands the bytes to the wide converter, while a separate
 * direct path turns ASCII and UTF-8 into UTF-16 or UTF-32 without ICU. A length of -3 means that
 * the text ends at its terminator.
 */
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
            // Raises in_key as a general support error with an empty parameter list.
            [[noreturn]] void ThrowPlain(char const* in_key)
            {
                KDTHROW(ErrorException(DIAG_GENERAL_ERROR, SUPPORT_ERROR, kadro_wstring(in_key),
                                       std::vector<kadro_wstring>()));
            }

            // Clears one whole code unit, since a single zero byte would not end UTF-16 or UTF-32
            // text.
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
                    // Proper pairs are turned down as well as lone surrogates. The plain copy in
                    // Write cuts between any two code units, so on truncation it could leave half
                    // a pair behind; the converter path takes back a character as a whole.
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
            // Lists the encodings in which ConvertSQLCHARToSQLWCHARDirect may widen a byte below
            // 0x80 to a code unit of the same value. An encoding left out merely takes the general
            // road, so leaving one out costs speed, while adding one whose low bytes are not ASCII
            // would produce wrong text.
            bool IsAsciiBased(EncodingType in_encoding)
            {
                switch (in_encoding)
                {
                case ENC_UTF_8:
                case ENC_LATIN1:
                case ENC_CP1252:
                case ENC_US_ASCII:
                case ENC_ISO_8859_2:
                case ENC_ISO_8859_3:
                case ENC_ISO_8859_4:
                case ENC_ISO_8859_5:
                case ENC_ISO_8859_6:
                case ENC_ISO_8859_7:
                case ENC_ISO_8859_8:
                case ENC_ISO_8859_9:
                case ENC_ISO_8859_10:
                case ENC_ISO_8859_13:
                case ENC_ISO_8859_14:
                case ENC_ISO_8859_15:
                    return true;
                default:
                    return false;
                }
            }

            // The default range fits an ordinary trailing byte. NextUtf8 narrows it for the second
            // byte after the leads E0, ED, F0 and F4, where part of the range would be ill-formed.
            bool IsContinuation(unsigned char in_byte, unsigned char in_low = 0x80, unsigned char in_high = 0xBF)
            {
                return (in_byte >= in_low) && (in_byte <= in_high);
            }

            /// The code point of the well-formed UTF-8 sequence at io_position, which it passes;
            /// -1 for an ill-formed one (overlong forms, surrogates, beyond U+10FFFF, cut short).
            int32_t NextUtf8(unsigned char const* in_text, int64_t in_length, int64_t& io_position)
            {
                // The caller must make sure that io_position is below in_length, because the lead
                // byte is read before any length check. When the result is -1, io_position stays
                // where it was.
                unsigned char const* p = in_text + io_position;
                int64_t const left = in_length - io_position;
                unsigned char const lead = p[0];
                if (lead < 0x80)
                {
                    io_position += 1;
                    return lead;
                }
                // Leads C0 and C1 are left out because they could only encode values below 0x80,
                // which is overlong. For C3 A9 the result is (0x03 << 6) | 0x29 = 0xE9.
                if ((lead >= 0xC2) && (lead <= 0xDF) && (left >= 2) && IsContinuation(p[1]))
                {
                    io_position += 2;
                    return ((lead & 0x1F) << 6) | (p[1] & 0x3F);
                }
                if ((lead >= 0xE0) && (lead <= 0xEF) && (left >= 3))
                {
                    // After E0 a second byte below A0 would be overlong: E0 9F BF would give
                    // 0x7FF, which fits in two bytes. After ED a second byte above 9F would reach
                    // the surrogates: ED A0 80 would give 0xD800.
                    const unsigned char low = (0xE0 == lead) ? 0xA0 : 0x80;
                    const unsigned char high = (0xED == lead) ? 0x9F : 0xBF;
                    if (IsContinuation(p[1], low, high) && IsContinuation(p[2]))
                    {
                        io_position += 3;
                        // For E2 82 AC this is 0x2000 | 0x80 | 0x2C = 0x20AC.
                        return ((lead & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
                    }
                    return -1;
                }
                if ((lead >= 0xF0) && (lead <= 0xF4) && (left >= 4))
                {
                    // After F0 a second byte below 90 would be overlong: F0 8F BF BF would give
                    // 0xFFFF. After F4 one above 8F would pass the end of Unicode: F4 90 80 80
                    // would give 0x110000.
                    const unsigned char low = (0xF0 == lead) ? 0x90 : 0x80;
                    const unsigned char high = (0xF4 == lead) ? 0x8F : 0xBF;
                    if (IsContinuation(p[1], low, high) && IsContinuation(p[2]) && IsContinuation(p[3]))
                    {
                        io_position += 4;
                        return ((lead & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
                    }
                }
                return -1;
            }

            template <typename Unit, bool BigEndian>
            unsigned char* PutUnit(unsigned char* out_position, uint32_t in_unit)
            {
                // The unit is built in the machine's order and swapped only when the target order
                // differs. On a little-endian machine 0x20AC for a big-endian target becomes
                // 0xAC20, which memory holds as the bytes 20 AC.
                Unit unit = static_cast<Unit>(in_unit);
#if defined(__BYTE_ORDER__) && (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__)
                const bool swap = !BigEndian;
#else
                const bool swap = BigEndian;
#endif
                if (swap)
                {
                    unit = (2 == sizeof(Unit)) ? static_cast<Unit>(__builtin_bswap16(static_cast<uint16_t>(unit)))
                                               : static_cast<Unit>(__builtin_bswap32(static_cast<uint32_t>(unit)));
                }
                // Copying bytes rather than storing through a Unit pointer allows an output
                // position that is not aligned for Unit.
                std::memcpy(out_position, &unit, sizeof(Unit));
                return out_position + sizeof(Unit);
            }

            /// Well-formed text (checked before) as code units of one width and byte order.
            template <typename Unit, bool BigEndian>
            unsigned char* PutText(unsigned char const* in_text, int64_t in_length, unsigned char* out_position)
            {
                for (int64_t i = 0; i < in_length;)
                {
                    // ASCII is handled here without a call to NextUtf8; this is also why text in
                    // the single-byte encodings can pass, as the caller lets through only their
                    // bytes below 0x80.
                    int32_t codePoint = in_text[i];
                    if (codePoint < 0x80)
                    {
                        ++i;
                    }
                    else
                    {
                        // NextUtf8 moves i itself. It would leave i in place on ill-formed input
                        // and this loop would not end, so the text must have been checked in full
                        // beforehand.
                        codePoint = NextUtf8(in_text, in_length, i);
                    }
                    // Beyond U+FFFF a 16-bit target needs a surrogate pair, lead first: 0x1F600
                    // becomes D83D DE00. A 32-bit target stores the code point in one unit.
                    if ((2 == sizeof(Unit)) && (codePoint > 0xFFFF))
                    {
                        out_position = PutUnit<Unit, BigEndian>(out_position, U16_LEAD(codePoint));
                        out_position = PutUnit<Unit, BigEndian>(out_position, U16_TRAIL(codePoint));
                        continue;
                    }
                    out_position = PutUnit<Unit, BigEndian>(out_position, static_cast<uint32_t>(codePoint));
                }
                return out_position;
            }
        }

        namespace
        {
            /// The number of code units before the first zero unit (all of them when none is).
            template <typename Unit>
            int64_t UnitsBeforeNul(unsigned char const* in_chars, int64_t in_units)
            {
                for (int64_t i = 0; i < in_units; ++i)
                {
                    Unit unit;
                    // The copy allows unaligned input. Byte order does not matter here, since zero
                    // reads the same either way, and a zero byte inside a unit, as in 41 00, does
                    // not end the text.
                    std::memcpy(&unit, in_chars + i * static_cast<int64_t>(sizeof(Unit)), sizeof(Unit));
                    if (0 == unit)
                    {
                        return i;
                    }
                }
                return in_units;
            }
        }

        // The sizes are worked out once from the encoding and used for all later length
        // arithmetic. With 2-byte units and at most 2 units per code point, m_maxBytesInCodePoint
        // is 4.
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

        // Must be called with m_lock held, before the converter is used. Resetting here rather
        // than after use means that a path which throws or truncates only has to set m_isDirty,
        // and its leftover state still cannot reach the next string.
        void ODBCStringConverter::FlushConverter()
        {
            KD_ASSERT(m_converter);
            if (m_isDirty)
            {
                ucnv_reset(m_converter);
                m_isDirty = false;
            }
        }

        // Write and ConvertSQLWCHARCharsToWString both take the result as a byte count and do not
        // scale it by the code unit size. A length beyond INT_MAX throws instead of being
        // narrowed.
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
            // The null test comes first so that the units of a null string are not inspected;
            // Write handles null itself.
            return Write(in_string, in_buffer, in_bufferLength, in_isLengthInBytes,
                         !in_string.IsNull() && IsOwnCodeUnits(m_encoding, in_string), out_truncated);
        }

        // Writes what fits and returns the length of the whole string without terminator, not the
        // length written, so a caller can tell how large a buffer it needs. A null in_buffer asks
        // for the measure alone and leaves out_truncated false.
        int ODBCStringConverter::WriteSQLWCHARStringAndMeasure(kadro_wstring const& in_string, unsigned char* in_buffer,
                                                               int in_bufferLength, bool in_isLengthInBytes,
                                                               bool& out_truncated)
        {
            out_truncated = false;
            bool const own = !in_string.IsNull() && IsOwnCodeUnits(m_encoding, in_string);
            if (nullptr != in_buffer)
            {
                Write(in_string, in_buffer, in_bufferLength, in_isLengthInBytes, own, out_truncated);
            }
            if (in_string.IsNull())
            {
                return 0;
            }
            if (own)
            {
                // One unit in gives one unit out here, so the length follows without a conversion:
                // 5 units of 2 bytes are 10 bytes.
                return in_isLengthInBytes ? in_string.GetLength() * m_codeUnitSize : in_string.GetLength();
            }
            // What the converter wrote may leave a lone surrogate pending: its measure is its own.
            return GetLengthAsSQLWCHARString(in_string, in_isLengthInBytes);
        }

        // Returns the length written without the terminator, in bytes or code units as
        // in_isLengthInBytes asks. The capacity is kept in bytes throughout, whatever unit the
        // caller counted in.
        int ODBCStringConverter::Write(kadro_wstring const& in_string, unsigned char* in_buffer, int in_bufferLength,
                                       bool in_isLengthInBytes, bool in_isOwnCodeUnits, bool& out_truncated)
        {
            // Negative lengths other than -3 are rejected before they can enter the capacity
            // arithmetic.
            if ((in_bufferLength < 0) && (-3 != in_bufferLength))
            {
                ThrowPlain("ICUBadInputLength");
            }
            uint8_t const u = m_codeUnitSize;
            uint8_t const m = m_maxBytesInCodePoint;

            int64_t capacity;
            if (-3 == in_bufferLength)
            {
                // With -3 the text already in the buffer sets the capacity, so the buffer must
                // hold terminated text on entry.
                capacity = GetSQLWCHARStringLength(in_buffer);
            }
            else if (0 == in_bufferLength)
            {
                // With no room at all not even a terminator is written, and the result counts as
                // truncated even for a null or empty string.
                out_truncated = true;
                return 0;
            }
            else
            {
                // Widened to 64 bits before multiplying, since a large count of code units could
                // overflow an int once scaled to bytes.
                capacity = static_cast<int64_t>(in_bufferLength) * (in_isLengthInBytes ? 1 : u);
            }

            // Never touch more of the buffer than the longest output and its terminator need.
            int64_t longest = (static_cast<int64_t>(in_string.GetLength()) + 1) * m;
            // For 3 code units and m = 4 the ceiling is (3 + 1) * 4 = 16 bytes, so a caller that
            // states a huge length does not make the later pointer arithmetic reach far past the
            // buffer.
            if (capacity >= longest)
            {
                capacity = longest;
            }
            // A byte length may be smaller than one code unit. The steps below subtract u from the
            // capacity and rely on room for the terminator.
            if (capacity < u)
            {
                out_truncated = true;
                return 0;
            }
            if (in_string.IsNull())
            {
                // A null string is written as an empty one and is not a truncation.
                WriteNulUnit(in_buffer, u);
                out_truncated = false;
                return 0;
            }
            if (in_isOwnCodeUnits)
            {
                // As many whole code units as fit before the terminator, the same as the converter
                // writes for such text, without its lock.
                int64_t const length = in_string.GetLength();
                // One unit is kept back for the terminator and an odd last byte is dropped by the
                // division: a capacity of 9 bytes with u = 2 gives (9 - 2) / 2 = 3 units.
                int64_t const units = std::min<int64_t>(length, (capacity - u) / u);
                std::memcpy(in_buffer, in_string.GetConstBuffer(), static_cast<size_t>(units * u));
                WriteNulUnit(in_buffer + units * u, u);
                out_truncated = units < length;
                int const written = static_cast<int>(units * u);
                return in_isLengthInBytes ? written : written / u;
            }

            // Held to the end of the method, because the three steps below share the converter's
            // inner state between calls.
            CriticalSectionGuard guard(m_lock);
            FlushConverter();

            UChar const* source = reinterpret_cast<UChar const*>(in_string.GetConstBuffer());
            UChar const* const sourceEnd = source + in_string.GetLength();
            char* const start = reinterpret_cast<char*>(in_buffer);
            char* target = start;

            // With u = 2, m = 4 and a capacity of 16, this step may fill 10 bytes, the tail may go
            // on to byte 14, and the last 2 hold the terminator. Smaller buffers go straight to
            // the tail.
            if (capacity > u + m)
            {
                // Bulk: all but room for one largest character and the terminator.
                UErrorCode status = U_ZERO_ERROR;
                ucnv_fromUnicode(m_converter, &target, start + (capacity - m - u), &source, sourceEnd, nullptr, false,
                                 &status);
                // Success means that the whole source was consumed within the bulk limit, so
                // nothing can have been cut and the tail is not needed.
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
                // Overflow is the expected way to leave the bulk step when the text is longer;
                // source and target then stand where the tail has to resume.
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
                // An empty input range makes ICU deliver only the output it held back when the
                // bulk target filled up. The m bytes kept free make room for it, so any status but
                // success is an error here. If the bulk step was skipped, the converter was just
                // flushed and nothing is pending.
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
                // Tested before the room check, so text that ends exactly at the limit is not
                // reported as truncated.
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
                // Passing source + 1 as the end feeds a single unit. The first half of a surrogate
                // pair normally yields no output and stays inside the converter; the second half
                // then delivers the whole character in one call, so callStart marks where that
                // character begins.
                ucnv_fromUnicode(m_converter, &target, limit, &source, source + 1, nullptr, false, &status);
                // ICU writes the bytes that fit and holds the rest. If a 3-byte character meets 2
                // free bytes, those 2 are cleared and target goes back, so the output ends after
                // the last whole character. The bytes still held are dropped by the reset that
                // m_isDirty causes.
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
            // Taken only after the null and own-unit cases, which need no converter.
            CriticalSectionGuard guard(m_lock);
            FlushConverter();
            UErrorCode status = U_ZERO_ERROR;
            // A null target of size 0 makes ICU count the bytes without storing them. Overflow is
            // therefore the normal status for text that yields output, and the not-terminated
            // warning is what an empty result gives; neither is treated as an error.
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

        // A null pointer clears the result, while a length of zero sets it to an empty string.
        // Other text is cut at its first zero code unit even when the caller gave an explicit
        // length.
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
                // Negative lengths other than -3 are read as empty text, whereas Write throws for
                // them.
                byteLength = 0;
            }
            else
            {
                int64_t bytes = static_cast<int64_t>(in_length) * (in_isLengthInBytes ? 1 : m_codeUnitSize);
                // A byte length must cover whole code units: 5 bytes of 2-byte units are refused
                // rather than rounded down.
                if (0 != (bytes % m_codeUnitSize))
                {
                    ThrowPlain("StrByteAlignErr");
                }
                // The text ends at its first all-zero code unit.
                int64_t const units = bytes / m_codeUnitSize;
                int64_t before = 0;
                // The unit width decides what counts as a terminator. The 6 bytes 41 00 00 00 42
                // 00 in 2-byte units give units = 3 and before = 1, so 2 bytes are converted.
                switch (m_codeUnitSize)
                {
                case 2:
                    before = UnitsBeforeNul<uint16_t>(in_chars, units);
                    break;
                case 4:
                    before = UnitsBeforeNul<uint32_t>(in_chars, units);
                    break;
                default:
                    before = UnitsBeforeNul<uint8_t>(in_chars, units);
                    break;
                }
                int64_t const cut = before * m_codeUnitSize;
                // Checked after the cut, so a byte count beyond INT_MAX is still accepted when a
                // terminator comes early enough.
                if (cut > INT_MAX)
                {
                    ThrowPlain("ICUBadInputLength");
                }
                byteLength = static_cast<int>(cut);
            }
            m_wideConverter.ConvertToWString(in_chars, byteLength, m_encoding, out_string);
        }

        // Tries the conversion without ICU, without the lock and without a wide string in between.
        // It returns false before anything is written, leaving out_buffer and out_length as they
        // were, so the caller can fall back to the general conversion with the same arguments.
        bool ODBCStringConverter::ConvertSQLCHARToSQLWCHARDirect(unsigned char const* in_chars, int in_length,
                                                                 EncodingType in_encoding, unsigned char* out_buffer,
                                                                 int in_bufferLength, bool in_isLengthInBytes,
                                                                 int& out_length) const
        {
            const bool utf16 = (ENC_UTF_16LE == m_encoding) || (ENC_UTF_16BE == m_encoding);
            const bool utf32 = (ENC_UTF_32LE == m_encoding) || (ENC_UTF_32BE == m_encoding);
            // A length of -3 is refused here like any other negative one, so the caller must
            // measure the text beforehand. A length of zero is accepted and writes just the
            // terminator.
            if ((nullptr == in_chars) || (nullptr == out_buffer) || (in_length < 0) || (in_bufferLength <= 0) ||
                !(utf16 || utf32) || !IsAsciiBased(in_encoding))
            {
                return false;
            }
            const bool utf8 = (ENC_UTF_8 == in_encoding);
            // First the units the text needs, so nothing is written for text the general road takes.
            int64_t units = 0;
            for (int64_t i = 0; i < in_length;)
            {
                if (in_chars[i] < 0x80)
                {
                    ++i;
                    ++units;
                    continue;
                }
                // In the single-byte encodings a byte from 0x80 up would need a mapping table, so
                // one such byte sends the whole text to the general road.
                if (!utf8)
                {
                    return false;
                }
                const int32_t codePoint = NextUtf8(in_chars, in_length, i);
                if (codePoint < 0)
                {
                    return false;
                }
                // UTF-16 needs two units beyond U+FFFF, UTF-32 one. This has to match what PutText
                // writes, because no bounds are checked during the writing.
                units += (utf16 && (codePoint > 0xFFFF)) ? 2 : 1;
            }
            const uint8_t u = m_codeUnitSize;
            const int64_t capacity = static_cast<int64_t>(in_bufferLength) * (in_isLengthInBytes ? 1 : u);
            // Text that does not fit together with its terminator is refused, not truncated. Two
            // units of 2 bytes need (2 + 1) * 2 = 6 bytes, so a buffer of 5 is turned down.
            if ((units + 1) * u > capacity)
            {
                return false;
            }
            unsigned char* out = out_buffer;
            switch (m_encoding)
            {
            case ENC_UTF_16LE:
                out = PutText<uint16_t, false>(in_chars, in_length, out);
                break;
            case ENC_UTF_16BE:
                out = PutText<uint16_t, true>(in_chars, in_length, out);
                break;
            case ENC_UTF_32LE:
                out = PutText<uint32_t, false>(in_chars, in_length, out);
                break;
            // Only UTF-32BE can arrive here, since the test at the top refused anything but the
            // four UTF-16 and UTF-32 encodings.
            default:
                out = PutText<uint32_t, true>(in_chars, in_length, out);
                break;
            }
            WriteNulUnit(out, u);
            // The terminator is not counted, which matches the lengths Write returns.
            out_length = static_cast<int>(in_isLengthInBytes ? units * u : units);
            return true;
        }

        // Lengths are bytes, and the unnamed flag has no effect. An explicit length is passed on
        // without a search for a terminator, unlike in ConvertSQLWCHARCharsToWString.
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
                // The search stops at the first zero byte, so -3 suits only encodings in which a
                // character contains no zero byte.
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

        // Gives an upper bound without reading the characters, by counting each input byte as one
        // code point of the largest size. For 10 bytes and a terminator with m_maxBytesInCodePoint
        // = 4 and 2 units per code point, that is 44 bytes or 22 code units. The arithmetic is in
        // 64 bits, so the result may exceed an int.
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

        // Reads an integer that was passed in a pointer argument, keeping the low 32 bits:
        // 0x100000005 gives 5 and 0xFFFFFFFF gives -1. The step through the unsigned type drops
        // the upper bits first and leaves the sign to the last cast.
        int32_t VoidPtrConverter::GetInt32FromVoidPtr(void* in_pointer)
        {
            return static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(in_pointer)));
        }

        uint32_t VoidPtrConverter::GetUInt32FromVoidPtr(void* in_pointer)
        {
            return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(in_pointer));
        }

        // Keeps the low 16 bits and then applies the sign: 0x18000 becomes 0x8000, which is
        // -32768.
        int16_t VoidPtrConverter::GetInt16FromVoidPtr(void* in_pointer)
        {
            return static_cast<int16_t>(static_cast<uint16_t>(reinterpret_cast<uintptr_t>(in_pointer)));
        }

        // Higher bits are dropped without an error, so 0x10001 gives 1.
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
