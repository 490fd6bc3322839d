/*
 * Checks LIKE matching under the binary collation, from pattern text to match result. One table of
 * cases runs in UTF-8, UTF-16LE and UTF-32LE: Matches widens the pattern, escape and value to the
 * encoding, has the collation make a matcher and applies it to the value. Separate tests cover
 * wildcards that count code units, escapes refused while the matcher is made, and the nodes a
 * pattern compiles to; the last of these calls the parsing helpers directly.
 */
#include "Collation/Like/DAZBinaryLikeHelper.h"
#include "Collation/Like/DAZBinaryLikeMatcher.h"
#include "DAZ/DAZBinaryCollation.h"

#include "DAZTestSupport.h"
#include "Support/ErrorException.h"

#include <gtest/gtest.h>

#include <string>

using namespace Kadro::Support;
using namespace Kadro::DAZ;
using DAZTest::N;

namespace
{
    /// The text as UTF-16LE or UTF-32LE code units (ASCII and Latin-1 input only).
    std::string Widen(std::string const& in_text, EncodingType in_encoding)
    {
        // Bytes in a code unit. An encoding other than the two wide ones gets 1, which leaves the
        // text unchanged.
        size_t const unit = (ENC_UTF_16LE == in_encoding) ? 2 : (ENC_UTF_32LE == in_encoding) ? 4 : 1;
        std::string wide;
        for (char const c : in_text)
        {
            wide += c;
            // Little-endian puts the low byte first, so the zero bytes follow it: "a" becomes 61
            // 00 in UTF-16LE and 61 00 00 00 in UTF-32LE.
            wide += std::string(unit - 1, '\0');
        }
        return wide;
    }

    // Compiles the pattern and matches one value. An error from CreateLikeMatcher passes through
    // to the caller, which the test of bad escapes relies on.
    bool Matches(std::string const& in_pattern, std::string const& in_escape, std::string const& in_value,
                 EncodingType in_encoding)
    {
        DAZBinaryCollation collation;
        std::string const pattern = Widen(in_pattern, in_encoding);
        std::string const escape = Widen(in_escape, in_encoding);
        std::string const value = Widen(in_value, in_encoding);
        // Lengths are in bytes, not characters, so they are taken from the widened strings: "abc"
        // passes 6 in UTF-16LE.
        AutoPtr<ILikeMatcher> matcher = collation.CreateLikeMatcher(
            reinterpret_cast<unsigned char const*>(pattern.data()), static_cast<uint32_t>(pattern.size()),
            reinterpret_cast<unsigned char const*>(escape.data()), static_cast<uint32_t>(escape.size()), in_encoding);
        return matcher->Match(reinterpret_cast<unsigned char const*>(value.data()),
                              static_cast<uint32_t>(value.size()));
    }

    // One pattern and value with the expected answer. An empty escape means that the pattern has
    // no escape character.
    struct LikeCase
    {
        char const* pattern;
        char const* escape;
        char const* value;
        bool matches;
    };

    // The entries are plain ASCII, so each character is one code unit in all three encodings and
    // the answers stay the same. In "%a_" against "xaay" the first "a" leaves "y" over after "_",
    // so the search has to resume at the second "a", where "_" takes "y" and the value ends.
    LikeCase const LIKE_CASES[] = {
        // The empty pattern: the empty value and blanks only.
        {"", "", "", true},
        {"", "", "   ", true},
        {"", "", "a", false},
        {"", "", "\t", false},
        // Plain literals: trailing spaces of the value are accepted, tabs are not.
        {"abc", "", "abc", true},
        {"abc", "", "abc   ", true},
        {"abc", "", "ab", false},
        {"abc", "", "abcd", false},
        {"abc", "", "abc\t", false},
        {"abc", "", "ABC", false},
        {"ab ", "", "ab\t", true},
        // Multiple-character wildcards.
        {"%", "", "", true},
        {"%", "", "anything at all", true},
        {"%%%", "", "", true},
        {"%%%", "", "xyz", true},
        {"a%", "", "a", true},
        {"a%", "", "abc", true},
        {"a%", "", "ba", false},
        {"%a%", "", "bab", true},
        {"%a%", "", "bbb", false},
        {"a%c", "", "abc", true},
        {"a%c", "", "ac", true},
        {"a%c", "", "abcc", true},
        {"a%c", "", "acb", false},
        {"%b", "", "ab", true},
        {"%b", "", "abb", true},
        {"%b", "", "ab c", false},
        {"%a", "", "a  ", true},
        {"%abc", "", "ababc", true},
        // Single-character wildcards.
        {"_", "", "a", true},
        {"_", "", "a ", true},
        {"_", "", "", false},
        {"_", "", "ab", false},
        {"a_c", "", "abc", true},
        {"a_c", "", "ac", false},
        {"a_c", "", "abbc", false},
        {"_%_", "", "ab", true},
        {"_%_", "", "abc", true},
        {"_%_", "", "a", false},
        {"%_", "", "", false},
        {"%__", "", "abc", true},
        // Resumes after a failure.
        {"%a_", "", "xaay", true},
        {"%a_", "", "xa", false},
        {"%a_b%c_d", "", "aacbd", false},
        {"%a_b%c_d", "", "xaxbyycxd", true},
        {"ab_%cd%_e", "", "abXcdYZe", true},
        {"ab_%cd%_e", "", "abXcdY", false},
        {"ab_%cd%_e", "", "abcdcdxe", true},
        // Escapes.
        {"a\\%", "\\", "a%", true},
        {"a\\%", "\\", "ab", false},
        {"a\\_", "\\", "a_", true},
        {"a\\_", "\\", "ax", false},
        {"a\\\\b\\%", "\\", "a\\b%", true},
        {"a\\\\b\\%", "\\", "a\\bx", false},
        {"\\\\%", "\\", "\\", true},
        {"\\\\%", "\\", "\\anything", true},
        {"\\\\%", "\\", "x", false},
        {"%\\%%", "\\", "50% off", true},
        {"%\\%%", "\\", "50 off", false},
        {"a!%", "!", "a%", true},
        // An empty escape turns escaping off.
        {"a\\%", "", "a\\xyz", true},
    };
}

TEST(DAZLikeMatcher, PatternsMatchValuesInUtf8)
{
    for (LikeCase const& c : LIKE_CASES)
    {
        // Names the case in a failure message, since all of them share one EXPECT line.
        SCOPED_TRACE(std::string("'") + c.pattern + "' escape '" + c.escape + "' value '" + c.value + "'");
        EXPECT_EQ(c.matches, Matches(c.pattern, c.escape, c.value, ENC_UTF_8));
    }
}

TEST(DAZLikeMatcher, TheSameHoldsInUtf16AndUtf32)
{
    for (EncodingType encoding : {ENC_UTF_16LE, ENC_UTF_32LE})
    {
        for (LikeCase const& c : LIKE_CASES)
        {
            SCOPED_TRACE(std::string("'") + c.pattern + "' escape '" + c.escape + "' value '" + c.value + "' in " +
                         std::to_string(encoding));
            EXPECT_EQ(c.matches, Matches(c.pattern, c.escape, c.value, encoding));
        }
    }
}

TEST(DAZLikeMatcher, WildcardsStandForCodeUnits)
{
    // In UTF-8 "_" is one byte, so a two-byte character needs two.
    EXPECT_FALSE(Matches("_", "", "\xC3\xA9", ENC_UTF_8));
    // The character is the two bytes C3 A9, and each "_" takes one of them.
    EXPECT_TRUE(Matches("__", "", "\xC3\xA9", ENC_UTF_8));
    // "_" takes C3 and the literal byte A9 matches the rest, so a pattern can split a character.
    EXPECT_TRUE(Matches("_\xA9", "", "\xC3\xA9", ENC_UTF_8));
    // In UTF-16 it is two bytes: one BMP character.
    EXPECT_TRUE(Matches("_", "", "\xE9", ENC_UTF_16LE));
    // The length is given explicitly because the text holds zero bytes, at which a plain C string
    // would end.
    std::string const value("a\0b\0", 4);
    DAZBinaryCollation collation;
    std::string const pattern("_\0", 2);
    // A null escape of length 0 is accepted and means no escape.
    AutoPtr<ILikeMatcher> matcher = collation.CreateLikeMatcher(reinterpret_cast<unsigned char const*>(pattern.data()),
                                                                2, nullptr, 0, ENC_UTF_16LE);
    // Four bytes are two code units, and "_" takes only one of them, so "b" is left over.
    EXPECT_FALSE(matcher->Match(reinterpret_cast<unsigned char const*>(value.data()), 4));
    EXPECT_TRUE(matcher->Match(reinterpret_cast<unsigned char const*>(value.data()), 2));
    // One byte is half a code unit, which "_" does not accept.
    EXPECT_FALSE(matcher->Match(reinterpret_cast<unsigned char const*>(value.data()), 1));
}

TEST(DAZLikeMatcher, BadEscapesAreRefusedWhenTheMatcherIsMade)
{
    // State 22019 is for the escape itself: a wildcard, or more than one character. State 22025 is
    // for its use in the pattern: at the end, or before an ordinary character. In the pattern of
    // three backslashes the first two form a pair and the third has nothing to escape.
    struct Case
    {
        char const* pattern;
        char const* escape;
        EncodingType encoding;
        char const* state;
        char const* key;
        char const* parameter; ///< null: none
    } const cases[] = {
        {"a", "%", ENC_UTF_8, "22019", "InvalidEscapeChar", "%"},
        {"a", "_", ENC_UTF_8, "22019", "InvalidEscapeChar", "_"},
        {"a", "ab", ENC_UTF_8, "22019", "InvalidEscapeChar", "ab"},
        {"a", "%", ENC_UTF_16LE, "22019", "InvalidEscapeChar", "%"},
        {"a\\", "\\", ENC_UTF_8, "22025", "InvalidEscapeSequence", nullptr},
        {"a\\b", "\\", ENC_UTF_8, "22025", "InvalidEscapeSequence", nullptr},
        {"\\\\\\", "\\", ENC_UTF_8, "22025", "InvalidEscapeSequence", nullptr},
        {"a\\b", "\\", ENC_UTF_32LE, "22025", "InvalidEscapeSequence", nullptr},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(std::string(c.pattern) + " escape " + c.escape);
        try
        {
            // The value is left empty because the error is expected before any matching takes
            // place.
            Matches(c.pattern, c.escape, "", c.encoding);
            ADD_FAILURE() << "no error";
        }
        catch (ErrorException const& e)
        {
            EXPECT_STREQ(c.state, e.GetSQLState().c_str());
            EXPECT_EQ(DAZ_ERROR, e.GetComponentId());
            EXPECT_EQ(c.key, N(e.GetMessageKeyOrText()));
            // An invalid escape character is reported with its text as the only parameter; an
            // invalid sequence carries none.
            if (c.parameter)
            {
                ASSERT_EQ(1u, e.GetMessageParams().size());
                EXPECT_EQ(c.parameter, N(e.GetMessageParams()[0]));
            }
            else
            {
                EXPECT_TRUE(e.GetMessageParams().empty());
            }
        }
    }
    // An escape of one byte where code units have two.
    DAZBinaryCollation collation;
    std::string const pattern("a\0", 2);
    EXPECT_THROW(collation.CreateLikeMatcher(reinterpret_cast<unsigned char const*>(pattern.data()), 2,
                                             reinterpret_cast<unsigned char const*>("\\"), 1, ENC_UTF_16LE),
                 ErrorException);
}

TEST(DAZLikeMatcher, PatternsCompileToNodes)
{
    // In the table below, kind 0 is text that directly follows what precedes it, kind 1 is text
    // with a "%" in the wildcards before it, and kind 2 is a run of "_" with its count in skip.
    // Restart is the index of the nearest earlier kind 1 node, or -1. In "%a_b%c_d" the "_" and
    // "b" point back to "a" at 0, while the second "_" and "d" point to "c" at 3.
    struct Expected
    {
        int32_t kind;
        char const* literal;
        int32_t skip;
        int32_t restart;
    };
    struct Case
    {
        char const* pattern;
        std::vector<Expected> nodes;
    } const cases[] = {
        {"ab_%cd%_e", {{0, "ab", 0, -1}, {2, "", 1, -1}, {1, "cd", 0, -1}, {2, "", 1, 2}, {1, "e", 0, -1}}},
        {"%a_", {{1, "a", 0, -1}, {2, "", 1, 0}}},
        {"%a_b%c_d", {{1, "a", 0, -1}, {2, "", 1, 0}, {0, "b", 0, 0}, {1, "c", 0, -1}, {2, "", 1, 3}, {0, "d", 0, 3}}},
        {"abc", {{0, "abc", 0, -1}}},
        {"", {{0, "", 0, -1}}},
        {"%%_%", {{2, "", 1, -1}, {1, "", 0, -1}}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.pattern);
        DAZBinaryLikeHelper::Bytes multiple;
        DAZBinaryLikeHelper::Bytes single;
        DAZBinaryLikeHelper::Bytes space;
        int32_t unit = 0;
        // Has to come first: it supplies the wildcards, the space and the unit size that the
        // parser and the matcher take below.
        DAZBinaryLikeHelper::IntializeEncoding(ENC_UTF_8, multiple, single, space, unit);
        LikeMetaCharList runs;
        DAZBinaryLikeHelper::Bytes pattern;
        std::string const text(c.pattern);
        // Fills runs and pattern, from which the matcher builds its nodes.
        DAZBinaryLikeHelper::ParsePatternAndEscapeStrings(reinterpret_cast<unsigned char const*>(text.data()),
                                                          static_cast<uint32_t>(text.size()), nullptr, 0, runs, pattern,
                                                          multiple, single, unit, ENC_UTF_8);
        DAZBinaryLikeMatcher matcher(ENC_UTF_8, pattern, runs, space, unit);
        std::vector<LikeNode> const& nodes = matcher.GetNodes();
        // An ASSERT, because the loop indexes both vectors with the same i.
        ASSERT_EQ(c.nodes.size(), nodes.size());
        for (size_t i = 0; i < nodes.size(); ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(c.nodes[i].kind, nodes[i].m_kind);
            // A node without text may hold a null pointer, which must not reach the string
            // constructor; an empty literal stands in for it. The length is passed because the
            // text need not be terminated.
            EXPECT_EQ(c.nodes[i].literal,
                      std::string(reinterpret_cast<char const*>(nodes[i].m_literal
                                                                    ? nodes[i].m_literal
                                                                    : reinterpret_cast<unsigned char const*>("")),
                                  nodes[i].m_literalLength));
            EXPECT_EQ(c.nodes[i].skip, nodes[i].m_skipCount);
            EXPECT_EQ(c.nodes[i].restart, nodes[i].m_restartIndex);
        }
    }
}
