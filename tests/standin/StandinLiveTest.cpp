// The protocol client through the stand-in in front of the shared PostgreSQL
// server: TLS, authentication, the warehouse's parameters, extended row
// descriptions, the read-only setting and cancel.

#include "StandinTestSupport.h"
#include "Wire.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace StandinTest;
using KadroTest::PgServer;

namespace
{
    KeyValues ThroughStandin()
    {
        return DriverKeywords(Server(), Server().StandinPort());
    }

    // Building a std::string from a null pointer is undefined, so null is spelled out. "(null)"
    // also stays distinct from "": a standard row description yields null, an extended one yields
    // "" for an expression with no table behind it.
    std::string Text(const char* in_value)
    {
        return in_value ? in_value : "(null)";
    }

    // The attributes expected of one result column. The pointers are borrowed, so a string such as
    // the database name must outlive the entry.
    struct Expected
    {
        const char* schema;
        const char* table;
        const char* column;
        const char* catalog;
        // 0 for a column that is NOT NULL, by declaration or through identity or serial; 1 for one
        // that may be null and for a computed expression.
        int nullable;
        int incrementable;
    };

    // Compares every column in order. The count comes first because the loop indexes the result by
    // the expected list. An ASSERT in here leaves only this helper, so the calling test goes on
    // after a mismatch.
    void ExpectAttributes(const pg_result* in_res, const std::vector<Expected>& in_columns)
    {
        ASSERT_EQ(PQnfields(in_res), int(in_columns.size()));
        for (size_t i = 0; i < in_columns.size(); ++i)
        {
            SCOPED_TRACE("column " + std::to_string(i));
            const Expected& e = in_columns[i];
            EXPECT_EQ(Text(PQfschemaname(in_res, int(i))), e.schema);
            EXPECT_EQ(Text(PQftablename(in_res, int(i))), e.table);
            EXPECT_EQ(Text(PQfcolumnname(in_res, int(i))), e.column);
            EXPECT_EQ(Text(PQfcatalogname(in_res, int(i))), e.catalog);
            EXPECT_EQ(PQfnullable(in_res, int(i)), e.nullable);
            EXPECT_EQ(PQfincrementable(in_res, int(i)), e.incrementable);
        }
    }
}

// Checks the same attributes by three routes: a simple query, Describe of a prepared statement and
// Describe of a portal. The schema name is fixed, so two runs must not share a database at the
// same time.
TEST(StandinLive, ExtendedAttributesOverScramAndVerifiedTls)
{
    // The superuser (SCRAM too) may create the schema.
    ConnPtr conn = Connect(ThroughStandin(), {{"user", "kadro_admin"}, {"password", "admin-pass"}});
    ASSERT_EQ(PQstatus(conn.get()), CONNECTION_OK) << PQerrorMessage(conn.get());
    EXPECT_STREQ(PQextendedProtocolVersion(conn.get()), "1");
    EXPECT_STREQ(PQparameterStatus(conn.get(), "datashare_enabled"), "off");
    EXPECT_STREQ(PQparameterStatus(conn.get(), "server_protocol_version"), "1");
    // The number is major * 10000 + minor, so 150000 is 15.0 and 15.4 would be 150004.
    EXPECT_GE(PQserverVersion(conn.get()), 150000);

    // Clears what an earlier run left behind when an ASSERT ended it before the drop at the end.
    Exec(conn.get(), "DROP SCHEMA IF EXISTS s CASCADE");
    Exec(conn.get(), "CREATE SCHEMA s");
    // Each column is one case: id is an identity (not null, autoincrement), name is plainly NOT
    // NULL, serial_no is not null with a sequence default, and note may be null.
    Exec(conn.get(), "CREATE TABLE s.t (id integer GENERATED ALWAYS AS IDENTITY, name text NOT NULL, "
                     "serial_no serial, note text)");
    Exec(conn.get(), "INSERT INTO s.t (name, note) VALUES ('a', NULL), ('b', 'x')");
    // Kept in a local because the Expected entries below hold its c_str() until the end of the
    // test.
    const std::string db = Server().Database();
    // The constant "one" belongs to no table: empty names, nullable 1, not incrementable.
    const std::vector<Expected> idNameOne = {
        {"s", "t", "id", db.c_str(), 0, 1}, {"s", "t", "name", db.c_str(), 0, 0}, {"", "", "", "", 1, 0}};

    ResultPtr res(PQexec(conn.get(), "SELECT id, name, 1 AS one FROM s.t ORDER BY id"));
    ASSERT_EQ(PQresultStatus(res.get()), RESULT_ROWS) << PQerrorMessage(conn.get());
    ExpectAttributes(res.get(), idNameOne);
    ASSERT_EQ(PQntuples(res.get()), 2);
    // Rows count from 0, so this is the second row, 'b'. The values show that the data still lines
    // up with the rewritten description.
    EXPECT_STREQ(PQgetvalue(res.get(), 1, 1), "b");
    EXPECT_STREQ(PQgetvalue(res.get(), 1, 2), "1");

    // A serial default counts as autoincrement; the underlying column name, not the label.
    ResultPtr other(PQexec(conn.get(), "SELECT serial_no, note, name AS label FROM s.t ORDER BY id"));
    ASSERT_EQ(PQresultStatus(other.get()), RESULT_ROWS) << PQerrorMessage(conn.get());
    ExpectAttributes(other.get(), {{"s", "t", "serial_no", db.c_str(), 0, 1},
                                   {"s", "t", "note", db.c_str(), 1, 0},
                                   {"s", "t", "name", db.c_str(), 0, 0}});
    // The label and the underlying name are separate: PQfname gives "label", while PQfcolumnname
    // above gave "name".
    EXPECT_STREQ(PQfname(other.get(), 2), "label");
    EXPECT_EQ(PQgetisnull(other.get(), 0, 1), 1);

    // The descriptions that answer Describe, of a statement and of a portal.
    ResultPtr prep(PQprepare(conn.get(), "st", "SELECT id, name, 1 AS one FROM s.t ORDER BY id", 0, nullptr));
    ASSERT_EQ(PQresultStatus(prep.get()), RESULT_COMMAND_DONE) << PQerrorMessage(conn.get());
    // The result of describing a statement has columns but no rows. That is why its status is
    // command-done and the attributes can still be checked.
    ResultPtr desc(PQdescribePrepared(conn.get(), "st"));
    ASSERT_EQ(PQresultStatus(desc.get()), RESULT_COMMAND_DONE) << PQerrorMessage(conn.get());
    ExpectAttributes(desc.get(), idNameOne);
    // This sends Bind, Describe of the portal and Execute, so a second description arrives beside
    // the one from Describe of the statement. With no parameters the arrays may be null; the last
    // 0 asks for text results.
    ASSERT_EQ(PQsendQueryPrepared(conn.get(), "st", 0, nullptr, nullptr, nullptr, 0), 1);
    ResultPtr rows(PQgetResult(conn.get()));
    ASSERT_EQ(PQresultStatus(rows.get()), RESULT_ROWS) << PQerrorMessage(conn.get());
    ExpectAttributes(rows.get(), idNameOne);
    EXPECT_EQ(PQntuples(rows.get()), 2);
    EXPECT_STREQ(PQgetvalue(rows.get(), 0, 1), "a");
    // Null marks the end of the command and leaves the connection idle for the next one.
    EXPECT_EQ(ResultPtr(PQgetResult(conn.get())), nullptr);

    Exec(conn.get(), "DROP SCHEMA s CASCADE");
}

// The version in force is the lower of what the client asks for and what the
// stand-in is configured with; 0 means the standard row description.
TEST(StandinLive, ProtocolVersionAndDatashareFollowConfigurationAndClient)
{
    const struct
    {
        const char* name;
        std::vector<std::string> standinArgs;
        const char* clientVersion; // nullptr: not sent
        const char* expectedVersion;
        const char* datashare;
    } cases[] = {
        {"configured 0", {"--protocol-version", "0", "--datashare", "on"}, "1", "0", "on"},
        {"client without the extension", {}, nullptr, "0", "off"},
        {"client asks for more", {}, "3", "1", "off"},
        {"configured higher than the client", {"--protocol-version", "5"}, "1", "1", "off"},
    };
    const std::string serverKey = Server().Dir() + "/tls/server.key";
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A copy, since the cases are const and every run needs the certificate arguments added.
        std::vector<std::string> args = c.standinArgs;
        args.insert(args.end(), {"--tls-cert", Server().Get("KADRO_PG_SERVER_CERT"), "--tls-key", serverKey});
        // The settings are command-line arguments, so each case starts a process of its own, which
        // ends with the loop's scope.
        StandinProcess standin(Server(), args);
        KeyValues keywords = DriverKeywords(Server(), standin.Port());
        // Setting no version is not the same as leaving the keyword out, so the entry is taken out
        // of the list. remove_if moves the kept entries to the front and erase cuts the tail; when
        // the case names a version the predicate is false throughout and nothing goes.
        keywords.erase(std::remove_if(keywords.begin(), keywords.end(),
                                      [&](const std::pair<std::string, std::string>& k)
                                      { return k.first == "client_protocol_version" && !c.clientVersion; }),
                       keywords.end());
        ConnPtr conn =
            Connect(keywords, c.clientVersion ? KeyValues{{"client_protocol_version", c.clientVersion}} : KeyValues{});
        ASSERT_EQ(PQstatus(conn.get()), CONNECTION_OK) << PQerrorMessage(conn.get());
        EXPECT_STREQ(PQextendedProtocolVersion(conn.get()), c.expectedVersion);
        EXPECT_STREQ(PQparameterStatus(conn.get(), "datashare_enabled"), c.datashare);

        const bool extended = std::string(c.expectedVersion) != "0";
        // Catalog tables need no setup, and the ordering puts pg_class in row 0 and pg_type in row
        // 1.
        ResultPtr res(PQexec(conn.get(), "SELECT oid, relname, 2 AS two FROM pg_catalog.pg_class "
                                         "WHERE relname IN ('pg_class', 'pg_type') ORDER BY relname"));
        ASSERT_EQ(PQresultStatus(res.get()), RESULT_ROWS) << PQerrorMessage(conn.get());
        ASSERT_EQ(PQntuples(res.get()), 2);
        EXPECT_STREQ(PQgetvalue(res.get(), 0, 1), "pg_class");
        EXPECT_STREQ(PQgetvalue(res.get(), 1, 1), "pg_type");
        EXPECT_STREQ(PQgetvalue(res.get(), 1, 2), "2");
        // Without the extension the accessors return null pointers, shown as "(null)", with the
        // fallbacks nullable 1 and incrementable 0. The values above must be the same either way.
        if (extended)
            ExpectAttributes(res.get(), {{"pg_catalog", "pg_class", "oid", Server().Database().c_str(), 0, 0},
                                         {"pg_catalog", "pg_class", "relname", Server().Database().c_str(), 0, 0},
                                         {"", "", "", "", 1, 0}});
        else
            ExpectAttributes(res.get(), {{"(null)", "(null)", "(null)", "(null)", 1, 0},
                                         {"(null)", "(null)", "(null)", "(null)", 1, 0},
                                         {"(null)", "(null)", "(null)", "(null)", 1, 0}});
    }
}

// Logs in once per case, with good and bad passwords, and searches the log only after the last
// attempt so that it covers them all.
TEST(StandinLive, AuthenticationPassesThroughAndNoPasswordIsLogged)
{
    const struct
    {
        const char* user;
        const char* password;
        bool ok;
    } cases[] = {
        {"scram_user", "scram-pass", true},        {"md5_user", "md5-pass", true},
        {"clear_user", "clear-pass", true},        {"scram_user", "wrong-scram-pass", false},
        {"clear_user", "wrong-clear-pass", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.user) + " " + c.password);
        ConnPtr conn = Connect(ThroughStandin(), {{"user", c.user}, {"password", c.password}});
        if (!c.ok)
        {
            EXPECT_EQ(PQstatus(conn.get()), CONNECTION_BAD);
            // 28P01 is PostgreSQL's code for a wrong password, so the client sees the server's own
            // refusal and not a general connection error.
            EXPECT_STREQ(PQsqlState(conn.get()), "28P01") << PQerrorMessage(conn.get());
            continue;
        }
        ASSERT_EQ(PQstatus(conn.get()), CONNECTION_OK) << PQerrorMessage(conn.get());
        ResultPtr res(PQexec(conn.get(), "SELECT current_user"));
        ASSERT_EQ(PQresultStatus(res.get()), RESULT_ROWS) << PQerrorMessage(conn.get());
        EXPECT_STREQ(PQgetvalue(res.get(), 0, 0), c.user);
    }

    std::ifstream in(Server().StandinLog());
    std::stringstream text;
    text << in.rdbuf();
    const std::string log = text.str();
    // Must hold for the search below to mean anything: an empty or unreadable log would contain no
    // password either.
    EXPECT_NE(log.find("user \"clear_user\""), std::string::npos) << log;
    // The refused passwords are searched for too. "scram-pass" is part of "wrong-scram-pass", so a
    // leak of the longer one fails both checks.
    for (const auto& c : cases)
        EXPECT_EQ(log.find(c.password), std::string::npos) << c.password;
}

TEST(StandinLive, ReadOnlySettingMakesTheSessionReadOnly)
{
    ConnPtr conn = Connect(ThroughStandin());
    ASSERT_EQ(PQstatus(conn.get()), CONNECTION_OK) << PQerrorMessage(conn.get());

    ResultPtr set(PQexec(conn.get(), "SET readonly = true"));
    ASSERT_EQ(PQresultStatus(set.get()), RESULT_COMMAND_DONE) << PQerrorMessage(conn.get());
    ResultPtr create(PQexec(conn.get(), "CREATE TABLE standin_readonly_probe (a int)"));
    EXPECT_EQ(PQresultStatus(create.get()), RESULT_FATAL);
    // 'C' selects the SQLSTATE; 25006 is the error for a write in a read-only transaction, which
    // rules out a failure for another reason.
    EXPECT_STREQ(PQresultErrorField(create.get(), 'C'), "25006");

    // The text of an ordinary query that mentions the setting reaches the server unchanged.
    ResultPtr literal(PQexec(conn.get(), "SELECT 'SET readonly = true'"));
    ASSERT_EQ(PQresultStatus(literal.get()), RESULT_ROWS) << PQerrorMessage(conn.get());
    EXPECT_STREQ(PQgetvalue(literal.get(), 0, 0), "SET readonly = true");

    ResultPtr unset(PQexec(conn.get(), "SET readonly = false"));
    ASSERT_EQ(PQresultStatus(unset.get()), RESULT_COMMAND_DONE) << PQerrorMessage(conn.get());
    // A read-only transaction refuses CREATE for temporary tables as well, so success shows that
    // writing is allowed again. The table goes away with the session.
    Exec(conn.get(), "CREATE TEMPORARY TABLE standin_readonly_probe (a int)");
}

TEST(StandinLive, CancelReachesTheServer)
{
    ConnPtr conn = Connect(ThroughStandin());
    ASSERT_EQ(PQstatus(conn.get()), CONNECTION_OK) << PQerrorMessage(conn.get());
    const auto start = std::chrono::steady_clock::now();
    // PQsendQuery returns at once; PQexec would block this thread for the whole sleep.
    ASSERT_EQ(PQsendQuery(conn.get(), "SELECT pg_sleep(60)"), 1);
    // Gives the server time to start the query: a cancel that finds the backend idle does nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    pg_cancel* cancel = PQgetCancel(conn.get());
    ASSERT_NE(cancel, nullptr);
    char error[256] = "";
    // A result of 1 says only that the request was sent; the 57014 below shows that it took
    // effect. EXPECT rather than ASSERT, so that the cancel object is freed even on failure.
    EXPECT_EQ(PQcancel(cancel, error, sizeof error), 1) << error;
    PQfreeCancel(cancel);
    ResultPtr res(PQgetResult(conn.get()));
    EXPECT_EQ(PQresultStatus(res.get()), RESULT_FATAL);
    EXPECT_STREQ(PQresultErrorField(res.get(), 'C'), "57014");
    // The cancelled query should end soon after the 300 ms pause, the full sleep after 60 s; 30 s
    // tells the two apart on a slow machine too.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    // Reads to the null result so that the connection is idle again. The query after it shows that
    // the cancel ended the statement and not the session.
    while (ResultPtr more{PQgetResult(conn.get())})
    {
    }
    ResultPtr after(PQexec(conn.get(), "SELECT 1"));
    EXPECT_EQ(PQresultStatus(after.get()), RESULT_ROWS) << PQerrorMessage(conn.get());
}

// Raw bytes: GSSENCRequest and, without a certificate, SSLRequest get 'N'; the
// warehouse's parameters come before the first ReadyForQuery.
TEST(StandinLive, EncryptionRequestsAndTheAddedParameters)
{
    StandinProcess standin(Server(), {"--datashare", "on"});
    RawClient client(standin.Port());
    // A refusal leaves the socket open in plain text, so the three start-up packets follow each
    // other on one connection, each sent only after the one-byte answer to the last.
    ASSERT_TRUE(client.Send(Packet(Kadro::Standin::GSSENC_REQUEST_CODE)));
    EXPECT_EQ(client.ReadBytes(1), "N");
    ASSERT_TRUE(client.Send(Packet(Kadro::Standin::SSL_REQUEST_CODE)));
    EXPECT_EQ(client.ReadBytes(1), "N");
    // PostgreSQL refuses start-up parameters it does not know, and client_protocol_version and
    // plugin_name are such. A session that starts shows they were not passed on as they are.
    ASSERT_TRUE(client.Send(Packet(Kadro::Standin::PROTOCOL_3_0, Parameters({{"user", "trust_user"},
                                                                             {"database", Server().Database()},
                                                                             {"client_protocol_version", "1"},
                                                                             {"plugin_name", "none"}}))));
    // A vector and not a map, because the order of arrival is checked.
    std::vector<std::pair<std::string, std::string>> parameters;
    RawClient::Reply reply;
    bool authOk = false;
    bool key = false;
    while ((reply = client.Read()).type > 0 && reply.type != 'Z')
    {
        if (reply.type == 'R')
            authOk = reply.body == Int32(0);
        else if (reply.type == 'K')
            key = true;
        else if (reply.type == 'S')
        {
            // The body is name, NUL, value, NUL. For datashare_enabled=on it is 21 bytes with the
            // first NUL at 17, so the value has 21 - 17 - 2 = 2 bytes.
            const size_t nul = reply.body.find('\0');
            parameters.emplace_back(reply.body.substr(0, nul), reply.body.substr(nul + 1, reply.body.size() - nul - 2));
        }
        else
            ADD_FAILURE() << "unexpected message " << reply.type << ": " << reply.body;
    }
    ASSERT_EQ(reply.type, 'Z');
    EXPECT_TRUE(authOk);
    EXPECT_TRUE(key);
    // Guards the index size() - 2 below.
    ASSERT_GE(parameters.size(), 2u);
    // Added after the server's own, in this order.
    EXPECT_EQ(parameters[parameters.size() - 2],
              std::make_pair(std::string("server_protocol_version"), std::string("1")));
    EXPECT_EQ(parameters.back(), std::make_pair(std::string("datashare_enabled"), std::string("on")));
    ASSERT_TRUE(client.Send(Message('X', "")));
    EXPECT_TRUE(client.ClosedByPeer());
}

// The stand-in's catalog look-up keeps no side connection to a database whose
// clients have all left: a fixture can drop the database after a query.
TEST(StandinLive, ADatabaseIsFreeToDropOnceItsLastClientLeaves)
{
    // The process id keeps parallel runs on one machine apart and needs no quoting in the SQL.
    const std::string database = "standin_drop_" + std::to_string(getpid());
    ConnPtr admin = Connect({{"host", Server().Host()},
                             {"port", std::to_string(Server().Port())},
                             {"dbname", Server().Database()},
                             {"user", "kadro_admin"},
                             {"password", "admin-pass"},
                             {"sslmode", "disable"}});
    ASSERT_EQ(PQstatus(admin.get()), CONNECTION_OK) << PQerrorMessage(admin.get());
    Exec(admin.get(), "DROP DATABASE IF EXISTS " + database + " WITH (FORCE)");
    Exec(admin.get(), "CREATE DATABASE " + database);

    // The second round creates the same name again, so look-ups must also work for a new database
    // that replaces a dropped one.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE("round " + std::to_string(round));
        if (round == 1)
            Exec(admin.get(), "CREATE DATABASE " + database);
        {
            // The inner block closes this client before the drop; a plain DROP DATABASE fails
            // while another session remains.
            ConnPtr client = Connect(ThroughStandin(), {{"dbname", database}});
            ASSERT_EQ(PQstatus(client.get()), CONNECTION_OK) << PQerrorMessage(client.get());
            // A column of a catalog table: its names come from a side connection.
            ResultPtr res(PQexec(client.get(), "SELECT relname FROM pg_catalog.pg_class LIMIT 1"));
            ASSERT_EQ(PQresultStatus(res.get()), RESULT_ROWS) << PQerrorMessage(client.get());
            EXPECT_STREQ(PQftablename(res.get(), 0), "pg_class");
        }
        // PostgreSQL waits up to 5 s for other sessions of the database to end, enough for
        // the stand-in to notice that its client left.
        ResultPtr drop(PQexec(admin.get(), ("DROP DATABASE " + database).c_str()));
        EXPECT_EQ(PQresultStatus(drop.get()), RESULT_COMMAND_DONE) << PQerrorMessage(admin.get());
        // The database still exists, so the next round's CREATE would fail as well. The forced
        // drop after the loop removes it.
        if (PQresultStatus(drop.get()) != RESULT_COMMAND_DONE)
            break;
    }
    Exec(admin.get(), "DROP DATABASE IF EXISTS " + database + " WITH (FORCE)");
}

// The log line counts the client's round trips: what it writes before it waits is one, whatever
// Syncs it holds (closes with the Parse and Describe after them; closes with their own Sync ahead
// of a query), and a round trip shows its messages in order, a run of one type with its count.
TEST(StandinLive, TheLogCountsTheClientsRoundTrips)
{
    std::string backend;
    {
        // The connection closes at the end of this block, before the log is read; only the
        // backend's id is carried out of it.
        ConnPtr conn = Connect(ThroughStandin());
        ASSERT_EQ(PQstatus(conn.get()), CONNECTION_OK) << PQerrorMessage(conn.get());
        ResultPtr pid(PQexec(conn.get(), "SELECT pg_backend_pid()"));
        ASSERT_EQ(PQresultStatus(pid.get()), RESULT_ROWS) << PQerrorMessage(conn.get());
        backend = PQgetvalue(pid.get(), 0, 0);
        // None of these statements exists, which the protocol does not treat as an error. The
        // closes go out with the Parse, Describe and Sync that follow: "C3PDS".
        for (const char* name : {"a", "b", "c"})
            ASSERT_EQ(PQputClose(conn.get(), 'S', name), 1);
        ASSERT_EQ(PQsendPrepareDescribe(conn.get(), "d", "SELECT $1::int", 0, nullptr), 1);
        while (ResultPtr res{PQgetResult(conn.get())})
            EXPECT_EQ(PQresultStatus(res.get()), RESULT_COMMAND_DONE) << PQerrorMessage(conn.get());
        const char* const values[] = {"7"};
        // Bind, Describe, Execute and Sync make the trip "BDES".
        ASSERT_EQ(PQsendQueryPrepared(conn.get(), "d", 1, values, nullptr, nullptr, 0), 1);
        while (ResultPtr res{PQgetResult(conn.get())})
            EXPECT_EQ(PQresultStatus(res.get()), RESULT_ROWS) << PQerrorMessage(conn.get());
        // This close brings its own Sync but is not waited for, so it shares a trip with the query
        // after it: "CSQ".
        ASSERT_EQ(PQputClose(conn.get(), 'S', "d"), 1);
        ResultPtr last(PQexec(conn.get(), "SELECT 1"));
        EXPECT_EQ(PQresultStatus(last.get()), RESULT_ROWS) << PQerrorMessage(conn.get());
    }
    const std::vector<std::string> trips = KadroTest::StandinRoundTrips(Server(), backend);
    ASSERT_GE(trips.size(), 4u) << "no round trips of backend " << backend;
    // The first "Q" is the query for the backend's id. Only the last four trips are compared, so
    // earlier entries under the same id do not matter.
    EXPECT_EQ((std::vector<std::string>{"Q", "C3PDS", "BDES", "CSQ"}),
              std::vector<std::string>(trips.end() - 4, trips.end()));
}
