/*
 * Converts intervals held in C structs to other interval types, to narrow or wide text, and to
 * exact numerics. ReadCIntervalStruct unpacks the source into fields, and an IntervalShape tells
 * which slots of those fields the type uses, so one loop can serve several interval kinds. Both
 * text conversions build their characters through BuildCIntervalText and differ only in how they
 * deliver them. Problems are posted to the listener rather than returned, and the text and numeric
 * conversions leave the target length unchanged when they give up. ComputeCIntervalToSqlCharSize
 * takes no listener and answers 0 for arguments it cannot size.
 */
#include "Support/TypedDataWrapper/Conversion/CIntervalTypesConversion.h"

#include "Support/EncodingInfo.h"
#include "Support/KadroAssert.h"
#include "Support/NumberConverter.h"
#include "Support/Platform.h"
#include "Support/TypedDataWrapper/Conversion/ConversionHelpers.h"
#include "Support/WideStringConverter.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            using namespace ConvHelpers;

            // The text routines write lp + 2 bytes for the leading field through a 16-bit length.
            const uint64_t CI_MAX_LEADING_PRECISION = 65533;

            // Shared result for interval data that cannot be carried over. It names no direction,
            // unlike IntervalOverflow, which is given the sign of the value.
            const ConversionResult& CiInvalid()
            {
                return *ConversionResult::MAKE_INTERVAL_FIELD_OVERFLOW(CONV_OVERFLOW_INVALID);
            }

            /// Non-leading fields in range, the leading field below 10^9, the fraction below 10^9.
            bool CiFieldsValid(const IntervalFields& in_fields, IntervalShape in_shape)
            {
                // Only the leading field may exceed its natural range, so 100 hours is fine for an
                // hour interval, while an hour that follows a day must stay below 24.
                if (in_fields.m_field[in_shape.m_leading] > TDW_INTERVAL_LEADING_MAX)
                {
                    return false;
                }
                // Indexed by slot: hours below 24, minutes and seconds below 60. Entry 0 is a
                // filler, because the loop starts after the leading slot and so never looks at
                // slot 0. Year-month types have just one following field, the month, which must be
                // 0 to 11.
                static const uint32_t s_dayTimeLimits[4] = {0, 24, 60, 60};
                for (int slot = in_shape.m_leading + 1; slot <= in_shape.m_last; ++slot)
                {
                    const uint32_t limit = in_shape.m_isDayTime ? s_dayTimeLimits[slot] : 12;
                    if (in_fields.m_field[slot] >= limit)
                    {
                        return false;
                    }
                }
                // The fraction is checked only for types that have seconds; for the others its
                // content does not matter here.
                return !in_shape.HasSeconds() || in_fields.m_fraction <= TDW_INTERVAL_LEADING_MAX;
            }

            // Appends one following field with its separator, zero-padded: ':' and 7 give ":07".
            // Callers pass values that CiFieldsValid has already limited to two digits, so the
            // buffer has room to spare, and snprintf would cut a longer number rather than overrun
            // it.
            void CiAppendTwoDigits(std::string& io_text, char in_separator, uint32_t in_value)
            {
                char buffer[8];
                std::snprintf(buffer, sizeof(buffer), "%c%02u", in_separator, in_value);
                io_text += buffer;
            }
        }

        // Rescales a fraction that counts units of 10^-p seconds into units of 10^-q seconds. From
        // precision 3 to 6, 123 becomes 123000; from 6 to 3, 123000 becomes 123, but 123456 would
        // lose digits, so a result is posted and 0 is returned. Digits are never dropped silently.
        uint32_t CIntervalTypesConversion::CTSConvertFractionalSeconds(uint32_t in_fraction, int16_t in_sourcePrecision,
                                                                       int16_t in_targetPrecision,
                                                                       IConversionListener& in_listener)
        {
            const int p = in_sourcePrecision;
            const int q = in_targetPrecision;
            if (p < 0 || q < 0)
            {
                in_listener.Post(CiInvalid());
                return 0;
            }
            // Without source digits the only consistent fraction is 0; a nonzero one is posted.
            if (0 == p)
            {
                if (0 != in_fraction)
                {
                    in_listener.Post(CiInvalid());
                }
                return 0;
            }
            // This has to come before the division below. With p = 3 and q = 0 a fraction of 5000
            // would divide evenly and come back as 5, although a target without fraction digits
            // can hold only 0.
            if (0 == q && 0 != in_fraction)
            {
                in_listener.Post(CiInvalid());
                return 0;
            }
            if (p == q)
            {
                return in_fraction;
            }
            if (p > q)
            {
                // The exponent is capped at 19 because 10^20 does not fit in 64 bits. The cap does
                // not change the answer: a 32-bit fraction is below 10^10, so with any larger
                // divisor the remainder is the fraction itself, and only 0 divides evenly.
                const uint64_t k = PowerOfTen((p - q > 19) ? 19 : p - q);
                if (0 == in_fraction % k)
                {
                    return static_cast<uint32_t>(in_fraction / k);
                }
                in_listener.Post(CiInvalid());
                return 0;
            }
            // 10^10 is already beyond 32 bits, so no nonzero fraction could be scaled up this far.
            if (q - p >= 10)
            {
                in_listener.Post(CiInvalid());
                return 0;
            }
            const uint64_t k = PowerOfTen(q - p);
            // Dividing the limit tests for overflow before the multiplication happens. For k =
            // 1000 the largest accepted fraction is 4294967, since 4294968 * 1000 passes
            // UINT32_MAX.
            if (in_fraction > UINT32_MAX / k)
            {
                in_listener.Post(CiInvalid());
                return 0;
            }
            return static_cast<uint32_t>(in_fraction * k);
        }

        // Moves the fields between two interval types, then rescales the fraction, then checks the
        // leading precision. A posted problem does not stop the work, so out_target is still
        // filled and one call can post more than one result. Callers must look at the listener,
        // not at the target, to learn whether the move was exact.
        void CIntervalTypesConversion::MoveCInterval(const void* in_source, IntervalType in_sourceType,
                                                     int16_t in_sourcePrecision, IntervalType in_targetType,
                                                     int16_t in_targetPrecision, uint64_t in_targetLeadingPrecision,
                                                     IntervalFields& out_target, IConversionListener& in_listener)
        {
            const IntervalShape sourceShape = GetIntervalShape(in_sourceType);
            const IntervalShape targetShape = GetIntervalShape(in_targetType);
            const IntervalFields source = ReadCIntervalStruct(in_source, in_sourceType);
            const IntervalMoveOutcome outcome =
                MoveIntervalFields(source, sourceShape, out_target, targetShape, in_targetLeadingPrecision);
            if (outcome.m_leadingOverflow)
            {
                in_listener.Post(CiInvalid());
            }
            if (outcome.m_lostData)
            {
                in_listener.Post(CiInvalid());
            }
            // The two structs can count fractions in different units, so the raw number may only
            // be carried over through the rescaling. If either side has no seconds, the fraction
            // stays as MoveIntervalFields left it.
            if (sourceShape.HasSeconds() && targetShape.HasSeconds())
            {
                out_target.m_fraction =
                    CTSConvertFractionalSeconds(source.m_fraction, in_sourcePrecision, in_targetPrecision, in_listener);
            }
            // Measured on the target's leading field after the move, because a change of type can
            // change its size: 5 days moved to hours is 120, which needs three digits. The sign
            // passed on comes from the source.
            if (NumberConverter::GetNumberOfDigits<unsigned int>(out_target.m_field[targetShape.m_leading]) >
                in_targetLeadingPrecision)
            {
                in_listener.Post(IntervalOverflow(source.m_isNegative));
            }
        }

        // Gives the character count for the text form, terminator included. The leading field
        // takes lp + 2, each following field adds 3 for its separator and two digits, and a
        // fraction adds its digits and the point. For day to second with leading precision 2 and
        // precision 6 this is 2 + 11 + 7 = 20, which holds "-12 23:59:59.123456" and its
        // terminator. Keep it in step with BuildCIntervalText.
        uint64_t CIntervalTypesConversion::ComputeCIntervalToSqlCharSize(TDWType in_cType, uint64_t in_leadingPrecision,
                                                                         int16_t in_precision)
        {
            // The same bounds that BuildCIntervalText enforces, so no size is offered for
            // precisions that it would refuse.
            if (in_leadingPrecision > CI_MAX_LEADING_PRECISION || in_precision < 0)
            {
                return 0;
            }
            // The extra 1 is the decimal point, which is written only when there are fraction
            // digits.
            const uint64_t fraction = (0 == in_precision) ? 0 : static_cast<uint64_t>(in_precision) + 1;
            const uint64_t lp = in_leadingPrecision;
            switch (GetIntervalType(in_cType))
            {
            case INTERVAL_DAY:
            case INTERVAL_HOUR:
            case INTERVAL_MINUTE:
            case INTERVAL_MONTH:
            case INTERVAL_YEAR:
                return lp + 2;
            case INTERVAL_YEAR_TO_MONTH:
            case INTERVAL_DAY_TO_HOUR:
            case INTERVAL_HOUR_TO_MINUTE:
                return lp + 5;
            case INTERVAL_DAY_TO_MINUTE:
                return lp + 8;
            case INTERVAL_DAY_TO_SECOND:
                return lp + 11 + fraction;
            case INTERVAL_HOUR_TO_SECOND:
                return lp + 8 + fraction;
            case INTERVAL_MINUTE_TO_SECOND:
                return lp + 5 + fraction;
            case INTERVAL_SECOND:
                return lp + 2 + fraction;
            // Types that are not one of the intervals above have no size here, and 0 tells the
            // caller so.
            default:
                return 0;
            }
        }

        // Writes the interval as text into io_buffer, with a terminator, and points out_start at
        // its first character. The pointer refers to io_buffer's own storage, so it is valid only
        // while the caller keeps that vector alive and does not resize it. On false a result has
        // been posted and neither output has been touched.
        bool CIntervalTypesConversion::BuildCIntervalText(const void* in_source, IntervalType in_type,
                                                          uint64_t in_leadingPrecision, int16_t in_precision,
                                                          std::vector<char>& io_buffer, char*& out_start,
                                                          IConversionListener& in_listener)
        {
            const IntervalShape shape = GetIntervalShape(in_type);
            const IntervalFields fields = ReadCIntervalStruct(in_source, in_type);
            if (!CiFieldsValid(fields, shape))
            {
                in_listener.Post(CiInvalid());
                return false;
            }
            const uint32_t leading = fields.m_field[shape.m_leading];
            // The bound must be tested before the narrowing to 16 bits below: 65533 + 2 = 65535 is
            // the largest length a uint16_t can hold. The second test refuses a value with more
            // digits than the leading precision, such as 123 at precision 2.
            if (in_leadingPrecision > CI_MAX_LEADING_PRECISION ||
                NumberConverter::GetNumberOfDigits<unsigned int>(leading) > in_leadingPrecision)
            {
                in_listener.Post(*ConversionResult::MAKE_INVALID_LEADING_PRECISION());
                return false;
            }
            if (in_precision < 0)
            {
                in_listener.Post(*ConversionResult::MAKE_INVALID_FRACTIONAL_PRECISION());
                return false;
            }
            const uint16_t leadingLength = static_cast<uint16_t>(in_leadingPrecision + 2);
            std::vector<char> leadingBuffer(leadingLength);
            // leadingBuffer is only working space for the helper; the text lives on in the string.
            std::string text = GetLeadingIntervalField(leading, fields.m_isNegative, in_leadingPrecision,
                                                       leadingBuffer.data(), leadingLength);
            for (int slot = shape.m_leading + 1; slot <= shape.m_last; ++slot)
            {
                // Year-month types are joined as "5-03". Day-time types use a blank between day
                // and hour and colons after that, as in "1 02:03:04".
                const char separator = !shape.m_isDayTime ? '-' : ((1 == slot) ? ' ' : ':');
                CiAppendTwoDigits(text, separator, fields.m_field[slot]);
            }
            if (shape.HasSeconds() && in_precision > 0)
            {
                const std::string digits = std::to_string(fields.m_fraction);
                text += '.';
                const size_t precision = static_cast<size_t>(in_precision);
                // The fraction counts units of 10^-precision, so missing digits belong on the
                // left: 45 at precision 6 is written as ".000045".
                if (digits.size() <= precision)
                {
                    text.append(precision - digits.size(), '0');
                    text += digits;
                }
                else
                {
                    // A fraction with too many digits is written as zeros and posted, but the
                    // method still returns true, so the caller delivers the text as well.
                    text.append(precision, '0');
                    in_listener.Post(*ConversionResult::MAKE_INVALID_FRACTIONAL_PRECISION());
                }
            }
            io_buffer.resize(text.size() + 1);
            std::memcpy(io_buffer.data(), text.data(), text.size());
            io_buffer[text.size()] = '\0';
            out_start = io_buffer.data();
            return true;
        }

        // On entry io_targetLength is the capacity in bytes, on success the length written. The
        // target gets no terminator, so a text that fills the capacity exactly is accepted.
        void CIntervalTypesConversion::CIntervalToChar(const void* in_source, IntervalType in_type,
                                                       uint64_t in_leadingPrecision, int16_t in_precision,
                                                       char* io_target, int64_t& io_targetLength,
                                                       IConversionListener& in_listener)
        {
            std::vector<char> buffer;
            char* start = nullptr;
            if (!BuildCIntervalText(in_source, in_type, in_leadingPrecision, in_precision, buffer, start, in_listener))
            {
                return;
            }
            // Takes off the terminator that BuildCIntervalText counts in the buffer size.
            const int64_t length = static_cast<int64_t>(buffer.size()) - 1 - (start - buffer.data());
            if (length > io_targetLength)
            {
                in_listener.Post(*ConversionResult::MAKE_STRING_TRUNCATION_ERR());
                return;
            }
            // A null target still gets the length, so a caller can ask for it without storing the
            // text. The capacity test above applies in that case too.
            if (nullptr != io_target)
            {
                std::memcpy(io_target, start, static_cast<size_t>(length));
            }
            io_targetLength = length;
        }

        // Works like CIntervalToChar, but both the capacity and the reported length are in bytes
        // of the wide encoding, not in characters.
        void CIntervalTypesConversion::CIntervalToWChar(const void* in_source, IntervalType in_type,
                                                        uint64_t in_leadingPrecision, int16_t in_precision,
                                                        void* io_target, EncodingType in_encoding,
                                                        int64_t& io_targetLength, IConversionListener& in_listener)
        {
            std::vector<char> buffer;
            char* start = nullptr;
            if (!BuildCIntervalText(in_source, in_type, in_leadingPrecision, in_precision, buffer, start, in_listener))
            {
                return;
            }
            const int64_t length = static_cast<int64_t>(buffer.size()) - 1 - (start - buffer.data());
            const int64_t unit = EncodingInfo::GetNumBytesInCodeUnit(in_encoding);
            // The text is plain ASCII, so each character takes one code unit. Six characters in a
            // two-byte encoding need 12 bytes.
            if (length * unit > io_targetLength)
            {
                in_listener.Post(*ConversionResult::MAKE_STRING_TRUNCATION_ERR());
                return;
            }
            if (nullptr != io_target)
            {
                // The converter comes from the global platform object, which must be set up before
                // wide text can be written. A null target does not need it.
                KD_ASSERT(Platform::s_platform);
                if (!Platform::s_platform->GetWStringConverter()->ConvertFromASCIIString(
                        start, static_cast<int>(length), io_target, static_cast<int>(length * unit), in_encoding,
                        false))
                {
                    // A failed conversion is reported as a truncation, and io_targetLength keeps
                    // the caller's value.
                    in_listener.Post(*ConversionResult::MAKE_STRING_TRUNCATION_ERR());
                    return;
                }
            }
            io_targetLength = length * unit;
        }

        // Turns a seconds interval into a number such as -5.25. The digit counts are checked
        // first, and the value is built in a local, so out_target and out_targetLength are written
        // only on success.
        void CIntervalTypesConversion::ConvertCIntervalSecondToSqlExactNumeric(
            const void* in_source, int16_t in_sourcePrecision, TDWExactNumericType& out_target,
            int16_t in_targetPrecision, int16_t in_targetScale, int64_t& out_targetLength,
            IConversionListener& in_listener)
        {
            const IntervalFields fields = ReadCIntervalStruct(in_source, INTERVAL_SECOND);
            const uint32_t seconds = fields.m_field[3];
            const uint32_t fraction = fields.m_fraction;
            // A zero fraction counts as no digits, so that whole seconds fit a target with scale
            // 0.
            const int fractionDigits = (0 == fraction) ? 0 : NumberConverter::GetNumberOfDigits<unsigned int>(fraction);
            // A fraction must fit its stated precision: 1234 at precision 3 would be more than a
            // whole second.
            if (fractionDigits > in_sourcePrecision)
            {
                in_listener.Post(CiInvalid());
                return;
            }
            const int secondDigits = NumberConverter::GetNumberOfDigits<unsigned int>(seconds);
            // Digits left before the decimal point: precision 5 with scale 2 leaves 3, so 1000
            // seconds is out of range. When the scale exceeds the precision this is negative, and
            // the seconds are not tested here.
            const int integerRoom = static_cast<int>(in_targetPrecision) - in_targetScale;
            if ((integerRoom >= 0 && secondDigits > integerRoom) || fractionDigits > in_targetScale)
            {
                in_listener.Post(*ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_INVALID));
                return;
            }
            // Both parts get the same sign, so that they add up in magnitude: -5 and -0.25 make
            // -5.25, not -4.75.
            const int16_t sign = fields.m_isNegative ? -1 : 1;
            try
            {
                // Built exactly (no 64-bit product that could wrap), then cut to the target scale.
                TDWExactNumericType value =
                    TDWExactNumericType(static_cast<uint64_t>(seconds), 0, sign) +
                    TDWExactNumericType(static_cast<uint64_t>(fraction), in_sourcePrecision, sign);
                if (value.GetScale() != in_targetScale)
                {
                    bool overflow = false;
                    value.SetScale(in_targetScale, overflow);
                    if (overflow)
                    {
                        in_listener.Post(*ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_INVALID));
                        return;
                    }
                }
                out_target = value;
            }
            catch (...)
            {
                // An exception from the exact numeric arithmetic is reported as out of range
                // instead of reaching the caller.
                in_listener.Post(*ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_INVALID));
                return;
            }
            out_targetLength = sizeof(TDWExactNumericType);
        }
    }
}
