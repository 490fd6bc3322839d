// Statements through the driver's data engine against the test PostgreSQL behind the warehouse
// stand-in: result sets with their metadata in each retrieval mode, row counts, server errors,
// errors in the middle of a result, cancel, the execution lock and bulk fetch.

#include "AllocatedBytes.h"
#include "DriverTestSupport.h"
#include "LiveResultText.h"
#include "ThreadSignal.h"

#include "Core/ZEVAutoNotificationProcessor.h"
#include "Core/ZEVStatement.h"
#include "DAZ/IBulkProcessor.h"
#include "DAZ/IColumn.h"
#include "DAZ/IColumns.h"
#include "DataEngine/DUVAdirIriruv.h"
#include "DataEngine/ZEVBulkConversionPool.h"
#include "DataEngine/ZEVColumnSegment.h"
#include "DataEngine/ZEVResultSet.h"
#include "DriverSupport/DSCharBaseDataType.h"
#include "Support/SingletonWrapperT.h"
#include "Support/TypedDataWrapper/ColumnSegment.h"
#include "Support/TypedDataWrapper/SqlData.h"
#include "Support/TypedDataWrapper/SqlDataFactory.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"
#include "Support/TypedDataWrapper/SqlTypeMetadataFactory.h"
#include "Support/TypedDataWrapper/TDWExactNumericType.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>

using namespace Kadro::Support;
using namespace Kadro::DAZ;
using namespace Kadro::RuvadirERIDIZE;
using namespace DriverTest;

namespace
{
    // A vector rather than a map: order is kept and a key may stand in it twice, which Standin
    // needs when it puts a test's settings after its own.
    typedef std::vector<std::pair<std::string, std::string>> Values;

    /// What a statement needs: its connection, statement and data engine.
    struct Session
    {
        // Members are destroyed in reverse order: the engine goes before the statement that made
        // it, and the statement before its connection. Keep the fields in this order.
        std::unique_ptr<ZEVConnection> m_connection;
        std::unique_ptr<ZEVStatement> m_statement;
        AutoPtr<IDataEngine> m_engine;

        // An unchecked cast: it holds as long as the statement's CreateDataEngine makes this
        // engine type. Client and Number both go through here, so a session whose m_engine has
        // been replaced by an empty pointer can no longer be used to run anything.
        DUVAdirIriruv& Engine() { return *static_cast<DUVAdirIriruv*>(m_engine.Get()); }
        ZEVClient& Client() { return Engine().GetClient(); }
        int32_t Number() { return Engine().GetExecutionNumber(); }

        /// Runs the text and drops its results.
        void Exec(std::string const& in_sql)
        {
            // The result set is destroyed at the end of this line, before the remaining results
            // are read off. The order matters to what follows: the connection has to be free of
            // the old text before the next one is sent. An error in the first result leaves
            // through Run, so a failing set-up statement does not go unnoticed.
            Run(in_sql).reset();
            Client().DiscardPendingResults(Number());
        }

        /// The first result of the text as a result set.
        std::unique_ptr<ZEVResultSet> Run(std::string const& in_sql)
        {
            // The text may hold several commands. One result is taken here and belongs to the
            // caller; the others stay pending until GetNextResult or DiscardPendingResults reads
            // them. The pointer can be null, which is why the tests check it before reading rows.
            Client().SendQuery(in_sql, Number());
            return std::unique_ptr<ZEVResultSet>(Client().GetNextResult(Number()));
        }
    };

    class StatementLiveTest : public DriverFixture
    {
    protected:
        StatementLiveTest() : DriverFixture("LogLevel=Trace"), m_server(KadroTest::PgServer::Shared()) {}

        Values Standin(Values const& in_more = {})
        {
            Values values = {{"Server", "localhost"},
                             {"Port", std::to_string(m_server.StandinPort())},
                             {"UID", "scram_user"},
                             {"PWD", "scram-pass"},
                             {"Database", m_server.Database()},
                             {"SSLCertPath", m_server.CaFile()}};
            // Appended, not merged: a key that is already there comes a second time, later in the
            // list. TheSessionIsSetUpForTheTextReaders passes its own UID and PWD this way and
            // depends on the later pair being the one that counts.
            for (auto const& more : in_more)
                values.push_back(more);
            return values;
        }

        Session Open(Values const& in_more = {})
        {
            Session session;
            session.m_connection = NewConnection();
            std::string const error = Connect(*session.m_connection, Standin(in_more));
            // An EXPECT and not an ASSERT, because a fatal assertion of googletest can stand only
            // in a function returning void. A failed connection is therefore recorded as a failure
            // while Open goes on.
            EXPECT_EQ("", error);
            session.m_statement.reset(static_cast<ZEVStatement*>(session.m_connection->CreateStatement()));
            // Making the engine is what claims the connection for this statement: a second
            // statement that asks for one on the same thread is refused with HY014 (see
            // OneStatementAtATimeOwnsTheSession). A test that needs to look on from outside
            // therefore opens a second Session with a connection of its own.
            session.m_engine = session.m_statement->CreateDataEngine();
            return session;
        }

        // A reference to a server this fixture does not own. The tests here create temporary
        // tables and a function in pg_temp, which vanish with their session, so nothing is left
        // behind for the next test. Keep to that when adding tables.
        KadroTest::PgServer& m_server;
    };

    /// Moves to the end of the rows, counting the moves in io_moved: the state of the error that
    /// ended them, or "no error".
    std::string StateAtTheEnd(ZEVResultSet& io_result, int& io_moved)
    {
        // The count goes on from the value the caller passes in and is not reset, so a test that
        // has already read 10 rows passes 10 and gets the number of rows read in all. It is
        // captured by reference and therefore still right when Move ends the loop with an error.
        return StateOf(
            [&]
            {
                while (io_result.Move(DAZ_DIR_NEXT, 0))
                    ++io_moved;
            });
    }

    // There is no semicolon at the end because the text is also put inside a declare and joined to
    // other commands. The third column is null at each multiple of 7, which gives 35 nulls among
    // the 250 rows. With blocks of 100 the rows come as 100, 100 and 50. Expected250 has to change
    // together with this text.
    char const ROWS_250[] =
        "select i, 'r' || i, case when i % 7 = 0 then null else i * 2 end from generate_series(1, 250) i";

    /// Names the session on the server (its application_name), for WaitForServer.
    void NameOnServer(Session& io_session, std::string const& in_name)
    {
        // The name has to be one that no other open session carries, since ServerShows counts the
        // sessions bearing it and accepts exactly one. It must also be set before the cursor is
        // opened, while the connection is still free.
        EXPECT_TRUE(io_session.Client().ExecuteSessionStatement("Test", "set application_name = '" + in_name + "'"));
    }

    /// Whether the server shows, to the watcher's own session, the session named in_name as the
    /// condition (over pg_stat_activity) says.
    bool ServerShows(Session& io_watcher, std::string const& in_name, std::string const& in_condition)
    {
        // Asked on the watcher's connection, as the watched one may be busy with a fetch.
        // PostgreSQL keeps its activity view unchanged within a transaction, so the watcher must
        // not be inside one: run on its own, each query sees the present state. For an idle
        // session the query column still shows the last text it ran, which the tests use to tell a
        // fetch from the opening text.
        std::unique_ptr<ZEVResultSet> seen = io_watcher.Run(
            "select count(*) from pg_stat_activity where application_name = '" + in_name + "' and " + in_condition);
        std::string const count = seen ? Drain(*seen) : "";
        seen.reset();
        io_watcher.Client().DiscardPendingResults(io_watcher.Number());
        // Exactly one session must match. None gives "0;" and two of the same name give "2;", and
        // both read as not shown, as does a missing result.
        return "1;" == count;
    }

    /// Waits until the server shows it: tests wait for what the server is doing instead of sleeping.
    /// A failure tells what the server showed last.
    ::testing::AssertionResult WaitForServer(Session& io_watcher, std::string const& in_name,
                                             std::string const& in_condition)
    {
        // The steady clock does not jump when the system time is set, so the limit is a true span
        // of time. The condition is asked about every 5 ms until then, and a test goes on as soon
        // as the server is in the awaited state.
        auto const deadline = std::chrono::steady_clock::now() + KadroTest::ThreadSignal::PATIENCE;
        while (std::chrono::steady_clock::now() < deadline)
        {
            if (ServerShows(io_watcher, in_name, in_condition))
                return ::testing::AssertionSuccess();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Asked again without the condition, so the failure text can show the state the session
        // was really in, for instance "active" where "idle in transaction" was awaited. This is a
        // fresh look and may be slightly newer than the last failed check.
        std::unique_ptr<ZEVResultSet> seen =
            io_watcher.Run("select state, query from pg_stat_activity where application_name = '" + in_name + "'");
        std::string const last = seen ? Drain(*seen) : "";
        seen.reset();
        io_watcher.Client().DiscardPendingResults(io_watcher.Number());
        return ::testing::AssertionFailure() << "the server never showed " << in_condition << "; last: " << last;
    }

    // Writes ROWS_250 in the form Drain gives: cells parted by a bar, rows ended by a semicolon,
    // NULL as "<null>". Row 7 becomes "7|r7|<null>;" and row 8 becomes "8|r8|16;".
    std::string Expected250()
    {
        std::string text;
        for (int i = 1; i <= 250; ++i)
            text += std::to_string(i) + "|r" + std::to_string(i) + "|" +
                    ((0 == i % 7) ? std::string("<null>") : std::to_string(i * 2)) + ";";
        return text;
    }
}

TEST_F(StatementLiveTest, EveryServerTypeMapsToItsOdbcTypeUnderTheTypeSettings)
{
    // The order of the select list is the order of the rows table below, as the two are matched by
    // index. A type added here needs its row at the same place; the ASSERT on the column count
    // catches a missing one, but not two that are swapped.
    char const* const sql =
        "select true::bool, '\\x01'::bytea, 1::int8, 1::int2, 1::int4, 'a'::text, 1::oid, 1.5::float4, 1.5::float8, "
        "1::money, current_date, '10:00'::time, now()::timestamp, now(), '10:00+01'::timetz, 1.5::numeric, "
        "1.5::numeric(10,2), gen_random_uuid(), 'a'::char, 'a'::varchar, 'a'::varchar(300), 'a'::varchar(255), "
        "'1 day'::interval, '{}'::json, 'a'::name, '1.2.3.4'::inet, 'a'::bpchar, 'abc'::char(3), "
        "'(1,2)'::point, '[1,2)'::int4range";
    struct Row
    {
        char const* m_name;
        int16_t m_defaults;    // UseUnicode, TextAsLongVarchar, BoolsAsChar on (ODBC 3)
        int16_t m_settingsOff; // all three off, ByteaAsLongVarBinary off, ODBC 2
        uint64_t m_size;       // column size under the defaults (0: not checked)
    };
    // Where the two codes differ, the settings or the ODBC version decide: date is 91 for ODBC 3
    // and 9 for ODBC 2. The varchar rows show a limit on length: 255 keeps a plain varying type
    // (-9 or 12), while 300 turns into a long one (-10 or -1) even with TextAsLongVarchar off.
    Row const rows[] = {
        {"bool", 12, -7, 5},       {"bytea", -4, -3, 0},       {"int8", -5, -5, 0},      {"int2", 5, 5, 0},
        {"int4", 4, 4, 0},         {"text", -10, 12, 8190},    {"oid", 4, 4, 0},         {"float4", 7, 7, 9},
        {"float8", 6, 6, 17},      {"money", 3, 3, 0},         {"date", 91, 9, 0},       {"time", 92, 10, 0},
        {"timestamp", 93, 11, 0},  {"timestamptz", 93, 11, 0}, {"timetz", 92, 10, 0},    {"numeric", 2, 2, 0},
        {"numeric", 2, 2, 0},      {"uuid", -11, -11, 0},      {"bpchar", -8, 1, 1},     {"varchar", -9, 12, 255},
        {"varchar", -10, -1, 300}, {"varchar", -9, 12, 255},   {"interval", -9, 12, 32}, {"json", -9, 12, 255},
        {"name", -9, 12, 63},      {"inet", -9, 12, 50},       {"bpchar", -8, 1, 255},   {"bpchar", -8, 1, 3},
        {"point", -9, 12, 255},    {"int4range", -9, 12, 255}};

    Session on = Open();
    std::unique_ptr<ZEVResultSet> result = on.Run(sql);
    ASSERT_NE(nullptr, result);
    IColumns* const columns = result->GetSelectColumns();
    ASSERT_EQ(sizeof rows / sizeof rows[0], columns->GetColumnCount());
    for (uint16_t i = 0; i < columns->GetColumnCount(); ++i)
    {
        SqlTypeMetadata* const metadata = columns->GetColumn(i)->GetMetadata();
        EXPECT_EQ(rows[i].m_name, N(metadata->GetTypeName())) << i;
        EXPECT_EQ(rows[i].m_defaults, metadata->GetSqlType()) << i << " " << rows[i].m_name;
        if (0 != rows[i].m_size)
        {
            EXPECT_EQ(rows[i].m_size, columns->GetColumn(i)->GetColumnSize()) << i << " " << rows[i].m_name;
        }
    }
    // Column 15 is a numeric without a declared precision and gets 28 and 6 from the driver;
    // column 16 is declared as (10,2) and must keep its own. Column 12, the timestamp, reports its
    // 6 fractional digits as precision.
    EXPECT_EQ(28, columns->GetColumn(15)->GetMetadata()->GetPrecision());
    EXPECT_EQ(6, columns->GetColumn(15)->GetMetadata()->GetScale());
    EXPECT_EQ(10, columns->GetColumn(16)->GetMetadata()->GetPrecision());
    EXPECT_EQ(2, columns->GetColumn(16)->GetMetadata()->GetScale());
    EXPECT_EQ(6, columns->GetColumn(12)->GetMetadata()->GetPrecision());
    result.reset();
    on.Client().DiscardPendingResults(on.Number());

    Session off = Open({{"UseUnicode", "0"},
                        {"TextAsLongVarchar", "0"},
                        {"BoolsAsChar", "0"},
                        {"ByteaAsLongVarBinary", "0"},
                        {"MaxBytea", "300"}});
    off.Client().SendQuery(sql, off.Number());
    // An ODBC 2 application gets the ODBC 2 date and time codes.
    delete off.Client().GetNextResult(off.Number());
    // PQexec below goes straight to the libpq connection, past the client, so everything the
    // client has asked for must be read off first.
    off.Client().DiscardPendingResults(off.Number());
    pg_result* const raw = PQexec(off.Client().GetPGConn(), sql);
    // Built by hand from a raw libpq result, with the session's settings coming in through the
    // client. This is the road on which the test expects the ODBC 2 codes, such as 9, 10 and 11
    // for date, time and timestamp.
    std::unique_ptr<ZEVResultSet> odbc2(
        ZEVResultSet::CreateZEVResultSet(off.Client(), raw, nullptr, false, false, off.Number(), 0));
    for (uint16_t i = 0; i < odbc2->GetSelectColumns()->GetColumnCount(); ++i)
        EXPECT_EQ(rows[i].m_settingsOff, odbc2->GetSelectColumns()->GetColumn(i)->GetMetadata()->GetSqlType())
            << i << " " << rows[i].m_name;
    // The size of a bytea column comes from the MaxBytea setting of this session, 300, since the
    // server declares no length for the type.
    EXPECT_EQ(300u, odbc2->GetSelectColumns()->GetColumn(1)->GetColumnSize());
    // The result set goes before raw is cleared, because PQclear frees the cells and column
    // descriptions it was built from. raw was made by this test and is freed by it.
    odbc2.reset();
    PQclear(raw);
}

TEST_F(StatementLiveTest, EachRetrievalModeReadsEveryRowOnceAndThenEnds)
{
    struct Mode
    {
        char const* m_name;
        Values m_settings;
    };
    // One setting per retrieval mode, and none at all for the rows held in memory. The same query
    // and the same expected text serve all three, so a mode that loses, repeats or reorders a row
    // differs from the others.
    Mode const modes[] = {
        {"in memory", {}}, {"single row", {{"SingleRowMode", "1"}}}, {"copied rows", {{"UseMultipleStatements", "1"}}}};
    for (Mode const& mode : modes)
    {
        Session session = Open(mode.m_settings);
        std::unique_ptr<ZEVResultSet> result = session.Run(ROWS_250);
        ASSERT_NE(nullptr, result) << mode.m_name;
        EXPECT_EQ(RESULT_SET, result->GetResultType());
        EXPECT_EQ(Expected250(), Drain(*result)) << mode.m_name;
        // Moving on after the end must answer false once more: no error, no return to the first
        // row and no wait for further data.
        EXPECT_FALSE(result->Move(DAZ_DIR_NEXT, 0)) << mode.m_name;
        result.reset();
        // The result set is gone by now; this reads off whatever the text still has pending. In
        // the check after it, the temporary pointer from Run lives until the whole expression
        // ends, long enough for Drain to read its rows.
        session.Client().DiscardPendingResults(session.Number());
        // The connection serves the next statement.
        EXPECT_EQ("7;", Drain(*session.Run("select 7"))) << mode.m_name;
    }
}

TEST_F(StatementLiveTest, AServerCursorFetchesInBlocksAndClosesItselfAtTheEnd)
{
    Session session = Open({{"Fetch", "100"}});
    session.Client().SetDeclareFetch(true, session.Number());
    session.Client().SetCursorName("c1", session.Number());
    // Two commands in one text give two results: the declare answers without rows, the fetch with
    // the first 100. No transaction block is open, so "with hold" is what lets the cursor outlive
    // the commit at the end of the text; without it the blocks of rows 101 to 200 and 201 to 250
    // could not be fetched afterwards.
    session.Client().SendQuery(std::string("declare \"c1\" cursor with hold for ") + ROWS_250 + ";fetch 100 in \"c1\"",
                               session.Number());
    std::unique_ptr<ZEVResultSet> declared(session.Client().GetNextResult(session.Number()));
    ASSERT_NE(nullptr, declared);
    EXPECT_EQ(ROW_COUNT, declared->GetResultType());
    std::unique_ptr<ZEVResultSet> result(session.Client().GetNextResult(session.Number()));
    ASSERT_NE(nullptr, result);
    EXPECT_EQ(Expected250(), Drain(*result));
    // Nobody has called CloseCursor: reading to the end is enough to close the cursor.
    EXPECT_TRUE(result->IsClosed());
    result.reset();
    declared.reset();
    // Switched off before the next query, which is a plain select without a cursor. The check has
    // to run on this same connection, as pg_cursors lists only the cursors of the session that
    // asks.
    session.Client().SetDeclareFetch(false, session.Number());
    // The cursor is gone from the server.
    EXPECT_EQ("0;", Drain(*session.Run("select count(*) from pg_cursors where name = 'c1'")));
}

TEST_F(StatementLiveTest, ADivisionByZeroAtRow150OfACursorFetchIsAnErrorNotTheEndOfData)
{
    Session session = Open({{"Fetch", "100"}});
    session.Client().SetDeclareFetch(true, session.Number());
    session.Client().SetCursorName("c2", session.Number());
    // Row 150 divides by zero and lies in the second block, rows 101 to 200. The server computes
    // that block as one command, so its failure takes rows 101 to 149 with it, and exactly the 100
    // rows of the first block can be read.
    session.Client().SendQuery("begin;declare \"c2\" cursor for select 1 / (150 - i) from generate_series(1, 300) "
                               "i;fetch 100 in \"c2\"",
                               session.Number());
    // The results come in the order of the commands: those of begin and declare are dropped here,
    // and the third is the first block of rows.
    delete session.Client().GetNextResult(session.Number());
    delete session.Client().GetNextResult(session.Number());
    std::unique_ptr<ZEVResultSet> result(session.Client().GetNextResult(session.Number()));
    ASSERT_NE(nullptr, result);
    int moved = 0;
    std::string const state = StateAtTheEnd(*result, moved);
    EXPECT_EQ("22012", state);
    EXPECT_EQ(100, moved);
    result.reset();
    // The division has put the transaction into its failed state, in which PostgreSQL refuses
    // every query until it is ended. Without this the closing "select 1" would fail.
    session.Client().ExecuteTransaction("ROLLBACK;");
    session.Client().SetDeclareFetch(false, session.Number());
    EXPECT_EQ("1;", Drain(*session.Run("select 1")));
}

namespace
{
    /// A server cursor opened the way the driver opens one in autocommit: in a transaction of its
    /// own, which closing the cursor commits (so the next block is fetched ahead).
    std::unique_ptr<ZEVResultSet> OwnCursor(Session& io_session, std::string const& in_name, std::string const& in_sql)
    {
        ZEVClient& client = io_session.Client();
        client.SetDeclareFetch(true, io_session.Number());
        client.SetCursorName(in_name, io_session.Number());
        // The first fetch is written here by hand, so its size is taken from the connection's
        // settings to match the blocks the result set fetches later.
        std::string const fetch = std::to_string(client.GetSettings().m_fetchSize);
        // The explicit begin keeps the transaction open between the blocks; the watchers see it as
        // "idle in transaction". It also makes three results: begin and declare are dropped below,
        // and the fetch with the first block is returned.
        client.SendQuery("begin;declare \"" + in_name + "\" cursor with hold for " + in_sql + ";fetch " + fetch +
                             " in \"" + in_name + "\"",
                         io_session.Number());
        delete client.GetNextResult(io_session.Number());
        delete client.GetNextResult(io_session.Number());
        std::unique_ptr<ZEVResultSet> result(client.GetNextResult(io_session.Number()));
        // The mark tells the result set that closing the cursor must also commit, and with it goes
        // the fetching ahead: the cursor in ACursorInTheApplicationsTransactionFetchesNothingAhead
        // lacks the mark and must not fetch. A missing result is passed on as null for the
        // caller's ASSERT.
        if (result)
            result->SetCloseRequiresCommit(true);
        return result;
    }

    /// The cursor is gone, no transaction is left open and the connection serves the next statement.
    void ExpectCursorGoneAndSessionFree(Session& io_session, std::string const& in_name)
    {
        io_session.Client().SetDeclareFetch(false, io_session.Number());
        // libpq keeps this state on the client side from the last answer it read, so asking costs
        // no query. It has to be looked at before the count below is run, while it still tells how
        // the cursor's closing left the connection.
        EXPECT_EQ(TRANS_IDLE, PQtransactionStatus(io_session.Client().GetPGConn()));
        std::unique_ptr<ZEVResultSet> count =
            io_session.Run("select count(*) from pg_cursors where name = '" + in_name + "'");
        // In a helper, a failed ASSERT leaves the helper alone; the calling test goes on.
        ASSERT_NE(nullptr, count);
        EXPECT_EQ("0;", Drain(*count));
    }

    // Rows past 100 take half a second each: a block that is still being fetched.
    char const SLOW_AFTER_100[] =
        "select i, case when i > 100 then pg_sleep(0.5)::text end from generate_series(1, 1000) i";

    // Rows past 100 take 5 ms each: the two blocks fetched ahead are still on their way a moment
    // after the first block is read, and done within a second or two.
    char const SLOWISH_AFTER_100[] =
        "select i, case when i > 100 then pg_sleep(0.005)::text end from generate_series(1, 1000) i";
}

TEST_F(StatementLiveTest, AFetchAheadCursorDeliversEveryRowOnceWhateverTheBlockBoundaries)
{
    struct Case
    {
        int m_rows;
        char const* m_fetch;
    };
    // A short last block, an exact multiple (the last fetch answers no rows), one short block,
    // one full block, blocks of one row.
    for (Case const c : {Case{250, "100"}, Case{200, "100"}, Case{50, "100"}, Case{100, "100"}, Case{5, "1"}})
    {
        Session session = Open({{"Fetch", c.m_fetch}});
        // A name for each case, such as "p250_100", which appears in the failure text as well as
        // on the server.
        std::string const name = "p" + std::to_string(c.m_rows) + "_" + c.m_fetch;
        std::unique_ptr<ZEVResultSet> result =
            OwnCursor(session, name, "select i, 'r' || i from generate_series(1, " + std::to_string(c.m_rows) + ") i");
        ASSERT_NE(nullptr, result) << name;
        std::string expected;
        for (int i = 1; i <= c.m_rows; ++i)
            expected += std::to_string(i) + "|r" + std::to_string(i) + ";";
        // Compared as one text, so a row lost, doubled or out of order at a block boundary shows.
        // With 200 rows in blocks of 100 the third fetch is empty and must end the rows without an
        // error; with 5 rows in blocks of one, each row is a boundary.
        EXPECT_EQ(expected, Drain(*result)) << name;
        EXPECT_TRUE(result->IsClosed()) << name;
        EXPECT_FALSE(result->Move(DAZ_DIR_NEXT, 0)) << name;
        result.reset();
        ExpectCursorGoneAndSessionFree(session, name);
    }
}

TEST_F(StatementLiveTest, AnErrorInTheBlockFetchedAheadIsAnErrorAndEndsTheDriversTransaction)
{
    // Blocks ahead are fetched two at a time: the failing block (row 150) is the first of the two
    // with blocks of 100, the second with blocks of 50.
    for (char const* fetch : {"100", "50"})
    {
        Session session = Open({{"Fetch", fetch}});
        std::string const name = std::string("e") + fetch;
        std::unique_ptr<ZEVResultSet> result =
            OwnCursor(session, name, "select 1 / (150 - i) from generate_series(1, 300) i");
        ASSERT_NE(nullptr, result) << fetch;
        int moved = 0;
        std::string const state = StateAtTheEnd(*result, moved);
        EXPECT_EQ("22012", state) << fetch;
        // Both sizes stop at the same row by different ways. Blocks of 100: the second, rows 101
        // to 200, fails, and one block has been read. Blocks of 50: the second, rows 51 to 100, is
        // good and must still be delivered, although it was fetched together with the failing
        // third, rows 101 to 150.
        EXPECT_EQ(100, moved) << fetch;
        EXPECT_TRUE(result->IsClosed()) << fetch;
        result.reset();
        ExpectCursorGoneAndSessionFree(session, name);
    }
}

TEST_F(StatementLiveTest, ClosingAFetchAheadCursorEarlyDropsTheBlockOnItsWay)
{
    struct Case
    {
        char const* m_name;
        std::string m_sql;
        char const* m_serverState; // of the fetch ahead, before the close
    };
    // The block on its way arrives whole, fails, or is still being computed (and is waited for).
    Session watcher = Open();
    // The awaited state tells the three cases apart: "idle in transaction" means the block has
    // been computed, "(aborted)" that it has failed, "active" that the server is still working on
    // it. The first member also serves as the cursor's name, so it must be a different one in each
    // case.
    for (Case const& c :
         {Case{"ok", "select i from generate_series(1, 1000) i", "idle in transaction"},
          Case{"fails", "select 1 / (150 - i) from generate_series(1, 300) i", "idle in transaction (aborted)"},
          Case{"slow", SLOWISH_AFTER_100, "active"}})
    {
        Session session = Open({{"Fetch", "100"}});
        std::string const name = std::string("close-early-") + c.m_name;
        NameOnServer(session, name);
        std::unique_ptr<ZEVResultSet> result = OwnCursor(session, c.m_name, c.m_sql);
        ASSERT_NE(nullptr, result) << c.m_name;
        // Reads exactly the first block. A 101st move would take the next block and, in the
        // failing case, raise its error, while here the blocks ahead must still be untouched when
        // the cursor is closed.
        for (int i = 0; i < 100; ++i)
            ASSERT_TRUE(result->Move(DAZ_DIR_NEXT, 0)) << c.m_name;
        // The opening text starts with "begin;", so a query that starts with "fetch 100 in" can
        // only be a later one, the fetch ahead. Closing before it is seen would test a cursor with
        // nothing on its way.
        ASSERT_TRUE(WaitForServer(watcher, name,
                                  std::string("query like 'fetch 100 in \"") + c.m_name + "\"%' and state = '" +
                                      c.m_serverState + "'"))
            << c.m_name;
        auto const started = std::chrono::steady_clock::now();
        // In the failing case the error belongs to rows the application never asked for, so
        // closing must not report it. In the slow case the close waits: two blocks of 100 rows at
        // 5 ms each are about one second, far below the limit of 20.
        EXPECT_EQ("no error", StateOf([&] { result->CloseCursor(); })) << c.m_name;
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20)) << c.m_name;
        EXPECT_TRUE(result->IsClosed()) << c.m_name;
        EXPECT_FALSE(result->Move(DAZ_DIR_NEXT, 0)) << c.m_name;
        result.reset();
        ExpectCursorGoneAndSessionFree(session, c.m_name);
    }
}

TEST_F(StatementLiveTest, ClosingAFetchAheadCursorEarlyKeepsWhatTheDeliveredRowsWrote)
{
    // Each row the cursor computes writes a note: closing while blocks are fetched ahead must not
    // fail the driver's transaction (a cancel would, and its rollback would drop the notes of the
    // rows the application has read).
    Session session = Open({{"Fetch", "100"}});
    Session watcher = Open();
    NameOnServer(session, "close-early-notes");
    session.Exec("create temp table notes(i int)");
    session.Exec("create function pg_temp.note(n int) returns int language sql volatile as "
                 "'insert into notes values (n); select n'");
    // The function is volatile and called for each row, so the number of notes tells how many rows
    // the server has computed, whether or not they were delivered.
    std::unique_ptr<ZEVResultSet> result =
        OwnCursor(session, "w1",
                  "select pg_temp.note(i), case when i > 100 then pg_sleep(0.005)::text end "
                  "from generate_series(1, 1000) i");
    ASSERT_NE(nullptr, result);
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(result->Move(DAZ_DIR_NEXT, 0));
    ASSERT_TRUE(WaitForServer(watcher, "close-early-notes", "query like 'fetch 100 in \"w1\"%' and state = 'active'"));
    EXPECT_EQ("no error", StateOf([&] { result->CloseCursor(); }));
    result.reset();
    ExpectCursorGoneAndSessionFree(session, "w1");
    // At least 100 notes: the rows read were committed and not rolled back, which would leave 0.
    // At most 300: the first block and two ahead. PostgreSQL runs a "with hold" cursor that is
    // still open at commit to its end, which would leave 1000, so the cursor must be closed before
    // the commit. Two true values read as "1|1;".
    std::unique_ptr<ZEVResultSet> count = session.Run("select count(*) >= 100, count(*) <= 300 from notes");
    ASSERT_NE(nullptr, count);
    EXPECT_EQ("1|1;", Drain(*count));
}

TEST_F(StatementLiveTest, ACancelReachesTheFetchRunningAheadAndTheConnectionStaysUsable)
{
    Session session = Open({{"Fetch", "100"}});
    Session watcher = Open();
    NameOnServer(session, "cancel-ahead");
    std::unique_ptr<ZEVResultSet> result = OwnCursor(session, "k1", SLOW_AFTER_100);
    ASSERT_NE(nullptr, result);
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(result->Move(DAZ_DIR_NEXT, 0));
    // The time is taken before the canceller starts. Left alone, the second block would need 100
    // rows at half a second each, 50 seconds, so ending within 20 shows that the cancel reached
    // the server.
    auto const started = std::chrono::steady_clock::now();
    std::thread canceller(
        [&]
        {
            // Once the fetch ahead runs on the server; a cancel before it would reach nothing.
            EXPECT_TRUE(
                WaitForServer(watcher, "cancel-ahead", "query like 'fetch 100 in \"k1\"%' and state = 'active'"));
            // Called while the main thread is inside Move on the same client. Apart from this call
            // the thread uses the watcher's connection, so the two threads do not share one for
            // their queries.
            session.Client().Cancel();
        });
    // The 101st row is not there yet, so this move waits for the block being fetched, and the
    // cancel has to surface here as an error, not as the end of the rows.
    std::string const state = StateOf([&] { result->Move(DAZ_DIR_NEXT, 0); });
    canceller.join();
    // Either state may be the answer: 57014 is PostgreSQL's for a cancelled query, HY008 is ODBC's
    // for a cancelled operation.
    EXPECT_TRUE(("57014" == state) || ("HY008" == state)) << state;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    EXPECT_TRUE(result->IsClosed());
    result.reset();
    ExpectCursorGoneAndSessionFree(session, "k1");
}

TEST_F(StatementLiveTest, AnotherCommandWhileABlockIsOnItsWayLeavesTheBlockToTheCursor)
{
    // A session statement and a transaction statement (the connection's own roads, which take no
    // execution lock) run while the second block is being fetched: the cursor still gets it.
    Session session = Open({{"Fetch", "100"}});
    std::unique_ptr<ZEVResultSet> result = OwnCursor(session, "m1", "select i from generate_series(1, 250) i");
    ASSERT_NE(nullptr, result);
    std::string text;
    // Ten rows leave 90 of the first block unread, so the cursor does not yet need the block on
    // its way when the other commands come in.
    for (int i = 0; i < 10; ++i)
    {
        ASSERT_TRUE(result->Move(DAZ_DIR_NEXT, 0));
        text += Cell(*result, 0) + ";";
    }
    // The connection carries one command at a time, so the answer to the fetch ahead must be taken
    // off it before this statement can run. Those rows have to be kept for the cursor: thrown
    // away, rows 101 onwards would be missing from the text.
    EXPECT_TRUE(session.Client().ExecuteSessionStatement("Test", "set application_name = 'ahead'"));
    EXPECT_EQ("no error", StateOf([&] { session.Client().ExecuteTransaction("BEGIN;"); }));
    // Added to the ten rows already in the text, so the comparison covers the change from rows
    // read before the two commands to those read after.
    text += Drain(*result);
    std::string expected;
    for (int i = 1; i <= 250; ++i)
        expected += std::to_string(i) + ";";
    EXPECT_EQ(expected, text);
    EXPECT_TRUE(result->IsClosed());
    result.reset();
    // PostgreSQL does not nest transactions: a BEGIN inside an open one draws a warning and no
    // error. The one commit at the cursor's close is thus enough, and the connection must be idle
    // here.
    ExpectCursorGoneAndSessionFree(session, "m1");
}

TEST_F(StatementLiveTest, AFailedBlockKeptForTheCursorIsItsErrorWhenReached)
{
    Session session = Open({{"Fetch", "100"}});
    std::unique_ptr<ZEVResultSet> result =
        OwnCursor(session, "m2", "select 1 / (150 - i) from generate_series(1, 300) i");
    ASSERT_NE(nullptr, result);
    // Declared outside the loop because StateAtTheEnd counts on from it: 10 rows here and 90 more
    // make the 100 expected below.
    int moved = 0;
    for (; moved < 10; ++moved)
        ASSERT_TRUE(result->Move(DAZ_DIR_NEXT, 0));
    // The fetch ahead has failed the transaction: the statement after it fails too.
    EXPECT_FALSE(session.Client().ExecuteSessionStatement("Test", "set application_name = 'ahead'"));
    std::string const state = StateAtTheEnd(*result, moved);
    // The error must be the division's own. The statement above has failed since then with a
    // different one, that of a command in a failed transaction, and it must not take the place of
    // the first.
    EXPECT_EQ("22012", state);
    EXPECT_EQ(100, moved);
    result.reset();
    ExpectCursorGoneAndSessionFree(session, "m2");
}

TEST_F(StatementLiveTest, ACursorInTheApplicationsTransactionFetchesNothingAhead)
{
    // A failing block the application never reaches must not abort its transaction.
    Session session = Open({{"Fetch", "100"}});
    Session watcher = Open();
    NameOnServer(session, "own-transaction");
    session.Client().SetDeclareFetch(true, session.Number());
    session.Client().SetCursorName("a1", session.Number());
    session.Client().SendQuery("begin;create temp table kept(x int);insert into kept values (7);"
                               "declare \"a1\" cursor for select 1 / (150 - i) from generate_series(1, 300) i;"
                               "fetch 100 in \"a1\"",
                               session.Number());
    // Drops the answers to begin, create, insert and declare. The fifth result is the block of
    // rows.
    for (int i = 0; i < 4; ++i)
        delete session.Client().GetNextResult(session.Number());
    std::unique_ptr<ZEVResultSet> result(session.Client().GetNextResult(session.Number()));
    ASSERT_NE(nullptr, result);
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(result->Move(DAZ_DIR_NEXT, 0));
    // The server is idle after the application's own text: no fetch followed it.
    ASSERT_TRUE(WaitForServer(watcher, "own-transaction", "state like 'idle in transaction%'"));
    // The wait above accepts the failed state too, so it ends either way, and this line decides. A
    // fetch ahead would have run into row 150, leaving the state "idle in transaction (aborted)"
    // and a query that starts with "fetch".
    EXPECT_TRUE(ServerShows(watcher, "own-transaction", "state = 'idle in transaction' and query like 'begin;%'"));
    // This cursor is not marked as requiring a commit, so closing it must leave the application's
    // transaction open: TRANS_INTRANS below, neither idle nor failed.
    result->CloseCursor();
    result.reset();
    session.Client().SetDeclareFetch(false, session.Number());
    EXPECT_EQ(TRANS_INTRANS, PQtransactionStatus(session.Client().GetPGConn()));
    // The table was created and filled in the transaction that is still open, so reading 7 shows
    // that it was neither rolled back nor aborted by the cursor's close.
    EXPECT_EQ("7;", Drain(*session.Run("select x from kept")));
    session.Client().DiscardPendingResults(session.Number());
    session.Client().ExecuteTransaction("ROLLBACK;");
}

// The stream holds one row at a time: reading many rows leaves the memory in use where the first
// rows left it. (Were the rows kept, the 20,000 of about 300 bytes each would add some 6 MB.)
TEST_F(StatementLiveTest, TheSingleRowStreamHoldsOneRowAtATime)
{
    Session session = Open({{"SingleRowMode", "1"}});
    std::unique_ptr<ZEVResultSet> result = session.Run("select i, repeat('x', 200) from generate_series(1, 20000) i");
    ASSERT_NE(nullptr, result);
    int moved = 0;
    // The first rows size the buffers.
    for (; moved < 1000; ++moved)
        ASSERT_TRUE(result->Move(DAZ_DIR_NEXT, 0));
    // Taken after 1000 rows, so that buffers which grow to fit the first rows are not counted as
    // growth of the stream.
    size_t const settled = KadroTest::AllocatedBytes();
    size_t peak = settled;
    std::string last;
    while (result->Move(DAZ_DIR_NEXT, 0))
    {
        ++moved;
        // Memory is measured at every 500th row, from 1500 to 20000. As 20000 is itself a multiple
        // of 500, the last sample is the last row, which the check on "last" relies on.
        if (0 == moved % 500)
        {
            last = Cell(*result, 0);
            peak = std::max(peak, KadroTest::AllocatedBytes());
        }
    }
    EXPECT_EQ(20000, moved);
    EXPECT_EQ("20000", last);
    // The limit is 1 MiB. Keeping the 19,000 rows after the warm-up would take more than five
    // times that. peak starts at settled and can only rise, so the unsigned difference does not
    // wrap.
    EXPECT_LT(peak - settled, 1u << 20) << "bytes in use grew from " << settled << " to " << peak;
}

TEST_F(StatementLiveTest, AnErrorInTheMiddleOfASingleRowStreamIsAnErrorNotTheEndOfData)
{
    Session session = Open({{"SingleRowMode", "1"}});
    std::unique_ptr<ZEVResultSet> result = session.Run("select 1 / (150 - i) from generate_series(1, 300) i");
    ASSERT_NE(nullptr, result);
    int moved = 0;
    EXPECT_EQ("22012", StateAtTheEnd(*result, moved));
    // Here rows come one by one and not in blocks, so all 149 before the failing one are
    // delivered. A cursor with blocks of 100 stops at 100 on the same query.
    EXPECT_EQ(149, moved);
    result.reset();
    EXPECT_EQ("1;", Drain(*session.Run("select 1")));
}

TEST_F(StatementLiveTest, ARowLimitEndsTheRowsAndLeavesTheConnectionFree)
{
    for (Values const& settings : {Values{}, Values{{"SingleRowMode", "1"}}, Values{{"UseMultipleStatements", "1"}}})
    {
        Session session = Open(settings);
        // The limit has to be in place before the text is run. It is taken back right after,
        // before any row is read, so the five rows also show that the result keeps the limit it
        // was started with.
        session.Client().SetMaxRows(5);
        std::unique_ptr<ZEVResultSet> result = session.Run("select i from generate_series(1, 1000) i");
        session.Client().SetMaxRows(0);
        EXPECT_EQ("1;2;3;4;5;", Drain(*result));
        result.reset();
        // The query produced 1000 rows and five were read. Whatever the mode left unread has to be
        // taken off the connection before the next statement.
        session.Client().DiscardPendingResults(session.Number());
        EXPECT_EQ("1;", Drain(*session.Run("select 1")));
    }
}

TEST_F(StatementLiveTest, FollowingResultsJoinTheListWithTheirRowCountsAndErrors)
{
    Session session = Open();
    session.Exec("create temp table t(a int)");
    ZEVResults list;
    // With the client and the number the list can read the following results by itself, which
    // happens below while the current one is drained.
    list.SetSession(&session.Client(), session.Number());
    session.Client().SendQuery("select 1; insert into t values (1), (2), (3); select 2; select 1 / 0",
                               session.Number());
    ZEVResultSet* const first = session.Client().GetNextResult(session.Number());
    // The list takes the raw pointer and this test does not delete it. The link back, set on the
    // next line, is needed too: through it the end of the first result's rows can bring the
    // following results into the list.
    list.AddResult(first);
    first->SetOwningResults(&list);
    EXPECT_EQ("1;", Drain(*first));
    // One result was added by hand, and draining it brought in two more: the insert's row count
    // and the second select. Filling stops at a result with rows; the fourth joins when that one
    // has been drained, which makes the count 4 below.
    ASSERT_EQ(3u, list.GetResultsCount());
    ASSERT_TRUE(list.Next());
    uint64_t count = 0;
    EXPECT_TRUE(list.GetCurrentResult()->GetRowCount(count));
    EXPECT_EQ(3u, count);
    ASSERT_TRUE(list.Next());
    EXPECT_EQ("2;", Drain(*static_cast<ZEVResultSet*>(list.GetCurrentResult())));
    ASSERT_EQ(4u, list.GetResultsCount());
    ASSERT_TRUE(list.Next());
    // The failed command takes a place in the list like any result, and its error comes when that
    // entry is asked about. Draining "select 2" before it therefore reports nothing.
    EXPECT_EQ("22012", StateOf([&] { list.GetCurrentResult()->GetResultType(); }));
    // The execution was released: another statement may claim the session.
    EXPECT_EQ(-1, session.Client().GetCurrentExecutionNumber());
}

TEST_F(StatementLiveTest, ServerErrorsCarryTheirSqlStatesAndTheSessionStaysUsable)
{
    Session session = Open();
    struct Case
    {
        char const* m_sql;
        char const* m_state;
    };
    // A syntax error, an unknown table, a division by zero and text that is no integer: four
    // errors PostgreSQL finds at different stages, each with a SQLSTATE of its own that must
    // arrive unchanged.
    for (Case const& c : {Case{"selec 1", "42601"}, Case{"select * from no_such_table", "42P01"},
                          Case{"select 1 / 0", "22012"}, Case{"select 'x'::int", "22P02"}})
    {
        EXPECT_EQ(c.m_state, StateOf([&] { session.Run(c.m_sql); })) << c.m_sql;
        EXPECT_EQ("1;", Drain(*session.Run("select 1"))) << c.m_sql;
        // The one session serves all the cases, so it has to be free again before the next failing
        // text is sent.
        session.Client().DiscardPendingResults(session.Number());
    }
    // The absorbing form logs and answers null.
    EXPECT_EQ(nullptr, session.Client().ExecuteDirect("selec 1", session.Number(), false));
}

TEST_F(StatementLiveTest, RowCountsOfCommandsAndTheEmptyQuery)
{
    Session session = Open();
    session.Exec("create temp table u(a int)");
    std::unique_ptr<ZEVResultSet> insert = session.Run("insert into u select generate_series(1, 3)");
    uint64_t count = 0;
    EXPECT_EQ(ROW_COUNT, insert->GetResultType());
    EXPECT_TRUE(insert->GetRowCount(count));
    EXPECT_EQ(3u, count);
    insert.reset();
    session.Client().DiscardPendingResults(session.Number());
    std::unique_ptr<ZEVResultSet> update = session.Run("update u set a = a + 1");
    EXPECT_TRUE(update->GetRowCount(count));
    EXPECT_EQ(3u, count);
    update.reset();
    session.Client().DiscardPendingResults(session.Number());
    std::unique_ptr<ZEVResultSet> empty = session.Run("");
    EXPECT_EQ(ROW_COUNT, empty->GetResultType());
    EXPECT_FALSE(empty->HasRowCount());
}

TEST_F(StatementLiveTest, ACancelFromAnotherThreadStopsPgSleepAndTheConnectionStaysUsable)
{
    Session session = Open();
    Session watcher = Open();
    NameOnServer(session, "cancel-sleep");
    // Sending does not wait for the answer; the wait happens in GetNextResult further down. That
    // leaves time to start the canceller in between.
    session.Client().SendQuery("select pg_sleep(30)", session.Number());
    auto const started = std::chrono::steady_clock::now();
    std::thread canceller(
        [&]
        {
            // Once the sleep runs on the server; a cancel before it would reach nothing.
            EXPECT_TRUE(WaitForServer(watcher, "cancel-sleep", "query = 'select pg_sleep(30)' and state = 'active'"));
            session.Client().Cancel();
        });
    std::string const state = StateOf([&] { delete session.Client().GetNextResult(session.Number()); });
    canceller.join();
    EXPECT_TRUE(("57014" == state) || ("HY008" == state)) << state;
    // The limit lies below the 30 seconds of the sleep, so a cancel that did nothing fails here
    // even though the statement would end in time by itself.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    EXPECT_EQ("1;", Drain(*session.Run("select 1")));
}

TEST_F(StatementLiveTest, OneStatementAtATimeOwnsTheSession)
{
    Session session = Open();
    // Creating the second statement is allowed while the first owns the session. The claim is made
    // later, by its CreateDataEngine.
    std::unique_ptr<ZEVStatement> second(static_cast<ZEVStatement*>(session.m_connection->CreateStatement()));
    // The same thread: refused at once instead of waiting for itself.
    EXPECT_EQ("HY014", StateOf([&] { second->CreateDataEngine(); }));
    // Another thread waits until the owner finishes.
    KadroTest::ThreadSignal trying;
    KadroTest::ThreadSignal claimed;
    // Atomic because one thread writes it and the other reads it. It is set before trying is
    // raised, so the main thread has a real id once its wait returns.
    std::atomic<pid_t> otherId(0);
    std::thread other(
        [&]
        {
            otherId = KadroTest::ThreadId();
            trying.Raise();
            AutoPtr<IDataEngine> engine = second->CreateDataEngine();
            claimed.Raise();
            EXPECT_EQ("1;", Drain(*std::unique_ptr<ZEVResultSet>(
                                [&]
                                {
                                    auto& e = *static_cast<DUVAdirIriruv*>(engine.Get());
                                    e.GetClient().SendQuery("select 1", e.GetExecutionNumber());
                                    return e.GetClient().GetNextResult(e.GetExecutionNumber());
                                }())));
        });
    // Asleep in its claim and still waiting a while later.
    EXPECT_TRUE(trying.Wait() && KadroTest::WaitUntilAsleep(otherId));
    // Being asleep for a moment could have other causes; still having no claim 200 ms later shows
    // that the thread waits for the owner.
    EXPECT_FALSE(claimed.WaitFor(std::chrono::milliseconds(200)));
    // Replacing the engine destroys it, which gives the session back and wakes the other thread.
    // It must come before the join: the other way round, each thread would wait for the other.
    // From here on session has no engine and can run nothing.
    session.m_engine = AutoPtr<IDataEngine>();
    other.join();
    EXPECT_TRUE(claimed.IsRaised());
}

TEST_F(StatementLiveTest, TheSessionIsSetUpForTheTextReaders)
{
    // The role's own DateStyle is not the server's default: the session's comes from the driver.
    Session session = Open({{"UID", "datestyle_user"}, {"PWD", "datestyle-pass"}});
    // Checks the set-up itself: the role really has a DateStyle other than ISO stored on the
    // server. If it had none, the check below would pass without the driver doing anything.
    ASSERT_EQ("{\"DateStyle=SQL, DMY\"};",
              Drain(*session.Run("select s.setconfig from pg_db_role_setting s join pg_roles r on r.oid = s.setrole "
                                 "where r.rolname = current_user")));
    // find answers 0 only when the text starts with "ISO". Any other place, or none, gives another
    // number, so this is a check for the beginning.
    EXPECT_EQ(0u, Drain(*session.Run("show DateStyle")).find("ISO"));
    // The infinities become fixed dates: infinity reads as the last day of 9999 and -infinity as
    // the first day of 9999 BC. The fraction of the timestamp keeps one digit, as the server sent
    // it.
    EXPECT_EQ("2021-01-05|2021-01-05 10:11:12.5|9999-12-31|9999-01-01 00:00:00 BC;",
              Drain(*session.Run("select '2021-01-05'::date, '2021-01-05 10:11:12.5'::timestamp, 'infinity'::date, "
                                 "'-infinity'::timestamp")));
}

TEST_F(StatementLiveTest, AFailingCommitIsReportedNotAbsorbed)
{
    Session session = Open();
    // A deferred constraint is checked at commit and not at the insert, so the two equal values
    // are accepted at first and it is the COMMIT that fails. The table is created before the
    // BEGIN, so it is still there after the rollback for the count below.
    session.Exec("create temp table d(a int unique deferrable initially deferred)");
    session.Client().ExecuteTransaction("BEGIN;");
    session.Exec("insert into d values (1), (1)");
    // ODBC's state for a commit rolled back by a constraint; the server's 23505 stays in the text.
    EXPECT_EQ("40002", StateOf([&] { session.Client().ExecuteTransaction("COMMIT;"); }));
    EXPECT_EQ("0;", Drain(*session.Run("select count(*) from d")));
}

TEST_F(StatementLiveTest, CellsReadInPiecesAndBinaryFormsDecode)
{
    Session session = Open();
    std::unique_ptr<ZEVResultSet> result =
        session.Run("select 'abcdefghij'::text, '\\x414243'::bytea, true, false, null::int");
    ASSERT_TRUE(result->Move(DAZ_DIR_NEXT, 0));
    IColumns* const columns = result->GetSelectColumns();
    SqlDataFactory& factory = *SingletonWrapperT<SqlDataFactory>::GetInstance();
    std::unique_ptr<SqlData> text(factory.CreateNewSqlData(columns->GetColumn(0)->GetMetadata()));
    std::string pieces;
    std::vector<bool> more;
    // Pieces of 4 from a text of 10: offsets 0, 4 and 8 give 4, 4 and 2 characters. RetrieveData
    // answers whether more follows, so the last, short piece answers false.
    for (int64_t offset = 0; offset < 10; offset += 4)
    {
        more.push_back(result->RetrieveData(0, text.get(), offset, 4));
        pieces += std::string(static_cast<char*>(text->GetBuffer()), text->GetLength()) + "/";
    }
    EXPECT_EQ("abcd/efgh/ij/", pieces);
    EXPECT_EQ((std::vector<bool>{true, true, false}), more);
    std::unique_ptr<SqlData> bytes(factory.CreateNewSqlData(columns->GetColumn(1)->GetMetadata()));
    // Offset and length count decoded bytes and not the hexadecimal digits the server sends: two
    // bytes from offset 0 are "AB", and offset 2 gives the remaining "C".
    EXPECT_TRUE(result->RetrieveData(1, bytes.get(), 0, 2));
    EXPECT_EQ("AB", std::string(static_cast<char*>(bytes->GetBuffer()), bytes->GetLength()));
    EXPECT_FALSE(result->RetrieveData(1, bytes.get(), 2, 2));
    EXPECT_EQ("C", std::string(static_cast<char*>(bytes->GetBuffer()), bytes->GetLength()));
    EXPECT_EQ("1", Cell(*result, 2));
    EXPECT_EQ("0", Cell(*result, 3));
    EXPECT_EQ("<null>", Cell(*result, 4));
    result.reset();
    session.Client().DiscardPendingResults(session.Number());

    // Makes the server send bytea in its other text form. The literal below reaches it as a, an
    // escaped backslash, b and the octal code 001, which are four bytes once decoded.
    session.Exec("set bytea_output = 'escape'");
    result = session.Run("select 'a\\\\b\\001'::bytea");
    ASSERT_TRUE(result->Move(DAZ_DIR_NEXT, 0));
    std::unique_ptr<SqlData> escaped(factory.CreateNewSqlData(result->GetSelectColumns()->GetColumn(0)->GetMetadata()));
    EXPECT_FALSE(result->RetrieveData(0, escaped.get(), 0, RETRIEVE_ALL_DATA));
    EXPECT_EQ(std::string("a\\b\x01", 4), std::string(static_cast<char*>(escaped->GetBuffer()), escaped->GetLength()));
    // Again an offset into the decoded bytes. In the server's text the backslash is written as two
    // characters, so the same offset taken there would land on the second of them and not on b.
    EXPECT_FALSE(result->RetrieveData(0, escaped.get(), 2, RETRIEVE_ALL_DATA));
    EXPECT_EQ(std::string("b\x01", 2), std::string(static_cast<char*>(escaped->GetBuffer()), escaped->GetLength()));
}

namespace
{
    /// Keeps every value of its column's segments as text, row after row.
    class CollectingProcessor : public IBulkProcessor
    {
    public:
        explicit CollectingProcessor(uint16_t in_column, bool in_fail = false) : m_column(in_column), m_fail(in_fail) {}

        uint16_t GetColumnIndex() override { return m_column; }

        uint64_t Process(AbstractColumnSegment const& in_segment) override
        {
            // Thrown from within the conversion, so it starts on whatever thread runs this
            // column's task. AWorkerFailureReachesTheFetchingThreadAndThePoolGoesOn uses this.
            if (m_fail)
                throw std::runtime_error("converter failed");
            for (uint64_t row = 0; row < in_segment.m_rowCount; ++row)
            {
                // m_kind says which of the two segment types this is, and each cast is valid only
                // in its own branch. One kind holds a pointer and a length per cell, the other a
                // block of values at fixed distances with a separate row of lengths.
                if (AbstractColumnSegment::DATA_LENGTH == in_segment.m_kind)
                {
                    DataLengthColumn const& cell =
                        static_cast<DataLengthColumnSegment const&>(in_segment).m_columns[row];
                    m_values.push_back(
                        (COLUMN_SEGMENT_NULL_LENGTH == cell.m_length)
                            ? std::string("<null>")
                            : std::string(static_cast<char const*>(cell.m_data), static_cast<size_t>(cell.m_length)));
                }
                else
                {
                    auto const& fixed = static_cast<FixedRowSizeColumnSegment const&>(in_segment);
                    // The stride is in bytes, so the address is worked out on a char pointer
                    // before it is read as a length. Lengths need not lie next to each other.
                    int64_t const length = *reinterpret_cast<int64_t const*>(
                        reinterpret_cast<char const*>(fixed.m_lengths) + row * fixed.m_lengthStride);
                    // Reads a single byte per row and writes it as a number, which suits one-byte
                    // values such as a bit. A wider fixed-size type would show just its first
                    // byte, so such a column needs a branch of its own.
                    m_values.push_back((COLUMN_SEGMENT_NULL_LENGTH == length)
                                           ? std::string("<null>")
                                           : std::to_string(static_cast<unsigned char const*>(
                                                 fixed.m_data)[row * fixed.m_dataStride]));
                }
            }
            return in_segment.m_rowCount;
        }

        std::vector<std::string> m_values;

    private:
        uint16_t m_column;
        bool m_fail;
    };

    /// Every column's values of a result read by bulk fetch in blocks, and how many rows came.
    std::vector<std::vector<std::string>> BulkColumns(ZEVResultSet& io_result, uint16_t in_columns, uint64_t in_block,
                                                      uint64_t& out_rows)
    {
        // Two lists for the same objects: owners keeps them alive, processors lends their
        // addresses to BulkFetch. The objects are allocated one by one, so their addresses stay
        // valid while the vectors grow.
        std::vector<std::unique_ptr<CollectingProcessor>> owners;
        std::vector<IBulkProcessor*> processors;
        for (uint16_t c = 0; c < in_columns; ++c)
        {
            owners.emplace_back(new CollectingProcessor(c));
            processors.push_back(owners.back().get());
        }
        out_rows = 0;
        // BulkFetch answers the number of rows delivered, and 0 means the end. 2500 rows in blocks
        // of 1000 come as 1000, 1000, 500 and then 0. A short block does not end the loop.
        for (uint64_t fetched = 0; 0 != (fetched = io_result.BulkFetch(in_block, processors));)
            out_rows += fetched;
        std::vector<std::vector<std::string>> columns;
        for (auto const& owner : owners)
            columns.push_back(owner->m_values);
        return columns;
    }

    // Ten columns of different types, with a null in every fifth row of the eighth. The tests
    // below use the number 10 and the 2500 rows as fixed values, so both must change with this
    // text.
    char const MIXED[] = "select i, i::int8 * 1000, i::numeric / 7, 'row ' || i, "
                         "timestamp '2020-01-01' + i * interval '1 minute', i / 3.0::float8, i % 2 = 0, "
                         "case when i % 5 = 0 then null else i end, i::int2, date '2020-01-01' + i "
                         "from generate_series(1, 2500) i";
}

TEST_F(StatementLiveTest, BulkFetchDeliversTheSameValuesAsRowByRowInBothModes)
{
    // The third setting changes the column "i % 2 = 0": with BoolsAsChar off a bool is reported as
    // a bit (-7 in the type table above) instead of text, so its cells take another way to the
    // same values.
    for (Values const& settings : {Values{}, Values{{"UseMultipleStatements", "1"}}, Values{{"BoolsAsChar", "0"}}})
    {
        Session rowSession = Open(settings);
        std::unique_ptr<ZEVResultSet> rows = rowSession.Run(MIXED);
        std::vector<std::vector<std::string>> expected(10);
        while (rows->Move(DAZ_DIR_NEXT, 0))
            for (uint16_t c = 0; c < 10; ++c)
                expected[c].push_back(Cell(*rows, c));
        rows.reset();
        rowSession.Client().DiscardPendingResults(rowSession.Number());

        std::unique_ptr<ZEVResultSet> bulk = rowSession.Run(MIXED);
        // The zero-based indexes of the bound columns, here all ten. The answer depends on the
        // settings and the result's columns, so it is asked for each setting.
        std::set<uint32_t> bound = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        ASSERT_TRUE(bulk->IsBulkFetchSupported(bound));
        uint64_t total = 0;
        std::vector<std::vector<std::string>> const columns = BulkColumns(*bulk, 10, 1000, total);
        EXPECT_EQ(2500u, total);
        for (uint16_t c = 0; c < 10; ++c)
        {
            EXPECT_EQ(expected[c], columns[c]) << c;
        }
        bulk.reset();
        rowSession.Client().DiscardPendingResults(rowSession.Number());
    }
}

TEST_F(StatementLiveTest, TheSameSegmentsComeOutOfPoolsOfOneTwoFourAndEightWorkers)
{
    Session session = Open();
    std::unique_ptr<ZEVResultSet> result = session.Run(MIXED);
    std::vector<std::vector<std::string>> first;
    for (uint32_t workers : {1u, 2u, 4u, 8u})
    {
        // Builders and processors are made anew for each pool, as the processors collect their
        // values and those of one run must not mix with the next. The result itself is shared by
        // all runs: each block is addressed by its start row, so the rows can be converted again.
        std::vector<std::unique_ptr<ColumnSegmentBuilder>> builders;
        std::vector<std::unique_ptr<CollectingProcessor>> processors;
        for (uint16_t c = 0; c < 10; ++c)
        {
            builders.emplace_back(
                BuildColumnSegment(*result, *result->GetSelectColumns()->GetColumn(c)->GetMetadata(), c));
            processors.emplace_back(new CollectingProcessor(c));
        }
        SizeBoundedThreadPool pool(workers);
        // Blocks large enough that every pool size shares them out.
        uint64_t const block = 1300;
        ASSERT_LT(1u, SizeBoundedThreadPool::Participants(10, block, 1));
        // Two blocks, starting at 0 and 1300. The second also asks for 1300 rows where 1200 are
        // left, and the check on 2500 values below shows that it is cut to what exists.
        for (uint64_t start = 0; start < 2500; start += block)
        {
            std::vector<BulkConversionTask*> tasks;
            for (uint16_t c = 0; c < 10; ++c)
                tasks.push_back(new BulkConversionTask(builders[c].get(), processors[c].get(), block, start));
            // One task per column, each with its own builder and processor, so two workers do not
            // touch the same one. The second batch uses them again and appends to the same lists,
            // so a batch must have finished before the next is given out. The tasks are not
            // touched after this call.
            pool.RunBatch(tasks);
        }
        std::vector<std::vector<std::string>> values;
        for (auto const& processor : processors)
            values.push_back(processor->m_values);
        // The run with one worker sets the pattern; the larger pools have to give the same values
        // in the same order.
        if (first.empty())
            first = values;
        EXPECT_EQ(first, values) << workers;
        EXPECT_EQ(2500u, values[0].size());
    }
}

TEST_F(StatementLiveTest, AWorkerFailureReachesTheFetchingThreadAndThePoolGoesOn)
{
    Session session = Open();
    std::unique_ptr<ZEVResultSet> result = session.Run(MIXED);
    std::set<uint32_t> bound = {0, 3};
    ASSERT_TRUE(result->IsBulkFetchSupported(bound));
    CollectingProcessor good(0);
    CollectingProcessor bad(3, true);
    std::vector<IBulkProcessor*> processors = {&good, &bad};
    // The exception must arrive on the calling thread with its type intact, although the good
    // column is converted in the same batch.
    EXPECT_THROW(result->BulkFetch(100, processors), std::runtime_error);
    // Every task was counted: the next block runs on the same pool.
    CollectingProcessor again(3);
    processors = {&good, &again};
    EXPECT_EQ(100u, result->BulkFetch(100, processors));
}

TEST_F(StatementLiveTest, BulkFetchIsRefusedWithABinaryColumnAndInTheStreamingModes)
{
    Session session = Open();
    std::unique_ptr<ZEVResultSet> binary = session.Run("select 1, '\\x00'::bytea");
    // Only the integer column is bound, and bulk fetch is still refused: a bytea anywhere in the
    // result is enough. With SingleRowMode it is refused even for a plain integer.
    std::set<uint32_t> bound = {0};
    EXPECT_FALSE(binary->IsBulkFetchSupported(bound));
    binary.reset();
    session.Client().DiscardPendingResults(session.Number());
    Session streaming = Open({{"SingleRowMode", "1"}});
    std::unique_ptr<ZEVResultSet> stream = streaming.Run("select 1");
    EXPECT_FALSE(stream->IsBulkFetchSupported(bound));
}

TEST_F(StatementLiveTest, ARowLimitShortensBulkBlocks)
{
    Session session = Open();
    session.Client().SetMaxRows(10);
    std::unique_ptr<ZEVResultSet> result = session.Run("select i from generate_series(1, 100) i");
    session.Client().SetMaxRows(0);
    std::set<uint32_t> bound = {0};
    ASSERT_TRUE(result->IsBulkFetchSupported(bound));
    CollectingProcessor processor(0);
    std::vector<IBulkProcessor*> processors = {&processor};
    // 25 rows are asked for and the limit of 10 cuts the block short; the next call answers 0
    // although the server had 100. The limit was cleared before this, so it is the result that
    // remembers it.
    EXPECT_EQ(10u, result->BulkFetch(25, processors));
    EXPECT_EQ(0u, result->BulkFetch(25, processors));
}

TEST_F(StatementLiveTest, CopiedRowsOutliveTheSessionReadingTheFollowingResults)
{
    // The session frees its current result whenever it reads the next one or discards what is
    // pending: the copied-rows result set must keep its rows through both, row by row and in bulk.
    Session session = Open({{"UseMultipleStatements", "1"}});
    session.Client().SendQuery(std::string(ROWS_250) + "; select 2; " + ROWS_250, session.Number());
    // Fetching the second and third results makes the session free the one before. All three are
    // read only after that, so rows that still pointed into the session's memory would show as
    // wrong text.
    std::unique_ptr<ZEVResultSet> first(session.Client().GetNextResult(session.Number()));
    ASSERT_NE(nullptr, first);
    std::unique_ptr<ZEVResultSet> second(session.Client().GetNextResult(session.Number()));
    ASSERT_NE(nullptr, second);
    std::unique_ptr<ZEVResultSet> third(session.Client().GetNextResult(session.Number()));
    ASSERT_NE(nullptr, third);
    session.Client().DiscardPendingResults(session.Number());
    // The session holds no result any more; whatever is read from here on comes from the copies.
    EXPECT_EQ(nullptr, session.Client().GetCurrentResult());
    EXPECT_EQ(Expected250(), Drain(*first));
    EXPECT_EQ("2;", Drain(*second));
    std::set<uint32_t> bound = {0, 1, 2};
    ASSERT_TRUE(third->IsBulkFetchSupported(bound));
    uint64_t total = 0;
    std::vector<std::vector<std::string>> const columns = BulkColumns(*third, 3, 100, total);
    EXPECT_EQ(250u, total);
    std::string bulk;
    // Bulk fetch gives the values column by column; this puts them back into rows, in the form
    // Drain writes, so the same expected text serves both ways of reading.
    for (size_t row = 0; row < columns[0].size(); ++row)
        for (size_t c = 0; c < 3; ++c)
            bulk += columns[c][row] + ((c < 2) ? "|" : ";");
    EXPECT_EQ(Expected250(), bulk);
    // The results free their rows themselves; the connection goes on.
    first.reset();
    second.reset();
    third.reset();
    EXPECT_EQ("7;", Drain(*session.Run("select 7")));
}

TEST_F(StatementLiveTest, NativeSqlRewritesEscapesAndNumbersMarkers)
{
    Session session = Open();
    kadro_wstring out;
    session.m_connection->ToNativeSQL(kadro_wstring("select {fn ucase('a')}, ? where {d '2020-01-02'} < now()"), out);
    std::string const text = N(out);
    // Both escapes, the function and the date, must be gone, so no opening brace may be left. The
    // marker becomes $1 and is put in parentheses.
    EXPECT_EQ(std::string::npos, text.find('{')) << text;
    EXPECT_NE(std::string::npos, text.find("($1)")) << text;
}

TEST_F(StatementLiveTest, NumberAndDateCellsParseWhenReadAndAgainForEachRow)
{
    Session session = Open();
    std::unique_ptr<ZEVResultSet> result =
        session.Run("select i, i * 1.5::float8, date '2020-01-01' + i from generate_series(1, 2) i");
    SqlDataFactory& factory = *SingletonWrapperT<SqlDataFactory>::GetInstance();
    IColumns* const columns = result->GetSelectColumns();
    // Each value is made once and used for both rows. A number or date kept from the first row
    // instead of being parsed again would fail at the second.
    std::unique_ptr<SqlData> integer(factory.CreateNewSqlData(columns->GetColumn(0)->GetMetadata()));
    std::unique_ptr<SqlData> real(factory.CreateNewSqlData(columns->GetColumn(1)->GetMetadata()));
    std::unique_ptr<SqlData> date(factory.CreateNewSqlData(columns->GetColumn(2)->GetMetadata()));
    for (int row = 1; row <= 2; ++row)
    {
        ASSERT_TRUE(result->Move(DAZ_DIR_NEXT, 0));
        result->RetrieveData(0, integer.get(), 0, RETRIEVE_ALL_DATA);
        result->RetrieveData(1, real.get(), 0, RETRIEVE_ALL_DATA);
        result->RetrieveData(2, date.get(), 0, RETRIEVE_ALL_DATA);
        EXPECT_EQ(row, *static_cast<int32_t*>(integer->GetBuffer()));
        // 1.5 and 3 have exact binary forms, so the comparison for equality is sound here.
        EXPECT_EQ(row * 1.5, *static_cast<double*>(real->GetBuffer()));
        EXPECT_EQ(1 + row, static_cast<TDWDate*>(date->GetBuffer())->m_day);
    }
}

TEST_F(StatementLiveTest, ALaterCellOfAColumnKeepsTheRulesOfItsFirst)
{
    // After its first cell a column's text goes straight to its value; the infinity words, NULLs
    // and a value of another kind must still read as they do first.
    Session session = Open();
    // The first row holds ordinary values, so that each column has seen one before the infinities
    // and nulls arrive. "order by k" fixes the sequence, on which the table of expected rows
    // depends.
    std::unique_ptr<ZEVResultSet> result =
        session.Run("select t, n from (values (1, timestamp '2020-01-02 03:04:05', 1.5), (2, 'infinity', null), "
                    "(3, null, 2.5), (4, '-infinity', 3.5), (5, '2021-02-03 04:05:06', 4.5)) v(k, t, n) order by k");
    SqlDataFactory& factory = *SingletonWrapperT<SqlDataFactory>::GetInstance();
    IColumns* const columns = result->GetSelectColumns();
    // Kept through all five rows, so that a cell is read into a value already used for earlier
    // ones. The fresh values in the loop are the measure it is compared with.
    std::unique_ptr<SqlData> stamp(factory.CreateNewSqlData(columns->GetColumn(0)->GetMetadata()));
    std::unique_ptr<SqlData> number(factory.CreateNewSqlData(columns->GetColumn(1)->GetMetadata()));
    struct Expected
    {
        char const* stamp; // nullptr: NULL
        char const* number;
    };
    Expected const rows[] = {{"2020-01-02 03:04:05", "1.5"},
                             {"infinity", nullptr},
                             {nullptr, "2.5"},
                             {"-infinity", "3.5"},
                             {"2021-02-03 04:05:06", "4.5"}};
    for (Expected const& row : rows)
    {
        ASSERT_TRUE(result->Move(DAZ_DIR_NEXT, 0));
        result->RetrieveData(0, stamp.get(), 0, RETRIEVE_ALL_DATA);
        result->RetrieveData(1, number.get(), 0, RETRIEVE_ALL_DATA);
        ASSERT_EQ(nullptr == row.stamp, stamp->IsNull()) << row.stamp;
        ASSERT_EQ(nullptr == row.number, number->IsNull()) << row.number;
        // The same cell read into a value that has seen no other: the rules of a first cell.
        std::unique_ptr<SqlData> freshStamp(factory.CreateNewSqlData(columns->GetColumn(0)->GetMetadata()));
        std::unique_ptr<SqlData> freshNumber(factory.CreateNewSqlData(columns->GetColumn(1)->GetMetadata()));
        result->RetrieveData(0, freshStamp.get(), 0, RETRIEVE_ALL_DATA);
        result->RetrieveData(1, freshNumber.get(), 0, RETRIEVE_ALL_DATA);
        // A null has no content to compare, so the buffers are looked at only for the other rows.
        // For the infinities the comparison shows that the kept value is mapped to the same date
        // as the fresh one.
        if (nullptr != row.stamp)
        {
            TDWTimestamp const& seen = *static_cast<TDWTimestamp*>(stamp->GetBuffer());
            TDWTimestamp const& first = *static_cast<TDWTimestamp*>(freshStamp->GetBuffer());
            EXPECT_EQ(std::make_tuple(first.m_year, first.m_month, first.m_day, first.m_hour, first.m_minute,
                                      first.m_second, first.m_fraction),
                      std::make_tuple(seen.m_year, seen.m_month, seen.m_day, seen.m_hour, seen.m_minute, seen.m_second,
                                      seen.m_fraction))
                << row.stamp;
        }
        if (nullptr != row.number)
        {
            EXPECT_EQ(0, static_cast<TDWExactNumericType*>(freshNumber->GetBuffer())
                             ->Compare(*static_cast<TDWExactNumericType*>(number->GetBuffer())))
                << row.number;
        }
    }
    ASSERT_FALSE(result->Move(DAZ_DIR_NEXT, 0));
}

namespace
{
    /// Records the preformatted warnings as "state|text".
    class NoticeListener : public RecordingListener
    {
    public:
        void PostPreformattedWarning(DiagState in_state, int, kadro_wstring const& in_text, int64_t, int32_t) override
        {
            // The state is written as its number in front of the text, so one string checks both:
            // the "0|" expected below is the state of a general warning.
            m_notices.push_back(std::to_string(in_state) + "|" + N(in_text));
        }
        std::vector<std::string> m_notices;
    };
}

TEST_F(StatementLiveTest, AServerNoticeBecomesAGeneralWarningOfTheRegisteredListener)
{
    Session session = Open();
    NoticeListener listener;
    // The listener is passed as the plain pointer libpq hands back with each notice, so it has to
    // live as long as notices can come to it.
    PQsetNoticeProcessor(session.Client().GetPGConn(), &AutoNotificationProcessor::PostLibPQWarning, &listener);
    session.Exec("do $$ begin raise notice 'ünïcode notice'; end $$");
    ASSERT_EQ(1u, listener.m_notices.size());
    // The protocol client's line break at the end is not part of the diagnostic.
    EXPECT_EQ("0|NOTICE:  ünïcode notice", listener.m_notices[0]);
    PQsetNoticeProcessor(session.Client().GetPGConn(), nullptr, nullptr);
}

TEST_F(StatementLiveTest, ClosingAStreamAfterThreeRowsCancelsTheRest)
{
    Session session = Open({{"SingleRowMode", "1"}});
    // At 1 ms a row the whole result would take at least 100 seconds. Closing within 30 is
    // possible only if the remaining rows are not read to the end.
    std::unique_ptr<ZEVResultSet> result = session.Run("select i, pg_sleep(0.001) from generate_series(1, 100000) i");
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(result->Move(DAZ_DIR_NEXT, 0));
    auto const started = std::chrono::steady_clock::now();
    result->CloseCursor();
    EXPECT_TRUE(result->IsClosed());
    // A closed stream answers the next move with false, as at the end of the rows, and not with an
    // error.
    EXPECT_FALSE(result->Move(DAZ_DIR_NEXT, 0));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    result.reset();
    EXPECT_EQ("1;", Drain(*session.Run("select 1")));
}

TEST_F(StatementLiveTest, WithEnforceSingleStatementAnotherThreadIsRefusedInsteadOfWaiting)
{
    Session session = Open({{"EnforceSingleStatement", "1"}});
    std::unique_ptr<ZEVStatement> second(static_cast<ZEVStatement*>(session.m_connection->CreateStatement()));
    std::string state;
    // state is written by the other thread and read after the join, so it needs no lock. Without
    // EnforceSingleStatement this thread would wait for the owner and the join would not return.
    std::thread other([&] { state = StateOf([&] { second->CreateDataEngine(); }); });
    other.join();
    EXPECT_EQ("HY014", state);
    // A free session is claimed as usual.
    session.m_engine = AutoPtr<IDataEngine>();
    EXPECT_NO_THROW(second->CreateDataEngine());
}

TEST_F(StatementLiveTest, ABoolCellReadsAsOneOrZeroWhateverTheTargetsMetadataSays)
{
    Session session = Open();
    std::unique_ptr<ZEVResultSet> result = session.Run("select true, 't'::text");
    ASSERT_TRUE(result->Move(DAZ_DIR_NEXT, 0));
    // A target value of the caller's own, whose metadata knows nothing of the server's types.
    std::unique_ptr<SqlTypeMetadata> plain(
        SingletonWrapperT<SqlTypeMetadataFactory>::GetInstance()->CreateNewSqlTypeMetadata(12, true,
                                                                                           TDW_BUFFER_ATTACHED));
    std::unique_ptr<SqlData> value(SingletonWrapperT<SqlDataFactory>::GetInstance()->CreateNewSqlData(plain.get()));
    // The value becomes "1" and not the server's "t", though nothing in the target says that the
    // source is a bool: the type is taken from the result's column.
    result->RetrieveData(0, value.get(), 0, RETRIEVE_ALL_DATA);
    EXPECT_EQ("1", std::string(static_cast<char*>(value->GetBuffer()), value->GetLength()));
    // A text column whose cell reads "t" stays "t".
    plain->SetDataSourceType(16);
    // The opposite case: the target now claims 16, PostgreSQL's number for bool, while the column
    // read is text. Going by the target would turn the "t" into "1".
    result->RetrieveData(1, value.get(), 0, RETRIEVE_ALL_DATA);
    EXPECT_EQ("t", std::string(static_cast<char*>(value->GetBuffer()), value->GetLength()));
}

TEST_F(StatementLiveTest, LaterRowCountsAddUpAndColumnNamesCanBeUpperCased)
{
    Session session = Open();
    session.Exec("create temp table v(a int)");
    session.Client().SendQuery("insert into v select generate_series(1, 3); insert into v values (7), (8)",
                               session.Number());
    std::unique_ptr<ZEVResultSet> first(session.Client().GetNextResult(session.Number()));
    // Adds the count of the second insert to the first result: 3 and 2 make 5.
    session.Client().AddNextResultRowCount(first.get(), session.Number());
    uint64_t count = 0;
    EXPECT_TRUE(first->GetRowCount(count));
    EXPECT_EQ(5u, count);
    // Added to the 5 already there, this would wrap round to 3 in 64 bits. The count must stop at
    // the largest signed 64-bit number instead, so a huge total is not reported as a small one.
    uint64_t huge = UINT64_MAX - 1;
    first->AddRowCount(huge);
    EXPECT_TRUE(first->GetRowCount(count));
    EXPECT_EQ(0x7FFFFFFFFFFFFFFFu, count);
    first.reset();
    session.Client().DiscardPendingResults(session.Number());

    std::unique_ptr<ZEVResultSet> named = session.Run("select 1 as \"mixedName\"");
    // The quotes in the query make the server keep the mixed case, so the upper case seen below
    // comes from this call.
    named->ConvertColumnNamesToUpperCase();
    kadro_wstring name;
    named->GetSelectColumns()->GetColumn(0)->GetName(name);
    EXPECT_EQ("MIXEDNAME", N(name));
}
