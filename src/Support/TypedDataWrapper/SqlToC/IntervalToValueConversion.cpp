/*
 * Converts interval values to C interval structures, integers and ODBC numerics. An interval
 * source is moved field by field to the target type and its fraction rescaled; a single field is
 * range-checked and stored directly; seconds with a fraction become one exact decimal that the
 * numeric conversion finishes. Errors that stop a conversion are posted before the target is
 * written, while fraction warnings follow the write. A null target skips the store but not the
 * checks before it.
 */
#include "Support/TypedDataWrapper/SqlToC/IntervalToValueFunctors.h"

#include "Support/TypedDataWrapper/Conversion/ConversionHelpers.h"
#include "Support/TypedDataWrapper/SqlToC/NumericTypesConversion.h"

#include <cstring>
#include <limits>
#include <sqltypes.h>

namespace Kadro
{
    namespace Support
    {
        namespace SqlToC
        {
            void IntervalToOtherTypesConversion::ConvertIntervalToInterval(
                const IntervalFields& in_source, IntervalType in_sourceType, IntervalType in_targetType,
                uint64_t in_leadingPrecision, bool in_checkLeading, int16_t in_sourcePrecision,
                int16_t in_targetPrecision, void* io_target, int64_t& io_targetLength, IConversionListener& io_listener)
            {
                io_targetLength = C_INTERVAL_SIZE;
                const IntervalShape sourceShape = GetIntervalShape(in_sourceType);
                const IntervalShape targetShape = GetIntervalShape(in_targetType);
                IntervalFields target;
                // No precision for the engine's own test: only a total beyond 32 bits stops the move.
                const IntervalMoveOutcome outcome = MoveIntervalFields(in_source, sourceShape, target, targetShape,
                                                                       std::numeric_limits<uint64_t>::max());
                // Nothing has been written yet, so the target buffer stays as it was; only its
                // length has been set.
                if (outcome.m_leadingOverflow)
                {
                    PostIntervalFieldOverflowBySign(io_listener, in_source.m_isNegative);
                    return;
                }
                bool fractionCut = false;
                // Rescaling applies only when both types carry seconds. The precisions are not
                // looked at otherwise, so an invalid one does no harm to a year-month or
                // day-to-hour move.
                if (targetShape.HasSeconds() && sourceShape.HasSeconds())
                {
                    // The fraction counts units of 10^-p seconds: brought from the source's p to
                    // the target's, in 64 bits.
                    if ((in_sourcePrecision < 0) || (in_sourcePrecision > 9) || (in_targetPrecision < 0) ||
                        (in_targetPrecision > 9))
                    {
                        io_listener.Post(*ConversionResult::MAKE_INVALID_FRACTIONAL_PRECISION());
                        return;
                    }
                    uint64_t fraction = in_source.m_fraction;
                    if (in_sourcePrecision > in_targetPrecision)
                    {
                        const uint64_t divisor = ConvHelpers::PowerOfTen(in_sourcePrecision - in_targetPrecision);
                        // The remainder has to be taken before the division discards it. From
                        // precision 6 to 3 the divisor is 1000: 123456 becomes 123, and the
                        // remainder 456 marks the fraction as cut.
                        fractionCut = (0 != (fraction % divisor));
                        fraction /= divisor;
                    }
                    else
                    {
                        // Going up only appends zeros: 123 at precision 3 becomes 123000 at
                        // precision 6. The largest product, below 2^32 x 10^9, still fits in 64
                        // bits.
                        fraction *= ConvHelpers::PowerOfTen(in_targetPrecision - in_sourcePrecision);
                    }
                    // Catches a source fraction of a whole second or more, such as 1500 at
                    // precision 3, where the limit is 1000. It also guarantees that the cast to 32
                    // bits below loses nothing, since the limit is at most 10^9.
                    if (fraction >= ConvHelpers::PowerOfTen(in_targetPrecision))
                    {
                        PostIntervalFieldOverflow(io_listener, CONV_OVERFLOW_INVALID);
                        return;
                    }
                    target.m_fraction = static_cast<uint32_t>(fraction);
                }
                if (nullptr != io_target)
                {
                    WriteCIntervalStruct(target, in_targetType, io_target);
                }
                // Both kinds of loss share one warning: fields dropped by the move and digits cut
                // from the fraction.
                if (outcome.m_lostData || fractionCut)
                {
                    PostFractionalTruncationBySign(io_listener, in_source.m_isNegative);
                }
                // Measured on the target's leading field, after the move, because its unit may
                // differ from the source's. A value of 120 has three digits and exceeds a
                // precision of 2.
                if (in_checkLeading && (DigitCount(target.m_field[targetShape.m_leading]) > in_leadingPrecision))
                {
                    PostIntervalFieldOverflowBySign(io_listener, in_source.m_isNegative);
                }
            }

            // Stores one interval field as an integer of in_bits bits. The sign comes separately
            // from the magnitude, so each side is tested against its own limit before the two are
            // joined.
            void IntervalToOtherTypesConversion::ConvertFieldToInteger(uint32_t in_value, bool in_isNegative,
                                                                       bool in_hasFraction, unsigned int in_bits,
                                                                       bool in_isSigned, int64_t in_capacity,
                                                                       void* io_target, int64_t& io_targetLength,
                                                                       IConversionListener& io_listener)
            {
                io_targetLength = in_capacity;
                const int64_t size = in_bits / 8;
                if (in_capacity < size)
                {
                    PostNumericOutOfRange(io_listener, CONV_OVERFLOW_INVALID);
                    return;
                }
                // Largest magnitude on each side, in 64 bits: 2^(bits-1) - 1 and 2^(bits-1) when signed.
                const uint64_t largest = in_isSigned ? (uint64_t(1) << (in_bits - 1)) - 1
                                                     : ((64 == in_bits) ? ~uint64_t(0) : (uint64_t(1) << in_bits) - 1);
                const uint64_t mostNegative = in_isSigned ? (uint64_t(1) << (in_bits - 1)) : 0;
                if (!in_isNegative && (in_value > largest))
                {
                    PostNumericOutOfRange(io_listener, CONV_OVERFLOW_TOO_LARGE);
                    return;
                }
                // A negative value, zero included, has no unsigned form.
                if (in_isNegative && (!in_isSigned || (in_value > mostNegative)))
                {
                    PostNumericOutOfRange(io_listener, CONV_OVERFLOW_TOO_SMALL);
                    return;
                }
                if (nullptr != io_target)
                {
                    // Two's complement of the value, its low-order bytes.
                    const uint64_t bits =
                        in_isNegative ? (~static_cast<uint64_t>(in_value) + 1u) : static_cast<uint64_t>(in_value);
                    // Copying from the start of bits picks the low-order bytes on a little-endian
                    // host. For -5 in 8 bits the stored byte is 0xFB.
                    std::memcpy(io_target, &bits, static_cast<size_t>(size));
                }
                // The whole part has been stored by now, so a lost fraction is a warning and not a
                // failure.
                if (in_hasFraction)
                {
                    PostFractionalTruncationBySign(io_listener, in_isNegative);
                }
            }

            void IntervalToOtherTypesConversion::ConvertFieldToNumeric(uint32_t in_value, bool in_isNegative,
                                                                       int16_t in_targetPrecision,
                                                                       int16_t in_targetScale,
                                                                       uint64_t in_sourceLeadingPrecision,
                                                                       void* io_target, int64_t& io_targetLength,
                                                                       IConversionListener& io_listener)
            {
                io_targetLength = C_NUMERIC_SIZE;
                // Precision less scale is the number of digits the target allows before the point.
                // Precision 5 with scale 2 leaves three, so 999 passes and 1234 is refused. The
                // subtraction is done in 64 bits and may be negative, which refuses every value.
                if (static_cast<int64_t>(DigitCount(in_value)) >
                    static_cast<int64_t>(in_targetPrecision) - in_targetScale)
                {
                    PostNumericOutOfRangeBySign(io_listener, in_isNegative);
                    return;
                }
                if (nullptr == io_target)
                {
                    return;
                }
                SQL_NUMERIC_STRUCT numeric;
                // The field fills only the first 4 of the 16 value bytes, so the rest must be zero
                // for the number to read correctly.
                std::memset(&numeric, 0, sizeof(numeric));
                numeric.precision = static_cast<SQLCHAR>(in_sourceLeadingPrecision & 0xFF);
                numeric.scale = 0;
                // ODBC uses 1 for a positive numeric and 0 for a negative one. The value bytes
                // hold the magnitude, low-order byte first.
                numeric.sign = in_isNegative ? 0 : 1;
                std::memcpy(numeric.val, &in_value, sizeof(in_value));
                std::memcpy(io_target, &numeric, sizeof(numeric));
            }

            void IntervalToOtherTypesConversion::ConvertSecondsToNumeric(const TDWSecondInterval* in_source,
                                                                         void* io_target, int64_t& io_targetLength,
                                                                         const int16_t& in_sourcePrecision,
                                                                         const int16_t& in_targetPrecision,
                                                                         const int16_t& in_targetScale,
                                                                         IConversionListener& io_listener)
            {
                const bool isNegative = in_source->m_isNegative;
                // Only the whole seconds are counted against the digits before the point; the
                // fraction is left to the conversion at the end.
                if (static_cast<int64_t>(DigitCount(in_source->m_second)) >
                    static_cast<int64_t>(in_targetPrecision) - in_targetScale)
                {
                    PostNumericOutOfRangeBySign(io_listener, isNegative);
                    return;
                }
                // The column's fraction precision: its fraction counts units of 10^-p seconds.
                const int16_t p = (in_sourcePrecision < 0) ? 0 : ((9 < in_sourcePrecision) ? 9 : in_sourcePrecision);
                const uint64_t unit = ConvHelpers::PowerOfTen(p);
                // A fraction of a full unit or more would carry into the seconds when the two are
                // added below. At precision 3 the unit is 1000, so 999 is the largest accepted.
                if (in_source->m_fraction >= unit)
                {
                    PostIntervalFieldOverflow(io_listener, CONV_OVERFLOW_INVALID);
                    return;
                }
                // second.fraction exactly (below 2^32 x 10^9, so 64 bits hold it), then brought to
                // the target's scale and precision by the exact numeric: any scale, 16 value bytes.
                const TDWExactNumericType value(static_cast<uint64_t>(in_source->m_second) * unit +
                                                    in_source->m_fraction,
                                                p, static_cast<int16_t>(isNegative ? -1 : 1));
                io_targetLength = C_NUMERIC_SIZE;
                // Posts its own overflow or truncation and sets no length, which is why the length
                // is assigned first.
                NumericTypesConversion::ConvertToExactNumeric(value, io_target, in_targetPrecision, in_targetScale,
                                                              io_listener);
            }
        }
    }
}
