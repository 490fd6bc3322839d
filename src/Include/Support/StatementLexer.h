#ifndef KADRO_SUPPORT_STATEMENTLEXER_H
#define KADRO_SUPPORT_STATEMENTLEXER_H

#include "Support/kadro_wstring.h"

#include <string>
#include <utility>
#include <vector>

namespace Kadro
{
    namespace Support
    {
        /// The tokens of a statement text as the escape rewriter's marker scan reads it (the units of
        /// ODBCEscaper, with the server's lexical rules: block comments nest, a line comment ends at a
        /// line break, E'' strings take backslash escapes, dollar quotes, brackets quote nothing), for
        /// readers of the text that must not read it otherwise. Positions are UTF-16 code units.
        namespace StatementLexer
        {
            enum class Kind
            {
                /// A run of \w characters.
                WORD,
                /// A string constant: '...', E'...', U&'...', N'...', B'...' or X'...'.
                STRING,
                DOLLAR_QUOTED,
                /// "..." (U&"..." too); a backquote quotes nothing, as for the server.
                QUOTED_NAME,
                /// A line or block comment.
                COMMENT,
                /// Anything else: blanks, operators, punctuation.
                OTHER
            };

            struct Token
            {
                Kind m_kind;
                int m_start;
                /// A string, name, comment or dollar quote left open runs to the end of the text.
                int m_end;
            };

            /// A blank as the server's lexer reads one: space, tab, line feed, vertical tab, form
            /// feed or carriage return (a char of another text above 0x7F is none).
            inline bool IsBlank(char32_t in_c)
            {
                return (U' ' == in_c) || ((in_c >= U'\t') && (in_c <= U'\r'));
            }

            /// The token at in_position (0 <= in_position < in_length). With in_backslashEscapes
            /// (the server's standard_conforming_strings off) a backslash escapes the next character
            /// in every string constant but bit and hex strings (B'', X''), not only in E'' strings.
            Token Next(char16_t const* in_text, int in_length, int in_position, bool in_backslashEscapes);

            /// Whether the string constant whose quote is at in_quote reads a backslash as an escape:
            /// an E'' string always, a bit or hex string (B'', X'') never, any other with
            /// in_backslashEscapes.
            bool TakesBackslashes(char16_t const* in_text, int in_length, int in_quote, bool in_backslashEscapes);

            /// A UTF-8 text (the driver's text for the server) read with Next, token by token, its
            /// positions in bytes. Bytes that are no UTF-8 are read as one character each.
            class Utf8Reader
            {
            public:
                Utf8Reader(std::string const& in_text, bool in_backslashEscapes);

                Utf8Reader(Utf8Reader const&) = delete;
                Utf8Reader& operator=(Utf8Reader const&) = delete;

                /// The next token, its start and end in bytes; false at the end of the text.
                bool Next(Token& out_token);

            private:
                /// The byte where the character at in_unit starts (in_unit at or after the last asked).
                int ByteAt(int in_unit);

                std::string const& m_text;
                std::u16string m_units;
                bool const m_backslashEscapes;
                int m_position;
                int m_mappedUnit;
                int m_mappedByte;
            };

            /// The name a quoted name token (its text, quotes included; U&"..." too) gives as the
            /// server reads it: its doubled quotes and, with in_unicodeEscape (0 for none), its U&
            /// escapes read. A character beyond ASCII is '?'.
            std::string QuotedNameText(std::string const& in_token, char in_unicodeEscape);
            /// The text with each span [first, second) shown as '***'; overlapping spans count as one.
            kadro_wstring Hide(kadro_wstring const& in_text, std::vector<std::pair<int, int>> in_spans);

            /// The text with every string constant and dollar-quoted body shown as '***', read with
            /// and without backslash escapes in '' strings (what either reading takes for a constant
            /// is hidden): statement text for a trace, which may carry credentials.
            kadro_wstring WithoutConstants(kadro_wstring const& in_text);

            /// The text with the constants of a credential word's clause shown as '***'. A credential word
            /// is decided by the setting keys' rule (Support::IsSensitiveKeyName: PASSWORD, SECRET, TOKEN,
            /// KEY but key ids, CREDENTIAL, ... anywhere in the word, so SECRET_ACCESS_KEY,
            /// MASTER_SYMMETRIC_KEY and app.jwt_secret too), in any case, bare or as a quoted name with its
            /// escapes read (OPTIONS (SET U&"pass\0077ord" '...')). What follows it is secret up to the end
            /// of its clause, whichever words or signs join them (PASSWORD '...', password = '...', SET
            /// app.password TO '...', CREDENTIALS AS '...', api_token = crypt('...', ...)): the clause ends
            /// at ';', at a ')' that closes a parenthesis opened before the word, at a ',' or a reserved
            /// word that begins another clause (FROM, WHERE, SET ...) before any value, and at a word or a
            /// ',' that no constant follows after one (PASSWORD '...' VALID UNTIL 'infinity'). Numbers are
            /// constants too (shown as ***), and so is a bare word right after '=' or TO that no '(' or '.'
            /// follows (but NULL and DEFAULT); a CASE expression is one value, to its END; a UESCAPE clause
            /// is part of the U& name or constant before it. In an INSERT, a column whose name holds a
            /// credential word has its place in every VALUES row secret (INSERT INTO users (name, password)
            /// VALUES ('u', '...')), and every later constant of its statement when the rows come from a
            /// query. A name that holds a credential word and opens parentheses is a call, whose every
            /// constant is secret (change_password('u', '...'), {call ...} as well). A dollar-quoted body
            /// is statement text and is read the same way (DO $$ ... PASSWORD '...' ... $$). A constant
            /// whose text holds a credential word shows up to that word (none of it when only its escapes
            /// spell the word: set_config(U&'app.pass\0077ord', ...)), and every later constant of its
            /// statement is masked.
            /// In any other constant that holds a connection string, the value of a key that names a secret
            /// (password=..., to a blank no backslash escapes; PWD={...} to its closing brace; a quoted
            /// value to the end of the constant) and a URI's password (postgresql://user:...@host) show as
            /// ***. A constant is masked whole from its prefix (E, U&, N, B, X; a dollar quote too), with
            /// the constants the server joins to it (blanks holding a line break between them), an open one
            /// to the end of the text. Whether the server reads backslashes in '' strings as escapes
            /// (standard_conforming_strings) is not known here: what either reading takes for a secret
            /// constant is masked.
            kadro_wstring MaskSecrets(kadro_wstring const& in_text);

            /// The most characters of a statement text a log line shows.
            constexpr int LOGGED_CHARACTERS = 4096;

            /// A statement text as a log or trace line shows it, in UTF-8: its first
            /// LOGGED_CHARACTERS characters with the secret constants masked (MaskSecrets), and, for a
            /// longer text, "... [<n> characters in all]" after them. A constant the cut falls in is
            /// masked whole, as one left open. Costs the shown part only, whatever the text's length.
            std::string ForLog(kadro_wstring const& in_text);
        }
    }
}

#endif
