#include "Support/StatementLexer.h"

#include "PlatformAbstraction/StatementSpans.h"
#include "Support/SensitiveKeys.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Kadro
{
    namespace Support
    {
        namespace StatementLexer
        {
            namespace
            {
                using Span = HiddenSpan;

                // A word's ASCII letters upper-cased; any other character is a separator to the key
                // names' rule.
                std::string AsciiWord(char16_t const* in_text, int in_start, int in_end)
                {
                    std::string word;
                    for (int i = in_start; i < in_end; ++i)
                    {
                        char16_t const unit = in_text[i];
                        word += (unit < 0x80) ? static_cast<char>(std::toupper(static_cast<int>(unit))) : '_';
                    }
                    return word;
                }

                // A credential word is one the setting keys' rule takes for a secret's name (PASSWORD,
                // SECRET_ACCESS_KEY, MASTER_SYMMETRIC_KEY, SESSION_TOKEN, sslpassword ...): one rule,
                // no list of the statements that take credentials.
                bool IsSecretWord(std::string const& in_word)
                {
                    return IsSensitiveKeyName(kadro_wstring(in_word));
                }

                bool IsKeyUnit(char16_t in_unit)
                {
                    return ((in_unit >= u'a') && (in_unit <= u'z')) || ((in_unit >= u'A') && (in_unit <= u'Z')) ||
                           ((in_unit >= u'0') && (in_unit <= u'9')) || (u'_' == in_unit);
                }

                /// The body of a string constant or dollar quote: after the opening quote (or tag) and
                /// before the closing one, if any.
                std::pair<int, int> Body(char16_t const* in_text, Token const& in_token)
                {
                    char16_t const opener = (Kind::STRING == in_token.m_kind) ? u'\'' : u'$';
                    int body = in_token.m_start;
                    while ((body < in_token.m_end) && (opener != in_text[body]))
                    {
                        ++body;
                    }
                    int const tag = body;
                    if (u'$' == opener)
                    {
                        ++body;
                        while ((body < in_token.m_end) && (u'$' != in_text[body]))
                        {
                            ++body;
                        }
                    }
                    body = std::min(body + 1, in_token.m_end);
                    int const tagLength = body - tag;
                    int bodyEnd = in_token.m_end;
                    if ((bodyEnd - body >= tagLength) && (opener == in_text[bodyEnd - 1]))
                    {
                        bodyEnd -= (u'$' == opener) ? tagLength : 1;
                    }
                    return std::make_pair(body, bodyEnd);
                }

                /// Where a value of a connection string that starts at in_value ends: a braced one at its
                /// closing brace ("}}" is a brace inside it), a quoted one at the end of the body, any
                /// other at a blank that no backslash escapes.
                int ValueEnd(char16_t const* in_text, int in_value, int in_bodyEnd)
                {
                    if ((in_value < in_bodyEnd) && ((u'\'' == in_text[in_value]) || (u'\\' == in_text[in_value])))
                    {
                        return in_bodyEnd;
                    }
                    int end = in_value;
                    if ((end < in_bodyEnd) && (u'{' == in_text[end]))
                    {
                        for (++end; end < in_bodyEnd; ++end)
                        {
                            if (u'}' != in_text[end])
                            {
                                continue;
                            }
                            if ((end + 1 < in_bodyEnd) && (u'}' == in_text[end + 1]))
                            {
                                ++end;
                                continue;
                            }
                            return end + 1;
                        }
                        return in_bodyEnd;
                    }
                    while ((end < in_bodyEnd) && !IsBlank(in_text[end]))
                    {
                        end += ((u'\\' == in_text[end]) && (end + 1 < in_bodyEnd)) ? 2 : 1;
                    }
                    return std::min(end, in_bodyEnd);
                }

                /// In the body of a string constant or dollar quote that holds a connection string, the
                /// value of each key=value whose key names a secret (password=..., sslpassword=...,
                /// PWD={...}), and the password of a URI (postgresql://user:password@host).
                void ConnectionStringSpans(char16_t const* in_text, Token const& in_token, std::vector<Span>& io_spans)
                {
                    std::pair<int, int> const range = Body(in_text, in_token);
                    int const body = range.first;
                    int const bodyEnd = range.second;
                    for (int i = body; i < bodyEnd; ++i)
                    {
                        if (u'=' == in_text[i])
                        {
                            int keyEnd = i;
                            while ((keyEnd > body) && IsBlank(in_text[keyEnd - 1]))
                            {
                                --keyEnd;
                            }
                            int keyStart = keyEnd;
                            while ((keyStart > body) && IsKeyUnit(in_text[keyStart - 1]))
                            {
                                --keyStart;
                            }
                            if ((keyStart == keyEnd) || !IsSecretWord(AsciiWord(in_text, keyStart, keyEnd)))
                            {
                                continue;
                            }
                            int value = i + 1;
                            while ((value < bodyEnd) && IsBlank(in_text[value]))
                            {
                                ++value;
                            }
                            int const valueEnd = ValueEnd(in_text, value, bodyEnd);
                            if (valueEnd > value)
                            {
                                io_spans.push_back(Span{value, valueEnd, true});
                            }
                            i = std::max(i, valueEnd - 1);
                        }
                        else if ((u':' == in_text[i]) && (i + 2 < bodyEnd) && (u'/' == in_text[i + 1]) &&
                                 (u'/' == in_text[i + 2]))
                        {
                            // user:password@ before the host.
                            int at = i + 3;
                            while ((at < bodyEnd) && (u'@' != in_text[at]) && (u'/' != in_text[at]) &&
                                   !IsBlank(in_text[at]))
                            {
                                ++at;
                            }
                            if ((at < bodyEnd) && (u'@' == in_text[at]))
                            {
                                for (int colon = i + 3; colon < at; ++colon)
                                {
                                    if (u':' == in_text[colon])
                                    {
                                        io_spans.push_back(Span{colon + 1, at, true});
                                        break;
                                    }
                                }
                            }
                            i = at;
                        }
                    }
                }

                /// Where the first credential word of a constant's body ends, or -1: a statement built
                /// as text names its credential inside a constant (EXECUTE 'ALTER ROLE r PASSWORD ...',
                /// format('... PASSWORD %L', ...)).
                int CredentialWordEnd(char16_t const* in_text, std::pair<int, int> const& in_body)
                {
                    for (int i = in_body.first; i < in_body.second;)
                    {
                        if (!IsKeyUnit(in_text[i]))
                        {
                            ++i;
                            continue;
                        }
                        int end = i;
                        while ((end < in_body.second) && IsKeyUnit(in_text[end]))
                        {
                            ++end;
                        }
                        if (IsSecretWord(AsciiWord(in_text, i, end)))
                        {
                            return end;
                        }
                        i = end;
                    }
                    return -1;
                }

                bool IsDigitUnit(char16_t in_unit)
                {
                    return (in_unit >= u'0') && (in_unit <= u'9');
                }

                /// The value of a hex digit, or -1.
                int HexValue(char16_t in_unit)
                {
                    if (IsDigitUnit(in_unit))
                    {
                        return in_unit - u'0';
                    }
                    if ((in_unit >= u'a') && (in_unit <= u'f'))
                    {
                        return in_unit - u'a' + 10;
                    }
                    if ((in_unit >= u'A') && (in_unit <= u'F'))
                    {
                        return in_unit - u'A' + 10;
                    }
                    return -1;
                }

                /// The number written by up to in_most digits of in_base from io_at, which moves past
                /// them; -1 when fewer than in_least are there.
                long ReadDigits(char16_t const* in_text, int in_end, int& io_at, int in_base, int in_least, int in_most)
                {
                    long value = 0;
                    int count = 0;
                    while ((count < in_most) && (io_at < in_end))
                    {
                        int const digit = HexValue(in_text[io_at]);
                        if ((digit < 0) || (digit >= in_base))
                        {
                            break;
                        }
                        value = value * in_base + digit;
                        ++io_at;
                        ++count;
                    }
                    return (count < in_least) ? -1 : value;
                }

                bool IsOneOfUnits(char16_t in_unit, char16_t const* in_units)
                {
                    for (char16_t const* unit = in_units; 0 != *unit; ++unit)
                    {
                        if (*unit == in_unit)
                        {
                            return true;
                        }
                    }
                    return false;
                }

                void AppendCodePoint(long in_codePoint, std::u16string& io_units)
                {
                    if ((in_codePoint < 0) || (in_codePoint > 0x10FFFF))
                    {
                        io_units += u'\uFFFD';
                    }
                    else if (in_codePoint < 0x10000)
                    {
                        io_units += static_cast<char16_t>(in_codePoint);
                    }
                    else
                    {
                        io_units += static_cast<char16_t>(0xD7C0 + (in_codePoint >> 10));
                        io_units += static_cast<char16_t>(0xDC00 + (in_codePoint & 0x3FF));
                    }
                }

                /// A quoted body [in_start, in_end) as the server reads it: a doubled in_quote is one;
                /// with in_unicodeEscape (U&"..." and U&'...', 0 for none) <e>XXXX, <e>+XXXXXX and
                /// <e><e> are one character; with in_backslashes \x41, \101, \u0041, \U00000041 and
                /// \<c> are. A name or constant written with escapes holds the credential word it
                /// spells (U&"pass\0077ord").
                std::u16string ReadEscapes(char16_t const* in_text, int in_start, int in_end, char16_t in_quote,
                                           char16_t in_unicodeEscape, bool in_backslashes)
                {
                    std::u16string units;
                    for (int i = in_start; i < in_end;)
                    {
                        char16_t const unit = in_text[i++];
                        if ((in_quote == unit) && (i < in_end) && (in_quote == in_text[i]))
                        {
                            units += unit;
                            ++i;
                        }
                        else if ((0 != in_unicodeEscape) && (in_unicodeEscape == unit) && (i < in_end))
                        {
                            if (in_unicodeEscape == in_text[i])
                            {
                                units += unit;
                                ++i;
                                continue;
                            }
                            bool const wide = (u'+' == in_text[i]);
                            int at = wide ? i + 1 : i;
                            long const codePoint = ReadDigits(in_text, in_end, at, 16, wide ? 6 : 4, wide ? 6 : 4);
                            if (codePoint < 0)
                            {
                                units += unit;
                                continue;
                            }
                            AppendCodePoint(codePoint, units);
                            i = at;
                        }
                        else if (in_backslashes && (u'\\' == unit) && (i < in_end))
                        {
                            char16_t const kind = in_text[i];
                            int at = i + 1;
                            long codePoint = -1;
                            if ((u'x' == kind) || (u'u' == kind) || (u'U' == kind))
                            {
                                int const digits = (u'x' == kind) ? 2 : ((u'u' == kind) ? 4 : 8);
                                codePoint = ReadDigits(in_text, in_end, at, 16, (u'x' == kind) ? 1 : digits, digits);
                            }
                            else if ((kind >= u'0') && (kind <= u'7'))
                            {
                                at = i;
                                codePoint = ReadDigits(in_text, in_end, at, 8, 1, 3);
                            }
                            if (codePoint < 0)
                            {
                                // \b, \f, \n, \r and \t part words as a blank does; \<c> is c.
                                units += IsOneOfUnits(kind, u"bfnrt") ? u' ' : kind;
                                i += 1;
                                continue;
                            }
                            AppendCodePoint(codePoint, units);
                            i = at;
                        }
                        else
                        {
                            units += unit;
                        }
                    }
                    return units;
                }

                /// Where the blanks and comments from in_position end.
                int SkipBlanks(char16_t const* in_text, int in_length, int in_position, bool in_backslashEscapes)
                {
                    while (in_position < in_length)
                    {
                        if (IsBlank(in_text[in_position]))
                        {
                            ++in_position;
                            continue;
                        }
                        Token const token = Next(in_text, in_length, in_position, in_backslashEscapes);
                        if (Kind::COMMENT != token.m_kind)
                        {
                            break;
                        }
                        in_position = token.m_end;
                    }
                    return in_position;
                }

                /// The UESCAPE clause of a U& name or constant that ends at in_end: the escape character
                /// it names (else the backslash), and where it ends (in_end when there is none). It is
                /// part of the name or constant: neither a value nor a word that ends a clause.
                struct UnicodeEscape
                {
                    char16_t m_escape;
                    int m_end;
                };

                UnicodeEscape UnicodeEscapeAfter(char16_t const* in_text, int in_length, int in_end,
                                                 bool in_backslashEscapes)
                {
                    UnicodeEscape none{u'\\', in_end};
                    int at = SkipBlanks(in_text, in_length, in_end, in_backslashEscapes);
                    if (at >= in_length)
                    {
                        return none;
                    }
                    Token const word = Next(in_text, in_length, at, in_backslashEscapes);
                    if ((Kind::WORD != word.m_kind) || ("UESCAPE" != AsciiWord(in_text, word.m_start, word.m_end)))
                    {
                        return none;
                    }
                    none.m_end = word.m_end;
                    at = SkipBlanks(in_text, in_length, word.m_end, in_backslashEscapes);
                    if (at >= in_length)
                    {
                        return none;
                    }
                    Token const constant = Next(in_text, in_length, at, in_backslashEscapes);
                    if (Kind::STRING != constant.m_kind)
                    {
                        return none;
                    }
                    bool const quoted = (constant.m_end - constant.m_start == 3) && (u'\'' == in_text[at]);
                    return UnicodeEscape{quoted ? in_text[at + 1] : u'\\', constant.m_end};
                }

                bool IsUnicodePrefixed(char16_t const* in_text, Token const& in_token)
                {
                    return ((u'U' == in_text[in_token.m_start]) || (u'u' == in_text[in_token.m_start])) &&
                           (u'&' == in_text[in_token.m_start + 1]);
                }

                /// The name of a quoted name token as the server reads it: without its quotes, its
                /// doubled quotes and (U&"...") escapes read.
                std::string QuotedName(char16_t const* in_text, int in_length, Token const& in_token,
                                       bool in_backslashEscapes)
                {
                    int quote = in_token.m_start;
                    while ((quote < in_token.m_end) && (u'"' != in_text[quote]))
                    {
                        ++quote;
                    }
                    // A name left open runs to the end of the text, its last character in it.
                    bool const closed = (in_token.m_end - 1 > quote) && (u'"' == in_text[in_token.m_end - 1]);
                    int const close = closed ? in_token.m_end - 1 : in_token.m_end;
                    char16_t const escape =
                        IsUnicodePrefixed(in_text, in_token)
                            ? UnicodeEscapeAfter(in_text, in_length, in_token.m_end, in_backslashEscapes).m_escape
                            : char16_t(0);
                    std::u16string const name = ReadEscapes(in_text, quote + 1, close, u'"', escape, false);
                    return AsciiWord(name.data(), 0, static_cast<int>(name.size()));
                }

                /// Where a numeric constant that starts at in_start ends: digits (0x1F, 1_000 too), a
                /// fraction, an exponent.
                int NumberEnd(char16_t const* in_text, int in_length, int in_start)
                {
                    int end = in_start;
                    auto const word = [&]()
                    {
                        while ((end < in_length) && IsKeyUnit(in_text[end]))
                        {
                            ++end;
                        }
                    };
                    word();
                    if ((end + 1 < in_length) && (u'.' == in_text[end]) && IsDigitUnit(in_text[end + 1]))
                    {
                        ++end;
                        word();
                    }
                    if ((end + 1 < in_length) && ((u'e' == in_text[end - 1]) || (u'E' == in_text[end - 1])) &&
                        ((u'+' == in_text[end]) || (u'-' == in_text[end])) && IsDigitUnit(in_text[end + 1]))
                    {
                        ++end;
                        word();
                    }
                    return end;
                }

                /// The reserved words that begin another clause of a statement: a credential word's
                /// clause ends there (SELECT password_hash FROM t WHERE ...). The words that join a
                /// credential word to its value (TO, AS, WITH, =) are none of them.
                bool IsClauseWord(std::string const& in_word)
                {
                    static constexpr char const* CLAUSE_WORDS[] = {
                        "AND",       "ELSE", "END",   "EXCEPT", "FETCH",  "FOR",  "FROM",  "GROUP",     "HAVING",
                        "INTERSECT", "INTO", "LIMIT", "OFFSET", "ON",     "OR",   "ORDER", "RETURNING", "SELECT",
                        "SET",       "THEN", "UNION", "USING",  "VALUES", "WHEN", "WHERE", "WINDOW"};
                    for (char const* word : CLAUSE_WORDS)
                    {
                        if (in_word == word)
                        {
                            return true;
                        }
                    }
                    return false;
                }

                /// The clause of a credential word: from the word to where its clause ends, every
                /// constant is secret, whichever words or signs join them (PASSWORD 'x', SET
                /// app.password TO 'x', CREDENTIALS AS 'x', api_token = crypt('x', ...)). A name that
                /// holds a credential word and opens parentheses is a call: every constant of the call is
                /// secret (change_password('u', 'x')).
                struct Clause
                {
                    bool m_open = false;
                    /// Its parenthesis depth: a ')' below it ends it, as a ';' does.
                    int m_depth = 0;
                    /// A call's parentheses: only their ')' ends it.
                    bool m_call = false;
                    /// Nothing has followed the word yet: a '(' now makes the clause a call.
                    bool m_fresh = false;
                    /// A value stood at the clause's depth: a word there now begins another clause
                    /// (PASSWORD 'x' VALID UNTIL 'infinity'), a ',' only when no constant follows.
                    bool m_valued = false;
                    /// After '=' or TO: a bare word here is the value (SET app.password TO hunter2).
                    bool m_afterJoiner = false;
                };

                /// The part of an INSERT being read.
                enum class InsertPart
                {
                    NONE,
                    /// INSERT INTO t, and after its column list.
                    TARGET,
                    COLUMNS,
                    /// The VALUES lists.
                    ROWS
                };

                struct Insert
                {
                    InsertPart m_part = InsertPart::NONE;
                    /// The parenthesis depth of the word INSERT.
                    int m_depth = 0;
                    /// The column list was read.
                    bool m_listed = false;
                    /// By place in the column list, up to the last: the name holds a credential word.
                    std::vector<bool> m_secret;
                    /// The place in the column list or the row being read.
                    size_t m_item = 0;
                };

                /// Reads one text (the statement, or a dollar-quoted body of it) for the spans to hide.
                class SecretReader
                {
                public:
                    SecretReader(char16_t const* in_text, bool in_backslashEscapes, std::vector<Span>& io_spans,
                                 std::vector<std::pair<int, int>>& io_bodies) :
                        m_text(in_text),
                        m_backslashEscapes(in_backslashEscapes), m_spans(io_spans), m_bodies(io_bodies)
                    {
                    }

                    void Read(std::pair<int, int> const& in_range)
                    {
                        m_start = in_range.first;
                        m_end = in_range.second;
                        m_clause = Clause();
                        m_depth = 0;
                        m_named = false;
                        m_joining = false;
                        m_candidate = std::make_pair(-1, -1);
                        m_cases.clear();
                        m_insert = Insert();
                        m_position = m_start;
                        while (m_position < m_end)
                        {
                            Token const token = Next(m_text, m_end, m_position, m_backslashEscapes);
                            m_position = token.m_end;
                            switch (token.m_kind)
                            {
                            case Kind::STRING:
                            case Kind::DOLLAR_QUOTED:
                                OnConstant(token);
                                SkipUnicodeEscape(token);
                                break;
                            case Kind::WORD:
                                OnWord(token);
                                break;
                            case Kind::QUOTED_NAME:
                                m_joining = false;
                                if ((token.m_end == m_end) && (u'"' != m_text[m_end - 1]) && Masking())
                                {
                                    // A name left open takes the rest of the text, as a string does.
                                    m_spans.push_back(Span{token.m_start, token.m_end, true});
                                    break;
                                }
                                // OPTIONS (SET "password" '...'): a quoted credential word is one too.
                                OnName(token.m_start, token.m_end, QuotedName(m_text, m_end, token, m_backslashEscapes),
                                       true);
                                SkipUnicodeEscape(token);
                                break;
                            case Kind::COMMENT:
                                m_joining = false;
                                break;
                            case Kind::OTHER:
                                OnSigns(token);
                                break;
                            }
                        }
                        EndCandidate(true);
                    }

                private:
                    /// Whether a constant here is secret.
                    bool Masking() const
                    {
                        return m_named || (m_clause.m_open && (m_depth >= m_clause.m_depth)) || InSecretColumn();
                    }

                    /// In a row of an INSERT's VALUES, at the place of a column whose name holds a
                    /// credential word.
                    bool InSecretColumn() const
                    {
                        return (InsertPart::ROWS == m_insert.m_part) && (m_depth > m_insert.m_depth) &&
                               (m_insert.m_item < m_insert.m_secret.size()) && m_insert.m_secret[m_insert.m_item];
                    }

                    /// The UESCAPE clause after a U& name or constant is part of it.
                    void SkipUnicodeEscape(Token const& in_token)
                    {
                        if ((in_token.m_end - in_token.m_start > 2) && IsUnicodePrefixed(m_text, in_token))
                        {
                            int const end = UnicodeEscapeAfter(m_text, m_end, in_token.m_end, m_backslashEscapes).m_end;
                            if (end > in_token.m_end)
                            {
                                m_position = std::max(m_position, end);
                                m_joining = false;
                            }
                        }
                    }

                    /// A value at the clause's own depth.
                    void Valued()
                    {
                        if (m_clause.m_open && !m_clause.m_call && (m_depth == m_clause.m_depth))
                        {
                            m_clause.m_valued = true;
                        }
                        m_clause.m_fresh = false;
                        m_clause.m_afterJoiner = false;
                    }

                    /// The word after a joiner is decided by what follows it: a '(' makes it a function,
                    /// a '.' a qualified name, a constant a type's name; anything else a value.
                    void EndCandidate(bool in_value)
                    {
                        if (m_candidate.first < 0)
                        {
                            return;
                        }
                        if (in_value)
                        {
                            m_spans.push_back(Span{m_candidate.first, m_candidate.second, true});
                            Valued();
                        }
                        m_candidate = std::make_pair(-1, -1);
                    }

                    /// Where the credential word a constant names ends (EXECUTE 'ALTER ROLE r PASSWORD
                    /// ...', set_config('app.password', ...)), its escapes read; the body's start when
                    /// only the escapes spell it; -1 when it names none.
                    int NamedWordEnd(Token const& in_token, std::pair<int, int> const& in_body) const
                    {
                        int const wordEnd = CredentialWordEnd(m_text, in_body);
                        if ((wordEnd >= 0) || (Kind::STRING != in_token.m_kind))
                        {
                            return wordEnd;
                        }
                        bool const unicode = IsUnicodePrefixed(m_text, in_token);
                        bool const backslashes =
                            !unicode && TakesBackslashes(m_text, m_end, in_body.first - 1, m_backslashEscapes);
                        if (!unicode && !backslashes)
                        {
                            return -1;
                        }
                        char16_t const escape =
                            unicode ? UnicodeEscapeAfter(m_text, m_end, in_token.m_end, m_backslashEscapes).m_escape
                                    : char16_t(0);
                        std::u16string const body =
                            ReadEscapes(m_text, in_body.first, in_body.second, u'\'', escape, backslashes);
                        return (CredentialWordEnd(body.data(), std::make_pair(0, static_cast<int>(body.size()))) >= 0)
                                   ? in_body.first
                                   : -1;
                    }

                    void OnConstant(Token const& in_token)
                    {
                        EndCandidate(false);
                        std::pair<int, int> const body = Body(m_text, in_token);
                        int const wordEnd = NamedWordEnd(in_token, body);
                        if (m_joining && (Kind::STRING == in_token.m_kind))
                        {
                            // Constants the server joins into one (blanks holding a line break between
                            // them) are masked together.
                            m_spans.back().m_end = in_token.m_end;
                        }
                        else if (Masking())
                        {
                            m_spans.push_back(Span{in_token.m_start, in_token.m_end, false});
                            m_joining = Kind::STRING == in_token.m_kind;
                        }
                        else
                        {
                            m_joining = false;
                            ConnectionStringSpans(m_text, in_token, m_spans);
                            if ((wordEnd >= 0) && (Kind::STRING == in_token.m_kind) && (wordEnd < body.second))
                            {
                                m_spans.push_back(Span{wordEnd, body.second, true});
                            }
                            if (Kind::DOLLAR_QUOTED == in_token.m_kind)
                            {
                                // A body in dollar quotes is statement text (DO $$ ... PASSWORD '...' $$).
                                m_bodies.push_back(body);
                            }
                        }
                        Valued();
                        // Masked or not, a constant that names a credential makes the later ones of its
                        // statement secret (format's arguments come in any order).
                        m_named = m_named || (wordEnd >= 0);
                    }

                    void OnWord(Token const& in_token)
                    {
                        m_joining = false;
                        int const start = in_token.m_start;
                        if (!IsDigitUnit(m_text[start]))
                        {
                            OnName(start, in_token.m_end, AsciiWord(m_text, start, in_token.m_end), false);
                            return;
                        }
                        if ((start > m_start) && (u'$' == m_text[start - 1]))
                        {
                            // $1: a parameter, no constant.
                            m_clause.m_fresh = false;
                            return;
                        }
                        EndCandidate(false);
                        m_position = std::max(m_position, NumberEnd(m_text, m_end, start));
                        if (Masking())
                        {
                            m_spans.push_back(Span{start, m_position, true});
                        }
                        Valued();
                    }

                    /// A word, or a quoted name (in_quoted), read as its name.
                    void OnName(int in_start, int in_end, std::string const& in_name, bool in_quoted)
                    {
                        OnInsertName(in_name, in_quoted);
                        EndCandidate(true);
                        if (!in_quoted && ("CASE" == in_name))
                        {
                            // A CASE expression is one value, to its END: a level, as a parenthesis is.
                            m_cases.push_back(m_depth);
                            ++m_depth;
                            m_clause.m_fresh = false;
                            m_clause.m_afterJoiner = false;
                            return;
                        }
                        if (!in_quoted && ("END" == in_name) && !m_cases.empty() && (m_cases.back() + 1 == m_depth))
                        {
                            CloseLevel();
                            m_clause.m_fresh = false;
                            return;
                        }
                        if (m_clause.m_open)
                        {
                            if (m_clause.m_call || (m_depth != m_clause.m_depth))
                            {
                                // In a call or a parenthesis of the clause only constants count.
                                m_clause.m_fresh = false;
                                return;
                            }
                            if (m_clause.m_afterJoiner && !m_clause.m_valued)
                            {
                                if (!in_quoted && (("NULL" == in_name) || ("DEFAULT" == in_name)))
                                {
                                    // The value's absence, no secret.
                                    Valued();
                                    return;
                                }
                                m_candidate = std::make_pair(in_start, in_end);
                                m_clause.m_afterJoiner = false;
                                m_clause.m_fresh = false;
                                return;
                            }
                            if (!m_clause.m_valued && !IsClauseWord(in_name))
                            {
                                // A word that joins the credential word to its value: TO, AS, LOCAL ...
                                m_clause.m_afterJoiner = ("TO" == in_name);
                                m_clause.m_fresh = false;
                                return;
                            }
                            m_clause.m_open = false;
                        }
                        if (IsSecretWord(in_name))
                        {
                            m_clause = Clause();
                            m_clause.m_open = true;
                            m_clause.m_depth = m_depth;
                            m_clause.m_fresh = true;
                        }
                    }

                    void OnSigns(Token const& in_token)
                    {
                        bool lineBreak = false;
                        bool blank = true;
                        for (int i = in_token.m_start; i < in_token.m_end; ++i)
                        {
                            char16_t const unit = m_text[i];
                            if (IsBlank(unit))
                            {
                                lineBreak = lineBreak || (u'\n' == unit) || (u'\r' == unit);
                                continue;
                            }
                            blank = false;
                            OnSign(unit);
                        }
                        m_joining = m_joining && blank && lineBreak;
                    }

                    /// A parenthesis or a CASE expression ends: a level of the clause's value, or the
                    /// clause's own end.
                    void CloseLevel()
                    {
                        m_depth = std::max(0, m_depth - 1);
                        while (!m_cases.empty() && (m_cases.back() >= m_depth))
                        {
                            // The END, or a CASE left open inside the parenthesis.
                            m_cases.pop_back();
                        }
                        if (m_clause.m_open && (m_depth < m_clause.m_depth))
                        {
                            m_clause.m_open = false;
                        }
                        else if (m_clause.m_open && (m_depth == m_clause.m_depth))
                        {
                            // A parenthesis of the value: crypt('x', ...).
                            m_clause.m_valued = true;
                        }
                    }

                    /// INSERT INTO t (name, password) VALUES ('u', 'x'): the value of a column that holds a
                    /// credential word is in its place of every row, or, from a query, anywhere after it.
                    void OnInsertName(std::string const& in_name, bool in_quoted)
                    {
                        if (!in_quoted && ("INSERT" == in_name))
                        {
                            m_insert = Insert();
                            m_insert.m_part = InsertPart::TARGET;
                            m_insert.m_depth = m_depth;
                            return;
                        }
                        if ((InsertPart::COLUMNS == m_insert.m_part) && (m_depth == m_insert.m_depth + 1))
                        {
                            if (IsSecretWord(in_name))
                            {
                                m_insert.m_secret.resize(std::max(m_insert.m_secret.size(), m_insert.m_item + 1));
                                m_insert.m_secret[m_insert.m_item] = true;
                            }
                            return;
                        }
                        if (in_quoted || (m_depth != m_insert.m_depth))
                        {
                            return;
                        }
                        if (InsertPart::ROWS == m_insert.m_part)
                        {
                            // ON CONFLICT, RETURNING.
                            m_insert.m_part = InsertPart::NONE;
                        }
                        else if ((InsertPart::TARGET == m_insert.m_part) && (in_name != "OVERRIDING") &&
                                 (in_name != "SYSTEM") && (in_name != "USER") && (in_name != "VALUE"))
                        {
                            if ("VALUES" == in_name)
                            {
                                m_insert.m_part = m_insert.m_secret.empty() ? InsertPart::NONE : InsertPart::ROWS;
                            }
                            else if (m_insert.m_listed || ("SELECT" == in_name) || ("DEFAULT" == in_name) ||
                                     ("WITH" == in_name) || ("TABLE" == in_name))
                            {
                                // The rows of a query: its places are not followed.
                                m_named = m_named || !m_insert.m_secret.empty();
                                m_insert.m_part = InsertPart::NONE;
                            }
                        }
                    }

                    void OnInsertSign(char16_t in_sign)
                    {
                        if (InsertPart::NONE == m_insert.m_part)
                        {
                            return;
                        }
                        bool const atInsert = (m_depth == m_insert.m_depth);
                        bool const inList = (m_depth == m_insert.m_depth + 1);
                        switch (in_sign)
                        {
                        case u'(':
                            if (atInsert && (InsertPart::TARGET == m_insert.m_part) && !m_insert.m_listed)
                            {
                                m_insert.m_part = InsertPart::COLUMNS;
                                m_insert.m_item = 0;
                            }
                            else if (atInsert && (InsertPart::TARGET == m_insert.m_part))
                            {
                                // (SELECT ...)
                                m_named = m_named || !m_insert.m_secret.empty();
                                m_insert.m_part = InsertPart::NONE;
                            }
                            else if (atInsert && (InsertPart::ROWS == m_insert.m_part))
                            {
                                m_insert.m_item = 0;
                            }
                            break;
                        case u')':
                            if (m_depth <= m_insert.m_depth)
                            {
                                m_insert.m_part = InsertPart::NONE;
                            }
                            else if (inList && (InsertPart::COLUMNS == m_insert.m_part))
                            {
                                m_insert.m_part = InsertPart::TARGET;
                                m_insert.m_listed = true;
                            }
                            break;
                        case u',':
                            if (inList && (InsertPart::TARGET != m_insert.m_part))
                            {
                                ++m_insert.m_item;
                            }
                            break;
                        case u';':
                            m_insert.m_part = InsertPart::NONE;
                            break;
                        default:
                            break;
                        }
                    }

                    void OnSign(char16_t in_sign)
                    {
                        OnInsertSign(in_sign);
                        EndCandidate((u'(' != in_sign) && (u'.' != in_sign));
                        bool const atDepth = m_clause.m_open && (m_depth == m_clause.m_depth);
                        switch (in_sign)
                        {
                        case u'(':
                            if (atDepth && m_clause.m_fresh)
                            {
                                m_clause.m_call = true;
                                m_clause.m_depth = m_depth + 1;
                            }
                            ++m_depth;
                            break;
                        case u')':
                            CloseLevel();
                            break;
                        case u';':
                            m_clause.m_open = false;
                            m_named = false;
                            m_depth = 0;
                            m_cases.clear();
                            break;
                        case u',':
                            if (atDepth && !m_clause.m_call && !m_clause.m_valued)
                            {
                                m_clause.m_open = false;
                            }
                            break;
                        default:
                            if (atDepth)
                            {
                                m_clause.m_afterJoiner = (u'=' == in_sign);
                            }
                            break;
                        }
                        m_clause.m_fresh = false;
                    }

                    char16_t const* const m_text;
                    bool const m_backslashEscapes;
                    std::vector<Span>& m_spans;
                    std::vector<std::pair<int, int>>& m_bodies;
                    int m_start = 0;
                    int m_end = 0;
                    int m_position = 0;
                    Clause m_clause;
                    int m_depth = 0;
                    /// A constant of the statement names a credential: every later one is secret.
                    bool m_named = false;
                    /// The last constant was masked: one the server joins to it is masked with it.
                    bool m_joining = false;
                    /// A bare word after '=' or TO, not yet known to be the value.
                    std::pair<int, int> m_candidate = std::make_pair(-1, -1);
                    /// The depth of each CASE expression open.
                    std::vector<int> m_cases;
                    Insert m_insert;
                };

                /// The spans to hide, read with or without backslash escapes in plain strings. Bodies
                /// are read one after another, never nested on the stack.
                void SecretSpans(char16_t const* in_text, int in_length, bool in_backslashEscapes,
                                 std::vector<Span>& io_spans)
                {
                    std::vector<std::pair<int, int>> texts{std::make_pair(0, in_length)};
                    SecretReader reader(in_text, in_backslashEscapes, io_spans, texts);
                    while (!texts.empty())
                    {
                        std::pair<int, int> const text = texts.back();
                        texts.pop_back();
                        reader.Read(text);
                    }
                }
            }

            std::string QuotedNameText(std::string const& in_token, char in_unicodeEscape)
            {
                // Read unit by unit: a byte or an escaped character beyond ASCII is '?', which no
                // ASCII name matches.
                std::u16string units;
                for (char const c : in_token)
                {
                    units += (static_cast<unsigned char>(c) < 0x80) ? static_cast<char16_t>(c) : u'?';
                }
                int const open = static_cast<int>(std::min(in_token.find('"'), in_token.size()));
                int end = static_cast<int>(units.size());
                if ((end > open + 1) && (u'"' == units[static_cast<std::size_t>(end - 1)]))
                {
                    --end;
                }
                std::u16string const name = (open < end) ? ReadEscapes(units.data(), open + 1, end, u'"',
                                                                       static_cast<char16_t>(in_unicodeEscape), false)
                                                         : std::u16string();
                std::string text;
                for (char16_t const unit : name)
                {
                    text += (unit < 0x80) ? static_cast<char>(unit) : '?';
                }
                return text;
            }

            kadro_wstring MaskSecrets(kadro_wstring const& in_text)
            {
                char16_t const* const buffer = in_text.GetConstBuffer();
                int const length = in_text.GetLength();
                // The server reads plain strings with backslash escapes when standard_conforming_strings
                // is off: what either reading takes for a secret constant is masked.
                std::vector<Span> spans;
                SecretSpans(buffer, length, false, spans);
                SecretSpans(buffer, length, true, spans);
                return HideSpans(in_text, std::move(spans));
            }
        }
    }
}
