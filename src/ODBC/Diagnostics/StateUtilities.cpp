/*
 * Translates diagnostic states into the SQLSTATEs reported under ODBC 3.x and 2.x, and tells which
 * standard defines a state's class and subclass. Two literal lists are merged once into a map from
 * 3.x to 2.x texts, which the conversion searches before it falls back on a default. A separate
 * set of states decides the subclass origin. Both tables are built on first use and do not change
 * afterwards, so calls may come in any order.
 */
#include "Diagnostics/StateUtilities.h"

#include "Diagnostics/DiagStateSet.h"
#include "Support/KadroAssert.h"

#include <cstring>
#include <map>

namespace Kadro
{
    namespace ODBC
    {
        using Support::DiagState;
        using Support::SQLState;

        // A const pointer at namespace scope has internal linkage by default; the extern
        // declarations in the header, seen first through the include, make these four usable from
        // other source files.
        char const* const DEFAULT_WARNING_SQLSTATE = "01000";
        char const* const DEFAULT_ERROR_SQLSTATE = "S1000";
        char const* const ODBC_3_ORIGIN = "ODBC 3.0";
        char const* const ISO_9075_ORIGIN = "ISO 9075";

        namespace
        {
            // ODBC 3.x SQLSTATEs that ODBC 2.x reports unchanged.
            char const* const s_unchangedStates[] = {
                "01000", "01002", "01004", "01006", "01S00", "01S01", "01S02", "01S03", "01S04", "01S05", "07001",
                "07006", "08001", "08002", "08003", "08004", "08007", "08S01", "21000", "21S01", "21S02", "22001",
                "22003", "22005", "22008", "22012", "22026", "23000", "24000", "25000", "28000", "34000", "37000",
                "3C000", "40001", "70100", "S1002", "S1094", "S1108", "S1T00", "IM007", "IM008", "IM009"};

            struct StatePair
            {
                char const* m_odbc3x;
                char const* m_odbc2x;
            };

            // The others, grouped by their ODBC 2.x SQLSTATE.
            StatePair const s_changedStates[] = {
                {"01001", "01000"}, {"01003", "01000"}, {"01007", "01000"}, {"01S06", "01000"}, {"01S07", "01000"},
                {"01S08", "01000"}, {"01S09", "01000"},

                {"22018", "22005"}, {"07005", "24000"}, {"42000", "37000"},

                {"42S01", "S0001"}, {"42S02", "S0002"}, {"42S11", "S0011"}, {"42S12", "S0012"}, {"42S21", "S0021"},
                {"42S22", "S0022"},

                {"07002", "S1000"}, {"07S01", "S1000"}, {"22002", "S1000"}, {"22007", "S1000"}, {"22015", "S1000"},
                {"22019", "S1000"}, {"22025", "S1000"}, {"25S01", "S1000"}, {"25S02", "S1000"}, {"25S03", "S1000"},
                {"3D000", "S1000"}, {"3F000", "S1000"}, {"40003", "S1000"}, {"44000", "S1000"}, {"HY000", "S1000"},
                {"HY007", "S1000"}, {"HY013", "S1000"}, {"HY014", "S1000"}, {"HY016", "S1000"}, {"HY017", "S1000"},
                {"HY018", "S1000"}, {"HY019", "S1000"}, {"HY020", "S1000"}, {"HY021", "S1000"}, {"HY024", "S1000"},

                {"07009", "S1002"},

                {"HY001", "S1001"}, {"HY003", "S1003"}, {"HY004", "S1004"}, {"HY008", "S1008"}, {"HY009", "S1009"},
                {"HY010", "S1010"}, {"HY011", "S1011"}, {"HY012", "S1012"}, {"HY015", "S1015"},

                {"HY090", "S1090"}, {"HY091", "S1091"}, {"HY092", "S1092"}, {"HY093", "S1093"}, {"HY095", "S1095"},
                {"HY096", "S1096"}, {"HY097", "S1097"}, {"HY098", "S1098"}, {"HY099", "S1099"},

                {"HY100", "S1100"}, {"HY101", "S1101"}, {"HY103", "S1103"}, {"HY104", "S1104"}, {"HY105", "S1105"},
                {"HY106", "S1106"}, {"HY107", "S1107"}, {"HY109", "S1109"}, {"HY110", "S1110"}, {"HY111", "S1111"},

                {"HYC00", "S1C00"}, {"HYT00", "S1T00"}, {"HYT01", "S1T01"}};

            // Orders SQLSTATEs by their first five bytes, as the map needs. Both texts must be at
            // least five characters long, since memcmp does not stop at a terminator.
            struct StateLess
            {
                bool operator()(SQLState const& in_left, SQLState const& in_right) const
                {
                    return std::memcmp(in_left.c_str(), in_right.c_str(), 5) < 0;
                }
            };

            typedef std::map<SQLState, SQLState, StateLess> StateMap;

            // Merges both lists into one map. insert leaves an existing key alone, so a 3.x text
            // listed twice, within a list or across the two, would keep its first pair; the
            // assertions catch that when the map is built.
            StateMap BuildStateMap()
            {
                StateMap map;
                for (char const* state : s_unchangedStates)
                {
                    bool const inserted = map.insert(StateMap::value_type(SQLState(state), SQLState(state))).second;
                    KD_ASSERT(inserted);
                }
                for (StatePair const& pair : s_changedStates)
                {
                    bool const inserted =
                        map.insert(StateMap::value_type(SQLState(pair.m_odbc3x), SQLState(pair.m_odbc2x))).second;
                    KD_ASSERT(inserted);
                }
                return map;
            }

            // Built on first use rather than at load, so that no other static initialiser can
            // meet it half-made; read-only afterwards.
            StateMap const& GetStateMap()
            {
                // Concurrent first callers wait until one of them has finished building, as C++11
                // guarantees for local statics.
                static StateMap const s_map = BuildStateMap();
                return s_map;
            }

            // The states whose subclass ODBC defines, written as 3.x SQLSTATEs. A text that no
            // diagnostic state carries trips the assertion in the DiagStateSet constructor on the
            // first call, not at compile time.
            DiagStateSet const& GetODBCSpecificStates()
            {
                // Static for the same reason as the state map.
                static DiagStateSet const s_states = {
                    "01S00", "01S01", "01S02", "01S06", "01S07", "07S01", "08S01", "21S01", "21S02", "25S01", "25S02",
                    "25S03", "42S01", "42S02", "42S11", "42S12", "42S21", "42S22", "HY095", "HY097", "HY098", "HY099",
                    "HY100", "HY101", "HY105", "HY107", "HY109", "HY110", "HY111", "HYT00", "HYT01", "IM007", "IM008"};
                return s_states;
            }
        }

        SQLState StateUtilities::GetODBC3xState(DiagState in_state)
        {
            return SQLState(in_state);
        }

        // Expects a 3.x SQLSTATE and must not be applied twice: HY001 gives S1001, but S1001 is
        // not a key itself, so a second pass would flatten it to S1000.
        SQLState StateUtilities::ConvertODBC3xTo2xState(SQLState const& in_state)
        {
            StateMap const& map = GetStateMap();
            StateMap::const_iterator found = map.find(in_state);
            if (found != map.end())
            {
                return found->second;
            }
            // Only the class counts for an unlisted text: 01999 would become 01000, and HY999
            // would become S1000.
            bool const isWarning = ('0' == in_state.c_str()[0]) && ('1' == in_state.c_str()[1]);
            return SQLState(isWarning ? DEFAULT_WARNING_SQLSTATE : DEFAULT_ERROR_SQLSTATE);
        }

        char const* StateUtilities::GetClassOrigin(SQLState const& in_state)
        {
            return (('I' == in_state[0]) && ('M' == in_state[1])) ? ODBC_3_ORIGIN : ISO_9075_ORIGIN;
        }

        // Can differ from the class origin: 42S02 has an ISO 9075 class but is in the
        // ODBC-specific set, so its subclass origin is ODBC 3.0.
        char const* StateUtilities::GetSubclassOrigin(DiagState in_state)
        {
            return IsStateODBCSpecific(in_state) ? ODBC_3_ORIGIN : ISO_9075_ORIGIN;
        }

        bool StateUtilities::IsStateODBCSpecific(DiagState in_state)
        {
            return GetODBCSpecificStates().Contains(in_state);
        }
    }
}
