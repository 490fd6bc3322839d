/*
 * Turns character text into integers of a chosen width and wide text into narrow text, reporting
 * problems through the listener. Integer parsing strips blanks, sorts out the infinity and NaN
 * words, and only then hands the text to the exact numeric type, whose getters deliver the wanted
 * width. The parser reads single-byte characters, so wide text has to be narrowed first. A false
 * return means that a result was posted and the outputs are not to be used; true can still come
 * with a posted truncation.
 */
#include "Support/TypedDataWrapper/SqlToC/StringTypesConversion.h"

#include "Support/KadroAssert.h"
#include "Support/NumberConverter.h"
#include "Support/Platform.h"
#include "Support/WideStringConverter.h"

#include <climits>
#include <strings.h>

namespace Kadro
{
    namespace Support
    {
        namespace SqlToC
        {
            namespace
            {
                /// Whether the text is the first in_length characters of the word, in any case.
                bool IsPrefixOf(const char* in_text, int64_t in_length, const std::string& in_word)
                {
                    // A length of 0 would match every word, so the callers ask for a minimum
                    // length first.
                    return (static_cast<size_t>(in_length) <= in_word.size()) &&
                           (0 == strncasecmp(in_text, in_word.c_str(), static_cast<size_t>(in_length)));
                }

                /// The integer part as a type of the given width, with the getter's overflow flag.
                void GetInteger(const TDWExactNumericType& in_value, bool in_isSigned, unsigned int in_bits,
                                int64_t& out_signed, uint64_t& out_unsigned, bool& out_overflow)
                {
                    // Only the output that matches in_isSigned is written; the other keeps its old
                    // value. Any width other than 8, 16 or 32 is handled as 64 bits.
                    switch (in_bits)
                    {
                    case 8:
                        in_isSigned ? (out_signed = in_value.GetInt8(out_overflow))
                                    : (out_unsigned = in_value.GetUInt8(out_overflow));
                        break;
                    case 16:
                        in_isSigned ? (out_signed = in_value.GetInt16(out_overflow))
                                    : (out_unsigned = in_value.GetUInt16(out_overflow));
                        break;
                    case 32:
                        in_isSigned ? (out_signed = in_value.GetInt32(out_overflow))
                                    : (out_unsigned = in_value.GetUInt32(out_overflow));
                        break;
                    default:
                        in_isSigned ? (out_signed = in_value.GetInt64(out_overflow))
                                    : (out_unsigned = in_value.GetUInt64(out_overflow));
                        break;
                    }
                }
            }

            // Returns a pointer into the caller's text, not a copy, so the result lives only as
            // long as that text and must be read with out_length, not up to a terminator. Only
            // spaces count as blanks; tabs stay. For two spaces, "42" and one space (length 5),
            // begin stops at 2 and end at 4, giving length 2. Blank text gives length 0, as does a
            // negative length.
            const char* StringTypesConversion::TrimBlanks(const char* in_text, int64_t in_length, int64_t& out_length)
            {
                int64_t begin = 0;
                int64_t end = (in_length < 0) ? 0 : in_length;
                while ((begin < end) && (' ' == in_text[begin]))
                {
                    ++begin;
                }
                while ((begin < end) && (' ' == in_text[end - 1]))
                {
                    --end;
                }
                out_length = end - begin;
                return in_text + begin;
            }

            bool StringTypesConversion::ParseInteger(const char* in_text, int64_t in_length, bool in_strict,
                                                     bool in_isSigned, unsigned int in_bits, int64_t& out_signed,
                                                     uint64_t& out_unsigned, IConversionListener& io_listener)
            {
                int64_t length = 0;
                const char* text = TrimBlanks(in_text, in_length, length);
                if (0 == length)
                {
                    io_listener.Post(*ConversionResult::MAKE_INVALID_CHAR_VAL_FOR_CAST());
                    return false;
                }
                // The special words are tested before the numeric parser so that they post out of
                // range, not invalid character. Shortened forms in any case are accepted from 3
                // characters on, or 4 for the negative word; NaN must have exactly 3.
                if ((3 <= length) && IsPrefixOf(text, length, POS_INF_STR))
                {
                    PostNumericOutOfRange(io_listener, CONV_OVERFLOW_TOO_LARGE);
                    return false;
                }
                if ((4 <= length) && IsPrefixOf(text, length, NEG_INF_STR))
                {
                    PostNumericOutOfRange(io_listener, CONV_OVERFLOW_TOO_SMALL);
                    return false;
                }
                if ((3 == length) && IsPrefixOf(text, length, NAN_STR))
                {
                    PostNumericOutOfRange(io_listener, CONV_OVERFLOW_INVALID);
                    return false;
                }
                const TDWExactNumericType value(text, static_cast<size_t>(length), false);
                if (!value.IsValid())
                {
                    io_listener.Post(*ConversionResult::MAKE_INVALID_CHAR_VAL_FOR_CAST());
                    return false;
                }
                bool overflow = false;
                // Overflow is settled before any fraction is looked at, so "300.5" into a signed
                // 8-bit integer posts only out of range. The sign of the value picks the direction
                // that is reported.
                GetInteger(value, in_isSigned, in_bits, out_signed, out_unsigned, overflow);
                if (overflow)
                {
                    PostNumericOutOfRangeBySign(io_listener, !value.IsPositive());
                    return false;
                }
                // The integer part is already in the output here. Strict mode only changes which
                // result is posted for the lost fraction; both modes return true.
                if ((0 < value.GetScale()) && value.HasFraction())
                {
                    if (in_strict)
                    {
                        io_listener.Post(*ConversionResult::MAKE_STRING_TRUNCATION_ERR());
                    }
                    else
                    {
                        PostFractionalTruncationBySign(io_listener, !value.IsPositive());
                    }
                }
                return true;
            }

            bool StringTypesConversion::NarrowWideText(const void* in_source, int64_t in_length,
                                                       EncodingType in_encoding, std::vector<char>& out_text,
                                                       IConversionListener& io_listener)
            {
                const int64_t unit = CodeUnitBytes(in_encoding);
                // Lengths are in bytes and a trailing partial unit is dropped: 5 bytes of a 2-byte
                // encoding make 2 units.
                const int64_t units = NonNegative(in_length) / unit;
                // This bound keeps both int casts below in range. With 4-byte units at most
                // 536870910 units pass, which is 2147483640 bytes; with 1-byte units there is
                // still room to add the terminator.
                if (units >= INT_MAX / unit)
                {
                    // Far beyond any number, date or interval text.
                    io_listener.Post(*ConversionResult::MAKE_INVALID_CHAR_VAL_FOR_CAST());
                    return false;
                }
                // One char per code unit, plus one for the terminator the converter is given room
                // for; the resize at the end takes that extra char off again, so the vector's size
                // is the text length.
                out_text.assign(static_cast<size_t>(units) + 1, '\0');
                KD_ASSERT(nullptr != Platform::s_platform);
                if (!Platform::s_platform->GetWStringConverter()->ConvertToASCIIString(
                        in_source, static_cast<int>(units * unit), in_encoding, out_text.data(),
                        static_cast<int>(units) + 1))
                {
                    io_listener.Post(*ConversionResult::MAKE_INVALID_CHAR_VAL_FOR_CAST());
                    return false;
                }
                out_text.resize(static_cast<size_t>(units));
                return true;
            }
        }
    }
}
