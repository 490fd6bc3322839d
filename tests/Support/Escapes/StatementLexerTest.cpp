// The statement lexer's reading of string constants under the server's two settings for
// backslashes, and its reader of UTF-8 texts, whose token positions are bytes.

#include "Support/StatementLexer.h"
#include "Support/kadro_wstring.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Kadro::Support;

namespace
{
    /// The tokens of a UTF-8 text that are neither blanks nor punctuation, each as "<kind>:<bytes>".
    std::vector<std::string> Tokens(std::string const& in_text, bool in_backslashes)
    {
        static char const* const kinds[] = {"word", "string", "dollar", "name", "comment", "other"};
        std::vector<std::string> tokens;
        StatementLexer::Utf8Reader reader(in_text, in_backslashes);
        StatementLexer::Token token{};
        int expected = 0;
        while (reader.Next(token))
        {
            EXPECT_EQ(expected, token.m_start) << in_text;
            expected = token.m_end;
            std::string const bytes = in_text.substr(token.m_start, token.m_end - token.m_start);
            if ((StatementLexer::Kind::OTHER != token.m_kind) || (std::string::npos != bytes.find_first_not_of(" ,")))
            {
                tokens.push_back(std::string(kinds[static_cast<int>(token.m_kind)]) + ":" + bytes);
            }
        }
        EXPECT_EQ(static_cast<int>(in_text.size()), expected) << in_text;
        return tokens;
    }
}

// A backslash escapes in '...' (and N'...') only with the setting off, in E'...' always, in bit and
// hex strings never, also for a read that starts at the quote; positions are the bytes of the
// UTF-8 text, characters of two to four bytes and bytes that are no UTF-8 included.
TEST(StatementLexer, StringsEndWhereTheServerEndsThemUnderEachSetting)
{
    struct Case
    {
        std::string text;
        bool backslashes;
        std::vector<std::string> tokens;
    };
    std::vector<Case> const cases = {
        {"'a\\' c'", false, {"string:'a\\'", "word:c", "string:'"}},
        {"'a\\' c'", true, {"string:'a\\' c'"}},
        {"N'a\\' c'", true, {"string:N'a\\' c'"}},
        {"E'a\\' c' d", false, {"string:E'a\\' c'", "word:d"}},
        {"X'a\\', 'b'", true, {"string:X'a\\'", "string:'b'"}},
        {"b'1\\' 'c'", true, {"string:b'1\\'", "string:'c'"}},
        {"xb'1\\' c'", true, {"word:xb", "string:'1\\' c'"}},
        {"'it''s' \xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80 '\xc3\xa9\\''",
         true,
         {"string:'it''s'", "word:\xc3\xa9", "other:\xe2\x82\xac\xf0\x9f\x98\x80 ", "string:'\xc3\xa9\\''"}},
        {"\xff'\\'' x", true, {"other:\xff", "string:'\\''", "word:x"}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.text + (c.backslashes ? " (backslashes)" : ""));
        EXPECT_EQ(c.tokens, Tokens(c.text, c.backslashes));
        // A read that starts at a string's quote, past its prefix (as the escape rewriter's scan
        // reads), ends it where the read from the start does.
        kadro_wstring const wide(c.text.c_str());
        char16_t const* const units = wide.GetConstBuffer();
        int const length = wide.GetLength();
        for (int position = 0; position < length;)
        {
            StatementLexer::Token const token = StatementLexer::Next(units, length, position, c.backslashes);
            int quote = token.m_start;
            while ((StatementLexer::Kind::STRING == token.m_kind) && (u'\'' != units[quote]))
            {
                ++quote;
            }
            if (StatementLexer::Kind::STRING == token.m_kind)
            {
                EXPECT_EQ(token.m_end, StatementLexer::Next(units, length, quote, c.backslashes).m_end) << quote;
            }
            position = token.m_end;
        }
    }
}

// Words are read whole, through letters beyond ASCII too; a one-letter word before a quote is a
// string's prefix; CONVERT and LIKE are words like any other; a quoted name holds its doubled
// quotes, and one left open runs to the end.
TEST(StatementLexer, WordsEndWhereTheirLastWordCharacterDoes)
{
    struct Case
    {
        std::string text;
        std::vector<std::string> tokens;
    };
    std::vector<Case> const cases = {
        {"SELECT a1 _x 22 x", {"word:SELECT", "word:a1", "word:_x", "word:22", "word:x"}},
        {"ab\xc3\xa9g, ef", {"word:ab\xc3\xa9g", "word:ef"}},
        {"ab\xe2\x82\xac", {"word:ab", "other:\xe2\x82\xac"}},
        {"CONVERT(x) LIKE y", {"word:CONVERT", "other:(", "word:x", "other:)", "word:LIKE", "word:y"}},
        {"SELECT E'a' N'b' U&'c' xy'd' ee'f'",
         {"word:SELECT", "string:E'a'", "string:N'b'", "string:U&'c'", "word:xy", "string:'d'", "word:ee",
          "string:'f'"}},
        {"SET x TO \"a\"\"b\" U&\"c\"\"d\" e",
         {"word:SET", "word:x", "word:TO", "name:\"a\"\"b\"", "name:U&\"c\"\"d\"", "word:e"}},
        {"SELECT \"open, 'x' -- y", {"word:SELECT", "name:\"open, 'x' -- y"}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.tokens, Tokens(c.text, false));
    }
}
