/*
 * Answers at compile time whether a C type converts to a SQL type and which functor family handles
 * it. Each SQL type becomes one bit of a 64-bit mask, counted from TDW_SQL_CHAR, and the masks are
 * combined into named target sets. The rows join a C type, such a set and a family, and the lookup
 * scans them for the first row with the right source and target bit. GetCToSqlCellBuilder
 * evaluates that lookup in if constexpr, so the masks, the rows and the lookup must all stay
 * constant expressions.
 */
#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_CONVERSIONFUNCTORS_CTOSQLCATALOGUE_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_CONVERSIONFUNCTORS_CTOSQLCATALOGUE_H

// Which (C type, SQL type) pairs convert from an application value into a SQL value, and through
// which functor family: the catalogue of the C-to-SQL builder table, kept as data. A pair that is
// in no row is unsupported.

#include "Support/TypedDataWrapper/TDWType.h"

#include <cstdint>

namespace Kadro
{
    namespace Support
    {
        // Only NONE and IDENT_CHAR change what GetCToSqlCellBuilder returns: a null builder and
        // the text builder. The other families share KdnCToSqlDefaultBuilder, which selects the
        // functor by the type pair rather than by the family.
        enum class CToSqlFamily : uint8_t
        {
            NONE,
            IDENT_CHAR,       ///< text to text: copy or transcode (CToSqlIdentCharCvtBuilder)
            CHAR_PARSE,       ///< text to BIT, integers, REAL, FLOAT, DOUBLE, GUID
            CHAR_EXACT,       ///< text to NUMERIC, DECIMAL
            CHAR_DATETIME,    ///< text to DATE, TIME, TIMESTAMP
            CHAR_INTERVAL,    ///< text to the thirteen intervals
            CHAR_BINARY,      ///< hexadecimal text to binary
            BINARY_TEXT,      ///< bytes to text
            BINARY_BINARY,    ///< bytes to binary
            BINARY_FIXED,     ///< bytes of exactly the SQL value's size
            BIT_SOURCE,       ///< C BIT
            NUMERIC_SOURCE,   ///< SQL_NUMERIC_STRUCT
            INTEGER_SOURCE,   ///< the eleven C integers
            APPROX_SOURCE,    ///< C FLOAT and DOUBLE
            DATETIME_SOURCE,  ///< C date, time, timestamp
            GUID_SOURCE,      ///< C GUID
            INTERVAL_TEXT,    ///< C intervals to text
            INTERVAL_NUMBER,  ///< single-field C intervals to integers and exact numbers
            INTERVAL_INTERVAL ///< C intervals to SQL intervals of the same ladder
        };

        namespace CToSqlTargets
        {
            // Maps a SQL type to its mask bit. The type must lie from 0 to 63 places after
            // TDW_SQL_CHAR, since a shift outside that range is undefined; callers with an
            // arbitrary type check it first, as GetCToSqlFamily does.
            constexpr uint64_t Bit(TDWType in_type)
            {
                return uint64_t(1) << (in_type - TDW_SQL_CHAR);
            }
            // Builds the mask of all enumerator values from in_first to in_last, both included.
            // The result follows the numeric order of TDWType, so reordering or inserting
            // enumerators there silently changes every set built this way.
            constexpr uint64_t Range(TDWType in_first, TDWType in_last)
            {
                // Subtracting the lowest bit from the bit just above the highest sets everything
                // between them. For offsets 2 to 4 this is 32 - 4 = 28, binary 11100. With offset
                // 63 as the last, the shift gives 0 and the unsigned subtraction wraps to the
                // correct mask.
                return (Bit(in_last) << 1) - Bit(in_first);
            }

            constexpr uint64_t NARROW_TEXT = Range(TDW_SQL_CHAR, TDW_SQL_LONGVARCHAR);
            constexpr uint64_t WIDE_TEXT = Range(TDW_SQL_WCHAR, TDW_SQL_WLONGVARCHAR);
            constexpr uint64_t TEXT = NARROW_TEXT | WIDE_TEXT;
            constexpr uint64_t BINARY = Range(TDW_SQL_BINARY, TDW_SQL_LONGVARBINARY);
            constexpr uint64_t EXACT = Bit(TDW_SQL_NUMERIC) | Bit(TDW_SQL_DECIMAL);
            constexpr uint64_t INTEGERS = Range(TDW_SQL_STINYINT, TDW_SQL_UBIGINT);
            constexpr uint64_t APPROX = Range(TDW_SQL_REAL, TDW_SQL_DOUBLE);
            constexpr uint64_t DATETIME = Range(TDW_SQL_TYPE_DATE, TDW_SQL_TYPE_TIMESTAMP);
            constexpr uint64_t INTERVALS = Range(TDW_SQL_INTERVAL_DAY, TDW_SQL_INTERVAL_YEAR_TO_MONTH);
            // Year-month and day-time intervals form separate ladders, and the interval rows never
            // cross from one to the other.
            constexpr uint64_t YEAR_MONTH =
                Bit(TDW_SQL_INTERVAL_MONTH) | Bit(TDW_SQL_INTERVAL_YEAR) | Bit(TDW_SQL_INTERVAL_YEAR_TO_MONTH);
            // Derived by exclusion: an interval type added inside the INTERVALS range lands here
            // unless it is also listed in YEAR_MONTH.
            constexpr uint64_t DAY_TIME = INTERVALS & ~YEAR_MONTH;
            constexpr uint64_t SINGLE_FIELD = Bit(TDW_SQL_INTERVAL_DAY) | Bit(TDW_SQL_INTERVAL_HOUR) |
                                              Bit(TDW_SQL_INTERVAL_MINUTE) | Bit(TDW_SQL_INTERVAL_MONTH) |
                                              Bit(TDW_SQL_INTERVAL_SECOND) | Bit(TDW_SQL_INTERVAL_YEAR);
            // Targets shared by the bit, numeric, integer and floating-point C sources. Among the
            // intervals only the single-field ones are included, as one number cannot fill several
            // fields.
            constexpr uint64_t NUMBERS = TEXT | Bit(TDW_SQL_BIT) | EXACT | INTEGERS | APPROX | SINGLE_FIELD;
            constexpr uint64_t ALL = Range(TDW_SQL_CHAR, TDW_SQL_GUID);
        }

        // One C type may own several rows, one for each group of targets that needs a different
        // family. The rows are brace-initialised by position, so the field order matters.
        struct CToSqlCatalogueRow
        {
            TDWType m_source;
            uint64_t m_targets;
            CToSqlFamily m_family;
        };

        namespace CToSqlCatalogueData
        {
            using namespace CToSqlTargets;
            // NUMERIC and DECIMAL are left out because text reaches them through the CHAR_EXACT
            // row.
            constexpr uint64_t CHAR_PARSE_TARGETS = Bit(TDW_SQL_BIT) | INTEGERS | APPROX | Bit(TDW_SQL_GUID);

// The macros expand to comma-separated rows without a final comma, which the user supplies. The
// set names inside them resolve where ROWS is defined, under the using directive above.
#define KADRO_CTOSQL_TEXT_ROWS(C)                                                                                      \
    {C, TEXT, CToSqlFamily::IDENT_CHAR}, {C, CHAR_PARSE_TARGETS, CToSqlFamily::CHAR_PARSE},                            \
        {C, EXACT, CToSqlFamily::CHAR_EXACT}, {C, DATETIME, CToSqlFamily::CHAR_DATETIME},                              \
        {C, INTERVALS, CToSqlFamily::CHAR_INTERVAL},                                                                   \
    {                                                                                                                  \
        C, BINARY, CToSqlFamily::CHAR_BINARY                                                                           \
    }
// Unlike the multi-field variant, this adds a row for exact numbers and integers, because a single
// field can be read as one number.
#define KADRO_CTOSQL_SINGLE_INTERVAL_ROWS(C, LADDER)                                                                   \
    {C, TEXT, CToSqlFamily::INTERVAL_TEXT}, {C, EXACT | INTEGERS, CToSqlFamily::INTERVAL_NUMBER},                      \
    {                                                                                                                  \
        C, LADDER, CToSqlFamily::INTERVAL_INTERVAL                                                                     \
    }
#define KADRO_CTOSQL_MULTI_INTERVAL_ROWS(C, LADDER)                                                                    \
    {C, TEXT, CToSqlFamily::INTERVAL_TEXT},                                                                            \
    {                                                                                                                  \
        C, LADDER, CToSqlFamily::INTERVAL_INTERVAL                                                                     \
    }

            // The masks of one source should stay disjoint, since an earlier row hides a later one
            // for a shared target. As an example, TDW_C_TYPE_DATE lists the date and timestamp
            // bits but not the time bit, so date to time yields NONE and a null table cell.
            constexpr CToSqlCatalogueRow ROWS[] = {
                KADRO_CTOSQL_TEXT_ROWS(TDW_C_CHAR),
                KADRO_CTOSQL_TEXT_ROWS(TDW_C_WCHAR),
                {TDW_C_BINARY, TEXT, CToSqlFamily::BINARY_TEXT},
                {TDW_C_BINARY, BINARY, CToSqlFamily::BINARY_BINARY},
                {TDW_C_BINARY, Bit(TDW_SQL_BIT) | Range(TDW_SQL_NUMERIC, TDW_SQL_GUID), CToSqlFamily::BINARY_FIXED},
                {TDW_C_BIT, NUMBERS, CToSqlFamily::BIT_SOURCE},
                {TDW_C_NUMERIC, NUMBERS, CToSqlFamily::NUMERIC_SOURCE},
                {TDW_C_STINYINT, NUMBERS, CToSqlFamily::INTEGER_SOURCE},
                {TDW_C_UTINYINT, NUMBERS, CToSqlFamily::INTEGER_SOURCE},
                {TDW_C_TINYINT, NUMBERS, CToSqlFamily::INTEGER_SOURCE},
                {TDW_C_SBIGINT, NUMBERS, CToSqlFamily::INTEGER_SOURCE},
                {TDW_C_UBIGINT, NUMBERS, CToSqlFamily::INTEGER_SOURCE},
                {TDW_C_SSHORT, NUMBERS, CToSqlFamily::INTEGER_SOURCE},
                {TDW_C_USHORT, NUMBERS, CToSqlFamily::INTEGER_SOURCE},
                {TDW_C_SHORT, NUMBERS, CToSqlFamily::INTEGER_SOURCE},
                {TDW_C_SLONG, NUMBERS, CToSqlFamily::INTEGER_SOURCE},
                {TDW_C_ULONG, NUMBERS, CToSqlFamily::INTEGER_SOURCE},
                {TDW_C_LONG, NUMBERS, CToSqlFamily::INTEGER_SOURCE},
                {TDW_C_FLOAT, NUMBERS, CToSqlFamily::APPROX_SOURCE},
                {TDW_C_DOUBLE, NUMBERS, CToSqlFamily::APPROX_SOURCE},
                {TDW_C_TYPE_DATE, TEXT | Bit(TDW_SQL_TYPE_DATE) | Bit(TDW_SQL_TYPE_TIMESTAMP),
                 CToSqlFamily::DATETIME_SOURCE},
                {TDW_C_TYPE_TIME, TEXT | Bit(TDW_SQL_TYPE_TIME) | Bit(TDW_SQL_TYPE_TIMESTAMP),
                 CToSqlFamily::DATETIME_SOURCE},
                {TDW_C_TYPE_TIMESTAMP, TEXT | DATETIME, CToSqlFamily::DATETIME_SOURCE},
                KADRO_CTOSQL_SINGLE_INTERVAL_ROWS(TDW_C_INTERVAL_DAY, DAY_TIME),
                KADRO_CTOSQL_SINGLE_INTERVAL_ROWS(TDW_C_INTERVAL_HOUR, DAY_TIME),
                KADRO_CTOSQL_SINGLE_INTERVAL_ROWS(TDW_C_INTERVAL_MINUTE, DAY_TIME),
                KADRO_CTOSQL_SINGLE_INTERVAL_ROWS(TDW_C_INTERVAL_SECOND, DAY_TIME),
                KADRO_CTOSQL_MULTI_INTERVAL_ROWS(TDW_C_INTERVAL_DAY_TO_HOUR, DAY_TIME),
                KADRO_CTOSQL_MULTI_INTERVAL_ROWS(TDW_C_INTERVAL_DAY_TO_MINUTE, DAY_TIME),
                KADRO_CTOSQL_MULTI_INTERVAL_ROWS(TDW_C_INTERVAL_DAY_TO_SECOND, DAY_TIME),
                KADRO_CTOSQL_MULTI_INTERVAL_ROWS(TDW_C_INTERVAL_HOUR_TO_MINUTE, DAY_TIME),
                KADRO_CTOSQL_MULTI_INTERVAL_ROWS(TDW_C_INTERVAL_HOUR_TO_SECOND, DAY_TIME),
                KADRO_CTOSQL_MULTI_INTERVAL_ROWS(TDW_C_INTERVAL_MINUTE_TO_SECOND, DAY_TIME),
                KADRO_CTOSQL_SINGLE_INTERVAL_ROWS(TDW_C_INTERVAL_MONTH, YEAR_MONTH),
                KADRO_CTOSQL_SINGLE_INTERVAL_ROWS(TDW_C_INTERVAL_YEAR, YEAR_MONTH),
                KADRO_CTOSQL_MULTI_INTERVAL_ROWS(TDW_C_INTERVAL_YEAR_TO_MONTH, YEAR_MONTH),
                {TDW_C_GUID, TEXT | Bit(TDW_SQL_GUID), CToSqlFamily::GUID_SOURCE},
            };
#undef KADRO_CTOSQL_TEXT_ROWS
#undef KADRO_CTOSQL_SINGLE_INTERVAL_ROWS
#undef KADRO_CTOSQL_MULTI_INTERVAL_ROWS
        }

        /// The family of a pair, NONE when it does not convert.
        constexpr CToSqlFamily GetCToSqlFamily(TDWType in_source, TDWType in_target)
        {
            // This must come before Bit is called: a target outside the SQL range, such as a C
            // type, would otherwise shift by an invalid amount. The source needs no such check
            // because it is only compared for equality.
            if (in_target < TDW_SQL_CHAR || in_target > TDW_SQL_GUID)
            {
                return CToSqlFamily::NONE;
            }
            for (const CToSqlCatalogueRow& row : CToSqlCatalogueData::ROWS)
            {
                // Both conditions are needed, as a source match alone may be a row for other
                // targets; the scan then goes on to the next row of that source.
                if (row.m_source == in_source && 0 != (row.m_targets & CToSqlTargets::Bit(in_target)))
                {
                    return row.m_family;
                }
            }
            return CToSqlFamily::NONE;
        }
    }
}

#endif
