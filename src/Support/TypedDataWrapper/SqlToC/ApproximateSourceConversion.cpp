/*
 * Converts floating-point source values to bits, floats, exact numerics, text and C intervals, and
 * checks whether a value fits an integer target. Special values and ranges are dealt with before a
 * narrowing cast, since casting NaN or an out-of-range value to an integer is undefined. Problems
 * are posted to the listener instead of being returned, apart from the range check, which also
 * returns false. Text is first formatted into a local buffer with its indispensable parts marked,
 * then shortened to the room available. A null target skips the store.
 */
#include "Support/TypedDataWrapper/SqlToC/ApproximateSourceFunctors.h"

#include "Support/NumberConverter.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace Kadro
{
    namespace Support
    {
        namespace SqlToC
        {
            namespace
            {
                /// Room for the longest text modp_dtoa3 writes, with a widened exponent.
                const size_t APPROX_TEXT_SIZE = 48;

                /// The text of a value and what of it may never be cut.
                struct ApproxText
                {
                    char m_text[APPROX_TEXT_SIZE];
                    size_t m_length;
                    /// Characters before the point (the sign included), or the whole special word.
                    size_t m_integral;
                    /// Start of the exponent ("e..."), or m_length without one.
                    size_t m_exponent;
                };

                bool IsDigit(char in_c)
                {
                    return ('0' <= in_c) && (in_c <= '9');
                }

                // Writes the text of a value and marks the parts WriteText must keep. For -12.5,
                // m_integral is 3 and m_exponent is 5, the whole length; for 1.25e+020 they are 1
                // and 4.
                void FormatApprox(double in_value, unsigned short in_precision, ApproxText& out_text)
                {
                    const char* special = nullptr;
                    if (std::isnan(in_value))
                    {
                        special = NAN_STR.c_str();
                    }
                    else if (std::isinf(in_value))
                    {
                        special = (0 < in_value) ? POS_INF_STR.c_str() : NEG_INF_STR.c_str();
                    }
                    if (nullptr != special)
                    {
                        out_text.m_length = std::strlen(special);
                        // The whole word counts as integral, so it is either written complete or
                        // refused; the + 1 takes the terminator along.
                        std::memcpy(out_text.m_text, special, out_text.m_length + 1);
                        out_text.m_integral = out_text.m_length;
                        out_text.m_exponent = out_text.m_length;
                        return;
                    }
                    size_t length = static_cast<size_t>(modp_dtoa3(out_text.m_text, in_precision, in_value));
                    char* text = out_text.m_text;
                    // A two-digit exponent is written with three: 1e+20 as 1e+020.
                    if ((4 <= length) && ('e' == text[length - 4]) &&
                        (('+' == text[length - 3]) || ('-' == text[length - 3])) && IsDigit(text[length - 2]) &&
                        IsDigit(text[length - 1]))
                    {
                        // The digits are moved from the back, so neither is overwritten before it
                        // has been copied. A three-digit exponent does not match the test and
                        // stays as it is.
                        text[length + 1] = '\0';
                        text[length] = text[length - 1];
                        text[length - 1] = text[length - 2];
                        text[length - 2] = '0';
                        ++length;
                    }
                    out_text.m_length = length;
                    const char* e = static_cast<const char*>(std::memchr(text, 'e', length));
                    out_text.m_exponent = (nullptr == e) ? length : static_cast<size_t>(e - text);
                    const char* point = static_cast<const char*>(std::memchr(text, '.', out_text.m_exponent));
                    out_text.m_integral = (nullptr == point) ? out_text.m_exponent : static_cast<size_t>(point - text);
                }

                // Up to the ninth power the result is exact even in float, as 5^9 = 1953125 fits
                // its 24-bit mantissa. WriteInterval checks the exponent first; an exponent of
                // zero gives 1.
                template <typename R>
                R PowerOfTen(int in_exponent)
                {
                    R power = 1;
                    for (int i = 0; i < in_exponent; ++i)
                    {
                        power *= 10;
                    }
                    return power;
                }
            }

            // Tells whether the value lies in the range of an integer of in_bits bits and posts
            // the reason if it does not; nothing is stored. NaN is tested first because its
            // comparisons are false, so it would pass both range tests.
            bool ApproxNumTypesConversion::CheckIntegerRange(double in_value, bool in_isSigned, unsigned int in_bits,
                                                             IConversionListener& io_listener)
            {
                if (std::isnan(in_value))
                {
                    PostNumericOutOfRange(io_listener, CONV_OVERFLOW_INVALID);
                    return false;
                }
                const int valueBits = static_cast<int>(in_bits) - (in_isSigned ? 1 : 0);
                // 2^valueBits is one above the largest value; below 64 bits the largest value is
                // itself a double, at 64 bits no double lies between it and 2^valueBits.
                const double limit = std::ldexp(1.0, valueBits);
                // The value is tested as given, fraction included: for 8 signed bits limit is 128,
                // so 127.0 passes and 127.5 does not. At 64 bits limit - 1.0 would round back to
                // limit and let limit itself through, hence the other comparison.
                const bool tooLarge = (64 <= in_bits) ? (limit <= in_value) : ((limit - 1.0) < in_value);
                // Signed ranges reach one further down than up: for 8 bits -128.0 is still
                // accepted.
                const double lowest = in_isSigned ? -limit : 0.0;
                if (tooLarge)
                {
                    PostNumericOutOfRange(io_listener, CONV_OVERFLOW_TOO_LARGE);
                    return false;
                }
                if (in_value < lowest)
                {
                    PostNumericOutOfRange(io_listener, CONV_OVERFLOW_TOO_SMALL);
                    return false;
                }
                return true;
            }

            // Accepts 0 up to but not including 2 and drops the fraction: 0.5 gives 0 and 1.5
            // gives 1, both with a truncation notice, while 1.0 passes silently. Infinities are
            // caught by the range tests. The notice is posted even without a target.
            void ApproxNumTypesConversion::ConvertToBit(double in_value, void* io_target,
                                                        IConversionListener& io_listener)
            {
                if (std::isnan(in_value))
                {
                    PostNumericOutOfRange(io_listener, CONV_OVERFLOW_INVALID);
                    return;
                }
                if (2.0 <= in_value)
                {
                    PostNumericOutOfRange(io_listener, CONV_OVERFLOW_TOO_LARGE);
                    return;
                }
                if (in_value < 0.0)
                {
                    PostNumericOutOfRange(io_listener, CONV_OVERFLOW_TOO_SMALL);
                    return;
                }
                const uint8_t bit = (1.0 <= in_value) ? 1 : 0;
                if ((0.0 != in_value) && (1.0 != in_value))
                {
                    PostFractionalTruncation(io_listener, CONV_FRACTIONAL_ROUNDED_DOWN);
                }
                if (nullptr != io_target)
                {
                    Store(io_target, bit);
                }
            }

            // NaN fails both range comparisons and so reaches the final store as a float NaN.
            // Rounding to the nearest float, as with 0.1, is not reported; only the range is.
            void ApproxNumTypesConversion::ConvertDoubleToFloat(double in_value, void* io_target,
                                                                IConversionListener& io_listener)
            {
                // The infinities are floats too; only finite values beyond the largest float are
                // out of range.
                if (std::isinf(in_value))
                {
                    if (nullptr != io_target)
                    {
                        Store(io_target, static_cast<float>(in_value));
                    }
                    return;
                }
                // Tested before the cast, because converting a finite double beyond the float
                // range is undefined.
                if (static_cast<double>(FLT_MAX) < in_value)
                {
                    PostNumericOutOfRange(io_listener, CONV_OVERFLOW_TOO_LARGE);
                    return;
                }
                if (in_value < -static_cast<double>(FLT_MAX))
                {
                    PostNumericOutOfRange(io_listener, CONV_OVERFLOW_TOO_SMALL);
                    return;
                }
                if (nullptr != io_target)
                {
                    Store(io_target, static_cast<float>(in_value));
                }
            }

            void ApproxNumTypesConversion::ConvertToNumeric(double in_value, bool in_isSingle, void* io_target,
                                                            int16_t in_precision, int16_t in_scale,
                                                            IConversionListener& io_listener)
            {
                if (std::isnan(in_value))
                {
                    PostNumericOutOfRange(io_listener, CONV_OVERFLOW_INVALID);
                    return;
                }
                if (std::isinf(in_value))
                {
                    PostNumericOutOfRangeBySign(io_listener, in_value < 0);
                    return;
                }
                // A value that began as a float is narrowed back so that the float constructor is
                // chosen. Taken as a double, 0.1f would bring along digits the source never meant:
                // 0.10000000149 and so on.
                const TDWExactNumericType exact =
                    in_isSingle ? TDWExactNumericType(static_cast<float>(in_value)) : TDWExactNumericType(in_value);
                NumericTypesConversion::ConvertToExactNumeric(exact, io_target, in_precision, in_scale, io_listener);
            }

            // On entry io_targetLength is the room in the target in bytes; on return it is the
            // byte length of the full text without terminator, even when the text was cut or
            // refused. With a null target the method only reports that length.
            void ApproxNumTypesConversion::WriteText(double in_value, unsigned short in_precision, void* io_target,
                                                     int64_t& io_targetLength, EncodingType in_encoding, bool in_isWide,
                                                     bool in_terminate, IConversionListener& io_listener)
            {
                ApproxText text;
                FormatApprox(in_value, in_precision, text);
                const int64_t unit = in_isWide ? CodeUnitBytes(in_encoding) : 1;
                const int64_t capacity = in_isWide ? Capacity(io_targetLength) : io_targetLength;
                io_targetLength = static_cast<int64_t>(text.m_length) * unit;
                if (nullptr == io_target)
                {
                    return;
                }
                // Characters that fit besides the terminator; negative when not even that fits.
                const int64_t room = ((0 < capacity) ? (capacity / unit) : 0) - (in_terminate ? 1 : 0);
                const size_t exponentLength = text.m_length - text.m_exponent;
                const size_t essential = text.m_integral + exponentLength;
                // Compared as signed numbers, since room is -1 for an empty target that needs a
                // terminator; as an unsigned number that would look huge.
                if (static_cast<int64_t>(essential) > room)
                {
                    // The integer digits or the exponent would be lost.
                    PostNumericOutOfRange(io_listener, CONV_OVERFLOW_INVALID);
                    return;
                }
                char kept[APPROX_TEXT_SIZE];
                size_t keptLength = text.m_length;
                const bool cut = static_cast<int64_t>(text.m_length) > room;
                if (!cut)
                {
                    std::memcpy(kept, text.m_text, text.m_length);
                }
                else if (0 == exponentLength)
                {
                    // Fixed notation: fraction digits (and perhaps the point) are dropped.
                    keptLength = static_cast<size_t>(room);
                    // With a room of 5, 123.456 becomes 123.4; with a room of 4 the text ends in
                    // the bare point.
                    std::memcpy(kept, text.m_text, keptLength);
                }
                else
                {
                    // Exponent form: fraction digits of the mantissa make way for the exponent.
                    const size_t fractionRoom = static_cast<size_t>(room) - essential;
                    // For 1.2345e+020 and a room of 9, the essential part takes 1 + 5 = 6
                    // characters, which leaves 3 for the point and two digits: 1.23e+020.
                    keptLength = text.m_integral;
                    std::memcpy(kept, text.m_text, keptLength);
                    // A single spare character would hold the point without a digit, so it is left
                    // unused.
                    if (2 <= fractionRoom)
                    {
                        std::memcpy(kept + keptLength, text.m_text + text.m_integral, fractionRoom);
                        keptLength += fractionRoom;
                    }
                    std::memcpy(kept + keptLength, text.m_text + text.m_exponent, exponentLength);
                    keptLength += exponentLength;
                }
                if (in_isWide)
                {
                    if (!WidenText(kept, keptLength, io_target, capacity, in_encoding, in_terminate))
                    {
                        PostNumericOutOfRange(io_listener, CONV_OVERFLOW_INVALID);
                        return;
                    }
                }
                else
                {
                    // keptLength is at most room, which already leaves out the terminator, so the
                    // byte written after the text is still inside the target.
                    std::memcpy(io_target, kept, keptLength);
                    if (in_terminate)
                    {
                        static_cast<char*>(io_target)[keptLength] = '\0';
                    }
                }
                // Shortened text is a stored result with a notice, unlike the case of lost integer
                // digits above, where nothing is written.
                if (cut)
                {
                    PostFractionalTruncationBySign(io_listener, in_value < 0);
                }
            }

            // Puts a value into the leading field of a C interval, with its sign kept apart; kinds
            // with seconds also get the fraction field. The length is set at once, even if the
            // conversion then fails. NaN and a refused fraction precision leave the target
            // untouched.
            template <typename R>
            void ApproxNumTypesConversion::WriteInterval(R in_value, TDWType in_target, void* io_target,
                                                         int64_t& io_targetLength, uint64_t in_leadingPrecision,
                                                         int16_t in_fractionPrecision, IConversionListener& io_listener)
            {
                const IntervalKind kind = GetIntervalKind(in_target);
                io_targetLength = C_INTERVAL_SIZE;
                // NaN has no field to give; the infinities fail the range test below like any value
                // above 999999999. Neither reaches a cast.
                if (std::isnan(in_value))
                {
                    PostIntervalFieldOverflow(io_listener, CONV_OVERFLOW_INVALID);
                    return;
                }
                // The precision becomes a power of ten: one outside ODBC's 0 to 9 is refused.
                if (kind.HasSeconds() && ((in_fractionPrecision < 0) || (9 < in_fractionPrecision)))
                {
                    io_listener.Post(*ConversionResult::MAKE_INVALID_FRACTIONAL_PRECISION());
                    return;
                }
                CInterval interval;
                interval.m_type = kind.m_code;
                R magnitude = in_value;
                if (in_value < 0)
                {
                    interval.m_sign = 1;
                    magnitude = -in_value;
                }
                // The order matters: the cast to uint32_t runs only after the first test has shown
                // that the value is in range. 123.4 has three integer digits and fails a leading
                // precision of 2.
                const bool fits = (static_cast<double>(magnitude) <= static_cast<double>(TDW_INTERVAL_LEADING_MAX)) &&
                                  (DigitCount(static_cast<uint32_t>(std::trunc(magnitude))) <= in_leadingPrecision);
                if (!fits)
                {
                    PostIntervalFieldOverflow(io_listener, CONV_OVERFLOW_TOO_LARGE);
                    if (nullptr != io_target)
                    {
                        // Type and sign have been set by now, but the leading and fraction fields
                        // have not been filled from the value.
                        Store(io_target, interval);
                    }
                    return;
                }
                const R whole = std::trunc(magnitude);
                interval.m_fields[GetCIntervalField(kind.m_lead)] = static_cast<uint32_t>(whole);
                bool dropped = false;
                if (kind.HasSeconds())
                {
                    // For 12.25 and precision 1, 0.25 * 10 = 2.5, so the fraction field gets 2 and
                    // dropped becomes true. With precision 0 the power is 1, and the fraction
                    // field gets 0.
                    const R scaled = (magnitude - whole) * PowerOfTen<R>(in_fractionPrecision);
                    const R fraction = std::trunc(scaled);
                    interval.m_fields[CIF_FRACTION] = static_cast<uint32_t>(fraction);
                    dropped = (scaled != fraction);
                }
                else
                {
                    dropped = (magnitude != whole);
                }
                if (nullptr != io_target)
                {
                    Store(io_target, interval);
                }
                if (dropped)
                {
                    PostFractionalTruncation(io_listener, CONV_FRACTIONAL_ROUNDED_DOWN);
                }
            }

            // The body of the template is in this source file, so other files can link only
            // against the types instantiated here; a further source type needs its own line.
            template void ApproxNumTypesConversion::WriteInterval<float>(float, TDWType, void*, int64_t&, uint64_t,
                                                                         int16_t, IConversionListener&);
            template void ApproxNumTypesConversion::WriteInterval<double>(double, TDWType, void*, int64_t&, uint64_t,
                                                                          int16_t, IConversionListener&);
        }
    }
}
