/*
 * Converts text between the application's byte encoding and the driver manager's wide encoding,
 * copies wide text into and out of byte vectors, and maps SQLGetInfo types to value kinds. Both
 * buffer-to-buffer conversions first try a direct path that builds no string and fall back to a
 * kadro_wstring when that path declines. The wide-to-narrow fallback ends in
 * ConvertWStringToSQLCHARBuffer, where the cut and the truncation flag are decided. Nothing is
 * kept between calls, but the platform object must exist before the converter is used, and unit
 * sizes follow the static encodings held in kadro_wstring.
 */
#include "CInterface/CInterfaceUtilities.h"

#include "Support/DiagState.h"
#include "Support/EncodingInfo.h"
#include "Support/ErrorException.h"
#include "Support/KadroThrow.h"
#include "Support/ODBCStringConverter.h"
#include "Support/Platform.h"

#include <algorithm>
#include <climits>
#include <cstring>

using namespace Kadro::Support;

namespace Kadro
{
    namespace ODBC
    {
        namespace
        {
            // Looks the converter up through the platform on every use. Both pointers are
            // dereferenced unchecked, so the platform must be set up before any conversion runs.
            ODBCStringConverter& Converter()
            {
                return *Platform::s_platform->GetODBCStringConverter();
            }

            /// Bytes of the longest prefix of whole characters that fits in_room bytes.
            size_t WholeCharacterPrefix(kadro_wstring const& in_text, std::string const& in_converted,
                                        EncodingType in_encoding, size_t in_room)
            {
                if (ENC_UTF_8 == in_encoding)
                {
                    // UTF-8 continuation bytes have the form 10xxxxxx. If the first byte left out
                    // is one, the cut falls inside a character, so it moves back to that
                    // character's lead byte. For 61 C3 A9 with room 2, byte 2 is A9, so end drops
                    // to 1 and only 61 is kept. Reading in_converted[end] needs in_room to be no
                    // larger than the string, which the caller ensures.
                    size_t end = in_room;
                    while ((end > 0) && (0x80 == (static_cast<unsigned char>(in_converted[end]) & 0xC0)))
                        --end;
                    return end;
                }
                // Other encodings: measure one code point at a time.
                size_t bytes = 0;
                const int length = in_text.GetLength();
                for (int i = 0; i < length;)
                {
                    // A code point above 0xFFFF occupies two units of the string, and both must be
                    // converted together, since half a pair is no character.
                    const int units = (in_text.Char32At(i) > 0xFFFF) ? 2 : 1;
                    const size_t next = in_text.Substr(i, units).GetAsAnsiString(in_encoding).size();
                    // Stops at the first character that does not fit, even if a later, shorter one
                    // would, because the result must be a prefix.
                    if (bytes + next > in_room)
                        break;
                    bytes += next;
                    i += units;
                }
                return bytes;
            }
        }

        int CInterfaceUtilities::WideUnitSize()
        {
            // Read anew on each call, so bytes stored by CopySQLWCHARBufferFromDriverManager must
            // be copied back under the same driver manager encoding, or their units would be
            // counted with another size.
            return EncodingInfo::GetNumBytesInCodeUnit(kadro_wstring::s_driverManagerEncoding);
        }

        int CInterfaceUtilities::WideMaxUnitsPerCodePoint()
        {
            return EncodingInfo::GetMaxCodeUnitsInCodePoint(kadro_wstring::s_driverManagerEncoding);
        }

        int CInterfaceUtilities::ConvertSQLCHARBufferToSQLWCHARBuffer(unsigned char const* in_text, int in_length,
                                                                      void* out_buffer, int in_bufferLength,
                                                                      bool in_inBytes, bool& out_truncated)
        {
            // Cleared first because the null return and the direct path never touch it; only the
            // fallback conversion can set it.
            out_truncated = false;
            if (!in_text)
                return 0;
            // Plain text goes straight into the wide buffer; the rest, and whatever does not fit,
            // through a string and the converters, which judge it.
            const size_t length =
                (in_length < 0) ? std::strlen(reinterpret_cast<char const*>(in_text)) : static_cast<size_t>(in_length);
            int written = 0;
            // The length is checked against INT_MAX before it is narrowed to int, as a text
            // measured by strlen may be longer. A false result means the direct conversion
            // declined, and the text is then converted from its start again.
            if ((length <= static_cast<size_t>(INT_MAX)) &&
                Converter().ConvertSQLCHARToSQLWCHARDirect(
                    in_text, static_cast<int>(length), kadro_wstring::s_appCharEncoding,
                    static_cast<unsigned char*>(out_buffer), in_bufferLength, in_inBytes, written))
                return written;
            kadro_wstring text;
            // Any negative length is passed on as SQL_NTS, matching the strlen branch above, so
            // both paths read the same text.
            Converter().ConvertSQLCHARCharsToWString(in_text, kadro_wstring::s_appCharEncoding,
                                                     (in_length < 0) ? SQL_NTS : in_length, true, text);
            return Converter().ConvertWStringToSQLWCHARString(text, static_cast<unsigned char*>(out_buffer),
                                                              in_bufferLength, in_inBytes, out_truncated);
        }

        int CInterfaceUtilities::ConvertWStringToSQLCHARBuffer(kadro_wstring const& in_text, unsigned char* out_buffer,
                                                               int in_bufferLength, EncodingType in_encoding,
                                                               bool& out_truncated)
        {
            out_truncated = false;
            const std::string converted = in_text.GetAsAnsiString(in_encoding);
            // Capped so that a size beyond the int range cannot turn into a negative length.
            const int length = static_cast<int>(std::min<size_t>(converted.size(), 0x7FFFFFFF));
            // Asking only for the length is not a truncation: the flag stays false here.
            if (!out_buffer || (in_bufferLength < 0))
                return length;
            // Strictly greater, because the NUL needs a byte too: 5 converted bytes fit in a
            // buffer of 6 but not of 5.
            if (static_cast<size_t>(in_bufferLength) > converted.size())
            {
                std::memcpy(out_buffer, converted.data(), converted.size());
                out_buffer[converted.size()] = 0;
                return length;
            }
            out_truncated = true;
            // With no byte even for the NUL, nothing is written but truncation is still reported.
            // Returning here also keeps in_bufferLength - 1 from becoming negative and wrapping to
            // a huge size_t below.
            if (0 == in_bufferLength)
                return length;
            // One byte is held back for the NUL. The return value stays the full length, not the
            // bytes kept, so the caller can tell how large a buffer the text needs.
            const size_t kept =
                WholeCharacterPrefix(in_text, converted, in_encoding, static_cast<size_t>(in_bufferLength - 1));
            std::memcpy(out_buffer, converted.data(), kept);
            out_buffer[kept] = 0;
            return length;
        }

        namespace
        {
            /// Plain ASCII SQLWCHAR text (UTF-16LE or UTF-32LE) in an ASCII-based encoding is its
            /// units' low bytes: written with its NUL when it all fits, without a string between.
            /// False, nothing written, otherwise: the general road then decides.
            bool WriteAsciiDirect(void const* in_text, int in_length, unsigned char* out_buffer, int in_bufferLength,
                                  EncodingType in_encoding, int& out_length)
            {
                const EncodingType wide = Converter().GetEncoding();
                const bool utf32 = (ENC_UTF_32LE == wide);
                // Only little-endian units have their low byte first, which the copy below relies
                // on. A null or empty buffer is declined as well, since the general road handles
                // length-only calls and reports truncation.
                if (!in_text || !out_buffer || (in_bufferLength <= 0) || !(utf32 || (ENC_UTF_16LE == wide)))
                    return false;
                // In these encodings the bytes 01 to 7F stand for the same characters as in ASCII,
                // so a low byte can be copied unchanged.
                switch (in_encoding)
                {
                case ENC_UTF_8:
                case ENC_LATIN1:
                case ENC_CP1252:
                case ENC_US_ASCII:
                    break;
                default:
                    return false;
                }
                const unsigned char* const units = static_cast<unsigned char const*>(in_text);
                const size_t unitSize = utf32 ? 4 : 2;
                // For SQL_NTS the NUL ends the scan, not the limit. Any other negative length
                // becomes 0 and yields an empty text.
                const int limit = (SQL_NTS == in_length) ? INT_MAX : std::max(in_length, 0);
                int count = 0;
                for (; count < limit; ++count)
                {
                    const unsigned char* const unit = units + static_cast<size_t>(count) * unitSize;
                    const bool high = (0 != unit[1]) || (utf32 && ((0 != unit[2]) || (0 != unit[3])));
                    // Tested before the room check, so a text that fills the buffer exactly is
                    // still accepted: "abc" in 4 bytes stops here at count 3, while a fourth
                    // character would be refused below because 3 + 1 >= 4.
                    if (!high && (0 == unit[0]) && (SQL_NTS == in_length))
                        break;
                    // A unit past ASCII, a NUL inside a counted text, or no room: the general road.
                    if (high || (unit[0] >= 0x80) || (0 == unit[0]) || (count + 1 >= in_bufferLength))
                        return false;
                }
                // Copying starts only after every unit has passed, which is what leaves the buffer
                // untouched when the function returns false.
                for (int i = 0; i < count; ++i)
                    out_buffer[i] = units[static_cast<size_t>(i) * unitSize];
                out_buffer[count] = 0;
                out_length = count;
                return true;
            }
        }

        int CInterfaceUtilities::ConvertSQLWCHARBufferToSQLCHARBuffer(void const* in_text, int in_length,
                                                                      unsigned char* out_buffer, int in_bufferLength,
                                                                      EncodingType in_encoding, bool& out_truncated)
        {
            out_truncated = false;
            int written = 0;
            if (WriteAsciiDirect(in_text, in_length, out_buffer, in_bufferLength, in_encoding, written))
                return written;
            kadro_wstring text;
            // A null text, a zero length or a negative length other than SQL_NTS leaves the string
            // empty, and the call below then writes just a NUL if there is room.
            if (in_text && ((SQL_NTS == in_length) || (in_length > 0)))
                Converter().ConvertSQLWCHARCharsToWString(static_cast<unsigned char const*>(in_text), in_length, false,
                                                          text);
            return ConvertWStringToSQLCHARBuffer(text, out_buffer, in_bufferLength, in_encoding, out_truncated);
        }

        int CInterfaceUtilities::CopySQLWCHARBufferFromDriverManager(void const* in_text, int in_length,
                                                                     std::vector<unsigned char>& out_copy)
        {
            const int unit = WideUnitSize();
            int length = 0;
            if (in_text)
            {
                // The converter's length is in bytes here, hence the division by the unit size to
                // get code units.
                if (SQL_NTS == in_length)
                    length = Converter().GetSQLWCHARStringLength(static_cast<unsigned char const*>(in_text)) / unit;
                else if (in_length > 0)
                    length = in_length;
            }
            // The zero fill supplies the terminating NUL. Three units of 2 bytes give a vector of
            // 8 bytes, of which 6 are overwritten and the last 2 stay zero. A null or empty text
            // still yields one NUL unit.
            out_copy.assign(static_cast<size_t>(length + 1) * unit, 0);
            if (length > 0)
                std::memcpy(out_copy.data(), in_text, static_cast<size_t>(length) * unit);
            return length;
        }

        void CInterfaceUtilities::CopySQLWCHARBufferToDriverManager(std::vector<unsigned char> const& in_source,
                                                                    int in_length, void* out_buffer,
                                                                    int in_bufferLength, bool in_inBytes,
                                                                    bool& out_truncated, bool in_withNul)
        {
            const int unit = WideUnitSize();
            // Everything is reckoned in bytes from here on. Limiting to the vector's size keeps an
            // overlong in_length from reading past the source, and negative lengths count as 0.
            const size_t sourceBytes =
                std::min(in_source.size(), static_cast<size_t>(std::max(in_length, 0)) * (in_inBytes ? 1 : unit));
            const size_t room = static_cast<size_t>(std::max(in_bufferLength, 0)) * (in_inBytes ? 1 : unit);
            const size_t nul = in_withNul ? unit : 0;
            // Set before the buffer is looked at, so a null buffer also gets an answer. The NUL
            // counts as needed space: 6 bytes of text with a 2-byte NUL do not fit in 6.
            out_truncated = (sourceBytes + nul > room);
            // A buffer too small for the NUL is left untouched; without this test room - nul would
            // wrap around.
            if (!out_buffer || (room < nul) || (0 == room))
                return;
            size_t copied = std::min(sourceBytes, room - nul);
            // Rounds down to whole code units, which matters for sizes given in bytes. With 10
            // source bytes, room 7 and a 2-byte NUL, 5 bytes are left, 4 are copied, and the NUL
            // lands at offsets 4 and 5.
            copied -= copied % unit;
            unsigned char* out = static_cast<unsigned char*>(out_buffer);
            std::memcpy(out, in_source.data(), copied);
            if (in_withNul)
                std::memset(out + copied, 0, unit);
        }

        // Searches the explicit lists first and falls back to number ranges. A type within the
        // ranges that is in no list silently becomes ATTR_UINT32, so one of another kind must be
        // added to its list.
        AttributeType CInterfaceUtilities::GetInfoSqlType(unsigned short in_infoType)
        {
            // No number appears in two of these lists, so the order in which they are searched
            // does not matter. The range test has to stay last, because it also covers most listed
            // numbers: 17 is found here as a string, while 26 is in no list and falls through to
            // unsigned 32-bit.
            static const unsigned short wstrings[] = {
                2,  6,  7,  10, 11, 13, 14, 16, 17, 18, 19, 20,  21,  25,  27,  29,    36,    37,    38,   39,
                40, 41, 42, 45, 47, 73, 77, 87, 89, 90, 94, 103, 111, 113, 171, 10000, 10002, 10003, 10004};
            static const unsigned short int32s[] = {8, 43, 78, 79, 80, 83, 86};
            static const unsigned short int16s[] = {9, 12, 15};
            static const unsigned short uint16s[] = {0,  1,  22, 23, 24, 28, 30, 31,  32,  33,  34,  35,  46,  74,   75,
                                                     84, 85, 88, 93, 97, 98, 99, 100, 101, 106, 107, 114, 116, 10005};
            static const unsigned short natives[] = {3, 4, 5, 76, 135};
            auto in = [in_infoType](unsigned short const* in_begin, unsigned short const* in_end)
            { return std::find(in_begin, in_end, in_infoType) != in_end; };
            if (in(std::begin(wstrings), std::end(wstrings)))
                return ATTR_WSTRING;
            if (in(std::begin(int32s), std::end(int32s)))
                return ATTR_INT32;
            if (in(std::begin(int16s), std::end(int16s)))
                return ATTR_INT16;
            if (in(std::begin(uint16s), std::end(uint16s)))
                return ATTR_UINT16;
            if (in(std::begin(natives), std::end(natives)))
                return ATTR_UINT_NATIVE;
            // The rest of 0 to 173, and 10001, 10021 to 10025, are unsigned 32-bit.
            if ((in_infoType <= 173) || (10001 == in_infoType) || ((in_infoType >= 10021) && (in_infoType <= 10025)))
                return ATTR_UINT32;
            // Reached by numbers outside the ranges and lists, such as 174 or 10006.
            KDRAISE(ErrorException, DIAG_GENERAL_ERROR, ODBC_ERROR, "InvalidGetInfoField");
        }
    }
}

#include "CInterface/AnsiConversion.h"

// Gives AnsiInput the same platform converter that the functions above use, under the same
// condition that the platform already exists.
Kadro::Support::ODBCStringConverter& Kadro::ODBC::AnsiInput::Converter()
{
    return *Kadro::Support::Platform::s_platform->GetODBCStringConverter();
}
