/*
 * Decides whether a text can be declared as a cursor by walking its lexer tokens once. Until the
 * first word is found, just comments, blanks and opening brackets may pass, and that word must
 * open a query. Every word, wherever it stands, is then held against a list of refused ones, and
 * the statement splitter is consulted last, when the text holds a semicolon.
 */
#include "DataEngine/ZEVCursorRoad.h"

#include "DataEngine/ZEVStatementSplitter.h"
#include "Support/StatementLexer.h"

#include <cstring>

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        namespace
        {
            namespace Lexer = Support::StatementLexer;

            /// The word in [in_begin, in_end) is in_upper in any case of its ASCII letters.
            bool IsWord(std::string const& in_text, int in_begin, int in_end, char const* in_upper)
            {
                // Equal lengths keep the index into in_upper below within its bounds.
                if (static_cast<std::size_t>(in_end - in_begin) != std::strlen(in_upper))
                {
                    return false;
                }
                for (int i = in_begin; i < in_end; ++i)
                {
                    char c = in_text[static_cast<std::size_t>(i)];
                    if ((c >= 'a') && (c <= 'z'))
                    {
                        // Just ASCII letters are folded, so in_upper must be given in capitals,
                        // and a word with a multi-byte UTF-8 character never matches.
                        c = static_cast<char>(c - 'a' + 'A');
                    }
                    if (c != in_upper[i - in_begin])
                    {
                        return false;
                    }
                }
                return true;
            }

            bool IsOneOfWords(std::string const& in_text, Lexer::Token const& in_token, char const* const* in_words)
            {
                // The list has no count: its closing nullptr ends the loop, so a new word must go
                // before it.
                for (char const* const* word = in_words; nullptr != *word; ++word)
                {
                    if (IsWord(in_text, in_token.m_start, in_token.m_end, *word))
                    {
                        return true;
                    }
                }
                return false;
            }

            char const* const s_queryWords[] = {"SELECT", "WITH", "VALUES", "TABLE", nullptr};
            char const* const s_refusedWords[] = {"INTO", "UPDATE", "SHARE", "INSERT", "DELETE", "MERGE", nullptr};

            /// Blanks and opening brackets only.
            bool IsLeading(std::string const& in_text, Lexer::Token const& in_token)
            {
                // The whole token is checked, since one such token may hold several characters,
                // and '\t' to '\r' takes in line breaks too.
                for (int i = in_token.m_start; i < in_token.m_end; ++i)
                {
                    char const c = in_text[static_cast<std::size_t>(i)];
                    if (!((' ' == c) || ('(' == c) || ((c >= '\t') && (c <= '\r'))))
                    {
                        return false;
                    }
                }
                return true;
            }
        }

        bool ZEVDeclaresCursor(std::string const& in_text, bool in_backslashEscapes)
        {
            Lexer::Utf8Reader reader(in_text, in_backslashEscapes);
            Lexer::Token token{};
            // Stays true until a word is accepted, so empty text or text of comments alone ends in
            // false.
            bool first = true;
            while (reader.Next(token))
            {
                switch (token.m_kind)
                {
                case Lexer::Kind::COMMENT:
                    continue;
                case Lexer::Kind::OTHER:
                    if (first && !IsLeading(in_text, token))
                    {
                        return false;
                    }
                    continue;
                case Lexer::Kind::WORD:
                    // For "(select 1)" the bracket passes as leading and "select" is accepted
                    // here, while "explain select 1" stops at its first word.
                    if (first && !IsOneOfWords(in_text, token, s_queryWords))
                    {
                        return false;
                    }
                    first = false;
                    // Checked at any depth: "select a from t for update" is refused at its last
                    // word.
                    if (IsOneOfWords(in_text, token, s_refusedWords))
                    {
                        return false;
                    }
                    continue;
                // A constant or quoted name is harmless inside a query but cannot begin one.
                default:
                    if (first)
                    {
                        return false;
                    }
                    continue;
                }
            }
            // Only a semicolon ends a statement: a text without one is a single statement.
            return !first && ((std::string::npos == in_text.find(';')) ||
                              (ZEVSplitStatements(in_text, in_backslashEscapes).size() <= 1));
        }
    }
}
