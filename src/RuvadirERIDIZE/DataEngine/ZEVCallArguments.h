#ifndef KADRO_RUVADIRERIDIZE_DATAENGINE_ZEVCALLARGUMENTS_H
#define KADRO_RUVADIRERIDIZE_DATAENGINE_ZEVCALLARGUMENTS_H

#include <string>
#include <vector>

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        /// One argument of a procedure call's list, as the server reads it.
        struct ZEVCallArgument
        {
            /// Its text, comments shown as a blank, blanks trimmed at both ends.
            std::string m_text;
            /// A parameter marker ($n) stands in it outside constants, quoted names and comments.
            bool m_marker;
        };

        /// The arguments of a procedure call's list from in_rest, the server text (UTF-8) after
        /// the list's "(", read with the statement lexer (Support::StatementLexer) as the server
        /// reads it, with in_backslashEscapes for the server's standard_conforming_strings off: a
        /// "," or ")" inside brackets, a constant, a dollar quote, a quoted name or a comment
        /// parts nothing. Up to the ")" that closes the list; an empty list gives no argument.
        /// False when nothing closes it.
        bool ZEVReadCallArguments(std::string const& in_rest, bool in_backslashEscapes,
                                  std::vector<ZEVCallArgument>& out_arguments);
    }
}

#endif
