/*
 * Holds a five-character SQLSTATE code in a fixed buffer and maps DiagState values to such codes
 * through a static table. Every constructor goes through Clear() first, and the comparison and the
 * set/unset test rely on the zero bytes this leaves behind.
 */
#include "Support/SQLState.h"

#include "Support/KadroAssert.h"
#include "Tools/KadroTools.h"
#include "Tools/KadroTrace.h"

#include <cstring>

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            // Indexed by DiagState: warnings first, then errors.
            char const* const s_sqlStates[LAST_ERROR + 1] = {
                "01000", "01001", "01002", "01003", "01004", "01006", "01007", "01S00", "01S01", "01S02", "01S05",
                "01S06", "01S07", "01S08", "01S09", "07001", "07002", "07005", "07006", "07009", "07S01", "08001",
                "08002", "08003", "08004", "08007", "08S01", "21000", "21S01", "21S02", "22001", "22002", "22003",
                "22007", "22008", "22012", "22015", "22018", "22019", "22025", "22026", "23000", "24000", "25000",
                "25S01", "25S02", "25S03", "28000", "34000", "3C000", "3D000", "3F000", "40001", "40002", "40003",
                "42000", "42S01", "42S02", "42S11", "42S12", "42S21", "42S22", "44000", "HY000", "HY001", "HY003",
                "HY004", "HY007", "HY008", "HY009", "HY010", "HY011", "HY012", "HY013", "HY014", "HY015", "HY016",
                "HY017", "HY018", "HY019", "HY020", "HY021", "HY024", "HY090", "HY091", "HY092", "HY095", "HY096",
                "HY097", "HY098", "HY099", "HY100", "HY101", "HY103", "HY104", "HY105", "HY106", "HY107", "HY109",
                "HY110", "HY111", "HYC00", "HYT00", "HYT01", "IM007", "IM008", "IM009"};
        }

        SQLState::SQLState()
        {
            Clear();
        }

        // The value doubles as the table index, so the enumeration and the table must keep the
        // same order; index 1, for example, gives "01001".
        SQLState::SQLState(DiagState in_diagState)
        {
            // Two ranges are tested, so a value lying between the warnings and the errors is
            // rejected too.
            KD_ASSERT(((FIRST_WARNING <= in_diagState) && (LAST_WARNING >= in_diagState)) ||
                      ((FIRST_ERROR <= in_diagState) && (LAST_ERROR >= in_diagState)));
            Clear();
            // Each table entry has exactly five characters; its terminator is not copied.
            std::memcpy(m_state, s_sqlStates[in_diagState], 5);
        }

        // Short text leaves the remaining bytes zero: "42" is stored as '4', '2' and three zeros,
        // and an empty text yields an unset state.
        SQLState::SQLState(char const* in_sqlState)
        {
            KD_ASSERT(in_sqlState);
            Clear();
            // Exactly the first five characters; a shorter text stops at its terminator.
            for (int i = 0; (i < 5) && ('\0' != in_sqlState[i]); ++i)
            {
                m_state[i] = in_sqlState[i];
            }
        }

        SQLState::SQLState(std::string const& in_sqlState)
        {
            // The copy below takes five bytes whatever the length, so the size must match exactly;
            // the pointer overload accepts other lengths.
            KD_ASSERT(5 == in_sqlState.size());
            Clear();
            std::memcpy(m_state, in_sqlState.data(), 5);
        }

        void SQLState::Clear()
        {
            std::memset(m_state, 0, sizeof(m_state));
        }

        // One nonzero byte is enough. The character '0' is not a zero byte, so "00000" would count
        // as set.
        bool SQLState::IsSet() const
        {
            for (char c : m_state)
            {
                if (0 != c)
                {
                    return true;
                }
            }
            return false;
        }

        char SQLState::operator[](int in_index) const
        {
            // Indexing requires a set state, even when the index itself is in range.
            KD_ASSERT(IsSet());
            KD_ASSERT(in_index < 5);
            KD_ASSERT(in_index >= 0);
            return m_state[in_index];
        }

        bool SQLState::operator==(SQLState const& in_other) const
        {
            // Compares the whole buffer, so unused bytes must be zero for equal codes to match.
            // Two unset states are equal.
            return 0 == std::memcmp(m_state, in_other.m_state, sizeof(m_state));
        }

        // Returns a pointer to a string literal, which stays valid for the whole run and must not
        // be freed.
        char const* SQLState::GetSQLStateText(DiagState in_diagState)
        {
            KD_ASSERT(((FIRST_WARNING <= in_diagState) && (LAST_WARNING >= in_diagState)) ||
                      ((FIRST_ERROR <= in_diagState) && (LAST_ERROR >= in_diagState)));
            return s_sqlStates[in_diagState];
        }
    }
}
