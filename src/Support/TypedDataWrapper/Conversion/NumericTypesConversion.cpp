/*
 * Converts exact numerics, integer text and C numeric structures to bits, narrow or wide text, SQL
 * numerics and single-field intervals. Problems are posted to the listener: a loss of integer
 * digits is an error, while a lost fraction is only a truncation notice and the shortened value is
 * still delivered. For text, the length argument brings the capacity in and takes the written
 * length out. Wide text is first made as narrow text in a scratch buffer and then widened by
 * NtAsciiToWide. Both structure-to-numeric conversions run NtFitStructure and then NtCheckFitted.
 */
#include "Support/TypedDataWrapper/Conversion/NumericTypesConversion.h"

#include "Support/ConversionUtilities.h"
#include "Support/EncodingInfo.h"
#include "Support/KadroAssert.h"
#include "Support/NumberConverter.h"
#include "Support/Platform.h"
#include "Support/TypedDataWrapper/Conversion/ConversionHelpers.h"
#include "Support/WideStringConverter.h"
#include "Tools/KadroTrace.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            using namespace ConvHelpers;

            const ConversionResult& NtOutOfRangeInvalid()
            {
                return *ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_INVALID);
            }

            /// Writes in_count ASCII characters into a wide target of in_capacity bytes; 22003 when
            /// they do not all fit.
            void NtAsciiToWide(const char* in_text, unsigned int in_count, char* io_target, int64_t in_capacity,
                               EncodingType in_encoding, bool in_terminate, IConversionListener& in_listener)
            {
                // The converter takes an int length, so a larger capacity is clamped; a plain cast
                // could turn it negative.
                const int bufferLength = (in_capacity > INT_MAX) ? INT_MAX : static_cast<int>(in_capacity);
                KD_ASSERT(Platform::s_platform);
                if (!Platform::s_platform->GetWStringConverter()->ConvertFromASCIIString(
                        in_text, static_cast<int>(in_count), io_target, bufferLength, in_encoding, in_terminate))
                {
                    in_listener.Post(NtOutOfRangeInvalid());
                }
            }

            int64_t NtAbsExponent(const TDWExactNumericType& in_value)
            {
                // Used for sizing only: either sign of exponent can add that many zeros to the
                // text.
                int64_t exponent = in_value.GetExponent();
                return (exponent < 0) ? -exponent : exponent;
            }

            /// Writes the text of zero into io_target; false when not even one character fits.
            bool NtZeroToChar(const TDWExactNumericType& in_value, char* io_target, int64_t& io_targetLength,
                              IConversionListener& in_listener, bool in_terminate)
            {
                // Zero has its own routine because its text is built from the scale alone. With
                // scale 2 and enough room it gives "0.00", or ".00" when the leading zero is
                // switched off.
                const int64_t room = io_targetLength - (in_terminate ? 1 : 0);
                if (room < 1)
                {
                    in_listener.Post(NtOutOfRangeInvalid());
                    return false;
                }
                const int64_t scale = in_value.GetScale();
                int64_t length = 0;
                // Either the switch asks for a bare zero, or there are no decimals to show.
                if (ConversionUtilities::s_numstringTruncateZero || scale <= 0)
                {
                    io_target[length++] = '0';
                }
                else
                {
                    // The zero is also written when only one character fits, whatever the switch
                    // says, because a lone "." would not be a number.
                    if (ConversionUtilities::s_keepNumstringLeadingZero || 1 == room)
                    {
                        io_target[length++] = '0';
                    }
                    // The point and scale zeros come on top of what is already written. With a
                    // leading zero and scale 4, wanted is 1 + 1 + 4 = 6; a room of 4 then yields
                    // "0.00" and a truncation notice.
                    const int64_t wanted = length + 1 + scale;
                    const int64_t written = (wanted > room) ? room : wanted;
                    // If the single place is already taken by the zero there is nothing to add,
                    // and the memset count would otherwise be negative.
                    if (written > length)
                    {
                        io_target[length] = '.';
                        std::memset(io_target + length + 1, '0', static_cast<size_t>(written - length - 1));
                    }
                    length = written;
                    if (wanted > room)
                    {
                        in_listener.Post(*ConversionResult::MAKE_STRING_TRUNCATION());
                    }
                }
                if (in_terminate)
                {
                    io_target[length] = '\0';
                }
                // The terminator is not counted in the length handed back.
                io_targetLength = length;
                return true;
            }

            /// The structure with the C scale, rescaled to the SQL scale; false (posted) when the
            /// rescaling overflows. A value with non-zero digits past the SQL scale goes whole
            /// (out_kept), for the target's own type to round: no digit it keeps is lost to a
            /// scale the application bound (or the driver described).
            bool NtFitStructure(const SQL_NUMERIC_STRUCT* in_source, int16_t in_cScale, TDWExactNumericType* io_target,
                                int64_t& out_targetLength, int16_t in_sqlScale, IConversionListener& in_listener,
                                bool& out_kept)
            {
                KD_ASSERT(in_source && io_target);
                out_kept = false;
                // The target length is set before anything can fail, so it is filled in on the
                // false path too.
                out_targetLength = sizeof(TDWExactNumericType);
                *io_target = TDWExactNumericType(*in_source, in_cScale);
                if (io_target->GetScale() == in_sqlScale)
                {
                    return true;
                }
                const bool negative = !io_target->IsPositive();
                // Rescaling is tried on a copy, so io_target still holds every digit if the result
                // has to be dropped.
                TDWExactNumericType fitted = *io_target;
                bool overflow = false;
                bool truncated = fitted.SetScale(in_sqlScale, overflow);
                // Only a move to a smaller scale may keep the whole value. 12.345 bound to SQL
                // scale 2 would lose its last digit, so it stays 12.345 and out_kept tells
                // NtCheckFitted to post the notice.
                if (truncated && !overflow && (io_target->GetScale() > in_sqlScale))
                {
                    out_kept = true;
                    return true;
                }
                if (truncated || overflow)
                {
                    in_listener.Post(NumericOutOfRange(negative));
                    return false;
                }
                *io_target = fitted;
                return true;
            }

            /// Posts 22003 when the fitted value's integer digits exceed the SQL precision less its
            /// scale, else 01S07 when digits past the SQL scale were kept.
            void NtCheckFitted(const TDWExactNumericType* in_value, int16_t in_sqlScale, int16_t in_sqlPrecision,
                               bool in_kept, IConversionListener& in_listener)
            {
                // Negative scales count as 0 on both sides, so the comparison is between integer
                // digits. 12345.67 has 7 - 2 = 5 of them; a target of precision 6 and scale 2
                // allows 6 - 2 = 4, so it is out of range.
                const int scale = std::max<int>(in_value->GetScale(), 0);
                // A precision of 0 or less turns the range check off.
                if ((in_sqlPrecision > 0) &&
                    ((in_value->GetPrecision() - scale) > (in_sqlPrecision - std::max<int>(in_sqlScale, 0))))
                {
                    in_listener.Post(NumericOutOfRange(!in_value->IsPositive()));
                }
                else if (in_kept)
                {
                    // Reached only if the integer digits fit, so a value gets one of the two
                    // posts, not both.
                    in_listener.Post(FractionalTruncation(!in_value->IsPositive()));
                }
            }
        }

        template <typename T>
        void NumericTypesConversion::ConvertNumToBit(const T& in_value, unsigned char& out_bit,
                                                     IConversionListener& in_listener)
        {
            // The exact values 0 and 1 are settled first, which leaves the later branches with
            // out-of-range or fractional input only. 1.5 stores 1 and posts a fractional
            // truncation, while 2 and -0.5 are out of range and leave out_bit untouched.
            if (in_value == 0)
            {
                out_bit = 0;
                return;
            }
            if (in_value == 1)
            {
                out_bit = 1;
                return;
            }
            // Tested before the fractions so that -0.5 is rejected instead of being cut to 0.
            if (in_value < 0)
            {
                in_listener.Post(*ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_TOO_SMALL));
                return;
            }
            if (in_value >= 2)
            {
                in_listener.Post(*ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_TOO_LARGE));
                return;
            }
            if (in_value < 1)
            {
                out_bit = 0;
                in_listener.Post(*ConversionResult::MAKE_FRACTIONAL_TRUNCATION(CONV_FRACTIONAL_ROUNDED_UP));
                return;
            }
            out_bit = 1;
            in_listener.Post(*ConversionResult::MAKE_FRACTIONAL_TRUNCATION(CONV_FRACTIONAL_ROUNDED_DOWN));
        }

        // The template body lives in this source file, so a type used elsewhere must be
        // instantiated here or the program will not link.
        template void NumericTypesConversion::ConvertNumToBit<TDWExactNumericType>(const TDWExactNumericType&,
                                                                                   unsigned char&,
                                                                                   IConversionListener&);

        // Writes the value as text and may cut it only after the point. Returns false, with the
        // length left as it was, when the integer part does not fit; a cut fraction still returns
        // true. The second argument is ignored.
        bool NumericTypesConversion::ConvertExactNumericToChar(const TDWExactNumericType* in_value, int64_t,
                                                               char* io_target, int64_t& io_targetLength,
                                                               IConversionListener& in_listener, bool in_terminate)
        {
            KD_ASSERT(in_value);
            const int64_t capacity = io_targetLength;
            const int64_t terminator = in_terminate ? 1 : 0;
            if (in_value->IsZero())
            {
                if (nullptr == io_target)
                {
                    io_targetLength = 1;
                    return true;
                }
                return NtZeroToChar(*in_value, io_target, io_targetLength, in_listener, in_terminate);
            }
            const bool leadingZero = ConversionUtilities::s_keepNumstringLeadingZero;
            size_t length = 0;
            // The returned array is owned from here on and freed at each exit. Its extent is taken
            // from length, not from a terminator.
            std::unique_ptr<char[]> text(in_value->ToCharArray(length, leadingZero));
            const char* point = static_cast<const char*>(std::memchr(text.get(), '.', length));
            // Counts everything before the point, sign included, because a cut there would change
            // the value: "-123.45" has 4 such characters.
            int64_t integerPart = (nullptr == point) ? static_cast<int64_t>(length) : (point - text.get());
            const size_t sign = ('-' == text[0]) ? 1 : 0;
            // Recognises "0.25" and "-0.25", where the zero comes from the formatting switch. Not
            // counting it makes the range test below give the same answer as for ".25" and "-.25".
            if (leadingZero && nullptr != point && point - text.get() == static_cast<ptrdiff_t>(sign + 1) &&
                '0' == text[sign])
            {
                // The switch's zero before the point is no integer digit.
                --integerPart;
            }
            if (nullptr == io_target)
            {
                io_targetLength = static_cast<int64_t>(length);
                return true;
            }
            // The terminator needs its place too: "123.45" with a terminator is refused at a
            // capacity of 3 and accepted at 4.
            if (integerPart + terminator > capacity)
            {
                in_listener.Post(NtOutOfRangeInvalid());
                return false;
            }
            const int64_t room = capacity - terminator;
            int64_t written = static_cast<int64_t>(length);
            bool cut = false;
            // With a terminator, a capacity of 6 leaves room for 5 characters and gives "123.4". A
            // capacity of 5 leaves "123.", and the bare point is dropped as well, giving "123".
            if (written > room)
            {
                cut = true;
                written = room;
                if (written > 0 && '.' == text[written - 1])
                {
                    --written;
                }
            }
            if (written > 0)
            {
                std::memcpy(io_target, text.get(), static_cast<size_t>(written));
            }
            if (in_terminate)
            {
                io_target[written] = '\0';
            }
            // This is the length after the cut, so the full length is not available to the caller
            // from here.
            io_targetLength = written;
            if (cut)
            {
                in_listener.Post(*ConversionResult::MAKE_STRING_TRUNCATION());
            }
            return true;
        }

        // Works out how many characters the byte capacity can hold, lets ConvertExactNumericToChar
        // do the formatting and cutting against that number, then widens the outcome. This way
        // narrow and wide targets follow the same truncation rules.
        void NumericTypesConversion::ConvertExactNumericToWChar(const TDWExactNumericType* in_value, int64_t,
                                                                char* io_target, int64_t& io_targetLength,
                                                                EncodingType in_encoding,
                                                                IConversionListener& in_listener, bool in_terminate)
        {
            KD_ASSERT(in_value);
            const int64_t unit = EncodingInfo::GetNumBytesInCodeUnit(in_encoding);
            const int64_t capacity = AbsLength(io_targetLength);
            // Rounds down, so an odd byte at the end of a two-byte target is not counted.
            int64_t characters = capacity / unit;
            // The longest text: sign, a zero, the point, the digits and the zeros of the exponent.
            const int64_t longest = in_value->GetCoefficient().DigitCount() + NtAbsExponent(*in_value) + 4;
            // Capping the count keeps the scratch buffer in proportion to the number, not to the
            // capacity the caller claims. The extra place is for a terminator, so the cap itself
            // never forces a cut.
            if (characters > longest + 1)
            {
                characters = longest + 1;
            }
            // Usual sizes stay on the stack; the vector is grown only for longer text and must
            // outlive scratch, which may point into it.
            char local[4096];
            std::vector<char> heap;
            char* scratch = local;
            if (static_cast<size_t>(characters + 1) > sizeof(local))
            {
                heap.resize(static_cast<size_t>(characters + 1));
                scratch = heap.data();
            }
            int64_t length = characters;
            // The narrow conversion has already posted its own error, and io_targetLength still
            // holds the caller's value. scratch is never null, so real text is made even when
            // io_target is null.
            if (!ConvertExactNumericToChar(in_value, 0, scratch, length, in_listener, in_terminate))
            {
                return;
            }
            // A checked cast: a length that does not fit unsigned int throws instead of wrapping.
            const unsigned int count = kadro_number_cast_throw<unsigned int, long long>(
                length, "ConvertExactNumericToWChar", "./Include/NumericTypesConversion.h", 800);
            // Converted back to bytes, without the terminator.
            io_targetLength = static_cast<int64_t>(count) * unit;
            if (nullptr == io_target)
            {
                return;
            }
            // The original byte capacity is passed, not the capped character count, because the
            // converter measures its buffer in bytes.
            NtAsciiToWide(scratch, count, io_target, capacity, in_encoding, in_terminate, in_listener);
        }

        void NumericTypesConversion::ConvertIntegerTextToChar(const char* in_text, int64_t in_length, char* io_target,
                                                              int64_t& io_targetLength,
                                                              IConversionListener& in_listener)
        {
            // A null target just gets the needed length, with no capacity check.
            if (nullptr == io_target)
            {
                io_targetLength = in_length;
                return;
            }
            // Every character is an integer digit or the sign: none may be cut.
            if (in_length > io_targetLength)
            {
                in_listener.Post(NtOutOfRangeInvalid());
                return;
            }
            // No terminator is added, so the text may fill the buffer exactly: "-123" fits a
            // capacity of 4. The two buffers must not overlap.
            std::memcpy(io_target, in_text, static_cast<size_t>(in_length));
            io_targetLength = in_length;
        }

        void NumericTypesConversion::ConvertIntegerTextToWChar(const char* in_text, int64_t in_length, char* io_target,
                                                               int64_t& io_targetLength, EncodingType in_encoding,
                                                               IConversionListener& in_listener)
        {
            const int64_t unit = EncodingInfo::GetNumBytesInCodeUnit(in_encoding);
            const int64_t capacity = AbsLength(io_targetLength);
            // Compares characters with whole code units: 7 bytes at 2 per unit hold 3 characters,
            // so "1234" is refused. This check comes before the null test, so a length query needs
            // a sufficient capacity too.
            if (in_length > capacity / unit)
            {
                in_listener.Post(NtOutOfRangeInvalid());
                return;
            }
            // Stored before widening and in bytes, so it stays set if NtAsciiToWide posts a
            // failure.
            io_targetLength = in_length * unit;
            if (nullptr == io_target)
            {
                return;
            }
            NtAsciiToWide(in_text, static_cast<unsigned int>(in_length), io_target, capacity, in_encoding, false,
                          in_listener);
        }

        // Fits the value to the SQL scale first and checks its integer digits second; the check
        // needs the fitted value and must not run when fitting has already posted an error.
        void NumericTypesConversion::ConvertCExactNumericToSqlExactNumeric(const SQL_NUMERIC_STRUCT* in_source,
                                                                           int16_t in_cPrecision, int16_t in_cScale,
                                                                           TDWExactNumericType* io_target,
                                                                           int64_t& out_targetLength,
                                                                           int16_t in_sqlScale, int16_t in_sqlPrecision,
                                                                           IConversionListener& in_listener)
        {
            bool kept = false;
            if (!NtFitStructure(in_source, in_cScale, io_target, out_targetLength, in_sqlScale, in_listener, kept))
            {
                return;
            }
            // Fitted to the SQL scale, the value may have more digits than the C precision said
            // (38 digits at scale 2 are 40): the SQL precision is what the value must keep.
            (void)in_cPrecision;
            NtCheckFitted(io_target, in_sqlScale, in_sqlPrecision, kept, in_listener);
        }

        // Same two steps as ConvertCExactNumericToSqlExactNumeric, but without a C precision
        // argument. A change to the rules belongs in the shared helpers so that both stay alike.
        void NumericTypesConversion::ConvertCExactNumericToSqlDecimal(const SQL_NUMERIC_STRUCT* in_source,
                                                                      int16_t in_cScale, TDWExactNumericType* io_target,
                                                                      int64_t& out_targetLength, int16_t in_sqlScale,
                                                                      int16_t in_sqlPrecision,
                                                                      IConversionListener& in_listener)
        {
            bool kept = false;
            if (!NtFitStructure(in_source, in_cScale, io_target, out_targetLength, in_sqlScale, in_listener, kept))
            {
                return;
            }
            NtCheckFitted(io_target, in_sqlScale, in_sqlPrecision, kept, in_listener);
        }

        void NumericTypesConversion::ConvertCNumToSqlSingleFieldInterval(TDWExactNumericType in_value,
                                                                         TDWSingleFieldInterval* io_target,
                                                                         int64_t& out_targetLength,
                                                                         int16_t in_leadingPrecision,
                                                                         IConversionListener& in_listener)
        {
            KD_ASSERT(io_target);
            // Length and sign are written before the range test, so they are set even when an
            // overflow is posted; m_value is not.
            out_targetLength = sizeof(TDWSingleFieldInterval);
            const bool negative = !in_value.IsPositive();
            io_target->m_isNegative = negative;
            bool overflow = false;
            const int64_t integer = in_value.GetInt64(overflow);
            // Both signs are checked against the same limit before the value is negated, which
            // rules out the one 64-bit minimum whose negation would overflow.
            if (overflow || integer > static_cast<int64_t>(TDW_INTERVAL_LEADING_MAX) ||
                integer < -static_cast<int64_t>(TDW_INTERVAL_LEADING_MAX) ||
                in_value.GetPrecision() > in_leadingPrecision)
            {
                in_listener.Post(IntervalOverflow(negative));
                return;
            }
            io_target->m_value = static_cast<uint32_t>((integer < 0) ? -integer : integer);
            // The whole units are already stored, so a fraction costs only a notice.
            if (in_value.HasFraction())
            {
                in_listener.Post(FractionalTruncation(negative));
            }
        }

        // Splits the value into whole seconds and a fraction. The whole part must fit the leading
        // precision or nothing is stored for it, while excess fraction digits only cause a
        // truncation notice. The unnamed argument is not used.
        void NumericTypesConversion::ConvertCNumToSqlSecondInterval(const SQL_NUMERIC_STRUCT* in_source, int16_t,
                                                                    int16_t in_cScale, TDWSecondInterval* io_target,
                                                                    int64_t& out_targetLength,
                                                                    uint64_t in_leadingPrecision,
                                                                    int16_t in_fractionalPrecision,
                                                                    IConversionListener& in_listener)
        {
            KD_ASSERT(in_source && io_target);
            out_targetLength = sizeof(TDWSecondInterval);
            TDWExactNumericType value(*in_source, in_cScale);
            const bool negative = !value.IsPositive();
            io_target->m_isNegative = negative;
            // Checked early because the value is later cast to an unsigned 16-bit number, where a
            // negative precision would turn into a large one.
            if (in_fractionalPrecision < 0 || in_fractionalPrecision > 9)
            {
                in_listener.Post(*ConversionResult::MAKE_INTERVAL_FIELD_OVERFLOW(CONV_OVERFLOW_INVALID));
                return;
            }
            bool overflow = false;
            const int64_t integer = value.GetInt64(overflow);
            // The magnitude is formed in unsigned arithmetic, which is defined even for the
            // smallest int64_t; negating it as a signed number would overflow.
            const uint64_t seconds =
                (integer < 0) ? 0ull - static_cast<uint64_t>(integer) : static_cast<uint64_t>(integer);
            // Both limits apply: the fixed maximum of a leading field, and the digit count, so 100
            // seconds fail a leading precision of 2.
            if (overflow || seconds > TDW_INTERVAL_LEADING_MAX ||
                NumberConverter::GetNumberOfDigits<unsigned long long>(seconds) > in_leadingPrecision)
            {
                in_listener.Post(IntervalOverflow(negative));
                return;
            }
            io_target->m_second = static_cast<uint32_t>(seconds);
            // Cleared first so that the early return for values without decimals leaves a defined
            // fraction.
            io_target->m_fraction = 0;
            // A scale of 0 or less means there are no digits after the point to extract.
            if (value.GetScale() <= 0)
            {
                return;
            }
            bool truncated = false;
            bool fractionOverflow = false;
            io_target->m_fraction =
                value.GetFraction(truncated, fractionOverflow, static_cast<uint16_t>(in_fractionalPrecision));
            if (truncated)
            {
                in_listener.Post(FractionalTruncation(negative));
            }
        }
    }
}
