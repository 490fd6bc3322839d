/*
 * Pairs a numeric statement code with its text, so that a result can say what kind of statement
 * produced it. The class has no setters, and the shared constants are const objects, so callers
 * pick one of them or construct their own pair and read it through the two getters. Because the
 * constants are built during library load, a static initializer in another source file must not
 * rely on them being constructed yet.
 */
#ifndef KADRO_DAZ_EXECUTEDSQLINFO_H
#define KADRO_DAZ_EXECUTEDSQLINFO_H

#include "Support/kadro_wstring.h"

#include <cstdint>

namespace Kadro
{
    namespace DAZ
    {
        /// The kind of statement a result came from: the values of the diagnostic header fields
        /// SQL_DIAG_DYNAMIC_FUNCTION_CODE and SQL_DIAG_DYNAMIC_FUNCTION.
        class ExecutedSQLInfo
        {
        public:
            /// Code 0 and the null description.
            ExecutedSQLInfo();
            ExecutedSQLInfo(int16_t in_code, Support::kadro_wstring const& in_description);

            int16_t GetCode() const { return m_code; }
            // The reference points into this object, so it must not outlive it; copy the text when
            // calling this on a temporary.
            Support::kadro_wstring const& GetDescription() const { return m_description; }

            // The ODBC dynamic function codes, built while the library loads.
            static ExecutedSQLInfo const ALTER_DOMAIN;
            static ExecutedSQLInfo const ALTER_TABLE;
            static ExecutedSQLInfo const CREATE_ASSERTION;
            static ExecutedSQLInfo const CREATE_CHARACTER_SET;
            static ExecutedSQLInfo const CREATE_COLLATION;
            static ExecutedSQLInfo const CREATE_INDEX;
            static ExecutedSQLInfo const CREATE_TABLE;
            static ExecutedSQLInfo const CREATE_VIEW;
            static ExecutedSQLInfo const SELECT_CURSOR;
            // Positioned delete through a cursor; a searched DELETE is DELETE_WHERE.
            static ExecutedSQLInfo const DYNAMIC_DELETE_CURSOR;
            static ExecutedSQLInfo const DELETE_WHERE;
            static ExecutedSQLInfo const CREATE_DOMAIN;
            static ExecutedSQLInfo const DROP_ASSERTION;
            static ExecutedSQLInfo const DROP_CHARACTER_SET;
            static ExecutedSQLInfo const DROP_COLLATION;
            static ExecutedSQLInfo const DROP_DOMAIN;
            static ExecutedSQLInfo const DROP_INDEX;
            static ExecutedSQLInfo const DROP_SCHEMA;
            static ExecutedSQLInfo const DROP_TABLE;
            static ExecutedSQLInfo const DROP_TRANSLATION;
            static ExecutedSQLInfo const DROP_VIEW;
            static ExecutedSQLInfo const GRANT;
            static ExecutedSQLInfo const INSERT;
            static ExecutedSQLInfo const CALL;
            static ExecutedSQLInfo const REVOKE;
            static ExecutedSQLInfo const CREATE_SCHEMA;
            static ExecutedSQLInfo const CREATE_TRANSLATION;
            static ExecutedSQLInfo const DYNAMIC_UPDATE_CURSOR;
            // Shares its code with UPSERT, so a comparison by GetCode matches both.
            static ExecutedSQLInfo const UPDATE_WHERE;
            /// ODBC has no code of its own for it: the code of UPDATE_WHERE.
            static ExecutedSQLInfo const UPSERT;
            // ODBC's code for this is 0, the number a default-constructed object also carries.
            static ExecutedSQLInfo const UNKNOWN_STATEMENT;

        private:
            // Signed because ODBC uses negative codes too: -1 for CREATE INDEX and -2 for DROP
            // INDEX.
            int16_t m_code;
            Support::kadro_wstring m_description;
        };
    }
}

#endif
