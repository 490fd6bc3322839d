/*
 * Pins down what ODBCEscaper does with hand-written statements: which text is rewritten, which is
 * copied, and what is an error. Most tests are tables given to RunCases, which rewrites each text
 * through the recording helper and compares the output and the exact sequence of replacer calls.
 * The call list matters as much as the output, because it shows the order of nested clauses and
 * what a marker's replacer sees of the clause around it. The remaining tests call Apply, Scan and
 * Rewrites directly, with replacers that throw or change their arguments.
 */
#include "EscapesTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Kadro::Support;
using namespace KadroEscapesTest;

namespace
{
    // One table row. When errorKey is set, expected and calls are not compared, so those rows
    // leave them empty.
    struct RewriteCase
    {
        const char* text;
        const char* expected;
        std::vector<std::string> calls;
        // The default means success, so ordinary rows leave it out.
        const char* errorKey = "";
    };

    const char* const s_syntaxError = "ODBCEscapeSyntaxErr";

    void RunCases(std::vector<RewriteCase> const& in_cases)
    {
        // One instance for the whole table: it must be reusable, also after an error.
        ODBCEscaper escaper;
        // The order of rows matters a little: a row after an error row also checks that the error
        // left no state behind.
        for (RewriteCase const& c : in_cases)
        {
            SCOPED_TRACE(c.text);
            Outcome outcome = Rewrite(escaper, c.text);
            EXPECT_EQ(c.errorKey, outcome.m_errorKey);
            // The key is a C string, so this tests for an empty one by its first character.
            if (0 == *c.errorKey)
            {
                EXPECT_EQ(c.expected, outcome.m_output);
                EXPECT_EQ(c.calls, outcome.m_calls);
            }
            else
            {
                // Syntax errors must carry this SQLSTATE as well as the right key.
                EXPECT_EQ("42000", outcome.m_errorState);
            }
        }
    }
}

TEST(ODBCEscaperTest, TypeNames)
{
    // Listed in enum order, since type_name is indexed by the enum value. A kind inserted in the
    // middle shifts the later names and fails here.
    const char* const names[] = {"UNKNOWN",  "PARAM", "FUNC",      "LIKEESCAPE", "DATE", "ESCAPE", "GUID",
                                 "INTERVAL", "TIME",  "TIMESTAMP", "OUTERJOIN",  "CALL", "RESULT", "FN"};
    for (int i = 0; i < 14; ++i)
        EXPECT_STREQ(names[i], ODBCEscaper::type_name[i]);
    // Ties two enum values to their places in the table: FN is the last of the 14 names, at index
    // 13.
    EXPECT_EQ(13, ODBCEscaper::FN);
    EXPECT_EQ(3, ODBCEscaper::LIKEESCAPE);
}

TEST(ODBCEscaperTest, NullAndEmptyTextsComeBackUntouched)
{
    ODBCEscaper escaper;
    RecordingReplacer replacer;
    // Null stays null and empty stays empty; the two must not be turned into each other. Scan
    // answers 0 for both, which is the end of the text.
    EXPECT_TRUE(escaper.Apply(replacer, kadro_wstring()).IsNull());
    kadro_wstring empty = escaper.Apply(replacer, kadro_wstring(""));
    EXPECT_FALSE(empty.IsNull());
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_TRUE(replacer.m_calls.empty());
    EXPECT_EQ(0, escaper.Scan(kadro_wstring(), 0, "$"));
    EXPECT_EQ(0, escaper.Scan(kadro_wstring(""), 0, "$"));
}

TEST(ODBCEscaperTest, MarkersOutsideQuotedTextOnly)
{
    // The strings are C++ literals, so E'\\' ?' is E'\' ?' to the rewriter: the backslash keeps
    // the inner quote from ending the string, and the marker stays quoted. In a plain string a
    // doubled quote does the same, as in 'it''s ?'.
    RunCases({
        {"SELECT '?', \"?\" , ? -- ?", "SELECT '?', \"?\" , @1 -- ?", {"PARAM[]"}},
        // A backquote quotes nothing: the server takes it for an operator's character.
        {"SELECT 'it''s ?', E'\\' ?', \"a?\", `b?`, /* ? */ ?",
         "SELECT 'it''s ?', E'\\' ?', \"a?\", `b@1`, /* ? */ @2",
         {"PARAM[]", "PARAM[]"}},
        {"SELECT e'\\\\' , ?", "SELECT e'\\\\' , @1", {"PARAM[]"}},
        {"SELECT \"a\"\"?\" , ?", "SELECT \"a\"\"?\" , @1", {"PARAM[]"}},
        {"-- ?\n?", "-- ?\n@1", {"PARAM[]"}},
        {"/* ? */? /**/?", "/* ? */@1 /**/@2", {"PARAM[]", "PARAM[]"}},
        {"SELECT 'ü?', {fn UCASE('ß')}, ?", "SELECT 'ü?', FN(UCASE|'ß'), @1", {"FN[UCASE|'ß']", "PARAM[]"}},
        // An unterminated quote is one plain character; the server rejects the text anyway.
        {"SELECT 'abc ?", "SELECT 'abc @1", {"PARAM[]"}},
        {"SELECT E'abc ?", "SELECT E'abc @1", {"PARAM[]"}},
        // Unterminated comments and dollar quotes run to the end, as the server reads them.
        {"SELECT 1 /* ? {fn f(", "SELECT 1 /* ? {fn f(", {}},
        {"SELECT ) } ?", "SELECT ) } @1", {"PARAM[]"}},
    });
}

// Markers are found as the server reads the text: brackets are subscripts and array constructors,
// not quotes; block comments nest; a line comment ends at a carriage return too.
TEST(ODBCEscaperTest, MarkersFollowTheServersLexicalRules)
{
    RunCases({
        {"SELECT ARRAY[?]", "SELECT ARRAY[@1]", {"PARAM[]"}},
        {"SELECT a[?] FROM t", "SELECT a[@1] FROM t", {"PARAM[]"}},
        {"SELECT a[1:?], [c?]", "SELECT a[1:@1], [c@2]", {"PARAM[]", "PARAM[]"}},
        {"SELECT ARRAY[(?), ']']", "SELECT ARRAY[(@1), ']']", {"PARAM[]"}},
        {"SELECT /* /* */ ? */ ?", "SELECT /* /* */ ? */ @1", {"PARAM[]"}},
        {"/* a /* b /* c */ ? */ ? */ ?", "/* a /* b /* c */ ? */ ? */ @1", {"PARAM[]"}},
        {"/**/? /*/ ? */?", "/**/@1 /*/ ? */@2", {"PARAM[]", "PARAM[]"}},
        // A nested comment left open runs to the end of the text.
        {"SELECT /* /* */ ?", "SELECT /* /* */ ?", {}},
        {"-- ?\r?", "-- ?\r@1", {"PARAM[]"}},
        {"SELECT E'it''s ?', e'\\\\', ?", "SELECT E'it''s ?', e'\\\\', @1", {"PARAM[]"}},
        {"SELECT U&'?', U&\"?\", ?", "SELECT U&'?', U&\"?\", @1", {"PARAM[]"}},
        {"SELECT $f$ /* ? $f$ ?", "SELECT $f$ /* ? $f$ @1", {"PARAM[]"}},
    });
}

// Dollar-quoted bodies are quoted text: nothing in them is a marker or a clause.
TEST(ODBCEscaperTest, DollarQuotedBodiesAreQuotedText)
{
    // Tags are compared with case, so $T$ does not end a body opened by $t$. In the last row the
    // ")}" inside $$...$$ must not close the function: the clause goes on to the second argument.
    // The marker there sees " " as the argument being collected, and that leading blank is gone
    // when FN is called with "@1".
    RunCases({
        {"SELECT $$ ? {fn x()} CONVERT(a, b) x LIKE ? $$, ?",
         "SELECT $$ ? {fn x()} CONVERT(a, b) x LIKE ? $$, @1",
         {"PARAM[]"}},
        {"SELECT $body$ it's ? $$ ? $body$, ?", "SELECT $body$ it's ? $$ ? $body$, @1", {"PARAM[]"}},
        {"SELECT $t$ ? $T$ ? $t$ ?", "SELECT $t$ ? $T$ ? $t$ @1", {"PARAM[]"}},
        {"SELECT $_1$ ? $_1$, ?", "SELECT $_1$ ? $_1$, @1", {"PARAM[]"}},
        {"CREATE FUNCTION f() RETURNS int AS $$\nSELECT {fn ABS(?)}\n$$ LANGUAGE sql; SELECT ?",
         "CREATE FUNCTION f() RETURNS int AS $$\nSELECT {fn ABS(?)}\n$$ LANGUAGE sql; SELECT @1",
         {"PARAM[]"}},
        // A $ inside a name, or a positional parameter, opens nothing.
        {"SELECT a$b$c, ?", "SELECT a$b$c, @1", {"PARAM[]"}},
        {"SELECT $1, ?, $2", "SELECT $1, @1, $2", {"PARAM[]"}},
        {"SELECT '$$', ?, \"$$\"", "SELECT '$$', @1, \"$$\"", {"PARAM[]"}},
        {"SELECT $$ ? {fn f(", "SELECT $$ ? {fn f(", {}},
        {"{fn f($$)}$$, ?)} ?", "FN(f|$$)}$$|@1) @2", {"PARAM[f|$$)}$$| ]", "FN[f|$$)}$$|@1]", "PARAM[]"}},
    });
}

TEST(ODBCEscaperTest, LiteralClauses)
{
    // The whole body after the keyword is one argument, with blanks before it dropped and blanks
    // before the brace kept, as in "'2020-01-01' ". Blanks after the closing brace are swallowed,
    // so "} AS x" becomes ")AS x". A blank is put in front when the clause touches a word, so
    // "SELECT{d" gives "SELECT DATE", but none after "(".
    RunCases({
        {"{d '2020-01-01'} AS x", "DATE('2020-01-01')AS x", {"DATE['2020-01-01']"}},
        {"SELECT{d '2020-01-01'}", "SELECT DATE('2020-01-01')", {"DATE['2020-01-01']"}},
        {"SELECT ({D'2020-01-01'})", "SELECT (DATE('2020-01-01'))", {"DATE['2020-01-01']"}},
        {"{ d '2020-01-01' }", "DATE('2020-01-01' )", {"DATE['2020-01-01' ]"}},
        {"{t '10:00:00'}", "TIME('10:00:00')", {"TIME['10:00:00']"}},
        {"{ts '2020-01-01 10:00:00'}", "TIMESTAMP('2020-01-01 10:00:00')", {"TIMESTAMP['2020-01-01 10:00:00']"}},
        {"{TS '2020-01-01 10:00:00.5'}", "TIMESTAMP('2020-01-01 10:00:00.5')", {"TIMESTAMP['2020-01-01 10:00:00.5']"}},
        {"{guid '12345678-1234-1234-1234-123456789012'}",
         "GUID('12345678-1234-1234-1234-123456789012')",
         {"GUID['12345678-1234-1234-1234-123456789012']"}},
        {"{interval -'1' year}", "INTERVAL(-'1' year)", {"INTERVAL[-'1' year]"}},
        {"{INTERVAL - '1 2:03:04.5' DAY TO SECOND(1)}",
         "INTERVAL(- '1 2:03:04.5' DAY TO SECOND(1))",
         {"INTERVAL[- '1 2:03:04.5' DAY TO SECOND(1)]"}},
        {"{escape '\\'}", "ESCAPE('\\')", {"ESCAPE['\\']"}},
        {"a = {d '2020-01-01'}  AND b = ?", "a = DATE('2020-01-01')AND b = @1", {"DATE['2020-01-01']", "PARAM[]"}},
    });
}

TEST(ODBCEscaperTest, FunctionsAndProcedureCalls)
{
    // The first argument is the name. "{fn CURRENT_DATE}" passes the name alone, while "{fn
    // CURRENT_DATE()}" adds one empty argument, so a replacer can tell them apart. Inner clauses
    // are replaced first and their result becomes argument text. Text between the closing
    // parenthesis and the brace follows the replacement: "{fn f(x) } y" gives "FN(f|x)" and then
    // two blanks. The "?" of "{?=call" belongs to the opener and causes no PARAM call, so the
    // marker in p(?) is @1.
    RunCases({
        {"{fn CONCAT(a, b)}", "FN(CONCAT|a|b)", {"FN[CONCAT|a|b]"}},
        {"{fn CONCAT(a,\n\tb)}", "FN(CONCAT|a|b)", {"FN[CONCAT|a|b]"}},
        {"{fn CURRENT_DATE}", "FN(CURRENT_DATE)", {"FN[CURRENT_DATE]"}},
        {"{fn CURRENT_DATE()}", "FN(CURRENT_DATE|)", {"FN[CURRENT_DATE|]"}},
        {"{fn f((a, b), c)}", "FN(f|(a, b)|c)", {"FN[f|(a, b)|c]"}},
        {"{fn f(x) } y", "FN(f|x)  y", {"FN[f|x]"}},
        {"{fn f(a)) }", "FN(f|a)) ", {"FN[f|a]"}},
        {"{fn f(?)}", "FN(f|@1)", {"PARAM[f|]", "FN[f|@1]"}},
        {"{fn UCASE({fn LTRIM(x)})}", "FN(UCASE|FN(LTRIM|x))", {"FN[LTRIM|x]", "FN[UCASE|FN(LTRIM|x)]"}},
        {"{fn YEAR({d '2020-01-01'})}",
         "FN(YEAR|DATE('2020-01-01'))",
         {"DATE['2020-01-01']", "FN[YEAR|DATE('2020-01-01')]"}},
        {"{call \"s\".\"p\"(?, ?)}",
         "CALL(\"s\".\"p\"|@1|@2)",
         {"PARAM[\"s\".\"p\"|]", "PARAM[\"s\".\"p\"|@1| ]", "CALL[\"s\".\"p\"|@1|@2]"}},
        {"{?=call p(?)}", "RESULT(p|@1)", {"PARAM[p|]", "RESULT[p|@1]"}},
        {"{? = CALL s . p}", "RESULT(s . p)", {"RESULT[s . p]"}},
        {"{call p}", "CALL(p)", {"CALL[p]"}},
        {"{call [my proc](1)}", "CALL([my proc]|1)", {"CALL[[my proc]|1]"}},
        {"SELECT {fn A()}, {fn B()} FROM t WHERE c = ?",
         "SELECT FN(A|), FN(B|) FROM t WHERE c = @1",
         {"FN[A|]", "FN[B|]", "PARAM[]"}},
        {"SELECT x{fn A()}", "SELECT x FN(A|)", {"FN[A|]"}},
    });
}

TEST(ODBCEscaperTest, OuterJoins)
{
    // An outer join is passed as a single argument: neither commas nor parentheses split it. A
    // marker inside sees the join text collected up to that point.
    RunCases({
        {"{oj t1 LEFT OUTER JOIN t2 ON (t1.a = t2.a, 1)}",
         "OUTERJOIN(t1 LEFT OUTER JOIN t2 ON (t1.a = t2.a, 1))",
         {"OUTERJOIN[t1 LEFT OUTER JOIN t2 ON (t1.a = t2.a, 1)]"}},
        {"SELECT * FROM {oj a LEFT JOIN b ON a.x = ?}",
         "SELECT * FROM OUTERJOIN(a LEFT JOIN b ON a.x = @1)",
         {"PARAM[a LEFT JOIN b ON a.x = ]", "OUTERJOIN[a LEFT JOIN b ON a.x = @1]"}},
        {"{oj a LEFT JOIN b ON {fn UCASE(a.x)} = b.y}",
         "OUTERJOIN(a LEFT JOIN b ON FN(UCASE|a.x) = b.y)",
         {"FN[UCASE|a.x]", "OUTERJOIN[a LEFT JOIN b ON FN(UCASE|a.x) = b.y]"}},
    });
}

TEST(ODBCEscaperTest, LikeEscapes)
{
    // The replacer gets the pattern and the escape character as two arguments, and the word LIKE
    // stays in front of its result. Markers in either place are replaced first, so "? ESCAPE ?"
    // arrives as @1 and @2. The keyword keeps its spelling when an escape follows; without one it
    // is written in upper case, as "x like 'a'" shows.
    RunCases({
        {"a like 'x\\_%' escape '\\'", "a like LIKEESCAPE('x\\_%'|'\\')", {"LIKEESCAPE['x\\_%'|'\\']"}},
        {"x LIKE ? {escape '\\'}", "x LIKE LIKEESCAPE(@1|'\\')", {"PARAM[]", "LIKEESCAPE[@1|'\\']"}},
        {"x LIKE ? ESCAPE ?", "x LIKE LIKEESCAPE(@1|@2)", {"PARAM[]", "PARAM[]", "LIKEESCAPE[@1|@2]"}},
        {"x NOT LIKE 'a''b' ESCAPE '!' AND y = ?",
         "x NOT LIKE LIKEESCAPE('a''b'|'!') AND y = @1",
         {"LIKEESCAPE['a''b'|'!']", "PARAM[]"}},
        {"x like 'a'", "x LIKE 'a'", {}},
        {"SELECT ILIKE, LIKELY, ?", "SELECT ILIKE, LIKELY, @1", {"PARAM[]"}},
        // Only a construct starting at this LIKE is taken: the marker before a later one is
        // still a marker.
        {"a LIKE ? AND b LIKE 'x' ESCAPE '!'",
         "a LIKE @1 AND b LIKE LIKEESCAPE('x'|'!')",
         {"PARAM[]", "LIKEESCAPE['x'|'!']"}},
        {"a LIKE {fn LCASE(?)} AND b LIKE 'x' ESCAPE '!'",
         "a LIKE FN(LCASE|@1) AND b LIKE LIKEESCAPE('x'|'!')",
         {"PARAM[LCASE|]", "FN[LCASE|@1]", "LIKEESCAPE['x'|'!']"}},
    });
}

TEST(ODBCEscaperTest, ConvertCalls)
{
    // Only the whole word directly followed by "(" counts: "CONVERT (" with a blank, MYCONVERT(
    // and x.CONVERT are left alone. The name is passed as written, so lower case stays lower case.
    // Parentheses inside an argument, as in SQL_CHAR(10), do not end the call.
    RunCases({
        {"CONVERT(a, SQL_INTEGER)", "FUNC(CONVERT|a|SQL_INTEGER)", {"FUNC[CONVERT|a|SQL_INTEGER]"}},
        {"SELECT convert(?, SQL_CHAR(10)) FROM t",
         "SELECT FUNC(convert|@1|SQL_CHAR(10)) FROM t",
         {"PARAM[convert|]", "FUNC[convert|@1|SQL_CHAR(10)]"}},
        {"SELECT CONVERT (a, b), MYCONVERT(a, b), x.CONVERT", "SELECT CONVERT (a, b), MYCONVERT(a, b), x.CONVERT", {}},
        {"CONVERT(CONVERT(a, SQL_INTEGER), SQL_VARCHAR)",
         "FUNC(CONVERT|FUNC(CONVERT|a|SQL_INTEGER)|SQL_VARCHAR)",
         {"FUNC[CONVERT|a|SQL_INTEGER]", "FUNC[CONVERT|FUNC(CONVERT|a|SQL_INTEGER)|SQL_VARCHAR]"}},
        {"{fn UCASE(CONVERT(a, SQL_VARCHAR))}",
         "FN(UCASE|FUNC(CONVERT|a|SQL_VARCHAR))",
         {"FUNC[CONVERT|a|SQL_VARCHAR]", "FN[UCASE|FUNC(CONVERT|a|SQL_VARCHAR)]"}},
        {"CONVERT(a, SQL_INTEGER) + CONVERT(b, SQL_INTEGER)",
         "FUNC(CONVERT|a|SQL_INTEGER) + FUNC(CONVERT|b|SQL_INTEGER)",
         {"FUNC[CONVERT|a|SQL_INTEGER]", "FUNC[CONVERT|b|SQL_INTEGER]"}},
    });
}

// A CONVERT( or LIKE met inside another clause is rewritten in place: the clause's collected
// text is kept, and the nested rewrite ends with its own construct.
TEST(ODBCEscaperTest, ConvertAndLikeInsideOtherClausesKeepTheirText)
{
    // In the second row CONVERT stands after f's closing parenthesis but before the brace. It is
    // replaced before FN is called, yet it is not an argument of f, so its result follows FN's. In
    // the fourth row the LIKE has no escape, and the comma after its pattern must still split f's
    // arguments.
    RunCases({
        {"{oj a JOIN b ON CONVERT(a.x, SQL_INTEGER) = b.y}",
         "OUTERJOIN(a JOIN b ON FUNC(CONVERT|a.x|SQL_INTEGER) = b.y)",
         {"FUNC[CONVERT|a.x|SQL_INTEGER]", "OUTERJOIN[a JOIN b ON FUNC(CONVERT|a.x|SQL_INTEGER) = b.y]"}},
        {"{fn f(x) CONVERT(a, b)}", "FN(f|x) FUNC(CONVERT|a|b)", {"FUNC[CONVERT|a|b]", "FN[f|x]"}},
        {"{fn f(a LIKE 'x' ESCAPE '!')} ?",
         "FN(f|a LIKE LIKEESCAPE('x'|'!')) @1",
         {"LIKEESCAPE['x'|'!']", "FN[f|a LIKE LIKEESCAPE('x'|'!')]", "PARAM[]"}},
        {"{fn f(a LIKE 'x', ?)} ?",
         "FN(f|a LIKE 'x'|@1) @2",
         {"PARAM[f|a LIKE 'x'| ]", "FN[f|a LIKE 'x'|@1]", "PARAM[]"}},
        {"{oj a JOIN b ON a.x LIKE 'p%'} ?",
         "OUTERJOIN(a JOIN b ON a.x LIKE 'p%') @1",
         {"OUTERJOIN[a JOIN b ON a.x LIKE 'p%']", "PARAM[]"}},
    });
}

TEST(ODBCEscaperTest, UnknownEscapesAreCopiedThrough)
{
    // An unknown or unclosed escape ends the rewriting: the rest of the text is copied, markers
    // included. In "SELECT ?, {foo} ?" the first marker becomes @1 and the second stays as it is.
    RunCases({
        {"SELECT {foo} ?", "SELECT {foo} ?", {}},
        {"SELECT {d ?}, ?", "SELECT {d ?}, ?", {}},
        {"SELECT ?, {foo} ?", "SELECT @1, {foo} ?", {"PARAM[]"}},
        {"SELECT {", "SELECT {", {}},
        {"SELECT {d '2020-01-01'", "SELECT {d '2020-01-01'", {}},
    });
}

// A clause still open at the end of the text is given back as written, never dropped.
TEST(ODBCEscaperTest, OpenClausesAreCopiedThrough)
{
    // Text before the open clause stays rewritten, and from its opening on the original is given
    // back. Replacer calls already made inside it cannot be undone: "{fn f({fn g(x)} " records
    // FN[g|x] although the output still holds the original inner clause. A replacer with side
    // effects therefore may be called for a clause or marker whose result is not used.
    RunCases({
        {"SELECT {fn f(a", "SELECT {fn f(a", {}},
        {"SELECT {fn f(?", "SELECT {fn f(?", {"PARAM[f|]"}},
        {"SELECT {fn f(a) ", "SELECT {fn f(a) ", {}},
        {"SELECT {call p", "SELECT {call p", {}},
        {"x = ? AND CONVERT(a, b", "x = @1 AND CONVERT(a, b", {"PARAM[]"}},
        {"SELECT * FROM {oj a JOIN b", "SELECT * FROM {oj a JOIN b", {}},
        {"x = ? AND {fn f({fn g(x)", "x = @1 AND {fn f({fn g(x)", {"PARAM[]"}},
        {"{fn f({fn g(x)} ", "{fn f({fn g(x)} ", {"FN[g|x]"}},
        {"{fn f({foo} x)} ?", "{fn f({foo} x)} ?", {}},
        {"{oj a JOIN b ON x LIKE 'a' ESCAPE", "{oj a JOIN b ON x LIKE 'a' ESCAPE", {}},
    });
}

// Parentheses still open when a clause closes: a syntax error, never an abort.
TEST(ODBCEscaperTest, UnbalancedParenthesesAreSyntaxErrors)
{
    // A brace that arrives while a parenthesis is open is the error, whether the parenthesis
    // belongs to a call, a group or CONVERT. "SELECT CONVERT(a, b}" fails even though no escape
    // was opened. Compare the open clauses that simply run to the end of the text, which are
    // copied without an error.
    RunCases({
        {"SELECT {call p(a}", "", {}, s_syntaxError},
        {"{fn f((a)} CONVERT(x, y)", "", {}, s_syntaxError},
        {"CONVERT(a, (b}", "", {}, s_syntaxError},
        {"SELECT CONVERT(a, b}", "", {}, s_syntaxError},
        {"{oj a JOIN b ON CONVERT(a, (b}", "", {}, s_syntaxError},
        // Surplus closing parentheses stay text.
        {"{fn f(a))} )", "FN(f|a)) )", {"FN[f|a]"}},
    });
}

TEST(ODBCEscaperTest, ReplacerExceptionsPassThroughAndTheInstanceStaysUsable)
{
    class Failing : public ODBCEscaper::IReplacer
    {
    public:
        kadro_wstring operator()(ODBCEscaper::ESC_TYPE in_type, std::vector<kadro_wstring>&) override
        {
            // Only the function call fails. Both markers of the statement below are replaced
            // first, so the exception leaves Apply while a clause is half collected.
            if (ODBCEscaper::FN == in_type)
                throw std::runtime_error("no such function");
            return kadro_wstring("@");
        }
    };
    ODBCEscaper escaper;
    Failing failing;
    EXPECT_THROW(escaper.Apply(failing, kadro_wstring("SELECT ?, {fn f(?)}")), std::runtime_error);
    // The same instance must start afresh: no text or arguments from the interrupted clause may
    // show up here.
    Outcome outcome = Rewrite(escaper, "SELECT ?");
    EXPECT_EQ("SELECT @1", outcome.m_output);
    // The quoted "$1" takes offsets 0 to 3 and the blank 4, so the first stop is at 5.
    EXPECT_EQ(5, escaper.Scan(kadro_wstring("'$1' $2"), 0, "$"));
}

TEST(ODBCEscaperTest, ReplacerMayChangeTheArguments)
{
    // A marker's replacer that empties the list must not leave the rewriter without a target.
    class Clearing : public ODBCEscaper::IReplacer
    {
    public:
        // Writes out what it was given before emptying the list, so the result shows how each call
        // saw the arguments.
        kadro_wstring operator()(ODBCEscaper::ESC_TYPE in_type, std::vector<kadro_wstring>& io_args) override
        {
            std::string text = ODBCEscaper::type_name[in_type];
            for (auto const& arg : io_args)
                text += "<" + Utf8(arg) + ">";
            io_args.clear();
            return kadro_wstring(text.c_str());
        }
    };
    ODBCEscaper escaper;
    Clearing clearing;
    kadro_wstring result = escaper.Apply(clearing, kadro_wstring("{fn f(a, ?, b)} {oj x ? y}"));
    // The marker sees "f", "a" and the blank after the comma, then clears all three. Its own text
    // becomes the first argument, "b" the second, and FN is called with just these two. In the
    // join the marker clears "x ", so only its result and " y" are left.
    EXPECT_EQ("FN<PARAM<f><a>< >><b> OUTERJOIN<PARAM<x > y>", Utf8(result));
}

TEST(ODBCEscaperTest, ScanFindsStopsOutsideQuotedText)
{
    // The expected value is the offset of the first stop at or after start, or the length of the
    // text if there is none.
    struct ScanCase
    {
        const char* text;
        int start;
        // The characters to stop at. CONVERT( and LIKE are stops even when this is empty, as two
        // rows show.
        const char* subset;
        int expected;
    };
    // In the third row the quoted name ends at 3, the block comment covers 5 to 12, the line
    // comment 14 to 18, and the line feed is at 19, which leaves "$4" at 20.
    const ScanCase cases[] = {
        {"'$1' $2", 0, "$", 5},
        {"$$ $1 $$ $2", 0, "$", 9},
        {"\"$1\" /* $2 */ -- $3\n$4", 0, "$", 20},
        {"abc", 0, "$", 3},
        {"a $1 $2", 3, "$", 5},
        {"x CONVERT(a, b)", 0, "", 2},
        {"x like 'a'", 0, "", 2},
        {"a, b", 0, ",", 1},
        {"a, b", 0, "?", 4},
        {"a, b", 0, nullptr, 4},
        {"a, b", 4, "?", 4},
        // Starts outside the text are taken as its ends.
        {"a, b", 9, ",", 4},
        {", b", -3, ",", 0},
    };
    ODBCEscaper escaper;
    for (ScanCase const& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.expected, escaper.Scan(kadro_wstring(c.text), c.start, c.subset));
    }
}

// Rewrites says whether Apply could change a text; a text it passes is given back as it is with no
// replacer call, so the driver sends such a text without a rewritten copy of it.
TEST(ODBCEscaperRewrites, PassesOnlyWhatApplyGivesBackUnchanged)
{
    // The flag is the expected answer of Rewrites, not whether Apply really changes the text.
    struct Case
    {
        char const* text;
        bool rewrites;
    };
    // The answer may be true for a text that comes back the same: an opening brace outside quoted
    // text is enough, as in "{ unknown }". A closing brace alone is not, and neither are words
    // that merely contain a keyword, such as "converted" or "likes".
    Case const cases[] = {
        {"", false},
        {"SELECT 1", false},
        {"INSERT INTO t VALUES ('x?{fn}', $$?$$, \"a?\") -- ?\n/* {fn x()} /* ? */ */", false},
        {"SELECT E'\\'?' , U&'{' FROM t", false},
        {"SELECT 'it''s' || 'LIKE' AS converted FROM likes", false},
        {"SELECT \xc3\xa9, '\xf0\x9f\x98\x80?'", false},
        {"SELECT ?", true},
        {"SELECT a FROM t WHERE a = ARRAY[?]", true},
        {"SELECT {fn ucase('a')}", true},
        {"SELECT { unknown }", true},
        {"SELECT a }", false},
        {"SELECT CONVERT(a, SQL_INTEGER)", true},
        {"SELECT a FROM t WHERE a LIKE 'x' ESCAPE '\\'", true},
        {"SELECT 'x' /* open ? {", false},
        // An open quote is a lone quote to the rewriter, as the server's error would come later.
        {"SELECT 'open ? {", true},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.text);
        Kadro::Support::ODBCEscaper escaper;
        EXPECT_EQ(c.rewrites, escaper.Rewrites(Wide(c.text)));
        // Only the answer false is a promise, so only then is Apply checked. A wrong false would
        // let a statement go out with its escapes or markers not rewritten, while a needless true
        // costs just an extra pass.
        if (!c.rewrites)
        {
            Outcome const outcome = Rewrite(escaper, c.text);
            EXPECT_EQ(c.text, outcome.m_output);
            // Equal output is not enough: a replacer that is called could count a marker, so there
            // must be no calls at all.
            EXPECT_TRUE(outcome.m_calls.empty());
        }
    }
}
