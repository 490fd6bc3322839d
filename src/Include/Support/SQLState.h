#ifndef KADRO_SUPPORT_SQLSTATE_H
#define KADRO_SUPPORT_SQLSTATE_H

#include "Support/DiagState.h"

#include <string>

namespace Kadro
{
    namespace Support
    {
        /// A SQLSTATE: five characters and three zero bytes; all zero means "not set".
        class SQLState
        {
        public:
            SQLState();
            explicit SQLState(DiagState in_diagState);
            explicit SQLState(char const* in_sqlState);
            /// Exactly five characters (a state read from a server reply); any other length is a
            /// programming error that stops the process.
            explicit SQLState(std::string const& in_sqlState);

            void Clear();
            bool IsSet() const;
            char const* c_str() const { return m_state; }
            char operator[](int in_index) const;

            bool operator==(SQLState const& in_other) const;
            bool operator!=(SQLState const& in_other) const { return !(*this == in_other); }

            /// The SQLSTATE of a diagnostic state (the table entry).
            static char const* GetSQLStateText(DiagState in_diagState);

        private:
            char m_state[8];
        };
    }
}

#endif
