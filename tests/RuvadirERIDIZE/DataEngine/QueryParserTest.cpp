/*
 * Feeds SQL texts to ZEVQueryParser and checks what it reports afterwards: whether the text is an
 * INSERT with one or several VALUES rows, where the first row's brackets stand, and how many
 * statements there are. The usual path is ProcessStatement on the converted text, then the
 * getters, which answer for the text last processed. One test drives the parser's scanner directly
 * through SetText and repeated Next calls. Quoted names, literals and comments recur in the inputs
 * because brackets, commas, semicolons and keywords inside them must not count.
 */
#include "DataEngine/ZEVQueryParser.h"
#include "KadroText.h"

#include <gtest/gtest.h>

#include <string>

using namespace Kadro::Support;
using namespace Kadro::RuvadirERIDIZE;

namespace
{
    using KadroTest::W;

    /// Position of the n-th (0-based) occurrence of in_what in in_text, or -1.
    int Nth(std::string const& in_text, char const* in_what, int in_n)
    {
        // Each search starts one character past the previous hit. In "INSERT INTO t (a, b) VALUES
        // (?, ?)", "(" number 0 is at 14 and number 1 at 28, the row's own bracket.
        size_t at = std::string::npos;
        size_t from = 0;
        for (int i = 0; i <= in_n; ++i)
        {
            at = in_text.find(in_what, from);
            if (std::string::npos == at)
            {
                return -1;
            }
            from = at + 1;
        }
        return static_cast<int>(at);
    }

    // Position of the last occurrence, or -1. It finds a row's closing bracket only where no ")"
    // follows the row, even in a comment.
    int Last(std::string const& in_text, char const* in_what)
    {
        size_t at = in_text.rfind(in_what);
        return (std::string::npos == at) ? -1 : static_cast<int>(at);
    }
}

TEST(QueryParserTest, SingleRowInsertsAndWhereTheirRowIs)
{
    struct Case
    {
        std::string sql;
        bool insertWithValues;
        bool multipleRows;
        int open; // expected positions, -1 for none
        int close;
    };
    std::string const plain = "INSERT INTO t (a, b) VALUES (?, ?)";
    std::string const nested = "insert into t values (?, lower(?))";
    std::string const stringComma = "INSERT INTO t VALUES ('a,b', ?)";
    std::string const commented = "/* x */ INSERT INTO t VALUES (?)";
    // The "(" hits are the column list, the quoted column name and then the row, hence number 2.
    // The ")" hits are the column list and then the row, hence number 1. The trailing comment
    // holds another VALUES with two rows' worth of brackets, which must change neither the
    // positions nor the row count.
    std::string const quoted = "INSERT INTO \"VALUES\" (\"(\") VALUES (?) -- VALUES (?, ?), (\n";
    std::string const afterCall = "INSERT INTO t VALUES (LOWER(?), ?)";
    std::string const insideCall = "INSERT INTO t VALUES (textcat((?)::text, ('!')::text), ?, '2020-01-02'::date)";
    // VALUES counts only as a whole word: VALUES2, _VALUES and a name with a non-ASCII letter in
    // front of it are rejected.
    Case const cases[] = {
        {plain, true, false, Nth(plain, "(", 1), Last(plain, ")")},
        {nested, true, false, Nth(nested, "(", 0), Last(nested, ")")},
        {stringComma, true, false, Nth(stringComma, "(", 0), Last(stringComma, ")")},
        {commented, true, false, Nth(commented, "(", 0), Last(commented, ")")},
        {quoted, true, false, Nth(quoted, "(", 2), Nth(quoted, ")", 1)},
        {"INSERT INTO t VALUES (?, ?), (?, ?)", true, true, 21, 26},
        // A "," inside the row, after a call or inside one, is the row's own.
        {afterCall, true, false, Nth(afterCall, "(", 0), Last(afterCall, ")")},
        {insideCall, true, false, Nth(insideCall, "(", 0), Last(insideCall, ")")},
        {"INSERT INTO t VALUES (LOWER(?), ?), (?, ?)", true, true, -1, -1},
        {"INSERT INTO t VALUES (?);", true, false, 21, 23},
        {"INSERT INTO t VALUES (?) -- one row\n", true, false, 21, 23},
        // Nothing may follow the row but another row or the end: the clause would be torn
        // apart by repeating the row.
        {"INSERT INTO t VALUES (?) RETURNING id", false, false, -1, -1},
        {"INSERT INTO t VALUES (?, ?) ON CONFLICT (a) DO NOTHING", false, false, -1, -1},
        {"INSERT INTO t VALUES (?))", false, false, -1, -1},
        {"INSERT INTO t DEFAULT VALUES", false, false, -1, -1},
        {"INSERT INTO t SELECT * FROM u", false, false, -1, -1},
        {"INSERT INTO t VALUES2 (?)", false, false, -1, -1},
        {"INSERT INTO t (_VALUES) SELECT 1", false, false, -1, -1},
        {"INSERT INTO t (\xC3\xA9VALUES) SELECT 1", false, false, -1, -1},
        {"SELECT * FROM t WHERE x IN (VALUES (1))", false, false, -1, -1},
        {"UPDATE t SET a = 1", false, false, -1, -1},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.sql);
        ZEVQueryParser parser;
        parser.ProcessStatement(W(c.sql), false);
        EXPECT_EQ(c.insertWithValues, parser.IsInsertWithValuesStatement());
        EXPECT_EQ(c.multipleRows, parser.IsInsertWithValuesWithMultipleRows());
        // Bracket positions are compared only for a single row.
        if (c.insertWithValues && !c.multipleRows)
        {
            EXPECT_EQ(c.open, parser.GetIndexOfFirstOpenBracketAfterInsertValues());
            EXPECT_EQ(c.close, parser.GetIndexOfFirstCloseBracketAfterInsertValues());
        }
        // A rejected statement must give -1 for both brackets, even if it has a complete row, as
        // the one ending in RETURNING does.
        if (!c.insertWithValues)
        {
            EXPECT_EQ(-1, parser.GetIndexOfFirstOpenBracketAfterInsertValues());
            EXPECT_EQ(-1, parser.GetIndexOfFirstCloseBracketAfterInsertValues());
        }
    }
}

// The literal is split after \x9F because the "e" that follows is a hex digit and would otherwise
// join the escape.
TEST(QueryParserTest, PositionsAreThoseOfTheCallersText)
{
    // Upper-casing "ß" would give two characters; the positions must not move.
    std::string const sql = "insert into stra\xC3\x9F"
                            "e values ('\xC3\x9F\xC3\x9F', ?)";
    ZEVQueryParser parser;
    parser.ProcessStatement(W(sql), false);
    // Positions are looked up in the converted text, not in sql, where each "ß" takes two bytes
    // and shifts everything behind it.
    kadro_wstring const text = W(sql);
    // Stops the test here on failure, since the positions would then be -1 and unfit as indexes
    // below.
    ASSERT_TRUE(parser.IsInsertWithValuesStatement());
    EXPECT_EQ(u'(', text.CodeUnitAt(parser.GetIndexOfFirstOpenBracketAfterInsertValues()));
    EXPECT_EQ(text.GetLength() - 1, parser.GetIndexOfFirstCloseBracketAfterInsertValues());
    EXPECT_EQ(u'v', text.CodeUnitAt(parser.GetIndexOfValuesKeyword()));
}

// A semicolon ending the text adds nothing, but an empty statement between two others counts, so
// "SELECT 1;; SELECT 2" gives 3. In the E'' literal the backslash escapes the quote, which keeps
// the semicolon inside the string.
TEST(QueryParserTest, StatementsAreCounted)
{
    struct Case
    {
        char const* sql;
        int count;
    } const cases[] = {
        {"SELECT 1", 1},
        {"SELECT 1;", 1},
        {"INSERT INTO t VALUES (?); SELECT 1", 2},
        {"SELECT 1; SELECT 2; SELECT 3", 3},
        {"SELECT 1;; SELECT 2", 3},
        {"SELECT ';' FROM t", 1},
        {"SELECT 1 /* ; */ -- ;\n", 1},
        {"SELECT E'\\'; x' FROM t", 1},
        {"SELECT \";\" FROM t", 1},
        {"", 1},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.sql);
        ZEVQueryParser parser;
        // Before any text is processed the count is already 1, the same as for an empty text.
        EXPECT_EQ(1, parser.GetQueryCount());
        parser.ProcessStatement(W(c.sql), false);
        EXPECT_EQ(c.count, parser.GetQueryCount());
        // The executor may analyse the same text again: the answers stay the same.
        parser.ProcessStatement(W(c.sql), false);
        EXPECT_EQ(c.count, parser.GetQueryCount());
    }
}

TEST(QueryParserTest, TheScannerReadsKeywordsAndOnRequestPunctuation)
{
    ZEVQueryParser parser;
    ZEVQueryParser::KeywordScanner& scanner = parser.GetScanner();
    scanner.SetText(W("SELECT A1, 'X' FROM T1 WHERE (B);"), false);
    std::string token;
    std::string keywords;
    // Without punctuation, words containing a digit are left out too: A1 and T1 are missing, while
    // the plain name B comes through like a keyword.
    while (scanner.Next(token, false))
    {
        keywords += token + " ";
    }
    EXPECT_EQ("SELECT FROM WHERE B ", keywords);

    // The first loop ran the scanner to its end, so the text is set again to start from the
    // beginning.
    scanner.SetText(W("SELECT A1, 'X' FROM T1 WHERE (B);"), false);
    std::string all;
    // With punctuation requested, A1 and T1 appear as well, but the literal 'X' still yields no
    // token.
    while (scanner.Next(token, true))
    {
        all += token + " ";
    }
    EXPECT_EQ("SELECT A1 , FROM T1 WHERE ( B ) ; ", all);
}

TEST(QueryParserTest, LongTextsAreScanned)
{
    // A long literal and a long comment in front of the keyword.
    std::string sql =
        "/*" + std::string(200000, 'x') + "*/ INSERT INTO t VALUES ('" + std::string(200000, 'y') + "', ?)";
    ZEVQueryParser parser;
    parser.ProcessStatement(W(sql), false);
    EXPECT_TRUE(parser.IsInsertWithValuesStatement());
    // The text is plain ASCII, so byte count and position agree: 400033 characters put the final
    // bracket at 400032, beyond what 16 bits can hold.
    EXPECT_EQ(static_cast<int>(sql.size()) - 1, parser.GetIndexOfFirstCloseBracketAfterInsertValues());
}
