#include "DataEngine/ZEVQueryParser.h"

#include "Tools/KadroTrace.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

using namespace Kadro::Support;

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        namespace
        {

            bool IsAsciiLetter(char16_t in_char)
            {
                return ((in_char >= u'A') && (in_char <= u'Z')) || ((in_char >= u'a') && (in_char <= u'z'));
            }

            /// A character that makes a word an identifier rather than a keyword.
            bool IsIdentifierPart(char16_t in_char)
            {
                if (((in_char >= u'0') && (in_char <= u'9')) || (u'$' == in_char) || (u'_' == in_char))
                {
                    return true;
                }
                return (in_char >= 0x80) && !((in_char >= 0xD800) && (in_char <= 0xDFFF));
            }

            /// A word character of ICU's regular expressions (what "\b" looks at).
            bool IsRegexWordChar(UChar32 in_char)
            {
                return u_hasBinaryProperty(in_char, UCHAR_ALPHABETIC) ||
                       (0 != (U_GET_GC_MASK(in_char) & (U_GC_M_MASK | U_GC_ND_MASK | U_GC_PC_MASK))) ||
                       (0x200C == in_char) || (0x200D == in_char);
            }

            /// Whether "\b" holds before the word character at in_position: the code point before
            /// it, passing over combining and format characters as ICU does, is no word character.
            bool WordBoundaryBefore(kadro_wstring const& in_text, int32_t in_position)
            {
                int32_t i = in_position;
                while (i > 0)
                {
                    UChar32 c = in_text.CodeUnitAt(i - 1);
                    --i;
                    if (U16_IS_TRAIL(c) && (i > 0) && U16_IS_LEAD(in_text.CodeUnitAt(i - 1)))
                    {
                        c = U16_GET_SUPPLEMENTARY(in_text.CodeUnitAt(i - 1), c);
                        --i;
                    }
                    if (u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND) || (U_FORMAT_CHAR == u_charType(c)))
                    {
                        continue;
                    }
                    return !IsRegexWordChar(c);
                }
                return true;
            }

            int32_t Find(kadro_wstring const& in_text, int32_t in_from, char16_t in_char)
            {
                const int32_t length = in_text.GetLength();
                for (int32_t i = in_from; i < length; ++i)
                {
                    if (in_char == in_text.CodeUnitAt(i))
                    {
                        return i;
                    }
                }
                return -1;
            }

            /// The end of an E'' string whose body starts at in_body, or -1. A backslash escapes
            /// the next character; with no unescaped quote the pattern backtracks to the last
            /// quote of the text.
            int32_t EscapeStringEnd(kadro_wstring const& in_text, int32_t in_body)
            {
                const int32_t length = in_text.GetLength();
                for (int32_t i = in_body; i < length; ++i)
                {
                    const char16_t c = in_text.CodeUnitAt(i);
                    if ((u'\\' == c) && (i + 1 < length))
                    {
                        ++i;
                    }
                    else if (u'\'' == c)
                    {
                        return i + 1;
                    }
                }
                for (int32_t i = length - 1; i >= in_body; --i)
                {
                    if (u'\'' == in_text.CodeUnitAt(i))
                    {
                        return i + 1;
                    }
                }
                return -1;
            }

            /// The end of a block comment whose body starts at in_body, or -1. As in the pattern,
            /// "/*/" opens no comment.
            int32_t BlockCommentEnd(kadro_wstring const& in_text, int32_t in_body)
            {
                const int32_t length = in_text.GetLength();
                if ((in_body < length) && (u'/' == in_text.CodeUnitAt(in_body)))
                {
                    return -1;
                }
                for (int32_t i = in_body; i + 1 < length; ++i)
                {
                    if ((u'*' == in_text.CodeUnitAt(i)) && (u'/' == in_text.CodeUnitAt(i + 1)))
                    {
                        return i + 2;
                    }
                }
                return -1;
            }

            /// Upper case for ASCII letters only: keywords are ASCII, and every position stays the
            /// position of the same character in the caller's text.
            kadro_wstring AsciiUpper(kadro_wstring const& in_text)
            {
                const int length = in_text.GetLength();
                std::u16string units(static_cast<size_t>(length), u'\0');
                for (int i = 0; i < length; ++i)
                {
                    char16_t c = in_text.CodeUnitAt(i);
                    units[static_cast<size_t>(i)] = ((c >= u'a') && (c <= u'z')) ? static_cast<char16_t>(c - 32) : c;
                }
                kadro_wstring result;
                result.SetImpl(new icu::UnicodeString(units.data(), length));
                return result;
            }
        }

        const char* const ZEVQueryParser::SKIP_PATTERN =
            "(?:        \" [^\"]* \" |   \\b E   ' (?: \\\\.  |  [^'] )* ' |  (?<! E ) ' [^']*   ' |  \\[ [^\\]]* \\] "
            "| -- [^\\n]*   $| /[*]  (?: [^/] | (?<= [^*]) / )*  \\*/|  [^A-Za-z\\(\\)\\,;])*";

        int32_t ZEVQueryParser::Skip(kadro_wstring const& in_text, int32_t in_position)
        {
            const int32_t length = in_text.GetLength();
            int32_t position = (in_position < 0) ? 0 : in_position;
            while (position < length)
            {
                const char16_t c = in_text.CodeUnitAt(position);
                const char16_t next = (position + 1 < length) ? in_text.CodeUnitAt(position + 1) : u'\0';
                int32_t end = -1;
                switch (c)
                {
                case u'"':
                    end = Find(in_text, position + 1, u'"');
                    end = (end < 0) ? -1 : end + 1;
                    break;
                case u'E':
                    if ((u'\'' == next) && WordBoundaryBefore(in_text, position))
                    {
                        end = EscapeStringEnd(in_text, position + 2);
                    }
                    break;
                case u'\'':
                    if ((0 == position) || (u'E' != in_text.CodeUnitAt(position - 1)))
                    {
                        end = Find(in_text, position + 1, u'\'');
                        end = (end < 0) ? -1 : end + 1;
                    }
                    break;
                case u'[':
                    end = Find(in_text, position + 1, u']');
                    end = (end < 0) ? -1 : end + 1;
                    break;
                case u'-':
                    if (u'-' == next)
                    {
                        // To the end of the line, the line feed itself left to the next round.
                        end = Find(in_text, position + 2, u'\n');
                        end = (end < 0) ? length : end;
                    }
                    break;
                case u'/':
                    if (u'*' == next)
                    {
                        end = BlockCommentEnd(in_text, position + 2);
                    }
                    break;
                default:
                    break;
                }
                if (end >= 0)
                {
                    position = end;
                    continue;
                }
                if (IsAsciiLetter(c) || (u'(' == c) || (u')' == c) || (u',' == c) || (u';' == c))
                {
                    break;
                }
                position += (U16_IS_LEAD(c) && U16_IS_TRAIL(next)) ? 2 : 1;
            }
            return position;
        }

        // KeywordScanner ---------------------------------------------------------------------

        ZEVQueryParser::KeywordScanner::KeywordScanner() :
            m_text(kadro_wstring("", 0)), m_position(0), m_lastSemicolon(-1), m_count(1)
        {
        }

        void ZEVQueryParser::KeywordScanner::SetText(kadro_wstring const& in_text)
        {
            m_text = in_text.IsNull() ? kadro_wstring("", 0) : in_text;
            m_position = 0;
        }

        void ZEVQueryParser::KeywordScanner::ResetCount()
        {
            m_lastSemicolon = -1;
            m_count = 1;
        }

        bool ZEVQueryParser::KeywordScanner::Next(std::string& out_token, bool in_punctuation)
        {
            const int32_t length = m_text.GetLength();
            for (;;)
            {
                m_position = Skip(m_text, m_position);
                if (m_position >= length)
                {
                    return false;
                }
                const char16_t current = m_text.CodeUnitAt(m_position);

                // A trailing semicolon adds nothing; a statement after one adds one.
                if (m_position != m_lastSemicolon)
                {
                    if (u';' == current)
                    {
                        if (-1 != m_lastSemicolon)
                        {
                            ++m_count;
                        }
                        m_lastSemicolon = m_position;
                    }
                    else if (-1 != m_lastSemicolon)
                    {
                        ++m_count;
                        m_lastSemicolon = -1;
                    }
                }

                if (!IsAsciiLetter(current))
                {
                    ++m_position;
                    if (!in_punctuation)
                    {
                        continue;
                    }
                    out_token.assign(1, static_cast<char>(current));
                    KD_TRACE(4, "Character: %s", out_token.c_str());
                    return true;
                }

                const int32_t start = m_position;
                bool identifier = (start > 0) && IsIdentifierPart(m_text.CodeUnitAt(start - 1));
                int32_t end = start;
                while (end < length)
                {
                    const char16_t c = m_text.CodeUnitAt(end);
                    if (IsAsciiLetter(c))
                    {
                        ++end;
                    }
                    else if (IsIdentifierPart(c))
                    {
                        identifier = true;
                        ++end;
                    }
                    else
                    {
                        break;
                    }
                }
                m_position = end;
                if (identifier && !in_punctuation)
                {
                    continue;
                }
                // An identifier's token takes the characters before its first letter too, so that
                // "_VALUES" never reads as VALUES.
                int32_t tokenStart = start;
                while (identifier && (tokenStart > 0) && IsIdentifierPart(m_text.CodeUnitAt(tokenStart - 1)))
                {
                    --tokenStart;
                }
                out_token.clear();
                for (int32_t i = tokenStart; i < end; ++i)
                {
                    const char16_t c = m_text.CodeUnitAt(i);
                    // Only ASCII survives narrowing: no other character can pass for a keyword's.
                    out_token.push_back((c < 0x80) ? static_cast<char>(c) : '?');
                }
                if (!identifier)
                {
                    KD_TRACE(4, "Keyword: %s", out_token.c_str());
                }
                return true;
            }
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

        void ZEVQueryParser::ProcessStatement(kadro_wstring const& in_text)
        {
            KeywordScanner& scanner = GetScanner();
            // A second analysis of the same text must not count its statements twice.
            scanner.ResetCount();
            scanner.SetText(AsciiUpper(in_text));
            ForgetInsert();

            std::string token;
            if (scanner.Next(token, false) && ("INSERT" == token))
            {
                ProcessInsertKeyword();
            }
            while (scanner.Next(token, false))
            {
            }
        }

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
                    if (-1 == m_openBracketIndex)
                    {
                        m_openBracketIndex = scanner.GetPosition() - 1;
                    }
                    ++depth;
                }
                else if (")" == token)
                {
                    m_closeBracketIndex = scanner.GetPosition() - 1;
                    --depth;
                    rowClosed = (depth <= 0);
                }
                else if ("VALUES" == token)
                {
                    m_isInsertWithValues = true;
                    m_valuesIndex = scanner.GetPosition() - 6;
                    m_hasMultipleRows = false;
                    m_openBracketIndex = -1;
                    m_closeBracketIndex = -1;
                    depth = 0;
                }
                else if (("SELECT" == token) || ("DEFAULT" == token))
                {
                    ForgetInsert();
                    return;
                }
            }
        }

        void ZEVQueryParser::ForgetInsert()
        {
            m_isInsertWithValues = false;
            m_hasMultipleRows = false;
            m_valuesIndex = -1;
            m_openBracketIndex = -1;
            m_closeBracketIndex = -1;
        }
    }
}
