#ifndef KADRO_RUVADIRERIDIZE_DATAENGINE_ZEVSTATEMENTSPLITTER_H
#define KADRO_RUVADIRERIDIZE_DATAENGINE_ZEVSTATEMENTSPLITTER_H

#include <cstdint>
#include <string>
#include <vector>

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        /// One statement of a server text that holds several, its parameter markers numbered
        /// from $1 again: the server prepares and binds one statement at a time.
        struct ZEVStatementPiece
        {
            std::string m_text;
            /// For marker $k of the piece (k from 1), the number of the text's marker it was.
            std::vector<uint16_t> m_markers;
        };

        /// Splits a server text (UTF-8) at the semicolons that end its statements, read with the
        /// statement lexer (Support::StatementLexer) as the server reads them: nothing inside
        /// quotes, quoted identifiers, dollar-quoted bodies or comments (block comments nest) ends a
        /// statement, nor a semicolon inside brackets (a rule's actions) or inside the BEGIN ... END
        /// body of CREATE FUNCTION or PROCEDURE. With in_backslashEscapes (the server's
        /// standard_conforming_strings off) a backslash escapes the next character in '...' too.
        /// Statements with nothing but blanks and comments are dropped. A marker $n outside quoted
        /// text and comments takes, within its statement, the rank of n among the numbers the
        /// statement uses, counted from 1.
        std::vector<ZEVStatementPiece> ZEVSplitStatements(std::string const& in_text, bool in_backslashEscapes);
    }
}

#endif
