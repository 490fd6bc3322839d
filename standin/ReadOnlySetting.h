#ifndef KADRO_STANDIN_READONLYSETTING_H
#define KADRO_STANDIN_READONLYSETTING_H

// The warehouse's session setting "readonly", which PostgreSQL does not know:
// "SET readonly = true" becomes "SET default_transaction_read_only = true", so
// that a read-only connection really is read-only.

#include <cstddef>
#include <string>

namespace Kadro
{
    namespace Standin
    {
        /// The longest simple query that can be the read-only setting; longer ones
        /// pass through unread.
        constexpr size_t MAX_READONLY_QUERY = 256;

        /// When the text of a simple query (without its NUL) sets "readonly" to
        /// true, false, on or off (any letter case, "=" or TO, an optional final
        /// semicolon), writes PostgreSQL's statement and answers true.
        bool RewriteReadOnlySetting(const char* in_query, size_t in_length, std::string& out_query);
    }
}

#endif
