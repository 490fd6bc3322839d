#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOSQL_SQLTOSQLTABLE_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOSQL_SQLTOSQLTABLE_H

// The SQL-to-SQL table as data. Each source group's unit computes, at compile time, one row of 40
// cells (targets CHAR to GUID) per source type from the rules of its group, and copies the set
// cells into the factory's table. The rows are spread over units by source group so that no unit
// instantiates all converter classes.

#include "SqlToSqlCommon.h"

#include "Support/TypedDataWrapper/ISqlToSqlConverter.h"
#include "Support/TypedDataWrapper/TDWExactNumericType.h"
#include "Support/TypedDataWrapper/TDWType.h"

#include <cstddef>
#include <utility>

namespace Kadro
{
    namespace Support
    {
        void FillSqlToSqlCharacterRows(SqlToSqlConverterTable& io_table);
        void FillSqlToSqlExactAndApproxRows(SqlToSqlConverterTable& io_table);
        void FillSqlToSqlIntegerRows(SqlToSqlConverterTable& io_table);
        void FillSqlToSqlIntervalRows(SqlToSqlConverterTable& io_table);
        void FillSqlToSqlOtherRows(SqlToSqlConverterTable& io_table);

        /// The SQL types have converters among themselves only: CHAR (39) to GUID (78).
        const int SQLTOSQL_FIRST_TYPE = TDW_SQL_CHAR;
        const int SQLTOSQL_TYPE_COUNT = TDW_SQL_GUID - TDW_SQL_CHAR + 1;

        // The groups of types the rules speak of.
        constexpr bool SqlToSqlIsNarrowChar(TDWType in_type)
        {
            return (TDW_SQL_CHAR <= in_type) && (in_type <= TDW_SQL_LONGVARCHAR);
        }
        constexpr bool SqlToSqlIsWideChar(TDWType in_type)
        {
            return (TDW_SQL_WCHAR <= in_type) && (in_type <= TDW_SQL_WLONGVARCHAR);
        }
        constexpr bool SqlToSqlIsBinary(TDWType in_type)
        {
            return (TDW_SQL_BINARY <= in_type) && (in_type <= TDW_SQL_LONGVARBINARY);
        }
        constexpr bool SqlToSqlIsExact(TDWType in_type)
        {
            return (TDW_SQL_NUMERIC == in_type) || (TDW_SQL_DECIMAL == in_type);
        }
        constexpr bool SqlToSqlIsInteger(TDWType in_type)
        {
            return (TDW_SQL_STINYINT <= in_type) && (in_type <= TDW_SQL_UBIGINT);
        }
        constexpr bool SqlToSqlIsApprox(TDWType in_type)
        {
            return (TDW_SQL_REAL <= in_type) && (in_type <= TDW_SQL_DOUBLE);
        }
        constexpr bool SqlToSqlIsSingleField(TDWType in_type)
        {
            return (TDW_SQL_INTERVAL_DAY == in_type) || (TDW_SQL_INTERVAL_HOUR == in_type) ||
                   (TDW_SQL_INTERVAL_MINUTE == in_type) || (TDW_SQL_INTERVAL_MONTH == in_type) ||
                   (TDW_SQL_INTERVAL_YEAR == in_type);
        }
        constexpr bool SqlToSqlIsYearMonth(TDWType in_type)
        {
            return (TDW_SQL_INTERVAL_MONTH == in_type) || (TDW_SQL_INTERVAL_YEAR == in_type) ||
                   (TDW_SQL_INTERVAL_YEAR_TO_MONTH == in_type);
        }
        constexpr bool SqlToSqlIsInterval(TDWType in_type)
        {
            return (TDW_SQL_INTERVAL_DAY <= in_type) && (in_type <= TDW_SQL_INTERVAL_YEAR_TO_MONTH);
        }
        constexpr bool SqlToSqlIsDayTime(TDWType in_type)
        {
            return SqlToSqlIsInterval(in_type) && !SqlToSqlIsYearMonth(in_type);
        }
        constexpr bool SqlToSqlIsMultiField(TDWType in_type)
        {
            return SqlToSqlIsInterval(in_type) && !SqlToSqlIsSingleField(in_type) &&
                   (TDW_SQL_INTERVAL_SECOND != in_type);
        }

        /// The value representation of a number type (the template argument that names it).
        template <TDWType T>
        struct SqlToSqlRep
        {
            typedef void type;
        };
#define SQLTOSQL_REP(kind, value)                                                                                      \
    template <>                                                                                                        \
    struct SqlToSqlRep<kind>                                                                                           \
    {                                                                                                                  \
        typedef value type;                                                                                            \
    }
        SQLTOSQL_REP(TDW_SQL_NUMERIC, TDWExactNumericType);
        SQLTOSQL_REP(TDW_SQL_DECIMAL, TDWExactNumericType);
        SQLTOSQL_REP(TDW_SQL_STINYINT, signed char);
        SQLTOSQL_REP(TDW_SQL_UTINYINT, unsigned char);
        SQLTOSQL_REP(TDW_SQL_SSMALLINT, short);
        SQLTOSQL_REP(TDW_SQL_USMALLINT, unsigned short);
        SQLTOSQL_REP(TDW_SQL_SINTEGER, int);
        SQLTOSQL_REP(TDW_SQL_UINTEGER, unsigned int);
        SQLTOSQL_REP(TDW_SQL_SBIGINT, long long);
        SQLTOSQL_REP(TDW_SQL_UBIGINT, unsigned long long);
        SQLTOSQL_REP(TDW_SQL_REAL, float);
        SQLTOSQL_REP(TDW_SQL_FLOAT, double);
        SQLTOSQL_REP(TDW_SQL_DOUBLE, double);
#undef SQLTOSQL_REP

        template <TDWType T>
        using SqlToSqlRepOf = typename SqlToSqlRep<T>::type;

        /// One row of cells, targets CHAR to GUID in order.
        struct SqlToSqlRow
        {
            TDWType m_source;
            SqlToSqlBuilderFunc m_cells[SQLTOSQL_TYPE_COUNT];
        };

        /// The row of source S from a group's rule Rule<S, T>::Get().
        template <template <TDWType, TDWType> class Rule, TDWType S, int... Offsets>
        constexpr SqlToSqlRow SqlToSqlMakeRow(std::integer_sequence<int, Offsets...>)
        {
            return SqlToSqlRow{S, {Rule<S, static_cast<TDWType>(SQLTOSQL_FIRST_TYPE + Offsets)>::Get()...}};
        }

        template <template <TDWType, TDWType> class Rule, TDWType S>
        constexpr SqlToSqlRow SqlToSqlMakeRow()
        {
            return SqlToSqlMakeRow<Rule, S>(std::make_integer_sequence<int, SQLTOSQL_TYPE_COUNT>());
        }

        /// Copies the set cells of rows into the table; other cells are left alone.
        template <size_t N>
        void SqlToSqlCopyRows(const SqlToSqlRow (&in_rows)[N], SqlToSqlConverterTable& io_table)
        {
            for (const SqlToSqlRow& row : in_rows)
            {
                for (int offset = 0; offset < SQLTOSQL_TYPE_COUNT; ++offset)
                {
                    if (nullptr != row.m_cells[offset])
                    {
                        io_table[row.m_source][SQLTOSQL_FIRST_TYPE + offset] = row.m_cells[offset];
                    }
                }
            }
        }

        /// The builder of a converter class, as a table cell.
        template <class Cvt>
        constexpr SqlToSqlBuilderFunc SqlToSqlCellOf()
        {
            return &SqlToSqlBuilder<Cvt>;
        }
    }
}

#endif
