// One table of statement texts, each read by every reader of a text in the driver (the marker
// rewrite, the statement splitter, the choice of the server-cursor road, the row a multi-row
// insert repeats, the arguments of a procedure call) and by the test PostgreSQL behind the
// warehouse stand-in, with its standard_conforming_strings as the row says: the driver's readings
// must be the server's.

#include "DriverTestSupport.h"
#include "FakeParameters.h"

#include "Core/ZEVStatement.h"
#include "DAZ/IQueryExecutor.h"
#include "DAZ/IResult.h"
#include "DAZ/IResults.h"
#include "DataEngine/DUVAdirIriruv.h"
#include "DataEngine/ZEVCallArguments.h"
#include "DataEngine/ZEVCursorRoad.h"
#include "DataEngine/ZEVQueryExecutor.h"
#include "DataEngine/ZEVQueryParser.h"
#include "DataEngine/ZEVReplacer.h"
#include "DataEngine/ZEVResultSet.h"
#include "DataEngine/ZEVStatementSplitter.h"
#include "Support/ErrorException.h"
#include "Support/ODBCEscaper.h"

#include <sqlext.h>

#include <memory>
#include <string>
#include <vector>

using namespace Kadro::Support;
using namespace Kadro::DAZ;
using namespace Kadro::RuvadirERIDIZE;
using namespace DriverTest;

namespace
{
    /// A text as an application writes it, the server's setting it is read under, and what the
    /// server makes of it: its markers, its statements, whether "declare ... cursor with hold for"
    /// takes it, the row an array of values may repeat in one multi-row insert (an INSERT ...
    /// VALUES of one row and nothing after it; nullptr for any other text), and the arguments of
    /// a procedure call (0 for a text that calls none).
    struct Reading
    {
        char const* text;
        bool backslashes;
        uint16_t markers;
        std::size_t statements;
        bool cursor;
        char const* row;
        int arguments;
    };

    // Texts no reader may read otherwise than the server: backslashes in '...' with the setting
    // off, dollar quotes, nested comments, and brackets and backquotes, which quote nothing. The
    // texts use the objects of READING_OBJECTS.
    Reading const READINGS[] = {
        {"SELECT 'it\\'s ?'", true, 0, 1, true, nullptr, 0},
        {"SELECT 'it\\'s ?', ?", true, 1, 1, true, nullptr, 0},
        {"SELECT 'a\\', ?", false, 1, 1, true, nullptr, 0},
        {"SELECT N'it\\'s ?', ?", true, 1, 1, true, nullptr, 0},
        {"SELECT E'\\\\', ?", true, 1, 1, true, nullptr, 0},
        {"SELECT E'\\\\', ?", false, 1, 1, true, nullptr, 0},
        {"SELECT 'it''s ?', ?", true, 1, 1, true, nullptr, 0},
        {"SELECT 'a\\'; SELECT 1' AS v", true, 0, 1, true, nullptr, 0},
        {"SELECT 'a\\' AS v; SELECT 2 AS w", false, 0, 2, false, nullptr, 0},
        {"SELECT 'x\\' INTO y' AS v", true, 0, 1, true, nullptr, 0},
        {"SELECT $$a;b$$ AS v", false, 0, 1, true, nullptr, 0},
        {"SELECT $q$ ; ? $q$ AS v, ?", false, 1, 1, true, nullptr, 0},
        {"SELECT 1 /* a /* b */ ; SELECT 2 */ AS v", false, 0, 1, true, nullptr, 0},
        {"SELECT $$[$$ AS v; SELECT $$]$$ AS w", false, 0, 2, false, nullptr, 0},
        {"SELECT ARRAY[?]::int[] AS v", false, 1, 1, true, nullptr, 0},
        {"(SELECT 1 AS \"into\")", false, 0, 1, true, nullptr, 0},
        {"VALUES (1), (2)", false, 0, 1, true, nullptr, 0},
        {"SELECT 1 AS v INTO TEMP t_reading", false, 0, 1, false, nullptr, 0},
        {"CREATE TEMP TABLE t_reading2 (v int)", false, 0, 1, false, nullptr, 0},
        {"INSERT INTO t_rows VALUES (?, ?)", false, 2, 1, false, "(?, ?)", 0},
        {"INSERT INTO t_rows VALUES (?, 'x\\') -- ')", false, 1, 1, false, "(?, 'x\\')", 0},
        {"INSERT INTO t_rows VALUES (?, 'x\\') -- ')", true, 1, 1, false, "(?, 'x\\') -- ')", 0},
        {"INSERT INTO t_rows VALUES (?, 'a') /* x /* y */ , ('b', 'c') */", false, 1, 1, false, "(?, 'a')", 0},
        {"INSERT INTO t_rows VALUES (?, $$)$$)", false, 1, 1, false, "(?, $$)$$)", 0},
        {"INSERT INTO t_rows VALUES ((ARRAY[']', ?])[2], 'b') RETURNING a", false, 1, 1, false, nullptr, 0},
        {"CALL pg_temp.reading_call('a\\', ?)", false, 1, 1, false, nullptr, 2},
        {"CALL pg_temp.reading_call('a\\', ?', ?)", true, 1, 1, false, nullptr, 2},
        {"CALL pg_temp.reading_call(E'a\\', ?', ?)", false, 1, 1, false, nullptr, 2},
        {"CALL pg_temp.reading_call($$a,b$$, ?)", false, 1, 1, false, nullptr, 2},
        {"CALL pg_temp.reading_call('x' /* , /* ) */ , */, ?)", false, 1, 1, false, nullptr, 2},
        {"CALL pg_temp.reading_call('x' -- ,\n, ?)", false, 1, 1, false, nullptr, 2},
        {"/* a /* b */ c */ CALL pg_temp.reading_call('x', ?)", false, 1, 1, false, nullptr, 2},
        {"/* a /* b */ c */ SELECT ? AS v", false, 1, 1, true, nullptr, 0},
        {"-- a\n(SELECT 1 AS v)", false, 0, 1, true, nullptr, 0},
        {"SELECT 1 OPERATOR(pg_temp.`) 2 AS v, ? AS w, 3 OPERATOR(pg_temp.`) 4 AS x", false, 1, 1, true, nullptr, 0},
        {"SELECT 1 OPERATOR(pg_temp.`) 2 AS v; SELECT 3 OPERATOR(pg_temp.`) 4 AS w", false, 0, 2, false, nullptr, 0},
    };

    std::string Shown(Reading const& in_reading)
    {
        return std::string(in_reading.text) + (in_reading.backslashes ? " (backslashes)" : "");
    }

    /// The server text the driver makes of an application's text.
    std::string ServerText(std::string const& in_text, bool in_backslashes, uint16_t* out_markers = nullptr)
    {
        ODBCEscaper escaper(in_backslashes);
        ZEVReplacer replacer;
        std::string const text = escaper.Apply(replacer, kadro_wstring(in_text.c_str())).GetAsAnsiString(ENC_UTF_8);
        if (nullptr != out_markers)
        {
            *out_markers = replacer.GetNumParams();
        }
        return text;
    }

    std::string ServerText(Reading const& in_reading, uint16_t* out_markers = nullptr)
    {
        return ServerText(in_reading.text, in_reading.backslashes, out_markers);
    }

    /// The row the driver's parser takes for the one a multi-row insert repeats ("" for none), and
    /// in out_twice the text of two sets it makes with it, read as an array's execution reads them.
    std::string RepeatedRow(Reading const& in_reading, std::string* out_twice = nullptr)
    {
        ODBCEscaper escaper(in_reading.backslashes);
        ZEVReplacer replacer;
        replacer.SetParameterReplacer(false);
        kadro_wstring const analysed = escaper.Apply(replacer, kadro_wstring(in_reading.text));
        ZEVQueryParser parser;
        parser.ProcessStatement(analysed, in_reading.backslashes);
        if (!parser.HasRepeatableRow())
        {
            return "";
        }
        int32_t const open = parser.GetIndexOfFirstOpenBracketAfterInsertValues();
        int32_t const close = parser.GetIndexOfFirstCloseBracketAfterInsertValues();
        kadro_wstring const row = analysed.Substr(open, close - open + 1);
        if (nullptr != out_twice)
        {
            kadro_wstring twice = analysed.Substr(0, open);
            twice += row;
            twice += kadro_wstring(",");
            twice += row;
            twice += analysed.Substr(close + 1);
            *out_twice = twice.GetAsAnsiString(ENC_UTF_8);
        }
        return row.GetAsAnsiString(ENC_UTF_8);
    }

    /// The arguments the driver reads in a call of the text: 0 when it calls nothing, -1 when no
    /// ")" closes the list.
    int CallArguments(Reading const& in_reading)
    {
        ZEVQueryExecutor::CallName name;
        std::string rest;
        if (!ZEVQueryExecutor::ParseProcedureCall(ServerText(in_reading), name, rest))
        {
            return 0;
        }
        std::vector<ZEVCallArgument> arguments;
        return ZEVReadCallArguments(rest, in_reading.backslashes, arguments) ? static_cast<int>(arguments.size()) : -1;
    }

    /// What the texts of the table use, each session's own: the table t_rows, the procedure the
    /// calls call (and the name the warehouse's procedure look-up finds its schema under), and an
    /// operator ` (the server takes a backquote for an operator's character).
    char const* const READING_OBJECTS[] = {
        "CREATE TEMP TABLE t_rows (a text, b text)",
        "CREATE PROCEDURE pg_temp.reading_call(a text, INOUT b text) LANGUAGE plpgsql AS $$ BEGIN b := a || b; "
        "END $$",
        "CREATE TEMP VIEW pg_namespace AS SELECT oid, CASE WHEN oid = pg_my_temp_schema() THEN 'pg_temp'::name "
        "ELSE nspname END AS nspname FROM pg_catalog.pg_namespace",
        "CREATE OPERATOR pg_temp.` (LEFTARG = int, RIGHTARG = int, FUNCTION = int4pl)",
    };

    struct Session : DriverTest::LiveSession
    {
        /// Makes the objects the table's texts name (READING_OBJECTS).
        void MakeReadingObjects()
        {
            for (char const* const statement : READING_OBJECTS)
            {
                ASSERT_EQ("", Run(statement)) << statement;
            }
        }

        /// Sets the server's standard_conforming_strings as in_reading is read; "" when it did.
        std::string SetAs(Reading const& in_reading)
        {
            return Run(std::string("SET standard_conforming_strings = ") + (in_reading.backslashes ? "off" : "on"));
        }

        /// Runs a text; its SQLSTATE when it fails, else "".
        std::string Run(std::string const& in_sql)
        {
            try
            {
                Client().DiscardPendingResults(Number());
                Client().SendQuery(in_sql, Number());
                std::unique_ptr<ZEVResultSet> result(Client().GetNextResult(Number()));
                result.reset();
                Client().DiscardPendingResults(Number());
            }
            catch (ErrorException const& e)
            {
                Client().DiscardPendingResults(Number());
                return e.GetSQLState().c_str();
            }
            return "";
        }

        /// Parses a text as one prepared statement and describes it: its SQLSTATE when the server
        /// refuses it, else "" with its count of parameters in out_parameters.
        std::string Parse(std::string const& in_sql, int* out_parameters)
        {
            static int s_name = 0;
            std::string const name = "reading_" + std::to_string(++s_name);
            try
            {
                Client().ParseAndDescribe(in_sql, name, 0, nullptr, Number(), "ZEVPrepareError");
                pg_result* const description = Client().TakeCurrentResult();
                if (nullptr != out_parameters)
                {
                    *out_parameters = PQnparams(description);
                }
                PQclear(description);
                Client().DiscardPendingResults(Number());
            }
            catch (ErrorException const& e)
            {
                Client().DiscardPendingResults(Number());
                return e.GetSQLState().c_str();
            }
            return "";
        }
    };

    class StatementReadingLiveTest : public DriverFixture
    {
    protected:
        StatementReadingLiveTest() : DriverFixture("LogLevel=Error"), m_server(KadroTest::PgServer::Shared()) {}

        Session Open(bool in_declareFetch, char const* in_user = "scram_user", char const* in_password = "scram-pass")
        {
            std::vector<std::pair<std::string, std::string>> values = {
                {"Server", "localhost"},
                {"Port", std::to_string(m_server.StandinPort())},
                {"UID", in_user},
                {"PWD", in_password},
                {"Database", m_server.Database()},
                {"SSLCertPath", m_server.CaFile()},
                {"UseDeclareFetch", in_declareFetch ? "1" : "0"},
                // One row a block: a cursor is still open after the first one.
                {"Fetch", "1"}};
            return OpenLive<Session>(values);
        }

        KadroTest::PgServer& m_server;
    };
}

// Each reader of the driver against the table.
TEST(StatementReading, EveryReaderOfTheDriverReadsTheTextAsTheServerDoes)
{
    for (Reading const& reading : READINGS)
    {
        SCOPED_TRACE(Shown(reading));
        uint16_t markers = 0;
        std::string const server = ServerText(reading, &markers);
        EXPECT_EQ(reading.markers, markers);
        EXPECT_EQ(reading.statements, ZEVSplitStatements(server, reading.backslashes).size());
        EXPECT_EQ(reading.cursor, ZEVDeclaresCursor(server, reading.backslashes));
        EXPECT_EQ((nullptr == reading.row) ? "" : reading.row, RepeatedRow(reading));
        EXPECT_EQ(reading.arguments, CallArguments(reading));
    }
}

// The server's own reading of each row: a single statement is prepared with as many parameters as
// the row says, several are refused as one prepared statement (42601), a cursor is declared with
// hold for exactly the texts the row says, the insert of two sets the driver makes of a row it
// repeats is prepared with twice the parameters, and a call is prepared for the procedure of two
// parameters, so with two arguments. The session learns the setting from the server.
TEST_F(StatementReadingLiveTest, TheServerReadsEachTextAsTheTableSays)
{
    Checked(
        [&]
        {
            Session session = Open(false);
            ASSERT_NO_FATAL_FAILURE(session.MakeReadingObjects());
            for (Reading const& reading : READINGS)
            {
                SCOPED_TRACE(Shown(reading));
                ASSERT_EQ("", session.SetAs(reading));
                EXPECT_EQ(reading.backslashes, session.Client().BackslashEscapes());
                EXPECT_TRUE((0 == reading.arguments) || (2 == reading.arguments));
                std::string const server = ServerText(reading);
                int parameters = -1;
                std::string const parsed = session.Parse(server, &parameters);
                EXPECT_EQ((1u == reading.statements) ? "" : "42601", parsed);
                EXPECT_EQ((1u == reading.statements) ? reading.markers : -1, parameters);
                std::string const declared = session.Parse("DECLARE c CURSOR WITH HOLD FOR " + server, nullptr);
                EXPECT_EQ(reading.cursor, declared.empty()) << declared;
                std::string twice;
                if (!RepeatedRow(reading, &twice).empty())
                {
                    uint16_t markers = 0;
                    std::string const server = ServerText(twice, reading.backslashes, &markers);
                    EXPECT_EQ(2 * reading.markers, markers);
                    EXPECT_EQ("", session.Parse(server, &parameters)) << server;
                    EXPECT_EQ(2 * reading.markers, parameters) << server;
                }
            }
            ASSERT_EQ("", session.Run("RESET standard_conforming_strings"));
            EXPECT_FALSE(session.Client().BackslashEscapes());
        });
}

// A session whose role reads strings with backslash escapes (set for the role, so the start-up
// reports it and no SET follows) reads every text so from its first preparation, as the server does.
TEST_F(StatementReadingLiveTest, ASessionReadsWithTheSettingItStartedWith)
{
    Checked(
        [&]
        {
            Session session = Open(false, "escapes_user", "escapes-pass");
            EXPECT_TRUE(session.Client().BackslashEscapes());
            for (Reading const& reading : READINGS)
            {
                if (!reading.backslashes || (1u != reading.statements) || (0 != reading.arguments) ||
                    (nullptr != reading.row))
                    continue;
                SCOPED_TRACE(Shown(reading));
                try
                {
                    AutoPtr<IQueryExecutor> executor = session.m_engine->Prepare(kadro_wstring(reading.text));
                    EXPECT_EQ(reading.markers, executor->GetNumParams());
                }
                catch (ErrorException const& e)
                {
                    ADD_FAILURE() << e.GetSQLState().c_str();
                    session.Client().DiscardPendingResults(session.Number());
                }
            }
        });
}

// With UseDeclareFetch the data engine prepares each text with the setting the server last
// reported, and the execution takes the road the table says: a server cursor for exactly the texts
// the row says (one row a block, so the cursor is still open after the execution), every
// statement's result, never a cursor declared for a text it cannot hold. An insert runs with an array of two sets
// inside a transaction, which a torn multi-row insert would abort: both sets go in. A call is looked up and rewritten
// from the arguments the driver reads, and runs.
TEST_F(StatementReadingLiveTest, UseDeclareFetchRunsEachTextOnItsRoad)
{
    Checked(
        [&]
        {
            Session session = Open(true);
            ASSERT_NO_FATAL_FAILURE(session.MakeReadingObjects());
            for (Reading const& reading : READINGS)
            {
                SCOPED_TRACE(Shown(reading));
                ASSERT_EQ("", session.SetAs(reading));
                AutoPtr<IQueryExecutor> executor = session.m_engine->Prepare(kadro_wstring(reading.text));
                EXPECT_EQ(reading.markers, executor->GetNumParams());
                if (0 != reading.arguments)
                {
                    // The call was looked up and its arguments matched to the procedure's parameters.
                    EXPECT_EQ(static_cast<std::size_t>(reading.arguments),
                              static_cast<ZEVQueryExecutor*>(executor.Get())->GetArgumentTexts().size());
                }
                FakeParameterSets sets;
                sets.m_sets.emplace_back();
                for (uint16_t marker = 1; marker <= reading.markers; ++marker)
                {
                    sets.m_sets.back().push_back(FakeParameterSource::Bytes(SQL_VARCHAR, marker, "1"));
                }
                try
                {
                    executor->Execute(nullptr, &sets, nullptr, nullptr);
                    // A server cursor holds the transaction it was declared in (its next block may
                    // be on its way) until it is closed; rows read whole leave the session idle.
                    EXPECT_EQ(reading.cursor, TRANS_IDLE != PQtransactionStatus(session.Client().GetPGConn()));
                    IResults* const results = executor->GetResults();
                    EXPECT_EQ(reading.statements, results->GetResultsCount());
                    // Closed as SQLCloseCursor closes them: a held cursor goes.
                    for (bool more = (nullptr != results->GetCurrentResult()); more; more = results->Next())
                    {
                        results->GetCurrentResult()->CloseCursor();
                    }
                }
                catch (ErrorException const& e)
                {
                    ADD_FAILURE() << e.GetSQLState().c_str() << " "
                                  << e.GetMessageKeyOrText().GetAsAnsiString(ENC_UTF_8);
                }
                if (0 == std::string(reading.text).rfind("INSERT", 0))
                {
                    ASSERT_EQ("", session.Run("BEGIN"));
                    FakeParameterSets two;
                    for (int set = 0; set < 2; ++set)
                    {
                        two.m_sets.emplace_back();
                        for (uint16_t marker = 1; marker <= reading.markers; ++marker)
                        {
                            two.m_sets.back().push_back(FakeParameterSource::Bytes(SQL_VARCHAR, marker, "2"));
                        }
                    }
                    FakeStatuses statuses(2);
                    try
                    {
                        executor->Execute(nullptr, &two, nullptr, &statuses);
                    }
                    catch (ErrorException const& e)
                    {
                        ADD_FAILURE() << e.GetSQLState().c_str() << " "
                                      << e.GetMessageKeyOrText().GetAsAnsiString(ENC_UTF_8);
                    }
                    EXPECT_EQ(std::vector<DAZParamSetStatus>(2, DAZ_PARAMSET_SUCCESS), statuses.m_statuses);
                    session.Client().DiscardPendingResults(session.Number());
                    ASSERT_EQ("", session.Run("ROLLBACK"));
                }
                executor.Attach(nullptr);
                session.Client().DiscardPendingResults(session.Number());
                ASSERT_EQ("", session.Run("DROP TABLE IF EXISTS t_reading, t_reading2"));
            }
        });
}
