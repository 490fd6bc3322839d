#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_CONVERSION_INTERVALENGINE_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_CONVERSION_INTERVALENGINE_H

// The one interval engine: every interval kind is a run of fields on one of two unit ladders
// (YEAR = 12 MONTH; DAY = 24 HOUR, HOUR = 60 MINUTE, MINUTE = 60 SECOND). Moving a value between
// kinds totals the fields at or above the target's leading unit into it (64-bit, checked) or spreads
// a finer leading field over the target's fields, and reports what could not be kept. Shared by the
// C-to-SQL and SQL-to-C interval conversions.

#include "Support/IntervalParserFacade.h"
#include "Support/TypedDataWrapper/TDWIntervals.h"
#include "Support/TypedDataWrapper/TDWType.h"

#include <cstdint>

namespace Kadro
{
    namespace Support
    {
        /// Slots of the ladders: day-time 0 day, 1 hour, 2 minute, 3 second; year-month 0 year, 1 month.
        struct IntervalShape
        {
            bool m_isDayTime;
            int m_leading;
            int m_last;

            constexpr bool HasSeconds() const { return m_isDayTime && 3 == m_last; }
            bool Holds(int in_slot) const { return in_slot >= m_leading && in_slot <= m_last; }
        };

        constexpr IntervalShape GetIntervalShape(IntervalType in_type)
        {
            switch (in_type)
            {
            case INTERVAL_YEAR:
                return IntervalShape{false, 0, 0};
            case INTERVAL_MONTH:
                return IntervalShape{false, 1, 1};
            case INTERVAL_YEAR_TO_MONTH:
                return IntervalShape{false, 0, 1};
            case INTERVAL_DAY:
                return IntervalShape{true, 0, 0};
            case INTERVAL_HOUR:
                return IntervalShape{true, 1, 1};
            case INTERVAL_MINUTE:
                return IntervalShape{true, 2, 2};
            case INTERVAL_SECOND:
                return IntervalShape{true, 3, 3};
            case INTERVAL_DAY_TO_HOUR:
                return IntervalShape{true, 0, 1};
            case INTERVAL_DAY_TO_MINUTE:
                return IntervalShape{true, 0, 2};
            case INTERVAL_DAY_TO_SECOND:
                return IntervalShape{true, 0, 3};
            case INTERVAL_HOUR_TO_MINUTE:
                return IntervalShape{true, 1, 2};
            case INTERVAL_HOUR_TO_SECOND:
                return IntervalShape{true, 1, 3};
            case INTERVAL_MINUTE_TO_SECOND:
                return IntervalShape{true, 2, 3};
            default:
                return IntervalShape{false, 0, -1};
            }
        }

        /// The interval kind of a C or SQL interval TDWType; INTERVAL_TYPE_NONE for other types.
        constexpr IntervalType GetIntervalType(TDWType in_type)
        {
            const int c = static_cast<int>(in_type) - TDW_C_INTERVAL_DAY;
            const int s = static_cast<int>(in_type) - TDW_SQL_INTERVAL_DAY;
            const int index = (c >= 0 && c < 13) ? c : ((s >= 0 && s < 13) ? s : -1);
            // Both numberings list the kinds as DAY, DAY_TO_HOUR, DAY_TO_MINUTE, DAY_TO_SECOND, HOUR,
            // HOUR_TO_MINUTE, HOUR_TO_SECOND, MINUTE, MINUTE_TO_SECOND, MONTH, SECOND, YEAR, YEAR_TO_MONTH.
            constexpr IntervalType kinds[13] = {INTERVAL_DAY,
                                                INTERVAL_DAY_TO_HOUR,
                                                INTERVAL_DAY_TO_MINUTE,
                                                INTERVAL_DAY_TO_SECOND,
                                                INTERVAL_HOUR,
                                                INTERVAL_HOUR_TO_MINUTE,
                                                INTERVAL_HOUR_TO_SECOND,
                                                INTERVAL_MINUTE,
                                                INTERVAL_MINUTE_TO_SECOND,
                                                INTERVAL_MONTH,
                                                INTERVAL_SECOND,
                                                INTERVAL_YEAR,
                                                INTERVAL_YEAR_TO_MONTH};
            return (index < 0) ? INTERVAL_TYPE_NONE : kinds[index];
        }

        /// An interval by ladder slots: absolute field values, the fraction and the sign.
        struct IntervalFields
        {
            uint32_t m_field[4] = {0, 0, 0, 0};
            uint32_t m_fraction = 0;
            bool m_isNegative = false;
        };

        /// How many units of slot in_fine make one unit of slot in_coarse (in_coarse <= in_fine).
        uint64_t GetIntervalUnitRatio(bool in_isDayTime, int in_coarse, int in_fine);

        /// What a move could not keep.
        struct IntervalMoveOutcome
        {
            /// The checked sum into the leading field had more digits than the leading precision or
            /// did not fit 32 bits; the leading field was set to 0.
            bool m_leadingOverflow = false;
            /// A non-zero source field, spread remainder or fraction had no place in the target.
            bool m_lostData = false;
        };

        /// Moves in_source (of in_sourceShape) into out_target (of in_targetShape, same ladder).
        /// The fraction is not converted: out_target gets 0 and the caller converts it.
        IntervalMoveOutcome MoveIntervalFields(const IntervalFields& in_source, IntervalShape in_sourceShape,
                                               IntervalFields& out_target, IntervalShape in_targetShape,
                                               uint64_t in_targetLeadingPrecision);

        /// The fields of an ODBC SQL_INTERVAL_STRUCT of the given kind, read from their fixed places
        /// (the structure's own interval type is not read; the sign is negative exactly when 1).
        IntervalFields ReadCIntervalStruct(const void* in_source, IntervalType in_type);

        /// Writes an ODBC SQL_INTERVAL_STRUCT (28 bytes) of the given kind.
        void WriteCIntervalStruct(const IntervalFields& in_value, IntervalType in_type, void* out_target);

        // The SQL interval values by slots.
        IntervalFields ToIntervalFields(const TDWSingleFieldInterval& in_value, IntervalType in_type);
        IntervalFields ToIntervalFields(const TDWSecondInterval& in_value, IntervalType in_type);
        IntervalFields ToIntervalFields(const TDWYearMonthInterval& in_value, IntervalType in_type);
        IntervalFields ToIntervalFields(const TDWDayHourInterval& in_value, IntervalType in_type);
        IntervalFields ToIntervalFields(const TDWDayMinuteInterval& in_value, IntervalType in_type);
        IntervalFields ToIntervalFields(const TDWDaySecondInterval& in_value, IntervalType in_type);
        IntervalFields ToIntervalFields(const TDWHourMinuteInterval& in_value, IntervalType in_type);
        IntervalFields ToIntervalFields(const TDWHourSecondInterval& in_value, IntervalType in_type);
        IntervalFields ToIntervalFields(const TDWMinuteSecondInterval& in_value, IntervalType in_type);

        void FromIntervalFields(const IntervalFields& in_value, IntervalType in_type,
                                TDWSingleFieldInterval& out_value);
        void FromIntervalFields(const IntervalFields& in_value, IntervalType in_type, TDWSecondInterval& out_value);
        void FromIntervalFields(const IntervalFields& in_value, IntervalType in_type, TDWYearMonthInterval& out_value);
        void FromIntervalFields(const IntervalFields& in_value, IntervalType in_type, TDWDayHourInterval& out_value);
        void FromIntervalFields(const IntervalFields& in_value, IntervalType in_type, TDWDayMinuteInterval& out_value);
        void FromIntervalFields(const IntervalFields& in_value, IntervalType in_type, TDWDaySecondInterval& out_value);
        void FromIntervalFields(const IntervalFields& in_value, IntervalType in_type, TDWHourMinuteInterval& out_value);
        void FromIntervalFields(const IntervalFields& in_value, IntervalType in_type, TDWHourSecondInterval& out_value);
        void FromIntervalFields(const IntervalFields& in_value, IntervalType in_type,
                                TDWMinuteSecondInterval& out_value);

        /// The SQL value type of a SQL interval TDWType.
        template <TDWType S>
        struct SqlIntervalValue;
        template <>
        struct SqlIntervalValue<TDW_SQL_INTERVAL_DAY>
        {
            typedef TDWSingleFieldInterval Type;
        };
        template <>
        struct SqlIntervalValue<TDW_SQL_INTERVAL_HOUR>
        {
            typedef TDWSingleFieldInterval Type;
        };
        template <>
        struct SqlIntervalValue<TDW_SQL_INTERVAL_MINUTE>
        {
            typedef TDWSingleFieldInterval Type;
        };
        template <>
        struct SqlIntervalValue<TDW_SQL_INTERVAL_MONTH>
        {
            typedef TDWSingleFieldInterval Type;
        };
        template <>
        struct SqlIntervalValue<TDW_SQL_INTERVAL_YEAR>
        {
            typedef TDWSingleFieldInterval Type;
        };
        template <>
        struct SqlIntervalValue<TDW_SQL_INTERVAL_SECOND>
        {
            typedef TDWSecondInterval Type;
        };
        template <>
        struct SqlIntervalValue<TDW_SQL_INTERVAL_YEAR_TO_MONTH>
        {
            typedef TDWYearMonthInterval Type;
        };
        template <>
        struct SqlIntervalValue<TDW_SQL_INTERVAL_DAY_TO_HOUR>
        {
            typedef TDWDayHourInterval Type;
        };
        template <>
        struct SqlIntervalValue<TDW_SQL_INTERVAL_DAY_TO_MINUTE>
        {
            typedef TDWDayMinuteInterval Type;
        };
        template <>
        struct SqlIntervalValue<TDW_SQL_INTERVAL_DAY_TO_SECOND>
        {
            typedef TDWDaySecondInterval Type;
        };
        template <>
        struct SqlIntervalValue<TDW_SQL_INTERVAL_HOUR_TO_MINUTE>
        {
            typedef TDWHourMinuteInterval Type;
        };
        template <>
        struct SqlIntervalValue<TDW_SQL_INTERVAL_HOUR_TO_SECOND>
        {
            typedef TDWHourSecondInterval Type;
        };
        template <>
        struct SqlIntervalValue<TDW_SQL_INTERVAL_MINUTE_TO_SECOND>
        {
            typedef TDWMinuteSecondInterval Type;
        };
    }
}

#endif
