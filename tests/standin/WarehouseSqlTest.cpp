// The warehouse's SQL forms that PostgreSQL refuses, each rule on its own and together, and the
// statements that must pass as they came.

#include "WarehouseSql.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Kadro::Standin;

namespace
{
    // The returned labels are part of the expected strings in the tokenizer cases, so changing one
    // means changing that table too. An unquoted identifier or keyword is "word" and a
    // double-quoted one is "name", which lets the cases tell the two apart even where the text
    // would read the same.
    const char* KindName(SqlTokenKind in_kind)
    {
        switch (in_kind)
        {
        case SqlTokenKind::SPACE:
            return "space";
        case SqlTokenKind::COMMENT:
            return "comment";
        case SqlTokenKind::WORD:
            return "word";
        case SqlTokenKind::QUOTED_NAME:
            return "name";
        case SqlTokenKind::STRING:
            return "string";
        case SqlTokenKind::NUMBER:
            return "number";
        case SqlTokenKind::PARAMETER:
            return "parameter";
        case SqlTokenKind::PUNCT:
            return "punct";
        case SqlTokenKind::OPERATOR:
            return "operator";
        case SqlTokenKind::UNTERMINATED:
            return "unterminated";
        }
        // The switch has no default label, so a compiler that warns about unhandled enumerators
        // can point out a newly added kind. Without such a warning the token shows up as "?:text"
        // and fails the comparison of any case that contains it.
        return "?";
    }

    /// "kind:text" of every token but white space, joined by " | ".
    std::string Tokens(const std::string& in_text)
    {
        std::string out;
        // Holds the end offset of the token before. It starts at 0, so the first token has to
        // begin at the very start of the text.
        size_t covered = 0;
        for (const SqlToken& t : TokenizeSql(in_text.data(), in_text.size()))
        {
            // Checked before white space is skipped: a lost space never shows in the joined
            // string, only as a gap here. For "a b" the tokens must cover 0-1, 1-2 and 2-3;
            // without the middle one, the last token begins at 2 while covered is still 1.
            EXPECT_EQ(covered, t.begin) << "tokens leave no gap";
            covered = t.end;
            if (t.kind == SqlTokenKind::SPACE)
                continue;
            // Tests the output rather than a loop index, because skipped white space at the start
            // of the text must not produce a leading separator.
            if (!out.empty())
                out += " | ";
            // The offsets count bytes and the end is exclusive, so the difference is the length. A
            // name with multi-byte characters such as "naïve_表" is cut out whole only if the
            // tokenizer keeps all its bytes in one token.
            out += std::string(KindName(t.kind)) + ":" + in_text.substr(t.begin, t.end - t.begin);
        }
        // Catches a tokenizer that stops early, which the gap check inside the loop cannot see.
        // For an empty text the loop does not run and 0 is compared with 0.
        EXPECT_EQ(covered, in_text.size());
        return out;
    }

    // One statement and what RewriteWarehouseSql must do with it. In the tables below, a null
    // output goes together with rules 0, and a rewritten text with at least one rule bit.
    struct Case
    {
        const char* input;
        const char* output; // nullptr: passes as it came
        // The exact set of RULE_ bits the call must return, combined with | when several rules
        // apply. A rule that reports itself without being expected fails the case just as a
        // missing one does.
        unsigned rules;
    };

    // Runs one case and compares both results of the call: the returned rule bits and the output
    // string. The string is filled with a marker first, so a null output demands that the call
    // leaves it alone. A call that returned 0 but copied the unchanged statement into the string
    // would fail.
    void Check(const Case& in_case)
    {
        // All the tables share the two expectations below, so without the trace a failure would
        // not tell which statement it belongs to.
        SCOPED_TRACE(in_case.input);
        std::string out = "untouched";
        const unsigned rules = RewriteWarehouseSql(in_case.input, std::strlen(in_case.input), out);
        EXPECT_EQ(in_case.rules, rules);
        // The null test has to come before the conversion, since building a std::string from a
        // null pointer is undefined behaviour.
        EXPECT_EQ(in_case.output ? std::string(in_case.output) : std::string("untouched"), out);
    }
}

TEST(WarehouseSql, TokenizerRespectsQuotesCommentsAndDollarQuotes)
{
    // Operators follow PostgreSQL's rule for a trailing sign: "=-3" splits into "=", "-" and "3",
    // and "=>-2" into "=>", "-" and "2", but "@-4" keeps "@-" together because "@" is one of the
    // characters that allow an operator to end in a sign. Two hyphens start a comment even
    // directly after a word, as in x--y.
    const struct
    {
        const char* text;
        const char* tokens;
    } cases[] = {
        {"select 'it''s' FROM t", "word:select | string:'it''s' | word:FROM | word:t"},
        {"E'a\\'b' x", "string:E'a\\'b' | word:x"},
        {"'a\\' x", "string:'a\\' | word:x"},
        {"\"FROM \"\"x\"\"\".y", "name:\"FROM \"\"x\"\"\" | punct:. | word:y"},
        {"U&\"d\\0061t\" U&'x'", "name:U&\"d\\0061t\" | string:U&'x'"},
        {"B'101' X'ff' N'n'", "string:B'101' | string:X'ff' | string:N'n'"},
        {"$$ select ' $$", "string:$$ select ' $$"},
        {"$fn$ a $$ b $fn$;", "string:$fn$ a $$ b $fn$ | punct:;"},
        {"a$b $1 $12::int", "word:a$b | parameter:$1 | parameter:$12 | punct::: | word:int"},
        {"x -- from (select 1)\ny", "word:x | comment:-- from (select 1) | word:y"},
        {"/* a /* b */ 'c */ d", "comment:/* a /* b */ 'c */ | word:d"},
        {"1.5e-3 .5 1..2", "number:1.5e-3 | number:.5 | number:1 | punct:. | number:.2"},
        {"a<>=b-1 x--y", "word:a | operator:<>= | word:b | operator:- | number:1 | word:x | comment:--y"},
        {"arr[1]", "word:arr | punct:[ | number:1 | punct:]"},
        {"'open", "unterminated:'open"},
        {"\"open", "unterminated:\"open"},
        {"$q$ open", "unterminated:$q$ open"},
        {"/* open", "unterminated:/* open"},
        {"$ x", "punct:$ | word:x"},
        {"naïve_表", "word:naïve_表"},
        // Named arguments; a trailing sign leaves an operator of SQL's own characters.
        {"f(a:=1, b=>-2, c=-3, d@-4)", "word:f | punct:( | word:a | punct::= | number:1 | punct:, | word:b | "
                                       "operator:=> | operator:- | number:2 | punct:, | word:c | operator:= | "
                                       "operator:- | number:3 | punct:, | word:d | operator:@- | number:4 | punct:)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        // An EXPECT rather than an ASSERT, so one wrong case does not hide the results of those
        // after it.
        EXPECT_EQ(c.tokens, Tokens(c.text));
    }
}

// The name goes directly behind the closing bracket, ahead of whatever follows, such as WHERE, ON,
// a comma or UNION. Numbers follow the order in which the subqueries open, not the order in which
// they close: in FROM (SELECT * FROM (SELECT 1)) the outer one gets standin_subquery_1 and the
// inner one standin_subquery_2.
TEST(WarehouseSql, SubqueryInFromGetsAnAlias)
{
    // A rewrite needs a FROM that belongs to a SELECT. The word also occurs in substring(x from 1
    // for 2), extract(year from now()) and IS DISTINCT FROM, where an alias behind the next
    // bracket would break a valid expression. A bare word, AS with a column list and a quoted name
    // all count as an existing alias.
    const Case cases[] = {
        {"SELECT * FROM (SELECT 1) UNION ALL SELECT 2",
         "SELECT * FROM (SELECT 1) AS standin_subquery_1 UNION ALL SELECT 2", RULE_SUBQUERY_ALIAS},
        {"SELECT * FROM (SELECT 1) WHERE true", "SELECT * FROM (SELECT 1) AS standin_subquery_1 WHERE true",
         RULE_SUBQUERY_ALIAS},
        {"SELECT * FROM t JOIN (SELECT 1 AS a) ON true",
         "SELECT * FROM t JOIN (SELECT 1 AS a) AS standin_subquery_1 ON true", RULE_SUBQUERY_ALIAS},
        {"SELECT * FROM (VALUES (1)), (SELECT 2)",
         "SELECT * FROM (VALUES (1)) AS standin_subquery_1, (SELECT 2) AS standin_subquery_2", RULE_SUBQUERY_ALIAS},
        {"SELECT * FROM (SELECT * FROM (SELECT 1))",
         "SELECT * FROM (SELECT * FROM (SELECT 1) AS standin_subquery_2) AS standin_subquery_1", RULE_SUBQUERY_ALIAS},
        {"select * from (with w as (select 1) select * from w) order by 1",
         "select * from (with w as (select 1) select * from w) AS standin_subquery_1 order by 1", RULE_SUBQUERY_ALIAS},
        {"SELECT * FROM t, LATERAL (SELECT t.a)", "SELECT * FROM t, LATERAL (SELECT t.a) AS standin_subquery_1",
         RULE_SUBQUERY_ALIAS},
        // Already named, a bracketed join, FROM inside a function's brackets.
        {"SELECT * FROM (SELECT 1) s", nullptr, 0},
        {"SELECT * FROM (SELECT 1) AS s (a)", nullptr, 0},
        {"SELECT * FROM (SELECT 1) \"S\"", nullptr, 0},
        {"SELECT * FROM (t JOIN u ON true)", nullptr, 0},
        {"SELECT * FROM a, b, c, (t JOIN u ON true JOIN (SELECT 1) ON true)", nullptr, 0},
        {"SELECT substring(x from 1 for 2), extract(year from now()) FROM t", nullptr, 0},
        {"SELECT 1 FROM t WHERE x IN (SELECT y FROM u)", nullptr, 0},
        // FROM of a comparison, not of the SELECT.
        {"SELECT 1 IS DISTINCT FROM (SELECT 1) + 1", nullptr, 0},
    };
    for (const Case& c : cases)
        Check(c);
}

// The expression is put in brackets to keep its meaning in the new place. With a = 1, b standing
// for a + 1 and the item b * 2, the result (a + 1) * 2 is 4, while a + 1 * 2 would be 3. A name in
// ORDER BY stays, because PostgreSQL accepts output names there itself.
TEST(WarehouseSql, SelectAliasIsReplacedByItsExpression)
{
    // Replacements build on each other: with 1 AS a and a + 1 AS b, the item B + 1 becomes ((1) +
    // 1) + 1, which is 3. Unquoted names match whatever their case, but "B" and b are different
    // names. A real column of the same name takes precedence, so one FROM item with unknown
    // columns, such as t, is enough to stop the replacement: the name might be a column of it.
    const Case cases[] = {
        {"SELECT a + 1 AS b, b * 2 AS c FROM (SELECT 1 AS a) s",
         "SELECT a + 1 AS b, (a + 1) * 2 AS c FROM (SELECT 1 AS a) s", RULE_SELECT_ALIAS},
        {"SELECT a AS b FROM (SELECT 1 AS a) s WHERE b > 0 ORDER BY b",
         "SELECT a AS b FROM (SELECT 1 AS a) s WHERE (a) > 0 ORDER BY b", RULE_SELECT_ALIAS},
        {"SELECT 1 AS a, a + 1 AS b, B + 1 AS c FROM (SELECT 2 AS z) s",
         "SELECT 1 AS a, (1) + 1 AS b, ((1) + 1) + 1 AS c FROM (SELECT 2 AS z) s", RULE_SELECT_ALIAS},
        {"SELECT nspname AS n FROM pg_catalog.pg_namespace WHERE n LIKE $1",
         "SELECT nspname AS n FROM pg_catalog.pg_namespace WHERE (nspname) LIKE $1", RULE_SELECT_ALIAS},
        {"SELECT CASE WHEN x THEN y END AS k FROM (pg_proc_info p JOIN pg_namespace n ON true) "
         "LEFT JOIN (SELECT 1 AS pos) AS s ON pos >= 0 WHERE (k LIKE $1 AND (k IS NOT NULL))",
         "SELECT CASE WHEN x THEN y END AS k FROM (pg_proc_info p JOIN pg_namespace n ON true) "
         "LEFT JOIN (SELECT 1 AS pos) AS s ON pos >= 0 WHERE ((CASE WHEN x THEN y END) LIKE $1 AND ((CASE WHEN x "
         "THEN y END) IS NOT NULL))",
         RULE_SELECT_ALIAS},
        {"SELECT c AS d, d || 'x' AS e FROM f() x(c text)", "SELECT c AS d, (c) || 'x' AS e FROM f() x(c text)",
         RULE_SELECT_ALIAS},
        {"SELECT 1 AS \"B\", \"B\" + 1 AS c, b AS d FROM (SELECT 2 AS z) s",
         "SELECT 1 AS \"B\", (1) + 1 AS c, b AS d FROM (SELECT 2 AS z) s", RULE_SELECT_ALIAS},
        {"SELECT 1 AS days, make_interval(days := days), 2 AS a, a b FROM (SELECT 1 AS x) s",
         "SELECT 1 AS days, make_interval(days := (1)), 2 AS a, (2) b FROM (SELECT 1 AS x) s", RULE_SELECT_ALIAS},
        // A subquery sees the columns around it, a FROM item but a LATERAL one not those beside it.
        {"SELECT (SELECT nspname AS n FROM pg_namespace WHERE n = 'public') FROM (SELECT 1 AS z) s",
         "SELECT (SELECT nspname AS n FROM pg_namespace WHERE (nspname) = 'public') FROM (SELECT 1 AS z) s",
         RULE_SELECT_ALIAS},
        {"SELECT * FROM (SELECT 1 AS n) t, (SELECT nspname AS n FROM pg_namespace WHERE n = 'public') s",
         "SELECT * FROM (SELECT 1 AS n) t, (SELECT nspname AS n FROM pg_namespace WHERE (nspname) = 'public') s",
         RULE_SELECT_ALIAS},
        // A column of a FROM item of that name is what the name means.
        {"SELECT a + 1 AS a, a * 2 AS c FROM (SELECT 1 AS a) s WHERE a > 0", nullptr, 0},
        {"SELECT proname AS prokind FROM pg_proc_info WHERE prokind = 'f'", nullptr, 0},
        {"SELECT t.a AS b FROM (SELECT 1 AS a) t WHERE xmin > 0 AND b > 0",
         "SELECT t.a AS b FROM (SELECT 1 AS a) t WHERE xmin > 0 AND (t.a) > 0", RULE_SELECT_ALIAS},
        // FROM items whose columns are not known here: nothing is replaced.
        {"SELECT x AS b FROM t WHERE b > 0", nullptr, 0},
        {"SELECT * FROM (SELECT 1 AS a, * FROM t) s", nullptr, 0},
        {"SELECT a AS b, b FROM (SELECT 1 AS a) s, other.pg_namespace", nullptr, 0},
        {"SELECT a AS b FROM (SELECT a + 1 FROM t) s WHERE b > 0", nullptr, 0},
        {"SELECT a AS b FROM f() AS x WHERE b > 0", nullptr, 0},
        // Qualified names, functions, types, strings, subqueries and a name given twice.
        {"SELECT 1 AS b, s.b, b(1), 2::b, CAST(3 AS b), 'b' FROM (SELECT 1 AS a) s", nullptr, 0},
        {"SELECT 1 AS b FROM (SELECT 2 AS z) s WHERE EXISTS (SELECT b FROM (SELECT 3 AS y) u)", nullptr, 0},
        {"SELECT 1 AS b, 2 AS b, b AS c FROM (SELECT 2 AS z) s WHERE b > 0", nullptr, 0},
        {"SELECT 1 AS b FROM (SELECT 2 AS z) s", nullptr, 0},
        {"SELECT 0 AS id, id + 1 FROM pg_namespace n(id) WHERE id = 11", nullptr, 0},
        {"WITH pg_namespace AS (SELECT 1 AS k) SELECT 2 AS k, k + 1 FROM pg_namespace", nullptr, 0},
        // A column of an enclosing SELECT, or of one whose columns are not known, is what the name means.
        {"SELECT (SELECT nspname AS relname FROM pg_namespace WHERE relname = 'public' LIMIT 1) FROM pg_class "
         "WHERE relname = 'pg_class'",
         nullptr, 0},
        {"SELECT (SELECT nspname AS x FROM pg_namespace WHERE x = 'public') FROM (SELECT 'a' AS x) s", nullptr, 0},
        {"SELECT * FROM (SELECT 'public' AS n) t, LATERAL (SELECT nspname AS n FROM pg_namespace WHERE n = 'public') s",
         nullptr, 0},
        {"SELECT 1 FROM (SELECT 1 AS z) s WHERE EXISTS (SELECT 1 FROM t WHERE EXISTS (SELECT nspname AS n FROM "
         "pg_namespace WHERE n = 'x'))",
         nullptr, 0},
        {"UPDATE t SET a = (SELECT nspname AS n FROM pg_namespace WHERE n = 'x')", nullptr, 0},
        {"INSERT INTO t SELECT 1 FROM (SELECT 1 AS z) s ON CONFLICT (a) DO UPDATE SET b = (SELECT nspname AS n FROM "
         "pg_namespace WHERE n = 'x')",
         nullptr, 0},
        {"SELECT 1 AS a, ((SELECT 0) UNION SELECT a FROM (SELECT 5 AS a) u ORDER BY 1 DESC LIMIT 1) FROM (SELECT 2 "
         "AS z) s",
         nullptr, 0},
        // Where the name is no column: a named argument, a label, keywords, a collation, a window, a type.
        {"SELECT x AS days, make_interval(days := 1), make_interval(days=>-1) FROM (SELECT 1 AS x) s", nullptr, 0},
        {"SELECT 1 AS a, 2 a FROM (SELECT 1 AS z) s", nullptr, 0},
        {"SELECT 1 AS year, extract(year FROM now()) FROM (SELECT 1 AS z) s", nullptr, 0},
        {"SELECT 'x' AS varying, 'y'::character varying, 1 AS zone, now() AT TIME ZONE 'UTC' FROM (SELECT 1 AS z) s",
         nullptr, 0},
        {"SELECT 1 AS interval, interval '1 day' FROM (SELECT 1 AS z) s", nullptr, 0},
        {"SELECT 1 AS \"C\", 'a' COLLATE \"C\" FROM (SELECT 1 AS z) s", nullptr, 0},
        {"SELECT 'x' AS both, trim(both 'x' FROM 'xax') FROM (SELECT 1 AS z) s", nullptr, 0},
        {"SELECT 1 AS w, rank() OVER w FROM (SELECT 1 AS z) s WINDOW w AS ()", nullptr, 0},
    };
    for (const Case& c : cases)
        Check(c);
}

// PostgreSQL refuses a set-returning function inside CASE but accepts a CASE inside its argument.
// Take the first case with n = 2: where c is null, both forms give generate_series(1, 2)-1, that
// is 0 and 1; otherwise both give generate_series(1, 3)-1, that is 0, 1 and 2.
TEST(WarehouseSql, SetReturningFunctionLeavesTheCase)
{
    // The branches must match in everything but the arguments of one call, since the surroundings
    // are written once. An argument equal in both stays as it is: (0, 2, s) and (0, 3, s) get a
    // CASE for the second alone. ELSE is required because a CASE without one gives a NULL for an
    // unmatched row, whereas generate_series with a null bound gives no row at all.
    const Case cases[] = {
        {"SELECT CASE WHEN (c IS NULL) THEN generate_series(1, n)-1 ELSE generate_series(1, n+1)-1 END AS pos FROM t",
         "SELECT generate_series(1, CASE WHEN (c IS NULL) THEN n ELSE n+1 END)-1 AS pos FROM t",
         RULE_SET_RETURNING_CASE},
        {"SELECT CASE k WHEN 1 THEN unnest(a) WHEN 2 THEN unnest(b) ELSE unnest(c) END FROM t",
         "SELECT unnest(CASE k WHEN 1 THEN a WHEN 2 THEN b ELSE c END) FROM t", RULE_SET_RETURNING_CASE},
        {"select x, (case when a then 1 + GENERATE_SERIES(0, 2, s) else 1 + generate_series(0, 3, s) end) from t",
         "select x, (1 + GENERATE_SERIES(0, CASE WHEN a THEN 2 ELSE 3 END, s)) from t", RULE_SET_RETURNING_CASE},
        // No ELSE, different surroundings, one branch without, no set-returning function, two calls.
        {"SELECT CASE WHEN c THEN generate_series(1, 2) END FROM t", nullptr, 0},
        {"SELECT CASE WHEN c THEN generate_series(1, 2) ELSE generate_series(1, 3) + 1 END FROM t", nullptr, 0},
        {"SELECT CASE WHEN c THEN generate_series(1, 2) ELSE 0 END FROM t", nullptr, 0},
        {"SELECT CASE WHEN c THEN abs(x) ELSE abs(y) END FROM t", nullptr, 0},
        {"SELECT CASE WHEN c THEN unnest(a) + unnest(b) ELSE unnest(a) + unnest(c) END FROM t", nullptr, 0},
        {"SELECT CASE WHEN c THEN generate_series(1, 2) ELSE generate_series(1, 2, 3) END FROM t", nullptr, 0},
        // A function of that name in another schema is the user's own.
        {"SELECT CASE WHEN c THEN pg_catalog.unnest(a) ELSE pg_catalog.unnest(b) END FROM t",
         "SELECT pg_catalog.unnest(CASE WHEN c THEN a ELSE b END) FROM t", RULE_SET_RETURNING_CASE},
        {"SELECT CASE WHEN c THEN s.unnest(a) ELSE s.unnest(b) END FROM t", nullptr, 0},
    };
    for (const Case& c : cases)
        Check(c);
}

// In the first case the inner condition becomes false='t', where 't' is read as the boolean true,
// so the subquery returns nothing. The outer false in (...) over an empty set is then false as
// well, and no row is selected.
TEST(WarehouseSql, RelhasoidsReadsAsFalse)
{
    // The name is looked up from the inside out. An inner FROM pg_namespace, known to lack the
    // column, lets the search go on to an enclosing pg_class, but an inner "t c" captures
    // c.relhasoids even if the outer c is pg_class. A WITH query named pg_class hides the catalog
    // table for the bare name, yet not for pg_catalog.pg_class, so in the last case p.relhasoids
    // alone changes.
    const Case cases[] = {
        {"select c.relname from pg_catalog.pg_class c where c.relhasoids in (select b.relhasoids from "
         "pg_catalog.pg_class b where b.relhasoids='t')",
         "select c.relname from pg_catalog.pg_class c where false in (select false from pg_catalog.pg_class b where "
         "false='t')",
         RULE_RELHASOIDS},
        {"SELECT relhasoids FROM pg_class", "SELECT false FROM pg_class", RULE_RELHASOIDS},
        {"SELECT c.relhasoids, (SELECT c.relhasoids) FROM pg_catalog.pg_class c JOIN pg_namespace n ON "
         "c.relhasoids",
         "SELECT false, (SELECT false) FROM pg_catalog.pg_class c JOIN pg_namespace n ON false", RULE_RELHASOIDS},
        {"SELECT pg_catalog.pg_class.relhasoids FROM pg_catalog.pg_class", "SELECT false FROM pg_catalog.pg_class",
         RULE_RELHASOIDS},
        {"SELECT relhasoids FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE NOT relhasoids",
         "SELECT false FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE NOT false", RULE_RELHASOIDS},
        {"SELECT (SELECT relhasoids FROM pg_namespace LIMIT 1) FROM pg_class",
         "SELECT (SELECT false FROM pg_namespace LIMIT 1) FROM pg_class", RULE_RELHASOIDS},
        {"SELECT relhasoids FROM t", nullptr, 0},
        {"SELECT 'relhasoids' FROM pg_class", nullptr, 0},
        // The user's own column of that name, a name being defined, a named argument, another pg_class.
        {"SELECT t.relhasoids FROM (SELECT 'mine' AS relhasoids) t JOIN pg_class c ON c.relname = 'pg_class'", nullptr,
         0},
        {"SELECT relhasoids FROM (SELECT 'mine' AS relhasoids) t, pg_class", nullptr, 0},
        {"SELECT t.relhasoids FROM pg_class c, (VALUES (7)) AS t(relhasoids)", nullptr, 0},
        {"SELECT relhasoids FROM pg_class, t", nullptr, 0},
        // pg_class read twice: the warehouse finds the name ambiguous.
        {"SELECT relhasoids FROM pg_class a, pg_catalog.pg_class b", nullptr, 0},
        {"SELECT relname FROM pg_class a JOIN pg_class b USING (relname) WHERE relhasoids", nullptr, 0},
        {"SELECT relhasoids FROM pg_class c(relhasoids)", nullptr, 0},
        {"SELECT (SELECT c.relhasoids FROM t c) FROM pg_class c", nullptr, 0},
        {"SELECT relname AS relhasoids FROM pg_class ORDER BY relhasoids", nullptr, 0},
        {"SELECT 2 relhasoids FROM pg_class ORDER BY relhasoids", nullptr, 0},
        {"SELECT f(relhasoids := 1), g(relhasoids => 2), relhasoids.relname FROM pg_class relhasoids", nullptr, 0},
        {"SELECT s.pg_class.relhasoids, relhasoids FROM s.pg_class", nullptr, 0},
        {"UPDATE pg_class SET relhasoids = relhasoids", nullptr, 0},
        {"WITH pg_class AS (SELECT true AS relhasoids) SELECT relhasoids FROM pg_class", nullptr, 0},
        {"WITH RECURSIVE x AS (SELECT 1), pg_class (relhasoids) AS MATERIALIZED (SELECT 'mine') SELECT c.relhasoids "
         "FROM pg_class c, pg_catalog.pg_class p WHERE p.relhasoids",
         "WITH RECURSIVE x AS (SELECT 1), pg_class (relhasoids) AS MATERIALIZED (SELECT 'mine') SELECT c.relhasoids "
         "FROM pg_class c, pg_catalog.pg_class p WHERE false",
         RULE_RELHASOIDS},
    };
    for (const Case& c : cases)
        Check(c);
}

// Checks that the edits of several rules land in one output text without disturbing each other,
// and that the returned value carries the bit of each rule that took part.
TEST(WarehouseSql, RulesWorkTogether)
{
    // In the second case both halves of the UNION use type_name, but each is judged by its own
    // FROM. The first reads a subquery containing * from t, whose columns are unknown, so its
    // type_name stays. The second reads lb, whose single column c is known from q(c text), so the
    // name becomes (c). The first case lacks the subquery bit because its subqueries already have
    // names.
    const Case cases[] = {
        // The shape of the procedure-columns text: a set-returning CASE in a joined subquery, an
        // alias in WHERE, all under a named subquery.
        {"SELECT * FROM (SELECT CASE WHEN a IS NULL THEN proargnames[pos+1] ELSE proargnames[pos] END AS "
         "COLUMN_NAME FROM (pg_catalog.pg_proc_info p LEFT JOIN pg_namespace n ON n.oid = p.pronamespace) LEFT JOIN "
         "(SELECT CASE WHEN (proallargtypes IS NULL) THEN generate_series(1, array_upper(proargnames, 1))-1 ELSE "
         "generate_series(1, array_upper(proargnames, 1)+1)-1 END AS pos FROM pg_catalog.pg_proc_info p ) AS s ON "
         "pos >= 0 WHERE n.nspname LIKE $1 AND COLUMN_NAME LIKE $2 ) AS INPUT_PARAM_TABLE",
         "SELECT * FROM (SELECT CASE WHEN a IS NULL THEN proargnames[pos+1] ELSE proargnames[pos] END AS "
         "COLUMN_NAME FROM (pg_catalog.pg_proc_info p LEFT JOIN pg_namespace n ON n.oid = p.pronamespace) LEFT JOIN "
         "(SELECT generate_series(1, CASE WHEN (proallargtypes IS NULL) THEN array_upper(proargnames, 1) ELSE "
         "array_upper(proargnames, 1)+1 END)-1 AS pos FROM pg_catalog.pg_proc_info p ) AS s ON pos >= 0 WHERE "
         "n.nspname LIKE $1 AND (CASE WHEN a IS NULL THEN proargnames[pos+1] ELSE proargnames[pos] END) LIKE $2 ) AS "
         "INPUT_PARAM_TABLE",
         RULE_SET_RETURNING_CASE | RULE_SELECT_ALIAS},
        // The shape of the columns text: an unnamed subquery, and a later item naming an alias.
        {"SELECT * FROM ( SELECT x AS TYPE_NAME, CASE type_name WHEN 'a' THEN 1 END AS K FROM ( SELECT 1 AS x, * "
         "FROM t ) S ) UNION ALL SELECT c AS TYPE_NAME, CASE type_name WHEN 'a' THEN 1 END AS K FROM (SELECT "
         "q.c FROM f() q(c text)) lb",
         "SELECT * FROM ( SELECT x AS TYPE_NAME, CASE type_name WHEN 'a' THEN 1 END AS K FROM ( SELECT 1 AS x, * "
         "FROM t ) S ) AS standin_subquery_1 UNION ALL SELECT c AS TYPE_NAME, CASE (c) WHEN 'a' THEN 1 END AS K "
         "FROM (SELECT q.c FROM f() q(c text)) lb",
         RULE_SELECT_ALIAS | RULE_SUBQUERY_ALIAS},
    };
    for (const Case& c : cases)
        Check(c);
}

// Text that looks like an unnamed subquery must not count when it sits in a string, a quoted name,
// a dollar-quoted body or a comment.
TEST(WarehouseSql, EverythingElsePassesAsItCame)
{
    // A fault anywhere holds back the whole statement, not just the part around it: FROM (SELECT
    // 1) UNION SELECT 'open contains a subquery that would get a name on its own, but the open
    // string at the end leaves all of it unchanged.
    const Case cases[] = {
        {"", nullptr, 0},
        {"SELECT 1", nullptr, 0},
        {"SET readonly = true", nullptr, 0},
        {"INSERT INTO t VALUES (1), (2)", nullptr, 0},
        {"SELECT $$ FROM (SELECT 1) $$ FROM t", nullptr, 0},
        {"SELECT \"FROM (SELECT 1)\" FROM t", nullptr, 0},
        {"-- FROM (SELECT 1)\nSELECT 1", nullptr, 0},
        {"SELECT /* FROM (SELECT 1) */ 1", nullptr, 0},
        {"SELECT E'it\\'s FROM (SELECT 1)' FROM t", nullptr, 0},
        {"CREATE FUNCTION f() RETURNS int AS $body$ SELECT * FROM (SELECT 1) $body$ LANGUAGE sql", nullptr, 0},
        {"SELECT * FROM (SELECT 1) s JOIN (SELECT 2) u ON true", nullptr, 0},
        // Unbalanced or unterminated: left for the server to refuse.
        {"SELECT * FROM (SELECT 1", nullptr, 0},
        {"SELECT * FROM (SELECT 1))", nullptr, 0},
        {"SELECT * FROM (SELECT 1] x", nullptr, 0},
        {"SELECT * FROM (SELECT 1) UNION SELECT 'open", nullptr, 0},
        {"SELECT * FROM (SELECT 1) UNION SELECT 1 /* open", nullptr, 0},
    };
    for (const Case& c : cases)
        Check(c);
}

TEST(WarehouseSql, AliasesThatDoubleTheTextPassAsTheyCame)
{
    // Each alias names the one before twice: replaced, the text would double with every item.
    std::string statement = "SELECT 1 AS a0";
    // Fully expanded, a1 holds two copies of the 1 behind a0, a2 holds four, and a40 holds 2 to
    // the power of 40, over a million million. The loop itself adds just a few characters for each
    // item.
    for (int i = 1; i <= 40; ++i)
        statement += ", a" + std::to_string(i - 1) + " + a" + std::to_string(i - 1) + " AS a" + std::to_string(i);
    // The FROM item needs known columns, none of them named like an alias. With a plain table here
    // nothing would be replaced anyway, and the test would pass without reaching the growth of the
    // text.
    statement += " FROM (SELECT 1 AS z) s";
    std::string out = "untouched";
    // The rewrite is given up as a whole: even a1, whose expansion would be short, is not
    // replaced, so the result is 0 with the output string left alone.
    EXPECT_EQ(0u, RewriteWarehouseSql(statement.data(), statement.size(), out));
    EXPECT_EQ("untouched", out);
}

TEST(WarehouseSql, DeeplyBracketedTextsPassAsTheyCame)
{
    // Each would be rewritten at a shallow depth; this deep (read recursively, a text of 100000
    // levels would overflow the stack), the levels are not read at all.
    const size_t n = 1001;
    const std::string open(n, '('), close(n, ')');
    // The brackets stand in different places, around a select item, a FROM subquery, a join and a
    // WHERE condition, so that the depth limit is tested for each of these and not for expressions
    // alone.
    const std::string statements[] = {
        "SELECT 1 AS a, " + open + "a" + close + " FROM (SELECT 1 AS z) s",
        "SELECT * FROM " + open + "SELECT 1" + close,
        "SELECT * FROM " + open + "t JOIN (SELECT 1) ON true" + close,
        "SELECT c.relhasoids FROM pg_class c WHERE " + open + "c.relhasoids" + close,
    };
    for (const std::string& statement : statements)
    {
        // Cut to 40 characters, enough to tell the statements apart without printing a thousand
        // brackets with each failure.
        SCOPED_TRACE(statement.substr(0, 40));
        std::string out = "untouched";
        EXPECT_EQ(0u, RewriteWarehouseSql(statement.data(), statement.size(), out));
        EXPECT_EQ("untouched", out);
    }
    // Up to 1000 levels are read.
    const std::string deepest =
        "SELECT 1 AS a, " + std::string(999, '(') + "a" + std::string(999, ')') + " FROM (SELECT 1 AS z) s";
    std::string out;
    // The counterpart to the first statement above: the same form with 999 brackets must still be
    // rewritten, so a limit set much too low fails here. The returned rule is compared, not the
    // long output text.
    EXPECT_EQ(RULE_SELECT_ALIAS, RewriteWarehouseSql(deepest.data(), deepest.size(), out));
}

TEST(WarehouseSql, AnyCutOfAStatementIsHandledWithoutHarm)
{
    // Every prefix, and the statement without each of its quotes, brackets and comment marks: whatever
    // is left (unbalanced, unterminated, half a keyword) is read without fault.
    const std::string statement =
        "SELECT * FROM (SELECT CASE WHEN a IS NULL THEN generate_series(1, n) ELSE generate_series(1, n+1) END AS "
        "k, k + 1 AS j FROM (SELECT 1 AS a, 2 AS n) s WHERE k > 0 AND 'x''(' <> $$)$$ /* ( */ -- )\n) UNION ALL "
        "SELECT b.relhasoids::int, 0 FROM pg_catalog.pg_class b, (VALUES (E'\\'')) WHERE \"q\"\"(\" IS NULL";
    // Shared by all the calls below and not reset between them, as its content is never compared.
    // What the loop tests is that each call returns, so a crash, an exception or a sanitizer
    // report is what makes it fail.
    std::string out;
    // The uncut statement has to trigger all four rules, otherwise the cuts would not exercise the
    // code of each. This is an ASSERT because the loop proves little if the condition does not
    // hold.
    ASSERT_EQ(RULE_RELHASOIDS | RULE_SET_RETURNING_CASE | RULE_SELECT_ALIAS | RULE_SUBQUERY_ALIAS,
              RewriteWarehouseSql(statement.data(), statement.size(), out));
    // Runs from the empty text at n = 0 up to and including the complete statement.
    for (size_t n = 0; n <= statement.size(); ++n)
    {
        // A copy of its own, so that reading well past the end leaves this string's buffer instead
        // of landing in the rest of the statement, where it would go unnoticed.
        std::string cut = statement.substr(0, n);
        RewriteWarehouseSql(cut.data(), cut.size(), out);
        // The bound check must come first. At n equal to the size, statement[n] is the terminating
        // zero, which strchr also finds in its list, and substr(n + 1) would then throw
        // std::out_of_range.
        if (n < statement.size() && std::strchr("()[]'\"$/*-\n", statement[n]) != nullptr)
        {
            // Drops one character and keeps the rest, which yields faults a prefix cannot have.
            // Without the first $ of $$)$$, for example, the bracket is no longer quoted and the
            // remaining $$ opens a text that never ends. For the last character, n + 1 equals the
            // size, and substr returns an empty string.
            cut = statement.substr(0, n) + statement.substr(n + 1);
            RewriteWarehouseSql(cut.data(), cut.size(), out);
        }
    }
}
