/*
 * Converts text into integers, floating-point and exact numbers, bits, binary, GUIDs, dates, times
 * and timestamps, and copies or re-encodes text between buffers. The wide-text entry points first
 * narrow their input to a temporary 8-bit copy, then call the routine that parses 8-bit text, so
 * parsing rules live in one place. Those parsers share a sequence: treat a null pointer as empty,
 * strip blanks, refuse empty text where the type needs a value, parse, then check range or
 * precision. Outcomes such as overflow, truncation or bad characters are posted to the
 * IConversionListener and not thrown. A null target is accepted by many of the routines, which
 * still parse and report but store nothing.
 */
#include "Support/TypedDataWrapper/Conversion/StringTypesConversion.h"

#include "Support/EncodingInfo.h"
#include "Support/KadroAssert.h"
#include "Support/NumberConverter.h"
#include "Support/Platform.h"
#include "Support/TypedDataWrapper/Conversion/ConversionHelpers.h"
#include "Support/TypedDataWrapper/Conversion/NumericTypesConversion.h"
#include "Support/WideStreamConverterFactory.h"
#include "Support/WideStringConverter.h"

#include "PlatformAbstraction/DigitRun.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            using namespace ConvHelpers;

            /// Wide text narrowed to 8-bit text for the duration of one call.
            class StNarrowed
            {
            public:
                // Returns false when the length is out of range or the converter refuses the text;
                // callers post their own invalid-character result in that case. The text is usable
                // only after a call that returned true.
                bool Narrow(const void* in_text, int64_t in_byteLength, EncodingType in_encoding)
                {
                    // The converter takes int lengths, so the byte count has to fit one. The
                    // margin of 8 also leaves room for the extra terminator unit in the size sums.
                    if (in_byteLength < 0 || in_byteLength > INT_MAX - 8)
                    {
                        return false;
                    }
                    // Integer division drops an incomplete last unit: 7 bytes of a 2-byte encoding
                    // count as 3 units.
                    size_t units =
                        static_cast<size_t>(in_byteLength) / EncodingInfo::GetNumBytesInCodeUnit(in_encoding);
                    // One char for each code unit plus the terminator, which is the buffer size
                    // NarrowWideText requires of its caller.
                    m_buffer.resize(units + 1);
                    return StringTypesConversion::NarrowWideText(in_text, in_byteLength, in_encoding, m_buffer.data(),
                                                                 m_length);
                }
                // Points into this object's buffer, so it must not be kept after the object is
                // destroyed or Narrow is called again.
                const char* Text() const { return m_buffer.data(); }
                // Number of chars without the terminator.
                size_t Length() const { return m_length; }

            private:
                std::vector<char> m_buffer;
                size_t m_length = 0;
            };

            // The text need not be terminated, because the length test comes first and keeps
            // memcmp within in_length bytes. The comparison is case-sensitive, so the escape
            // prefixes have to be in lower case.
            bool StStartsWith(const char* in_text, size_t in_length, const char* in_prefix)
            {
                size_t n = std::strlen(in_prefix);
                return in_length >= n && 0 == std::memcmp(in_text, in_prefix, n);
            }

            // The length test also keeps in_length - n from wrapping below zero, which would put
            // the compared address far outside the text.
            bool StEndsWith(const char* in_text, size_t in_length, const char* in_suffix)
            {
                size_t n = std::strlen(in_suffix);
                return in_length >= n && 0 == std::memcmp(in_text + in_length - n, in_suffix, n);
            }

            // Gives 0 to 15 for a hex digit of either case and -1 for anything else.
            // ConvertHexaStringToBinary relies on the negative value to validate the text before
            // it combines digits.
            int StHexValue(unsigned char in_c)
            {
                if (in_c >= '0' && in_c <= '9')
                {
                    return in_c - '0';
                }
                if (in_c >= 'A' && in_c <= 'F')
                {
                    return in_c - 'A' + 10;
                }
                if (in_c >= 'a' && in_c <= 'f')
                {
                    return in_c - 'a' + 10;
                }
                return -1;
            }

            // Declared without a body, so only the types specialised below can be used. Each
            // specialisation picks the exact-number getter of matching width and sign, and
            // out_overflow tells the caller whether the value fitted.
            template <typename T>
            T StGetInteger(const TDWExactNumericType& in_value, bool& out_overflow);
            template <>
            signed char StGetInteger<signed char>(const TDWExactNumericType& in_value, bool& out_overflow)
            {
                return in_value.GetInt8(out_overflow);
            }
            template <>
            unsigned char StGetInteger<unsigned char>(const TDWExactNumericType& in_value, bool& out_overflow)
            {
                return in_value.GetUInt8(out_overflow);
            }
            template <>
            short StGetInteger<short>(const TDWExactNumericType& in_value, bool& out_overflow)
            {
                return in_value.GetInt16(out_overflow);
            }
            template <>
            unsigned short StGetInteger<unsigned short>(const TDWExactNumericType& in_value, bool& out_overflow)
            {
                return in_value.GetUInt16(out_overflow);
            }
            template <>
            int StGetInteger<int>(const TDWExactNumericType& in_value, bool& out_overflow)
            {
                return in_value.GetInt32(out_overflow);
            }
            template <>
            unsigned int StGetInteger<unsigned int>(const TDWExactNumericType& in_value, bool& out_overflow)
            {
                return in_value.GetUInt32(out_overflow);
            }
            template <>
            long long StGetInteger<long long>(const TDWExactNumericType& in_value, bool& out_overflow)
            {
                return in_value.GetInt64(out_overflow);
            }
            template <>
            unsigned long long StGetInteger<unsigned long long>(const TDWExactNumericType& in_value, bool& out_overflow)
            {
                return in_value.GetUInt64(out_overflow);
            }

            /// Characters after the last '.' of the text (0 without one).
            size_t StFractionChars(const char* in_text, size_t in_length)
            {
                // Scans backwards with i one past the tested index, so the unsigned counter can
                // stop at 0. For "12:00:00.125" the point is at index 8, i is 9 and the result is
                // 12 - 9 = 3.
                for (size_t i = in_length; i > 0; --i)
                {
                    if ('.' == in_text[i - 1])
                    {
                        return in_length - i;
                    }
                }
                return 0;
            }

            /// The fraction check of times and timestamps; false when the strict result was posted.
            void StCheckFraction(const char* in_text, size_t in_length, bool in_isCToSql, int16_t in_precision,
                                 uint32_t& io_fraction, IConversionListener& in_listener)
            {
                // Counting the written digits first settles the common case without arithmetic:
                // text with no more fraction digits than the precision cannot lose any.
                if (StFractionChars(in_text, in_length) <= static_cast<size_t>(in_precision))
                {
                    return;
                }
                // The fraction is held in billionths, so precision 3 gives a unit of 1000000. A
                // fraction of 123456789 then leaves the remainder 456789. The precision must
                // already be known to lie in 0 to 9, or the exponent would be out of range.
                uint32_t unit = static_cast<uint32_t>(PowerOfTen(9 - in_precision));
                uint32_t remainder = io_fraction % unit;
                // Extra digits that are all zero lose nothing: ".120" at precision 2 has the
                // fraction 120000000, which divides evenly by 10000000, so no result is posted.
                if (0 == remainder)
                {
                    return;
                }
                // Towards the server, lost digits are an error and the fraction keeps its full
                // value. In the other direction they are cut off with a warning.
                if (in_isCToSql)
                {
                    in_listener.Post(*ConversionResult::MAKE_DATETIME_FIELD_OVERFLOW());
                    return;
                }
                in_listener.Post(*ConversionResult::MAKE_FRACTIONAL_TRUNCATION(CONV_FRACTIONAL_ROUNDED_DOWN));
                // Rounds down to the precision: 123456789 less 456789 becomes 123000000.
                io_fraction -= remainder;
            }

            // Guards StCheckFraction, whose exponent is 9 - in_precision. It posts the failure
            // itself, so a caller that gets false only has to return.
            bool StPrecisionValid(int16_t in_precision, IConversionListener& in_listener)
            {
                if (in_precision < 0 || in_precision > 9)
                {
                    in_listener.Post(*ConversionResult::MAKE_INVALID_FRACTIONAL_PRECISION());
                    return false;
                }
                return true;
            }
        }

        // The caller must supply out_buffer with room for one char per complete code unit plus a
        // terminator. out_length is nonzero only on success, and a refused length leaves the
        // buffer untouched.
        bool StringTypesConversion::NarrowWideText(const void* in_text, int64_t in_byteLength, EncodingType in_encoding,
                                                   char* out_buffer, size_t& out_length)
        {
            out_length = 0;
            if (in_byteLength < 0 || in_byteLength > INT_MAX - 8)
            {
                return false;
            }
            const uint8_t unit = EncodingInfo::GetNumBytesInCodeUnit(in_encoding);
            const size_t units = static_cast<size_t>(in_byteLength) / unit;
            // Terminates the buffer up front, so empty input already yields a valid empty string.
            out_buffer[units] = '\0';
            // Empty text succeeds without the platform object or the converter being needed.
            if (0 == units)
            {
                return true;
            }
            KD_ASSERT(Platform::s_platform);
            // Passes the length rounded down to complete units, not in_byteLength, so a stray
            // trailing byte never reaches the converter. The target size counts the terminator.
            bool ok = Platform::s_platform->GetWStringConverter()->ConvertToASCIIString(
                in_text, static_cast<int>(units * unit), in_encoding, out_buffer, static_cast<int>(units + 1));
            if (ok)
            {
                // The length is taken from the unit count, on the rule that each code unit becomes
                // exactly one char.
                out_length = units;
            }
            return ok;
        }

        namespace
        {
            /// A sign and up to 19 digits, the form the server sends integers in, read in one pass;
            /// false for anything else (a point, an exponent, a word, more digits), which the
            /// exact reading takes. A negative text into an unsigned type is left to it too.
            template <typename T>
            bool StPlainInteger(const char* in_text, size_t in_length, T& out_value, IConversionListener& in_listener)
            {
                // Reads the first character unconditionally, so the caller must have ruled out
                // empty text.
                const bool negative = ('-' == in_text[0]);
                const size_t at = (negative || ('+' == in_text[0])) ? 1 : 0;
                uint64_t magnitude = 0;
                // The subtraction is unsigned on purpose: a lone sign has length 1 and at 1, so
                // the result wraps to a huge number and is refused together with texts of 20 or
                // more digits. Nineteen digits reach at most 9999999999999999999, which fits in 64
                // unsigned bits, so the magnitude cannot overflow.
                if ((in_length - at - 1 >= 19) || (negative && !std::numeric_limits<T>::is_signed) ||
                    !DigitRun::ReadAll(in_text + at, in_length - at, magnitude))
                {
                    return false;
                }
                // The digits were readable but the value may not fit T: "300" into an unsigned
                // char is reported here as out of range.
                if (!DigitRun::ToInteger(magnitude, negative, out_value))
                {
                    in_listener.Post(NumericOutOfRange(negative));
                }
                // True means the text has been dealt with, including the out-of-range case.
                // Returning false there would let the caller parse again and post a second result.
                return true;
            }
        }

        // Integers ---------------------------------------------------------------------------------

        template <typename T>
        void StringTypesConversion::StringToInteger(const char* in_text, size_t in_length, bool in_fractionIsError,
                                                    T& out_value, IConversionListener& in_listener)
        {
            // Works on copies of the pointer and length, because trimming changes both. A null
            // pointer becomes length 0 and takes the same path as blank text.
            const char* text = in_text;
            size_t length = (nullptr == in_text) ? 0 : in_length;
            TrimBlanks(text, length);
            if (0 == length)
            {
                in_listener.Post(InvalidChar());
                return;
            }
            // The quick path comes before the special words because neither a word nor a fraction
            // can pass it, and most of the cost of the exact type is saved for plain digits.
            if (StPlainInteger(text, length, out_value, in_listener))
            {
                return;
            }
            // Infinity and NaN are readable values that no integer can hold, so they are reported
            // as out of range with their direction and not as invalid characters.
            switch (GetSpecialWord(text, length))
            {
            case SPECIAL_POS_INF:
                in_listener.Post(*ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_TOO_LARGE));
                return;
            case SPECIAL_NEG_INF:
                in_listener.Post(*ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_TOO_SMALL));
                return;
            case SPECIAL_NAN:
                in_listener.Post(*ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_INVALID));
                return;
            default:
                break;
            }
            // Takes what the quick path left over, such as "12.50", an exponent, more than 19
            // digits, or a negative number for an unsigned type. Bad text shows up through
            // IsValid.
            TDWExactNumericType value(text, length, false);
            if (!value.IsValid())
            {
                in_listener.Post(InvalidChar());
                return;
            }
            // The sign decides which direction an overflow or a lost fraction is reported in.
            const bool negative = !value.IsPositive();
            bool overflow = false;
            T integer = StGetInteger<T>(value, overflow);
            if (overflow)
            {
                // Returns before the assignment, so out_value keeps its earlier content when the
                // number does not fit.
                in_listener.Post(NumericOutOfRange(negative));
                return;
            }
            // Stored before the fraction is looked at, so the caller gets the integer part even
            // when a truncation result follows.
            out_value = integer;
            // A scale above 0 is not enough by itself: the digits after the point may all be zero,
            // so HasFraction has to confirm that something was really lost.
            if (value.GetScale() > 0 && value.HasFraction())
            {
                // Callers choose how strict this is: ConvertWCharToSqlNum passes true, which makes
                // a lost fraction a truncation error. With false it is reported as a fractional
                // truncation with its direction.
                if (in_fractionIsError)
                {
                    in_listener.Post(*ConversionResult::MAKE_STRING_TRUNCATION_ERR());
                }
                else
                {
                    in_listener.Post(FractionalTruncation(negative));
                }
            }
        }

        // Integer conversion of wide text towards the server.
        template <typename T>
        void StringTypesConversion::ConvertWCharToSqlNum(const void* in_text, int64_t in_byteLength, void* io_target,
                                                         int64_t& io_targetLength, EncodingType in_encoding,
                                                         IConversionListener& in_listener)
        {
            // The length is fixed by the type, so it is set before parsing and holds even when the
            // conversion then fails.
            io_targetLength = sizeof(T);
            StNarrowed narrowed;
            if (!narrowed.Narrow(in_text, in_byteLength, in_encoding))
            {
                in_listener.Post(InvalidChar());
                return;
            }
            // With a null target the value goes to a local, so the text is still checked and its
            // problems are still posted.
            T scratch = 0;
            T* target = (nullptr == io_target) ? &scratch : static_cast<T*>(io_target);
            StringToInteger<T>(narrowed.Text(), narrowed.Length(), true, *target, in_listener);
        }

// The template bodies are in this source file, so other source files can link only against the
// instantiations made here. A new integer type needs a line below and a matching StGetInteger
// specialisation.
#define KADRO_ST_INTEGER(T)                                                                                            \
    template void StringTypesConversion::StringToInteger<T>(const char*, size_t, bool, T&, IConversionListener&);      \
    template void StringTypesConversion::ConvertWCharToSqlNum<T>(const void*, int64_t, void*, int64_t&, EncodingType,  \
                                                                 IConversionListener&);
        KADRO_ST_INTEGER(signed char)
        KADRO_ST_INTEGER(unsigned char)
        KADRO_ST_INTEGER(short)
        KADRO_ST_INTEGER(unsigned short)
        KADRO_ST_INTEGER(int)
        KADRO_ST_INTEGER(unsigned int)
        KADRO_ST_INTEGER(long long)
        KADRO_ST_INTEGER(unsigned long long)
#undef KADRO_ST_INTEGER

        // Approximate numbers ------------------------------------------------------------------------

        void StringTypesConversion::ConvertCharToApproxNum(const char* in_text, size_t in_length, void* io_target,
                                                           int64_t&, IConversionListener& in_listener, bool in_isDouble)
        {
            // The length reference has no name because this routine does not set it; the size
            // written depends only on in_isDouble.
            const char* text = in_text;
            size_t length = (nullptr == in_text) ? 0 : in_length;
            TrimBlanks(text, length);
            if (0 == length)
            {
                in_listener.Post(InvalidChar());
                return;
            }
            double value = 0.0;
            // Special words are matched before the character check below, which would refuse a
            // word that starts with a letter. They also leave the switch without the range test,
            // so an infinity is delivered and not reported as too large.
            switch (GetSpecialWord(text, length))
            {
            case SPECIAL_POS_INF:
                value = std::numeric_limits<double>::infinity();
                break;
            case SPECIAL_NEG_INF:
                value = -std::numeric_limits<double>::infinity();
                break;
            case SPECIAL_NAN:
                value = std::numeric_limits<double>::quiet_NaN();
                break;
            default:
                // The number parser skips control characters; here only blanks are blanks.
                if ('\0' == text[0] || nullptr == std::strchr("+-.0123456789", text[0]) ||
                    static_cast<unsigned char>(text[length - 1]) <= ' ')
                {
                    // The test for a zero char has to come first, because strchr also finds the
                    // terminator of its search string and would accept that char as a valid start.
                    in_listener.Post(InvalidChar());
                    return;
                }
                // A parser exception of whatever kind is turned into an invalid-character result,
                // so none leaves this routine from here.
                try
                {
                    value = NumberConverter::ConvertStringToFloatingPoint<double>(text, length, true);
                }
                catch (...)
                {
                    in_listener.Post(InvalidChar());
                    return;
                }
                {
                    const bool negative = ('-' == text[0]);
                    // The limits follow the target type although parsing is always done in double.
                    // For example, 1e39 is fine for a double but exceeds FLT_MAX and is refused
                    // for a float.
                    const double smallest = in_isDouble ? DBL_MIN : static_cast<double>(FLT_MIN);
                    const double largest = in_isDouble ? DBL_MAX : static_cast<double>(FLT_MAX);
                    // NaN is tested separately because comparisons with it are false, so the
                    // magnitude test alone would let it through.
                    if (std::isnan(value) || std::fabs(value) > largest)
                    {
                        in_listener.Post(NumericOutOfRange(negative));
                        return;
                    }
                    // Magnitudes below the smallest normal number become zero without a result
                    // being posted: 1e-40 is stored as 0 for a float but kept for a double.
                    // Negative zero also becomes plain zero here.
                    if (value > -smallest && value < smallest)
                    {
                        value = 0.0;
                    }
                }
                break;
            }
            // Checked only after parsing, so a call without a target still reports bad or
            // oversized text.
            if (nullptr == io_target)
            {
                return;
            }
            if (in_isDouble)
            {
                // Copied as bytes, so the target address does not have to be aligned for a double.
                std::memcpy(io_target, &value, sizeof(value));
            }
            else
            {
                // Infinities and NaN keep their kind; finite values are within the float range here.
                float single = static_cast<float>(value);
                std::memcpy(io_target, &single, sizeof(single));
            }
        }

        // Narrows the text and leaves everything else, including null targets and the range
        // limits, to ConvertCharToApproxNum.
        void StringTypesConversion::ConvertWCharToApproxNum(const void* in_text, int64_t in_byteLength, void* io_target,
                                                            int64_t& io_targetLength, EncodingType in_encoding,
                                                            IConversionListener& in_listener, bool in_isDouble)
        {
            StNarrowed narrowed;
            if (!narrowed.Narrow(in_text, in_byteLength, in_encoding))
            {
                in_listener.Post(InvalidChar());
                return;
            }
            ConvertCharToApproxNum(narrowed.Text(), narrowed.Length(), io_target, io_targetLength, in_listener,
                                   in_isDouble);
        }

        // Exact numbers ------------------------------------------------------------------------------

        bool StringTypesConversion::DoConvertCharToSqlExactNumeric(const char* in_text, size_t in_length,
                                                                   TDWExactNumericType& out_value,
                                                                   IConversionListener& in_listener,
                                                                   const char*& out_first, const char*& out_last)
        {
            // Shared first stage of the exact conversions: it reads the number at the scale the
            // text has and leaves precision and scale of the target to the caller. When it returns
            // false it has already posted the reason.
            const char* text = in_text;
            size_t length = (nullptr == in_text) ? 0 : in_length;
            TrimBlanks(text, length);
            if (0 == length)
            {
                in_listener.Post(InvalidChar());
                return false;
            }
            // An exact number has no form for infinity or NaN, so these words end here as out of
            // range.
            switch (GetSpecialWord(text, length))
            {
            case SPECIAL_POS_INF:
                in_listener.Post(*ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_TOO_LARGE));
                return false;
            case SPECIAL_NEG_INF:
                in_listener.Post(*ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_TOO_SMALL));
                return false;
            case SPECIAL_NAN:
                in_listener.Post(*ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_INVALID));
                return false;
            default:
                break;
            }
            try
            {
                // Failures of Set arrive as exceptions, which the handler below turns into posted
                // results.
                out_value.Set(text, length, true);
            }
            catch (...)
            {
                if (out_value.IsValid())
                {
                    in_listener.Post(InvalidChar());
                }
                else
                {
                    in_listener.Post(*ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_INVALID));
                }
                return false;
            }
            // The two pointers mark the trimmed text, the last one inclusive. They are set only on
            // success and refer to the caller's memory, so they are valid no longer than in_text.
            out_first = text;
            out_last = text + length - 1;
            return true;
        }

        // Fits the parsed number to the precision and scale of a NUMERIC or DECIMAL target. It
        // returns true only when nothing was cut off; otherwise one result has been posted, and
        // out_value may already have been changed.
        template <TDWType T>
        bool StringTypesConversion::ConvertCCharToSqlExactNumeric(const char* in_text, size_t in_length,
                                                                  uint16_t in_precision, int16_t in_scale,
                                                                  TDWExactNumericType& out_value,
                                                                  IConversionListener& in_listener)
        {
            static_assert(TDW_SQL_NUMERIC == T || TDW_SQL_DECIMAL == T, "exact numeric targets only");
            const char* first = nullptr;
            const char* last = nullptr;
            // The first stage has already posted its result, so posting again here would report
            // one failure twice.
            if (!DoConvertCharToSqlExactNumeric(in_text, in_length, out_value, in_listener, first, last))
            {
                return false;
            }
            // Read before the value is rescaled, so the direction reported below is that of the
            // number as it was written.
            const bool negative = !out_value.IsPositive();
            try
            {
                bool truncated = false;
                // NUMERIC is brought to the target precision and scale in one step. DECIMAL is
                // rescaled only if its scale differs, and its precision is then compared
                // separately.
                if (TDW_SQL_NUMERIC == T)
                {
                    out_value.Adjust(in_precision, in_scale, &truncated);
                }
                else if (out_value.GetScale() != in_scale)
                {
                    truncated = out_value.SetScale(in_scale);
                }
                // DECIMAL keeps its declared precision as NUMERIC does.
                if ((TDW_SQL_DECIMAL == T) && (in_precision > 0) && (out_value.GetPrecision() > in_precision))
                {
                    // A precision of 0 switches this test off for DECIMAL. With a declared
                    // precision of 5, a value whose GetPrecision is 7 counts as truncated and is
                    // refused.
                    truncated = true;
                }
                if (!truncated)
                {
                    return true;
                }
            }
            catch (...)
            {
            }
            // Reached both when digits were cut off and when the adjustment threw. The handler
            // above is empty so that the two cases share this single result.
            in_listener.Post(NumericOutOfRange(negative));
            return false;
        }

        // Wide-text form of the conversion above; the narrowed copy lives until the call returns,
        // which is long enough because the number is delivered in out_value.
        template <TDWType T>
        bool StringTypesConversion::ConvertCWCharToSqlExactNumeric(const void* in_text, int64_t in_byteLength,
                                                                   EncodingType in_encoding, uint16_t in_precision,
                                                                   int16_t in_scale, TDWExactNumericType& out_value,
                                                                   IConversionListener& in_listener)
        {
            StNarrowed narrowed;
            if (!narrowed.Narrow(in_text, in_byteLength, in_encoding))
            {
                in_listener.Post(InvalidChar());
                return false;
            }
            return ConvertCCharToSqlExactNumeric<T>(narrowed.Text(), narrowed.Length(), in_precision, in_scale,
                                                    out_value, in_listener);
        }

        // Only NUMERIC and DECIMAL are instantiated, in line with the static_assert on the target
        // type.
        template bool StringTypesConversion::ConvertCCharToSqlExactNumeric<TDW_SQL_NUMERIC>(const char*, size_t,
                                                                                            uint16_t, int16_t,
                                                                                            TDWExactNumericType&,
                                                                                            IConversionListener&);
        template bool StringTypesConversion::ConvertCCharToSqlExactNumeric<TDW_SQL_DECIMAL>(const char*, size_t,
                                                                                            uint16_t, int16_t,
                                                                                            TDWExactNumericType&,
                                                                                            IConversionListener&);
        template bool StringTypesConversion::ConvertCWCharToSqlExactNumeric<TDW_SQL_NUMERIC>(
            const void*, int64_t, EncodingType, uint16_t, int16_t, TDWExactNumericType&, IConversionListener&);
        template bool StringTypesConversion::ConvertCWCharToSqlExactNumeric<TDW_SQL_DECIMAL>(
            const void*, int64_t, EncodingType, uint16_t, int16_t, TDWExactNumericType&, IConversionListener&);

        // Bit -------------------------------------------------------------------------------------------

        void StringTypesConversion::ConvertCharToBit(const char* in_text, size_t in_length, unsigned char& out_bit,
                                                     IConversionListener& in_listener)
        {
            // Empty text is reported as out of range here, while the other numeric parsers call it
            // an invalid character.
            const char* text = in_text;
            size_t length = (nullptr == in_text) ? 0 : in_length;
            TrimBlanks(text, length);
            if (0 == length)
            {
                in_listener.Post(*ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_INVALID));
                return;
            }
            // The usual "0" and "1" are answered directly, and the subtraction of '0' gives the
            // numeric bit. Longer spellings such as "1.0" continue to the exact number.
            if (1 == length && ('0' == text[0] || '1' == text[0]))
            {
                out_bit = static_cast<unsigned char>(text[0] - '0');
                return;
            }
            // Checked before the exact number is built, so a word like infinity is reported as out
            // of range and not as unreadable text.
            if (SPECIAL_NONE != GetSpecialWord(text, length))
            {
                in_listener.Post(*ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_INVALID));
                return;
            }
            TDWExactNumericType value(text, length, false);
            if (!value.IsValid())
            {
                in_listener.Post(InvalidChar());
                return;
            }
            // What happens to values other than 0 and 1 is decided by the numeric conversion, so
            // text and numbers follow the same rule.
            NumericTypesConversion::ConvertNumToBit(value, out_bit, in_listener);
        }

        // A narrowing failure is an invalid character, and out_bit is then left as it was.
        void StringTypesConversion::ConvertWCharToBit(const void* in_text, int64_t in_byteLength,
                                                      unsigned char& out_bit, EncodingType in_encoding,
                                                      IConversionListener& in_listener)
        {
            StNarrowed narrowed;
            if (!narrowed.Narrow(in_text, in_byteLength, in_encoding))
            {
                in_listener.Post(InvalidChar());
                return;
            }
            ConvertCharToBit(narrowed.Text(), narrowed.Length(), out_bit, in_listener);
        }

        // Binary ------------------------------------------------------------------------------------------

        void StringTypesConversion::ConvertHexaStringToBinary(const char* in_text, size_t in_length, void* io_target,
                                                              int64_t& io_targetLength, bool in_fullLength,
                                                              IConversionListener& in_listener)
        {
            // Unlike the other parsers this one strips only trailing blanks, so a leading blank
            // counts as an invalid character.
            const unsigned char* text = reinterpret_cast<const unsigned char*>(in_text);
            size_t length = (nullptr == in_text) ? 0 : in_length;
            // At least one character must follow the prefix. The text "0x" alone keeps its two
            // characters and fails at the x in the digit check.
            if (length >= 3 && '0' == text[0] && ('x' == text[1] || 'X' == text[1]))
            {
                text += 2;
                length -= 2;
            }
            // Runs after the prefix is removed and stops at length 0, so blank or empty text
            // becomes a valid value of zero bytes.
            while (length > 0 && ' ' == text[length - 1])
            {
                --length;
            }
            // Every character must be a digit of a complete pair before anything is written: a
            // blank or a lone last digit would otherwise leave target bytes unset.
            for (size_t i = 0; i < length; ++i)
            {
                if (StHexValue(text[i]) < 0)
                {
                    in_listener.Post(InvalidChar());
                    return;
                }
            }
            // Two digits make one byte, so "ABC" is refused as a whole; no leading zero is
            // assumed.
            if (0 != length % 2)
            {
                in_listener.Post(InvalidChar());
                return;
            }
            // The text has been fully checked by now, but io_targetLength stays unchanged when
            // there is no target.
            if (nullptr == io_target)
            {
                return;
            }
            // On entry io_targetLength carries the capacity in bytes, and on success it is
            // replaced by the number of bytes written.
            const int64_t capacity = AbsLength(io_targetLength);
            const int64_t fullLength = static_cast<int64_t>(length / 2);
            // Binary data is never cut short: if it does not fit, nothing is written. The needed
            // size is handed back only when in_fullLength asks for it; otherwise the length keeps
            // its incoming value.
            if (fullLength > capacity)
            {
                in_listener.Post(*ConversionResult::MAKE_STRING_TRUNCATION_ERR());
                if (in_fullLength)
                {
                    io_targetLength = fullLength;
                }
                return;
            }
            unsigned char* out = static_cast<unsigned char*>(io_target);
            for (int64_t i = 0; i < fullLength; ++i)
            {
                // The first digit of a pair is the high half: for "4A" this gives 4 shifted to
                // 0x40, combined with 10, which is 0x4A. Both values are known to be non-negative
                // from the check above.
                out[i] = static_cast<unsigned char>((StHexValue(text[2 * i]) << 4) | StHexValue(text[2 * i + 1]));
            }
            io_targetLength = fullLength;
        }

        // Passes false for the full-length flag, so after a truncation error io_targetLength still
        // holds the capacity the caller gave.
        void StringTypesConversion::ConvertCWCharToSqlBinary(const void* in_text, int64_t in_byteLength,
                                                             void* io_target, int64_t& io_targetLength,
                                                             EncodingType in_encoding, IConversionListener& in_listener)
        {
            StNarrowed narrowed;
            if (!narrowed.Narrow(in_text, in_byteLength, in_encoding))
            {
                in_listener.Post(InvalidChar());
                return;
            }
            ConvertHexaStringToBinary(narrowed.Text(), narrowed.Length(), io_target, io_targetLength, false,
                                      in_listener);
        }

        // GUID ------------------------------------------------------------------------------------------

        void StringTypesConversion::ConvertCharToSqlGuid(const char* in_text, size_t in_length, TDWGuid& out_guid,
                                                         int64_t& out_targetLength, IConversionListener& in_listener)
        {
            // Empty and malformed GUID text share one result, the invalid form of out of range.
            const char* text = in_text;
            size_t length = (nullptr == in_text) ? 0 : in_length;
            TrimBlanks(text, length);
            const ConversionResult& invalid = *ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_INVALID);
            if (0 == length)
            {
                in_listener.Post(invalid);
                return;
            }
            // 45 is the shortest complete escape: 7 characters of prefix, 36 of GUID and 2 of
            // suffix. Shorter text in braces, such as a 38-character braced GUID, is left to the
            // TDWGuid parser.
            if ('{' == text[0] && length >= 45)
            {
                if (!StStartsWith(text, length, "{guid '") || !StEndsWith(text, length, "'}"))
                {
                    in_listener.Post(invalid);
                    return;
                }
                // Steps over the 7-character prefix; the length drops by 9 because the 2-character
                // suffix goes too.
                text += 7;
                length -= 9;
            }
            // Parsed into a local first, so a failure leaves both out_guid and out_targetLength
            // untouched.
            TDWGuid parsed(text, length, false);
            if (!parsed.IsSet())
            {
                in_listener.Post(invalid);
                return;
            }
            out_guid = parsed;
            out_targetLength = sizeof(TDWGuid);
        }

        // Text that cannot be narrowed is an invalid character, whereas readable text that is no
        // GUID gets the out-of-range result of ConvertCharToSqlGuid.
        void StringTypesConversion::ConvertWCharToSqlGuid(const void* in_text, int64_t in_byteLength, TDWGuid& out_guid,
                                                          int64_t& out_targetLength, EncodingType in_encoding,
                                                          IConversionListener& in_listener)
        {
            StNarrowed narrowed;
            if (!narrowed.Narrow(in_text, in_byteLength, in_encoding))
            {
                in_listener.Post(InvalidChar());
                return;
            }
            ConvertCharToSqlGuid(narrowed.Text(), narrowed.Length(), out_guid, out_targetLength, in_listener);
        }

        // Dates and times --------------------------------------------------------------------------------

        void StringTypesConversion::StringToDate(const char* in_text, size_t in_length, bool in_isCToSql,
                                                 int16_t& out_year, uint16_t& out_month, uint16_t& out_day,
                                                 IConversionListener& in_listener)
        {
            // Empty text is no date in either direction: invalid character value (22018).
            const ConversionResult& empty = InvalidChar();
            const char* text = in_text;
            size_t length = (nullptr == in_text) ? 0 : in_length;
            TrimBlanks(text, length);
            if (0 == length)
            {
                in_listener.Post(empty);
                return;
            }
            if ('{' == in_text[0])
            {
                // The minimum lengths follow from the fixed layout: 4 + 10 + 2 = 16 for a date
                // escape around yyyy-mm-dd. They also ensure that prefix and suffix cannot
                // overlap.
                if (length >= 16 && StStartsWith(text, length, "{d '") && StEndsWith(text, length, "'}"))
                {
                    text += 4;
                    length -= 6;
                }
                else if (length >= 26 && StStartsWith(text, length, "{ts '") && StEndsWith(text, length, "'}"))
                {
                    // A timestamp escape is accepted for a date as well; its 5-character prefix
                    // and 2-character suffix come off, and the time part is judged further down.
                    text += 5;
                    length -= 7;
                }
                else
                {
                    in_listener.Post(empty);
                    return;
                }
            }
            TDWTimestamp value(text, length, false);
            // Requires a four-digit year at the start, so the dash is at index 4, or at 5 behind a
            // minus sign as in "-0044-03-15". The timestamp parser can accept text without a date;
            // "12:30:00" has no dash at index 4 and is refused here.
            const size_t dash = (length > 0 && '-' == text[0]) ? 5 : 4;
            if (!value.IsValid() || length <= dash || '-' != text[dash])
            {
                in_listener.Post(InvalidChar());
                return;
            }
            // Assigned before the time part is examined, so the date is delivered together with
            // the truncation warning.
            out_year = value.m_year;
            out_month = value.m_month;
            out_day = value.m_day;
            // A date cannot hold a time of day, but midnight loses nothing: "2024-01-15 00:00:00"
            // passes silently while one with 08:30:00 is reported.
            if (0 != value.m_hour || 0 != value.m_minute || 0 != value.m_second || 0 != value.m_fraction)
            {
                // Towards the server the lost time is an error, as in StCheckFraction; in the
                // other direction it is only a truncation warning.
                in_listener.Post(in_isCToSql
                                     ? *ConversionResult::MAKE_DATETIME_FIELD_OVERFLOW()
                                     : *ConversionResult::MAKE_FRACTIONAL_TRUNCATION(CONV_FRACTIONAL_ROUNDED_DOWN));
            }
        }

        // Reads a time of day, alone or as part of a timestamp whose date is then ignored. On
        // failures before the fields are assigned, the four outputs keep their values.
        void StringTypesConversion::StringToTime(const char* in_text, size_t in_length, bool in_isCToSql,
                                                 int16_t in_precision, uint16_t& out_hour, uint16_t& out_minute,
                                                 uint16_t& out_second, uint32_t& out_fraction,
                                                 IConversionListener& in_listener)
        {
            const char* text = in_text;
            size_t length = (nullptr == in_text) ? 0 : in_length;
            TrimBlanks(text, length);
            if (0 == length)
            {
                in_listener.Post(InvalidChar());
                return;
            }
            if (!StPrecisionValid(in_precision, in_listener))
            {
                return;
            }
            if ('{' == text[0])
            {
                // The shortest time escape is 4 + 8 + 2 = 14 characters, around hh:mm:ss.
                if (length >= 14 && StStartsWith(text, length, "{t '") && StEndsWith(text, length, "'}"))
                {
                    text += 4;
                    length -= 6;
                }
                else if (length >= 26 && StStartsWith(text, length, "{ts '") && StEndsWith(text, length, "'}"))
                {
                    // The timestamp escape needs at least 5 + 19 + 2 = 26 characters, for a date
                    // and a time without a fraction.
                    text += 5;
                    length -= 7;
                }
                else
                {
                    in_listener.Post(InvalidChar());
                    return;
                }
            }
            TDWTimestamp value(text, length, false);
            if (!value.IsValid())
            {
                in_listener.Post(InvalidChar());
                return;
            }
            // Text with only a date parses as midnight, so zero fields alone cannot tell it from a
            // real "00:00:00". The colon settles it: "2024-01-15" has none and is refused. memchr
            // gets the length because the text may be unterminated.
            if (0 == value.m_hour && 0 == value.m_minute && 0 == value.m_second &&
                nullptr == std::memchr(text, ':', length))
            {
                in_listener.Post(InvalidChar());
                return;
            }
            out_hour = value.m_hour;
            out_minute = value.m_minute;
            out_second = value.m_second;
            // The full fraction is stored first and then adjusted in place, so after a warning the
            // caller sees the rounded-down value.
            out_fraction = value.m_fraction;
            // Uses the text without its escape, as the closing quote and brace would otherwise
            // count as fraction digits.
            StCheckFraction(text, length, in_isCToSql, in_precision, out_fraction, in_listener);
        }

        // Reads a date with an optional time. A null out_value is allowed and redirects the result
        // to a local, so the text is still validated.
        void StringTypesConversion::StringToTimestamp(const char* in_text, size_t in_length, bool in_isCToSql,
                                                      int16_t in_precision, TDWTimestamp* out_value,
                                                      IConversionListener& in_listener)
        {
            // Empty text is no date in either direction: invalid character value (22018).
            const ConversionResult& empty = InvalidChar();
            const char* text = in_text;
            size_t length = (nullptr == in_text) ? 0 : in_length;
            TrimBlanks(text, length);
            if (0 == length)
            {
                in_listener.Post(empty);
                return;
            }
            if (!StPrecisionValid(in_precision, in_listener))
            {
                return;
            }
            if ('{' == in_text[0] && length >= 26)
            {
                if (!StStartsWith(text, length, "{ts '") || !StEndsWith(text, length, "'}"))
                {
                    in_listener.Post(empty);
                    return;
                }
                // Removes 5 characters in front and 2 behind, so the parser and the later digit
                // count see the bare timestamp.
                text += 5;
                length -= 7;
            }
            TDWTimestamp scratch;
            TDWTimestamp& target = (nullptr == out_value) ? scratch : *out_value;
            // The target is assigned before validity is known. On failure it therefore holds the
            // parser's result and not its earlier content, which differs from the date and time
            // routines.
            target = TDWTimestamp(text, length, false);
            if (!target.IsValid())
            {
                in_listener.Post(InvalidChar());
                return;
            }
            // A zero fraction leaves nothing to cut off, so the digit count is skipped.
            if (0 == target.m_fraction)
            {
                return;
            }
            StCheckFraction(text, length, in_isCToSql, in_precision, target.m_fraction, in_listener);
        }

        // The true passed to StringToDate marks the direction towards the server, which makes a
        // nonzero time part an error.
        void StringTypesConversion::ConvertWCharToSqlDate(const void* in_text, int64_t in_byteLength,
                                                          EncodingType in_encoding, TDWDate* io_target,
                                                          int64_t& io_targetLength, IConversionListener& in_listener)
        {
            io_targetLength = sizeof(TDWDate);
            StNarrowed narrowed;
            if (!narrowed.Narrow(in_text, in_byteLength, in_encoding))
            {
                in_listener.Post(InvalidChar());
                return;
            }
            // The local replaces a missing target, and starts as a valid date because the parser
            // writes it field by field and only on success.
            TDWDate scratch{1900, 1, 1};
            TDWDate& target = (nullptr == io_target) ? scratch : *io_target;
            StringToDate(narrowed.Text(), narrowed.Length(), true, target.m_year, target.m_month, target.m_day,
                         in_listener);
        }

        // As with dates, the length is that of the structure and is set even if the text is then
        // refused. A precision outside 0 to 9 is reported by StringToTime.
        void StringTypesConversion::ConvertWCharToSqlTime(const void* in_text, int64_t in_byteLength,
                                                          EncodingType in_encoding, TDWTime* io_target,
                                                          int64_t& io_targetLength, int16_t in_precision,
                                                          IConversionListener& in_listener)
        {
            io_targetLength = sizeof(TDWTime);
            StNarrowed narrowed;
            if (!narrowed.Narrow(in_text, in_byteLength, in_encoding))
            {
                in_listener.Post(InvalidChar());
                return;
            }
            // Gives the four field references something to bind to when there is no target.
            TDWTime scratch;
            TDWTime& target = (nullptr == io_target) ? scratch : *io_target;
            StringToTime(narrowed.Text(), narrowed.Length(), true, in_precision, target.m_hour, target.m_minute,
                         target.m_second, target.m_fraction, in_listener);
        }

        // Passes io_target on unchanged even when it is null, because StringToTimestamp provides
        // its own local for that case.
        void StringTypesConversion::ConvertWCharToSqlTimestamp(const void* in_text, int64_t in_byteLength,
                                                               EncodingType in_encoding, TDWTimestamp* io_target,
                                                               int64_t& io_targetLength, int16_t in_precision,
                                                               IConversionListener& in_listener)
        {
            io_targetLength = sizeof(TDWTimestamp);
            StNarrowed narrowed;
            if (!narrowed.Narrow(in_text, in_byteLength, in_encoding))
            {
                in_listener.Post(InvalidChar());
                return;
            }
            StringToTimestamp(narrowed.Text(), narrowed.Length(), true, in_precision, io_target, in_listener);
        }

        // Character copies --------------------------------------------------------------------------------

        template <int N, bool Terminate, bool TruncationIsError>
        void StringTypesConversion::CharIdenticalHelper(const void* in_source, int64_t in_sourceLength, void* io_target,
                                                        int64_t& io_targetLength, int64_t in_capacity,
                                                        IConversionListener& in_listener)
        {
            // Copies text whose encoding is the same on both sides; N is the size of a code unit,
            // while the lengths and the capacity are in bytes.
            static_assert(1 == N || 2 == N || 4 == N, "code units of 1, 2 or 4 bytes");
            // A negative length is treated as empty, so it never turns into a huge size in the
            // memcpy calls.
            const int64_t sourceLength = (in_sourceLength < 0) ? 0 : in_sourceLength;
            if (nullptr == io_target)
            {
                // Without a target this only reports how many bytes the text needs, terminator not
                // included.
                io_targetLength = sourceLength;
                return;
            }
            const int64_t capacity = (in_capacity < 0) ? 0 : in_capacity;
            unsigned char* target = static_cast<unsigned char*>(io_target);
            if (!Terminate)
            {
                if (capacity < sourceLength)
                {
                    in_listener.Post(TruncationIsError ? *ConversionResult::MAKE_STRING_TRUNCATION_ERR()
                                                       : *ConversionResult::MAKE_STRING_TRUNCATION());
                    // In the strict form nothing is copied and io_targetLength stays as it was, so
                    // the caller never receives part of the text.
                    if (TruncationIsError)
                    {
                        return;
                    }
                    std::memcpy(target, in_source, static_cast<size_t>(capacity - capacity % N));
                    io_targetLength = sourceLength;
                    return;
                }
                // Skips the copy for empty text, where the source pointer may be null; memcpy must
                // not be given a null pointer even for zero bytes.
                if (sourceLength > 0)
                {
                    std::memcpy(target, in_source, static_cast<size_t>(sourceLength));
                }
                io_targetLength = sourceLength;
                return;
            }
            // Set before the capacity checks, so a shortened copy still tells the caller the full
            // length of the text.
            io_targetLength = sourceLength;
            if (capacity < N)
            {
                // No room even for the terminator: nothing is written.
                in_listener.Post(*ConversionResult::MAKE_STRING_TRUNCATION());
                return;
            }
            int64_t copied = sourceLength;
            // The terminator must fit as well: 10 bytes of text with 2-byte units need a capacity
            // of 12.
            if (sourceLength + N > capacity)
            {
                in_listener.Post(TruncationIsError ? *ConversionResult::MAKE_STRING_TRUNCATION_ERR()
                                                   : *ConversionResult::MAKE_STRING_TRUNCATION());
                if (TruncationIsError)
                {
                    return;
                }
                // Reserves one unit for the terminator and then rounds down to complete units.
                // With capacity 7 and N = 2 this gives 5, then 4, so no code unit is split and the
                // terminator occupies bytes 4 and 5.
                copied = capacity - N;
                copied -= copied % N;
            }
            if (copied > 0)
            {
                std::memcpy(target, in_source, static_cast<size_t>(copied));
            }
            // The terminator is a complete code unit of N zero bytes, placed right behind the
            // copied text.
            std::memset(target + copied, 0, N);
        }

// Two behaviours are instantiated for each unit size: unterminated copies where truncation is an
// error, and terminated copies where it is a warning.
#define KADRO_ST_IDENT(N)                                                                                              \
    template void StringTypesConversion::CharIdenticalHelper<N, false, true>(const void*, int64_t, void*, int64_t&,    \
                                                                             int64_t, IConversionListener&);           \
    template void StringTypesConversion::CharIdenticalHelper<N, true, false>(const void*, int64_t, void*, int64_t&,    \
                                                                             int64_t, IConversionListener&);
        KADRO_ST_IDENT(1)
        KADRO_ST_IDENT(2)
        KADRO_ST_IDENT(4)
#undef KADRO_ST_IDENT

        void StringTypesConversion::ConvertCharHelper(const void* in_source, int64_t in_sourceLength,
                                                      EncodingType in_sourceEncoding, void* io_target,
                                                      int64_t in_capacity, EncodingType in_targetEncoding,
                                                      int64_t& out_written, int64_t* out_total, bool in_terminate,
                                                      bool in_truncationIsError,
                                                      AutoPtr<IWStreamConverter>& io_converter,
                                                      IConversionListener& in_listener)
        {
            // The converter belongs to the caller's AutoPtr and is reused while the encoding pair
            // matches, which saves building one for each value. It has to be reset first, or it
            // would carry on from the state of the previous text.
            if (!io_converter.IsNull() && io_converter->CanConvert(in_sourceEncoding, in_targetEncoding))
            {
                io_converter->ReInitialize();
            }
            else
            {
                KD_ASSERT(Platform::s_platform);
                io_converter = AutoPtr<IWStreamConverter>(
                    Platform::s_platform->GetWStreamConverterFactory()->MakeNewWStreamConverter(
                        in_sourceEncoding, in_targetEncoding, in_terminate));
            }
            io_converter->SetSource(static_cast<const unsigned char*>(in_source),
                                    (in_sourceLength < 0) ? 0 : in_sourceLength);
            // Cleared first, so it is 0 when there is no target and the call only measures.
            out_written = 0;
            if (nullptr != io_target)
            {
                io_converter->SetTarget(static_cast<unsigned char*>(io_target), (in_capacity < 0) ? 0 : in_capacity);
                int32_t written = io_converter->Convert(true);
                // A negative return is a status and not a size, so it counts as nothing written.
                out_written = (written < 0) ? 0 : written;
                // Output still pending after the target was filled means the text did not fit.
                if (io_converter->HasTargetDataLeft())
                {
                    if (in_truncationIsError)
                    {
                        in_listener.Post(*ConversionResult::MAKE_STRING_TRUNCATION_ERR());
                        // Leaves before the measuring step, so *out_total is not set when
                        // truncation is an error.
                        return;
                    }
                    in_listener.Post(*ConversionResult::MAKE_STRING_TRUNCATION());
                }
            }
            // Measuring converts the whole rest of the text, so it is done only for callers that
            // want the total.
            if (nullptr == out_total)
            {
                return;
            }
            // Starts from what the target already received; the loop adds only the part that did
            // not fit.
            int64_t total = out_written;
            const int64_t unit = EncodingInfo::GetNumBytesInCodeUnit(in_targetEncoding);
            // The rest is measured through a fixed scratch area, never a buffer sized by the value.
            unsigned char scratch[1024];
            while (io_converter->HasTargetDataLeft())
            {
                // Each pass overwrites the same scratch area, since only the byte count matters.
                // Memory use stays constant however long the text is.
                io_converter->SetTarget(scratch, sizeof(scratch));
                int32_t written = io_converter->Convert(false);
                // A return of -1 means the pass could not be done in the non-final mode, so the
                // remainder is converted as the final piece and the loop ends. Without the break
                // it could repeat with no progress.
                if (-1 == written)
                {
                    written = io_converter->Convert(true);
                    total += (written < 0) ? 0 : written;
                    break;
                }
                // A full pass; with a terminator each pass ends in one code unit that is no text.
                total += (written < 0) ? 0 : written;
                // Takes the terminator back out of the sum: a pass that fills all 1024 bytes with
                // 2-byte units adds 1022 bytes of text.
                if (in_terminate && written >= unit)
                {
                    total -= unit;
                }
            }
            *out_total = total;
        }
    }
}
