/*
 * Pins the answers behind SQLGetFunctions in their three shapes: the ODBC 3 bitmap, the ODBC 2
 * array and the query for a single function. The first two tests walk the whole id range against
 * the sets below, so a change in what the driver supports has to be made there as well. Output
 * buffers are prefilled with marker values and made longer than needed, which exposes entries left
 * unwritten and writes past the end.
 */
#include "Connection/ODBCFunctionsHelper.h"

#include "CInterface/ODBCExports.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace HandlesTest
{
    namespace
    {
        using Kadro::ODBC::ODBCFunctionsHelper;

        // The functions the driver reports, by their ODBC ids.
        std::set<uint16_t> const SUPPORTED = {
            1001, 4,    72,   55,   5,  1022, 1550, 1003, 6,    56, 40,   7,  1004, 57, 8,  58,
            9,    41,   71,   1005, 11, 12,   59,   13,   1021, 60, 1006, 16, 1007, 17, 43, 1008,
            1009, 1010, 1011, 1012, 44, 45,   1014, 47,   61,   62, 63,   18, 48,   19, 65, 66,
            67,   49,   20,   1016, 21, 1017, 1018, 1019, 1020, 52, 53,   70, 54};
        // Ids reported in the ODBC 2 array on top of SUPPORTED. 6 and 16 stand in both sets, so
        // this one adds 13 ids.
        std::set<uint16_t> const ODBC2_ONLY = {1, 2, 3, 6, 10, 14, 15, 16, 22, 23, 42, 46, 50, 51, 64};

        bool Exists(std::vector<SQLUSMALLINT> const& in_bitmap, uint16_t in_id)
        {
            // Sixteen ids share a word: the upper bits choose the word, the low four the bit. Id
            // 1001 is bit 9 of word 62.
            return 0 != (in_bitmap[in_id >> 4] & (1 << (in_id & 0xF)));
        }
    }

    TEST(SupportedFunctionsTest, Odbc3BitmapHoldsExactlyTheSupportedIds)
    {
        // The marker has bits set, so a word the function fails to clear shows up as functions
        // that are not supported.
        std::vector<SQLUSMALLINT> bitmap(SQL_API_ODBC3_ALL_FUNCTIONS_SIZE + 8, 0xABCD);
        ODBCFunctionsHelper::GetFunctionsODBC3(bitmap.data());
        for (uint16_t id = 0; id < SQL_API_ODBC3_ALL_FUNCTIONS_SIZE * 16; ++id)
        {
            EXPECT_EQ(SUPPORTED.count(id) == 1, Exists(bitmap, id)) << id;
        }
        for (size_t i = SQL_API_ODBC3_ALL_FUNCTIONS_SIZE; i < bitmap.size(); ++i)
        {
            EXPECT_EQ(0xABCD, bitmap[i]) << "written past the 250 words";
        }
        EXPECT_TRUE(Exists(bitmap, SQL_API_SQLGETENVATTR));
        EXPECT_TRUE(Exists(bitmap, 1550)); // SQLCancelHandle under its own id
        EXPECT_FALSE(Exists(bitmap, SQL_API_SQLSETPOS));
        EXPECT_FALSE(Exists(bitmap, SQL_API_SQLBULKOPERATIONS));
        EXPECT_FALSE(Exists(bitmap, SQL_API_SQLALLOCHANDLESTD));
    }

    TEST(SupportedFunctionsTest, Odbc2ArrayHoldsSupportedAndOdbc2OnlyIdsBelow100)
    {
        // 7 is neither SQL_TRUE nor SQL_FALSE, so an entry left unwritten fails the comparison.
        std::vector<SQLUSMALLINT> functions(100 + 4, 7);
        ODBCFunctionsHelper::GetFunctionsODBC2(functions.data());
        int ones = 0;
        for (uint16_t id = 0; id < 100; ++id)
        {
            bool const expected = (1 == SUPPORTED.count(id)) || (1 == ODBC2_ONLY.count(id));
            EXPECT_EQ(expected ? SQL_TRUE : SQL_FALSE, functions[id]) << id;
            ones += functions[id];
        }
        // 41 ids of SUPPORTED lie below 100, and ODBC2_ONLY adds 13. Summing works as a count
        // because SQL_TRUE is 1.
        EXPECT_EQ(54, ones);
        EXPECT_EQ(7, functions[100]);
    }

    TEST(SupportedFunctionsTest, SingleAnswersDependOnTheVersionOnlyThroughTheMap)
    {
        struct Case
        {
            uint16_t id;
            int32_t version;
            SQLUSMALLINT expected;
        };
        // SQLError is missing from the ODBC 3 bitmap, yet the single query reports it as supported
        // under ODBC 3 too; the two forms need not agree for such ids.
        Case const cases[] = {
            {SQL_API_SQLERROR, SQL_OV_ODBC3, SQL_TRUE},
            {SQL_API_SQLERROR, SQL_OV_ODBC2, SQL_TRUE},
            {SQL_API_SQLTRANSACT, SQL_OV_ODBC3_80, SQL_TRUE},
            {SQL_API_SQLBINDPARAM, SQL_OV_ODBC3, SQL_FALSE},
            {1550, SQL_OV_ODBC3, SQL_TRUE},
            {1022, SQL_OV_ODBC3, SQL_TRUE},
            {SQL_API_SQLSETPOS, SQL_OV_ODBC2, SQL_FALSE},
            {SQL_API_SQLFETCH, SQL_OV_ODBC2, SQL_TRUE},
        };
        for (Case const& c : cases)
        {
            // Starts at a value that is no valid answer, so a call that leaves it untouched fails.
            SQLUSMALLINT supported = 99;
            ODBCFunctionsHelper::FunctionIsSupported(c.id, &supported, c.version);
            EXPECT_EQ(c.expected, supported) << c.id << " under " << c.version;
        }
    }
}
