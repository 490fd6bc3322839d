#ifndef KADRO_SUPPORT_PLATFORMABSTRACTION_ESCAPELEXER_H
#define KADRO_SUPPORT_PLATFORMABSTRACTION_ESCAPELEXER_H

namespace Kadro
{
    namespace Support
    {
        /// The three matchers of the escape rewriter, written by hand. Each answers at one position
        /// exactly what its ICU pattern below answers there with lookingAt under PATTERN_FLAGS:
        /// whether it matches, and where the match and each group start and end. The patterns are
        /// the definition (and the tests' oracle); the matchers read each character a bounded number
        /// of times and keep no backtracking frames, so a statement costs its length.
        ///
        /// Positions are UTF-16 code units; characters are read as ICU reads them (a surrogate
        /// pair as one code point, a lone surrogate as itself), with ICU's classes: \w is
        /// Alphabetic, marks, decimal digits, connector punctuation and U+200C/U+200D; \s is
        /// White_Space; \b ignores grapheme extenders and format characters; letters match in
        /// either case under full case folding, so U+017F matches s and U+212A matches k.
        namespace EscapeLexer
        {
            /// Case-insensitive (2), free-spacing (4) and multi-line (8).
            constexpr unsigned int PATTERN_FLAGS = 14;

            /// One unit of the scan (groups: 1 the E-string opener, 2 the block-comment opener,
            /// 3 the dollar-quote opener and 4 its tag).
            extern char const* const SCAN_PATTERN;
            /// An escape clause's head, after its "{" (groups: 1 the clause from its keyword, 2 a
            /// literal clause's literal, 3 a call's name, 4 the "(" or "}" after the name).
            extern char const* const TYPE_PATTERN;
            /// LIKE with an escape character (groups: 1 the construct, 2 the pattern operand, 3 the
            /// escape operand of LIKE ... ESCAPE ..., 4 that of LIKE ... {escape ...}).
            extern char const* const LIKE_PATTERN;

            constexpr int GROUPS = 5;

            /// A match: the start and end of each group, -1 for a group that took no part.
            struct Match
            {
                int m_start[GROUPS];
                int m_end[GROUPS];

                int Start(int in_group) const { return m_start[in_group]; }
                int End(int in_group) const { return m_end[in_group]; }
                bool Has(int in_group) const { return m_start[in_group] >= 0; }
            };

            /// Each matcher: true with out_match filled when its pattern matches starting exactly
            /// at in_position (0 <= in_position <= in_length).
            bool ScanUnit(char16_t const* in_text, int in_length, int in_position, Match& out_match);
            bool EscapeType(char16_t const* in_text, int in_length, int in_position, Match& out_match);
            bool LikeEscape(char16_t const* in_text, int in_length, int in_position, Match& out_match);

            /// Where a unit ScanUnit matched ends once its body is read: an E-string runs to its
            /// closing quote (a backslash escapes the next character; not closed, the unit is the E
            /// and the quote alone), a block comment to the "*/" of its own "/*" (comments nest) and
            /// a dollar quote to its tag again, letter case included (either left open: to the end
            /// of the text). Every other unit ends where it matched.
            int UnitEnd(char16_t const* in_text, int in_length, Match const& in_match);

            /// The end of a quoted body from in_start where a backslash escapes the next character
            /// (after the closing quote), or -1 when no quote closes it.
            int BackslashQuotedEnd(char16_t const* in_text, int in_length, int in_start);

            /// Whether the code point at in_position is a \w character.
            bool IsWordAt(char16_t const* in_text, int in_length, int in_position);

            /// Whether the code unit is an ASCII \w character: a letter, a digit or "_".
            inline bool IsAsciiWordUnit(char16_t in_unit)
            {
                return ((in_unit >= u'a') && (in_unit <= u'z')) || ((in_unit >= u'A') && (in_unit <= u'Z')) ||
                       ((in_unit >= u'0') && (in_unit <= u'9')) || (u'_' == in_unit);
            }
        }
    }
}

#endif
