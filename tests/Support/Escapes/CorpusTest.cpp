/*
 * Feeds randomly glued statements to one ODBCEscaper and checks properties that hold for any
 * input, since no expected output can be written down by hand. Each round builds a UTF-8 string
 * from a piece table, widens it, and runs Apply with EchoReplacer, which keeps argument text
 * visible in the result. The escaper is shared by all rounds of a test, so a round also shows that
 * the one before, even one that threw, left it usable.
 */
#include "EscapesTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace Kadro::Support;
using namespace KadroEscapesTest;

namespace
{
    // Pieces of ODBC escapes, quoting and SQL, glued at random.
    const char* const s_pieces[] = {
        "{fn ",
        "{call ",
        "{?= call ",
        "{oj ",
        "{d '2020-01-01'}",
        "{t '10:00:00'}",
        "{ts '2020-01-01 10:00:00'}",
        "{interval -'1' day}",
        "{escape '\\'}",
        "{guid 'a'}",
        "{foo}",
        "{",
        "}",
        "(",
        ")",
        ",",
        "?",
        "'",
        "''",
        "\"",
        "`",
        "[",
        "]",
        "E'",
        "\\",
        "$$",
        "$a$",
        "$1",
        "/*",
        "*/",
        "--",
        "\n",
        "CONVERT(",
        "convert (",
        "LIKE ",
        " ESCAPE ",
        "x",
        "f(",
        " ",
        "ü",
        "\xF0\x9F\x98\x80",
        "SQL_INTEGER",
        "a.b",
    };

    // A replacer that writes each clause back in a bracketed form, so that the output keeps every
    // argument's text.
    class EchoReplacer : public ODBCEscaper::IReplacer
    {
    public:
        kadro_wstring operator()(ODBCEscaper::ESC_TYPE in_type, std::vector<kadro_wstring>& io_args) override
        {
            // A marker goes back as the same character it was read from, and the arguments
            // collected so far are ignored. The second test relies on this to compare output with
            // input directly.
            if (ODBCEscaper::PARAM == in_type)
                return kadro_wstring("?");
            // A null join result is replaced by empty text below, so such a clause still comes
            // back as "<>".
            kadro_wstring text = kadro_wstring::Join(io_args.begin(), io_args.end(), kadro_wstring(","));
            return kadro_wstring("<") + (text.IsNull() ? kadro_wstring("") : text) + kadro_wstring(">");
        }
    };
}

// Generated statements: every one either rewrites or reports 42000; nothing else escapes, and
// text without escapes, markers, CONVERT( or LIKE comes back exactly.
TEST(ODBCEscaperCorpusTest, GeneratedStatements)
{
    // The seed is fixed, so a failing round comes up again on the next run with the same standard
    // library.
    std::mt19937 random(20261213);
    const int pieceCount = sizeof(s_pieces) / sizeof(s_pieces[0]);
    // The distribution includes both ends, hence the -1.
    std::uniform_int_distribution<int> pick(0, pieceCount - 1);
    std::uniform_int_distribution<int> length(1, 40);
    ODBCEscaper escaper;
    EchoReplacer replacer;
    int rewritten = 0;
    int refused = 0;
    for (int round = 0; round < 20000; ++round)
    {
        std::string text;
        int pieces = length(random);
        for (int i = 0; i < pieces; ++i)
            text += s_pieces[pick(random)];
        kadro_wstring input = Wide(text);
        try
        {
            kadro_wstring output = escaper.Apply(replacer, input);
            ++rewritten;
            // The test is on raw text, so a "?" inside quotes also makes a statement not plain.
            // That only skips some comparisons; it cannot cause a false failure.
            bool plain = (std::string::npos == text.find_first_of("{?")) &&
                         (std::string::npos == text.find("CONVERT(")) && (std::string::npos == text.find("LIKE"));
            if (plain)
            {
                ASSERT_EQ(text, Utf8(output));
            }
        }
        catch (ErrorException const& e)
        {
            ++refused;
            ASSERT_STREQ("42000", e.GetSQLState().c_str()) << text;
        }
        // Runs after a rewrite and after a refusal alike. The length itself is a valid result,
        // meaning that no stop was found.
        int stop = escaper.Scan(input, 0, "$");
        ASSERT_GE(stop, 0);
        ASSERT_LE(stop, input.GetLength());
    }
    // Both outcomes must occur, or the loop would have exercised only one of the two paths.
    EXPECT_GT(rewritten, 0);
    EXPECT_GT(refused, 0);
}

// Text outside any clause is never lost: with markers only, the statement comes back whole.
TEST(ODBCEscaperCorpusTest, MarkersOnlyStatementsComeBackWhole)
{
    const char* const pieces[] = {"?", "'?'", "\"?\"", "-- ?\n", "/* ? */", "$$ ? $$", ", ", "(",
                                  ")", "}",   "x",     " ",      "E'\\'?'", "[?]",     "$1"};
    // No piece holds an opening brace, so no clause can start, while parentheses and "}" may be
    // unbalanced.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pick(0, sizeof(pieces) / sizeof(pieces[0]) - 1);
    ODBCEscaper escaper;
    EchoReplacer replacer;
    for (int round = 0; round < 5000; ++round)
    {
        std::string text;
        for (int i = 0; i < 30; ++i)
            text += pieces[pick(random)];
        ASSERT_EQ(text, Utf8(escaper.Apply(replacer, Wide(text))));
    }
}
