/*
 * Checks the SQL and C type utilities against tables of expected answers. The predicate tests run
 * each predicate over one shared list of codes, so a code that wrongly answers true is caught as
 * well as one that wrongly answers false. The other tests cover names, column sizes, OLE DB type
 * numbers, verbose and interval codes, and the choice of sign by C type. The utilities are mostly
 * plain local objects; the signedness test alone installs the process singletons, because it
 * builds metadata through the factories.
 */
#include "Support/TypedDataWrapper/SqlCDataTypeUtilities.h"
#include "Support/TypedDataWrapper/SqlDataTypeUtilities.h"

#include "Support/TypedDataWrapper/SqlCTypeMetadata.h"
#include "Support/TypedDataWrapper/SqlCTypeMetadataFactory.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"
#include "Support/TypedDataWrapper/SqlTypeMetadataFactory.h"

#include "TypeTestSupport.h"

#include <gtest/gtest.h>

#include <sqlext.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace Kadro::Support;
using TdwTest::Narrow;

namespace
{
    // Every code the ODBC headers name, plus codes that name nothing. Static: built once for
    // all the table walks.
    const std::vector<int16_t>& AllCodes()
    {
        static const std::vector<int16_t> s_codes = []
        {
            std::vector<int16_t> codes;
            // Goes two codes past the named range of -28 to 113 on each side, so the edges are
            // tested too. With 16384 added below, the list has 147 codes.
            for (int code = -30; code <= 115; ++code)
            {
                codes.push_back(static_cast<int16_t>(code));
            }
            codes.push_back(16384);
            return codes;
        }();
        return s_codes;
    }

    struct PredicateRow
    {
        const char* name;
        std::function<bool(int16_t)> predicate;
        // The complete list of codes that give true: for any code in AllCodes() that is not here
        // the predicate must give false.
        std::set<int16_t> trueFor;
    };

    void CheckPredicates(const std::vector<PredicateRow>& in_rows)
    {
        for (const PredicateRow& row : in_rows)
        {
            for (int16_t code : AllCodes())
            {
                // The message names the predicate and the code, because one loop serves all rows
                // and a failure would otherwise not say which one broke.
                EXPECT_EQ(row.trueFor.count(code) > 0, row.predicate(code)) << row.name << "(" << code << ")";
            }
        }
    }
}

TEST(SqlDataTypeUtilities, PredicatesOverEveryCode)
{
    SqlDataTypeUtilities u;
    const std::set<int16_t> intervals = {101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113};
    // SQL_BIT (-7) is absent although it has a column size, and so is 0, the unknown type. The
    // interval codes are added below.
    std::set<int16_t> supported = {1, 12, -1, -8, -9, -10, -2, -3, -4, 2, 3,  6,  7,
                                   8, -6, -5, 4,  5,  10,  11, 92, 93, 9, 91, -11};
    supported.insert(intervals.begin(), intervals.end());
    CheckPredicates({
        {"IsCharacterType", [&](int16_t c) { return u.IsCharacterType(c); }, {1, 12, -1}},
        {"IsWideCharacterType", [&](int16_t c) { return u.IsWideCharacterType(c); }, {-8, -9, -10}},
        {"IsAnyCharacterType", [&](int16_t c) { return u.IsAnyCharacterType(c); }, {1, 12, -1, -8, -9, -10}},
        {"IsBinaryType", [&](int16_t c) { return u.IsBinaryType(c); }, {-2, -3, -4}},
        {"IsCharacterOrBinaryType",
         [&](int16_t c) { return u.IsCharacterOrBinaryType(c); },
         {1, 12, -1, -8, -9, -10, -2, -3, -4}},
        {"IsLOBType", [&](int16_t c) { return u.IsLOBType(c); }, {-1, -4, -10}},
        {"IsExactNumericType", [&](int16_t c) { return u.IsExactNumericType(c); }, {2, 3}},
        {"IsApproximateNumericType", [&](int16_t c) { return u.IsApproximateNumericType(c); }, {6, 7, 8}},
        {"IsIntegerType", [&](int16_t c) { return u.IsIntegerType(c); }, {-6, -5, 4, 5}},
        {"IsNumericType", [&](int16_t c) { return u.IsNumericType(c); }, {2, 3, 6, 7, 8, -6, -5, 4, 5}},
        {"IsTimeType", [&](int16_t c) { return u.IsTimeType(c); }, {10, 11, 92, 93}},
        {"IsDatetimeType", [&](int16_t c) { return u.IsDatetimeType(c); }, {9, 10, 11, 91, 92, 93}},
        {"IsIntervalType", [&](int16_t c) { return u.IsIntervalType(c); }, intervals},
        {"IsGUIDType", [&](int16_t c) { return u.IsGUIDType(c); }, {-11}},
        {"IsSupportedCustomType", [&](int16_t c) { return u.IsSupportedCustomType(c); }, {}},
        {"IsSupportedType", [&](int16_t c) { return u.IsSupportedType(c); }, supported},
    });
    // The base class knows no custom metadata fields, yet asking for the type of one still gives
    // an answer.
    EXPECT_FALSE(u.IsSupportedCustomMetadataField(SQL_INTEGER, 1));
    EXPECT_EQ(ATTR_UINT32, u.GetCustomMetadataFieldType(1));
}

TEST(SqlCDataTypeUtilities, PredicatesOverEveryCode)
{
    SqlCDataTypeUtilities u;
    const std::set<int16_t> intervals = {101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113};
    std::set<int16_t> requiresPrecision;
    // These are the exceptions, and the loop turns them round: any other code requires precision,
    // even one that names nothing. Thus 0, -30 and 16384 must give true, as must SQL_C_NUMERIC
    // (2).
    const std::set<int16_t> noPrecision = {-28, -27, -26, -25, -18, -17, -16, -15, -8, -6, -2, 1, 4, 5, 9, 91, 99};
    for (int16_t code : AllCodes())
    {
        if (0 == noPrecision.count(code))
        {
            requiresPrecision.insert(code);
        }
    }
    CheckPredicates({
        {"IsCharacterOrBinaryType", [&](int16_t c) { return u.IsCharacterOrBinaryType(c); }, {1, -8, -2}},
        {"IsApproximateNumericType", [&](int16_t c) { return u.IsApproximateNumericType(c); }, {7, 8}},
        {"IsExactNumericType", [&](int16_t c) { return u.IsExactNumericType(c); }, {2}},
        {"IsIntegerType",
         [&](int16_t c) { return u.IsIntegerType(c); },
         {-28, -27, -26, -25, -18, -17, -16, -15, -6, 4, 5}},
        {"IsUnsigned", [&](int16_t c) { return u.IsUnsigned(c); }, {-28, -27, -18, -17}},
        {"IsTimeType", [&](int16_t c) { return u.IsTimeType(c); }, {10, 11, 92, 93}},
        // SQL_C_DATE (9) is not a datetime C type, unlike SQL code 9.
        {"IsDatetimeType", [&](int16_t c) { return u.IsDatetimeType(c); }, {91, 92, 10, 11, 93}},
        {"IsIntervalType", [&](int16_t c) { return u.IsIntervalType(c); }, intervals},
        {"IsSupportedCustomType", [&](int16_t c) { return u.IsSupportedCustomType(c); }, {}},
        {"RequiresPrecision", [&](int16_t c) { return u.RequiresPrecision(c); }, requiresPrecision},
    });
    EXPECT_FALSE(u.IsSupportedCustomMetadataField(SQL_C_CHAR, 1));
    EXPECT_EQ(ATTR_UINT32, u.GetCustomMetadataFieldType(1));
}

// A derived class that widens an elementary predicate widens the composed ones with it.
TEST(SqlDataTypeUtilities, ComposedPredicatesCallTheElementaryOnes)
{
    class WideningUtilities : public SqlDataTypeUtilities
    {
    public:
        // Adds -99 and leaves the rest to the base class, so the standard codes keep their
        // answers.
        bool IsCharacterType(int16_t in_sqlType) const override
        {
            return (-99 == in_sqlType) || SqlDataTypeUtilities::IsCharacterType(in_sqlType);
        }
        bool IsSupportedCustomType(int16_t in_sqlType) const override { return 30000 == in_sqlType; }
    } u;
    // -99 is known to the override alone, so these three pass only if the composed predicates make
    // virtual calls to IsCharacterType.
    EXPECT_TRUE(u.IsAnyCharacterType(-99));
    EXPECT_TRUE(u.IsCharacterOrBinaryType(-99));
    EXPECT_TRUE(u.IsSupportedType(-99));
    // 30000 belongs to no category and is accepted through the custom hook.
    EXPECT_TRUE(u.IsSupportedType(30000));
    // Widening other predicates must not let SQL_BIT in.
    EXPECT_FALSE(u.IsSupportedType(SQL_BIT));
}

TEST(SqlDataTypeUtilities, NamesAndTheNameMap)
{
    SqlDataTypeUtilities u;
    // An unknown SQL code gives "UNKNOWN", whereas an unknown TDWType gives "TDW_SQL_NOTYPE", as
    // the checks below show.
    EXPECT_EQ("UNKNOWN", Narrow(u.GetStringForSqlType(0)));
    EXPECT_EQ("SQL_INTERVAL_MINUTE_TO_SECOND", Narrow(u.GetStringForSqlType(113)));
    EXPECT_EQ("SQL_DATE", Narrow(u.GetStringForSqlType(9)));
    EXPECT_EQ("SQL_TINYINT", Narrow(u.GetStringForSqlType(-6)));
    EXPECT_EQ("TDW_SQL_INTERVAL_MINUTE", Narrow(u.GetStringForTDWType(TDW_SQL_INTERVAL_MINUTE)));
    EXPECT_EQ("TDW_SQL_CHAR", Narrow(u.GetStringForTDWType(TDW_SQL_CHAR)));
    EXPECT_EQ("TDW_SQL_GUID", Narrow(u.GetStringForTDWType(TDW_SQL_GUID)));
    EXPECT_EQ("TDW_SQL_CUSTOM", Narrow(u.GetStringForTDWType(TDW_SQL_CUSTOM)));
    EXPECT_EQ("TDW_SQL_NOTYPE", Narrow(u.GetStringForTDWType(TDW_SQL_NOTYPE)));
    // A C type is no SQL type, so this lookup treats it as having none.
    EXPECT_EQ("TDW_SQL_NOTYPE", Narrow(u.GetStringForTDWType(TDW_C_CHAR)));

    // The map holds exactly the names GetStringForSqlType gives, each with its own code.
    size_t named = 0;
    for (int16_t code : AllCodes())
    {
        const kadro_wstring name = u.GetStringForSqlType(code);
        // The returned text is the one sign that a code has no name, and such codes must not be
        // expected in the map.
        if ("UNKNOWN" == Narrow(name))
        {
            continue;
        }
        ++named;
        auto found = u.GetSqlTypeMap().find(name);
        // Has to stop the test, because the next line reads through the iterator. If two codes
        // shared a name, one of them would fail there.
        ASSERT_NE(u.GetSqlTypeMap().end(), found) << Narrow(name);
        EXPECT_EQ(code, found->second) << Narrow(name);
    }
    EXPECT_EQ(39u, named);
    // Each of the 39 names was found above, so equal sizes mean that the map holds no further
    // names.
    EXPECT_EQ(named, u.GetSqlTypeMap().size());
}

TEST(SqlCDataTypeUtilities, NamesOfCTypes)
{
    SqlCDataTypeUtilities u;
    // The last three rows have no name in this lookup and come back as the code in decimal, unlike
    // SQL codes, which come back as "UNKNOWN".
    const struct
    {
        int16_t code;
        const char* name;
    } rows[] = {
        {SQL_C_CHAR, "SQL_C_CHAR"},
        {SQL_C_TINYINT, "SQL_C_TINYINT"},
        {SQL_C_UTINYINT, "SQL_C_UTINYINT"},
        {SQL_C_LONG, "SQL_C_LONG"},
        {SQL_C_DATE, "SQL_C_DATE"},
        {SQL_C_INTERVAL_DAY_TO_SECOND, "SQL_C_INTERVAL_DAY_TO_SECOND"},
        {SQL_C_GUID, "-11"},
        {SQL_C_DEFAULT, "99"},
        {16385, "16385"},
    };
    for (const auto& row : rows)
    {
        EXPECT_EQ(row.name, Narrow(u.GetStringForCType(row.code))) << row.code;
    }
}

TEST(SqlDataTypeUtilities, SizesAndCodes)
{
    SqlDataTypeUtilities u;
    // A size of 0 means the type alone does not fix one, as for VARCHAR and NUMERIC. INTEGER takes
    // 10 digits (2147483647), a date takes 10 characters and a GUID in text form takes 36.
    const struct
    {
        int16_t code;
        uint32_t size;
    } sizes[] = {
        {SQL_INTEGER, 10}, {SQL_DATE, 10},     {SQL_TYPE_DATE, 10},
        {SQL_SMALLINT, 5}, {SQL_REAL, 7},      {SQL_DOUBLE, 15},
        {112, 15},         {101, 2},           {105, 2},
        {106, 9},          {107, 5},           {108, 5},
        {111, 5},          {109, 8},           {110, 18},
        {113, 12},         {SQL_GUID, 36},     {SQL_BIT, 1},
        {SQL_TINYINT, 3},  {SQL_FLOAT, 0},     {SQL_NUMERIC, 0},
        {SQL_VARCHAR, 0},  {SQL_TYPE_TIME, 0},
    };
    for (const auto& row : sizes)
    {
        EXPECT_EQ(row.size, u.GetColumnSizeForSqlType(row.code, false)) << row.code;
    }
    // True means unsigned here. The largest unsigned 64-bit value, 18446744073709551615, has 20
    // digits, and the largest signed one, 9223372036854775807, has 19.
    EXPECT_EQ(20u, u.GetColumnSizeForSqlType(SQL_BIGINT, true));
    EXPECT_EQ(19u, u.GetColumnSizeForSqlType(SQL_BIGINT, false));

    const struct
    {
        int16_t code;
        // This flag means signed, the opposite of the one passed to GetColumnSizeForSqlType above.
        bool isSigned;
        // The sign changes the number for the integer types, so INTEGER gives 3 or 19. The
        // intervals 101 and 105 give 3 like a signed INTEGER, even when the flag is false, while
        // 106 and 113 share the number of VARCHAR. Code 0 gives 0.
        uint16_t dbType;
    } dbTypes[] = {
        {SQL_VARCHAR, true, 129},
        {106, true, 129},
        {113, false, 129},
        {SQL_WCHAR, true, 130},
        {SQL_BINARY, true, 128},
        {SQL_NUMERIC, true, 131},
        {SQL_DECIMAL, true, 14},
        {SQL_INTEGER, true, 3},
        {SQL_INTEGER, false, 19},
        {SQL_SMALLINT, true, 2},
        {SQL_SMALLINT, false, 18},
        {SQL_TINYINT, true, 16},
        {SQL_TINYINT, false, 17},
        {SQL_BIGINT, true, 20},
        {SQL_BIGINT, false, 21},
        {SQL_FLOAT, true, 4},
        {SQL_REAL, true, 4},
        {SQL_DOUBLE, true, 5},
        {SQL_DATE, true, 133},
        {SQL_TYPE_TIME, true, 134},
        {SQL_TIMESTAMP, true, 135},
        {101, true, 3},
        {105, false, 3},
        {SQL_GUID, true, 72},
        {SQL_BIT, true, 11},
        {0, true, 0},
    };
    for (const auto& row : dbTypes)
    {
        EXPECT_EQ(row.dbType, SqlDataTypeUtilities::GetDBTYPEForSQLType(row.code, row.isSigned))
            << row.code << " signed " << row.isSigned;
    }

    // Date and time codes collapse to 9 and intervals to 10, and the second value keeps the
    // difference. For intervals it is the code less 100, so 113 gives 10 and 13. The old codes 9
    // to 11 split like 91 to 93. Other codes come back unchanged with 0, which 100 and 114 check
    // right at the edges of the interval range.
    const struct
    {
        int16_t code;
        int16_t verbose;
        int16_t intervalCode;
    } codes[] = {
        {9, 9, 1},     {10, 9, 2},    {11, 9, 3},   {91, 9, 1},    {92, 9, 2},
        {93, 9, 3},    {101, 10, 1},  {104, 10, 4}, {113, 10, 13}, {SQL_INTEGER, SQL_INTEGER, 0},
        {100, 100, 0}, {114, 114, 0},
    };
    for (const auto& row : codes)
    {
        EXPECT_EQ(row.verbose, SqlDataTypeUtilities::GetVerboseTypeFromConciseType(row.code)) << row.code;
        EXPECT_EQ(row.intervalCode, SqlDataTypeUtilities::GetIntervalCodeFromConciseType(row.code)) << row.code;
    }
}

TEST(SqlCDataTypeUtilities, ChangeSignednessByCType)
{
    // Declared before the factories and metadata, so that it outlives them.
    TdwTest::ScopedTypeSingletons singletons;
    SqlTypeMetadataFactory sqlFactory;
    SqlCTypeMetadataFactory cFactory;
    SqlCDataTypeUtilities u;
    const struct
    {
        int16_t cType;
        int16_t sqlType;
        // In these rows an unsigned C type sets unsigned whatever the SQL type, even VARCHAR. A
        // signed one sets signed only if the SQL type is at least as wide: SQL_C_SLONG changes
        // BIGINT and INTEGER but not SMALLINT. Plain SQL_C_TINYINT counts as signed here, although
        // the code map gives it the unsigned type. DOUBLE and CHAR change nothing.
        bool changes;
        bool isUnsigned; // read only when the signedness changes
    } rows[] = {
        {SQL_C_UTINYINT, SQL_SMALLINT, true, true}, {SQL_C_UBIGINT, SQL_VARCHAR, true, true},
        {SQL_C_ULONG, SQL_INTEGER, true, true},     {SQL_C_USHORT, SQL_TINYINT, true, true},
        {SQL_C_STINYINT, SQL_BIGINT, true, false},  {SQL_C_TINYINT, SQL_INTEGER, true, false},
        {SQL_C_SBIGINT, SQL_BIGINT, true, false},   {SQL_C_SBIGINT, SQL_INTEGER, false, false},
        {SQL_C_SLONG, SQL_BIGINT, true, false},     {SQL_C_SLONG, SQL_INTEGER, true, false},
        {SQL_C_SLONG, SQL_SMALLINT, false, false},  {SQL_C_LONG, SQL_INTEGER, true, false},
        {SQL_C_LONG, SQL_SMALLINT, false, false},   {SQL_C_SSHORT, SQL_TINYINT, false, false},
        {SQL_C_SSHORT, SQL_SMALLINT, true, false},  {SQL_C_SHORT, SQL_TINYINT, false, false},
        {SQL_C_SHORT, SQL_INTEGER, true, false},    {SQL_C_DOUBLE, SQL_INTEGER, false, false},
        {SQL_C_CHAR, SQL_INTEGER, false, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.cType) + " to " + std::to_string(row.sqlType));
        AutoPtr<SqlCTypeMetadata> cMetadata = cFactory.CreateNewSqlCTypeMetadata(row.cType);
        std::unique_ptr<SqlTypeMetadata> sqlMetadata(
            sqlFactory.CreateNewSqlTypeMetadata(row.sqlType, false, TDW_BUFFER_OWNED));
        // Starts as the opposite of the expected answer, so a call that reports a change without
        // writing the flag fails below.
        bool isUnsigned = !row.isUnsigned;
        EXPECT_EQ(row.changes, u.ChangeSignedness(*cMetadata, *sqlMetadata, isUnsigned));
        // When nothing changes, the flag is not checked, so these rows promise nothing about its
        // value.
        if (row.changes)
        {
            EXPECT_EQ(row.isUnsigned, isUnsigned);
        }
    }
}
