// The warehouse's read-only setting becomes PostgreSQL's.

#include "ReadOnlySetting.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Kadro::Standin;

// Feeds statements to RewriteReadOnlySetting and checks both halves of its answer: true with
// PostgreSQL's form of the setting in the output string, or false for text that is not exactly one
// plain readonly setting.
TEST(ReadOnlySetting, RewritesTheSettingAndNothingElse)
{
    // Letter case, extra white space, a closing semicolon, TO for the equals sign and on/off for
    // true/false all lead to the same normalised output. A second statement, a quoted or unknown
    // value, or a longer word such as readonly_x is refused.
    const struct
    {
        const char* query;
        const char* rewritten; // nullptr: left alone
    } cases[] = {
        {"SET readonly = true", "SET default_transaction_read_only = true"},
        {"SET readonly = false", "SET default_transaction_read_only = false"},
        {"  set   READONLY=ON ;  ", "SET default_transaction_read_only = true"},
        {"SET readonly TO off", "SET default_transaction_read_only = false"},
        {"SET readonly\n=\tfalse;", "SET default_transaction_read_only = false"},
        {"SET readonly = maybe", nullptr},
        {"SET readonly = true; DROP TABLE t", nullptr},
        {"SET readonlyTO true", nullptr},
        {"SET readonly_x = true", nullptr},
        {"SET readonly = 'true'", nullptr},
        {"SELECT 'SET readonly = true'", nullptr},
        {"SET application_name = 'x'", nullptr},
        {"SET readonly =", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.query);
        std::string out;
        const bool rewritten = RewriteReadOnlySetting(c.query, std::strlen(c.query), out);
        EXPECT_EQ(rewritten, c.rewritten != nullptr);
        if (c.rewritten)
        {
            EXPECT_EQ(out, c.rewritten);
        }
    }
}

TEST(ReadOnlySetting, LongTextIsNotRead)
{
    // Trailing spaces are accepted in the table above, so only the length, 19 characters over
    // MAX_READONLY_QUERY, can cause the refusal here.
    const std::string query = "SET readonly = true" + std::string(MAX_READONLY_QUERY, ' ');
    std::string out;
    EXPECT_FALSE(RewriteReadOnlySetting(query.data(), query.size(), out));
}
