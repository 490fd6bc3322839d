/*
 * Splits UTF-16 SQL text into lexical units and recognises the escape clauses inside it, using
 * hand-written matching that reports its results as numbered capture groups. ScanUnit measures the
 * unit at one position, and its false return leaves that position to the caller. For E-strings,
 * block comments and dollar quotes it matches just the opener, so UnitEnd must then be given the
 * same text and match to find where the body stops. EscapeType and LikeEscape are separate entry
 * points for an escape clause and for a LIKE with an escape character. They share the Reader
 * cursor and the character classes with the scanner, and no state is kept between calls.
 */
#include "PlatformAbstraction/EscapeLexer.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace Kadro
{
    namespace Support
    {
        namespace EscapeLexer
        {
            // Alternatives, tried in order: a quoted identifier, the opener of an E-string, a
            // string, a line comment, the opener of a block comment, the opener of a dollar quote,
            // a word that does not start CONVERT( or LIKE, a run of other plain characters, or one
            // character. No unit starts at a character that needs attention ($ , { ? } ( ) or at a
            // word-initial CONVERT( or LIKE. The scan finds the end of an E-string, block comment
            // or dollar-quoted body itself. The units follow the server's lexical rules: brackets
            // are array subscripts and constructors (ARRAY[?], a[?]), not quotes; a line comment
            // ends at a line feed or a carriage return; a dollar quote opens only where an
            // identifier cannot go on (a$b$ is a name); a backquote quotes nothing (the server takes
            // it for an operator's character).
            char const* const SCAN_PATTERN =
                R"re((?: " [^"]* " | ( \b E ' ) | (?<! \b E ) ' [^']* ' | -- [^\n\r]* | ( / \* ) | ( (?<! [\w$] ) \$ ( (?: [^\W\d] [\w]* )? ) \$ ) | (?! \b (?: CONVERT \( | LIKE \b ) ) [\w]+ | [^$,{?}()"'\-/\w]+ | (?! \b (?: CONVERT \( | LIKE \b ) ) [^$,{?}()] ))re";

            // Written for free-spacing mode, where blanks in the pattern mean nothing. EscapeType
            // fills the same group numbers: 1 the clause from its keyword, 2 the literal with an
            // optional minus, 3 the name of a call, 4 the "(" or "}" after that name. Keep the two
            // in step when either changes.
            char const* const TYPE_PATTERN =
                R"re( \s* (  (?:    (?: d | escape | guid | interval | ts | t ) \s*     ( (?: - \s* )?      ' [^']* '      [-().,:/\s\w]*    )  ) \s* [}]| oj | (?: call | fn | [?] \s* = \s* call ) \s* ((?: [\w.]+ | " [^"]* " | ` [^`]* ` | \[ [^\]]* \]  ) (?:  \s* [.] \s* (?: [\w.]+ | " [^"]* " | ` [^`]* ` | \[ [^\]]* \]  ))* ) \s*   ( [(] |[}] )) \s* )re";

            // LikeEscape reports these groups: 1 the whole clause, 2 the pattern operand, 3 the
            // escape operand of the bare form, 4 the escape operand of the form in braces. Groups
            // 3 and 4 exclude each other, so they also tell which form was written.
            char const* const LIKE_PATTERN =
                R"re((LIKE \s* ( (?: ' [^']* ' )+ | \? | (?: " [^"]* " )+ ) \s* (?: ESCAPE \b \s* ( (?: ' [^']* ' )+ | \? | (?: " [^"]* " )+ )| \{ \s* ESCAPE \b \s* ( (?: ' [^']* ' )+ | \? | (?: " [^"]* " )+ ) \s* \} )))re";

            namespace
            {
                // Bit flags, so one table byte can hold several classes at once.
                enum : uint8_t
                {
                    CLASS_WORD = 1,
                    CLASS_SPACE = 2,
                    CLASS_DIGIT = 4
                };

                // Lookup table for the 128 ASCII characters, which spares the ICU property calls
                // for them.
                struct AsciiClasses
                {
                    uint8_t m_bits[128];

                    // The table starts zeroed, and the loop then writes the entry of each ASCII
                    // character once.
                    AsciiClasses() : m_bits()
                    {
                        for (int c = 0; c < 128; ++c)
                        {
                            bool const letter = ((c >= 'A') && (c <= 'Z')) || ((c >= 'a') && (c <= 'z'));
                            bool const digit = (c >= '0') && (c <= '9');
                            // A digit is also a word character: '7' gets 1 | 4 = 5, '_' gets 1 and
                            // a tab gets 2. Codes 9 to 13 are tab, line feed, vertical tab, form
                            // feed and carriage return.
                            m_bits[c] = static_cast<uint8_t>(
                                ((letter || digit || ('_' == c)) ? CLASS_WORD : 0) | (digit ? CLASS_DIGIT : 0) |
                                ((((c >= 9) && (c <= 13)) || (' ' == c)) ? CLASS_SPACE : 0));
                        }
                    }
                };

                // Filled by a constructor at namespace scope, so a static initializer in another
                // source file must not rely on the character classes being ready.
                const AsciiClasses s_ascii;

                // ICU's \w: Alphabetic, marks, decimal digits, connector punctuation, ZWNJ and ZWJ.
                bool IsWord(UChar32 in_c)
                {
                    // The test also guards the index, since the table has 128 entries. Code points
                    // read by the UTF-16 macros are not negative.
                    if (in_c < 0x80)
                    {
                        return 0 != (s_ascii.m_bits[in_c] & CLASS_WORD);
                    }
                    // An unpaired surrogate has none of these properties, so it counts as a
                    // non-word character.
                    return u_hasBinaryProperty(in_c, UCHAR_ALPHABETIC) ||
                           (0 != (U_GET_GC_MASK(in_c) & (U_GC_M_MASK | U_GC_ND_MASK | U_GC_PC_MASK))) ||
                           (0x200C == in_c) || (0x200D == in_c);
                }

                // ScanUnit uses this to refuse a digit as the first character of a dollar-quote
                // tag: $1$ opens nothing.
                bool IsDigit(UChar32 in_c)
                {
                    if (in_c < 0x80)
                    {
                        return 0 != (s_ascii.m_bits[in_c] & CLASS_DIGIT);
                    }
                    return U_DECIMAL_DIGIT_NUMBER == u_charType(in_c);
                }

                // Covers line breaks as well as blanks, so the parts of an escape clause may be
                // spread over several lines.
                bool IsSpace(UChar32 in_c)
                {
                    if (in_c < 0x80)
                    {
                        return 0 != (s_ascii.m_bits[in_c] & CLASS_SPACE);
                    }
                    return u_hasBinaryProperty(in_c, UCHAR_WHITE_SPACE);
                }

                // What \b looks through: no boundary falls on one of these.
                bool IsExtendOrFormat(UChar32 in_c)
                {
                    // No ASCII character has either property, so the range test answers the common
                    // case without a lookup.
                    return (in_c >= 0x80) &&
                           (u_hasBinaryProperty(in_c, UCHAR_GRAPHEME_EXTEND) || (U_FORMAT_CHAR == u_charType(in_c)));
                }

                // A lower-case ASCII character of a keyword against a text character, as ICU's full
                // case folding compares them: only U+017F and U+212A fold to ASCII letters.
                bool SameFolded(UChar32 in_c, char in_keyword)
                {
                    if (in_c == static_cast<UChar32>(in_keyword))
                    {
                        return true;
                    }
                    if ((in_keyword >= 'a') && (in_keyword <= 'z'))
                    {
                        // The keyword must be given in lower case: just its letters a to z are
                        // compared with their upper-case forms, and other characters such as the
                        // "(" of "convert(" must match exactly.
                        return (in_c == static_cast<UChar32>(in_keyword - 'a' + 'A')) ||
                               (('s' == in_keyword) && (0x017F == in_c)) || (('k' == in_keyword) && (0x212A == in_c));
                    }
                    return false;
                }

                // A view of the text that does not own it: the buffer must outlive the Reader.
                // Positions are indexes of UTF-16 code units, not of code points, and no
                // terminating null is needed because reads are bounded by the length.
                class Reader
                {
                public:
                    Reader(char16_t const* in_text, int in_length) : m_text(in_text), m_length(in_length) {}

                    int Length() const { return m_length; }
                    // Unchecked, so callers compare the position with Length() first.
                    char16_t Unit(int in_position) const { return m_text[in_position]; }

                    /// The code point from in_position; out_next after it.
                    UChar32 At(int in_position, int& out_next) const
                    {
                        UChar32 c = 0;
                        int i = in_position;
                        // A surrogate pair advances the position by two, so a pair at 5 gives 7.
                        // An unpaired surrogate is returned as it is and advances by one. The
                        // position must be below the length on entry.
                        U16_NEXT(m_text, i, m_length, c);
                        out_next = i;
                        return c;
                    }

                    /// The run of code points from in_position that satisfy the predicate: its end.
                    template <typename Predicate>
                    int Run(int in_position, Predicate in_predicate) const
                    {
                        int position = in_position;
                        while (position < m_length)
                        {
                            int next = 0;
                            if (!in_predicate(At(position, next)))
                            {
                                break;
                            }
                            // The position moves on only once the predicate has accepted the code
                            // point, so a rejected surrogate pair stays whole for the next reader.
                            // If the first one is rejected, or the start is at the end of the
                            // text, the result is in_position itself.
                            position = next;
                        }
                        return position;
                    }

                    // The result may equal the length, so callers test it before reading a unit
                    // there.
                    int SkipSpace(int in_position) const { return Run(in_position, IsSpace); }

                    /// The first in_unit at or after in_position, or -1.
                    int Find(int in_position, char16_t in_unit) const
                    {
                        // Comparing single units is enough for the ASCII delimiters searched here,
                        // because neither half of a surrogate pair can equal one. A start at the
                        // end of the text gives -1.
                        for (int i = in_position; i < m_length; ++i)
                        {
                            if (in_unit == m_text[i])
                            {
                                return i;
                            }
                        }
                        return -1;
                    }

                    /// The lower-case keyword at in_position in any case; out_end after it.
                    bool Keyword(int in_position, char const* in_keyword, int& out_end) const
                    {
                        // This is a prefix test: "like" also matches the start of "likes". Callers
                        // that need a whole word add Boundary(out_end) or check what follows.
                        int position = in_position;
                        for (char const* k = in_keyword; 0 != *k; ++k)
                        {
                            if (position >= m_length)
                            {
                                return false;
                            }
                            int next = 0;
                            if (!SameFolded(At(position, next), *k))
                            {
                                return false;
                            }
                            position = next;
                        }
                        // Written on success only. After a failed attempt out_end keeps its
                        // earlier value, which lets callers try several keywords with one
                        // variable.
                        out_end = position;
                        return true;
                    }

                    /// ICU's \b: a change between word and non-word characters, looking through
                    /// extenders and format characters, never on one of them.
                    bool Boundary(int in_position) const
                    {
                        // Both ends of the text count as non-word, so position 0 is a boundary
                        // exactly when the text starts with a word character.
                        bool isWord = false;
                        if (in_position < m_length)
                        {
                            UChar32 c = 0;
                            U16_GET(m_text, 0, in_position, m_length, c);
                            if (IsExtendOrFormat(c))
                            {
                                return false;
                            }
                            isWord = IsWord(c);
                        }
                        bool previousIsWord = false;
                        int i = in_position;
                        // Walks back over combining marks and format characters to the character
                        // they follow. After "a" plus a combining accent the deciding character is
                        // the "a". If nothing else precedes, the side stays non-word.
                        while (i > 0)
                        {
                            UChar32 previous = 0;
                            U16_PREV(m_text, 0, i, previous);
                            if (!IsExtendOrFormat(previous))
                            {
                                previousIsWord = IsWord(previous);
                                break;
                            }
                        }
                        return isWord != previousIsWord;
                    }

                    /// A word-initial CONVERT( or LIKE (followed by a boundary) at in_position.
                    bool ConvertOrLike(int in_position) const
                    {
                        // The first unit is a cheap filter before the full comparison, and it
                        // loses nothing because no character outside ASCII folds to c or l. The
                        // position must lie inside the text.
                        char16_t const unit = m_text[in_position];
                        int end = 0;
                        // LIKE needs a boundary behind it so that "likes" stays a plain word.
                        // "convert(" needs none because the parenthesis is part of the keyword.
                        // With a blank before the parenthesis, CONVERT is scanned as an ordinary
                        // word.
                        bool const keyword =
                            ((((u'c' == unit) || (u'C' == unit)) && Keyword(in_position, "convert(", end)) ||
                             (((u'l' == unit) || (u'L' == unit)) && Keyword(in_position, "like", end) &&
                              Boundary(end)));
                        // The boundary in front keeps the tail of a longer word, such as the
                        // "like" in "unlike", from counting.
                        return keyword && Boundary(in_position);
                    }

                private:
                    char16_t const* m_text;
                    int m_length;
                };

                void Clear(Match& out_match)
                {
                    // -1 in both arrays marks a group that took no part. The matchers clear first
                    // and set groups only just before they return true, so a failed match leaves
                    // all groups unset.
                    std::fill(out_match.m_start, out_match.m_start + GROUPS, -1);
                    std::fill(out_match.m_end, out_match.m_end + GROUPS, -1);
                }

                // Ranges are half open and counted in code units: in_end is the index after the
                // last unit.
                void Set(Match& io_match, int in_group, int in_start, int in_end)
                {
                    io_match.m_start[in_group] = in_start;
                    io_match.m_end[in_group] = in_end;
                }

                // Characters no plain unit may cover. ScanUnit returns false on them, except for a
                // "$" that opens a dollar quote, so the caller sees each one.
                bool IsPlainStop(UChar32 in_c)
                {
                    switch (in_c)
                    {
                    case u'$':
                    case u',':
                    case u'{':
                    case u'?':
                    case u'}':
                    case u'(':
                    case u')':
                        return true;
                    default:
                        return false;
                    }
                }

                // The characters a run of plain characters stops at besides words: the stops and
                // the openers of quotes and comments.
                bool IsRunStop(UChar32 in_c)
                {
                    switch (in_c)
                    {
                    case u'"':
                    case u'\'':
                    case u'-':
                    case u'/':
                        return true;
                    default:
                        return IsPlainStop(in_c);
                    }
                }

                /// One or more adjacent strings quoted with the unit at in_position ("'a''b'"), or
                /// a "?": the end, or -1.
                int Operand(Reader const& in_text, int in_position)
                {
                    if (in_position >= in_text.Length())
                    {
                        return -1;
                    }
                    char16_t const quote = in_text.Unit(in_position);
                    if (u'?' == quote)
                    {
                        return in_position + 1;
                    }
                    if ((u'\'' != quote) && (u'"' != quote))
                    {
                        return -1;
                    }
                    // Remembers the end of the last closed string. In 'a''b' the first pass closes
                    // at 2 and sets 3, the second closes at 5 and sets 6, which is returned. If
                    // the second string is not closed, the result stays 3. If the first is not
                    // closed, it is -1.
                    int end = -1;
                    int position = in_position;
                    while ((position < in_text.Length()) && (quote == in_text.Unit(position)))
                    {
                        int const close = in_text.Find(position + 1, quote);
                        if (close < 0)
                        {
                            break;
                        }
                        position = close + 1;
                        end = position;
                    }
                    return end;
                }

                /// The end of a call's name from in_start: parts ([\w.]+ or a quoted name) joined
                /// by dots with blanks around them, followed by blanks and "(" or "}". Dots may also
                /// belong to a part, so a name can be read several ways; at most one of them is
                /// followed by the "(" or "}", and that one is the regular expression's. The starts
                /// of parts are visited in order, each once. -1 when there is none.
                int NameEnd(Reader const& in_text, int in_start)
                {
                    int const length = in_text.Length();
                    // The look-ahead that accepts a reading of the name: after optional blanks
                    // comes "(" or "}". EscapeType relies on it to find the opener again by
                    // skipping blanks from the returned end.
                    auto const closes = [&](int in_end)
                    {
                        int const next = in_text.SkipSpace(in_end);
                        return (next < length) && ((u'(' == in_text.Unit(next)) || (u'}' == in_text.Unit(next)));
                    };
                    // A dot after blanks from in_end: the next part starts after it and its blanks.
                    auto const dotAfter = [&](int in_end)
                    {
                        int const next = in_text.SkipSpace(in_end);
                        return ((next < length) && (u'.' == in_text.Unit(next))) ? in_text.SkipSpace(next + 1) : -1;
                    };
                    // A min-heap of the positions where a part may start. Each start pushed later
                    // lies beyond the one being read, so the loop moves forward through the text
                    // and terminates.
                    std::vector<int> starts(1, in_start);
                    while (!starts.empty())
                    {
                        std::pop_heap(starts.begin(), starts.end(), std::greater<int>());
                        int const start = starts.back();
                        starts.pop_back();
                        // Two readings can lead to the same start. Dropping the equal entries
                        // keeps each start from being examined twice.
                        while (!starts.empty() && (starts.front() == start))
                        {
                            std::pop_heap(starts.begin(), starts.end(), std::greater<int>());
                            starts.pop_back();
                        }
                        // Skipping blanks after a dot can reach the end of the text, where no part
                        // can start.
                        if (start >= length)
                        {
                            continue;
                        }
                        char16_t const unit = in_text.Unit(start);
                        std::vector<int> next;
                        if ((u'"' == unit) || (u'`' == unit) || (u'[' == unit))
                        {
                            // Square brackets do quote a name here, unlike in ScanUnit. A
                            // bracketed part ends at the first "]", the other two kinds at the
                            // next quote of the same sort.
                            int const close = in_text.Find(start + 1, (u'[' == unit) ? u']' : unit);
                            if (close < 0)
                            {
                                // An unclosed quote ends this reading only; other starts still in
                                // the heap are tried.
                                continue;
                            }
                            if (closes(close + 1))
                            {
                                return close + 1;
                            }
                            next.push_back(dotAfter(close + 1));
                        }
                        else
                        {
                            // Counts code points and remembers whether the last one was a dot,
                            // because the split further down needs at least one character to
                            // remain in front of that dot.
                            int count = 0;
                            bool lastDot = false;
                            int const end = in_text.Run(start,
                                                        [&](UChar32 in_c)
                                                        {
                                                            bool const part = (u'.' == in_c) || IsWord(in_c);
                                                            if (part)
                                                            {
                                                                ++count;
                                                                lastDot = (u'.' == in_c);
                                                            }
                                                            return part;
                                                        });
                            // Neither a quote nor a word character nor a dot: no part can start
                            // here.
                            if (0 == count)
                            {
                                continue;
                            }
                            if (closes(end))
                            {
                                return end;
                            }
                            if ((count >= 2) && lastDot)
                            {
                                // The part ends before its last dot, which joins the next part.
                                next.push_back(in_text.SkipSpace(end));
                            }
                            // The dot may also stand apart from the part. In "a. .b(" the run ends
                            // at 2, so the split above gives start 3 and this line gives start 4.
                            // Start 3 is read first: its run ".b" ends at 5, where "(" follows,
                            // and 5 is returned.
                            next.push_back(dotAfter(end));
                        }
                        for (int const n : next)
                        {
                            // dotAfter returns -1 when no dot follows, and such an entry must not
                            // enter the heap.
                            if (n >= 0)
                            {
                                starts.push_back(n);
                                std::push_heap(starts.begin(), starts.end(), std::greater<int>());
                            }
                        }
                    }
                    return -1;
                }
            }

            // On true, group 0 holds the unit. Group 1 also marks the opener of an E-string, group
            // 2 that of a block comment, group 3 that of a dollar quote with its tag in group 4.
            // False means either a position outside the text or a character or keyword the caller
            // has to deal with.
            bool ScanUnit(char16_t const* in_text, int in_length, int in_position, Match& out_match)
            {
                Clear(out_match);
                Reader const text(in_text, in_length);
                int const p = in_position;
                if ((p < 0) || (p >= in_length))
                {
                    return false;
                }
                char16_t const unit = in_text[p];
                // The null stands for the end of the text, so the two-character tests below need
                // no length check of their own.
                char16_t const next = (p + 1 < in_length) ? in_text[p + 1] : u'\0';
                switch (unit)
                {
                case u'"':
                {
                    int const close = text.Find(p + 1, unit);
                    if (close >= 0)
                    {
                        Set(out_match, 0, p, close + 1);
                        return true;
                    }
                    // Without a closing quote the code after the switch takes the quote alone as a
                    // one-character unit, and scanning can go on behind it.
                    break;
                }
                case u'E':
                case u'e':
                    // The boundary makes sure the E is a word of its own. The unit is just the two
                    // characters E and quote; UnitEnd looks for the closing quote, since
                    // backslashes count inside.
                    if ((u'\'' == next) && text.Boundary(p))
                    {
                        Set(out_match, 0, p, p + 2);
                        Set(out_match, 1, p, p + 2);
                        return true;
                    }
                    break;
                case u'\'':
                {
                    // A quote right after a stand-alone E belongs to an E-string and must not be
                    // read as an ordinary string. In date'x' the "e" follows a "t", so there is no
                    // boundary before it and the string is ordinary.
                    char16_t const before = (p > 0) ? in_text[p - 1] : u'\0';
                    if (!(((u'E' == before) || (u'e' == before)) && text.Boundary(p - 1)))
                    {
                        int const close = text.Find(p + 1, u'\'');
                        if (close >= 0)
                        {
                            Set(out_match, 0, p, close + 1);
                            return true;
                        }
                    }
                    break;
                }
                case u'-':
                    if (u'-' == next)
                    {
                        // The line break stays outside the unit. A comment on the last line runs
                        // to the end of the text.
                        int end = p + 2;
                        while ((end < in_length) && (u'\n' != in_text[end]) && (u'\r' != in_text[end]))
                        {
                            ++end;
                        }
                        Set(out_match, 0, p, end);
                        return true;
                    }
                    break;
                case u'/':
                    if (u'*' == next)
                    {
                        Set(out_match, 0, p, p + 2);
                        Set(out_match, 2, p, p + 2);
                        return true;
                    }
                    break;
                case u'$':
                {
                    // A "$" after a word character or another "$" continues what came before. In
                    // a$b$ both dollars are therefore refused here.
                    bool blocked = false;
                    if (p > 0)
                    {
                        UChar32 previous = 0;
                        int i = p;
                        U16_PREV(in_text, 0, i, previous);
                        blocked = (u'$' == previous) || IsWord(previous);
                    }
                    if (blocked || (p + 1 >= in_length))
                    {
                        return false;
                    }
                    // At moves tagEnd past the first code point, so the run below starts with the
                    // second, where digits are allowed.
                    int tagEnd = p + 1;
                    UChar32 const first = text.At(p + 1, tagEnd);
                    if (IsWord(first) && !IsDigit(first))
                    {
                        tagEnd = text.Run(tagEnd, IsWord);
                    }
                    else if (u'$' == first)
                    {
                        // An empty tag: the second "$" is itself the closing one, so tagEnd goes
                        // back to it.
                        tagEnd = p + 1;
                    }
                    else
                    {
                        return false;
                    }
                    if ((tagEnd >= in_length) || (u'$' != in_text[tagEnd]))
                    {
                        return false;
                    }
                    // For $fn$ at 0, tagEnd is 3: groups 0 and 3 are [0,4) and group 4 is [1,3).
                    // For $$ group 3 is [0,2) and group 4 is the empty range [1,1), which still
                    // counts as set because its start is not -1.
                    Set(out_match, 0, p, tagEnd + 1);
                    Set(out_match, 3, p, tagEnd + 1);
                    Set(out_match, 4, p + 1, tagEnd);
                    return true;
                }
                default:
                    break;
                }
                // Reached by whatever the switch did not settle: ordinary characters, an E without
                // a quote, a lone "-" or "/", and a quote that did not start a string.
                int after = p;
                UChar32 const c = text.At(p, after);
                if (IsWord(c))
                {
                    if (text.ConvertOrLike(p))
                    {
                        return false;
                    }
                    // The whole word is taken at once, so a keyword inside it is not met as the
                    // start of a later unit.
                    Set(out_match, 0, p, text.Run(after, IsWord));
                    return true;
                }
                if (!IsRunStop(c))
                {
                    // The run also stops before a word character. In " = LIKE" the unit is " = ",
                    // and the next call starts exactly on LIKE, where it can be recognised.
                    Set(out_match, 0, p,
                        text.Run(after, [](UChar32 in_c) { return !IsRunStop(in_c) && !IsWord(in_c); }));
                    return true;
                }
                // What remains are quotes, "-" and "/" that opened nothing. They become units of
                // one character; the other stops fall through to false.
                if (!IsPlainStop(c))
                {
                    Set(out_match, 0, p, after);
                    return true;
                }
                return false;
            }

            // in_start is the position after the opening quote. The result is the position after
            // the first quote that no backslash escapes, or -1.
            int BackslashQuotedEnd(char16_t const* in_text, int in_length, int in_start)
            {
                for (int i = in_start; i < in_length; ++i)
                {
                    if (u'\\' == in_text[i])
                    {
                        // Skips the escaped character along with the backslash. For a\'b' from 0,
                        // the quote at 2 is passed over and the one at 4 ends the string, giving
                        // 5. A backslash at the very end steps beyond the text and gives -1.
                        ++i;
                    }
                    else if (u'\'' == in_text[i])
                    {
                        return i + 1;
                    }
                }
                return -1;
            }

            // Takes a match that ScanUnit filled for this same text; the groups are positions in
            // it. Groups 1 to 3 exclude each other, so the order of the tests does not matter.
            int UnitEnd(char16_t const* in_text, int in_length, Match const& in_match)
            {
                int const end = in_match.End(0);
                if (in_match.Has(1))
                {
                    int const close = BackslashQuotedEnd(in_text, in_length, end);
                    // An E-string that is not closed shrinks to its opener, and the text behind it
                    // is scanned as usual. Unclosed comments and dollar quotes instead extend to
                    // the end of the text.
                    return (close < 0) ? end : close;
                }
                if (in_match.Has(2))
                {
                    int depth = 1;
                    for (int i = end; i + 1 < in_length; ++i)
                    {
                        if ((u'/' == in_text[i]) && (u'*' == in_text[i + 1]))
                        {
                            ++depth;
                            ++i;
                        }
                        else if ((u'*' == in_text[i]) && (u'/' == in_text[i + 1]))
                        {
                            ++i;
                            if (0 == --depth)
                            {
                                return i + 1;
                            }
                        }
                    }
                    return in_length;
                }
                if (in_match.Has(3))
                {
                    char16_t const* const tag = in_text + in_match.Start(3);
                    char16_t const* const tagEnd = in_text + in_match.End(3);
                    // Looks for the same delimiter, tag included and in the same case, starting
                    // behind the opener so that it cannot find itself. In $q$ab$q$ the search
                    // starts at 3, finds 5 and returns 5 + 3 = 8.
                    char16_t const* const close = std::search(in_text + end, in_text + in_length, tag, tagEnd);
                    return (in_text + in_length == close) ? in_length
                                                          : static_cast<int>(close + (tagEnd - tag) - in_text);
                }
                return end;
            }

            bool IsWordAt(char16_t const* in_text, int in_length, int in_position)
            {
                // Positions outside the text answer false, so a caller may ask about the neighbour
                // of the first or last character without a check.
                if ((in_position < 0) || (in_position >= in_length))
                {
                    return false;
                }
                int next = 0;
                return IsWord(Reader(in_text, in_length).At(in_position, next));
            }

            // Matches a clause from in_position, where blanks may precede the keyword. Group 0
            // starts at in_position and includes blanks after the clause; group 1 starts at the
            // keyword and leaves them out. Either group 2 is set for a literal, groups 3 and 4 for
            // a call, or none of these for oj.
            bool EscapeType(char16_t const* in_text, int in_length, int in_position, Match& out_match)
            {
                Clear(out_match);
                Reader const text(in_text, in_length);
                // A position equal to the length is allowed; it simply finds no keyword.
                if ((in_position < 0) || (in_position > in_length))
                {
                    return false;
                }
                int const keyword = text.SkipSpace(in_position);
                int end = 0;
                // Literal clauses; ts before t.
                static char const* const literals[] = {"d", "escape", "guid", "interval", "ts", "t"};
                for (char const* const literal : literals)
                {
                    if (!text.Keyword(keyword, literal, end))
                    {
                        continue;
                    }
                    int const literalStart = text.SkipSpace(end);
                    // literalStart keeps the place of an optional minus, so that group 2 includes
                    // the sign, while quote moves past it to the string.
                    int quote = literalStart;
                    if ((quote < in_length) && (u'-' == in_text[quote]))
                    {
                        quote = text.SkipSpace(quote + 1);
                    }
                    // Keyword accepts a mere prefix, so this test is what rejects longer words: in
                    // "date 'x'" the "d" matches but an "a" follows instead of a quote.
                    if ((quote >= in_length) || (u'\'' != in_text[quote]))
                    {
                        continue;
                    }
                    int const close = text.Find(quote + 1, u'\'');
                    if (close < 0)
                    {
                        continue;
                    }
                    // Lets a qualifier such as day(3) follow the string. Blanks before the "}" are
                    // taken here too and so belong to group 2. A second quote is not accepted, so
                    // the string may not contain a doubled one.
                    int const literalEnd = text.Run(close + 1,
                                                    [](UChar32 in_c)
                                                    {
                                                        return IsWord(in_c) || IsSpace(in_c) || (u'-' == in_c) ||
                                                               (u'(' == in_c) || (u')' == in_c) || (u'.' == in_c) ||
                                                               (u',' == in_c) || (u':' == in_c) || (u'/' == in_c);
                                                    });
                    if ((literalEnd >= in_length) || (u'}' != in_text[literalEnd]))
                    {
                        continue;
                    }
                    // For "d 'x'}" at 0, the literal starts at 2, the string closes at 4 and
                    // literalEnd is 5: group 1 is [0,6) and group 2 is [2,5).
                    Set(out_match, 0, in_position, text.SkipSpace(literalEnd + 1));
                    Set(out_match, 1, keyword, literalEnd + 1);
                    Set(out_match, 2, literalStart, literalEnd);
                    return true;
                }
                // Only the keyword is matched. What follows it, including the closing brace, is
                // not looked at.
                if (text.Keyword(keyword, "oj", end))
                {
                    Set(out_match, 0, in_position, text.SkipSpace(end));
                    Set(out_match, 1, keyword, end);
                    return true;
                }
                // Position after the keyword in any of the three call forms, or -1 when the clause
                // is none of them.
                int head = -1;
                if (text.Keyword(keyword, "call", end) || text.Keyword(keyword, "fn", end))
                {
                    head = end;
                }
                else if ((keyword < in_length) && (u'?' == in_text[keyword]))
                {
                    // The form with a return value, "? = call", with blanks allowed around the
                    // equals sign. fn is not accepted after it.
                    int const equals = text.SkipSpace(keyword + 1);
                    if ((equals < in_length) && (u'=' == in_text[equals]) &&
                        text.Keyword(text.SkipSpace(equals + 1), "call", end))
                    {
                        head = end;
                    }
                }
                if (head < 0)
                {
                    return false;
                }
                int const nameStart = text.SkipSpace(head);
                int const nameEnd = NameEnd(text, nameStart);
                if (nameEnd < 0)
                {
                    return false;
                }
                // NameEnd has already verified that "(" or "}" stands here after the blanks, so
                // opener lies inside the text.
                int const opener = text.SkipSpace(nameEnd);
                // For "call f (" at 0, the name is [5,6) and the opener is at 7: group 1 is [0,8),
                // group 3 is [5,6) and group 4 is [7,8). A "}" in group 4 means a call without an
                // argument list.
                Set(out_match, 0, in_position, text.SkipSpace(opener + 1));
                Set(out_match, 1, keyword, opener + 1);
                Set(out_match, 3, nameStart, nameEnd);
                Set(out_match, 4, opener, opener + 1);
                return true;
            }

            bool LikeEscape(char16_t const* in_text, int in_length, int in_position, Match& out_match)
            {
                Clear(out_match);
                Reader const text(in_text, in_length);
                int end = 0;
                // in_position must be on the keyword itself, since no blanks are skipped.
                // Boundaries around LIKE are not tested here; ConvertOrLike does that when the
                // text is scanned.
                if ((in_position < 0) || (in_position > in_length) || !text.Keyword(in_position, "like", end))
                {
                    return false;
                }
                int const patternStart = text.SkipSpace(end);
                int const patternEnd = Operand(text, patternStart);
                if (patternEnd < 0)
                {
                    return false;
                }
                int const after = text.SkipSpace(patternEnd);
                // The boundary rejects longer words such as "escaped". It also means a quote may
                // follow the keyword directly.
                if (text.Keyword(after, "escape", end) && text.Boundary(end))
                {
                    int const escapeStart = text.SkipSpace(end);
                    int const escapeEnd = Operand(text, escapeStart);
                    if (escapeEnd >= 0)
                    {
                        Set(out_match, 0, in_position, escapeEnd);
                        Set(out_match, 1, in_position, escapeEnd);
                        Set(out_match, 2, patternStart, patternEnd);
                        Set(out_match, 3, escapeStart, escapeEnd);
                        return true;
                    }
                }
                // The same clause in braces. after still points behind the pattern, because the
                // bare form changes nothing but end.
                if ((after < in_length) && (u'{' == in_text[after]) &&
                    text.Keyword(text.SkipSpace(after + 1), "escape", end) && text.Boundary(end))
                {
                    int const escapeStart = text.SkipSpace(end);
                    int const escapeEnd = Operand(text, escapeStart);
                    // A missing operand is turned into the end of the text, so the one test below
                    // rejects both that and a missing brace.
                    int const close = (escapeEnd < 0) ? in_length : text.SkipSpace(escapeEnd);
                    if ((close < in_length) && (u'}' == in_text[close]))
                    {
                        // For LIKE 'a!%' {escape '!'} at 0, the pattern is [5,10), the escape
                        // operand is [19,22) and the brace is at 22, so groups 0 and 1 are [0,23).
                        Set(out_match, 0, in_position, close + 1);
                        Set(out_match, 1, in_position, close + 1);
                        Set(out_match, 2, patternStart, patternEnd);
                        Set(out_match, 4, escapeStart, escapeEnd);
                        return true;
                    }
                }
                // A LIKE without an escape part also ends here, with all groups unset.
                return false;
            }
        }
    }
}
