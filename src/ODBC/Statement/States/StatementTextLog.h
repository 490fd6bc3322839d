#ifndef KADRO_ODBC_STATEMENT_STATES_STATEMENTTEXTLOG_H
#define KADRO_ODBC_STATEMENT_STATES_STATEMENTTEXTLOG_H

#include "Support/kadro_wstring.h"

#include <string>

namespace Kadro
{
    namespace Support
    {
        class ILogger;
    }

    namespace ODBC
    {
        /// Statement texts in the trace and the log. A text may carry credentials (CREATE USER ...
        /// PASSWORD '...', COPY ... CREDENTIALS '...'), so it is written only at DEBUG or finer, and the
        /// literal that follows a credential word (decided as for setting keys) is shown as '***'. A
        /// long text is shown by its head and its length (Support::StatementLexer::ForLog): a line of
        /// gigabytes helps nobody, and making one could exhaust the process.
        class StatementTextLog
        {
        public:
            /// The text (UTF-8) with the string constants after the credential words masked, read as
            /// the escape rewriter's marker scan reads it (Support::StatementLexer::MaskSecrets).
            static std::string MaskSecrets(std::string const& in_text);

            /// Whether LogPreparedText would write anything: the trace is on, or the logger's level is
            /// DEBUG or finer. A caller asks first, so the text is not made for nothing.
            static bool IsShown(Support::ILogger* in_log);

            /// Writes "Preparing query: <masked text>" to the trace at level 5 and to the logger when its
            /// level is DEBUG or finer, the text as Support::StatementLexer::ForLog shows it.
            static void LogPreparedText(Support::ILogger* in_log, Support::kadro_wstring const& in_text,
                                        char const* in_className, char const* in_functionName);
        };
    }
}

#endif
