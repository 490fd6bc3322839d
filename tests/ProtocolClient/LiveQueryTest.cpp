// Queries against a real PostgreSQL server over a plain connection (a trust
// role), including cancel from another thread.

#include "PQClientInternal.h"
#include "PQTestPeer.h"
#include "ProtocolClient/PQClient.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace
{
    // The shared server's trust_user needs no authentication, so these tests
    // exercise the plain connection path alone.
    class LiveQuery : public ::testing::Test
    {
    protected:
        static KadroTest::PgServer& Server() { return KadroTest::PgServer::Shared(); }

        /// Keyword/value pairs on top of the server's address and the trust role.
        pg_conn* Connect(std::vector<std::pair<std::string, std::string>> in_extra = {})
        {
            std::vector<std::pair<std::string, std::string>> kv = {
                {"host", Server().Host()}, {"port", std::to_string(Server().Port())},
                {"user", "trust_user"},    {"dbname", Server().Database()},
                {"sslmode", "disable"},    {"options", "-c extra_float_digits=2"},
            };
            return PQTest::ConnectWithOptions(std::move(kv), in_extra, 1);
        }

        using ConnPtr = PQTest::ConnPtr;
        using ResultPtr = PQTest::ResultPtr;
    };
}

TEST_F(LiveQuery, ConnectsAndRunsASimpleQuery)
{
    ConnPtr conn(Connect());
    ASSERT_EQ(PQstatus(conn.get()), CONNECTION_OK) << PQerrorMessage(conn.get());
    EXPECT_STREQ(PQerrorMessage(conn.get()), "");
    EXPECT_EQ(PQsetClientEncoding(conn.get(), "UTF8"), 0);
    EXPECT_STREQ(PQparameterStatus(conn.get(), "client_encoding"), "UTF8");
    EXPECT_GE(PQserverVersion(conn.get()), 150000);
    EXPECT_STREQ(PQdb(conn.get()), Server().Database().c_str());
    EXPECT_STREQ(PQhost(conn.get()), Server().Host().c_str());
    EXPECT_EQ(PQtransactionStatus(conn.get()), TRANS_IDLE);

    ResultPtr res(PQexec(conn.get(), "SELECT 1 AS a, NULL::text AS b, 'x'::text AS c"));
    ASSERT_EQ(PQresultStatus(res.get()), RESULT_ROWS) << PQerrorMessage(conn.get());
    EXPECT_EQ(PQntuples(res.get()), 1);
    EXPECT_EQ(PQnfields(res.get()), 3);
    EXPECT_STREQ(PQfname(res.get(), 0), "a");
    EXPECT_EQ(PQftype(res.get(), 0), 23u);
    EXPECT_STREQ(PQgetvalue(res.get(), 0, 0), "1");
    EXPECT_EQ(PQgetisnull(res.get(), 0, 1), 1);
    EXPECT_STREQ(PQcmdTuples(res.get()), "1");
}

TEST_F(LiveQuery, PlainServerGivesStandardDescriptions)
{
    // PostgreSQL knows none of the warehouse's start-up parameters and sends the
    // standard row description.
    ConnPtr conn(Connect());
    ASSERT_EQ(PQstatus(conn.get()), CONNECTION_OK) << PQerrorMessage(conn.get());
    EXPECT_EQ(PQextendedProtocolVersion(conn.get()), nullptr);
    ResultPtr res(PQexec(conn.get(), "SELECT 1 AS a"));
    ASSERT_EQ(PQresultStatus(res.get()), RESULT_ROWS) << PQerrorMessage(conn.get());
    EXPECT_EQ(PQfschemaname(res.get(), 0), nullptr);
    EXPECT_EQ(PQfnullable(res.get(), 0), 1);

    ConnPtr ext(Connect({{"client_protocol_version", "1"}}));
    EXPECT_EQ(PQstatus(ext.get()), CONNECTION_BAD);
    EXPECT_NE(std::string(PQerrorMessage(ext.get())).find("client_protocol_version"), std::string::npos);
}

TEST_F(LiveQuery, ExtendedQueriesPreparedStatementsAndDescribe)
{
    ConnPtr conn(Connect());
    ASSERT_EQ(PQstatus(conn.get()), CONNECTION_OK) << PQerrorMessage(conn.get());

    const char* values[2] = {"41", nullptr};
    ASSERT_EQ(
        PQsendQueryParams(conn.get(), "SELECT $1::int + 1, $2::text IS NULL", 2, nullptr, values, nullptr, nullptr, 0),
        1);
    ResultPtr res(PQgetResult(conn.get()));
    ASSERT_EQ(PQresultStatus(res.get()), RESULT_ROWS) << PQerrorMessage(conn.get());
    EXPECT_STREQ(PQgetvalue(res.get(), 0, 0), "42");
    EXPECT_STREQ(PQgetvalue(res.get(), 0, 1), "t");
    EXPECT_EQ(PQgetResult(conn.get()), nullptr);

    ResultPtr prep(PQprepare(conn.get(), "s1", "SELECT $1::int * 2 AS doubled", 1, nullptr));
    ASSERT_EQ(PQresultStatus(prep.get()), RESULT_COMMAND_DONE) << PQerrorMessage(conn.get());
    ResultPtr desc(PQdescribePrepared(conn.get(), "s1"));
    ASSERT_EQ(PQresultStatus(desc.get()), RESULT_COMMAND_DONE) << PQerrorMessage(conn.get());
    EXPECT_EQ(PQnparams(desc.get()), 1);
    EXPECT_EQ(PQparamtype(desc.get(), 0), 23u);
    EXPECT_STREQ(PQfname(desc.get(), 0), "doubled");

    const char* v[1] = {"21"};
    ASSERT_EQ(PQsendQueryPrepared(conn.get(), "s1", 1, v, nullptr, nullptr, 0), 1);
    ResultPtr run(PQgetResult(conn.get()));
    EXPECT_STREQ(PQgetvalue(run.get(), 0, 0), "42");
    EXPECT_EQ(PQgetResult(conn.get()), nullptr);

    // binary parameter and binary result
    uint32_t be = htonl(7);
    const char* bv[1] = {(const char*)&be};
    int lengths[1] = {4};
    int formats[1] = {1};
    ASSERT_EQ(PQsendQueryParams(conn.get(), "SELECT $1::int4", 1, nullptr, bv, lengths, formats, 1), 1);
    ResultPtr bin(PQgetResult(conn.get()));
    ASSERT_EQ(PQresultStatus(bin.get()), RESULT_ROWS);
    EXPECT_EQ(PQfformat(bin.get(), 0), 1);
    EXPECT_EQ(PQgetCell(bin.get(), 0, 0).len, 4);
    EXPECT_EQ(memcmp(PQgetvalue(bin.get(), 0, 0), &be, 4), 0);
    EXPECT_EQ(PQgetResult(conn.get()), nullptr);

    EXPECT_EQ(PQclosePrepared(conn.get(), "s1"), 1);
    EXPECT_EQ(PQclosePrepared(conn.get(), "s1"), 1); // closing twice is no error on the server
    ResultPtr gone(PQexec(conn.get(), "EXECUTE s1(1)"));
    EXPECT_EQ(PQresultStatus(gone.get()), RESULT_FATAL);
    EXPECT_STREQ(PQsqlState(conn.get()), "26000");
}

// An error that answers a command's Bind (or the Parse before it) is told from one the statement's
// own execution raised, whatever its code: only the first leaves nothing of the statement run. A
// later command starts with none.
TEST_F(LiveQuery, ARefusedBindIsToldFromAnErrorOfTheExecution)
{
    ConnPtr conn(Connect());
    ASSERT_EQ(PQstatus(conn.get()), CONNECTION_OK) << PQerrorMessage(conn.get());
    ResultPtr prep(PQprepare(conn.get(), "raises",
                             "DO $$BEGIN RAISE EXCEPTION 'own work' USING ERRCODE = '26000'; END$$", 0, nullptr));
    ASSERT_EQ(PQresultStatus(prep.get()), RESULT_COMMAND_DONE) << PQerrorMessage(conn.get());
    struct Case
    {
        const char* statement; // a prepared statement's name, else null
        const char* text;      // a text sent with its values, else null
        const char* state;
        int unstarted;
    };
    const Case cases[] = {
        {"gone", nullptr, "26000", 1},           {"raises", nullptr, "26000", 0},
        {nullptr, "SELEC 1", "42601", 1},        {nullptr, "SELECT 1/g FROM generate_series(0, 0) g", "22012", 0},
        {nullptr, "SELECT $1::int", "22P02", 1},
    };
    const char* value[1] = {"x"};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.statement ? c.statement : c.text);
        const int params = (c.text != nullptr && strchr(c.text, '$') != nullptr) ? 1 : 0;
        ASSERT_EQ(1, c.statement ? PQsendQueryPrepared(conn.get(), c.statement, 0, nullptr, nullptr, nullptr, 0)
                                 : PQsendQueryParams(conn.get(), c.text, params, nullptr, params ? value : nullptr,
                                                     nullptr, nullptr, 0));
        int failed = 0;
        for (pg_result* res = PQgetResult(conn.get()); res != nullptr; res = PQgetResult(conn.get()))
        {
            failed += (PQresultStatus(res) == RESULT_FATAL) ? 1 : 0;
            PQclear(res);
        }
        EXPECT_EQ(1, failed);
        EXPECT_STREQ(c.state, PQsqlState(conn.get()));
        EXPECT_EQ(c.unstarted, PQrefusedUnstarted(conn.get()));
    }
    ResultPtr ran(PQexec(conn.get(), "SELECT 1"));
    EXPECT_EQ(PQresultStatus(ran.get()), RESULT_ROWS);
    EXPECT_EQ(0, PQrefusedUnstarted(conn.get()));
}

// Closes written ahead go out with the next command, never before it, and take no round trip
// of their own: an extended command carries them under its Sync, a simple query behind a Sync of
// theirs; either command's answer is as without them. Parse and Describe go in one round trip.
TEST_F(LiveQuery, ClosesWrittenAheadGoWithTheNextCommand)
{
    ConnPtr conn(Connect());
    ASSERT_EQ(PQstatus(conn.get()), CONNECTION_OK) << PQerrorMessage(conn.get());
    const auto prepared = [&]
    {
        ResultPtr res(PQexec(conn.get(), "SELECT string_agg(name, ',' ORDER BY name) FROM pg_prepared_statements"));
        EXPECT_EQ(PQresultStatus(res.get()), RESULT_ROWS) << PQerrorMessage(conn.get());
        return std::string(PQresultStatus(res.get()) == RESULT_ROWS ? PQgetvalue(res.get(), 0, 0) : "?");
    };
    for (const char* name : {"s1", "s2", "s3", "s4"})
    {
        ResultPtr prep(PQprepare(conn.get(), name, "SELECT 1", 0, nullptr));
        ASSERT_EQ(PQresultStatus(prep.get()), RESULT_COMMAND_DONE) << PQerrorMessage(conn.get());
    }

    // Beyond the 8 KB at which a message under construction is sent: still nothing goes.
    const std::string longName(200, 'x');
    const int before = conn->outCount;
    int bytes = 0;
    for (int i = 0; i < 100; ++i)
    {
        const std::string name = longName + std::to_string(i);
        ASSERT_EQ(PQputClose(conn.get(), 'S', name.c_str()), 1);
        // Type, length word, kind, the name and its zero byte.
        bytes += 1 + 4 + 1 + int(name.size()) + 1;
    }
    EXPECT_EQ(PQputClose(conn.get(), 'S', "s1"), 1);
    EXPECT_EQ(PQputClose(conn.get(), 'S', "s2"), 1);
    EXPECT_EQ(conn->outCount - before, bytes + 2 * 9) << "sent early";

    ASSERT_EQ(PQsendPrepareDescribe(conn.get(), "d1", "SELECT $1::int + 1 AS n, 'x'::text AS t", 0, nullptr), 1);
    ResultPtr description(PQgetResult(conn.get()));
    ASSERT_EQ(PQresultStatus(description.get()), RESULT_COMMAND_DONE) << PQerrorMessage(conn.get());
    EXPECT_EQ(PQnparams(description.get()), 1);
    EXPECT_EQ(PQparamtype(description.get(), 0), 23u);
    ASSERT_EQ(PQnfields(description.get()), 2);
    EXPECT_STREQ(PQfname(description.get(), 1), "t");
    EXPECT_EQ(PQgetResult(conn.get()), nullptr);
    EXPECT_EQ("d1,s3,s4", prepared());

    // A simple query: the answer is the query's, not the closes' ReadyForQuery.
    ASSERT_EQ(PQputClose(conn.get(), 'S', "s3"), 1);
    EXPECT_EQ("d1,s4", prepared());

    // A command the server refuses after the closes: they are done with all the same.
    ASSERT_EQ(PQputClose(conn.get(), 'S', "s4"), 1);
    ASSERT_EQ(PQsendPrepareDescribe(conn.get(), "d2", "SELEC 1", 0, nullptr), 1);
    ResultPtr refused(PQgetResult(conn.get()));
    EXPECT_EQ(PQresultStatus(refused.get()), RESULT_FATAL);
    EXPECT_STREQ(PQsqlState(conn.get()), "42601");
    EXPECT_EQ(PQgetResult(conn.get()), nullptr);
    EXPECT_EQ(conn->closesAhead, 0);
    EXPECT_EQ("d1", prepared());

    // Only between commands.
    ASSERT_EQ(PQsendQuery(conn.get(), "SELECT 1"), 1);
    EXPECT_EQ(PQputClose(conn.get(), 'S', "d1"), 0);
    ResultPtr busy(PQgetResult(conn.get()));
    EXPECT_EQ(PQresultStatus(busy.get()), RESULT_ROWS);
    EXPECT_EQ(PQgetResult(conn.get()), nullptr);
    EXPECT_EQ("d1", prepared());
}

// A BEGIN written ahead goes with the next command in its flight and takes no round trip of its
// own: the command's answer is as without it, the transaction is open from the BEGIN's own answer
// on (also while a streamed result's rows are still to come), and a command the server refuses is
// refused inside the transaction. A simple query gets a Sync between them.
TEST_F(LiveQuery, ABeginWrittenAheadGoesWithTheNextCommand)
{
    struct Case
    {
        const char* name;
        const char* text;
        bool simple;
        bool stream;
        ResultStatusType first;
        TransactionStatusType after;
    };
    const Case cases[] = {
        {"extended", "SELECT 41 + 1", false, false, RESULT_ROWS, TRANS_INTRANS},
        {"streamed", "SELECT 42 FROM generate_series(1, 3)", false, true, RESULT_SINGLE_ROW, TRANS_INTRANS},
        {"simple", "SELECT 42", true, false, RESULT_ROWS, TRANS_INTRANS},
        {"refused", "SELEC 42", false, false, RESULT_FATAL, TRANS_INERROR},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ConnPtr conn(Connect());
        ASSERT_EQ(PQstatus(conn.get()), CONNECTION_OK) << PQerrorMessage(conn.get());
        const int before = conn->outCount;
        ASSERT_EQ(1, PQputBegin(conn.get()));
        ASSERT_EQ(1, PQputBegin(conn.get()));
        // Parse, Bind and Execute, written once and not sent.
        EXPECT_EQ(14 + 13 + 10, conn->outCount - before);
        EXPECT_EQ(1, PQbeginAhead(conn.get()));
        EXPECT_EQ(TRANS_IDLE, PQreportedTransactionStatus(conn.get()));
        ASSERT_EQ(1, c.simple ? PQsendQuery(conn.get(), c.text)
                              : PQsendQueryParams(conn.get(), c.text, 0, nullptr, nullptr, nullptr, nullptr, 0));
        if (c.stream)
            ASSERT_EQ(1, PQsetSingleRowMode(conn.get()));
        ResultPtr first(PQgetResult(conn.get()));
        ASSERT_EQ(c.first, PQresultStatus(first.get())) << PQerrorMessage(conn.get());
        EXPECT_EQ(0, PQbeginAhead(conn.get()));
        if (RESULT_FATAL != c.first)
        {
            EXPECT_STREQ("42", PQgetvalue(first.get(), 0, 0));
            // The server said BEGIN before the rows; a stream's ReadyForQuery has not come yet.
            EXPECT_EQ(TRANS_INTRANS, PQreportedTransactionStatus(conn.get()));
        }
        else
        {
            EXPECT_STREQ("42601", PQsqlState(conn.get()));
        }
        for (ResultPtr next(PQgetResult(conn.get())); next; next.reset(PQgetResult(conn.get())))
        {
        }
        EXPECT_EQ(c.after, PQtransactionStatus(conn.get()));
        EXPECT_EQ(c.after, PQreportedTransactionStatus(conn.get()));
        ResultPtr rollback(PQexec(conn.get(), "ROLLBACK"));
        EXPECT_EQ(RESULT_COMMAND_DONE, PQresultStatus(rollback.get())) << PQerrorMessage(conn.get());
        EXPECT_EQ(TRANS_IDLE, PQreportedTransactionStatus(conn.get()));
    }
}

// A statement parsed under its name and run in the same send: its description first when asked
// for, then its rows; streamed one row at a time too. A refused Parse is the send's one result and
// leaves nothing under the name; a refused Bind comes after the Parse was taken, and the statement
// stands (a later Bind runs it).
TEST_F(LiveQuery, AStatementIsParsedAndRunInOneSend)
{
    ConnPtr conn(Connect());
    ASSERT_EQ(PQstatus(conn.get()), CONNECTION_OK) << PQerrorMessage(conn.get());
    const auto prepared = [&]
    {
        ResultPtr res(PQexec(conn.get(), "SELECT coalesce(string_agg(name, ',' ORDER BY name), '') FROM "
                                         "pg_prepared_statements"));
        EXPECT_EQ(PQresultStatus(res.get()), RESULT_ROWS) << PQerrorMessage(conn.get());
        return std::string(PQresultStatus(res.get()) == RESULT_ROWS ? PQgetvalue(res.get(), 0, 0) : "?");
    };
    const char* three[1] = {"3"};
    const Oid int4[1] = {23};
    ASSERT_EQ(1, PQsendPrepareExecute(conn.get(), "typed", "SELECT $1 + 1 AS n FROM generate_series(1, 2)", 1, int4, 0,
                                      three, nullptr, nullptr, 0));
    ResultPtr rows(PQgetResult(conn.get()));
    ASSERT_EQ(PQresultStatus(rows.get()), RESULT_ROWS) << PQerrorMessage(conn.get());
    EXPECT_EQ(2, PQntuples(rows.get()));
    EXPECT_STREQ("4", PQgetvalue(rows.get(), 1, 0));
    EXPECT_EQ(PQgetResult(conn.get()), nullptr);
    EXPECT_EQ(1, PQparseCompleted(conn.get()));

    // Described ahead: the type the server gave, then the rows, one by one.
    const char* word[1] = {"ab"};
    ASSERT_EQ(1, PQsendPrepareExecute(conn.get(), "described", "SELECT upper($1) AS u, 2 AS two", 1, nullptr, 1, word,
                                      nullptr, nullptr, 0));
    ASSERT_EQ(1, PQsetSingleRowMode(conn.get()));
    ResultPtr description(PQgetResult(conn.get()));
    ASSERT_EQ(PQresultStatus(description.get()), RESULT_COMMAND_DONE) << PQerrorMessage(conn.get());
    EXPECT_EQ(1, PQnparams(description.get()));
    EXPECT_EQ(25u, PQparamtype(description.get(), 0));
    ASSERT_EQ(2, PQnfields(description.get()));
    EXPECT_STREQ("two", PQfname(description.get(), 1));
    EXPECT_EQ(0, PQntuples(description.get()));
    ResultPtr row(PQgetResult(conn.get()));
    ASSERT_EQ(PQresultStatus(row.get()), RESULT_SINGLE_ROW) << PQerrorMessage(conn.get());
    EXPECT_STREQ("AB", PQgetvalue(row.get(), 0, 0));
    ResultPtr end(PQgetResult(conn.get()));
    EXPECT_EQ(PQresultStatus(end.get()), RESULT_ROWS);
    EXPECT_EQ(PQgetResult(conn.get()), nullptr);
    EXPECT_EQ("described,typed", prepared());

    // Refused at its Parse, described or not: one error, nothing under the name.
    for (const int describe : {0, 1})
    {
        SCOPED_TRACE(describe);
        ASSERT_EQ(1, PQsendPrepareExecute(conn.get(), "refused", "SELECT $1::int = now()", 1, nullptr, describe, three,
                                          nullptr, nullptr, 0));
        int failed = 0;
        int results = 0;
        for (pg_result* res = PQgetResult(conn.get()); res != nullptr; res = PQgetResult(conn.get()))
        {
            failed += (PQresultStatus(res) == RESULT_FATAL) ? 1 : 0;
            ++results;
            PQclear(res);
        }
        EXPECT_EQ(1, failed);
        EXPECT_EQ(1, results);
        EXPECT_STREQ("42883", PQsqlState(conn.get()));
        EXPECT_EQ(0, PQparseCompleted(conn.get()));
        EXPECT_EQ(1, PQrefusedUnstarted(conn.get()));
        EXPECT_EQ("described,typed", prepared());
    }

    // Refused at its Bind: the Parse was taken, and the statement runs with a value it reads.
    const char* notNumber[1] = {"x"};
    ASSERT_EQ(1, PQsendPrepareExecute(conn.get(), "bound", "SELECT $1::int * 2", 1, nullptr, 1, notNumber, nullptr,
                                      nullptr, 0));
    ResultPtr boundDescription(PQgetResult(conn.get()));
    EXPECT_EQ(PQresultStatus(boundDescription.get()), RESULT_COMMAND_DONE) << PQerrorMessage(conn.get());
    ResultPtr refused(PQgetResult(conn.get()));
    EXPECT_EQ(PQresultStatus(refused.get()), RESULT_FATAL);
    EXPECT_STREQ("22P02", PQsqlState(conn.get()));
    EXPECT_EQ(PQgetResult(conn.get()), nullptr);
    EXPECT_EQ(1, PQparseCompleted(conn.get()));
    EXPECT_EQ(1, PQrefusedUnstarted(conn.get()));
    ASSERT_EQ(1, PQsendQueryPrepared(conn.get(), "bound", 1, three, nullptr, nullptr, 0));
    ResultPtr doubled(PQgetResult(conn.get()));
    ASSERT_EQ(PQresultStatus(doubled.get()), RESULT_ROWS) << PQerrorMessage(conn.get());
    EXPECT_STREQ("6", PQgetvalue(doubled.get(), 0, 0));
    EXPECT_EQ(PQgetResult(conn.get()), nullptr);
    EXPECT_EQ(0, PQparseCompleted(conn.get()));
}

TEST_F(LiveQuery, TheTextIsDescribedAsTheServerReadsItAheadOfItsTypedParse)
{
    ConnPtr conn(Connect());
    ASSERT_EQ(PQstatus(conn.get()), CONNECTION_OK) << PQerrorMessage(conn.get());
    ResultPtr made(PQexec(conn.get(), "CREATE TEMP TABLE priced (v money, n int)"));
    ASSERT_EQ(PQresultStatus(made.get()), RESULT_COMMAND_DONE) << PQerrorMessage(conn.get());
    const auto types = [](pg_result* in_res)
    {
        std::string listed;
        for (int i = 0; i < PQnparams(in_res); ++i)
        {
            listed += (i > 0 ? "," : "") + std::to_string(PQparamtype(in_res, i));
        }
        return listed;
    };
    const auto statuses = [&](std::vector<std::string>& out_types)
    {
        std::string seen;
        for (pg_result* res = PQgetResult(conn.get()); res != nullptr; res = PQgetResult(conn.get()))
        {
            ResultStatusType const status = PQresultStatus(res);
            seen += "[" + std::string(status == RESULT_FATAL ? PQsqlState(conn.get()) : PQcmdStatus(res)) + "]";
            if (status == RESULT_COMMAND_DONE && PQcmdStatus(res)[0] == '\0')
            {
                out_types.push_back(types(res));
            }
            PQclear(res);
        }
        return seen;
    };
    const char* values[2] = {"12", "3"};
    struct Case
    {
        const char* name;
        const char* text;
        Oid types[2];
        int describe;
        const char* results;
        std::vector<std::string> described;
        int parsed;
    };
    const Case cases[] = {
        // The server's own types first (money, int), then the typed statement's, then the insert.
        {"both",
         "INSERT INTO priced VALUES ($1, $2)",
         {23, 23},
         PQ_DESCRIBE_TEXT_FIRST | PQ_DESCRIBE_STATEMENT,
         "[][][INSERT 0 1]",
         {"790,23", "23,23"},
         1},
        {"text",
         "INSERT INTO priced VALUES ($1, $2)",
         {20, 23},
         PQ_DESCRIBE_TEXT_FIRST,
         "[][INSERT 0 1]",
         {"790,23"},
         1},
        // Refused at the typed Parse: the text's description came, the named statement was never taken.
        {"typed", "INSERT INTO priced VALUES ($1, $2)", {701, 23}, PQ_DESCRIBE_TEXT_FIRST, "[][42804]", {"790,23"}, 0},
        // Refused at the text's own Parse: the one result.
        {"none", "INSERT INTO nowhere VALUES ($1, $2)", {23, 23}, PQ_DESCRIBE_TEXT_FIRST, "[42P01]", {}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(
            1, PQsendPrepareExecute(conn.get(), c.name, c.text, 2, c.types, c.describe, values, nullptr, nullptr, 0));
        std::vector<std::string> described;
        EXPECT_EQ(c.results, statuses(described));
        EXPECT_EQ(c.described, described);
        EXPECT_EQ(c.parsed, PQparseCompleted(conn.get()));
    }
    // Each aborted transaction counts once, however many commands it refuses.
    const uint64_t before = PQtransactionsAborted(conn.get());
    for (const char* sql : {"BEGIN", "SELECT 1 / 0", "SELECT 1", "ROLLBACK", "BEGIN", "SELECT 1 / 0", "ROLLBACK"})
    {
        ResultPtr(PQexec(conn.get(), sql)).reset();
    }
    EXPECT_EQ(before + 2, PQtransactionsAborted(conn.get()));
    ResultPtr held(PQexec(conn.get(), "SELECT string_agg(name, ',' ORDER BY name) FROM pg_prepared_statements"));
    ASSERT_EQ(PQresultStatus(held.get()), RESULT_ROWS) << PQerrorMessage(conn.get());
    EXPECT_STREQ("both,text", PQgetvalue(held.get(), 0, 0));
    ResultPtr stored(PQexec(conn.get(), "SELECT string_agg(v::text || '/' || n, ',') FROM priced"));
    ASSERT_EQ(PQresultStatus(stored.get()), RESULT_ROWS) << PQerrorMessage(conn.get());
    EXPECT_STREQ("$12.00/3,$12.00/3", PQgetvalue(stored.get(), 0, 0));
}

TEST_F(LiveQuery, ArgumentChecksAndBusyConnection)
{
    ConnPtr conn(Connect());
    ASSERT_EQ(PQstatus(conn.get()), CONNECTION_OK) << PQerrorMessage(conn.get());
    EXPECT_EQ(PQsendQueryParams(conn.get(), "SELECT 1", 70000, nullptr, nullptr, nullptr, nullptr, 0), 0);
    EXPECT_STREQ(PQerrorMessage(conn.get()), "number of parameters must be between 0 and 65535\n");
    const char* v[1] = {"x"};
    int f[1] = {1};
    EXPECT_EQ(PQsendQueryParams(conn.get(), "SELECT $1", 1, nullptr, v, nullptr, f, 0), 0);
    EXPECT_STREQ(PQerrorMessage(conn.get()), "length must be given for binary parameter\n");
    EXPECT_EQ(PQsendQuery(conn.get(), nullptr), 0);
    EXPECT_STREQ(PQerrorMessage(conn.get()), "command string is a null pointer\n");
    EXPECT_EQ(PQsendPrepare(conn.get(), nullptr, "SELECT 1", 0, nullptr), 0);
    EXPECT_STREQ(PQerrorMessage(conn.get()), "statement name is a null pointer\n");

    ASSERT_EQ(PQsendQuery(conn.get(), "SELECT 1"), 1);
    EXPECT_EQ(PQsendQuery(conn.get(), "SELECT 2"), 0);
    EXPECT_STREQ(PQerrorMessage(conn.get()), "another command is already in progress\n");
    EXPECT_EQ(PQtransactionStatus(conn.get()), TRANS_ACTIVE);
    ResultPtr first(PQgetResult(conn.get()));
    EXPECT_STREQ(PQgetvalue(first.get(), 0, 0), "1");
    EXPECT_EQ(PQsetSingleRowMode(conn.get()), 0);
    EXPECT_EQ(PQgetResult(conn.get()), nullptr);

    // two statements: the first returns rows, the second completes
    ResultPtr last(PQexec(conn.get(), "SELECT 1; CREATE TEMP TABLE t(x int)"));
    EXPECT_EQ(PQresultStatus(last.get()), RESULT_COMMAND_DONE);
    EXPECT_STREQ(PQcmdTuples(last.get()), "");
    ResultPtr ins(PQexec(conn.get(), "INSERT INTO t VALUES (1),(2),(3)"));
    EXPECT_STREQ(PQcmdTuples(ins.get()), "3");

    // a failed command, then a good one: the SQLSTATE stays
    ResultPtr bad(PQexec(conn.get(), "SELECT * FROM no_such_table"));
    EXPECT_EQ(PQresultStatus(bad.get()), RESULT_FATAL);
    ResultPtr good(PQexec(conn.get(), "SELECT 1"));
    EXPECT_EQ(PQresultStatus(good.get()), RESULT_ROWS);
    EXPECT_STREQ(PQsqlState(conn.get()), "42P01");

    ResultPtr begin(PQexec(conn.get(), "BEGIN"));
    EXPECT_EQ(PQtransactionStatus(conn.get()), TRANS_INTRANS);
    ResultPtr fail(PQexec(conn.get(), "SELECT 1/0"));
    EXPECT_EQ(PQtransactionStatus(conn.get()), TRANS_INERROR);
    ResultPtr rollback(PQexec(conn.get(), "ROLLBACK"));
    EXPECT_EQ(PQtransactionStatus(conn.get()), TRANS_IDLE);
}

TEST_F(LiveQuery, ARowDescriptionOfTheLastOnesBytesKeepsItsNumber)
{
    ConnPtr conn(Connect());
    ASSERT_EQ(PQstatus(conn.get()), CONNECTION_OK) << PQerrorMessage(conn.get());
    auto const number = [&](pg_conn* in_conn, const char* in_sql)
    {
        ResultPtr res(PQexec(in_conn, in_sql));
        EXPECT_NE(PQresultStatus(res.get()), RESULT_FATAL) << in_sql << ": " << PQerrorMessage(in_conn);
        return PQrowDescriptionNumber(res.get());
    };

    uint64_t const first = number(conn.get(), "SELECT 1 AS a");
    EXPECT_NE(first, 0u);
    EXPECT_EQ(number(conn.get(), "SELECT 2 AS a"), first);
    // Each differs from the one before in one thing: the name (also by a prefix), the type, the
    // modifier, the count; the last one's bytes again after a different one get a new number.
    struct Case
    {
        const char* sql;
        bool same;
    } const cases[] = {
        {"SELECT 1 AS b", false},
        {"SELECT 1 AS ba", false},
        {"SELECT 1 AS b", false},
        {"SELECT 1::int8 AS b", false},
        {"SELECT 'x'::varchar(5) AS b", false},
        {"SELECT 'y'::varchar(5) AS b", true},
        {"SELECT 'x'::varchar(7) AS b", false},
        {"SELECT 'x'::varchar(7) AS b, 1 AS c", false},
        {"SELECT 1 AS a", false},
    };
    std::vector<uint64_t> seen{first};
    for (Case const& c : cases)
    {
        uint64_t const n = number(conn.get(), c.sql);
        EXPECT_NE(n, 0u) << c.sql;
        if (c.same)
        {
            EXPECT_EQ(n, seen.back()) << c.sql;
            continue;
        }
        EXPECT_EQ(std::find(seen.begin(), seen.end(), n), seen.end()) << c.sql;
        seen.push_back(n);
    }

    // No description, no number; a cleared result that serves again starts without one.
    EXPECT_EQ(number(conn.get(), "SET extra_float_digits = 2"), 0u);
    EXPECT_EQ(PQrowDescriptionNumber(nullptr), 0u);

    // A statement's description at preparation and its executions' descriptions are the same bytes.
    ResultPtr prep(PQprepare(conn.get(), "n1", "SELECT $1::int AS v", 1, nullptr));
    ASSERT_EQ(PQresultStatus(prep.get()), RESULT_COMMAND_DONE) << PQerrorMessage(conn.get());
    ResultPtr desc(PQdescribePrepared(conn.get(), "n1"));
    uint64_t const described = PQrowDescriptionNumber(desc.get());
    EXPECT_NE(described, 0u);
    for (const char* value : {"1", "2"})
    {
        ASSERT_EQ(PQsendQueryPrepared(conn.get(), "n1", 1, &value, nullptr, nullptr, 0), 1);
        ResultPtr run(PQgetResult(conn.get()));
        EXPECT_EQ(PQrowDescriptionNumber(run.get()), described);
        EXPECT_EQ(PQgetResult(conn.get()), nullptr);
    }

    // One row at a time (the same bytes as the statement's): every row's result and the end carry
    // the command's number.
    ASSERT_EQ(PQsendQuery(conn.get(), "SELECT g AS v FROM generate_series(1,3) g"), 1);
    ASSERT_EQ(PQsetSingleRowMode(conn.get()), 1);
    int results = 0;
    while (pg_result* r = PQgetResult(conn.get()))
    {
        EXPECT_EQ(PQrowDescriptionNumber(r), described);
        PQclear(r);
        ++results;
    }
    EXPECT_EQ(results, 4);

    // Another connection's description of the same bytes has a number of its own.
    ConnPtr other(Connect());
    ASSERT_EQ(PQstatus(other.get()), CONNECTION_OK) << PQerrorMessage(other.get());
    uint64_t const elsewhere = number(other.get(), "SELECT 1 AS a");
    EXPECT_NE(elsewhere, 0u);
    EXPECT_EQ(std::find(seen.begin(), seen.end(), elsewhere), seen.end());
    EXPECT_NE(elsewhere, described);
}

// From its second coming a row description's columns are read once and shared by the results of
// the same bytes: each reads them as its own (absent texts stay absent), also after a later
// description, after its connection is gone, and in whatever order they are cleared.
TEST_F(LiveQuery, ResultsOfARepeatedRowDescriptionReadTheirColumnsAsTheirOwn)
{
    ConnPtr conn(Connect());
    ASSERT_EQ(PQstatus(conn.get()), CONNECTION_OK) << PQerrorMessage(conn.get());
    auto const columns = [](const pg_result* in_res)
    {
        std::string text = std::to_string(PQnfields(in_res)) + ":";
        for (int c = 0; c < PQnfields(in_res); ++c)
        {
            text += std::string(" ") + PQfname(in_res, c) + " " + std::to_string(PQftype(in_res, c)) + " " +
                    std::to_string(PQfmod(in_res, c)) + " " + std::to_string(PQfformat(in_res, c)) + " " +
                    (PQfschemaname(in_res, c) == nullptr ? "absent" : "present");
        }
        return text;
    };
    const char* const sql = "SELECT g AS a, 'x' || g::text AS b, g::varchar(5) AS c FROM generate_series(1, 2) g";
    const std::string expected = "3: a 23 -1 0 absent b 25 -1 0 absent c 1043 9 0 absent";
    std::vector<ResultPtr> kept;
    for (int run = 0; run < 4; ++run)
    {
        kept.emplace_back(PQexec(conn.get(), sql));
        ASSERT_EQ(PQresultStatus(kept.back().get()), RESULT_ROWS) << PQerrorMessage(conn.get());
    }
    // One at a time too, and the statement's description at preparation.
    ASSERT_EQ(PQsendQuery(conn.get(), sql), 1);
    ASSERT_EQ(PQsetSingleRowMode(conn.get()), 1);
    while (pg_result* r = PQgetResult(conn.get()))
    {
        kept.emplace_back(r);
    }
    ResultPtr prep(PQprepare(conn.get(), "r1", sql, 0, nullptr));
    ASSERT_EQ(PQresultStatus(prep.get()), RESULT_COMMAND_DONE) << PQerrorMessage(conn.get());
    kept.emplace_back(PQdescribePrepared(conn.get(), "r1"));
    // A different description: the connection lets the shared columns go, its results keep them.
    ResultPtr other(PQexec(conn.get(), "SELECT 1 AS z"));
    EXPECT_EQ(columns(other.get()), "1: z 23 -1 0 absent");
    conn.reset();
    // (A one-row result's absent texts are empty ones, as ever.)
    const std::string oneRow = "3: a 23 -1 0 present b 25 -1 0 present c 1043 9 0 present";
    for (std::size_t i = 0; i < kept.size(); ++i)
    {
        EXPECT_EQ(columns(kept[i].get()), PQresultStatus(kept[i].get()) == RESULT_SINGLE_ROW ? oneRow : expected) << i;
    }
    for (int run = 0; run < 4; ++run)
    {
        EXPECT_STREQ(PQgetvalue(kept[run].get(), 1, 1), "x2");
    }
    // Cleared from the middle, then the rest.
    kept.erase(kept.begin() + 2);
    kept.erase(kept.begin() + 1);
    EXPECT_EQ(columns(kept.front().get()), expected);
    EXPECT_EQ(columns(kept.back().get()), expected);
    kept.clear();
}

TEST_F(LiveQuery, SingleRowModeYieldsOneResultPerRow)
{
    ConnPtr conn(Connect());
    ASSERT_EQ(PQstatus(conn.get()), CONNECTION_OK) << PQerrorMessage(conn.get());
    ASSERT_EQ(PQsendQuery(conn.get(), "SELECT g FROM generate_series(1,3) g"), 1);
    ASSERT_EQ(PQsetSingleRowMode(conn.get()), 1);
    std::vector<std::string> values;
    pg_result* r;
    int rowsResults = 0;
    while ((r = PQgetResult(conn.get())) != nullptr)
    {
        if (PQresultStatus(r) == RESULT_SINGLE_ROW)
        {
            EXPECT_EQ(PQntuples(r), 1);
            values.push_back(PQgetvalue(r, 0, 0));
        }
        else
        {
            EXPECT_EQ(PQresultStatus(r), RESULT_ROWS);
            EXPECT_EQ(PQntuples(r), 0);
            rowsResults++;
        }
        PQclear(r);
    }
    EXPECT_EQ(values, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(rowsResults, 1);
}

TEST_F(LiveQuery, OneMegabyteValueComesBackIntact)
{
    ConnPtr conn(Connect());
    ASSERT_EQ(PQstatus(conn.get()), CONNECTION_OK) << PQerrorMessage(conn.get());
    std::string value;
    for (int i = 0; i < (1 << 20); i++)
    {
        value.push_back((char)('a' + (i * 7) % 26));
    }
    const char* v[1] = {value.c_str()};
    ResultPtr res(nullptr);
    ASSERT_EQ(PQsendQueryParams(conn.get(), "SELECT $1::text, length($1::text)", 1, nullptr, v, nullptr, nullptr, 0),
              1);
    res.reset(PQgetResult(conn.get()));
    ASSERT_EQ(PQresultStatus(res.get()), RESULT_ROWS) << PQerrorMessage(conn.get());
    EXPECT_EQ(PQgetCell(res.get(), 0, 0).len, 1 << 20);
    EXPECT_TRUE(value == PQgetvalue(res.get(), 0, 0));
    EXPECT_STREQ(PQgetvalue(res.get(), 0, 1), "1048576");
    EXPECT_EQ(PQgetResult(conn.get()), nullptr);
}

// Opt-in (KADRO_TEST_GIGABYTES=1: it sends a message of 1 GiB and makes a text of 4 GiB). The
// limit is the server's own: a message of exactly the limit runs, one byte more is refused unsent
// and the session serves on, and the same message sent past the check ends the session. A text
// value of 4 GiB + 8 characters (a 1 GiB + 2 byte value in escape form) is refused whole, not
// sent as its length cut to 32 bits.
TEST_F(LiveQuery, TheServerTakesAMessageOfTheLimitAndALongerOneIsRefusedUnsent)
{
    if (getenv("KADRO_TEST_GIGABYTES") == nullptr)
    {
        GTEST_SKIP() << "set KADRO_TEST_GIGABYTES=1 to send messages of a gigabyte";
    }
    ConnPtr conn(Connect());
    ASSERT_EQ(PQstatus(conn.get()), CONNECTION_OK) << PQerrorMessage(conn.get());
    // the length word, the text and its zero byte
    std::string text = "SELECT 1 --";
    text.resize(PQ_MAX_MESSAGE_LENGTH - 5, 'x');
    {
        ResultPtr res(PQexec(conn.get(), text.c_str()));
        ASSERT_EQ(PQresultStatus(res.get()), RESULT_ROWS) << PQerrorMessage(conn.get());
        EXPECT_STREQ(PQgetvalue(res.get(), 0, 0), "1");
    }
    text.push_back('x');
    EXPECT_EQ(PQexec(conn.get(), text.c_str()), nullptr);
    EXPECT_EQ(PQmessageTooLong(conn.get()), 1);
    EXPECT_STREQ(PQerrorMessage(conn.get()), "the statement text would make a message of 1073741823 bytes; the server "
                                             "takes at most 1073741822 bytes in one message\n");
    {
        ResultPtr res(PQexec(conn.get(), "SELECT 2"));
        ASSERT_EQ(PQresultStatus(res.get()), RESULT_ROWS) << PQerrorMessage(conn.get());
        EXPECT_STREQ(PQgetvalue(res.get(), 0, 0), "2");
    }

    std::string value(((size_t)1 << 32) + 8, 'x');
    const char* v[1] = {value.c_str()};
    EXPECT_EQ(PQsendQueryParams(conn.get(), "SELECT length($1)", 1, nullptr, v, nullptr, nullptr, 0), 0);
    EXPECT_STREQ(PQerrorMessage(conn.get()),
                 "the parameter values would make a message of 4294967322 bytes (the longest, parameter 1, is "
                 "4294967304 bytes); the server takes at most 1073741822 bytes in one message\n");
    value = std::string();
    {
        ResultPtr res(PQexec(conn.get(), "SELECT 3"));
        ASSERT_EQ(PQresultStatus(res.get()), RESULT_ROWS) << PQerrorMessage(conn.get());
    }

    conn->maxMessageLength = INT_MAX;
    ResultPtr refused(PQexec(conn.get(), text.c_str()));
    EXPECT_EQ(PQstatus(conn.get()), CONNECTION_BAD) << PQerrorMessage(conn.get());
}

// A connection keeps its large results' memory for its next ones: the second
// result takes the first one's mapped blocks and row array, and reads only
// its own values in them (shorter texts, NULLs); a result cleared after its
// connection is gone frees its memory as any other.
TEST_F(LiveQuery, LaterResultsReuseTheConnectionsMemoryWithTheirOwnValues)
{
    ConnPtr conn(Connect());
    ASSERT_EQ(PQstatus(conn.get()), CONNECTION_OK) << PQerrorMessage(conn.get());
    pg_block_reserve* const reserve = conn->blockReserve;
    ASSERT_NE(reserve, nullptr);
    const int rows = 300000; // a row array of more than 2 MB
    const std::string rowsText = std::to_string(rows);
    ResultPtr first(
        PQexec(conn.get(), ("SELECT repeat('x', 40) || g, g FROM generate_series(1, " + rowsText + ") g").c_str()));
    ASSERT_EQ(PQresultStatus(first.get()), RESULT_ROWS) << PQerrorMessage(conn.get());
    pg_result_cell** const firstRows = PQgetRowIter(first.get());
    EXPECT_EQ(pqBlockReserveBytes(reserve), 0u);
    first.reset();
    const size_t kept = pqBlockReserveBytes(reserve);
    EXPECT_GE(kept, (size_t)16 * 1024 * 1024) << "the first result's mapped blocks are kept";

    ResultPtr second(PQexec(
        conn.get(),
        ("SELECT CASE WHEN g % 2 = 0 THEN g::text END, '' FROM generate_series(1, " + rowsText + ") g").c_str()));
    ASSERT_EQ(PQresultStatus(second.get()), RESULT_ROWS) << PQerrorMessage(conn.get());
    EXPECT_LT(pqBlockReserveBytes(reserve), kept) << "the second result took kept blocks";
    EXPECT_EQ(PQgetRowIter(second.get()), firstRows) << "and the first one's row array";
    ASSERT_EQ(PQntuples(second.get()), rows);
    int wrong = 0;
    for (int r = 0; r < rows; r++)
    {
        const int g = r + 1;
        const bool isNull = (g % 2 != 0);
        pg_result_cell const cell = PQgetCell(second.get(), r, 0);
        const std::string expected = isNull ? "" : std::to_string(g);
        if ((PQgetisnull(second.get(), r, 0) != (isNull ? 1 : 0)) || (expected != PQgetvalue(second.get(), r, 0)) ||
            (cell.len != (isNull ? -1 : (int)expected.size())) || (0 != PQgetCell(second.get(), r, 1).len) ||
            (0 != strcmp(PQgetvalue(second.get(), r, 1), "")))
        {
            wrong++;
        }
    }
    EXPECT_EQ(wrong, 0);

    // Outlives its connection: its blocks go to the process's cache or the kernel, not the reserve.
    conn.reset();
    second.reset();
}

TEST_F(LiveQuery, CancelFromAnotherThreadEndsTheQuery)
{
    ConnPtr conn(Connect());
    ASSERT_EQ(PQstatus(conn.get()), CONNECTION_OK) << PQerrorMessage(conn.get());
    pg_cancel* cancel = PQgetCancel(conn.get());
    ASSERT_NE(cancel, nullptr);
    auto start = std::chrono::steady_clock::now();
    std::thread canceller(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            char errbuf[256];
            EXPECT_EQ(PQcancel(cancel, errbuf, sizeof(errbuf)), 1) << errbuf;
        });
    ResultPtr res(PQexec(conn.get(), "SELECT pg_sleep(60)"));
    auto elapsed = std::chrono::steady_clock::now() - start;
    canceller.join();
    PQfreeCancel(cancel);
    EXPECT_EQ(PQresultStatus(res.get()), RESULT_FATAL);
    EXPECT_STREQ(PQresultErrorField(res.get(), 'C'), "57014");
    EXPECT_STREQ(PQsqlState(conn.get()), "57014");
    EXPECT_LT(elapsed, std::chrono::seconds(2));
    ResultPtr after(PQexec(conn.get(), "SELECT 2"));
    ASSERT_EQ(PQresultStatus(after.get()), RESULT_ROWS);
    EXPECT_STREQ(PQgetvalue(after.get(), 0, 0), "2");
}

TEST_F(LiveQuery, ConnectionFailures)
{
    // a refused first host, then the server: success clears the text
    ConnPtr twoHosts(
        Connect({{"host", "127.0.0.1," + Server().Host()}, {"port", "1," + std::to_string(Server().Port())}}));
    EXPECT_EQ(PQstatus(twoHosts.get()), CONNECTION_OK) << PQerrorMessage(twoHosts.get());
    EXPECT_STREQ(PQerrorMessage(twoHosts.get()), "");
    EXPECT_STREQ(PQsqlState(twoHosts.get()), "");

    ConnPtr refused(Connect({{"port", "1"}}));
    EXPECT_EQ(PQstatus(refused.get()), CONNECTION_BAD);
    EXPECT_NE(std::string(PQerrorMessage(refused.get())).find("could not connect to server: Connection refused"),
              std::string::npos)
        << PQerrorMessage(refused.get());
    // No server was reached: the client could not establish the connection.
    EXPECT_STREQ(PQsqlState(refused.get()), "08001");
    EXPECT_EQ(PQextendedProtocolVersion(refused.get()), nullptr);
    EXPECT_EQ(PQserverVersion(refused.get()), 0);

    // A refused first host, then a server that refuses the database: the server's state.
    ConnPtr refusedThenNoDb(Connect({{"host", "127.0.0.1," + Server().Host()},
                                     {"port", "1," + std::to_string(Server().Port())},
                                     {"dbname", "no_such_db_pqa"}}));
    EXPECT_STREQ(PQsqlState(refusedThenNoDb.get()), "3D000");

    ConnPtr noDb(Connect({{"dbname", "no_such_db_pqa"}}));
    EXPECT_EQ(PQstatus(noDb.get()), CONNECTION_BAD);
    EXPECT_STREQ(PQsqlState(noDb.get()), "3D000");

    ConnPtr badMode(Connect({{"sslmode", "sometimes"}}));
    EXPECT_EQ(PQstatus(badMode.get()), CONNECTION_BAD);
    EXPECT_STREQ(PQerrorMessage(badMode.get()), "invalid sslmode value: \"sometimes\"\n");

    ConnPtr badPort(Connect({{"port", "70000"}}));
    EXPECT_STREQ(PQerrorMessage(badPort.get()), "invalid port number: \"70000\"\n");

    ConnPtr unknown(Connect({{"nonsense", "1"}}));
    EXPECT_STREQ(PQerrorMessage(unknown.get()), "invalid connection option \"nonsense\"\n");

    // an unknown application_name parameter is no reason to retry here, but an
    // application name is sent and seen by the server
    ConnPtr named(Connect({{"application_name", "pqa-test"}}));
    ResultPtr res(PQexec(named.get(), "SHOW application_name"));
    EXPECT_STREQ(PQgetvalue(res.get(), 0, 0), "pqa-test");

    EXPECT_EQ(PQstatus(nullptr), CONNECTION_BAD);
    EXPECT_EQ(PQtransactionStatus(nullptr), TRANS_UNKNOWN);
    EXPECT_STREQ(PQsqlState(nullptr), "HY000");
    EXPECT_STREQ(PQerrorMessage(nullptr), "connection pointer is NULL\n");
}

TEST_F(LiveQuery, ClientEncodingNamesAreCheckedAndQuoted)
{
    ConnPtr conn(Connect());
    ASSERT_EQ(PQstatus(conn.get()), CONNECTION_OK);
    EXPECT_EQ(PQsetClientEncoding(conn.get(), std::string(101, 'a').c_str()), -1);
    EXPECT_EQ(PQsetClientEncoding(conn.get(), "UTF8'; DROP TABLE x; --"), -1);
    EXPECT_EQ(PQsetClientEncoding(conn.get(), "latin1"), 0);
    EXPECT_STREQ(PQparameterStatus(conn.get(), "client_encoding"), "LATIN1");
    EXPECT_EQ(PQsetClientEncoding(conn.get(), nullptr), -1);
    EXPECT_EQ(PQsetClientEncoding(nullptr, "UTF8"), -1);
}

TEST_F(LiveQuery, DbnameIsNeverTakenAsAConnectionString)
{
    ConnPtr conn(Connect({{"dbname", "host=127.0.0.2 port=1 dbname=postgres"}}));
    EXPECT_EQ(PQstatus(conn.get()), CONNECTION_BAD);
    // the whole text went to the server as a database name
    EXPECT_NE(std::string(PQerrorMessage(conn.get())).find("database \"host=127.0.0.2 port=1 dbname=postgres\""),
              std::string::npos)
        << PQerrorMessage(conn.get());
}

TEST_F(LiveQuery, ReadWriteTargetSessionAttrs)
{
    ConnPtr writable(Connect({{"target_session_attrs", "read-write"}}));
    EXPECT_EQ(PQstatus(writable.get()), CONNECTION_OK) << PQerrorMessage(writable.get());
    ResultPtr res(PQexec(writable.get(), "SELECT 1"));
    EXPECT_EQ(PQresultStatus(res.get()), RESULT_ROWS);

    ConnPtr readOnly(
        Connect({{"target_session_attrs", "read-write"}, {"options", "-c default_transaction_read_only=on"}}));
    EXPECT_EQ(PQstatus(readOnly.get()), CONNECTION_BAD);
    EXPECT_EQ(std::string(PQerrorMessage(readOnly.get())), "could not make a writable connection to server \"" +
                                                               Server().Host() + ":" + std::to_string(Server().Port()) +
                                                               "\"\n");
}

TEST_F(LiveQuery, PasswordFromFileIsNamedWhenItFails)
{
    KadroTest::TempDir dir;
    std::string path = dir.Path() + "/pgpass";
    std::ofstream(path) << "*:*:*:md5_user:not-the-password\n";
    chmod(path.c_str(), 0600);
    ConnPtr conn(Connect({{"user", "md5_user"}, {"passfile", path}}));
    EXPECT_EQ(PQstatus(conn.get()), CONNECTION_BAD);
    EXPECT_STREQ(PQsqlState(conn.get()), "28P01");
    std::string text = PQerrorMessage(conn.get());
    EXPECT_NE(text.find("password retrieved from file \"" + path + "\"\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("not-the-password"), std::string::npos);
}
