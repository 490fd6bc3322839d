// Which C types a result column of each SQL type may be bound or read as: the whole matrix,
// written out here, against the process's converter tables.

#include "CInterface/ODBCExports.h"
#include "Support/SupportException.h"
#include "Support/TypedDataWrapper/TypeConversionInfo.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using Kadro::Support::TypeConversionInfo;

namespace
{
    // Signed, unsigned and unqualified codes are distinct values, so each of the three spellings
    // of a width needs its own entry. The matrix adds this group whole or not at all.
    const std::vector<int16_t> INTEGER_C = {SQL_C_STINYINT, SQL_C_UTINYINT, SQL_C_TINYINT, SQL_C_SSHORT,
                                            SQL_C_USHORT,   SQL_C_SHORT,    SQL_C_SLONG,   SQL_C_ULONG,
                                            SQL_C_LONG,     SQL_C_SBIGINT,  SQL_C_UBIGINT};
    const std::vector<int16_t> DAY_TIME_C = {SQL_C_INTERVAL_DAY,
                                             SQL_C_INTERVAL_HOUR,
                                             SQL_C_INTERVAL_MINUTE,
                                             SQL_C_INTERVAL_SECOND,
                                             SQL_C_INTERVAL_DAY_TO_HOUR,
                                             SQL_C_INTERVAL_DAY_TO_MINUTE,
                                             SQL_C_INTERVAL_DAY_TO_SECOND,
                                             SQL_C_INTERVAL_HOUR_TO_MINUTE,
                                             SQL_C_INTERVAL_HOUR_TO_SECOND,
                                             SQL_C_INTERVAL_MINUTE_TO_SECOND};
    const std::vector<int16_t> YEAR_MONTH_C = {SQL_C_INTERVAL_YEAR, SQL_C_INTERVAL_MONTH, SQL_C_INTERVAL_YEAR_TO_MONTH};
    // The first three are the ODBC 2 codes and the last three their ODBC 3 counterparts. They are
    // different numbers, so a row that accepts a date has to name both.
    const std::vector<int16_t> DATETIME_C = {SQL_C_DATE,      SQL_C_TIME,      SQL_C_TIMESTAMP,
                                             SQL_C_TYPE_DATE, SQL_C_TYPE_TIME, SQL_C_TYPE_TIMESTAMP};

    // Call this from a test body, as below: it reads the group vectors, which must already be
    // constructed.
    std::set<int16_t> AllC()
    {
        std::set<int16_t> all = {SQL_C_CHAR,    SQL_C_WCHAR, SQL_C_BINARY, SQL_C_BIT,
                                 SQL_C_NUMERIC, SQL_C_FLOAT, SQL_C_DOUBLE, SQL_C_GUID};
        // Iterates over pointers so that the vectors are not copied into the initializer list.
        for (auto const* group : {&INTEGER_C, &DAY_TIME_C, &YEAR_MONTH_C, &DATETIME_C})
        {
            all.insert(group->begin(), group->end());
        }
        return all;
    }

    // Merges the groups of one row, collapsing duplicates. A nested list such as {SQL_C_NUMERIC}
    // becomes a vector holding that one code, not a vector of that size.
    std::set<int16_t> Union(std::initializer_list<std::vector<int16_t>> in_groups)
    {
        std::set<int16_t> out;
        for (auto const& group : in_groups)
        {
            out.insert(group.begin(), group.end());
        }
        return out;
    }

    // SQL types that share one expected answer. The set is exhaustive: a code of AllC() left out
    // of cTypes is expected to be refused, not skipped.
    struct Row
    {
        std::vector<int16_t> sqlTypes;
        std::set<int16_t> cTypes;
    };
}

TEST(Convertibility, SqlToCMatrix)
{
    const std::set<int16_t> all = AllC();
    // 8 single codes + 11 integer + 10 day-time + 3 year-month + 6 datetime = 38. The set swallows
    // duplicates, so a repeated or dropped code shows up only in this count; the test stops here
    // because the rows below are checked against this set.
    ASSERT_EQ(38u, all.size());
    std::set<int16_t> numeric = all;
    for (int16_t c : DATETIME_C)
    {
        numeric.erase(c);
    }
    numeric.erase(SQL_C_GUID);
    // Starts from the 31 codes left in numeric (38 - 6 - 1) and drops one, so SQL_INTEGER needs a
    // row of its own with 30.
    std::set<int16_t> integer = numeric;
    integer.erase(SQL_C_INTERVAL_MINUTE_TO_SECOND);
    const std::vector<int16_t> text = {SQL_C_CHAR, SQL_C_WCHAR, SQL_C_BINARY};

    // Single-field intervals also accept SQL_C_NUMERIC and the integers, while multi-field ones do
    // not: SQL_INTERVAL_YEAR expects 3 + 1 + 11 + 3 = 18 codes, SQL_INTERVAL_YEAR_TO_MONTH only 3
    // + 3 = 6. An SQL type missing from the rows is not tested.
    const std::vector<Row> rows = {
        {{SQL_CHAR, SQL_VARCHAR, SQL_LONGVARCHAR, SQL_WCHAR, SQL_WVARCHAR, SQL_WLONGVARCHAR}, all},
        {{SQL_BIT, SQL_NUMERIC, SQL_DECIMAL, SQL_TINYINT, SQL_SMALLINT, SQL_BIGINT, SQL_REAL, SQL_FLOAT, SQL_DOUBLE},
         numeric},
        {{SQL_INTEGER}, integer},
        {{SQL_BINARY, SQL_VARBINARY, SQL_LONGVARBINARY}, Union({text})},
        {{SQL_TYPE_DATE, SQL_DATE},
         Union({text, {SQL_C_DATE, SQL_C_TYPE_DATE, SQL_C_TIMESTAMP, SQL_C_TYPE_TIMESTAMP}})},
        {{SQL_TYPE_TIME, SQL_TIME},
         Union({text, {SQL_C_TIME, SQL_C_TYPE_TIME, SQL_C_TIMESTAMP, SQL_C_TYPE_TIMESTAMP}})},
        {{SQL_TYPE_TIMESTAMP, SQL_TIMESTAMP}, Union({text, DATETIME_C})},
        {{SQL_INTERVAL_YEAR, SQL_INTERVAL_MONTH}, Union({text, {SQL_C_NUMERIC}, INTEGER_C, YEAR_MONTH_C})},
        {{SQL_INTERVAL_YEAR_TO_MONTH}, Union({text, YEAR_MONTH_C})},
        {{SQL_INTERVAL_DAY, SQL_INTERVAL_HOUR, SQL_INTERVAL_MINUTE, SQL_INTERVAL_SECOND},
         Union({text, {SQL_C_NUMERIC}, INTEGER_C, DAY_TIME_C})},
        {{SQL_INTERVAL_DAY_TO_HOUR, SQL_INTERVAL_DAY_TO_MINUTE, SQL_INTERVAL_DAY_TO_SECOND, SQL_INTERVAL_HOUR_TO_MINUTE,
          SQL_INTERVAL_HOUR_TO_SECOND, SQL_INTERVAL_MINUTE_TO_SECOND},
         Union({text, DAY_TIME_C})},
        {{SQL_GUID}, Union({text, {SQL_C_GUID}})},
    };

    TypeConversionInfo& info = TypeConversionInfo::s_instance;
    for (Row const& row : rows)
    {
        for (int16_t sqlType : row.sqlTypes)
        {
            // SQL_C_DEFAULT is not in AllC(), so the inner loop would not cover it.
            EXPECT_TRUE(info.CanConvertSqlToC(sqlType, SQL_C_DEFAULT)) << sqlType;
            for (int16_t cType : all)
            {
                // Compares both ways, so a conversion wrongly allowed fails just as one wrongly
                // refused. EXPECT lets a single run list all the mismatching pairs.
                EXPECT_EQ(row.cTypes.count(cType) == 1, info.CanConvertSqlToC(sqlType, cType))
                    << "SQL type " << sqlType << ", C type " << cType;
            }
        }
    }
}

TEST(Convertibility, CodesOutsideTheTables)
{
    TypeConversionInfo& info = TypeConversionInfo::s_instance;
    // Not in the map: not checked; SQL_C_DEFAULT always converts.
    EXPECT_TRUE(info.CanConvertSqlToC(500, SQL_C_LONG));
    EXPECT_TRUE(info.CanConvertSqlToC(-100, SQL_C_DEFAULT));
    // A driver-specific C type is the converter factory's to answer: no by default.
    EXPECT_FALSE(info.CanConvertSqlToC(SQL_VARCHAR, 16384));
    // A code inside the map that names no type.
    EXPECT_THROW(info.CanConvertSqlToC(13, SQL_C_CHAR), Kadro::Support::SupportException);
    // The same gap code as the C type, beside a valid SQL type, shows that both arguments are
    // checked. Unlike 16384 above, it throws instead of answering false.
    EXPECT_THROW(info.CanConvertSqlToC(SQL_VARCHAR, 13), Kadro::Support::SupportException);
}
