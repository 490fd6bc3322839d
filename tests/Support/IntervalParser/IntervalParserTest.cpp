/*
 * Feeds interval literals to IntervalParserFacade and checks the returned verdict together with
 * the IntervalData record it fills. A table fixes the result for well-formed and malformed texts;
 * the other tests cover reuse of a parser, random input, very long input and failing allocations.
 * A parser is reused for many texts, so these tests also rely on one parse leaving nothing behind
 * for the next. FailScannerAllocationsAfter sets state outside the parser objects, so a test that
 * arms it has to turn it off with -1 before later parsing can work.
 */
#include "IntervalParser/IntervalParser.h"
#include "Support/ErrorException.h"
#include "Support/IntervalParserFacade.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace Kadro::Support;

namespace
{
    // One table row. The rows are filled by position, so the order of these fields must match the
    // order of the values.
    struct Case
    {
        char const* text;
        bool ok;
        // A plain number, so the table pins the numeric values too: 0 is MONTH, 1 is YEAR, 3 is
        // DAY and 12 is MINUTE TO SECOND. The value -1 means that no valid kind was found.
        int type;
        char const* value;
        bool negative;
        // The value is 2 when the text gives none. The flag after it tells that default from a
        // written one: MINUTE(2) also gives 2, but with the flag set.
        int leading;
        bool leadingSet;
        // Without a written value this is 6 for kinds that end in seconds and 0 for the others. It
        // also stays 6 when parsing fails before a field is recognised. A written 65537 must come
        // out as 32767: cut to 16 bits it would become 1 and look like a valid precision.
        int fractional;
        bool fractionalSet;
    };

    // Used only in failure messages, to show the whole record when the verdict is not the expected
    // one.
    std::string Describe(IntervalData const& in_data)
    {
        return "type " + std::to_string(in_data.m_type) + ", value [" + in_data.m_value + "], negative " +
               std::to_string(in_data.m_isNegative) + ", leading " + std::to_string(in_data.m_leadingPrecision) +
               (in_data.m_isLeadingPrecisionSet ? " (set)" : "") + ", fractional " +
               std::to_string(in_data.m_fractionalPrecision) + (in_data.m_isFractionalPrecisionSet ? " (set)" : "");
    }
}

TEST(IntervalParser, LiteralTable)
{
    // As an example, SECOND(4,2) sets leading 4 and fractional 2, both marked as set. SECOND(4)
    // sets only the leading one and leaves the fractional at its default of 6. A minus sign before
    // the quoted text sets the negative flag and does not become part of the value.
    Case const cases[] = {
        // text, ok, type, value, negative, leading, set, fractional, set
        {"INTERVAL '1' DAY", true, 3, "1", false, 2, false, 0, false},
        {"interval -'1 02:03:04.5' day(3) to second(2)", true, 9, "1 02:03:04.5", true, 3, true, 2, true},
        {"{INTERVAL '1-2' YEAR TO MONTH}", true, 2, "1-2", false, 2, false, 0, false},
        {"{ interval + '1-2' year(4) to month }", true, 2, "1-2", false, 4, true, 0, false},
        {"INTERVAL '5' SECOND(4,2)", true, 6, "5", false, 4, true, 2, true},
        {"INTERVAL '5' SECOND(4)", true, 6, "5", false, 4, true, 6, false},
        {"INTERVAL '5' SECOND", true, 6, "5", false, 2, false, 6, false},
        {"INTERVAL '5' SECOND ( 4 , 2 )", true, 6, "5", false, 4, true, 2, true},
        {"INTERVAL '1' MONTH", true, 0, "1", false, 2, false, 0, false},
        {"INTERVAL '1' YEAR(9)", true, 1, "1", false, 9, true, 0, false},
        {"INTERVAL '1' HOUR", true, 4, "1", false, 2, false, 0, false},
        {"INTERVAL '1' MINUTE(3)", true, 5, "1", false, 3, true, 0, false},
        {"INTERVAL '1 2' DAY TO HOUR", true, 7, "1 2", false, 2, false, 0, false},
        {"INTERVAL '1 2:3' DAY TO MINUTE", true, 8, "1 2:3", false, 2, false, 0, false},
        {"INTERVAL '1 2:3:4' DAY(5) TO SECOND(3)", true, 9, "1 2:3:4", false, 5, true, 3, true},
        {"INTERVAL '1 2:3:4' DAY TO SECOND", true, 9, "1 2:3:4", false, 2, false, 6, false},
        {"INTERVAL '2:3' HOUR TO MINUTE", true, 10, "2:3", false, 2, false, 0, false},
        {"INTERVAL '2:3:4' HOUR TO SECOND", true, 11, "2:3:4", false, 2, false, 6, false},
        {"INTERVAL '3:4.5' MINUTE(2) TO SECOND(1)", true, 12, "3:4.5", false, 2, true, 1, true},
        {"INTERVAL + '1' DAY", true, 3, "1", false, 2, false, 0, false},
        {"INTERVAL - '1' DAY", true, 3, "1", true, 2, false, 0, false},
        {"  \t INTERVAL '1' DAY", true, 3, "1", false, 2, false, 0, false},
        {"INTERVAL\t'1'\tDAY", true, 3, "1", false, 2, false, 0, false},
        {"InTeRvAl '1' dAy", true, 3, "1", false, 2, false, 0, false},
        // Field pairs that are not allowed succeed with kind -1.
        {"INTERVAL '1' MONTH TO DAY", true, -1, "1", false, 2, false, 0, false},
        {"INTERVAL '1' DAY TO DAY", true, -1, "1", false, 2, false, 0, false},
        {"INTERVAL '1' YEAR TO SECOND", true, -1, "1", false, 2, false, 6, false},
        {"INTERVAL '1' HOUR TO DAY", true, -1, "1", false, 2, false, 0, false},
        // The literal is complete before the lookahead.
        {"INTERVAL '1' SECOND TO SECOND", true, 6, "1", false, 2, false, 6, false},
        {"INTERVAL '1' DAY garbage", true, 3, "1", false, 2, false, 0, false},
        {"INTERVAL '1' DAYS", true, 3, "1", false, 2, false, 0, false},
        {"INTERVAL '1' DAY\n", true, 3, "1", false, 2, false, 0, false},
        {"INTERVAL '1' DAY;", true, 3, "1", false, 2, false, 0, false},
        {"INTERVAL '1' DAY\r\n", true, 3, "1", false, 2, false, 0, false},
        {"INTERVAL '1' YEARS", true, 1, "1", false, 2, false, 0, false},
        {"INTERVAL '1' TODAY", false, -1, "1", false, 2, false, 6, false},
        // Quoted text is kept as written.
        {"INTERVAL 'it''s' DAY", true, 3, "it''s", false, 2, false, 0, false},
        {"INTERVAL '' DAY", true, 3, "", false, 2, false, 0, false},
        {"INTERVAL 'a\nb' DAY", true, 3, "a\nb", false, 2, false, 0, false},
        {"INTERVAL '\xc3\xa9' DAY", true, 3, "\xc3\xa9", false, 2, false, 0, false},
        // Empty texts.
        {"", true, -1, "", false, 2, false, 6, false},
        {"   \t ", true, -1, "", false, 2, false, 6, false},
        // Precision digit runs beyond 32 bits are clamped; 16-bit fractions stay out of range.
        {"INTERVAL '1' DAY(99999999999999999999)", true, 3, "1", false, 2147483647, true, 0, false},
        {"INTERVAL '1' SECOND(2,65537)", true, 6, "1", false, 2, true, 32767, true},
        {"INTERVAL '1' DAY(007)", true, 3, "1", false, 7, true, 0, false},

        // Malformed: the record keeps what was reduced before the error.
        {"{INTERVAL '1-2' YEAR TO MONTH", false, 2, "1-2", false, 2, false, 0, false},
        {"INTERVAL '1' DAY TO SECOND(4,2)", false, -1, "1", false, 2, false, 0, false},
        {"INTERVAL '1' HOUR(2,1)", false, -1, "1", false, 2, false, 6, false},
        {"INTERVAL + - '1' DAY", false, -1, "", false, 2, false, 6, false},
        {"INTERVAL '1' DAY TO", false, -1, "1", false, 2, false, 0, false},
        {"'1' DAY", false, -1, "", false, 2, false, 6, false},
        {"\nINTERVAL '1' DAY", false, -1, "", false, 2, false, 6, false},
        {"INTERVAL '1 DAY", false, -1, "", false, 2, false, 6, false},
        {"INTERVAL 1 DAY", false, -1, "", false, 2, false, 6, false},
        {"INTERVAL '1'", false, -1, "1", false, 2, false, 6, false},
        {"INTERVAL '1' DAY(", false, -1, "1", false, 2, false, 6, false},
        {"INTERVAL '1' DAY()", false, -1, "1", false, 2, false, 6, false},
        {"INTERVAL '1' DAY(2", false, -1, "1", false, 2, false, 6, false},
        {"INTERVAL '1' SECOND(,2)", false, -1, "1", false, 2, false, 6, false},
        {"INTERVAL \"1\" DAY", false, -1, "", false, 2, false, 6, false},
        {"INTERVAL", false, -1, "", false, 2, false, 6, false},
        {"INTERVAL '1' DAY TO TO", false, -1, "1", false, 2, false, 0, false},
        {"{INTERVAL '1' DAY garbage}", false, 3, "1", false, 2, false, 0, false},
        {"{{INTERVAL '1' DAY}", false, -1, "", false, 2, false, 6, false},
        {"INTERVAL '1' DAY.5", true, 3, "1", false, 2, false, 0, false},
        {"INTERVAL. '1' DAY", false, -1, "", false, 2, false, 6, false},
    };
    // One parser handles all rows, so a row that fails in the middle of a literal also tests that
    // the next row starts afresh.
    IntervalParserFacade parser;
    for (Case const& c : cases)
    {
        IntervalData data;
        // Old values are put in first, so the row passes only if Parse resets the record, even for
        // an empty text or an early error.
        data.m_value = "stale";
        data.m_type = INTERVAL_DAY_TO_SECOND;
        bool const ok = parser.Parse(c.text, data);
        EXPECT_EQ(c.ok, ok) << "[" << c.text << "] " << Describe(data);
        // A wrong verdict has already been reported with the full record, so comparing the single
        // fields would only add noise. When a failure was expected, the fields are still compared.
        if (c.ok != ok)
            continue;
        EXPECT_EQ(c.type, data.m_type) << c.text;
        // The record's value is a std::string, so this compares characters and not pointers.
        EXPECT_EQ(c.value, data.m_value) << c.text;
        EXPECT_EQ(c.negative, data.m_isNegative) << c.text;
        EXPECT_EQ(c.leading, data.m_leadingPrecision) << c.text;
        EXPECT_EQ(c.leadingSet, data.m_isLeadingPrecisionSet) << c.text;
        EXPECT_EQ(c.fractional, data.m_fractionalPrecision) << c.text;
        EXPECT_EQ(c.fractionalSet, data.m_isFractionalPrecisionSet) << c.text;
    }
}

// Switches between two parsers, so state shared between them, or left over from an earlier text,
// would change a later result.
TEST(IntervalParser, ParsersAreIndependentAndReusable)
{
    IntervalParserFacade first;
    IntervalParserFacade second;
    IntervalData a;
    IntervalData b;
    // A parse that stops early leaves nothing behind for the next one.
    EXPECT_TRUE(first.Parse("INTERVAL '1' DAY TO HOUR INTERVAL '2' YEAR", a));
    // Fails at the end of the text, between two successful parses of the other parser.
    EXPECT_FALSE(second.Parse("INTERVAL '1' DAY TO", b));
    EXPECT_TRUE(first.Parse("INTERVAL -'7' MINUTE", a));
    EXPECT_EQ(INTERVAL_MINUTE, a.m_type);
    EXPECT_EQ("7", a.m_value);
    EXPECT_TRUE(a.m_isNegative);
    // The parser that has just failed must accept a complete literal, here in braces and with a
    // precision.
    EXPECT_TRUE(second.Parse("{INTERVAL '3' HOUR(5)}", b));
    EXPECT_EQ(INTERVAL_HOUR, b.m_type);
    EXPECT_EQ(5, b.m_leadingPrecision);
}

TEST(IntervalParser, GeneratedNoiseNeverCrashes)
{
    // Texts built from the literal's own pieces, in random order, through one parser.
    char const* const pieces[] = {"INTERVAL", "'1 2:3'",     "'x''y'", "'",  "DAY", "HOUR", "MINUTE", "SECOND", "YEAR",
                                  "MONTH",    "TO",          "(",      ")",  ",",   "+",    "-",      "{",      "}",
                                  "12",       "99999999999", " ",      "\t", "\n",  ".",    "\"",     "S",      "\xff"};
    // The fixed seed gives the same sequence on each run, so a failing round can be repeated.
    std::mt19937 rng(7);
    IntervalParserFacade parser;
    for (int round = 0; round < 3000; ++round)
    {
        std::string text;
        // Gives 0 to 11 pieces, so the empty text occurs too.
        size_t const count = rng() % 12;
        for (size_t i = 0; i < count; ++i)
            text += pieces[rng() % (sizeof(pieces) / sizeof(pieces[0]))];
        // Every other text also gets a few raw bytes.
        if (round % 2)
        {
            // Adds 0 to 5 bytes, the count being drawn once at the start of the loop. Each byte
            // lies between 1 and 255: a zero byte would end the text early, because Parse gets it
            // as a C string.
            for (size_t i = rng() % 6; i > 0; --i)
                text += static_cast<char>(1 + rng() % 255);
        }
        IntervalData data;
        bool const ok = parser.Parse(text.c_str(), data);
        // For a rejected text it is enough that Parse returns. An accepted one must have a kind in
        // the known range, where -1 is allowed because blank texts and forbidden field pairs are
        // accepted with it.
        if (ok)
        {
            EXPECT_GE(data.m_type, -1) << text;
            EXPECT_LE(data.m_type, 12) << text;
        }
    }
}

TEST(IntervalParser, LongTextsParse)
{
    IntervalParserFacade parser;
    IntervalData data;
    // The value must come back whole, so neither the scanner nor the record may limit its length.
    // The long run of blanks after the literal tests skipped text in the same way.
    std::string value(100000, '9');
    std::string const text = "INTERVAL '" + value + "' SECOND" + std::string(100000, ' ');
    EXPECT_TRUE(parser.Parse(text.c_str(), data));
    EXPECT_EQ(value, data.m_value);
    std::string const spaces(200000, ' ');
    EXPECT_TRUE(parser.Parse(spaces.c_str(), data));
    // The record still held the kind of the literal parsed before, so this also shows that a blank
    // text clears it.
    EXPECT_EQ(INTERVAL_TYPE_NONE, data.m_type);
}

TEST(IntervalParser, ScannerOutOfMemoryIsAFailedParseNotAnExit)
{
    // The parser is created before the failure is armed, because creating it allocates as well and
    // would throw.
    IntervalParserFacade parser;
    IntervalData data;
    // The next scanner allocation (the scan buffer's record) fails.
    IntervalParserTesting::FailScannerAllocationsAfter(0);
    EXPECT_FALSE(parser.Parse("INTERVAL '1' DAY", data));
    // Turns the failure off again. The check before it is an EXPECT, so this line is reached even
    // when that check fails.
    IntervalParserTesting::FailScannerAllocationsAfter(-1);
    // The same parser goes on working.
    EXPECT_TRUE(parser.Parse("INTERVAL '1' DAY", data));
    EXPECT_EQ(INTERVAL_DAY, data.m_type);
}

TEST(IntervalParser, ScannerCreationFailureThrows)
{
    // Lets creation fail at its first and then at its second allocation, so both points must lead
    // to the same exception.
    for (int succeeding : {0, 1})
    {
        IntervalParserTesting::FailScannerAllocationsAfter(succeeding);
        try
        {
            IntervalParserFacade parser;
            // Records the failure without leaving the test, so the reset at the end of the loop
            // still takes place.
            ADD_FAILURE() << "no exception after " << succeeding << " allocations";
        }
        catch (ErrorException const& e)
        {
            EXPECT_EQ("GenErr1", e.GetMessageKeyOrText().GetAsAnsiString(ENC_UTF_8));
            EXPECT_STREQ("HY000", e.GetSQLState().c_str());
            ASSERT_EQ(1u, e.GetMessageParams().size());
            EXPECT_EQ("Lexer Initialization failed", e.GetMessageParams()[0].GetAsAnsiString(ENC_UTF_8));
        }
        // Without this reset the next parser created in the process would fail too.
        IntervalParserTesting::FailScannerAllocationsAfter(-1);
    }
    // Creation and parsing work again once the failures are turned off, so the failed attempts
    // left no lasting damage.
    IntervalParserFacade parser;
    IntervalData data;
    EXPECT_TRUE(parser.Parse("INTERVAL '1' YEAR", data));
}
