// The warehouse's SQL forms through the stand-in, as a simple query and as a prepared statement:
// PostgreSQL answers the rows the warehouse would, and a text no rule changes meets PostgreSQL's
// own refusal.

#include "StandinTestSupport.h"
#include "WarehouseSql.h"

#include <gtest/gtest.h>

using namespace StandinTest;
using Kadro::Standin::WarehouseSqlKnownRelations;

namespace
{
    /// The rows of a result, cells joined by "|" (NULL for null), rows by ";"; or "error <SQLSTATE>".
    std::string RowsOf(pg_result* in_res)
    {
        if (PQresultStatus(in_res) != RESULT_ROWS)
        {
            const char* state = PQresultErrorField(in_res, 'C');
            return std::string("error ") + (state ? state : "?");
        }
        std::string rows;
        for (int r = 0; r < PQntuples(in_res); ++r)
        {
            if (r > 0)
                rows += ";";
            for (int c = 0; c < PQnfields(in_res); ++c)
                rows += (c > 0 ? "|" : "") + std::string(PQgetisnull(in_res, r, c) ? "NULL" : PQgetvalue(in_res, r, c));
        }
        return rows;
    }

    /// The statement prepared (Parse) and run with one text parameter, or none.
    std::string RowsPrepared(pg_conn* in_conn, const std::string& in_name, const char* in_sql, const char* in_param)
    {
        ResultPtr prepared(PQprepare(in_conn, in_name.c_str(), in_sql, 0, nullptr));
        if (PQresultStatus(prepared.get()) != RESULT_COMMAND_DONE)
            return RowsOf(prepared.get());
        const char* values[] = {in_param};
        if (PQsendQueryPrepared(in_conn, in_name.c_str(), in_param ? 1 : 0, values, nullptr, nullptr, 0) != 1)
            return "send failed";
        ResultPtr res(PQgetResult(in_conn));
        const std::string rows = RowsOf(res.get());
        while (ResultPtr(PQgetResult(in_conn)))
        {
        }
        return rows;
    }
}

TEST(WarehouseSqlLive, RewrittenFormsAnswerAsSimpleAndPreparedStatements)
{
    ConnPtr conn = Connect(DriverKeywords(Server(), Server().StandinPort()));
    ASSERT_EQ(PQstatus(conn.get()), CONNECTION_OK) << PQerrorMessage(conn.get());
    const struct
    {
        const char* sql;
        const char* param; // the prepared form's $1; the simple form has the value written in
        const char* simple;
        const char* rows;
    } cases[] = {
        {"SELECT * FROM (SELECT 1 AS a) UNION ALL SELECT 2 ORDER BY 1", nullptr, nullptr, "1;2"},
        {"SELECT CASE WHEN p IS NULL THEN generate_series(1, 2) ELSE generate_series(1, 3) END AS n FROM (SELECT "
         "NULL::int AS p UNION ALL SELECT 1) s ORDER BY 1",
         nullptr, nullptr, "1;1;2;2;3"},
        {"SELECT nspname AS name, upper(name) AS big FROM pg_catalog.pg_namespace WHERE name LIKE $1", "pg_catalo_",
         "SELECT nspname AS name, upper(name) AS big FROM pg_catalog.pg_namespace WHERE name LIKE 'pg_catalo_'",
         "pg_catalog|PG_CATALOG"},
        {"SELECT count(*) FROM pg_catalog.pg_class c WHERE c.relhasoids IN (SELECT b.relhasoids FROM pg_class b "
         "WHERE b.relhasoids = 't')",
         nullptr, nullptr, "0"},
        // What PostgreSQL accepts means what it does there: a named argument, the user's own columns named
        // relhasoids, a column of an enclosing SELECT named like an alias.
        {"SELECT x AS days, make_interval(days := 1), make_interval(days=>-1) FROM (SELECT 1 AS x) s", nullptr, nullptr,
         "1|1 day|-1 days"},
        {"SELECT t.relhasoids, relhasoids FROM (SELECT 'mine' AS relhasoids) t JOIN pg_class c ON c.relname = "
         "'pg_class'",
         nullptr, nullptr, "mine|mine"},
        {"SELECT t.relhasoids FROM pg_class c, (VALUES (7)) AS t(relhasoids) WHERE c.relname = 'pg_class'", nullptr,
         nullptr, "7"},
        {"SELECT (SELECT nspname AS relname FROM pg_namespace WHERE relname = 'public' LIMIT 1) FROM pg_class WHERE "
         "relname = 'pg_class'",
         nullptr, nullptr, "NULL"},
        // pg_class read twice: an error (the warehouse's is the ambiguous name), never an answer.
        {"SELECT relhasoids FROM pg_class a, pg_class b LIMIT 1", nullptr, nullptr, "error 42703"},
        // No rule applies (no ELSE): PostgreSQL's own answer.
        {"SELECT CASE WHEN true THEN generate_series(1, 2) END", nullptr, nullptr, "error 0A000"},
        {"SELECT * FROM (SELECT 1", nullptr, nullptr, "error 42601"},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.sql);
        ResultPtr simple(PQexec(conn.get(), c.simple ? c.simple : c.sql));
        EXPECT_EQ(c.rows, RowsOf(simple.get()));
        EXPECT_EQ(c.rows, RowsPrepared(conn.get(), "w" + std::to_string(++n), c.sql, c.param));
    }
    // The session goes on.
    ResultPtr after(PQexec(conn.get(), "SELECT 1"));
    EXPECT_EQ("1", RowsOf(after.get()));
}

TEST(WarehouseSqlLive, KnownRelationsHaveTheColumnsTheServerGivesThem)
{
    ConnPtr conn = Connect(DriverKeywords(Server(), Server().StandinPort()));
    ASSERT_EQ(PQstatus(conn.get()), CONNECTION_OK) << PQerrorMessage(conn.get());
    for (const auto& relation : WarehouseSqlKnownRelations())
    {
        SCOPED_TRACE(relation.first);
        std::string expected;
        for (const std::string& column : relation.second)
            expected += (expected.empty() ? "" : ";") + column;
        ResultPtr res(PQexec(conn.get(), ("SELECT attname FROM pg_catalog.pg_attribute WHERE attrelid = "
                                          "'pg_catalog." +
                                          relation.first +
                                          "'::regclass AND attnum > 0 AND NOT attisdropped "
                                          "ORDER BY attname COLLATE \"C\"")
                                             .c_str()));
        EXPECT_EQ(expected, RowsOf(res.get()));
    }
}
