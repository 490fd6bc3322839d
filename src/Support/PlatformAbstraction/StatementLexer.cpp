#include "Support/StatementLexer.h"

#include "PlatformAbstraction/EscapeLexer.h"
#include "Support/SensitiveKeys.h"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>

namespace Kadro
{
    namespace Support
    {
        namespace StatementLexer
        {
            namespace
            {
                // A string from the quote at in_quote, which in_start begins (a prefix may stand
                // before the quote): doubled quotes stay inside it, and with backslash escapes a
                // backslash escapes the next character.
                Token QuotedString(char16_t const* in_text, int in_length, int in_start, int in_quote,
                                   bool in_backslashEscapes)
                {
                    int position = in_quote;
                    for (;;)
                    {
                        int close = -1;
                        if (in_backslashEscapes)
                        {
                            close = EscapeLexer::BackslashQuotedEnd(in_text, in_length, position + 1);
                        }
                        else
                        {
                            EscapeLexer::Match match;
                            // A closed '...' is one unit of the scan; an open one a lone quote.
                            if (EscapeLexer::ScanUnit(in_text, in_length, position, match) &&
                                (match.End(0) > position + 1))
                            {
                                close = match.End(0);
                            }
                        }
                        if (close < 0)
                        {
                            return Token{Kind::STRING, in_start, in_length};
                        }
                        if ((close < in_length) && (u'\'' == in_text[close]))
                        {
                            position = close;
                            continue;
                        }
                        return Token{Kind::STRING, in_start, close};
                    }
                }

                bool IsOneOf(char16_t in_unit, char const* in_letters)
                {
                    for (char const* letter = in_letters; 0 != *letter; ++letter)
                    {
                        if (static_cast<char16_t>(*letter) == in_unit)
                        {
                            return true;
                        }
                    }
                    return false;
                }

                // The quote at in_quote follows a one-letter prefix of in_letters that starts a word
                // (B'...', X'...', E'...').
                bool PrefixedQuote(char16_t const* in_text, int in_length, int in_quote, char const* in_letters)
                {
                    if ((in_quote < 1) || !IsOneOf(in_text[in_quote - 1], in_letters))
                    {
                        return false;
                    }
                    int before = in_quote - 1;
                    if (0 == before)
                    {
                        return true;
                    }
                    UChar32 previous = 0;
                    U16_PREV(in_text, 0, before, previous);
                    (void)previous;
                    return !EscapeLexer::IsWordAt(in_text, in_length, before);
                }
            }

            bool TakesBackslashes(char16_t const* in_text, int in_length, int in_quote, bool in_backslashEscapes)
            {
                return PrefixedQuote(in_text, in_length, in_quote, "Ee") ||
                       (in_backslashEscapes && !PrefixedQuote(in_text, in_length, in_quote, "BbXx"));
            }

            Token Next(char16_t const* in_text, int in_length, int in_position, bool in_backslashEscapes)
            {
                int const p = in_position;
                if (EscapeLexer::IsAsciiWordUnit(in_text[p]))
                {
                    // The common token: an ASCII word of two characters or more (no string's prefix)
                    // that an ASCII character or the end of the text ends, read without the matchers.
                    int end = p + 1;
                    while ((end < in_length) && EscapeLexer::IsAsciiWordUnit(in_text[end]))
                    {
                        ++end;
                    }
                    if ((end - p >= 2) && ((end == in_length) || (in_text[end] < 0x80)))
                    {
                        return Token{Kind::WORD, p, end};
                    }
                }
                EscapeLexer::Match match;
                bool const matched = EscapeLexer::ScanUnit(in_text, in_length, p, match);
                char16_t const unit = in_text[p];
                char16_t const next = (p + 1 < in_length) ? in_text[p + 1] : u'\0';
                if (matched && match.Has(1))
                {
                    // E'...': the E is a prefix.
                    return QuotedString(in_text, in_length, p, p + 1, true);
                }
                if (matched && (match.Has(2) || match.Has(3)))
                {
                    int const end = EscapeLexer::UnitEnd(in_text, in_length, match);
                    return Token{match.Has(2) ? Kind::COMMENT : Kind::DOLLAR_QUOTED, p, end};
                }
                if (u'\'' == unit)
                {
                    // A read that starts at the quote itself knows the prefix before it.
                    return QuotedString(in_text, in_length, p, p,
                                        TakesBackslashes(in_text, in_length, p, in_backslashEscapes));
                }
                if (matched && (u'"' == unit))
                {
                    return Token{Kind::QUOTED_NAME, p, match.End(0)};
                }
                if (matched && (u'-' == unit) && (u'-' == next))
                {
                    return Token{Kind::COMMENT, p, match.End(0)};
                }
                if (EscapeLexer::IsWordAt(in_text, in_length, p))
                {
                    int end = matched ? match.End(0) : p + 1;
                    if (!matched)
                    {
                        // A word-initial CONVERT( or LIKE, which the scan stops at: the rest of the
                        // word is a unit.
                        EscapeLexer::Match rest;
                        if (EscapeLexer::ScanUnit(in_text, in_length, end, rest) &&
                            EscapeLexer::IsWordAt(in_text, in_length, end))
                        {
                            end = rest.End(0);
                        }
                    }
                    // The one-letter prefixes of a string: U&'...' (U&"..." a name), N'', B'', X''.
                    if ((p + 1 == end) && (end < in_length))
                    {
                        if (IsOneOf(unit, "Uu") && (u'&' == in_text[end]) && (end + 1 < in_length))
                        {
                            if (u'\'' == in_text[end + 1])
                            {
                                return QuotedString(in_text, in_length, p, end + 1, in_backslashEscapes);
                            }
                            EscapeLexer::Match name;
                            if ((u'"' == in_text[end + 1]) && EscapeLexer::ScanUnit(in_text, in_length, end + 1, name))
                            {
                                return Token{Kind::QUOTED_NAME, p, name.End(0)};
                            }
                        }
                        if (IsOneOf(unit, "NnBbXx") && (u'\'' == in_text[end]))
                        {
                            return QuotedString(in_text, in_length, p, end, in_backslashEscapes && IsOneOf(unit, "Nn"));
                        }
                    }
                    return Token{Kind::WORD, p, end};
                }
                return Token{Kind::OTHER, p, matched ? match.End(0) : p + 1};
            }

            Utf8Reader::Utf8Reader(std::string const& in_text, bool in_backslashEscapes) :
                m_text(in_text), m_backslashEscapes(in_backslashEscapes), m_position(0), m_mappedUnit(0),
                m_mappedByte(0)
            {
                int const length = static_cast<int>(in_text.size());
                uint8_t const* const bytes = reinterpret_cast<uint8_t const*>(in_text.data());
                // An ASCII head (most texts are ASCII whole) is its own units, without decoding.
                int head = 0;
                while ((head < length) && (bytes[head] < 0x80))
                {
                    ++head;
                }
                m_units.resize(static_cast<std::size_t>(head));
                for (int i = 0; i < head; ++i)
                {
                    m_units[static_cast<std::size_t>(i)] = bytes[i];
                }
                if (head == length)
                {
                    return;
                }
                m_units.reserve(in_text.size());
                for (int i = head; i < length;)
                {
                    UChar32 c = 0;
                    U8_NEXT(bytes, i, length, c);
                    if (c < 0)
                    {
                        m_units.push_back(u'\uFFFD');
                    }
                    else if (c <= 0xFFFF)
                    {
                        m_units.push_back(static_cast<char16_t>(c));
                    }
                    else
                    {
                        m_units.push_back(static_cast<char16_t>(U16_LEAD(c)));
                        m_units.push_back(static_cast<char16_t>(U16_TRAIL(c)));
                    }
                }
            }

            int Utf8Reader::ByteAt(int in_unit)
            {
                // The characters are decoded again as the constructor decoded them: one unit for a
                // byte that is no UTF-8, two for a character beyond U+FFFF.
                int const length = static_cast<int>(m_text.size());
                uint8_t const* const bytes = reinterpret_cast<uint8_t const*>(m_text.data());
                while ((m_mappedUnit < in_unit) && (m_mappedByte < length))
                {
                    UChar32 c = 0;
                    U8_NEXT(bytes, m_mappedByte, length, c);
                    m_mappedUnit += ((c < 0) || (c <= 0xFFFF)) ? 1 : 2;
                }
                return m_mappedByte;
            }

            bool Utf8Reader::Next(Token& out_token)
            {
                int const length = static_cast<int>(m_units.size());
                if (m_position >= length)
                {
                    return false;
                }
                Token const token = StatementLexer::Next(m_units.data(), length, m_position, m_backslashEscapes);
                m_position = token.m_end;
                int const start = ByteAt(token.m_start);
                out_token = Token{token.m_kind, start, ByteAt(token.m_end)};
                return true;
            }

            namespace
            {
                /// A part of a text to hide: a whole constant shows as '***', a part inside a
                /// constant (a connection string's password) as ***.
                struct HiddenSpan
                {
                    int m_start;
                    int m_end;
                    bool m_inside;

                    bool operator<(HiddenSpan const& in_other) const
                    {
                        // At one start, the longer span first: it hides the other.
                        return (m_start != in_other.m_start) ? (m_start < in_other.m_start) : (m_end > in_other.m_end);
                    }
                };

                kadro_wstring HideSpans(kadro_wstring const& in_text, std::vector<HiddenSpan> in_spans)
                {
                    if (in_spans.empty())
                    {
                        return in_text;
                    }
                    std::sort(in_spans.begin(), in_spans.end());
                    kadro_wstring shown("", 0);
                    int done = 0;
                    for (HiddenSpan const& span : in_spans)
                    {
                        if (span.m_end <= done)
                        {
                            continue;
                        }
                        if (span.m_start >= done)
                        {
                            shown += in_text.Substr(done, span.m_start - done);
                            shown += kadro_wstring(span.m_inside ? "***" : "'***'");
                        }
                        done = span.m_end;
                    }
                    shown += in_text.Substr(done);
                    return shown;
                }
            }

            kadro_wstring Hide(kadro_wstring const& in_text, std::vector<std::pair<int, int>> in_spans)
            {
                std::vector<HiddenSpan> spans;
                spans.reserve(in_spans.size());
                for (std::pair<int, int> const& span : in_spans)
                {
                    spans.push_back(HiddenSpan{span.first, span.second, false});
                }
                return HideSpans(in_text, std::move(spans));
            }

            kadro_wstring WithoutConstants(kadro_wstring const& in_text)
            {
                char16_t const* const buffer = in_text.GetConstBuffer();
                int const length = in_text.GetLength();
                std::vector<std::pair<int, int>> spans;
                for (bool const backslashes : {false, true})
                {
                    for (int position = 0; position < length;)
                    {
                        Token const token = Next(buffer, length, position, backslashes);
                        if ((Kind::STRING == token.m_kind) || (Kind::DOLLAR_QUOTED == token.m_kind))
                        {
                            spans.emplace_back(token.m_start, token.m_end);
                        }
                        position = token.m_end;
                    }
                }
                return Hide(in_text, spans);
            }

            namespace
            {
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

                using Span = HiddenSpan;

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

                /// The name of a quoted name token, without its quotes (and U& prefix).
                std::string QuotedWord(char16_t const* in_text, Token const& in_token)
                {
                    int start = in_token.m_start;
                    while ((start < in_token.m_end) && (u'"' != in_text[start]))
                    {
                        ++start;
                    }
                    return AsciiWord(in_text, start + 1, std::max(start + 1, in_token.m_end - 1));
                }

                // The string constants after the secret words, read with or without backslash escapes
                // in plain strings. Comments and blanks (and one '=') between the word and its constant
                // keep the word waiting; constants the server joins into one (blanks holding a line
                // break between them) are masked together. A dollar-quoted body is statement text and is
                // read the same way. A constant that names a credential has the rest of it masked, and
                // makes every later constant of its statement secret (format's arguments come in any
                // order), whatever stands between them. Bodies
                // are read one after another, never nested on the stack.
                void SecretSpans(char16_t const* in_text, int in_length, bool in_backslashEscapes,
                                 std::vector<Span>& io_spans)
                {
                    std::vector<std::pair<int, int>> texts{std::make_pair(0, in_length)};
                    while (!texts.empty())
                    {
                        std::pair<int, int> const text = texts.back();
                        texts.pop_back();
                        bool waiting = false;
                        bool named = false;
                        bool joining = false;
                        int position = text.first;
                        while (position < text.second)
                        {
                            Token const token = Next(in_text, text.second, position, in_backslashEscapes);
                            position = token.m_end;
                            switch (token.m_kind)
                            {
                            case Kind::STRING:
                            case Kind::DOLLAR_QUOTED:
                            {
                                std::pair<int, int> const body = Body(in_text, token);
                                int const wordEnd = CredentialWordEnd(in_text, body);
                                if (joining && (Kind::STRING == token.m_kind))
                                {
                                    io_spans.back().m_end = token.m_end;
                                }
                                else if (waiting || named)
                                {
                                    io_spans.push_back(Span{token.m_start, token.m_end, false});
                                    joining = Kind::STRING == token.m_kind;
                                }
                                else
                                {
                                    joining = false;
                                    ConnectionStringSpans(in_text, token, io_spans);
                                    if ((wordEnd >= 0) && (Kind::STRING == token.m_kind) && (wordEnd < body.second))
                                    {
                                        io_spans.push_back(Span{wordEnd, body.second, true});
                                    }
                                    if (Kind::DOLLAR_QUOTED == token.m_kind)
                                    {
                                        texts.push_back(body);
                                    }
                                }
                                // Masked or not, a constant that names a credential makes the later ones secret.
                                named = named || (wordEnd >= 0);
                                waiting = false;
                                break;
                            }
                            case Kind::WORD:
                                waiting = IsSecretWord(AsciiWord(in_text, token.m_start, token.m_end));
                                joining = false;
                                break;
                            case Kind::QUOTED_NAME:
                                // OPTIONS (SET "password" '...'): a quoted credential word is one too.
                                waiting = IsSecretWord(QuotedWord(in_text, token));
                                joining = false;
                                break;
                            case Kind::COMMENT:
                                joining = false;
                                break;
                            case Kind::OTHER:
                            {
                                bool lineBreak = false;
                                bool blank = true;
                                for (int i = token.m_start; i < token.m_end; ++i)
                                {
                                    lineBreak = lineBreak || (u'\n' == in_text[i]) || (u'\r' == in_text[i]);
                                    blank = blank && (IsBlank(in_text[i]) || (waiting && (u'=' == in_text[i])));
                                    named = named && (u';' != in_text[i]);
                                }
                                waiting = waiting && blank;
                                joining = joining && blank && lineBreak;
                                break;
                            }
                            default:
                                waiting = false;
                                joining = false;
                                break;
                            }
                        }
                    }
                }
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

            std::string ForLog(kadro_wstring const& in_text)
            {
                char16_t const* const buffer = in_text.GetConstBuffer();
                int const length = in_text.GetLength();
                // Whole characters: a surrogate pair is one, never cut in two.
                auto const characterEnd = [buffer, length](int in_at)
                {
                    bool const pair = (in_at + 1 < length) && (buffer[in_at] >= 0xD800) && (buffer[in_at] < 0xDC00) &&
                                      (buffer[in_at + 1] >= 0xDC00) && (buffer[in_at + 1] < 0xE000);
                    return in_at + (pair ? 2 : 1);
                };
                int cut = 0;
                for (int shown = 0; (cut < length) && (shown < LOGGED_CHARACTERS); ++shown)
                {
                    cut = characterEnd(cut);
                }
                if (cut >= length)
                {
                    return MaskSecrets(in_text).GetAsAnsiString(ENC_UTF_8);
                }
                // The head is read as a text of its own: a constant the cut falls in is open there
                // and runs to its end, so a secret one is masked whole.
                uint64_t characters = LOGGED_CHARACTERS;
                for (int at = cut; at < length; at = characterEnd(at))
                {
                    ++characters;
                }
                return MaskSecrets(in_text.Substr(0, cut)).GetAsAnsiString(ENC_UTF_8) + "... [" +
                       std::to_string(characters) + " characters in all]";
            }
        }
    }
}
