/*
 * Counts the statements in a text and finds out whether it is an INSERT whose single VALUES row
 * can be repeated, keeping the positions of VALUES and of the row's brackets. ProcessStatement
 * resets the state and then runs one scanner over the text. The INSERT and VALUES handlers pull
 * tokens from that same scanner, each going on where the last one stopped, and the count grows as
 * a side effect of scanning. The answers therefore hold only once ProcessStatement has read the
 * text to its end.
 */
#include "DataEngine/ZEVQueryParser.h"

#include "Support/StatementLexer.h"
#include "Tools/KadroTrace.h"

using namespace Kadro::Support;

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        namespace
        {
            namespace Lexer = Support::StatementLexer;

            bool IsAsciiLetter(char16_t in_char)
            {
                return ((in_char >= u'A') && (in_char <= u'Z')) || ((in_char >= u'a') && (in_char <= u'z'));
            }

            bool IsPunctuation(char16_t in_char)
            {
                return (u'(' == in_char) || (u')' == in_char) || (u',' == in_char) || (u';' == in_char);
            }
        }

        // KeywordScanner ---------------------------------------------------------------------

        ZEVQueryParser::KeywordScanner::KeywordScanner() :
            m_text(kadro_wstring("", 0)), m_backslashEscapes(false), m_position(0), m_otherEnd(0), m_lastSemicolon(-1),
            m_count(1)
        {
        }

        // Starts a new text from its beginning but leaves the statement count running; ResetCount
        // is the separate step that clears it.
        void ZEVQueryParser::KeywordScanner::SetText(kadro_wstring const& in_text, bool in_backslashEscapes)
        {
            m_text = in_text.IsNull() ? kadro_wstring("", 0) : in_text;
            m_backslashEscapes = in_backslashEscapes;
            m_position = 0;
            // An end left over from the previous text would make Next read the new one character
            // by character, without the lexer.
            m_otherEnd = 0;
        }

        void ZEVQueryParser::KeywordScanner::ResetCount()
        {
            // -1 means that no semicolon is waiting for a statement to follow it. The count starts
            // at 1, so an empty text also counts as one statement.
            m_lastSemicolon = -1;
            m_count = 1;
        }

        // Takes the position of each piece of statement content and of each semicolon. In "A; B"
        // the semicolon is only remembered, and B raises the count to 2 and clears it. In "A;;B"
        // the second semicolon raises the count to 2 and B raises it to 3.
        void ZEVQueryParser::KeywordScanner::Count(int32_t in_position, bool in_semicolon)
        {
            // A trailing semicolon adds nothing; a statement after one adds one.
            if (in_position == m_lastSemicolon)
            {
                return;
            }
            if (in_semicolon)
            {
                if (-1 != m_lastSemicolon)
                {
                    ++m_count;
                }
                m_lastSemicolon = in_position;
            }
            else if (-1 != m_lastSemicolon)
            {
                ++m_count;
                m_lastSemicolon = -1;
            }
        }

        // Gives the next keyword in upper case, or false at the end of the text. With
        // in_punctuation it also gives names, brackets, commas and semicolons, which the row
        // analysis needs to see what follows a row.
        bool ZEVQueryParser::KeywordScanner::Next(std::string& out_token, bool in_punctuation)
        {
            char16_t const* const text = m_text.GetConstBuffer();
            int32_t const length = m_text.GetLength();
            while (m_position < length)
            {
                // m_otherEnd outlives the call: a run such as "), (" is handed out over several
                // calls, and the lexer is not asked again until the run is used up.
                if (m_position >= m_otherEnd)
                {
                    Lexer::Token const token = Lexer::Next(text, length, m_position, m_backslashEscapes);
                    if (Lexer::Kind::OTHER == token.m_kind)
                    {
                        // Blanks, operators and punctuation: read one character at a time below.
                        m_otherEnd = token.m_end;
                    }
                    else
                    {
                        m_position = token.m_end;
                        // Comments are passed over before Count, so a comment after the last
                        // semicolon does not make another statement.
                        if (Lexer::Kind::COMMENT == token.m_kind)
                        {
                            continue;
                        }
                        Count(token.m_start, false);
                        if (Lexer::Kind::WORD != token.m_kind)
                        {
                            // Constants, dollar quotes and quoted names hold no keyword.
                            continue;
                        }
                        // A keyword is ASCII letters alone; a word with any other character, or
                        // joined to a "$" (VALUES$1), is a name.
                        bool name = ((token.m_start > 0) && (u'$' == text[token.m_start - 1])) ||
                                    ((token.m_end < length) && (u'$' == text[token.m_end]));
                        for (int32_t i = token.m_start; !name && (i < token.m_end); ++i)
                        {
                            name = !IsAsciiLetter(text[i]);
                        }
                        if (name && !in_punctuation)
                        {
                            continue;
                        }
                        out_token.clear();
                        for (int32_t i = token.m_start; i < token.m_end; ++i)
                        {
                            // Lower case is turned into upper case by subtracting 32 ("v" is 118,
                            // "V" is 86), so callers compare with upper-case words only.
                            char16_t const c = text[i];
                            // Only ASCII survives narrowing: no other character can pass for a keyword's.
                            out_token.push_back(((c >= u'a') && (c <= u'z')) ? static_cast<char>(c - 32)
                                                : (c < 0x80)                 ? static_cast<char>(c)
                                                                             : '?');
                        }
                        if (!name)
                        {
                            KD_TRACE(4, "Keyword: %s", out_token.c_str());
                        }
                        return true;
                    }
                }
                // The position moves on before the character is looked at, so after a return it
                // stands one past the token; the bracket indexes are worked out from that.
                int32_t const at = m_position++;
                char16_t const c = text[at];
                if (Lexer::IsBlank(c))
                {
                    continue;
                }
                Count(at, u';' == c);
                if (in_punctuation && IsPunctuation(c))
                {
                    out_token.assign(1, static_cast<char>(c));
                    KD_TRACE(4, "Character: %s", out_token.c_str());
                    return true;
                }
            }
            return false;
        }

        // ZEVQueryParser ---------------------------------------------------------------------

        ZEVQueryParser::ZEVQueryParser() :
            m_isInsertWithValues(false), m_hasMultipleRows(false), m_valuesIndex(-1), m_openBracketIndex(-1),
            m_closeBracketIndex(-1)
        {
        }

        ZEVQueryParser::~ZEVQueryParser() {}

        ZEVQueryParser::KeywordScanner& ZEVQueryParser::GetScanner()
        {
            // Made on first use and then kept, so that all handlers share one position and one
            // count.
            if (!m_scanner)
            {
                m_scanner.reset(new KeywordScanner());
            }
            return *m_scanner;
        }

        int32_t ZEVQueryParser::GetQueryCount()
        {
            return GetScanner().GetQueryCount();
        }

        bool ZEVQueryParser::HasRepeatableRow()
        {
            // The count matters because ProcessInsertKeyword does not see semicolons: the VALUES
            // it found may stand in a later statement, and a count of 1 rules that out.
            return (1 == GetQueryCount()) && m_isInsertWithValues && !m_hasMultipleRows && (m_openBracketIndex >= 0) &&
                   (m_closeBracketIndex >= m_openBracketIndex);
        }

        void ZEVQueryParser::ProcessStatement(kadro_wstring const& in_text, bool in_backslashEscapes)
        {
            KeywordScanner& scanner = GetScanner();
            // A second analysis of the same text must not count its statements twice.
            scanner.ResetCount();
            scanner.SetText(in_text, in_backslashEscapes);
            ForgetInsert();

            std::string token;
            if (scanner.Next(token, false) && ("INSERT" == token))
            {
                ProcessInsertKeyword();
            }
            // The handlers may return in the middle of the text; reading the rest is what
            // completes the statement count.
            while (scanner.Next(token, false))
            {
            }
        }

        // Looks for the VALUES that starts the rows. "INSERT INTO t DEFAULT VALUES" has no row, so
        // DEFAULT ends the search before VALUES is reached, and the insert stays unmarked.
        void ZEVQueryParser::ProcessInsertKeyword()
        {
            KeywordScanner& scanner = GetScanner();
            std::string token;
            while (scanner.Next(token, false))
            {
                if (("EXTERNAL" == token) || ("DEFAULT" == token))
                {
                    return;
                }
                if ("VALUES" == token)
                {
                    ProcessValuesKeyword();
                    return;
                }
            }
        }

        void ZEVQueryParser::ProcessValuesKeyword()
        {
            KeywordScanner& scanner = GetScanner();
            m_isInsertWithValues = true;
            // The scanner stands just past the six letters. In "INSERT INTO t VALUES (?)" it is at
            // 20, so VALUES starts at 14; the brackets are then found at 21 and 23.
            m_valuesIndex = scanner.GetPosition() - 6;
            // Brackets open in the row; once the row has closed, only "," (another row) or the end
            // of the statement may follow: a row repeated for many parameter sets must not take
            // a RETURNING or ON CONFLICT clause apart.
            int32_t depth = 0;
            bool rowClosed = false;
            std::string token;
            while (scanner.Next(token, true))
            {
                if (rowClosed && ("," != token))
                {
                    // A semicolon leaves the row as found; whether another statement follows is
                    // left to the count.
                    if (";" != token)
                    {
                        ForgetInsert();
                    }
                    return;
                }
                if ("," == token)
                {
                    // Only a "," after the row is another row: one inside it (f(a, b), or after a
                    // call as in (LOWER(?), ?)) separates the row's own values.
                    if (rowClosed)
                    {
                        m_hasMultipleRows = true;
                        return;
                    }
                }
                else if ("(" == token)
                {
                    // Only the first bracket opens the row; those of calls inside it just raise
                    // the depth.
                    if (-1 == m_openBracketIndex)
                    {
                        m_openBracketIndex = scanner.GetPosition() - 1;
                    }
                    ++depth;
                }
                else if (")" == token)
                {
                    // Each closing bracket overwrites the last, so the one that closes the row
                    // remains. In (LOWER(?), ?) the depth goes 1, 2, 1, 0, and only the final 0
                    // closes the row. A closing bracket with none open takes it below 0 and also
                    // counts as closed.
                    m_closeBracketIndex = scanner.GetPosition() - 1;
                    --depth;
                    rowClosed = (depth <= 0);
                }
                else if ("VALUES" == token)
                {
                    // Another VALUES before the row has closed means the earlier one was not the
                    // keyword, and the analysis starts over from here. In "INSERT INTO values
                    // VALUES (?)" the index moves from 12 to 19.
                    m_isInsertWithValues = true;
                    m_valuesIndex = scanner.GetPosition() - 6;
                    m_hasMultipleRows = false;
                    m_openBracketIndex = -1;
                    m_closeBracketIndex = -1;
                    depth = 0;
                }
                else if (("SELECT" == token) || ("DEFAULT" == token))
                {
                    // A row with a subquery or a DEFAULT is not offered for repeating, so
                    // everything found so far is dropped.
                    ForgetInsert();
                    return;
                }
            }
        }

        void ZEVQueryParser::ForgetInsert()
        {
            // Makes HasRepeatableRow answer false until another row is found; -1 stands for a
            // position not found. The scanner and its statement count are left as they are.
            m_isInsertWithValues = false;
            m_hasMultipleRows = false;
            m_valuesIndex = -1;
            m_openBracketIndex = -1;
            m_closeBracketIndex = -1;
        }
    }
}
