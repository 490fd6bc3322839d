/*
 * Moves interval values between three forms: the C interval structure, the typed TDW interval
 * classes and a neutral IntervalFields with one slot per unit. A value is read into slots by
 * ReadCIntervalStruct or ToIntervalFields, refitted from one interval kind to another by
 * MoveIntervalFields, and written out by WriteCIntervalStruct or FromIntervalFields. Day-time
 * kinds number their slots day 0, hour 1, minute 2, second 3; year-month kinds use year 0, month
 * 1. GetIntervalShape tells which run of slots a kind covers, and each conversion here relies on
 * that numbering.
 */
#include "Support/TypedDataWrapper/Conversion/IntervalEngine.h"

#include "Support/KadroAssert.h"
#include "Support/NumberConverter.h"

#include <cstring>

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            // Byte offsets inside SQL_INTERVAL_STRUCT.
            const size_t IE_TYPE = 0;
            const size_t IE_SIGN = 4;
            // Four 4-byte fields start here, one per slot: day, hour, minute and second sit at 8,
            // 12, 16 and 20, while year and month share the first two places.
            const size_t IE_FIELDS = 8;
            const size_t IE_FRACTION = 24;
            const size_t IE_SIZE = 28;

            uint32_t IeRead32(const unsigned char* in_bytes, size_t in_offset)
            {
                // The copy through memcpy lets the caller's structure sit at any alignment.
                uint32_t value;
                std::memcpy(&value, in_bytes + in_offset, sizeof(value));
                return value;
            }

            /// The SQL_IS_* code of a kind.
            int32_t IeIntervalCode(IntervalType in_type)
            {
                switch (in_type)
                {
                case INTERVAL_YEAR:
                    return 1;
                case INTERVAL_MONTH:
                    return 2;
                case INTERVAL_DAY:
                    return 3;
                case INTERVAL_HOUR:
                    return 4;
                case INTERVAL_MINUTE:
                    return 5;
                case INTERVAL_SECOND:
                    return 6;
                case INTERVAL_YEAR_TO_MONTH:
                    return 7;
                case INTERVAL_DAY_TO_HOUR:
                    return 8;
                case INTERVAL_DAY_TO_MINUTE:
                    return 9;
                case INTERVAL_DAY_TO_SECOND:
                    return 10;
                case INTERVAL_HOUR_TO_MINUTE:
                    return 11;
                case INTERVAL_HOUR_TO_SECOND:
                    return 12;
                case INTERVAL_MINUTE_TO_SECOND:
                    return 13;
                // A kind that is not an interval gets 0, which none of the real kinds use.
                default:
                    return 0;
                }
            }

            /// Slots of a kind written to (or read from) the listed members in order.
            template <typename V, size_t N>
            IntervalFields IeTo(const V& in_value, IntervalType in_type, uint32_t V::*const (&in_members)[N])
            {
                // Works for each TDW interval class because the caller passes pointers to its
                // members, ordered from the coarsest unit to the finest. V and N are deduced from
                // that array. The fraction is not copied here; callers whose kind has seconds add
                // it themselves.
                IntervalFields fields;
                const IntervalShape shape = GetIntervalShape(in_type);
                // The kind must span exactly as many slots as members were listed. HOUR TO SECOND
                // spans slots 1 to 3, so it needs 3 - 1 + 1 = 3 members; a mismatch would read
                // past the array or leave a slot unfilled.
                KD_ASSERT(static_cast<size_t>(shape.m_last - shape.m_leading + 1) == N);
                for (size_t i = 0; i < N; ++i)
                {
                    // Members are counted from the leading slot, not from 0: for MINUTE TO SECOND,
                    // i = 0 lands in slot 2 and i = 1 in slot 3.
                    fields.m_field[shape.m_leading + i] = in_value.*in_members[i];
                }
                fields.m_isNegative = in_value.m_isNegative;
                return fields;
            }

            template <typename V, size_t N>
            void IeFrom(const IntervalFields& in_fields, IntervalType in_type, V& out_value,
                        uint32_t V::*const (&in_members)[N])
            {
                // The mirror of IeTo, with the same rules on member order and count. The fraction
                // is again left to the caller, and slots outside the kind's shape are ignored
                // without notice.
                const IntervalShape shape = GetIntervalShape(in_type);
                KD_ASSERT(static_cast<size_t>(shape.m_last - shape.m_leading + 1) == N);
                for (size_t i = 0; i < N; ++i)
                {
                    out_value.*in_members[i] = in_fields.m_field[shape.m_leading + i];
                }
                out_value.m_isNegative = in_fields.m_isNegative;
            }
        }

        // How many fine units make one coarse unit, found by dividing their sizes in the smallest
        // unit of the family. Day to minute is 86400 / 60 = 1440, and year to month is 12 / 1 =
        // 12. The coarse slot must not come after the fine one, or the integer division would give
        // 0. For year-month only slots 0 and 1 exist.
        uint64_t GetIntervalUnitRatio(bool in_isDayTime, int in_coarse, int in_fine)
        {
            static const uint64_t s_dayTime[4] = {86400, 3600, 60, 1};
            static const uint64_t s_yearMonth[2] = {12, 1};
            KD_ASSERT(in_coarse <= in_fine);
            return in_isDayTime ? s_dayTime[in_coarse] / s_dayTime[in_fine]
                                : s_yearMonth[in_coarse] / s_yearMonth[in_fine];
        }

        // Refits a value to another kind of the same family; day-time and year-month never mix. If
        // the source leads with a coarser unit, its upper fields are summed into the target's
        // leading field; if it leads with a finer one, its leading field is spread over the
        // target's coarser fields; if both lead alike, the field is copied. Finer fields then
        // follow unchanged where the target holds them. For example 1 02:03:04 as HOUR TO MINUTE
        // becomes 26:03, with lost data reported for the 4 seconds.
        IntervalMoveOutcome MoveIntervalFields(const IntervalFields& in_source, IntervalShape in_sourceShape,
                                               IntervalFields& out_target, IntervalShape in_targetShape,
                                               uint64_t in_targetLeadingPrecision)
        {
            KD_ASSERT(in_sourceShape.m_isDayTime == in_targetShape.m_isDayTime);
            const bool dayTime = in_sourceShape.m_isDayTime;
            const int u = in_sourceShape.m_leading;
            const int t = in_targetShape.m_leading;
            const int l = in_targetShape.m_last;
            IntervalMoveOutcome outcome;
            // Starting from a fresh value means target fields that the source cannot supply keep
            // their initial state instead of old contents.
            out_target = IntervalFields();
            out_target.m_isNegative = in_source.m_isNegative;
            int firstOther = u + 1;
            if (u <= t)
            {
                if (u == t)
                {
                    // A shared leading field is copied as it stands. in_targetLeadingPrecision is
                    // consulted only in the summing branch below.
                    out_target.m_field[t] = in_source.m_field[t];
                }
                else
                {
                    // Summed in 64 bits, since one 32-bit day count times 86400 already exceeds 32
                    // bits. The loop also stops at the source's last slot, so a plain DAY of 3
                    // into HOUR adds just 3 * 24 = 72.
                    uint64_t sum = 0;
                    for (int slot = u; slot <= t && slot <= in_sourceShape.m_last; ++slot)
                    {
                        sum += static_cast<uint64_t>(in_source.m_field[slot]) * GetIntervalUnitRatio(dayTime, slot, t);
                    }
                    // The sum must fit both the 32-bit field and the digits allowed for the
                    // leading field: 100 hours fail a precision of 2. On overflow the leading
                    // field is not written, but the finer fields are still moved, so the caller
                    // has to look at the outcome before using the target.
                    if (sum > UINT32_MAX ||
                        NumberConverter::GetNumberOfDigits<unsigned long long>(sum) > in_targetLeadingPrecision)
                    {
                        outcome.m_leadingOverflow = true;
                    }
                    else
                    {
                        out_target.m_field[t] = static_cast<uint32_t>(sum);
                    }
                }
                // Slots up to t are already in the sum, so copying resumes just after it.
                firstOther = t + 1;
            }
            else
            {
                uint64_t value = in_source.m_field[u];
                // Spreading stops at the source's leading slot or the target's last, whichever is
                // coarser. HOUR 50 into DAY TO HOUR gives 50 / 24 = 2 days, and the remainder 2
                // goes to the hour slot with ratio 1.
                const int lastSpread = (u < l) ? u : l;
                for (int slot = t; slot <= lastSpread; ++slot)
                {
                    const uint64_t ratio = GetIntervalUnitRatio(dayTime, slot, u);
                    out_target.m_field[slot] = static_cast<uint32_t>(value / ratio);
                    value %= ratio;
                }
                // The target ends before the source's leading unit, so a remainder has no field to
                // go to. MINUTE 1500 into DAY gives 1 day and loses 60 minutes.
                if (u > l && 0 != value)
                {
                    outcome.m_lostData = true;
                }
            }
            for (int slot = firstOther; slot <= in_sourceShape.m_last; ++slot)
            {
                if (slot < u)
                {
                    continue;
                }
                // A source field the target lacks counts as lost only when it is not zero, so 5:00
                // into HOUR is exact.
                if (in_targetShape.Holds(slot))
                {
                    out_target.m_field[slot] = in_source.m_field[slot];
                }
                else if (0 != in_source.m_field[slot])
                {
                    outcome.m_lostData = true;
                }
            }
            // Only the loss of the fraction is noted. Its value is not carried into out_target,
            // even when both kinds have seconds.
            if (in_sourceShape.HasSeconds() && !in_targetShape.HasSeconds() && 0 != in_source.m_fraction)
            {
                outcome.m_lostData = true;
            }
            return outcome;
        }

        // Reads only the fields that belong to in_type; the type code stored in the structure is
        // not looked at, so in_type must match what the application filled in.
        IntervalFields ReadCIntervalStruct(const void* in_source, IntervalType in_type)
        {
            const unsigned char* bytes = static_cast<const unsigned char*>(in_source);
            IntervalFields fields;
            int16_t sign;
            std::memcpy(&sign, bytes + IE_SIGN, sizeof(sign));
            // Exactly 1 means negative; any other sign value reads as positive.
            fields.m_isNegative = (1 == sign);
            const IntervalShape shape = GetIntervalShape(in_type);
            for (int slot = shape.m_leading; slot <= shape.m_last; ++slot)
            {
                fields.m_field[slot] = IeRead32(bytes, IE_FIELDS + 4 * slot);
            }
            if (shape.HasSeconds())
            {
                fields.m_fraction = IeRead32(bytes, IE_FRACTION);
            }
            return fields;
        }

        // Builds the structure in a local buffer and copies it out in one go, so out_target must
        // have IE_SIZE (28) writable bytes but needs no alignment.
        void WriteCIntervalStruct(const IntervalFields& in_value, IntervalType in_type, void* out_target)
        {
            // Zeroed first so that padding and the fields outside the kind's shape come out as 0
            // rather than stack contents.
            unsigned char bytes[IE_SIZE] = {};
            const int32_t code = IeIntervalCode(in_type);
            const int16_t sign = in_value.m_isNegative ? 1 : 0;
            std::memcpy(bytes + IE_TYPE, &code, sizeof(code));
            std::memcpy(bytes + IE_SIGN, &sign, sizeof(sign));
            const IntervalShape shape = GetIntervalShape(in_type);
            for (int slot = shape.m_leading; slot <= shape.m_last; ++slot)
            {
                std::memcpy(bytes + IE_FIELDS + 4 * slot, &in_value.m_field[slot], 4);
            }
            if (shape.HasSeconds())
            {
                std::memcpy(bytes + IE_FRACTION, &in_value.m_fraction, 4);
            }
            std::memcpy(out_target, bytes, IE_SIZE);
        }

// Declares the member list that IeTo and IeFrom take. It must be a real array, not a pointer, so
// that N can be deduced, and its entries must run from the leading unit to the last. The macro
// brings its own semicolon.
#define KADRO_IE_MEMBERS(V, ...) static uint32_t V::*const s_members[] = {__VA_ARGS__};

        // One class serves all the kinds with a single unit, so in_type alone decides the slot: a
        // value of 5 goes to slot 1 for INTERVAL_HOUR and to slot 2 for INTERVAL_MINUTE.
        IntervalFields ToIntervalFields(const TDWSingleFieldInterval& in_value, IntervalType in_type)
        {
            KADRO_IE_MEMBERS(TDWSingleFieldInterval, &TDWSingleFieldInterval::m_value)
            return IeTo(in_value, in_type, s_members);
        }
        IntervalFields ToIntervalFields(const TDWSecondInterval& in_value, IntervalType in_type)
        {
            KADRO_IE_MEMBERS(TDWSecondInterval, &TDWSecondInterval::m_second)
            IntervalFields fields = IeTo(in_value, in_type, s_members);
            // IeTo fills whole units only, so each kind that ends in seconds adds its fraction
            // afterwards.
            fields.m_fraction = in_value.m_fraction;
            return fields;
        }
        IntervalFields ToIntervalFields(const TDWYearMonthInterval& in_value, IntervalType in_type)
        {
            KADRO_IE_MEMBERS(TDWYearMonthInterval, &TDWYearMonthInterval::m_year, &TDWYearMonthInterval::m_month)
            return IeTo(in_value, in_type, s_members);
        }
        IntervalFields ToIntervalFields(const TDWDayHourInterval& in_value, IntervalType in_type)
        {
            KADRO_IE_MEMBERS(TDWDayHourInterval, &TDWDayHourInterval::m_day, &TDWDayHourInterval::m_hour)
            return IeTo(in_value, in_type, s_members);
        }
        IntervalFields ToIntervalFields(const TDWDayMinuteInterval& in_value, IntervalType in_type)
        {
            KADRO_IE_MEMBERS(TDWDayMinuteInterval, &TDWDayMinuteInterval::m_day, &TDWDayMinuteInterval::m_hour,
                             &TDWDayMinuteInterval::m_minute)
            return IeTo(in_value, in_type, s_members);
        }
        IntervalFields ToIntervalFields(const TDWDaySecondInterval& in_value, IntervalType in_type)
        {
            KADRO_IE_MEMBERS(TDWDaySecondInterval, &TDWDaySecondInterval::m_day, &TDWDaySecondInterval::m_hour,
                             &TDWDaySecondInterval::m_minute, &TDWDaySecondInterval::m_second)
            IntervalFields fields = IeTo(in_value, in_type, s_members);
            fields.m_fraction = in_value.m_fraction;
            return fields;
        }
        IntervalFields ToIntervalFields(const TDWHourMinuteInterval& in_value, IntervalType in_type)
        {
            KADRO_IE_MEMBERS(TDWHourMinuteInterval, &TDWHourMinuteInterval::m_hour, &TDWHourMinuteInterval::m_minute)
            return IeTo(in_value, in_type, s_members);
        }
        IntervalFields ToIntervalFields(const TDWHourSecondInterval& in_value, IntervalType in_type)
        {
            KADRO_IE_MEMBERS(TDWHourSecondInterval, &TDWHourSecondInterval::m_hour, &TDWHourSecondInterval::m_minute,
                             &TDWHourSecondInterval::m_second)
            IntervalFields fields = IeTo(in_value, in_type, s_members);
            fields.m_fraction = in_value.m_fraction;
            return fields;
        }
        IntervalFields ToIntervalFields(const TDWMinuteSecondInterval& in_value, IntervalType in_type)
        {
            KADRO_IE_MEMBERS(TDWMinuteSecondInterval, &TDWMinuteSecondInterval::m_minute,
                             &TDWMinuteSecondInterval::m_second)
            IntervalFields fields = IeTo(in_value, in_type, s_members);
            fields.m_fraction = in_value.m_fraction;
            return fields;
        }

        // The overloads from here on reverse ToIntervalFields with the same member lists, so a
        // change to one list needs the same change in its partner. No range check is made;
        // MoveIntervalFields reports overflow and loss beforehand.
        void FromIntervalFields(const IntervalFields& in_value, IntervalType in_type, TDWSingleFieldInterval& out_value)
        {
            KADRO_IE_MEMBERS(TDWSingleFieldInterval, &TDWSingleFieldInterval::m_value)
            IeFrom(in_value, in_type, out_value, s_members);
        }
        void FromIntervalFields(const IntervalFields& in_value, IntervalType in_type, TDWSecondInterval& out_value)
        {
            KADRO_IE_MEMBERS(TDWSecondInterval, &TDWSecondInterval::m_second)
            IeFrom(in_value, in_type, out_value, s_members);
            // Without this the target would keep whatever fraction it had, as IeFrom does not
            // touch it.
            out_value.m_fraction = in_value.m_fraction;
        }
        void FromIntervalFields(const IntervalFields& in_value, IntervalType in_type, TDWYearMonthInterval& out_value)
        {
            KADRO_IE_MEMBERS(TDWYearMonthInterval, &TDWYearMonthInterval::m_year, &TDWYearMonthInterval::m_month)
            IeFrom(in_value, in_type, out_value, s_members);
        }
        void FromIntervalFields(const IntervalFields& in_value, IntervalType in_type, TDWDayHourInterval& out_value)
        {
            KADRO_IE_MEMBERS(TDWDayHourInterval, &TDWDayHourInterval::m_day, &TDWDayHourInterval::m_hour)
            IeFrom(in_value, in_type, out_value, s_members);
        }
        void FromIntervalFields(const IntervalFields& in_value, IntervalType in_type, TDWDayMinuteInterval& out_value)
        {
            KADRO_IE_MEMBERS(TDWDayMinuteInterval, &TDWDayMinuteInterval::m_day, &TDWDayMinuteInterval::m_hour,
                             &TDWDayMinuteInterval::m_minute)
            IeFrom(in_value, in_type, out_value, s_members);
        }
        void FromIntervalFields(const IntervalFields& in_value, IntervalType in_type, TDWDaySecondInterval& out_value)
        {
            KADRO_IE_MEMBERS(TDWDaySecondInterval, &TDWDaySecondInterval::m_day, &TDWDaySecondInterval::m_hour,
                             &TDWDaySecondInterval::m_minute, &TDWDaySecondInterval::m_second)
            IeFrom(in_value, in_type, out_value, s_members);
            out_value.m_fraction = in_value.m_fraction;
        }
        void FromIntervalFields(const IntervalFields& in_value, IntervalType in_type, TDWHourMinuteInterval& out_value)
        {
            KADRO_IE_MEMBERS(TDWHourMinuteInterval, &TDWHourMinuteInterval::m_hour, &TDWHourMinuteInterval::m_minute)
            IeFrom(in_value, in_type, out_value, s_members);
        }
        void FromIntervalFields(const IntervalFields& in_value, IntervalType in_type, TDWHourSecondInterval& out_value)
        {
            KADRO_IE_MEMBERS(TDWHourSecondInterval, &TDWHourSecondInterval::m_hour, &TDWHourSecondInterval::m_minute,
                             &TDWHourSecondInterval::m_second)
            IeFrom(in_value, in_type, out_value, s_members);
            out_value.m_fraction = in_value.m_fraction;
        }
        void FromIntervalFields(const IntervalFields& in_value, IntervalType in_type,
                                TDWMinuteSecondInterval& out_value)
        {
            KADRO_IE_MEMBERS(TDWMinuteSecondInterval, &TDWMinuteSecondInterval::m_minute,
                             &TDWMinuteSecondInterval::m_second)
            IeFrom(in_value, in_type, out_value, s_members);
            out_value.m_fraction = in_value.m_fraction;
        }
#undef KADRO_IE_MEMBERS
    }
}
