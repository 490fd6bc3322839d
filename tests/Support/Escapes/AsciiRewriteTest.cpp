#include "EscapesTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace Kadro::Support;
using namespace KadroEscapesTest;

namespace
{
    /// Markers become @1, @2, ... through either road; the other clauses as RecordingReplacer.
    class MarkerReplacer : public RecordingReplacer
    {
    public:
        bool AppendMarker(std::string& io_text) override
        {
            m_calls.push_back("PARAM[]");
            io_text += "@" + std::to_string(++m_markers);
            return true;
        }
    };

    struct AsciiCase
    {
        char const* text;
        /// Null: the text is for Apply alone.
        char const* expected;
        bool backslashEscapes;
    };

    /// The one-pass rewrite where it takes the text; and whatever road takes it, the rewrite is
    /// Apply's with a fresh replacer.
    void CheckAscii(std::vector<AsciiCase> const& in_cases)
    {
        for (AsciiCase const& c : in_cases)
        {
            SCOPED_TRACE(c.text);
            ODBCEscaper escaper(c.backslashEscapes);
            MarkerReplacer fast;
            std::string out;
            bool const taken = escaper.ApplyAscii(fast, Wide(c.text), out);
            MarkerReplacer general;
            std::string const expected = Utf8(escaper.Apply(general, Wide(c.text)));
            ASSERT_EQ(nullptr != c.expected, taken);
            if (taken)
            {
                EXPECT_EQ(c.expected, out);
                EXPECT_EQ(expected, out);
                EXPECT_EQ(general.m_markers, fast.m_markers);
            }
        }
    }
}

TEST(ODBCEscaperAsciiTest, MarkersAreNumberedInOnePass)
{
    CheckAscii({
        {"", "", false},
        {"?", "@1", false},
        {"SELECT ? + 12", "SELECT @1 + 12", false},
        {"SELECT 1", "SELECT 1", false},
        {"INSERT INTO t VALUES (?, ?,?)", "INSERT INTO t VALUES (@1, @2,@3)", false},
        // Words that only look like the rewritten ones.
        {"SELECT convert (?), xLIKE, LIKEx, CONVERTx(?)", "SELECT convert (@1), xLIKE, LIKEx, CONVERTx(@2)", false},
        {"SELECT ) } ?", "SELECT ) } @1", false},
        {"SELECT $1, ?, a$b$c, ?$$", "SELECT $1, @1, a$b$c, @2$$", false},
    });
}

TEST(ODBCEscaperAsciiTest, MarkersInQuotedTextCommentsAndDollarQuotesAreNotCounted)
{
    CheckAscii({
        {"SELECT '?', \"?\", ? -- ?", "SELECT '?', \"?\", @1 -- ?", false},
        {"SELECT 'it''s ?', E'\\' ?', e'\\\\', ?", "SELECT 'it''s ?', E'\\' ?', e'\\\\', @1", false},
        {"-- ?\r? -- ?\n?", "-- ?\r@1 -- ?\n@2", false},
        {"/* a /* ? */ ? */ ? /*/ ? */?", "/* a /* ? */ ? */ @1 /*/ ? */@2", false},
        {"SELECT /* /* */ ?", "SELECT /* /* */ ?", false},
        {"SELECT $$ ? $$, $t$ ? $T$ ? $t$, $_1$ ? $_1$ ?", "SELECT $$ ? $$, $t$ ? $T$ ? $t$, $_1$ ? $_1$ @1", false},
        {"SELECT $f$ ? {fn x(?)}", "SELECT $f$ ? {fn x(?)}", false},
        // Unclosed quotes are one plain character each.
        {"SELECT 'abc ?", "SELECT 'abc @1", false},
        {"SELECT E'abc ?", "SELECT E'abc @1", false},
        {"SELECT \"abc ?", "SELECT \"abc @1", false},
        // With the server's standard_conforming_strings off, a backslash escapes in '' too, but
        // not in bit and hex strings.
        {"SELECT '\\' ?', ?", "SELECT '\\' ?', @1", true},
        {"SELECT '\\' ?', ?", "SELECT '\\' @1', @2", false},
        {"SELECT X'\\' ?", "SELECT X'\\' @1", true},
    });
}

TEST(ODBCEscaperAsciiTest, EscapesAndTextBeyondAsciiGoToApply)
{
    CheckAscii({
        {"SELECT {fn UCASE(?)}", nullptr, false},
        {"SELECT {d '2020-01-01'}, ?", nullptr, false},
        {"{call p(?)}", nullptr, false},
        {"{?= call p(?)}", nullptr, false},
        {"SELECT CONVERT(?, SQL_INTEGER)", nullptr, false},
        {"SELECT a FROM t WHERE b like ?", nullptr, false},
        {"SELECT a FROM t WHERE b LIKE ? ESCAPE '\\'", nullptr, false},
        // Beyond ASCII at the start, in the middle, at the end, and where it changes what a
        // word is (\w takes letters of every script).
        {"\xC3\xBC ?", nullptr, false},
        {"SELECT ?, '\xC3\xBC', ?", nullptr, false},
        {"SELECT ?, ?\xF0\x9F\x98\x80", nullptr, false},
        {"SELECT \xC3\xA9$a$ ? $a$, ?", nullptr, false},
        {"SELECT '\xC3\xBC' -- \xC3\xBC", nullptr, false},
    });
}

TEST(ODBCEscaperAsciiTest, AReplacerWithoutAsciiMarkersTakesApply)
{
    ODBCEscaper escaper;
    RecordingReplacer replacer;
    std::string out;
    EXPECT_FALSE(escaper.ApplyAscii(replacer, Wide("SELECT ?"), out));
    EXPECT_TRUE(escaper.ApplyAscii(replacer, Wide("SELECT '?'"), out));
    EXPECT_EQ("SELECT '?'", out);
    EXPECT_TRUE(replacer.m_calls.empty());
}

// Generated ASCII statements: wherever the one pass takes a text, Apply writes the same; it gives up
// only for a brace, a CONVERT( or a LIKE.
TEST(ODBCEscaperAsciiTest, AgreesWithApplyOnGeneratedStatements)
{
    char const* const pieces[] = {"{fn ", "{",  "}",  "(",  ")",  ",",        "?",         "'",     "''",
                                  "\"",   "E'", "e'", "\\", "$$", "$a$",      "$A$",       "$1",    "$",
                                  "/*",   "*/", "--", "\n", "\r", "CONVERT(", "convert (", "LIKE ", "x",
                                  "X'",   "_",  "f(", " ",  "[",  "]",        "`"};
    std::mt19937 random(20261217);
    std::uniform_int_distribution<int> pick(0, sizeof(pieces) / sizeof(pieces[0]) - 1);
    std::uniform_int_distribution<int> length(1, 30);
    int taken = 0;
    for (int round = 0; round < 20000; ++round)
    {
        std::string text;
        for (int i = length(random); i > 0; --i)
            text += pieces[pick(random)];
        bool const backslashes = (0 == round % 2);
        ODBCEscaper escaper(backslashes);
        MarkerReplacer fast;
        std::string out;
        if (!escaper.ApplyAscii(fast, Wide(text), out))
        {
            ASSERT_TRUE((std::string::npos != text.find('{')) || (std::string::npos != text.find("CONVERT(")) ||
                        (std::string::npos != text.find("LIKE")))
                << text;
            continue;
        }
        ++taken;
        MarkerReplacer general;
        ASSERT_EQ(Utf8(escaper.Apply(general, Wide(text))), out) << text << " backslashes " << backslashes;
        ASSERT_EQ(general.m_markers, fast.m_markers) << text;
    }
    EXPECT_GT(taken, 1000);
}
