/*
 * Lets converters handle interval records of different layouts through one array of units. A
 * specialization per kind names its record type, family and unit range at compile time. Reading
 * picks the overload for that record and fills a zeroed array; writing goes the other way and
 * narrows to 32 bits. The run-time functions offer the same facts and the same writing for a kind
 * held in a variable. The two families share unit numbers, so an index has meaning only together
 * with the family flag.
 */
#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOSQL_INTERVALKINDS_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOSQL_INTERVALKINDS_H

// The thirteen interval kinds seen uniformly: each is a run of units [first, last] of its family
// (day, hour, minute, second; or year, month), with a fraction when it ends in seconds. Values are
// read into and written from an array indexed by unit, so converters work on any pair of kinds
// with one algorithm.

#include "Support/TypedDataWrapper/TDWIntervals.h"
#include "Support/TypedDataWrapper/TDWType.h"

#include <cstddef>
#include <cstdint>

namespace Kadro
{
    namespace Support
    {
        // The values are indexes into m_unit, ordered from coarse to fine within a family. Day and
        // year are both 0, hour and month both 1, so comparing a unit with SQLTOSQL_UNIT_HOUR is
        // meaningful only once the year-month family has been ruled out.
        enum SqlToSqlIntervalUnit : int
        {
            SQLTOSQL_UNIT_DAY = 0,
            SQLTOSQL_UNIT_HOUR = 1,
            SQLTOSQL_UNIT_MINUTE = 2,
            SQLTOSQL_UNIT_SECOND = 3,
            SQLTOSQL_UNIT_YEAR = 0,
            SQLTOSQL_UNIT_MONTH = 1
        };

        /// An interval value by unit; fields a kind lacks are 0. Wide enough for any sum of fields.
        struct SqlToSqlIntervalFields
        {
            // 64 bits leave room to add fields up in the finest unit: even 4294967295 days times
            // 86400 is about 3.7 * 10^14 seconds, far above 32 bits but well within this type.
            uint64_t m_unit[4] = {0, 0, 0, 0};
            // Counts units of 10^-p, where p is the value's seconds precision. The precision is
            // not kept here and has to be passed along separately: 250000 is a quarter second at p
            // = 6 but only 0.00025 at p = 9.
            uint64_t m_fraction = 0;
            // One sign for the whole value; the units and the fraction are magnitudes.
            bool m_isNegative = false;
        };

        /// How many of one unit make one of the next coarser (hours in a day, ...).
        constexpr uint64_t SqlToSqlUnitRatio(bool in_yearMonth, int in_finerUnit)
        {
            // The unit must have a coarser neighbour in its family, so day and year are not meant
            // as arguments. Hours give 24, minutes and seconds 60, and months 12.
            return in_yearMonth ? 12 : ((SQLTOSQL_UNIT_HOUR == in_finerUnit) ? 24 : 60);
        }

        /// How many of in_finer make one in_coarser (in_coarser <= in_finer).
        constexpr uint64_t SqlToSqlUnitFactor(bool in_yearMonth, int in_coarser, int in_finer)
        {
            uint64_t factor = 1;
            // Multiplies the ratios of the units after in_coarser up to in_finer. Day to second
            // takes hour, minute and second: 24 * 60 * 60 = 86400. Equal units skip the loop and
            // give 1.
            for (int unit = in_coarser + 1; unit <= in_finer; ++unit)
            {
                factor *= SqlToSqlUnitRatio(in_yearMonth, unit);
            }
            return factor;
        }

        // Declared without a definition, so using a TDWType that is no interval kind fails at
        // compile time.
        template <TDWType K>
        struct SqlToSqlIntervalKind;

// Defines the compile-time facts of one kind. FIRST and LAST are both inclusive, so a single-field
// kind has them equal. HAS_SECONDS also tests the family, since a unit number alone does not
// identify a unit. The closing semicolon is left to each use of the macro.
#define SQLTOSQL_INTERVAL_KIND(kind, value, yearMonth, firstUnit, lastUnit)                                            \
    template <>                                                                                                        \
    struct SqlToSqlIntervalKind<kind>                                                                                  \
    {                                                                                                                  \
        typedef value Value;                                                                                           \
        static constexpr bool YEAR_MONTH = yearMonth;                                                                  \
        static constexpr int FIRST = firstUnit;                                                                        \
        static constexpr int LAST = lastUnit;                                                                          \
        static constexpr bool HAS_SECONDS = !(yearMonth) && (SQLTOSQL_UNIT_SECOND == (lastUnit));                      \
    }

        // Day, hour, minute, month and year all use TDWSingleFieldInterval. That record does not
        // say which unit it counts; only the kind does, through FIRST.
        SQLTOSQL_INTERVAL_KIND(TDW_SQL_INTERVAL_DAY, TDWSingleFieldInterval, false, SQLTOSQL_UNIT_DAY,
                               SQLTOSQL_UNIT_DAY);
        SQLTOSQL_INTERVAL_KIND(TDW_SQL_INTERVAL_DAY_TO_HOUR, TDWDayHourInterval, false, SQLTOSQL_UNIT_DAY,
                               SQLTOSQL_UNIT_HOUR);
        SQLTOSQL_INTERVAL_KIND(TDW_SQL_INTERVAL_DAY_TO_MINUTE, TDWDayMinuteInterval, false, SQLTOSQL_UNIT_DAY,
                               SQLTOSQL_UNIT_MINUTE);
        // The widest kind: it fills all four units and the fraction.
        SQLTOSQL_INTERVAL_KIND(TDW_SQL_INTERVAL_DAY_TO_SECOND, TDWDaySecondInterval, false, SQLTOSQL_UNIT_DAY,
                               SQLTOSQL_UNIT_SECOND);
        SQLTOSQL_INTERVAL_KIND(TDW_SQL_INTERVAL_HOUR, TDWSingleFieldInterval, false, SQLTOSQL_UNIT_HOUR,
                               SQLTOSQL_UNIT_HOUR);
        SQLTOSQL_INTERVAL_KIND(TDW_SQL_INTERVAL_HOUR_TO_MINUTE, TDWHourMinuteInterval, false, SQLTOSQL_UNIT_HOUR,
                               SQLTOSQL_UNIT_MINUTE);
        SQLTOSQL_INTERVAL_KIND(TDW_SQL_INTERVAL_HOUR_TO_SECOND, TDWHourSecondInterval, false, SQLTOSQL_UNIT_HOUR,
                               SQLTOSQL_UNIT_SECOND);
        SQLTOSQL_INTERVAL_KIND(TDW_SQL_INTERVAL_MINUTE, TDWSingleFieldInterval, false, SQLTOSQL_UNIT_MINUTE,
                               SQLTOSQL_UNIT_MINUTE);
        SQLTOSQL_INTERVAL_KIND(TDW_SQL_INTERVAL_MINUTE_TO_SECOND, TDWMinuteSecondInterval, false, SQLTOSQL_UNIT_MINUTE,
                               SQLTOSQL_UNIT_SECOND);
        // A single unit as well, but with a record of its own because it carries a fraction.
        SQLTOSQL_INTERVAL_KIND(TDW_SQL_INTERVAL_SECOND, TDWSecondInterval, false, SQLTOSQL_UNIT_SECOND,
                               SQLTOSQL_UNIT_SECOND);
        // The year-month family starts here; its unit numbers 0 and 1 now mean year and month.
        SQLTOSQL_INTERVAL_KIND(TDW_SQL_INTERVAL_MONTH, TDWSingleFieldInterval, true, SQLTOSQL_UNIT_MONTH,
                               SQLTOSQL_UNIT_MONTH);
        SQLTOSQL_INTERVAL_KIND(TDW_SQL_INTERVAL_YEAR, TDWSingleFieldInterval, true, SQLTOSQL_UNIT_YEAR,
                               SQLTOSQL_UNIT_YEAR);
        SQLTOSQL_INTERVAL_KIND(TDW_SQL_INTERVAL_YEAR_TO_MONTH, TDWYearMonthInterval, true, SQLTOSQL_UNIT_YEAR,
                               SQLTOSQL_UNIT_MONTH);

#undef SQLTOSQL_INTERVAL_KIND

        // Reading and writing the value records by unit.
        inline void SqlToSqlReadFields(const TDWSingleFieldInterval& in_value, int in_first,
                                       SqlToSqlIntervalFields& out_fields)
        {
            // The caller's in_first decides where the lone value goes: an HOUR record of 100 is
            // stored in m_unit[1]. The other units and the fraction are not touched, so out_fields
            // has to start zeroed.
            out_fields.m_unit[in_first] = in_value.m_value;
            out_fields.m_isNegative = in_value.m_isNegative;
        }
        inline void SqlToSqlWriteFields(const SqlToSqlIntervalFields& in_fields, int in_first,
                                        TDWSingleFieldInterval& out_value)
        {
            // Only the unit at in_first is taken. Amounts in other units or in the fraction do not
            // reach the record, so they must be folded in or dealt with beforehand.
            out_value.m_value = static_cast<uint32_t>(in_fields.m_unit[in_first]);
            out_value.m_isNegative = in_fields.m_isNegative;
        }

// Generates the read and write overloads for a record with named fields. Each body is a
// parenthesized comma expression, which keeps its commas within one macro argument. The sign is
// copied here, so the bodies list only magnitudes. The int parameter is unnamed because these
// records have fixed unit positions; it is there so that they can be called just like the
// single-field overloads.
#define SQLTOSQL_INTERVAL_FIELDS(value, readBody, writeBody)                                                           \
    inline void SqlToSqlReadFields(const value& v, int, SqlToSqlIntervalFields& f)                                     \
    {                                                                                                                  \
        readBody;                                                                                                      \
        f.m_isNegative = v.m_isNegative;                                                                               \
    }                                                                                                                  \
    inline void SqlToSqlWriteFields(const SqlToSqlIntervalFields& f, int, value& v)                                    \
    {                                                                                                                  \
        writeBody;                                                                                                     \
        v.m_isNegative = f.m_isNegative;                                                                               \
    }

        // The literal indexes below are the unit numbers: 0 day or year, 1 hour or month, 2
        // minute, 3 second. The read and write bodies of a record must use the same index for the
        // same field, or a value would change its unit on the way through.
        SQLTOSQL_INTERVAL_FIELDS(TDWSecondInterval, (f.m_unit[3] = v.m_second, f.m_fraction = v.m_fraction),
                                 (v.m_second = static_cast<uint32_t>(f.m_unit[3]),
                                  v.m_fraction = static_cast<uint32_t>(f.m_fraction)))
        SQLTOSQL_INTERVAL_FIELDS(TDWDayHourInterval, (f.m_unit[0] = v.m_day, f.m_unit[1] = v.m_hour),
                                 (v.m_day = static_cast<uint32_t>(f.m_unit[0]),
                                  v.m_hour = static_cast<uint32_t>(f.m_unit[1])))
        SQLTOSQL_INTERVAL_FIELDS(TDWDayMinuteInterval,
                                 (f.m_unit[0] = v.m_day, f.m_unit[1] = v.m_hour, f.m_unit[2] = v.m_minute),
                                 (v.m_day = static_cast<uint32_t>(f.m_unit[0]),
                                  v.m_hour = static_cast<uint32_t>(f.m_unit[1]),
                                  v.m_minute = static_cast<uint32_t>(f.m_unit[2])))
        SQLTOSQL_INTERVAL_FIELDS(TDWDaySecondInterval,
                                 (f.m_unit[0] = v.m_day, f.m_unit[1] = v.m_hour, f.m_unit[2] = v.m_minute,
                                  f.m_unit[3] = v.m_second, f.m_fraction = v.m_fraction),
                                 (v.m_day = static_cast<uint32_t>(f.m_unit[0]),
                                  v.m_hour = static_cast<uint32_t>(f.m_unit[1]),
                                  v.m_minute = static_cast<uint32_t>(f.m_unit[2]),
                                  v.m_second = static_cast<uint32_t>(f.m_unit[3]),
                                  v.m_fraction = static_cast<uint32_t>(f.m_fraction)))
        SQLTOSQL_INTERVAL_FIELDS(TDWHourMinuteInterval, (f.m_unit[1] = v.m_hour, f.m_unit[2] = v.m_minute),
                                 (v.m_hour = static_cast<uint32_t>(f.m_unit[1]),
                                  v.m_minute = static_cast<uint32_t>(f.m_unit[2])))
        SQLTOSQL_INTERVAL_FIELDS(
            TDWHourSecondInterval,
            (f.m_unit[1] = v.m_hour, f.m_unit[2] = v.m_minute, f.m_unit[3] = v.m_second, f.m_fraction = v.m_fraction),
            (v.m_hour = static_cast<uint32_t>(f.m_unit[1]), v.m_minute = static_cast<uint32_t>(f.m_unit[2]),
             v.m_second = static_cast<uint32_t>(f.m_unit[3]), v.m_fraction = static_cast<uint32_t>(f.m_fraction)))
        SQLTOSQL_INTERVAL_FIELDS(TDWMinuteSecondInterval,
                                 (f.m_unit[2] = v.m_minute, f.m_unit[3] = v.m_second, f.m_fraction = v.m_fraction),
                                 (v.m_minute = static_cast<uint32_t>(f.m_unit[2]),
                                  v.m_second = static_cast<uint32_t>(f.m_unit[3]),
                                  v.m_fraction = static_cast<uint32_t>(f.m_fraction)))
        SQLTOSQL_INTERVAL_FIELDS(TDWYearMonthInterval, (f.m_unit[0] = v.m_year, f.m_unit[1] = v.m_month),
                                 (v.m_year = static_cast<uint32_t>(f.m_unit[0]),
                                  v.m_month = static_cast<uint32_t>(f.m_unit[1])))

#undef SQLTOSQL_INTERVAL_FIELDS

        /// The fields of a kind's value record.
        template <TDWType K>
        SqlToSqlIntervalFields SqlToSqlReadInterval(const typename SqlToSqlIntervalKind<K>::Value& in_value)
        {
            SqlToSqlIntervalFields fields;
            // Overload resolution on the record type chooses the reader. The array was zeroed by
            // its member initializers, so units outside the kind stay 0.
            SqlToSqlReadFields(in_value, SqlToSqlIntervalKind<K>::FIRST, fields);
            return fields;
        }

        /// Writes the fields into a kind's value record (each narrowed to 32 bits).
        template <TDWType K>
        void SqlToSqlWriteInterval(const SqlToSqlIntervalFields& in_fields,
                                   typename SqlToSqlIntervalKind<K>::Value& out_value)
        {
            // Starts from a freshly made record, so old buffer content does not survive in a
            // member the field writer leaves alone.
            out_value = typename SqlToSqlIntervalKind<K>::Value();
            // Units outside the kind are ignored without notice. A value has to be regrouped into
            // FIRST to LAST before it comes here.
            SqlToSqlWriteFields(in_fields, SqlToSqlIntervalKind<K>::FIRST, out_value);
        }

        /// The shape of an interval kind known only at run time.
        struct SqlToSqlKindInfo
        {
            bool m_yearMonth;
            // First and last unit, both inclusive, to be read together with m_yearMonth.
            int m_first;
            int m_last;
            bool m_hasSeconds;
            // Bytes taken by the kind's value record, the least a buffer for SqlToSqlStoreInterval
            // must hold.
            size_t m_size;
        };

        template <TDWType K>
        constexpr SqlToSqlKindInfo SqlToSqlKindInfoOf()
        {
            typedef SqlToSqlIntervalKind<K> Kind;
            // The initializers are positional and must follow the member order of
            // SqlToSqlKindInfo; two swapped integers would still compile.
            return SqlToSqlKindInfo{Kind::YEAR_MONTH, Kind::FIRST, Kind::LAST, Kind::HAS_SECONDS,
                                    sizeof(typename Kind::Value)};
        }

        /// The shape of an interval kind (K among the thirteen interval types).
        SqlToSqlKindInfo SqlToSqlKindInfoOf(TDWType in_kind);

        /// Writes the fields into the interval record of kind K at in_buffer; returns whether the
        /// value written is valid for its kind.
        bool SqlToSqlStoreInterval(TDWType in_kind, const SqlToSqlIntervalFields& in_fields, void* in_buffer);
    }
}

#endif
