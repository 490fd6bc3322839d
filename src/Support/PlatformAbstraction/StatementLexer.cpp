#include "Support/StatementLexer.h"

#include "PlatformAbstraction/EscapeLexer.h"

#include <algorithm>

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
            }

            Token Next(char16_t const* in_text, int in_length, int in_position, bool in_backslashEscapes)
            {
                int const p = in_position;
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
                    return QuotedString(in_text, in_length, p, p, in_backslashEscapes);
                }
                if (matched && ((u'"' == unit) || (u'`' == unit)))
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
                            return QuotedString(in_text, in_length, p, end, in_backslashEscapes);
                        }
                    }
                    return Token{Kind::WORD, p, end};
                }
                return Token{Kind::OTHER, p, matched ? match.End(0) : p + 1};
            }

            kadro_wstring Hide(kadro_wstring const& in_text, std::vector<std::pair<int, int>> in_spans)
            {
                if (in_spans.empty())
                {
                    return in_text;
                }
                std::sort(in_spans.begin(), in_spans.end());
                kadro_wstring shown("", 0);
                int done = 0;
                for (std::pair<int, int> const& span : in_spans)
                {
                    if (span.second <= done)
                    {
                        continue;
                    }
                    if (span.first >= done)
                    {
                        shown += in_text.Substr(done, span.first - done);
                        shown += kadro_wstring("'***'");
                    }
                    done = span.second;
                }
                shown += in_text.Substr(done);
                return shown;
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
        }
    }
}
