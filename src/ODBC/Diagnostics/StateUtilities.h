#ifndef KADRO_ODBC_DIAGNOSTICS_STATEUTILITIES_H
#define KADRO_ODBC_DIAGNOSTICS_STATEUTILITIES_H

#include "Support/DiagState.h"
#include "Support/SQLState.h"

namespace Kadro
{
    namespace ODBC
    {
        /// "01000": the ODBC 2.x SQLSTATE of a warning without a pair.
        extern char const* const DEFAULT_WARNING_SQLSTATE;
        /// "S1000": the ODBC 2.x SQLSTATE of an error without a pair.
        extern char const* const DEFAULT_ERROR_SQLSTATE;
        /// "ODBC 3.0", for SQL_DIAG_CLASS_ORIGIN and SQL_DIAG_SUBCLASS_ORIGIN.
        extern char const* const ODBC_3_ORIGIN;
        /// "ISO 9075", the same.
        extern char const* const ISO_9075_ORIGIN;

        /// The ODBC layer's SQLSTATE knowledge: which SQLSTATE a diagnostic state reports under
        /// ODBC 3.x and 2.x, and where its class and subclass are defined. Read-only tables, so
        /// any thread may ask without a lock.
        class StateUtilities
        {
        public:
            /// The ODBC 3.x SQLSTATE of the diagnostic state.
            static Support::SQLState GetODBC3xState(Support::DiagState in_state);

            /// The ODBC 2.x SQLSTATE of an ODBC 3.x one: its pair, else 01000 for class 01 and
            /// S1000 for everything else.
            static Support::SQLState ConvertODBC3xTo2xState(Support::SQLState const& in_state);

            /// "ODBC 3.0" for class IM, else "ISO 9075".
            static char const* GetClassOrigin(Support::SQLState const& in_state);

            /// "ODBC 3.0" for the ODBC-specific states, else "ISO 9075".
            static char const* GetSubclassOrigin(Support::DiagState in_state);

            /// Whether ODBC (not ISO SQL) defines the state's subclass; false outside the states.
            static bool IsStateODBCSpecific(Support::DiagState in_state);

        private:
            StateUtilities() = delete;
        };
    }
}

#endif
