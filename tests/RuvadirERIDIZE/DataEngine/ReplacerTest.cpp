/*
 * Runs SQL with ODBC escape clauses and parameter markers through the replacer and compares the
 * result, character by character, with the SQL the server should get. Most tests go through
 * Rewrite, where an ODBCEscaper applies the replacer to a whole statement; a few call the replacer
 * directly with a clause type and its arguments. The replacer keeps a marker count and a flag
 * about the last call clause between uses. A test that reads either one therefore holds its own
 * replacer, while the table tests that only compare text take a new one per case.
 */
#include "DataEngine/ZEVReplacer.h"
#include "KadroText.h"

#include "Support/ODBCEscaper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Kadro::Support;
using namespace Kadro::RuvadirERIDIZE;

namespace
{
    using KadroTest::W;

    // Turns the driver's wide string into UTF-8 bytes, so that expectations can be plain literals
    // and a failure prints readable text.
    std::string N(kadro_wstring const& in_text)
    {
        return in_text.GetAsAnsiString(ENC_UTF_8);
    }

    // Takes the replacer by reference so that the caller can read its marker count or call flag
    // afterwards. The escaper is new on each call, so the replacer is the only thing that carries
    // state from one statement to the next.
    std::string Rewrite(ZEVReplacer& io_replacer, std::string const& in_sql)
    {
        ODBCEscaper escaper;
        return N(escaper.Apply(io_replacer, W(in_sql)));
    }

    // Uses a replacer of its own, so no count or flag passes from one table case to the next.
    std::string Rewrite(std::string const& in_sql)
    {
        ZEVReplacer replacer;
        return Rewrite(replacer, in_sql);
    }
}

TEST(ReplacerTest, MarkersAreNumberedForTheServerOrLeftAlone)
{
    ZEVReplacer replacer;
    // The replacer puts its own brackets round each number, whatever stands around the marker.
    // That is why VALUES (?) below comes out with two pairs, as VALUES (($1)).
    EXPECT_EQ("SELECT ($1), ($2) FROM t WHERE c = ($3)", Rewrite(replacer, "SELECT ?, ? FROM t WHERE c = ?"));
    EXPECT_EQ(3, replacer.GetNumParams());

    // With the switch off, a marker is copied as it stands and not counted: three question marks
    // in the text still leave the count at 0.
    ZEVReplacer plain;
    plain.SetParameterReplacer(false);
    EXPECT_EQ("SELECT ?, ? FROM t WHERE c = ?", Rewrite(plain, "SELECT ?, ? FROM t WHERE c = ?"));
    EXPECT_EQ(0, plain.GetNumParams());

    // Reset takes the count from 3 back to 0, so the next marker written is $1 again.
    replacer.Reset();
    EXPECT_EQ(0, replacer.GetNumParams());
    EXPECT_EQ("VALUES (($1))", Rewrite(replacer, "VALUES (?)"));
}

// The one-pass ASCII rewrite writes each marker as the escaper's rewrite does, numbered on from
// the same count.
TEST(ReplacerTest, AsciiMarkersAreTheRewritesMarkers)
{
    for (bool const numbered : {true, false})
    {
        SCOPED_TRACE(numbered);
        ZEVReplacer replacer;
        replacer.SetParameterReplacer(numbered);
        std::string text;
        std::vector<kadro_wstring> args;
        // The two ways of writing a marker take turns, so a separate count in either would show as
        // a repeated number. Round i = 0 gives $1 and $2, and round i = 4 gives $9 and $10. Eleven
        // rounds take both ways past the step from one digit to two.
        for (int i = 0; i < 11; ++i)
        {
            // AppendMarker adds to the text itself, while the call operator below returns its
            // marker for the caller to add. It must report true in both modes, and a false ends
            // the test because all later numbers would be out of step.
            ASSERT_TRUE(replacer.AppendMarker(text));
            text += N(replacer(ODBCEscaper::PARAM, args));
        }
        // Two markers in each of 11 rounds make 22 when numbering is on; plain question marks
        // leave the count at 0.
        EXPECT_EQ(numbered ? 22 : 0, replacer.GetNumParams());
        EXPECT_EQ(numbered ? "($1)($2)($3)($4)($5)($6)($7)($8)($9)($10)($11)($12)($13)($14)($15)($16)($17)($18)($19)"
                             "($20)($21)($22)"
                           : "??????????????????????",
                  text);
    }
}

TEST(ReplacerTest, MarkersInQuotedTextAndDollarQuotedBodiesAreNotParameters)
{
    // A dollar-quoted body is copied whole, so even the {fn UCASE(?)} inside the $f$ body keeps
    // its braces. In a$b$ the dollar signs belong to a name and open no body, so the question mark
    // after it is still a parameter.
    struct Case
    {
        char const* sql;
        char const* rewritten;
        // Checked apart from the text, so a quoted question mark that was left alone but still
        // counted would fail too.
        int markers;
    } const cases[] = {
        {"SELECT $$ ? $$, ?", "SELECT $$ ? $$, ($1)", 1},
        {"DO $body$ BEGIN PERFORM ?; END $body$", "DO $body$ BEGIN PERFORM ?; END $body$", 0},
        {"CREATE FUNCTION f() RETURNS int AS $f$ SELECT {fn UCASE(?)} $f$ LANGUAGE sql; SELECT ?",
         "CREATE FUNCTION f() RETURNS int AS $f$ SELECT {fn UCASE(?)} $f$ LANGUAGE sql; SELECT ($1)", 1},
        {"SELECT '?', \"?\", ? -- ?\n", "SELECT '?', \"?\", ($1) -- ?\n", 1},
        {"SELECT a$b$ FROM t WHERE c = ?", "SELECT a$b$ FROM t WHERE c = ($1)", 1},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.sql);
        ZEVReplacer replacer;
        EXPECT_EQ(c.rewritten, Rewrite(replacer, c.sql));
        EXPECT_EQ(c.markers, replacer.GetNumParams());
    }
}

TEST(ReplacerTest, ScalarFunctionsBecomeTheWarehousesSql)
{
    // Function names match in any case. A name with no special mapping keeps its spelling, as
    // character_length does, and MYFUNC only loses its braces. A call whose shape does not fit its
    // mapping also just loses the wrapper: LEFT with one argument, CURDATE without brackets, or
    // TIMESTAMPDIFF with a unit it does not know.
    struct Case
    {
        // Some rewrites depend on how the argument is written. HOUR and MINUTE cast a quoted
        // literal or NULL to TIME, since those have no type of their own, but leave a column as it
        // is. LOCATE with a start of 1 becomes the plain POSITION form, while a start of 5 needs
        // the CASE.
        char const* sql;
        // Positions count from 1. For LOCATE from 5 in 'abcdefb', the tail 'efb' has the b at 3,
        // and 5 + 3 - 1 = 7 is its place in the whole string. INSERT(s, 2, 3, 'x') on 'abcdef'
        // keeps 1 character, adds x and goes on from 2 + 3 = 5, giving 'axef'. DAYOFWEEK adds 1
        // because the server's DOW starts at 0 for Sunday and ODBC's at 1.
        char const* rewritten;
    } const cases[] = {
        {"{fn UCASE(name)}", "UPPER((name)::text)"},
        {"{fn lcase(name)}", "LOWER((name)::text)"},
        {"{fn CONCAT(a, b)}", "TEXTCAT((a)::text, (b)::text)"},
        {"{fn LENGTH(s)}", "LENGTH((s)::text)"},
        {"{fn ASCII(s)}", "ASCII((s)::text)"},
        {"{fn character_length(s)}", "character_length((s)::text)"},
        {"{fn LTRIM(s)}", "LTRIM((s)::text)"},
        {"{fn RTRIM(s)}", "RTRIM((s)::text)"},
        {"{fn CEILING(x)}", "CEIL(x)"},
        {"{fn CHAR(65)}", "CHR(65)"},
        {"{fn IFNULL(a, 0)}", "COALESCE(a, 0)"},
        {"{fn LEFT(s, 3)}", "substring(s::text, 1 ,3)"},
        {"{fn RIGHT(s, 3)}", "substring((s)::text, length((s)::text) - 3 +1)"},
        {"{fn LOCATE('b', s)}", "POSITION(('b')::text IN (s)::text)"},
        {"{fn LOCATE('b', s, 1)}", "POSITION(('b')::text IN (s)::text)"},
        {"{fn LOCATE('b', s, 5)}",
         "CASE WHEN 5 <= 1 THEN POSITION(('b')::text IN (s)::text) WHEN POSITION(('b')::text IN SUBSTRING( "
         "(s)::text FROM 5)) = 0 THEN 0 ELSE 5 + POSITION(('b')::text IN SUBSTRING( (s)::text FROM 5)) - 1 END"},
        {"{fn SUBSTRING(s, 2, 3)}", "SUBSTRING((s)::text, 2, 3)"},
        {"{fn LOG10(x)}", "LOG(x)"},
        {"{fn LOG(x)}", "LN(x)"},
        {"{fn POWER(x, 2)}", "POW(x, 2)"},
        {"{fn TRUNCATE(x, 2)}", "TRUNC(x, 2)"},
        {"{fn DATABASE()}", "CURRENT_DATABASE()"},
        {"{fn USER()}", "CURRENT_USER"},
        {"{fn RAND()}", "RANDOM()"},
        {"{fn RAND(7)}", "(SELECT random FROM (SELECT SETSEED(7), RANDOM()) AS RAND)"},
        {"{fn SPACE(4)}", "REPEAT(' ',4)"},
        {"{fn CURDATE()}", "CURRENT_DATE"},
        {"{fn CURDATE}", "CURDATE"},
        {"{fn CURTIME()}", "CURRENT_TIME"},
        {"{fn CURRENT_DATE()}", "CURRENT_DATE"},
        {"{fn current_time()}", "CURRENT_TIME"},
        {"{fn CURRENT_TIME(2)}", "CURRENT_TIME(2)"},
        {"{fn CURRENT_TIMESTAMP()}", "CURRENT_TIMESTAMP"},
        {"{fn CURRENT_TIMESTAMP(3)}", "CURRENT_TIMESTAMP(3)"},
        {"{fn DAYNAME(d)}", "TO_CHAR((d), 'Day')"},
        {"{fn MONTHNAME(d)}", "TO_CHAR((d)::DATE, 'Month')"},
        {"{fn DAYOFMONTH(d)}", "CAST(EXTRACT(DAY FROM (d)::DATE) AS INTEGER)"},
        {"{fn DAYOFWEEK(d)}", "CAST(EXTRACT(DOW FROM (d)::DATE) AS INTEGER)+1"},
        {"{fn DAYOFYEAR(d)}", "CAST(EXTRACT(DOY FROM (d)::DATE) AS INTEGER)"},
        {"{fn HOUR('10:11:12')}", "CAST(EXTRACT(HOUR FROM ('10:11:12')::TIME) AS INTEGER)"},
        {"{fn HOUR(c)}", "CAST(EXTRACT(HOUR FROM (c)) AS INTEGER)"},
        {"{fn MINUTE(NULL)}", "CAST(EXTRACT(MINUTE FROM (NULL)::TIME) AS INTEGER)"},
        {"{fn QUARTER(d)}", "CAST(EXTRACT(QUARTER FROM (d)::DATE) AS INTEGER)"},
        {"{fn MONTH(d)}", "CAST(EXTRACT(MONTH FROM (d)::DATE) AS INTEGER)"},
        {"{fn week(d)}", "CAST(EXTRACT(WEEK FROM (d)::DATE) AS INTEGER)"},
        {"{fn YEAR(d)}", "CAST(EXTRACT(YEAR FROM (d)::DATE) AS INTEGER)"},
        {"{fn SECOND(c)}", "CAST(EXTRACT(SECOND FROM (c)) AS INTEGER)"},
        {"{fn INSERT(s, 2, 3, 'x')}",
         "SUBSTRING((s)::text FROM 1 FOR (2)-1) || 'x' || SUBSTRING((s)::text FROM (2) + (3))"},
        {"{fn TIMESTAMPDIFF(SQL_TSI_QUARTER, a, b)}", "DATEDIFF(qtr,a,b)"},
        {"{fn TIMESTAMPDIFF(SQL_TSI_FRAC_SECOND, a, b)}", "DATEDIFF(microsecond,a,b)"},
        {"{fn TIMESTAMPADD(SQL_TSI_WEEK, 2, t)}", "((t)::TIMESTAMP + ((2*7 || 'day'))::INTERVAL)"},
        {"{fn TIMESTAMPADD(SQL_TSI_HOUR, 2, t)}", "((t)::TIMESTAMP + ((2 || 'hour'))::INTERVAL)"},
        // A quarter is three months.
        {"{fn TIMESTAMPADD(SQL_TSI_QUARTER, 1, t)}", "((t)::TIMESTAMP + ((1*3 || 'month'))::INTERVAL)"},
        {"{fn TIMESTAMPADD(SQL_TSI_FRAC_SECOND, 2, t)}", "((t)::TIMESTAMP + ((2*0.000001 || 'second'))::INTERVAL)"},
        {"{fn TIMESTAMPDIFF(SQL_TSI_DAY, a, b)}", "DATEDIFF(day,a,b)"},
        {"{fn TIMESTAMPDIFF(SQL_TSI_CENTURY, a, b)}", "TIMESTAMPDIFF(SQL_TSI_CENTURY, a, b)"},
        {"{fn LEFT(s)}", "LEFT(s)"},
        {"{fn CONVERT(x, SQL_WVARCHAR)}", "CAST(x AS VARCHAR )"},
        {"{fn CONVERT(x, SQL_DOUBLE)}", "CAST(x AS DOUBLE PRECISION )"},
        {"{fn CONVERT(x, SQL_TYPE_TIMESTAMP)}", "CAST(x AS TIMESTAMP )"},
        {"{fn CONVERT(x, SQL_INTERVAL_DAY_TO_SECOND)}", "CAST(x AS INTERVAL DAY TO SECOND )"},
        {"{fn CONVERT(x, SQL_INTEGER)}", "CAST(x AS INTEGER )"},
        {"{fn MYFUNC(a, b)}", "MYFUNC(a, b)"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.sql);
        // The comparison is exact, so blanks such as the one before the bracket in "CAST(x AS
        // VARCHAR )" are part of what is expected.
        EXPECT_EQ(c.rewritten, Rewrite(c.sql));
    }
}

TEST(ReplacerTest, LiteralsJoinsAndCalls)
{
    // Date, time and timestamp escapes become typed literals, a guid becomes a cast with a blank
    // after it, and the braces of an outer join turn into brackets that keep the join together.
    struct Case
    {
        char const* sql;
        char const* rewritten;
    } const cases[] = {
        {"{d '2020-01-02'}", "DATE '2020-01-02'"},
        {"{t '10:11:12'}", "TIME '10:11:12'"},
        {"{ts '2020-01-02 10:11:12'}", "TIMESTAMP '2020-01-02 10:11:12'"},
        {"{guid '12345678-1234-1234-1234-123456789012'}", "'12345678-1234-1234-1234-123456789012'::UUID "},
        {"SELECT * FROM {oj a LEFT OUTER JOIN b ON a.x = b.x}", "SELECT * FROM (a LEFT OUTER JOIN b ON a.x = b.x)"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(c.rewritten, Rewrite(c.sql));
    }

    // The question mark that takes the return value is dropped and uses up no number, so p's
    // argument is $1. The flag records that such a marker was there. The same replacer then
    // rewrites {call q} with no Reset between, which shows that the flag follows the latest call
    // and does not stay set.
    ZEVReplacer replacer;
    EXPECT_EQ("CALL p(($1))", Rewrite(replacer, "{? = call p(?)}"));
    EXPECT_TRUE(replacer.GetOneOutputParamOnly());
    EXPECT_EQ("CALL q", Rewrite(replacer, "{call q}"));
    EXPECT_FALSE(replacer.GetOneOutputParamOnly());
}

TEST(ReplacerTest, IntervalsSpellEveryFieldOfTheirQualifier)
{
    // The qualifier names the fields and the literal gives their values in the same order, split
    // at blanks, colons and the year-month hyphen: '10:20' with MINUTE TO SECOND gives 10 MINUTE
    // 20 SECOND. Precisions in brackets, as in SECOND(2,3), are dropped. A sign before the quotes
    // moves inside them.
    struct Case
    {
        char const* sql;
        char const* rewritten;
    } const cases[] = {
        {"{INTERVAL '1-2' YEAR TO MONTH}", "interval '1 YEAR 2 MONTH'"},
        {"{INTERVAL '3 04:05:06.789' DAY TO SECOND}", "interval '3 DAY 04 HOUR 05 MINUTE 06.789 SECOND'"},
        {"{INTERVAL - '5' DAY}", "interval '-5 DAY'"},
        {"{INTERVAL '3 04' DAY TO HOUR}", "interval '3 DAY 04 HOUR'"},
        {"{INTERVAL '5.25' SECOND(2,3)}", "interval '5.25 SECOND'"},
        {"{INTERVAL '100' HOUR(3)}", "interval '100 HOUR'"},
        {"{INTERVAL '10:20' MINUTE(3) TO SECOND(2)}", "interval '10 MINUTE 20 SECOND'"},
        // A negative year-month: the moved sign does not end the year's value.
        {"{INTERVAL -'1-2' YEAR TO MONTH}", "interval '-1 YEAR 2 MONTH'"},
        // A qualifier in lower or mixed case names the same fields.
        {"{interval '1-2' year to month}", "interval '1 YEAR 2 MONTH'"},
        {"{interval '3 04:05:06' Day To Second}", "interval '3 DAY 04 HOUR 05 MINUTE 06 SECOND'"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(c.rewritten, Rewrite(c.sql));
    }
}

TEST(ReplacerTest, MalformedIntervalsStayInsideTheirText)
{
    // Called directly with what no escape clause should give: no qualifier, no quotes, values
    // missing their separators. The result is text the server judges; nothing is read outside.
    struct Case
    {
        // What follows the INTERVAL keyword: the quoted value with its qualifier, if it has one.
        // An empty text gives just "interval " with its blank.
        char const* literal;
        char const* rewritten;
    } const cases[] = {
        {"'5'", "interval '5'"},
        {"", "interval "},
        {"'", "interval '"},
        // The year's value runs to the blank; the month's finds no closing quote after it.
        {"'1' YEAR TO MONTH", "interval '1' YEAR  MONTH'"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.literal);
        ZEVReplacer replacer;
        // An interval clause reaches the replacer as a single argument that holds value and
        // qualifier together.
        std::vector<kadro_wstring> args = {W(c.literal)};
        EXPECT_EQ(c.rewritten, N(replacer(ODBCEscaper::INTERVAL, args)));
    }
}

TEST(ReplacerTest, AnUnknownClauseNamesItsType)
{
    ZEVReplacer replacer;
    std::vector<kadro_wstring> args = {W("x")};
    // A clause type the replacer has no case for does not throw; the returned text names the type
    // instead.
    EXPECT_EQ("ZEVReplacer undefined case: UNKNOWN", N(replacer(ODBCEscaper::UNKNOWN, args)));
    // CastPart puts the expression in just as it is given. The brackets, the ::DATE and the +1
    // seen in the DAYOFWEEK rewrite are not part of its result.
    EXPECT_EQ("CAST(EXTRACT(DOW FROM d) AS INTEGER)", N(ZEVReplacer::CastPart(W("d"), "DOW")));
}
