/*
 * Converts float and double values to narrow or wide text, to single-field intervals and to exact
 * numerics, and reports trouble through the listener instead of a return value. The text paths
 * share their steps: AnRead fetches the value, NaN and infinities go to the ConvertSpecial
 * methods, AnBuildText writes the digits, and AnFit cuts fraction digits to make the text fit or
 * gives up. Text length parameters bring the room in and take a length out, so a null target asks
 * for the length alone. The templates are defined here, so the explicit instantiations decide
 * which forms other code can link to.
 */
#include "Support/TypedDataWrapper/Conversion/ApproxNumTypesConversion.h"

#include "Support/EncodingInfo.h"
#include "Support/KadroAssert.h"
#include "Support/NumberConverter.h"
#include "Support/Platform.h"
#include "Support/TypedDataWrapper/Conversion/ConversionHelpers.h"
#include "Support/WideStringConverter.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            using namespace ConvHelpers;

            /// The approximate text form: t[0, n), k the integer-part length of a plain text, e the
            /// start of the exponent ("e...") or n when there is none.
            struct AnText
            {
                // Widening the exponent adds a character to what modp_dtoa3 wrote, so the buffer
                // needs room to spare.
                char m_text[40];
                int64_t m_length;
                // A leading minus sign counts as well: -12.5 has an integer part of 3.
                int64_t m_integerPart;
                int64_t m_exponent;
            };

            // Normalises the text in steps that build on each other: the exponent is widened
            // first, so the later test can look for e exactly five characters from the end, then a
            // point with no digit after it goes.
            void AnBuildText(double in_value, unsigned short in_precision, AnText& out_text)
            {
                char* t = out_text.m_text;
                int64_t n = modp_dtoa3(t, in_precision, in_value);
                // Exponents get three digits: 1e+10 becomes 1e+010.
                if (n >= 5 && 'e' == t[n - 4])
                {
                    // Works from the end so that no digit is overwritten before it is moved; the
                    // terminator goes first.
                    t[n + 1] = '\0';
                    t[n] = t[n - 1];
                    t[n - 1] = t[n - 2];
                    t[n - 2] = '0';
                    ++n;
                }
                out_text.m_exponent = n;
                // A plain text such as 100. becomes 100, all of it integer part.
                if ('.' == t[n - 1])
                {
                    t[--n] = '\0';
                    out_text.m_exponent = n;
                    out_text.m_integerPart = n;
                }
                else if (n > 5 && 'e' == t[n - 5])
                {
                    // Holds for widened exponents and for those that had three digits already,
                    // such as 1e+100. With n above 5, t[n - 6] is inside the buffer.
                    if ('.' == t[n - 6])
                    {
                        // Six bytes are the five of the exponent and the terminator: 1.e+010
                        // becomes 1e+010.
                        std::memmove(t + n - 6, t + n - 5, 6);
                        --n;
                    }
                    out_text.m_exponent = n - 5;
                    const char* point = static_cast<const char*>(std::memchr(t, '.', n - 5));
                    out_text.m_integerPart = (nullptr == point) ? n - 5 : point - t;
                }
                else
                {
                    const char* point = static_cast<const char*>(std::memchr(t, '.', n));
                    out_text.m_integerPart = (nullptr == point) ? n : point - t;
                }
                out_text.m_length = n;
            }

            /// Fits the text into c characters: out_text/out_length the characters to write; false
            /// when the integer digits or the exponent do not fit. out_cut is set when fraction
            /// digits were dropped.
            bool AnFit(AnText& io_text, int64_t in_capacity, int64_t& out_length, bool& out_cut)
            {
                const int64_t n = io_text.m_length;
                out_cut = false;
                out_length = n;
                if (n <= in_capacity)
                {
                    return true;
                }
                // 0 for a plain text, whose m_exponent equals its length.
                const int64_t exponentLength = n - io_text.m_exponent;
                if (io_text.m_integerPart + exponentLength > in_capacity)
                {
                    return false;
                }
                out_cut = true;
                // 1.23456e+010 has 12 characters, 5 of them exponent. For a capacity of 9, keep is
                // 4 and the result is 1.23e+010. For 7, keep is 2 and would end in the point, so
                // it drops to 1 and gives 1e+010. For 5 the check above has already refused it.
                // Digits are cut, not rounded.
                int64_t keep = in_capacity - exponentLength;
                if (exponentLength > 0)
                {
                    // A shortened mantissa keeps its exponent: drop fraction digits in front of it.
                    if (keep > 0 && '.' == io_text.m_text[keep - 1])
                    {
                        --keep;
                    }
                    // The exponent moves left over the dropped digits, and the two ranges can
                    // overlap, which memmove allows.
                    std::memmove(io_text.m_text + keep, io_text.m_text + io_text.m_exponent,
                                 static_cast<size_t>(exponentLength));
                }
                out_length = keep + exponentLength;
                return true;
            }

            // Pairs a C type with its storage type and the precision given to modp_dtoa3. A type
            // without a specialisation does not compile.
            template <TDWType T>
            struct AnSource;
            template <>
            struct AnSource<TDW_C_FLOAT>
            {
                typedef float Type;
                // 0.1f widened to double is 0.10000000149...; the smaller precision keeps that
                // tail out of the text.
                static const unsigned short PRECISION = 7;
            };
            template <>
            struct AnSource<TDW_C_DOUBLE>
            {
                typedef double Type;
                static const unsigned short PRECISION = 15;
            };

            template <TDWType T>
            double AnRead(const void* in_source)
            {
                typename AnSource<T>::Type value;
                // Copied by bytes, so the source need not be aligned.
                std::memcpy(&value, in_source, sizeof(value));
                return static_cast<double>(value);
            }
        }

        // Writes the text only if the integer digits and exponent fit; a refusal leaves the target
        // untouched. A loss of fraction digits is reported after the text is written.
        template <TDWType T, bool Terminate>
        void ApproxNumTypesConversion::ConvertToChar(const void* in_source, int64_t, void* io_target,
                                                     int64_t& io_targetLength, IConversionListener& in_listener)
        {
            const double value = AnRead<T>(in_source);
            // Both special cases leave here, so AnBuildText sees only finite values.
            if (std::isnan(value))
            {
                ConvertSpecialToChar(NAN_STR, io_target, io_targetLength, in_listener, Terminate);
                return;
            }
            if (std::isinf(value))
            {
                ConvertSpecialToChar((value > 0) ? POS_INF_STR : NEG_INF_STR, io_target, io_targetLength, in_listener,
                                     Terminate);
                return;
            }
            const int64_t capacity = io_targetLength - (Terminate ? 1 : 0);
            AnText text;
            AnBuildText(value, AnSource<T>::PRECISION, text);
            // Set before the null check, and left at the full length on a refusal, so the caller
            // can learn the room needed; the terminator is not counted.
            io_targetLength = text.m_length;
            if (nullptr == io_target)
            {
                return;
            }
            int64_t length = 0;
            bool cut = false;
            if (!AnFit(text, capacity, length, cut))
            {
                in_listener.Post(*ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_INVALID));
                return;
            }
            std::memcpy(io_target, text.m_text, static_cast<size_t>(length));
            if (Terminate)
            {
                static_cast<char*>(io_target)[length] = '\0';
            }
            if (cut)
            {
                // The characters fall short of the room only when AnFit dropped the point as well;
                // then the length is what was written. Otherwise it stays at the full text's
                // length.
                if (length < capacity)
                {
                    io_targetLength = length;
                }
                in_listener.Post(FractionalTruncation(value < 0));
            }
        }

        // Takes the same path as ConvertToChar, but with lengths in bytes and with the ASCII text
        // widened by the platform's converter at the end.
        template <TDWType T, bool Terminate>
        void ApproxNumTypesConversion::ConvertToWChar(const void* in_source, int64_t, void* io_target,
                                                      int64_t& io_targetLength, EncodingType in_encoding,
                                                      IConversionListener& in_listener)
        {
            const double value = AnRead<T>(in_source);
            if (std::isnan(value))
            {
                ConvertSpecialToWChar(NAN_WSTR, io_target, io_targetLength, in_encoding, in_listener, Terminate);
                return;
            }
            if (std::isinf(value))
            {
                ConvertSpecialToWChar((value > 0) ? POS_INF_WSTR : NEG_INF_WSTR, io_target, io_targetLength,
                                      in_encoding, in_listener, Terminate);
                return;
            }
            const int64_t capacity = AbsLength(io_targetLength);
            const int64_t unit = EncodingInfo::GetNumBytesInCodeUnit(in_encoding);
            AnText text;
            AnBuildText(value, AnSource<T>::PRECISION, text);
            io_targetLength = text.m_length * unit;
            if (nullptr == io_target)
            {
                return;
            }
            // Whole code units only: 15 bytes of UTF-16 give 7 characters, or 6 with a terminator.
            int64_t characters = capacity / unit - (Terminate ? 1 : 0);
            int64_t length = 0;
            bool cut = false;
            if (!AnFit(text, characters, length, cut))
            {
                in_listener.Post(*ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_INVALID));
                return;
            }
            // Unlike in ConvertToChar, a cut text reports the bytes of the shortened text.
            io_targetLength = length * unit;
            KD_ASSERT(Platform::s_platform);
            // The converter takes an int, so a larger room is capped rather than wrapped.
            const int bufferLength = (capacity > INT_MAX) ? INT_MAX : static_cast<int>(capacity);
            if (!Platform::s_platform->GetWStringConverter()->ConvertFromASCIIString(
                    text.m_text, static_cast<int>(length), io_target, bufferLength, in_encoding, Terminate))
            {
                in_listener.Post(*ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_INVALID));
                return;
            }
            if (cut)
            {
                in_listener.Post(FractionalTruncation(value < 0));
            }
        }

        // Only the forms without a terminator are instantiated; a caller of the others needs a new
        // line here.
        template void ApproxNumTypesConversion::ConvertToChar<TDW_C_FLOAT, false>(const void*, int64_t, void*, int64_t&,
                                                                                  IConversionListener&);
        template void ApproxNumTypesConversion::ConvertToChar<TDW_C_DOUBLE, false>(const void*, int64_t, void*,
                                                                                   int64_t&, IConversionListener&);
        template void ApproxNumTypesConversion::ConvertToWChar<TDW_C_FLOAT, false>(const void*, int64_t, void*,
                                                                                   int64_t&, EncodingType,
                                                                                   IConversionListener&);
        template void ApproxNumTypesConversion::ConvertToWChar<TDW_C_DOUBLE, false>(const void*, int64_t, void*,
                                                                                    int64_t&, EncodingType,
                                                                                    IConversionListener&);

        // The text is written whole or not at all, unlike the digits that AnFit may shorten. The
        // room must be read before io_targetLength is overwritten with the length.
        void ApproxNumTypesConversion::ConvertSpecialToChar(const std::string& in_text, void* io_target,
                                                            int64_t& io_targetLength, IConversionListener& in_listener,
                                                            bool in_nullTerminate)
        {
            const int64_t capacity = io_targetLength;
            const int64_t length = static_cast<int64_t>(in_text.size());
            io_targetLength = length;
            if (nullptr == io_target)
            {
                return;
            }
            if (length + (in_nullTerminate ? 1 : 0) > capacity)
            {
                in_listener.Post(*ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_INVALID));
                return;
            }
            std::memcpy(io_target, in_text.data(), static_cast<size_t>(length));
            if (in_nullTerminate)
            {
                static_cast<char*>(io_target)[length] = '\0';
            }
        }

        // Counts one code unit for each character, which holds for ASCII text.
        void ApproxNumTypesConversion::ConvertSpecialToWChar(const kadro_wstring& in_text, void* io_target,
                                                             int64_t& io_targetLength, EncodingType in_encoding,
                                                             IConversionListener& in_listener, bool in_nullTerminate)
        {
            int64_t capacity = AbsLength(io_targetLength);
            const int64_t unit = EncodingInfo::GetNumBytesInCodeUnit(in_encoding);
            const int64_t bytes = static_cast<int64_t>(in_text.GetLength()) * unit;
            io_targetLength = bytes;
            if (nullptr == io_target)
            {
                return;
            }
            if (in_nullTerminate)
            {
                // Taken off before the comparison, so the zero unit written after the text has its
                // place.
                capacity -= unit;
            }
            if (bytes > capacity)
            {
                in_listener.Post(*ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_INVALID));
                return;
            }
            KD_ASSERT(Platform::s_platform);
            bool truncated = false;
            const int bufferLength = (capacity > INT_MAX) ? INT_MAX : static_cast<int>(capacity);
            Platform::s_platform->GetWStringConverter()->ConvertFromWString(
                in_text, static_cast<unsigned char*>(io_target), bufferLength, in_encoding, truncated);
            if (in_nullTerminate)
            {
                std::memset(static_cast<unsigned char*>(io_target) + bytes, 0, static_cast<size_t>(unit));
            }
            if (truncated)
            {
                in_listener.Post(*ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_INVALID));
            }
        }

        template <TDWType C, TDWType S>
        void ApproxNumTypesConversion::ConvertCApproxNumToSqlSingleFieldInterval(
            typename std::conditional<TDW_C_FLOAT == C, float, double>::type in_value,
            typename std::conditional<TDW_SQL_INTERVAL_SECOND == S, TDWSecondInterval, TDWSingleFieldInterval>::type&
                io_interval,
            uint64_t in_leadingPrecision, int16_t in_fractionalPrecision, IConversionListener& in_listener)
        {
            typedef typename std::conditional<TDW_C_FLOAT == C, float, double>::type F;
            const ConversionResult& overflow = *ConversionResult::MAKE_INTERVAL_FIELD_OVERFLOW(CONV_OVERFLOW_TOO_LARGE);
            F value = in_value;
            // NaN has to go first: it is not greater than any limit, so it would pass the range
            // check below and reach an integer cast with no defined result.
            if (std::isnan(value))
            {
                in_listener.Post(*ConversionResult::MAKE_INTERVAL_FIELD_OVERFLOW(CONV_OVERFLOW_INVALID));
                return;
            }
            // Sign and magnitude are stored apart. For -2.5 days the sign is negative, the field
            // is 2, and the fraction 0.5 brings a truncation warning. Minus zero counts as
            // positive.
            io_interval.m_isNegative = value < 0;
            if (value < 0)
            {
                value = -value;
            }
            // Also catches infinity; what passes fits 32 bits before the cast.
            if (value > static_cast<F>(TDW_INTERVAL_LEADING_MAX))
            {
                in_listener.Post(overflow);
                return;
            }
            // Nine digits is the most that fits: a fraction scaled by 10^9 stays within 32 bits,
            // by 10^10 it might not.
            if (TDW_SQL_INTERVAL_SECOND == S && (in_fractionalPrecision < 0 || in_fractionalPrecision > 9))
            {
                in_listener.Post(*ConversionResult::MAKE_INTERVAL_FIELD_OVERFLOW(CONV_OVERFLOW_INVALID));
                return;
            }
            const uint32_t integer = static_cast<uint32_t>(value);
            // Counts integer digits only: 123 is refused at a leading precision of 2.
            if (NumberConverter::GetNumberOfDigits<unsigned int>(integer) > in_leadingPrecision)
            {
                in_listener.Post(overflow);
                return;
            }
            const F fraction = value - std::floor(value);
            // Must be decided at compile time, because each branch names members of a different
            // interval type.
            if constexpr (TDW_SQL_INTERVAL_SECOND == S)
            {
                io_interval.m_second = integer;
                // 12.5 seconds at a precision of 3 gives 0.5 * 1000 = 500; digits past the
                // precision are cut.
                io_interval.m_fraction = static_cast<uint32_t>(
                    fraction * static_cast<F>(PowerOfTen(static_cast<int>(in_fractionalPrecision))));
            }
            else
            {
                io_interval.m_value = integer;
                if (0 != fraction)
                {
                    in_listener.Post(*ConversionResult::MAKE_FRACTIONAL_TRUNCATION(CONV_FRACTIONAL_ROUNDED_DOWN));
                }
            }
        }

// One instantiation per C type and interval kind, twelve in all; a new kind needs its line in
// KADRO_AN_INTERVALS.
#define KADRO_AN_INTERVAL(C, S)                                                                                        \
    template void ApproxNumTypesConversion::ConvertCApproxNumToSqlSingleFieldInterval<C, S>(                           \
        std::conditional<TDW_C_FLOAT == C, float, double>::type,                                                       \
        std::conditional<TDW_SQL_INTERVAL_SECOND == S, TDWSecondInterval, TDWSingleFieldInterval>::type&, uint64_t,    \
        int16_t, IConversionListener&);
#define KADRO_AN_INTERVALS(C)                                                                                          \
    KADRO_AN_INTERVAL(C, TDW_SQL_INTERVAL_DAY)                                                                         \
    KADRO_AN_INTERVAL(C, TDW_SQL_INTERVAL_HOUR)                                                                        \
    KADRO_AN_INTERVAL(C, TDW_SQL_INTERVAL_MINUTE)                                                                      \
    KADRO_AN_INTERVAL(C, TDW_SQL_INTERVAL_MONTH)                                                                       \
    KADRO_AN_INTERVAL(C, TDW_SQL_INTERVAL_YEAR)                                                                        \
    KADRO_AN_INTERVAL(C, TDW_SQL_INTERVAL_SECOND)
        KADRO_AN_INTERVALS(TDW_C_FLOAT)
        KADRO_AN_INTERVALS(TDW_C_DOUBLE)
#undef KADRO_AN_INTERVALS
#undef KADRO_AN_INTERVAL

        template <typename T>
        void ApproxNumTypesConversion::ConvertCApproxNumToSqlNumeric(const T& in_value, TDWExactNumericType* io_target,
                                                                     int64_t& out_targetLength, const int16_t& in_scale,
                                                                     const int16_t& in_precision,
                                                                     IConversionListener& in_listener, bool in_round)
        {
            KD_ASSERT(io_target);
            // The length is the record's size whatever the outcome, so a caller must go by the
            // listener to know whether io_target holds a result.
            out_targetLength = sizeof(TDWExactNumericType);
            bool negative = std::signbit(in_value);
            // to_chars would write these as the words inf or nan, which are no digits for the
            // record.
            if (!std::isfinite(in_value))
            {
                in_listener.Post(NumericOutOfRange(negative));
                return;
            }
            try
            {
                // The shortest digits that read back as the very float: the number the application
                // wrote, not the binary expansion's tail.
                char text[400];
                // in_value keeps its own type here: a float 0.1 is written as 0.1, where a widened
                // one would give 0.10000000149011612. Fixed form needs up to 309 digits for large
                // doubles and about 327 characters for tiny ones, so text holds them.
                std::to_chars_result const written =
                    std::to_chars(text, text + sizeof(text), in_value, std::chars_format::fixed);
                if (std::errc() != written.ec)
                {
                    in_listener.Post(NumericOutOfRange(negative));
                    return;
                }
                *io_target = TDWExactNumericType(text, static_cast<size_t>(written.ptr - text), true);
                // The record's own sign replaces the sign bit, which is also set for minus zero.
                negative = !io_target->IsPositive();
                bool truncated = false;
                // 1.5 for scale 2 is raised to scale 2; 1.239 becomes 1.24 with in_round, or stays
                // 1.239 with a warning.
                if (io_target->GetScale() < in_scale)
                {
                    io_target->SetScale(in_scale);
                }
                else if (io_target->GetScale() > in_scale)
                {
                    if (in_round)
                    {
                        io_target->Round(in_scale);
                    }
                    else
                    {
                        // Sent whole: the column's own type rounds the digits past the bound scale,
                        // which only a warning reports (no digit the column keeps is lost to it).
                        truncated = true;
                    }
                }
                int const scale = std::max<int>(io_target->GetScale(), 0);
                // Compares integer digits, not whole precision, as an unrounded value may carry
                // extra fraction digits. Precision 5 and scale 2 allow 3: 123.456 passes with 6 -
                // 3 = 3, 1234.567 fails with 7 - 3 = 4. It follows Round because 999.996 rounds to
                // 1000.00 and gains a digit.
                if ((in_precision - std::max<int>(in_scale, 0)) < (io_target->GetPrecision() - scale))
                {
                    in_listener.Post(NumericOutOfRange(negative));
                    return;
                }
                // Posted last, so a value out of range gets the error without the warning.
                if (truncated)
                {
                    in_listener.Post(FractionalTruncation(negative));
                }
            }
            catch (...)
            {
                // Building, scaling or rounding the record may throw; that too is reported as out
                // of range.
                in_listener.Post(NumericOutOfRange(negative));
            }
        }

        template void ApproxNumTypesConversion::ConvertCApproxNumToSqlNumeric<float>(const float&, TDWExactNumericType*,
                                                                                     int64_t&, const int16_t&,
                                                                                     const int16_t&,
                                                                                     IConversionListener&, bool);
        template void ApproxNumTypesConversion::ConvertCApproxNumToSqlNumeric<double>(const double&,
                                                                                      TDWExactNumericType*, int64_t&,
                                                                                      const int16_t&, const int16_t&,
                                                                                      IConversionListener&, bool);
    }
}
