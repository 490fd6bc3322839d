// SQLSTATE knowledge of the ODBC layer: ODBC 3.x to 2.x pairs, origins and ODBC-specific states.

#include "Diagnostics/StateUtilities.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>

using namespace Kadro::ODBC;
using Kadro::Support::DiagState;
using Kadro::Support::SQLState;

namespace
{
    // The pairs as the ODBC 2.x column lists them: "2x: 3x 3x ...". States that map to
    // themselves are listed on their own line.
    char const* const PAIRS_BY_ODBC2X[] = {
        "=: 01000 01002 01004 01006 01S00 01S01 01S02 01S03 01S04 01S05 07001 07006 08001 08002 08003 08004 "
        "08007 08S01 21000 21S01 21S02 22001 22003 22005 22008 22012 22026 23000 24000 25000 28000 34000 37000 "
        "3C000 40001 70100 S1002 S1094 S1108 S1T00 IM007 IM008 IM009",
        "01000: 01001 01003 01007 01S06 01S07 01S08 01S09",
        "22005: 22018",
        "24000: 07005",
        "37000: 42000",
        "S0001: 42S01",
        "S0002: 42S02",
        "S0011: 42S11",
        "S0012: 42S12",
        "S0021: 42S21",
        "S0022: 42S22",
        ("S1000: 07002 07S01 22002 22007 22015 22019 22025 25S01 25S02 25S03 3D000 3F000 40003 44000 HY000 HY007 "
         "HY013 HY014 HY016 HY017 HY018 HY019 HY020 HY021 HY024"),
        "S1002: 07009",
        "S1001: HY001",
        "S1003: HY003",
        "S1004: HY004",
        "S1008: HY008",
        "S1009: HY009",
        "S1010: HY010",
        "S1011: HY011",
        "S1012: HY012",
        "S1015: HY015",
        "S1090: HY090",
        "S1091: HY091",
        "S1092: HY092",
        "S1093: HY093",
        "S1095: HY095",
        "S1096: HY096",
        "S1097: HY097",
        "S1098: HY098",
        "S1099: HY099",
        "S1100: HY100",
        "S1101: HY101",
        "S1103: HY103",
        "S1104: HY104",
        "S1105: HY105",
        "S1106: HY106",
        "S1107: HY107",
        "S1109: HY109",
        "S1110: HY110",
        "S1111: HY111",
        "S1C00: HYC00",
        "S1T00: HYT00",
        "S1T01: HYT01"};

    // Inverts the table so that it is keyed by the ODBC 3.x state. The first word of a line, less
    // its last character, is the 2.x state, and each further word is a 3.x state that maps to it.
    // The line "22005: 22018" gives pairs["22018"] = "22005", while the target "=" stands for the
    // state itself, so "01000" gives pairs["01000"] = "01000".
    std::map<std::string, std::string> ExpectedPairs()
    {
        std::map<std::string, std::string> pairs;
        for (char const* line : PAIRS_BY_ODBC2X)
        {
            std::istringstream in(line);
            std::string target;
            in >> target;
            target.pop_back(); // the colon
            std::string state;
            while (in >> state)
            {
                // emplace keeps the first entry and returns false for a state that is already
                // there, so a state listed under two targets is reported by name instead of being
                // dropped silently. The expectation is not fatal, and the rest of the table is
                // still read.
                EXPECT_TRUE(pairs.emplace(state, ("=" == target) ? state : target).second) << state;
            }
        }
        return pairs;
    }

    // Converts by text on both sides. Copying the result into a std::string makes the callers
    // compare characters, not pointers.
    std::string To2x(std::string const& in_state)
    {
        return StateUtilities::ConvertODBC3xTo2xState(SQLState(in_state.c_str())).c_str();
    }

    // Finds the enumerator for a SQLSTATE by comparing the text of each state from FIRST_WARNING
    // to LAST_ERROR, both included. The first match wins. An unknown text records a failure
    // without stopping the test and yields DIAG_INVALID.
    DiagState StateOf(char const* in_sqlState)
    {
        for (int state = Kadro::Support::FIRST_WARNING; state <= Kadro::Support::LAST_ERROR; ++state)
        {
            if (std::string(in_sqlState) == SQLState(static_cast<DiagState>(state)).c_str())
            {
                return static_cast<DiagState>(state);
            }
        }
        ADD_FAILURE() << in_sqlState << " is not a diagnostic state";
        return Kadro::Support::DIAG_INVALID;
    }
}

TEST(StateUtilities, EveryPairConvertsToItsODBC2xState)
{
    std::map<std::string, std::string> const pairs = ExpectedPairs();
    // Fatal, because a shortened table would let the loop below pass while checking fewer states.
    ASSERT_EQ(116u, pairs.size()); // the table is complete, not a count of tests
    for (auto const& pair : pairs)
    {
        SCOPED_TRACE(pair.first);
        EXPECT_EQ(pair.second, To2x(pair.first));
    }
}

// Goes the other way round, from the enumeration to the table: a diagnostic state that is added
// without a line in the table fails here.
TEST(StateUtilities, EveryDiagnosticStateButOneHasAPair)
{
    std::map<std::string, std::string> const pairs = ExpectedPairs();
    for (int state = Kadro::Support::FIRST_WARNING; state <= Kadro::Support::LAST_ERROR; ++state)
    {
        std::string const sqlState = StateUtilities::GetODBC3xState(static_cast<DiagState>(state)).c_str();
        SCOPED_TRACE(sqlState);
        EXPECT_EQ(sqlState, SQLState::GetSQLStateText(static_cast<DiagState>(state)));
        // Comparing two booleans checks both directions. A state without a pair fails, and so does
        // 40002 if it is given one, since it is expected to use the fallback to S1000 tested
        // below.
        EXPECT_EQ("40002" != sqlState, pairs.count(sqlState) > 0);
    }
}

// Mixes states that have a pair with states that have none. Without a pair, class 01 becomes
// 01000, as 01P01 does, and the other classes shown become S1000. S1001 is such a case too: it
// appears in the table as a 2.x target but not as a state to convert, so it is not passed through
// unchanged.
TEST(StateUtilities, StatesWithoutAPairFallBackByClass)
{
    struct Case
    {
        char const* odbc3x;
        char const* odbc2x;
    };
    Case const cases[] = {
        {"42S02", "S0002"}, {"07009", "S1002"}, {"22018", "22005"}, {"01S07", "01000"}, {"40002", "S1000"},
        {"01S03", "01S03"}, {"01P01", "01000"}, {"57014", "S1000"}, {"S1001", "S1000"}, {"02000", "S1000"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.odbc3x);
        EXPECT_EQ(c.odbc2x, To2x(c.odbc3x));
    }
}

// The whole two-letter class decides, not its first letter: I0000 is still ISO 9075. HYT00 and
// 08S01 have an ISO 9075 class although their subclass comes from ODBC, as the next test shows.
TEST(StateUtilities, ClassOriginIsODBCOnlyForClassIM)
{
    EXPECT_STREQ("ODBC 3.0", StateUtilities::GetClassOrigin(SQLState("IM008")));
    EXPECT_STREQ("ODBC 3.0", StateUtilities::GetClassOrigin(SQLState("IM001")));
    EXPECT_STREQ("ISO 9075", StateUtilities::GetClassOrigin(SQLState("HYT00")));
    EXPECT_STREQ("ISO 9075", StateUtilities::GetClassOrigin(SQLState("I0000")));
    EXPECT_STREQ("ISO 9075", StateUtilities::GetClassOrigin(SQLState("08S01")));
}

TEST(StateUtilities, ODBCSpecificStatesAreExactlyTheListedOnes)
{
    std::set<std::string> const specific = {
        "01S00", "01S01", "01S02", "01S06", "01S07", "07S01", "08S01", "21S01", "21S02", "25S01", "25S02",
        "25S03", "42S01", "42S02", "42S11", "42S12", "42S21", "42S22", "HY095", "HY097", "HY098", "HY099",
        "HY100", "HY101", "HY105", "HY107", "HY109", "HY110", "HY111", "HYT00", "HYT01", "IM007", "IM008"};
    // A misspelt entry would match no state in the loop below and go unnoticed there, so the list
    // itself is checked first.
    for (std::string const& state : specific)
    {
        StateOf(state.c_str()); // each names a diagnostic state
    }
    for (int state = Kadro::Support::FIRST_WARNING; state <= Kadro::Support::LAST_ERROR; ++state)
    {
        DiagState const diagState = static_cast<DiagState>(state);
        std::string const sqlState = SQLState(diagState).c_str();
        SCOPED_TRACE(sqlState);
        bool const expected = specific.count(sqlState) > 0;
        // The flag and the origin text are held to the same set, so the two functions cannot drift
        // apart for a state in the range.
        EXPECT_EQ(expected, StateUtilities::IsStateODBCSpecific(diagState));
        EXPECT_STREQ(expected ? "ODBC 3.0" : "ISO 9075", StateUtilities::GetSubclassOrigin(diagState));
    }
    // Values outside the range must answer false: the invalid state, and the first number after
    // the last error.
    EXPECT_FALSE(StateUtilities::IsStateODBCSpecific(Kadro::Support::DIAG_INVALID));
    EXPECT_FALSE(StateUtilities::IsStateODBCSpecific(static_cast<DiagState>(Kadro::Support::LAST_ERROR + 1)));
}

// Fixed examples that do not depend on the set above. IM009 shows that the class does not settle
// the subclass: its subclass origin is ISO 9075, while IM008 is in the set and counts as ODBC 3.0.
TEST(StateUtilities, SubclassOriginOfListedExamples)
{
    EXPECT_STREQ("ODBC 3.0", StateUtilities::GetSubclassOrigin(StateOf("HYT00")));
    EXPECT_STREQ("ISO 9075", StateUtilities::GetSubclassOrigin(StateOf("HY000")));
    EXPECT_STREQ("ISO 9075", StateUtilities::GetSubclassOrigin(StateOf("IM009")));
    EXPECT_STREQ("ISO 9075", StateUtilities::GetSubclassOrigin(StateOf("01S05")));
}
