#include "Support/TypedDataWrapper/IntervalTextSizes.h"
#include "Support/TypedDataWrapper/TypedDataWrapperConstants.h"

#include <gtest/gtest.h>

#include <string>

using namespace Kadro::Support;

namespace
{
    std::string Narrow(const kadro_wstring& in_text)
    {
        return in_text.GetAsAnsiString(ENC_UTF_8);
    }
}

TEST(TypedDataConstants, Texts)
{
    EXPECT_FALSE(EMPTY_WSTR.IsNull());
    EXPECT_EQ(0, EMPTY_WSTR.GetLength());
    EXPECT_EQ("'", Narrow(SINGLE_QUOTE_WSTR));
    EXPECT_EQ("0x", Narrow(BINARY_LITERAL_PREFIX_WSTR));
    EXPECT_EQ("length", Narrow(CP_LENGTH));
    EXPECT_EQ("max length", Narrow(CP_MAX_LENGTH));
    EXPECT_EQ("precision,scale", Narrow(CP_PREC_SCALE));
    EXPECT_EQ("precision", Narrow(CP_PRECISION));
    EXPECT_EQ("UNKNOWN", Narrow(TN_UNKNOWN));
    EXPECT_EQ("INFINITY", Narrow(POS_INF_WSTR));
    EXPECT_EQ("-INFINITY", NEG_INF_STR);
    EXPECT_EQ("NaN", Narrow(NAN_WSTR));
#define CHECK_TN(name) EXPECT_EQ("SQL_" #name, Narrow(TN_##name));
    KADRO_TDW_ODBC_TYPE_NAMES(CHECK_TN)
#undef CHECK_TN
#define CHECK_LTN(name) EXPECT_EQ(#name, Narrow(LTN_##name));
    KADRO_TDW_LOCAL_TYPE_NAMES(CHECK_LTN)
#undef CHECK_LTN
    EXPECT_EQ("SQL_TYPE_TIMESTAMP", Narrow(TN_TYPE_TIMESTAMP));
    EXPECT_EQ("SINTEGER", Narrow(LTN_SINTEGER));
}

// One row per C interval type, with and without a seconds precision.
TEST(IntervalTextSizes, EveryType)
{
    struct Row
    {
        uint64_t withoutFraction; // lp = 2, fp = 0
        uint64_t withFraction;    // lp = 2, fp = 6
        uint64_t actual0;
        uint64_t actual6;
    } rows[] = {
        {4, 4, ComputeCIntervalToSqlCharSize<TDW_C_INTERVAL_YEAR>(2, 0),
         ComputeCIntervalToSqlCharSize<TDW_C_INTERVAL_YEAR>(2, 6)},
        {4, 4, ComputeCIntervalToSqlCharSize<TDW_C_INTERVAL_MONTH>(2, 0),
         ComputeCIntervalToSqlCharSize<TDW_C_INTERVAL_MONTH>(2, 6)},
        {4, 4, ComputeCIntervalToSqlCharSize<TDW_C_INTERVAL_DAY>(2, 0),
         ComputeCIntervalToSqlCharSize<TDW_C_INTERVAL_DAY>(2, 6)},
        {4, 4, ComputeCIntervalToSqlCharSize<TDW_C_INTERVAL_HOUR>(2, 0),
         ComputeCIntervalToSqlCharSize<TDW_C_INTERVAL_HOUR>(2, 6)},
        {4, 4, ComputeCIntervalToSqlCharSize<TDW_C_INTERVAL_MINUTE>(2, 0),
         ComputeCIntervalToSqlCharSize<TDW_C_INTERVAL_MINUTE>(2, 6)},
        {4, 11, ComputeCIntervalToSqlCharSize<TDW_C_INTERVAL_SECOND>(2, 0),
         ComputeCIntervalToSqlCharSize<TDW_C_INTERVAL_SECOND>(2, 6)},
        {7, 7, ComputeCIntervalToSqlCharSize<TDW_C_INTERVAL_YEAR_TO_MONTH>(2, 0),
         ComputeCIntervalToSqlCharSize<TDW_C_INTERVAL_YEAR_TO_MONTH>(2, 6)},
        {7, 7, ComputeCIntervalToSqlCharSize<TDW_C_INTERVAL_DAY_TO_HOUR>(2, 0),
         ComputeCIntervalToSqlCharSize<TDW_C_INTERVAL_DAY_TO_HOUR>(2, 6)},
        {10, 10, ComputeCIntervalToSqlCharSize<TDW_C_INTERVAL_DAY_TO_MINUTE>(2, 0),
         ComputeCIntervalToSqlCharSize<TDW_C_INTERVAL_DAY_TO_MINUTE>(2, 6)},
        {13, 20, ComputeCIntervalToSqlCharSize<TDW_C_INTERVAL_DAY_TO_SECOND>(2, 0),
         ComputeCIntervalToSqlCharSize<TDW_C_INTERVAL_DAY_TO_SECOND>(2, 6)},
        {7, 7, ComputeCIntervalToSqlCharSize<TDW_C_INTERVAL_HOUR_TO_MINUTE>(2, 0),
         ComputeCIntervalToSqlCharSize<TDW_C_INTERVAL_HOUR_TO_MINUTE>(2, 6)},
        {10, 17, ComputeCIntervalToSqlCharSize<TDW_C_INTERVAL_HOUR_TO_SECOND>(2, 0),
         ComputeCIntervalToSqlCharSize<TDW_C_INTERVAL_HOUR_TO_SECOND>(2, 6)},
        {7, 14, ComputeCIntervalToSqlCharSize<TDW_C_INTERVAL_MINUTE_TO_SECOND>(2, 0),
         ComputeCIntervalToSqlCharSize<TDW_C_INTERVAL_MINUTE_TO_SECOND>(2, 6)},
    };
    for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); ++i)
    {
        EXPECT_EQ(rows[i].withoutFraction, rows[i].actual0) << "row " << i;
        EXPECT_EQ(rows[i].withFraction, rows[i].actual6) << "row " << i;
    }
    EXPECT_EQ(11u, ComputeCIntervalToSqlCharSize<TDW_C_INTERVAL_YEAR>(9, 5));
    // "-12 01:02:03.123456" and its NUL.
    EXPECT_EQ(std::string("-12 01:02:03.123456").size() + 1,
              ComputeCIntervalToSqlCharSize<TDW_C_INTERVAL_DAY_TO_SECOND>(2, 6));
}
