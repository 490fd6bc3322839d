/*
 * Turns a list of SQLSTATE texts into flags indexed by diagnostic state, so that a later
 * membership test is one array read instead of a string search.
 */
#include "Diagnostics/DiagStateSet.h"

#include "Support/KadroAssert.h"
#include "Support/SQLState.h"

#include <cstring>

namespace Kadro
{
    namespace ODBC
    {
        DiagStateSet::DiagStateSet(std::initializer_list<char const*> in_sqlStates)
        {
            m_members.fill(false);
            for (char const* sqlState : in_sqlStates)
            {
                bool found = false;
                // The first match ends the search: if two states shared a text, only the lower one
                // would be flagged.
                for (int state = Support::FIRST_WARNING; state <= Support::LAST_ERROR; ++state)
                {
                    if (0 == std::strcmp(sqlState,
                                         Support::SQLState::GetSQLStateText(static_cast<Support::DiagState>(state))))
                    {
                        m_members[static_cast<size_t>(state)] = true;
                        found = true;
                        break;
                    }
                }
                KD_ASSERT(found);
            }
        }
    }
}
