#ifndef KADRO_SUPPORT_ODBCESCAPER_H
#define KADRO_SUPPORT_ODBCESCAPER_H

#include "Support/kadro_wstring.h"

#include <string>
#include <vector>

namespace Kadro
{
    namespace Support
    {
        /// Rewrites the ODBC escape clauses, parameter markers, CONVERT( calls and LIKE escapes of
        /// an SQL statement; the replacing text comes from a caller's IReplacer. Quoted strings,
        /// quoted identifiers, comments and dollar-quoted bodies are skipped as the server reads
        /// them: block comments nest, brackets and backquotes quote nothing (a ? in ARRAY[?] is a
        /// marker), and a string is read as Support::StatementLexer reads it (backslashes escape
        /// in '...' only when the server's standard_conforming_strings is off).
        ///
        /// Malformed input never loses statement text: an unknown escape, or a clause still open
        /// at the end of the text, is copied through from its start unchanged. A "}" that closes
        /// a clause with parentheses still open, and clauses nested deeper than
        /// MAX_NESTING_DEPTH, raise an ErrorException with SQLSTATE 42000.
        ///
        /// One thread at a time per instance; instances are independent.
        class ODBCEscaper
        {
        public:
            enum ESC_TYPE
            {
                UNKNOWN = 0,
                PARAM = 1,
                FUNC = 2,
                LIKEESCAPE = 3,
                DATE = 4,
                ESCAPE = 5,
                GUID = 6,
                INTERVAL = 7,
                TIME = 8,
                TIMESTAMP = 9,
                OUTERJOIN = 10,
                CALL = 11,
                RESULT = 12,
                FN = 13
            };

            /// The name of each ESC_TYPE, by value.
            static char const* const type_name[14];

            /// Clauses nested deeper than this are refused (42000) instead of recursing on.
            static constexpr int MAX_NESTING_DEPTH = 200;

            /// Supplies the text that takes a clause's place. The arguments are passed by
            /// reference: the replacer may read and change them.
            class IReplacer
            {
            public:
                virtual ~IReplacer() {}
                virtual kadro_wstring operator()(ESC_TYPE in_type, std::vector<kadro_wstring>& io_args) = 0;

                /// Appends the next marker's text, in ASCII, as operator()(PARAM, ...) would give it.
                /// False, appending nothing, for a replacer that gives its markers only through
                /// operator().
                virtual bool AppendMarker(std::string& io_text)
                {
                    (void)io_text;
                    return false;
                }
            };

            /// in_backslashEscapes: the server's standard_conforming_strings is off, so a backslash
            /// escapes the next character in '...' strings too (in E'...' always).
            explicit ODBCEscaper(bool in_backslashEscapes = false);
            ~ODBCEscaper();

            ODBCEscaper(ODBCEscaper const&) = delete;
            ODBCEscaper& operator=(ODBCEscaper const&) = delete;

            /// The rewritten text; a null or empty text comes back unchanged.
            kadro_wstring Apply(IReplacer& in_replacer, kadro_wstring const& in_text);

            /// Apply in one pass straight into UTF-8, for the common text: ASCII characters alone
            /// (which UTF-8 writes as they are) whose only rewrites are markers, each one the
            /// replacer's AppendMarker. True with out_text the rewritten text; false for any other
            /// text, with out_text unspecified and the replacer possibly past a few markers: Apply
            /// then, with a fresh replacer.
            bool ApplyAscii(IReplacer& in_replacer, kadro_wstring const& in_text, std::string& out_text);

            /// Whether Apply could change the text: it holds, outside quoted text and comments, a
            /// marker, a brace, or a word-initial CONVERT( or LIKE. When not, Apply gives the text back
            /// as it is and calls no replacer, so a caller may use the text itself.
            bool Rewrites(kadro_wstring const& in_text);

            /// The first position at or after in_start, outside quoted text and comments, of a
            /// character of in_subset or of a word-initial CONVERT( or LIKE; the text's length when
            /// there is none; 0 for a null or empty text. A start outside the text is taken as
            /// its nearer end.
            int Scan(kadro_wstring const& in_text, int in_start, char const* in_subset);

        private:
            int Scan(int in_start, char const* in_subset);
            class ClauseScanner;

            kadro_wstring const* m_text;
            bool const m_backslashEscapes;
        };
    }
}

#endif
