// The escape rewriter's hand-made matchers against ICU running their patterns: at every position
// of every text, the same answer (match or not, and where each group starts and ends).

#include "PlatformAbstraction/EscapeLexer.h"
#include "Support/SafeRegex.h"
#include "Support/kadro_wstring.h"

#include <gtest/gtest.h>

#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace Kadro::Support;

namespace
{
    using LexerMatcher = bool (*)(char16_t const*, int, int, EscapeLexer::Match&);

    struct LexerRoad
    {
        char const* m_name;
        char const* m_pattern;
        LexerMatcher m_matcher;
    };

    const LexerRoad s_lexerRoads[] = {
        {"scan", EscapeLexer::SCAN_PATTERN, EscapeLexer::ScanUnit},
        {"type", EscapeLexer::TYPE_PATTERN, EscapeLexer::EscapeType},
        {"like", EscapeLexer::LIKE_PATTERN, EscapeLexer::LikeEscape},
    };

    kadro_wstring LexerText(std::u16string const& in_units)
    {
        kadro_wstring text;
        text.SetImpl(new icu::UnicodeString(in_units.data(), static_cast<int32_t>(in_units.size())));
        return text;
    }

    std::string ShowUnits(std::u16string const& in_units)
    {
        std::string shown;
        for (char16_t const unit : in_units)
        {
            if ((unit >= 0x20) && (unit < 0x7F))
            {
                shown += static_cast<char>(unit);
            }
            else
            {
                char escaped[12];
                std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(unit));
                shown += escaped;
            }
        }
        return shown;
    }

    std::string DescribeMatch(bool in_matched, int const* in_starts, int const* in_ends)
    {
        if (!in_matched)
        {
            return "no match";
        }
        std::string text;
        for (int g = 0; g < EscapeLexer::GROUPS; ++g)
        {
            text += std::to_string(g) + "=[" + std::to_string(in_starts[g]) + "," + std::to_string(in_ends[g]) + ") ";
        }
        return text;
    }

    /// Each road's ICU pattern, compiled once.
    class LexerOracles
    {
    public:
        LexerOracles()
        {
            for (LexerRoad const& road : s_lexerRoads)
            {
                m_regexes.emplace_back(road.m_pattern, EscapeLexer::PATTERN_FLAGS);
            }
        }

        /// Compares every road at every position of the text; false (with a failure) at the first
        /// difference.
        bool Agree(std::u16string const& in_units)
        {
            kadro_wstring const text = LexerText(in_units);
            int const length = static_cast<int>(in_units.size());
            for (size_t r = 0; r < m_regexes.size(); ++r)
            {
                SafeRegex& regex = m_regexes[r];
                regex.SetText(text);
                for (int position = 0; position <= length; ++position)
                {
                    if (!AgreeAt(s_lexerRoads[r], regex, in_units, position))
                    {
                        return false;
                    }
                }
            }
            return true;
        }

        /// Compares one road at one position.
        bool AgreeAt(LexerRoad const& in_road, SafeRegex& io_regex, std::u16string const& in_units, int in_position)
        {
            int starts[EscapeLexer::GROUPS] = {};
            int ends[EscapeLexer::GROUPS] = {};
            bool const expected = io_regex.LookingAt(in_position);
            for (int g = 0; expected && (g < EscapeLexer::GROUPS); ++g)
            {
                starts[g] = io_regex.GetGroupStart(g);
                ends[g] = io_regex.GetGroupEnd(g);
            }
            EscapeLexer::Match match;
            bool const actual =
                in_road.m_matcher(in_units.data(), static_cast<int>(in_units.size()), in_position, match);
            bool same = (expected == actual);
            for (int g = 0; same && expected && (g < EscapeLexer::GROUPS); ++g)
            {
                same = (starts[g] == match.Start(g)) && (ends[g] == match.End(g));
            }
            if (!same)
            {
                // A window of the text around the position: the texts of many instances are long.
                std::size_t const from = (in_position > 40) ? static_cast<std::size_t>(in_position - 40) : 0;
                ADD_FAILURE() << in_road.m_name << " at " << in_position << " of [" << (from ? "..." : "")
                              << ShowUnits(in_units.substr(from, 100)) << (from + 100 < in_units.size() ? "..." : "")
                              << "] (the window from " << from << "): ICU " << DescribeMatch(expected, starts, ends)
                              << ", the lexer " << DescribeMatch(actual, match.m_start, match.m_end);
            }
            return same;
        }

        SafeRegex& Regex(size_t in_road) { return m_regexes[in_road]; }

    private:
        std::vector<SafeRegex> m_regexes;
    };

    std::u16string CodePointUnits(UChar32 in_c)
    {
        std::u16string units;
        if (in_c > 0xFFFF)
        {
            units += U16_LEAD(in_c);
            units += U16_TRAIL(in_c);
        }
        else
        {
            units += static_cast<char16_t>(in_c);
        }
        return units;
    }

    // Pieces of statements: escapes, quoting, keywords in both cases and with the characters ICU
    // folds to ASCII letters, and characters of the classes the patterns use (white space beyond
    // ASCII, other digits, combining marks, format characters, surrogate pairs and lone halves).
    const std::vector<std::u16string> s_lexerPieces = {
        u"{fn ",
        u"{call ",
        u"{?= call ",
        u"{ ? = call",
        u"{oj ",
        u"{OJ",
        u"{d '2020-01-01'}",
        u"{t '10:00'}",
        u"{ts '2020-01-01 10:00:00'}",
        u"{interval -'1' day}",
        u"{interval - '1' DAY TO SECOND(3) }",
        u"{escape '\\'}",
        u"{guid 'a'}",
        u"{foo}",
        u"{",
        u"}",
        u"(",
        u")",
        u",",
        u"?",
        u"=",
        u"'",
        u"''",
        u"\"",
        u"\"a\"",
        u"`",
        u"`b`",
        u"[",
        u"]",
        u"[x]",
        u".",
        u" . ",
        u"a.b",
        u"E'",
        u"e'",
        u"\\",
        u"$$",
        u"$a$",
        u"$1",
        u"$\u00E9$",
        u"a$",
        u"/*",
        u"*/",
        u"--",
        u"\n",
        u"\r",
        u"CONVERT(",
        u"convert (",
        u"Convert",
        u"LIKE ",
        u"like",
        u"LIKEx",
        u"Li\u212Ae",
        u" ESCAPE ",
        u"eſcape",
        u"escape",
        u"{escape",
        u"{ ESCAPE '!' }",
        u"call",
        u"Call",
        u"fn",
        u"tſ",
        u"ts",
        u"t",
        u"d",
        u"x",
        u"7",
        u"_",
        u":",
        u"/",
        u"-",
        u" ",
        u"  ",
        u"\t",
        u"\u0085",
        u"\u00A0",
        u"\u2028",
        u"\u3000",
        u"\u000B",
        u"\u001C",
        u"\u0301",
        u"\u200D",
        u"\u200C",
        u"\u00AD",
        u"\u200B",
        u"\u0663",
        u"\U0001D7CE",
        u"\U0001D400",
        u"\U0001F600",
        u"\U000E0100",
        u"\xD800",
        u"\xDC00",
        u"\u00FC",
        u"\u00DF",
        u"\u0130",
        u"\uFB06",
        u"SQL_INTEGER",
        u"f(",
        u"é",
    };
}

// Statements glued from the pieces at random, compared at every position.
TEST(EscapeLexerTest, AgreesWithThePatternsOnGeneratedStatements)
{
    LexerOracles oracles;
    std::mt19937 random(20261215);
    std::uniform_int_distribution<size_t> pick(0, s_lexerPieces.size() - 1);
    std::uniform_int_distribution<int> count(1, 14);
    for (int round = 0; round < 3000; ++round)
    {
        std::u16string text;
        for (int i = count(random); i > 0; --i)
        {
            text += s_lexerPieces[pick(random)];
        }
        ASSERT_TRUE(oracles.Agree(text));
    }
}

// Texts the rewriter's own tests use, and the edges of each construct.
TEST(EscapeLexerTest, AgreesWithThePatternsOnEdges)
{
    const std::u16string texts[] = {
        u"",
        u"SELECT ?",
        u"SELECT 'it''s ?', E'\\' ?', \"a?\", `b?`, /* ? */ ?",
        u"-- ?\n?",
        u"/* /* */ ? */ ?",
        u"$$ ? $$ $tag$ ? $tag$ $TAG$ a$b$ ?",
        u"$1$ $_x$ $\u0663$ $x\u0663$",
        u"{fn CONCAT('a', ?)}",
        u"{call a.b.c(?, ?)}",
        u"{call a. b}",
        u"{call a.  b(}",
        u"{call a..b . c ( }",
        u"{call \"x\".`y`.[z](}",
        u"{call \"x\" . \"y\" x}",
        u"{call a.\"b\"}",
        u"{?=call f}",
        u"{ ? =call f(",
        u"{callf()}",
        u"{fnx.y}",
        u"{d '2020-01-01' }  x",
        u"{d'2020-01-01'}",
        u"{ts '2020-01-01 10:00:00.5'}",
        u"{t '10:00' x}",
        u"{tſ '1'}",
        u"{interval '1:2' HOUR TO MINUTE}",
        u"{interval - \n '1' day}",
        u"{interval -x '1' day}",
        u"{oj t1 LEFT OUTER JOIN t2 ON t1.a = t2.a}",
        u"{d '1'",
        u"{escape '\\'}",
        u"x LIKE 'a%' ESCAPE '\\'",
        u"x LIKE 'a''b' 'c' ESCAPE '!'",
        u"x LIKE ? ESCAPE ?",
        u"x LIKE \"a\" {escape \"!\"}",
        u"x LIKE 'a' { ESCAPE '!' }",
        u"x LIKE 'a' ESCAPEx '!'",
        u"x LIKE 'a' ESCAPE\u0301 '!'",
        u"x LIKE 'a' ESCAPE\u200D'!'",
        u"x LI\u212AE 'a' E\u017FCAPE '!'",
        u"xLIKE 'a' ESCAPE '!'",
        u"x LIKE\u00AD 'a' ESCAPE '!'",
        u"CONVERT(x, SQL_INTEGER) convert (y) aCONVERT(",
        u"a\u0301LIKE \u0301LIKE \u00ADLIKE",
        u"\xD800\xDC00LIKE",
        u"\xDC00\xD800"
        u"E'x'",
        u"\u0301E'x' \u00ADE'x'",
        u"é'x' \u0663'x'",
        u"'unclosed",
        u"\"unclosed",
        u"E'unclosed",
        u"$unclosed$ $$",
        u"\U0001D7CE$a$ \U0001D400$a$ \u200D$a$",
    };
    LexerOracles oracles;
    for (std::u16string const& text : texts)
    {
        ASSERT_TRUE(oracles.Agree(text));
    }
}

// Code points between characters the classes tell apart: word or not, digit, white space,
// extender or format character (ICU's \w, \d, \s and \b). Every one of the basic plane and of the
// tag and variation-selector blocks, every 16th of the supplementary plane of scripts, every
// 64th beyond.
TEST(EscapeLexerTest, AgreesWithThePatternsAcrossTheCodePoints)
{
    LexerOracles oracles;
    // Each template reads the character through another class: a word run, a dollar quote's tag
    // (a word but not a digit), the blanks after LIKE, and \b after LIKE and before it, with a
    // word and with a blank before. Many instances share one text, each after a blank.
    struct Template
    {
        size_t m_road;
        std::u16string m_before;
        std::u16string m_after;
        /// Matched just after the character, not at the template's start.
        bool m_afterCharacter;
    };
    const Template templates[] = {
        {0, u"a", u"b", false},     {0, u"$", u"$", false},     {2, u"LIKE", u"'a' ESCAPE 'b'", false},
        {0, u"a", u"LIKE x", true}, {0, u" ", u"LIKE x", true}, {0, u"LIKE", u"", false},
    };
    std::vector<UChar32> characters;
    for (UChar32 c = 0; c <= 0x10FFFF; ++c)
    {
        bool const every = (c < 0x10000) || ((c >= 0xE0000) && (c < 0xE0200));
        bool const sampled = (0 == (c % 64)) || ((c < 0x20000) && (0 == (c % 16)));
        if ((every || sampled) && !U_IS_SURROGATE(c))
        {
            characters.push_back(c);
        }
    }
    // Lone surrogates, each between blanks.
    characters.push_back(0xD800);
    characters.push_back(0xDBFF);
    characters.push_back(0xDC00);
    characters.push_back(0xDFFF);
    for (Template const& t : templates)
    {
        SafeRegex& regex = oracles.Regex(t.m_road);
        for (size_t first = 0; first < characters.size(); first += 4096)
        {
            std::u16string units;
            std::vector<int> positions;
            for (size_t i = first; (i < characters.size()) && (i < first + 4096); ++i)
            {
                units += u' ';
                int const start = static_cast<int>(units.size());
                units += t.m_before;
                units += U_IS_SURROGATE(characters[i]) ? std::u16string(1, static_cast<char16_t>(characters[i]))
                                                       : CodePointUnits(characters[i]);
                positions.push_back(t.m_afterCharacter ? static_cast<int>(units.size()) : start);
                units += t.m_after;
            }
            kadro_wstring const text = LexerText(units);
            regex.SetText(text);
            for (int const position : positions)
            {
                ASSERT_TRUE(oracles.AgreeAt(s_lexerRoads[t.m_road], regex, units, position));
            }
        }
    }
}

// A name that reads many ways ("a" and dots) costs its length: ICU would try every split.
TEST(EscapeLexerTest, DottedNamesAreReadInLinearTime)
{
    std::u16string const head = u"{call a" + std::u16string(100000, u'.');
    std::u16string const refused = head + u"@}";
    EscapeLexer::Match match;
    EXPECT_FALSE(EscapeLexer::EscapeType(refused.data(), static_cast<int>(refused.size()), 1, match));
    std::u16string const call = head + u"(";
    ASSERT_TRUE(EscapeLexer::EscapeType(call.data(), static_cast<int>(call.size()), 1, match));
    EXPECT_EQ(static_cast<int>(call.size()) - 1, match.End(3));
}
