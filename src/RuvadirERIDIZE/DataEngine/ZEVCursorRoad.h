#ifndef KADRO_RUVADIRERIDIZE_DATAENGINE_ZEVCURSORROAD_H
#define KADRO_RUVADIRERIDIZE_DATAENGINE_ZEVCURSORROAD_H

#include <string>

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        /// Whether a server text (UTF-8) may run through a server cursor, "declare ... cursor with
        /// hold for <text>", read with the statement lexer (Support::StatementLexer) as the server
        /// reads it, with in_backslashEscapes for the server's standard_conforming_strings off:
        /// - it is one statement, as ZEVSplitStatements reads it (a cursor is declared for one);
        /// - its first word, after blanks, comments and opening brackets, is SELECT, WITH, VALUES or
        ///   TABLE (DECLARE takes no other statement);
        /// - none of its words outside constants, quoted names and comments is INTO (SELECT ... INTO
        ///   makes a table), UPDATE or SHARE (a locking clause is refused with hold), INSERT, DELETE
        ///   or MERGE (a data-modifying WITH): a name that looks like one only costs the cursor.
        bool ZEVDeclaresCursor(std::string const& in_text, bool in_backslashEscapes);
    }
}

#endif
