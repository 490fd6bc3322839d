/*
 * Checks which C-to-SQL type pairs the converter factory supports and how it answers for the rest.
 * The main test walks the full square of TDWType ids, asks m_factory for the builder of each pair,
 * and compares the answer with one character of the hand-written EXPECTED table before checking
 * the total. The other two tests start from ODBC type ids and go through the fixture's Source and
 * Target helpers: one expects converter creation to throw for pairs the table marks with a dot,
 * the other runs a null value through a whole conversion.
 */
#include "CToSqlTestSupport.h"

#include <map>

using namespace Kadro::Support;

namespace
{
    // The supported C-to-SQL pairs, written out by hand, one row per C type and one column per
    // SQL type from SQL_CHAR (39) to SQL_GUID (78), in this order:
    //   CHAR VARCHAR LONGVARCHAR WCHAR WVARCHAR WLONGVARCHAR | BIT | BINARY VARBINARY LONGVARBINARY |
    //   NUMERIC DECIMAL | STINYINT UTINYINT SSMALLINT USMALLINT SINTEGER UINTEGER SBIGINT UBIGINT |
    //   REAL FLOAT DOUBLE | DATE TIME TIMESTAMP | DAY D-H D-M D-S HOUR H-M H-S MINUTE M-S MONTH
    //   SECOND YEAR Y-M | GUID
    // 'i': the text-to-text builder; 'x': the pair's own builder; '.': unsupported.
    const std::map<TDWType, std::string> EXPECTED = {
        //                        text   b bin nd ints     apx dtm intervals     g
        {TDW_C_CHAR, "iiiiii"
                     "x"
                     "xxx"
                     "xx"
                     "xxxxxxxx"
                     "xxx"
                     "xxx"
                     "xxxxxxxxxxxxx"
                     "x"},
        {TDW_C_WCHAR, "iiiiii"
                      "x"
                      "xxx"
                      "xx"
                      "xxxxxxxx"
                      "xxx"
                      "xxx"
                      "xxxxxxxxxxxxx"
                      "x"},
        {TDW_C_BINARY, "xxxxxx"
                       "x"
                       "xxx"
                       "xx"
                       "xxxxxxxx"
                       "xxx"
                       "xxx"
                       "xxxxxxxxxxxxx"
                       "x"},
        {TDW_C_BIT, "xxxxxx"
                    "x"
                    "..."
                    "xx"
                    "xxxxxxxx"
                    "xxx"
                    "..."
                    "x...x..x.xxx."
                    "."},
        {TDW_C_NUMERIC, "xxxxxx"
                        "x"
                        "..."
                        "xx"
                        "xxxxxxxx"
                        "xxx"
                        "..."
                        "x...x..x.xxx."
                        "."},
        {TDW_C_STINYINT, "xxxxxx"
                         "x"
                         "..."
                         "xx"
                         "xxxxxxxx"
                         "xxx"
                         "..."
                         "x...x..x.xxx."
                         "."},
        {TDW_C_UTINYINT, "xxxxxx"
                         "x"
                         "..."
                         "xx"
                         "xxxxxxxx"
                         "xxx"
                         "..."
                         "x...x..x.xxx."
                         "."},
        {TDW_C_TINYINT, "xxxxxx"
                        "x"
                        "..."
                        "xx"
                        "xxxxxxxx"
                        "xxx"
                        "..."
                        "x...x..x.xxx."
                        "."},
        {TDW_C_SBIGINT, "xxxxxx"
                        "x"
                        "..."
                        "xx"
                        "xxxxxxxx"
                        "xxx"
                        "..."
                        "x...x..x.xxx."
                        "."},
        {TDW_C_UBIGINT, "xxxxxx"
                        "x"
                        "..."
                        "xx"
                        "xxxxxxxx"
                        "xxx"
                        "..."
                        "x...x..x.xxx."
                        "."},
        {TDW_C_SSHORT, "xxxxxx"
                       "x"
                       "..."
                       "xx"
                       "xxxxxxxx"
                       "xxx"
                       "..."
                       "x...x..x.xxx."
                       "."},
        {TDW_C_USHORT, "xxxxxx"
                       "x"
                       "..."
                       "xx"
                       "xxxxxxxx"
                       "xxx"
                       "..."
                       "x...x..x.xxx."
                       "."},
        {TDW_C_SHORT, "xxxxxx"
                      "x"
                      "..."
                      "xx"
                      "xxxxxxxx"
                      "xxx"
                      "..."
                      "x...x..x.xxx."
                      "."},
        {TDW_C_SLONG, "xxxxxx"
                      "x"
                      "..."
                      "xx"
                      "xxxxxxxx"
                      "xxx"
                      "..."
                      "x...x..x.xxx."
                      "."},
        {TDW_C_ULONG, "xxxxxx"
                      "x"
                      "..."
                      "xx"
                      "xxxxxxxx"
                      "xxx"
                      "..."
                      "x...x..x.xxx."
                      "."},
        {TDW_C_LONG, "xxxxxx"
                     "x"
                     "..."
                     "xx"
                     "xxxxxxxx"
                     "xxx"
                     "..."
                     "x...x..x.xxx."
                     "."},
        {TDW_C_FLOAT, "xxxxxx"
                      "x"
                      "..."
                      "xx"
                      "xxxxxxxx"
                      "xxx"
                      "..."
                      "x...x..x.xxx."
                      "."},
        {TDW_C_DOUBLE, "xxxxxx"
                       "x"
                       "..."
                       "xx"
                       "xxxxxxxx"
                       "xxx"
                       "..."
                       "x...x..x.xxx."
                       "."},
        {TDW_C_TYPE_DATE, "xxxxxx"
                          "."
                          "..."
                          ".."
                          "........"
                          "..."
                          "x.x"
                          "............."
                          "."},
        {TDW_C_TYPE_TIME, "xxxxxx"
                          "."
                          "..."
                          ".."
                          "........"
                          "..."
                          ".xx"
                          "............."
                          "."},
        {TDW_C_TYPE_TIMESTAMP, "xxxxxx"
                               "."
                               "..."
                               ".."
                               "........"
                               "..."
                               "xxx"
                               "............."
                               "."},
        {TDW_C_INTERVAL_DAY, "xxxxxx"
                             "."
                             "..."
                             "xx"
                             "xxxxxxxx"
                             "..."
                             "..."
                             "xxxxxxxxx.x.."
                             "."},
        {TDW_C_INTERVAL_DAY_TO_HOUR, "xxxxxx"
                                     "."
                                     "..."
                                     ".."
                                     "........"
                                     "..."
                                     "..."
                                     "xxxxxxxxx.x.."
                                     "."},
        {TDW_C_INTERVAL_DAY_TO_MINUTE, "xxxxxx"
                                       "."
                                       "..."
                                       ".."
                                       "........"
                                       "..."
                                       "..."
                                       "xxxxxxxxx.x.."
                                       "."},
        {TDW_C_INTERVAL_DAY_TO_SECOND, "xxxxxx"
                                       "."
                                       "..."
                                       ".."
                                       "........"
                                       "..."
                                       "..."
                                       "xxxxxxxxx.x.."
                                       "."},
        {TDW_C_INTERVAL_HOUR, "xxxxxx"
                              "."
                              "..."
                              "xx"
                              "xxxxxxxx"
                              "..."
                              "..."
                              "xxxxxxxxx.x.."
                              "."},
        {TDW_C_INTERVAL_HOUR_TO_MINUTE, "xxxxxx"
                                        "."
                                        "..."
                                        ".."
                                        "........"
                                        "..."
                                        "..."
                                        "xxxxxxxxx.x.."
                                        "."},
        {TDW_C_INTERVAL_HOUR_TO_SECOND, "xxxxxx"
                                        "."
                                        "..."
                                        ".."
                                        "........"
                                        "..."
                                        "..."
                                        "xxxxxxxxx.x.."
                                        "."},
        {TDW_C_INTERVAL_MINUTE, "xxxxxx"
                                "."
                                "..."
                                "xx"
                                "xxxxxxxx"
                                "..."
                                "..."
                                "xxxxxxxxx.x.."
                                "."},
        {TDW_C_INTERVAL_MINUTE_TO_SECOND, "xxxxxx"
                                          "."
                                          "..."
                                          ".."
                                          "........"
                                          "..."
                                          "..."
                                          "xxxxxxxxx.x.."
                                          "."},
        {TDW_C_INTERVAL_MONTH, "xxxxxx"
                               "."
                               "..."
                               "xx"
                               "xxxxxxxx"
                               "..."
                               "..."
                               ".........x.xx"
                               "."},
        {TDW_C_INTERVAL_SECOND, "xxxxxx"
                                "."
                                "..."
                                "xx"
                                "xxxxxxxx"
                                "..."
                                "..."
                                "xxxxxxxxx.x.."
                                "."},
        {TDW_C_INTERVAL_YEAR, "xxxxxx"
                              "."
                              "..."
                              "xx"
                              "xxxxxxxx"
                              "..."
                              "..."
                              ".........x.xx"
                              "."},
        {TDW_C_INTERVAL_YEAR_TO_MONTH, "xxxxxx"
                                       "."
                                       "..."
                                       ".."
                                       "........"
                                       "..."
                                       "..."
                                       ".........x.xx"
                                       "."},
        {TDW_C_GUID, "xxxxxx"
                     "."
                     "..."
                     ".."
                     "........"
                     "..."
                     "..."
                     "............."
                     "x"},
    };

    // Adds nothing to the shared fixture, but gives these tests a suite name of their own, since
    // TEST_F takes the suite name from the class. The tests reach m_factory, Source, Target and
    // Run through this inheritance, because those members are protected. The unnamed namespace
    // keeps the class from clashing with one of the same name in another test source.
    class CToSqlTableTest : public CToSqlTest::Fixture
    {
    };
}

// Compares in both directions: a pair marked in EXPECTED must have a builder, and an unmarked pair
// must have none. When a conversion is added or removed, both the row in EXPECTED and the total at
// the end have to change, or this test fails.
TEST_F(CToSqlTableTest, EverySupportedPairHasItsBuilderAndNoOtherCellIsFilled)
{
    // Counts what the factory returns, not what EXPECTED says, so it is a second check beside the
    // cell comparison. By rows, the total comes from 3 full rows of 40 (120), 15 bit and number
    // rows of 26 (390), date, time and timestamp with 8, 8 and 9 (25), 13 interval rows (247) and
    // the GUID row (7), which makes 789.
    int filled = 0;
    // Runs over all ids below TDW_TYPE_COUNT, not just the C types, so the factory is also asked
    // about sources that are SQL types. Those have no row and must give no builder.
    for (int source = 0; source < TDW_TYPE_COUNT; ++source)
    {
        // Looked up once per source, as the row stays the same for the whole inner loop. A source
        // without a row gives end(), which is a valid case here: all its targets are then expected
        // to be unsupported.
        auto row = EXPECTED.find(static_cast<TDWType>(source));
        for (int target = 0; target < TDW_TYPE_COUNT; ++target)
        {
            // The loops make the same few checks for a great many pairs, so a failure message
            // needs the two ids to be of use. The trace lasts until the end of this iteration and
            // is attached to any failure reported inside it.
            SCOPED_TRACE(testing::Message() << "C " << source << " -> SQL " << target);
            // Asks only for the builder function and does not call it, so no source or target
            // value is needed. An unsupported pair must come back as a null pointer here, whereas
            // CreateNewCToSqlConverter is expected to throw for one.
            CToSqlBuilderFunc builder =
                m_factory.GetCToSqlBuilder(static_cast<TDWType>(source), static_cast<TDWType>(target));
            // Starts as unsupported, so a source without a row, or a target outside the SQL range,
            // needs no branch of its own.
            char expected = '.';
            // The end() test must come first, since row is dereferenced inside the block. The
            // range test keeps the index below from going negative or past the last column.
            if (row != EXPECTED.end() && target >= TDW_SQL_CHAR && target <= TDW_SQL_GUID)
            {
                // There are 40 columns because the ids 39 to 78 are both included. This has to be
                // an ASSERT: it leaves the test at once, so a row that is too short is not indexed
                // past its end. A row that is too long is caught too, as its later columns may
                // have shifted.
                ASSERT_EQ(40u, row->second.size());
                // The distance from SQL_CHAR is the column. SQL_CHAR gives 39 - 39 = 0, SQL_BIT
                // gives 45 - 39 = 6, just after the six text columns, and SQL_GUID gives 78 - 39 =
                // 39, the last one. This holds only while the enum values run in the column order
                // listed above EXPECTED.
                expected = row->second[target - TDW_SQL_CHAR];
            }
            // Mismatches use EXPECT, so the walk goes on and one run reports all the cells that
            // differ.
            switch (expected)
            {
            // Occurs in 12 cells: the char and wide char sources, each against the six text
            // targets. They share one builder function, so its exact address can be compared.
            case 'i':
                EXPECT_EQ(&CToSqlIdentCharCvtBuilder, builder);
                break;
            // Pins two things: a builder exists, and it is not the shared text one. Which function
            // it is stays open, so replacing one pair's builder with another does not need a
            // change here.
            case 'x':
                EXPECT_NE(nullptr, builder);
                EXPECT_NE(&CToSqlIdentCharCvtBuilder, builder);
                break;
            // Takes the dot, and also any character other than 'i' or 'x', so a mistyped mark in a
            // row counts as unsupported.
            default:
                EXPECT_EQ(nullptr, builder);
            }
            // Stands after the switch so that a builder found in an unexpected cell is counted as
            // well.
            filled += (nullptr != builder) ? 1 : 0;
        }
    }
    // The factory's table holds 789 pairs; the hand-written rows above must say the same.
    EXPECT_EQ(789, filled);
}

// Covers the step after the lookup: for a pair without a builder, creating a converter must end in
// an ErrorException and not in a null converter.
TEST_F(CToSqlTableTest, UnsupportedPairsAreRefusedByTheFactory)
{
    // Holds ODBC type ids, which is what Source and Target take, and not the TDWType ids that
    // index EXPECTED.
    struct Case
    {
        int16_t cType;
        int16_t sqlType;
    };
    // Each pair is a dot in EXPECTED, taken from a different part of it. Date to time is column 24
    // of the date row, day-to-hour to numeric is column 10, double to day-to-second is column 29
    // and GUID to binary is column 7. If one of these becomes supported, it has to leave this list
    // as well.
    const Case cases[] = {
        {SQL_C_TYPE_DATE, SQL_TYPE_TIME},
        {SQL_C_INTERVAL_DAY_TO_HOUR, SQL_NUMERIC},
        {SQL_C_DOUBLE, SQL_INTERVAL_DAY_TO_SECOND},
        {SQL_C_GUID, SQL_BINARY},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.cType << " -> " << c.sqlType);
        // Called ahead of EXPECT_THROW, so an exception while the source is being built fails the
        // test and is not mistaken for the refusal.
        SqlCData& source = Source(c.cType, "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 28);
        // Convert is not called: the refusal has to come while the converter is being created. An
        // exception of an unrelated type, or none, fails the check.
        EXPECT_THROW(m_factory.CreateNewCToSqlConverter(source, Target(c.sqlType), &m_listener), ErrorException);
    }
}

// Uses a supported pair, signed long to varchar, so that creating the converter succeeds and the
// null handling of the conversion itself is reached.
TEST_F(CToSqlTableTest, NullSourceGivesNullTargetAndNoResult)
{
    // A real value lies behind the null flag, so the checks below show that the flag decides the
    // outcome and not the bytes.
    int32_t value = 5;
    SqlCData& source = SourceOf(SQL_C_SLONG, value);
    // Must follow SourceOf, because Source clears the null flag on each value it builds.
    source.SetNull(true);
    SqlData& target = Target(SQL_VARCHAR, 10);
    // Run gives an empty string when Convert hands back no result object, so a null source must
    // raise neither an error nor a warning state.
    EXPECT_EQ("", Run(source, target));
    EXPECT_TRUE(target.IsNull());
}
