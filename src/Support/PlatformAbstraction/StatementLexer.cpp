/*
 * Cuts SQL text into tokens and uses them to replace constants before a statement is shown or
 * logged. Next reads a single token and keeps no state, so a caller walks a text by passing each
 * token's end as the next position. Utf8Reader does this for a UTF-8 string: it holds the text as
 * UTF-16 units for the matchers and maps token bounds back to byte offsets. The hiding functions
 * gather spans, merge those that overlap and put a mark in their place. Whether a backslash
 * escapes a quote is a setting passed down through the lexer, as it decides where a string ends.
 */
#include "Support/StatementLexer.h"

#include "PlatformAbstraction/EscapeLexer.h"
#include "PlatformAbstraction/StatementSpans.h"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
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
                    // The position is at the opening quote or at the second quote of a doubled
                    // pair, from which the scan starts afresh. For 'a''b' the first round closes
                    // at 3, finds a quote there and goes on from it; the second closes at 6,
                    // giving one token 0 to 6.
                    int position = in_quote;
                    for (;;)
                    {
                        int close = -1;
                        if (in_backslashEscapes)
                        {
                            // The scan starts behind the quote. With escapes 'a\'c' is one string
                            // of six units; without them it closes after the fourth.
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
                        // A string left open takes in the rest of the text, so a caller that hides
                        // strings hides all of that rest.
                        if (close < 0)
                        {
                            return Token{Kind::STRING, in_start, in_length};
                        }
                        // The bound is tested first, as a string may close exactly at the end of
                        // the text.
                        if ((close < in_length) && (u'\'' == in_text[close]))
                        {
                            position = close;
                            continue;
                        }
                        return Token{Kind::STRING, in_start, close};
                    }
                }

                // A name from the quote at in_quote, which in_start begins (U&"..."): a doubled quote
                // stays inside it ("a""b" is one name, as for the server), and one left open runs to
                // the end of the text.
                Token QuotedName(char16_t const* in_text, int in_length, int in_start, int in_quote)
                {
                    for (int position = in_quote + 1; position < in_length; ++position)
                    {
                        if (u'"' != in_text[position])
                        {
                            continue;
                        }
                        // In "a""b" the quote at 2 is followed by another, so both are passed over
                        // and the name ends at 6. Backslashes have no meaning here.
                        if ((position + 1 < in_length) && (u'"' == in_text[position + 1]))
                        {
                            ++position;
                            continue;
                        }
                        return Token{Kind::QUOTED_NAME, in_start, position + 1};
                    }
                    return Token{Kind::QUOTED_NAME, in_start, in_length};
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
                    // Index of the prefix letter, which the step below moves back to the character
                    // before it.
                    int before = in_quote - 1;
                    if (0 == before)
                    {
                        return true;
                    }
                    UChar32 previous = 0;
                    // Moves back by a whole character, two units for a surrogate pair, so that the
                    // word test never starts in the middle of one. Only the index is wanted. In
                    // LIKE'a' the character before the E is K, a word character, so the E is no
                    // prefix; after a blank it would be.
                    U16_PREV(in_text, 0, before, previous);
                    (void)previous;
                    return !EscapeLexer::IsWordAt(in_text, in_length, before);
                }
            }

            // E'...' takes backslashes whatever the setting, B'...' and X'...' never do, and other
            // strings follow the setting. Next applies the same rule when it starts at a prefix,
            // so both ways into a string agree on its end.
            bool TakesBackslashes(char16_t const* in_text, int in_length, int in_quote, bool in_backslashEscapes)
            {
                return PrefixedQuote(in_text, in_length, in_quote, "Ee") ||
                       (in_backslashEscapes && !PrefixedQuote(in_text, in_length, in_quote, "BbXx"));
            }

            // The position must lie inside the text, as its unit is read without a check. The
            // token returned starts exactly there, so tokens follow each other without gaps. The
            // order of the tests matters: prefixes and comments are looked for before plain words
            // and single characters.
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
                    // A unit from 0x80 up may continue the word, so that case is left to the
                    // matchers: "ab=1" gives 0 to 2 here, while "abé" falls through. A word
                    // directly before a quote, as in LIKE'a', ends at the quote, which then starts
                    // a token of its own.
                    if ((end - p >= 2) && ((end == in_length) || (in_text[end] < 0x80)))
                    {
                        return Token{Kind::WORD, p, end};
                    }
                }
                EscapeLexer::Match match;
                bool const matched = EscapeLexer::ScanUnit(in_text, in_length, p, match);
                char16_t const unit = in_text[p];
                // A zero stands in at the end of the text, so the pair test for a comment needs no
                // bound of its own.
                char16_t const next = (p + 1 < in_length) ? in_text[p + 1] : u'\0';
                // This has to precede the word branch, whose prefix letters don't include E: there
                // the E would become a word by itself.
                if (matched && match.Has(1))
                {
                    // E'...': the E is a prefix.
                    return QuotedString(in_text, in_length, p, p + 1, true);
                }
                if (matched && (match.Has(2) || match.Has(3)))
                {
                    // The end is worked out by UnitEnd from the match for these two kinds, not
                    // taken from the match directly.
                    int const end = EscapeLexer::UnitEnd(in_text, in_length, match);
                    return Token{match.Has(2) ? Kind::COMMENT : Kind::DOLLAR_QUOTED, p, end};
                }
                if (u'\'' == unit)
                {
                    // A read that starts at the quote itself knows the prefix before it.
                    return QuotedString(in_text, in_length, p, p,
                                        TakesBackslashes(in_text, in_length, p, in_backslashEscapes));
                }
                if (u'"' == unit)
                {
                    return QuotedName(in_text, in_length, p, p);
                }
                // A single minus goes on to the end of the function and becomes OTHER.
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
                        // The second unit is joined only if a word character stands at its start;
                        // otherwise a blank or an operator behind the first letter would become
                        // part of the word.
                        if (EscapeLexer::ScanUnit(in_text, in_length, end, rest) &&
                            EscapeLexer::IsWordAt(in_text, in_length, end))
                        {
                            end = rest.End(0);
                        }
                    }
                    // The one-letter prefixes of a string: U&'...' (U&"..." a name), N'', B'', X''.
                    if ((p + 1 == end) && (end < in_length))
                    {
                        // For U&'a' the word ends at 1, the & is at 1 and the quote at 2, so the
                        // string is read from 2 but its token begins at 0. With something else
                        // behind the &, U is a plain word.
                        if (IsOneOf(unit, "Uu") && (u'&' == in_text[end]) && (end + 1 < in_length))
                        {
                            if (u'\'' == in_text[end + 1])
                            {
                                return QuotedString(in_text, in_length, p, end + 1, in_backslashEscapes);
                            }
                            if (u'"' == in_text[end + 1])
                            {
                                return QuotedName(in_text, in_length, p, end + 1);
                            }
                        }
                        if (IsOneOf(unit, "NnBbXx") && (u'\'' == in_text[end]))
                        {
                            // N'...' follows the setting, while B'...' and X'...' are read without
                            // backslash escapes even when it is on.
                            return QuotedString(in_text, in_length, p, end, in_backslashEscapes && IsOneOf(unit, "Nn"));
                        }
                    }
                    return Token{Kind::WORD, p, end};
                }
                // Without a match the token is still one unit long, so a loop over the tokens
                // moves on.
                return Token{Kind::OTHER, p, matched ? match.End(0) : p + 1};
            }

            // The unit and byte counters start together at zero and form one cursor, which ByteAt
            // moves. ByteAt reads m_text again, so its bytes must stay as they were when the units
            // were made.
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
                // The byte count is enough room: one to three bytes give one unit, four bytes give
                // two, and an ill-formed sequence gives one.
                m_units.reserve(in_text.size());
                for (int i = head; i < length;)
                {
                    UChar32 c = 0;
                    // The macro moves the index itself, by at least one byte, which is why the
                    // loop has no step of its own. It yields a negative value for ill-formed
                    // input.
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
                        // U+1F600, four bytes long, becomes the two units D83D and DE00.
                        m_units.push_back(static_cast<char16_t>(U16_LEAD(c)));
                        m_units.push_back(static_cast<char16_t>(U16_TRAIL(c)));
                    }
                }
            }

            // Turns a unit offset into a byte offset by moving the cursor forward. It never goes
            // back, so offsets must be asked for in rising order, and a whole text is mapped in
            // one pass. In é' the é takes two bytes, so unit 1 maps to byte 2 and unit 2 to byte
            // 3.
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
                    // The count must match what the constructor pushed for the same bytes, or
                    // every later offset would be shifted.
                    m_mappedUnit += ((c < 0) || (c <= 0xFFFF)) ? 1 : 2;
                }
                return m_mappedByte;
            }

            bool Utf8Reader::Next(Token& out_token)
            {
                int const length = static_cast<int>(m_units.size());
                // At the end out_token is left as it was.
                if (m_position >= length)
                {
                    return false;
                }
                // The qualified name is needed, since the member Next hides the free function of
                // that name here.
                Token const token = StatementLexer::Next(m_units.data(), length, m_position, m_backslashEscapes);
                m_position = token.m_end;
                // The start is mapped before the end because the cursor moves only forward.
                int const start = ByteAt(token.m_start);
                out_token = Token{token.m_kind, start, ByteAt(token.m_end)};
                return true;
            }

            kadro_wstring HideSpans(kadro_wstring const& in_text, std::vector<HiddenSpan> in_spans)
            {
                if (in_spans.empty())
                {
                    return in_text;
                }
                // The single pass below goes forward through the text and depends on the spans
                // being in order; the vector was taken by value, so the caller's stays unsorted.
                std::sort(in_spans.begin(), in_spans.end());
                kadro_wstring shown("", 0);
                // Everything before this offset has been either copied or hidden.
                int done = 0;
                for (HiddenSpan const& span : in_spans)
                {
                    // The span lies wholly within what is already dealt with. Skipping it also
                    // keeps the offset from moving back.
                    if (span.m_end <= done)
                    {
                        continue;
                    }
                    // A span that begins inside the previous one gets no mark of its own and only
                    // extends it: 2 to 6 and 4 to 9 give one mark and go on at 9. In a='xy' the
                    // span 2 to 6 includes the quotes, so the mark brings its own; an inside span
                    // 3 to 5 leaves them standing. Both show a='***'.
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

            kadro_wstring Hide(kadro_wstring const& in_text, std::vector<std::pair<int, int>> in_spans)
            {
                std::vector<HiddenSpan> spans;
                spans.reserve(in_spans.size());
                for (std::pair<int, int> const& span : in_spans)
                {
                    // These spans are taken to include their quotes, so each mark is written with
                    // quotes.
                    spans.push_back(HiddenSpan{span.first, span.second, false});
                }
                return HideSpans(in_text, std::move(spans));
            }

            kadro_wstring WithoutConstants(kadro_wstring const& in_text)
            {
                char16_t const* const buffer = in_text.GetConstBuffer();
                int const length = in_text.GetLength();
                std::vector<std::pair<int, int>> spans;
                // The text is read under both meanings of a backslash and the spans of both are
                // hidden, since the setting is not known here. Reading 'a\'c' without escapes
                // gives 0 to 4 and 5 to 6 and would leave the c visible; reading it with escapes
                // gives 0 to 6, and merged they leave one mark.
                for (bool const backslashes : {false, true})
                {
                    for (int position = 0; position < length;)
                    {
                        Token const token = Next(buffer, length, position, backslashes);
                        // Words, numbers, quoted names and comments add no span and stay visible
                        // unless the other reading takes them for part of a string.
                        if ((Kind::STRING == token.m_kind) || (Kind::DOLLAR_QUOTED == token.m_kind))
                        {
                            spans.emplace_back(token.m_start, token.m_end);
                        }
                        position = token.m_end;
                    }
                }
                return Hide(in_text, spans);
            }

            // Gives the text with its secrets masked, limited to LOGGED_CHARACTERS characters of
            // the source. The limit is applied before masking, so the result may differ from it in
            // length.
            std::string ForLog(kadro_wstring const& in_text)
            {
                char16_t const* const buffer = in_text.GetConstBuffer();
                int const length = in_text.GetLength();
                // Whole characters: a surrogate pair is one, never cut in two.
                auto const characterEnd = [buffer, length](int in_at)
                {
                    // The bound is tested before the second unit is read. A surrogate without its
                    // partner counts as one character.
                    bool const pair = (in_at + 1 < length) && (buffer[in_at] >= 0xD800) && (buffer[in_at] < 0xDC00) &&
                                      (buffer[in_at + 1] >= 0xDC00) && (buffer[in_at + 1] < 0xE000);
                    return in_at + (pair ? 2 : 1);
                };
                int cut = 0;
                // The loop counts characters while the cut is an offset in units: ten characters,
                // two of them beyond U+FFFF, put the cut at 12.
                for (int shown = 0; (cut < length) && (shown < LOGGED_CHARACTERS); ++shown)
                {
                    cut = characterEnd(cut);
                }
                // A text of exactly the limit also ends up here and gets no note on its length.
                if (cut >= length)
                {
                    return MaskSecrets(in_text).GetAsAnsiString(ENC_UTF_8);
                }
                // The head is read as a text of its own: a constant the cut falls in is open there
                // and runs to its end, so a secret one is masked whole.
                uint64_t characters = LOGGED_CHARACTERS;
                // The first LOGGED_CHARACTERS characters are already counted, so the loop goes on
                // from the cut. The total is that of the source text, not of the masked one: five
                // characters beyond the limit give the limit plus five.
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
