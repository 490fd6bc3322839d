#ifndef KADRO_ODBC_DIAGNOSTICS_DIAGSTATESET_H
#define KADRO_ODBC_DIAGNOSTICS_DIAGSTATESET_H

#include "Support/DiagState.h"

#include <array>
#include <cstddef>
#include <initializer_list>

namespace Kadro
{
    namespace ODBC
    {
        /// A set of diagnostic states named by their ODBC 3.x SQLSTATEs, so that the lists read as
        /// the SQLSTATEs they are about. Read-only once built.
        class DiagStateSet
        {
        public:
            /// Every text must be the SQLSTATE of some diagnostic state (an internal check).
            DiagStateSet(std::initializer_list<char const*> in_sqlStates);

            /// False for any value outside the diagnostic states.
            bool Contains(Support::DiagState in_state) const
            {
                return (in_state >= Support::FIRST_WARNING) && (in_state <= Support::LAST_ERROR) &&
                       m_members[static_cast<std::size_t>(in_state)];
            }

        private:
            std::array<bool, Support::LAST_ERROR + 1> m_members;
        };
    }
}

#endif
