// What the driver reports when the world does not go as asked, against PostgreSQL behind the
// warehouse stand-in, through unixODBC (odbc_outcomes) and pyodbc: a commit the server answered
// with a rollback, a deferred constraint broken by the rows' own writes, a row array far larger
// than the result, and a statement freed while another thread uses it.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include "TextFiles.h"
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace KadroTest;

namespace
{
    const char* const UNIXODBC = "libodbc.so.2";

    /// The retrieval modes and the settings that pick them.
    struct RetrievalMode
    {
        const char* name;
        const char* settings;
    };

    const RetrievalMode IN_MEMORY = {"in memory", ""};
    const RetrievalMode SINGLE_ROW = {"single row", "SingleRowMode=1"};
    const RetrievalMode SERVER_CURSOR = {"server cursor", "UseDeclareFetch=1;Fetch=2"};
    const RetrievalMode COPIED_ROWS = {"copied rows", "UseMultipleStatements=1"};
    const RetrievalMode MODES[] = {IN_MEMORY, SINGLE_ROW, SERVER_CURSOR, COPIED_ROWS};

    using KadroTest::FirstStateAfter;
    using KadroTest::StatesAfter;

    class OutcomesTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            const PgServer& pg = PgServer::Shared();
            ASSERT_TRUE(pg.HasStandin());
            m_odbc.AddDsn("KadroOutcomes",
                          {"Server=localhost", "Port=" + std::to_string(pg.StandinPort()), "Database=" + pg.Database(),
                           "SSLmode=verify-full", "SSLCertPath=" + pg.CaFile()});
        }

        /// Runs a scenario as an ordinary user (every table it makes is temporary).
        CommandResult Run(const std::string& in_scenario, const std::string& in_argument,
                          const std::string& in_settings) const
        {
            std::vector<std::string> argv = {KADRO_ODBC_OUTCOMES, UNIXODBC, ConnectionString(in_settings), in_scenario};
            if (!in_argument.empty())
                argv.push_back(in_argument);
            return RunCommand(argv, m_odbc.UnixOdbcEnv());
        }

        std::string ConnectionString(const std::string& in_settings) const
        {
            return "DSN=KadroOutcomes;UID=scram_user;PWD=scram-pass;" + in_settings;
        }

        OdbcRegistration m_odbc;
    };
}

// A commit after a failed statement was a rollback: every road to it reports class 40 as an
// error, nothing of the transaction is kept, and the next transaction begins and commits.
TEST_F(OutcomesTest, ACommitThatRolledBackIsAnErrorOnEveryRoad)
{
    struct Case
    {
        RetrievalMode mode;
        const char* how;
        const char* failing;
    };
    const Case cases[] = {
        {IN_MEMORY, "dbc", "dupkey"},           {IN_MEMORY, "env", "dupkey"},
        {IN_MEMORY, "transact", "dupkey"},      {IN_MEMORY, "transactenv", "dupkey"},
        {IN_MEMORY, "dbc", "divzero"},          {SINGLE_ROW, "dbc", "divzero"},
        {SINGLE_ROW, "env", "dupkey"},          {SERVER_CURSOR, "dbc", "divzero"},
        {SERVER_CURSOR, "transact", "dupkey"},  {COPIED_ROWS, "dbc", "divzero"},
        {COPIED_ROWS, "transactenv", "dupkey"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.mode.name) + " " + c.how + " " + c.failing);
        const CommandResult run = Run("commit", std::string(c.how) + "|" + c.failing, c.mode.settings);
        ASSERT_EQ(0, run.exitCode) << run.output;
        EXPECT_EQ("-1", OutputValue(run, "failing")) << run.output;
        EXPECT_EQ("-1", OutputValue(run, "commit")) << run.output;
        const std::vector<std::string> states = StatesAfter(run, "commit");
        if (0 == std::string(c.how).rfind("transactenv", 0) || 0 == std::string(c.how).rfind("env", 0))
        {
            // unixODBC ends each connection's transaction itself and reports a failure on the
            // environment as 25S01, without the connection's records.
            EXPECT_EQ(std::vector<std::string>{"25S01"}, states) << run.output;
        }
        else
        {
            EXPECT_NE(states.end(), std::find(states.begin(), states.end(), "40000")) << run.output;
            EXPECT_NE(std::string::npos, run.output.find("The transaction was rolled back")) << run.output;
        }
        EXPECT_EQ("0", OutputValue(run, "count")) << run.output;
        EXPECT_EQ("0", OutputValue(run, "commit2")) << run.output;
        EXPECT_EQ("1", OutputValue(run, "count2")) << run.output;
    }
}

// pyodbc's commit raises with the state, and the connection goes on.
TEST_F(OutcomesTest, APyodbcCommitThatRolledBackRaises)
{
    std::vector<std::string> env = m_odbc.UnixOdbcEnv();
    for (const std::string& entry : HostProgramEnv())
        env.push_back(entry);
    const CommandResult run = RunCommand({PYTHON, KADRO_PYODBC_OUTCOMES, ConnectionString("")}, env);
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ("23505", OutputValue(run, "failing")) << run.output;
    EXPECT_EQ("40000", OutputValue(run, "commit")) << run.output;
    EXPECT_EQ("0", OutputValue(run, "count")) << run.output;
    EXPECT_EQ("1", OutputValue(run, "count2")) << run.output;
    EXPECT_EQ("closed", run.output.substr(run.output.rfind("closed"), 6)) << run.output;
}

// Rows whose own writes break a deferred constraint: the commit that checks it fails, and in every
// mode the application hears of it at one place with one state; nothing is kept. In autocommit the
// statement's own commit is part of the statement, so the server's 23505 is the statement's error
// (at its execution, or at the fetch that reached the end of a stream); the server-cursor mode's
// commit and SQLEndTran's are commits, whose violation is ODBC's 40002.
TEST_F(OutcomesTest, ADeferredConstraintBrokenByTheRowsIsReportedInEveryMode)
{
    struct Case
    {
        RetrievalMode mode;
        const char* autocommit;
        const char* step;
        const char* state;
    };
    const Case cases[] = {
        {IN_MEMORY, "on", "execute", "23505"},       {IN_MEMORY, "off", "commit", "40002"},
        {SINGLE_ROW, "on", "lastfetch", "23505"},    {SINGLE_ROW, "off", "commit", "40002"},
        {SERVER_CURSOR, "on", "lastfetch", "40002"}, {SERVER_CURSOR, "off", "commit", "40002"},
        {COPIED_ROWS, "on", "execute", "23505"},     {COPIED_ROWS, "off", "commit", "40002"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.mode.name) + " autocommit " + c.autocommit);
        const CommandResult run = Run("deferred", c.autocommit, c.mode.settings);
        ASSERT_EQ(0, run.exitCode) << run.output;
        for (const char* step : {"execute", "lastfetch", "commit"})
        {
            const std::string code = OutputValue(run, step);
            if (std::string(step) == c.step)
            {
                EXPECT_EQ("-1", code) << step << "\n" << run.output;
                EXPECT_EQ(c.state, FirstStateAfter(run, step)) << run.output;
            }
            else
                EXPECT_NE("-1", code) << step << "\n" << run.output;
        }
        EXPECT_EQ("0", OutputValue(run, "count")) << run.output;
    }
}

// The server-cursor mode commits its own transaction when its cursor ends: the violation surfaces
// at the fetch that reached the end, with ODBC's state for it and the server's in the text.
TEST_F(OutcomesTest, TheServerCursorsOwnCommitFailingIsTheFetchsError)
{
    const CommandResult run = Run("deferred", "on", SERVER_CURSOR.settings);
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ("0", OutputValue(run, "execute")) << run.output;
    EXPECT_EQ("5", OutputValue(run, "rows")) << run.output;
    EXPECT_EQ("-1", OutputValue(run, "lastfetch")) << run.output;
    EXPECT_EQ("40002", FirstStateAfter(run, "lastfetch")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("23505")) << run.output;
    EXPECT_EQ("0", OutputValue(run, "count")) << run.output;
}

// Closed after its first row, the cursor's commit still checks the constraint and says so.
TEST_F(OutcomesTest, TheServerCursorsCommitAtAnEarlyCloseIsReported)
{
    const CommandResult run = Run("deferredclose", "", SERVER_CURSOR.settings);
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ("1", OutputValue(run, "rows")) << run.output;
    EXPECT_NE("0", OutputValue(run, "close")) << run.output;
    EXPECT_EQ("40002", FirstStateAfter(run, "close")) << run.output;
    EXPECT_EQ("0", OutputValue(run, "count")) << run.output;
}

// A row array of 10^8 over 3 rows: the driver's blocks follow the rows, not the array, so the
// fetch takes what the rows need (an array-sized block would be gigabytes).
TEST_F(OutcomesTest, AHugeRowArrayOverAFewRowsTakesWhatTheRowsNeed)
{
    for (const RetrievalMode& mode : MODES)
    {
        SCOPED_TRACE(mode.name);
        const CommandResult run = Run("rowarray", "100000000", mode.settings);
        ASSERT_EQ(0, run.exitCode) << run.output;
        EXPECT_EQ("0", OutputValue(run, "fetch")) << run.output;
        EXPECT_EQ("3", OutputValue(run, "fetched")) << run.output;
        EXPECT_EQ((std::vector<std::string>{"1", "2", "3"}), OutputValues(run, "row")) << run.output;
        EXPECT_EQ("100", OutputValue(run, "fetch2")) << run.output;
        const long before = std::stol(OutputValue(run, "before_kb"));
        const long peak = std::stol(OutputValue(run, "peak_kb"));
        EXPECT_LT(peak - before, 300L * 1024) << run.output;
    }
}

// A row array of no rows is refused (HY024); the array stays as it was, so a read loop ends.
TEST_F(OutcomesTest, ARowArrayOfNoRowsIsRefused)
{
    const CommandResult run = Run("rowarrayzero", "", "");
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ("-1", OutputValue(run, "arraysize")) << run.output;
    EXPECT_EQ("HY024", FirstStateAfter(run, "arraysize")) << run.output;
    EXPECT_EQ("3", OutputValue(run, "fetches")) << run.output;
    EXPECT_EQ("100", OutputValue(run, "lastfetch")) << run.output;
}

// Freeing a statement while another thread runs or fetches it waits for that call, as calls on
// one handle are serialised; the process goes on and the connection serves.
TEST_F(OutcomesTest, FreeingAStatementThatAnotherThreadUsesWaitsForIt)
{
    for (const RetrievalMode& mode : {IN_MEMORY, SINGLE_ROW, SERVER_CURSOR})
    {
        SCOPED_TRACE(mode.name);
        const CommandResult run = Run("freewhilebusy", "", mode.settings);
        ASSERT_EQ(0, run.exitCode) << run.output;
        EXPECT_EQ("1", OutputValue(run, "sleeping")) << run.output;
        EXPECT_EQ("0", OutputValue(run, "free")) << run.output;
        EXPECT_EQ("1", OutputValue(run, "freewaited")) << run.output;
        const std::vector<std::string> busy = OutputValues(run, "busy");
        ASSERT_FALSE(busy.empty()) << run.output;
        EXPECT_EQ("0", busy.front()) << run.output;
        EXPECT_EQ("42", OutputValue(run, "after")) << run.output;
    }
}

namespace
{
    /// Every file of the folder, read whole, one after the other.
    std::string ReadAllFiles(const std::string& in_folder)
    {
        std::string all;
        for (const auto& entry : std::filesystem::directory_iterator(in_folder))
        {
            std::ifstream file(entry.path());
            std::ostringstream text;
            text << file.rdbuf();
            all += text.str();
        }
        return all;
    }
}

// A key violation in the connection log: its state and primary message at the error level, and
// the server's DETAIL only at the finest level, once, with the key's value masked.
TEST_F(OutcomesTest, TheLogKeepsTheServersDetailForTheFinestLevelOnly)
{
    struct Case
    {
        const char* level;
        size_t details;
    };
    for (const Case& c : {Case{"2", 0}, Case{"5", 0}, Case{"6", 1}})
    {
        SCOPED_TRACE(std::string("LogLevel ") + c.level);
        TempDir logs;
        const CommandResult run =
            Run("keyviolation", "", std::string("LogLevel=") + c.level + ";LogPath=" + logs.Path());
        ASSERT_EQ(0, run.exitCode) << run.output;
        // The application still hears the whole message.
        EXPECT_EQ("23505", FirstStateAfter(run, "violation")) << run.output;
        EXPECT_NE(std::string::npos, run.output.find("(k)=(424242)")) << run.output;
        const std::string log = ReadAllFiles(logs.Path());
        EXPECT_NE(std::string::npos, log.find("23505")) << log;
        EXPECT_NE(std::string::npos, log.find("duplicate key value violates unique constraint")) << log;
        // The statement's text (logged at the debug level) holds the value too: the DETAIL is what counts.
        EXPECT_EQ(c.details, KadroTest::CountOccurrences(log, "DETAIL:  ***")) << log;
        EXPECT_EQ(0u, KadroTest::CountOccurrences(log, "(k)=(424242)")) << log;
    }
}

// Statements whose failures the server words with a password or a bound value quoted back (after
// "at or near", an input syntax error's value, the LINE excerpt, a key's DETAIL, a name the value
// was cast to, a setting's or an encoding's name, an application's RAISE), texts with a credential
// after a quoted word, in a connection string, inside a dollar-quoted body, in a setting given with
// TO, after a name written with escapes or in the call of a function whose name holds a credential
// word, in a CASE expression or an INSERT's row, given as a quoted name or in one left open, and setting keys whose
// names say secret or that the driver does not know: through the C API and pyodbc the application hears the server's
// whole message, and no log at the error, debug or trace level and no trace file holds the secret.
TEST_F(OutcomesTest, NoLogOrTraceHoldsASecretTheServerQuotesBack)
{
    struct Row
    {
        const char* line;    // "N|VALUE|SQL": SQL with VALUE as its N parameters
        const char* secret;  // empty: the row only prepares a later one
        bool heard;          // the server's message, which the application reads, quotes it
        bool inText = false; // the statement names it outside a constant: shown where statements are
    };
    const Row rows[] = {
        {"0||ALTER ROLE scram_user PASSWORD 'SEKRET1", "SEKRET1", true},
        {"1|SEKRET2|SELECT ?::int", "SEKRET2", true},
        {"0||ALTER ROLE scram_user PASSWORD 'SEKRET3' VALID UNTILL 'infinity'", "SEKRET3", true},
        {"2|SEKRET4|CREATE TEMP TABLE dup_secret (k text PRIMARY KEY); INSERT INTO dup_secret VALUES (?), (?)",
         "SEKRET4", true},
        {"0||ALTER USER MAPPING FOR scram_user SERVER no_server OPTIONS (SET \"password\" 'SEKRET5')", "SEKRET5",
         false},
        {"0||CREATE SUBSCRIPTION no_sub CONNECTION 'host=localhost password=SEKRET6' PUBLICATION p", "SEKRET6", false},
        // Credentials inside dollar-quoted bodies and statements built as text.
        {"0||DO $$BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'scram_user') THEN CREATE ROLE app "
         "LOGIN PASSWORD 'sekretax'; END IF; END$$",
         "sekretax", false},
        {"0||DO $$BEGIN IF false THEN EXECUTE format('ALTER ROLE %I PASSWORD %L', 'app', 'sekretbx'); END IF; END$$",
         "sekretbx", false},
        {"0||SELECT length($f$ ALTER ROLE scram_user PASSWORD 'sekretcx' $f$)", "sekretcx", false},
        {"0||SELECT length($c$DRIVER=x;PWD={pw sekretdx;y};UID=u$c$)", "sekretdx", false},
        {"0||SELECT length($c$host=h password=a\\ sekretex dbname=d$c$)", "sekretex", false},
        {"0||COPY t FROM 's3://b' MASTER_SYMMETRIC_KEY 'sekretfx'", "sekretfx", true},
        // Bound values in messages no list of forms names.
        {"1|sekretgx|SELECT ?::regclass", "sekretgx", true},
        {"1|sekrethx|SELECT ?::regrole", "sekrethx", true},
        {"1|sekretix|SELECT ?::regtype", "sekretix", true},
        {"1|sekretjx|SELECT has_table_privilege(?, 'SELECT')", "sekretjx", true},
        {"1|sekretkx|SELECT set_config(?, 'x', false)", "sekretkx", true},
        {"1|sekretlx|SELECT convert_to('x', ?)", "sekretlx", true},
        {"1|sekretmx|SELECT to_tsvector(?, 'x')", "sekretmx", true},
        {"0||CREATE FUNCTION pg_temp.refuse(t text) RETURNS int LANGUAGE plpgsql AS $$BEGIN RAISE EXCEPTION "
         "'login refused for %', t; END$$",
         "", false},
        {"1|sekretnx|SELECT pg_temp.refuse(?)", "sekretnx", true},
        {"0||SELECT \"sekretox\" FROM (SELECT 1) AS t", "sekretox", true, true},
        // Settings given with TO, a name written with escapes, a function whose name holds a
        // credential word (called as itself and through the call escape).
        {"0||SET app.password TO 'sekretpx'", "sekretpx", false},
        {"0||SET LOCAL app.password TO 'sekretqx'", "sekretqx", false},
        {"0||ALTER ROLE no_such_role SET app.api_token TO 'sekretrx'", "sekretrx", false},
        {"0||ALTER DATABASE no_such_db SET \"app.jwt_secret\" TO 'sekretsx'", "sekretsx", false},
        {"0||ALTER USER MAPPING FOR scram_user SERVER no_server OPTIONS (SET U&\"pass\\0077ord\" 'sekrettx')",
         "sekrettx", false},
        {"0||CREATE FUNCTION pg_temp.change_password(u text, p text) RETURNS int LANGUAGE sql AS 'SELECT 1'", "",
         false},
        {"0||SELECT pg_temp.change_password('u', 'sekretux')", "sekretux", false},
        {"0||CREATE PROCEDURE pg_temp.set_password(u text, p text) LANGUAGE sql AS 'SELECT 1'", "", false},
        {"0||{call pg_temp.set_password('u', 'sekretvx')}", "sekretvx", false},
        // A name whose escape character UESCAPE names, a CASE expression, an INSERT's credential column.
        {"0||SET U&\"app.pass!0077ord\" UESCAPE '!' TO 'sekretwx'", "sekretwx", false},
        // A U& constant written in lower case spells the setting's name with its escapes as well.
        {"0||SELECT length(set_config(u&'app.pass\\0077ord', 'sekretlu', false))", "sekretlu", false},
        // A value given as a quoted name with a doubled quote in it, and a name left open.
        {"0||SET app.password TO \"sek\"\"retyx\"", "retyx", false},
        {"0||ALTER USER MAPPING FOR scram_user SERVER no_server OPTIONS (password \"sekretzy", "sekretzy", true},
        {"0||CREATE TEMP TABLE pw_rows (name text, password text)", "", false},
        {"0||UPDATE pw_rows SET password = CASE WHEN name = 'u' THEN 'sekretxx' END", "sekretxx", false},
        {"0||INSERT INTO pw_rows (name, password) VALUES ('u', 'sekretyx')", "sekretyx", false},
    };
    // Setting keys whose values no line may show: names that say secret, and keys the driver does not know.
    const char* const settings[][2] = {{"sslpassword", "SEKRETZA"}, {"IdP_Password", "SEKRETZB"},
                                       {"MyApiToken", "SEKRETZC"},  {"SessionCookie", "SEKRETZD"},
                                       {"SigningKey", "SEKRETZE"},  {"Pasword", "SEKRETZF"},
                                       {"Colour", "SEKRETZG"}};
    std::string lines;
    std::vector<std::string> arguments;
    for (const Row& row : rows)
    {
        lines += std::string(row.line) + "\n";
        arguments.push_back(row.line);
    }
    std::string given;
    for (const auto& setting : settings)
        given += std::string(";") + setting[0] + "=" + setting[1];
    std::vector<std::string> pyodbcEnv = m_odbc.UnixOdbcEnv();
    for (const std::string& entry : HostProgramEnv())
        pyodbcEnv.push_back(entry);
    for (const char* level : {"2", "5", "6"})
    {
        for (bool pyodbc : {false, true})
        {
            SCOPED_TRACE(std::string("LogLevel ") + level + (pyodbc ? " pyodbc" : " C"));
            TempDir logs;
            TempDir traces;
            const std::string connection =
                ConnectionString(std::string("LogLevel=") + level + ";LogPath=" + logs.Path() + given);
            std::vector<std::string> env = pyodbc ? pyodbcEnv : m_odbc.UnixOdbcEnv();
            env.push_back("TR4CE=5:" + traces.Path() + "/driver.trace");
            std::vector<std::string> argv = {KADRO_ODBC_OUTCOMES, UNIXODBC, connection, "secrets", lines};
            if (pyodbc)
            {
                argv = {PYTHON, KADRO_PYODBC_SECRETS, connection};
                argv.insert(argv.end(), arguments.begin(), arguments.end());
            }
            const CommandResult run = RunCommand(argv, env);
            ASSERT_EQ(0, run.exitCode) << run.output;
            const std::string log = ReadAllFiles(logs.Path());
            const std::string trace = ReadAllFiles(traces.Path());
            // Both were written: the failures are logged, the calls traced.
            EXPECT_NE(std::string::npos, log.find("22P02")) << log;
            EXPECT_NE(std::string::npos, trace.find("22P02"));
            auto const absent = [&log, &trace](const std::string& in_secret, bool in_inLog, bool in_inTrace)
            {
                if (in_inLog)
                    EXPECT_EQ(std::string::npos, log.find(in_secret)) << log;
                const size_t inTrace = trace.find(in_secret);
                if (in_inTrace)
                    EXPECT_EQ(std::string::npos, inTrace) << trace.substr(
                        trace.rfind('\n', inTrace) + 1, trace.find('\n', inTrace) - trace.rfind('\n', inTrace));
            };
            for (size_t k = 0; k < sizeof rows / sizeof rows[0]; ++k)
            {
                SCOPED_TRACE(rows[k].line);
                EXPECT_NE(std::string::npos, run.output.find("secret" + std::to_string(k + 1) + "=")) << run.output;
                if (0 == *rows[k].secret)
                    continue;
                EXPECT_EQ(rows[k].heard, std::string::npos != run.output.find(rows[k].secret)) << run.output;
                // A name in the statement's own words shows where statements are shown (Debug and the trace).
                absent(rows[k].secret, !rows[k].inText || (0 == strcmp(level, "2")), !rows[k].inText);
            }
            // The settings' lines were written, the values never.
            EXPECT_NE(std::string::npos, trace.find("ConnString setting: \"Colour\" = \"***\""));
            for (const auto& setting : settings)
            {
                SCOPED_TRACE(setting[0]);
                absent(setting[1], true, true);
            }
        }
    }
}

// Settings out of their range are refused in words that name the setting and its limits.
TEST_F(OutcomesTest, ASettingOutOfRangeIsRefusedNamingItsLimits)
{
    struct Case
    {
        const char* setting;
        const char* words;
    };
    const Case cases[] = {
        {"KeepAlivesIdle=-5", "The value -5 of the connection setting KeepAlivesIdle is out of range: it must be from "
                              "0 to 32767."},
        {"KeepAliveInterval=40000", "KeepAliveInterval is out of range: it must be from 0 to 32767."},
        {"KeepAliveCount=128", "KeepAliveCount is out of range: it must be from 0 to 127."},
        {"long", "characters long; SQLDriverConnect takes at most 32767."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.setting);
        const CommandResult run = Run("badsetting", c.setting, "");
        ASSERT_EQ(0, run.exitCode) << run.output;
        EXPECT_EQ("-1", OutputValue(run, "badconnect")) << run.output;
        EXPECT_NE(std::string::npos, run.output.find(c.words)) << run.output;
        EXPECT_EQ(std::string::npos, run.output.find("does not fit in type")) << run.output;
        EXPECT_EQ(std::string::npos, run.output.find("must be an integer")) << run.output;
    }
    // The largest values still connect.
    const CommandResult largest = Run("badsetting", "KeepAlivesIdle=32767;KeepAliveCount=127", "");
    EXPECT_EQ("0", OutputValue(largest, "badconnect")) << largest.output;
}

// Parameter 32767 binds; 32768 is refused (07009) in words that name the limit.
TEST_F(OutcomesTest, AParameterBeyondTheMostAStatementTakesIsRefused)
{
    const CommandResult run = Run("bindbeyond", "", "");
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ("0", OutputValue(run, "bindlast")) << run.output;
    EXPECT_EQ("-1", OutputValue(run, "bindbeyond")) << run.output;
    EXPECT_EQ("07009", FirstStateAfter(run, "bindbeyond")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("Parameter 32768 cannot be bound: a statement takes at most 32767"))
        << run.output;
}

// A session that ends in the middle of the rows (its backend terminated) fails the fetch in every
// mode, in words about the lost connection, without records about messages that came "while idle".
TEST_F(OutcomesTest, ASessionLostInTheMiddleOfTheRowsFailsTheFetchAlone)
{
    for (const RetrievalMode& mode : MODES)
    {
        SCOPED_TRACE(mode.name);
        const CommandResult run = Run("lostsession", "", mode.settings);
        ASSERT_EQ(0, run.exitCode) << run.output;
        const std::string execute = OutputValue(run, "execute");
        const std::vector<std::string> states =
            StatesAfter(run, ("-1" == execute) ? std::string("execute") : std::string("lastfetch"));
        ASSERT_FALSE(states.empty()) << run.output;
        EXPECT_TRUE(("08S01" == states.front()) || ("57P01" == states.front())) << run.output;
        EXPECT_EQ(std::string::npos, run.output.find("while idle")) << run.output;
    }
}
