// Queries run end to end through the driver managers against the warehouse stand-in in front of
// PostgreSQL: a small C application (odbc_queries) through unixODBC and iODBC, and pyodbc through
// unixODBC. Typed results through bound columns and SQLGetData, DDL and DML with their row
// counts, prepared statements with bound parameters, catalog functions, and the server's errors
// with their SQLSTATEs.

#include "ProgramRuns.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <sstream>

using namespace KadroTest;

namespace
{
    std::vector<std::string> Join(std::vector<std::string> in_a, const std::vector<std::string>& in_b)
    {
        in_a.insert(in_a.end(), in_b.begin(), in_b.end());
        return in_a;
    }

    using KadroTest::OutputValue;
    using KadroTest::OutputValues;

    /// The records printed right after the line of a step, each split into state, native error
    /// and message.
    std::vector<std::vector<std::string>> DiagsAfter(const CommandResult& in_run, const std::string& in_step)
    {
        std::istringstream lines(in_run.output);
        std::vector<std::vector<std::string>> records;
        bool inStep = false;
        for (std::string line; std::getline(lines, line);)
        {
            if (0 == line.rfind(in_step + "=", 0))
            {
                inStep = true;
                continue;
            }
            if (!inStep)
                continue;
            if (0 != line.rfind("diag=", 0))
                break;
            const size_t first = line.find('|');
            const size_t second = line.find('|', first + 1);
            records.push_back(
                {line.substr(5, first - 5), line.substr(first + 1, second - first - 1), line.substr(second + 1)});
        }
        return records;
    }

    /// The SQLSTATE of the first record after the line "<step>=".
    std::string StateAfter(const CommandResult& in_run, const std::string& in_step)
    {
        std::istringstream lines(in_run.output);
        std::string line;
        bool found = false;
        while (std::getline(lines, line))
        {
            if (!found)
            {
                found = (0 == line.rfind(in_step + "=", 0));
                continue;
            }
            if (0 == line.rfind("diag=", 0))
                return line.substr(5, 5);
            return std::string();
        }
        return std::string();
    }

    /// A table name of this process, so runs side by side do not meet.
    std::string Table(const std::string& in_name)
    {
        return "kadro_" + in_name + "_" + std::to_string(getpid());
    }

    class QueriesTest : public ::testing::TestWithParam<DriverManagerCase>
    {
    protected:
        void SetUp() override
        {
            const PgServer& pg = PgServer::Shared();
            ASSERT_TRUE(pg.HasStandin());
            m_odbc.AddDsn("KadroQueries",
                          {"Server=localhost", "Port=" + std::to_string(pg.StandinPort()), "Database=" + pg.Database(),
                           "SSLmode=verify-full", "SSLCertPath=" + pg.CaFile()});
        }

        /// Runs a scenario; one that makes a table runs as the server's administrator, since the
        /// server's default privileges let no other role create tables in its public schema.
        CommandResult Run(const std::string& in_scenario, const std::string& in_table = std::string()) const
        {
            const std::string credentials =
                in_table.empty() ? "UID=scram_user;PWD=scram-pass" : "UID=kadro_admin;PWD=admin-pass";
            std::vector<std::string> argv = {KADRO_ODBC_QUERIES, GetParam().library, "DSN=KadroQueries;" + credentials,
                                             in_scenario};
            if (!in_table.empty())
                argv.push_back(in_table);
            return RunCommand(argv, GetParam().iodbc ? m_odbc.IodbcEnv() : m_odbc.UnixOdbcEnv());
        }

        OdbcRegistration m_odbc;
    };

    const std::vector<std::string> TYPED_ROWS = {"1|10000000000|1.5|row 1|2.25|2024-02-28|0",
                                                 "2|20000000000|3|row 2|4.50|2024-02-29|NULL",
                                                 "3|30000000000|4.5|row 3|6.75|2024-03-01|1"};
}

// Seven columns of six types into bound buffers, the NULL through its indicator.
TEST_P(QueriesTest, SelectIntoBoundColumns)
{
    const CommandResult run = Run("bindcol");
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ("0", OutputValue(run, "execute")) << run.output;
    EXPECT_EQ("7", OutputValue(run, "columns")) << run.output;
    EXPECT_EQ("label|5", OutputValue(run, "column4")) << run.output;
    EXPECT_EQ(TYPED_ROWS, OutputValues(run, "row")) << run.output;
    EXPECT_EQ("100", OutputValue(run, "fetchend")) << run.output;
}

// The same values read column by column with SQLGetData, and a long text in parts.
TEST_P(QueriesTest, SelectReadWithGetData)
{
    const CommandResult run = Run("getdata");
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(TYPED_ROWS, OutputValues(run, "row")) << run.output;
    EXPECT_EQ("abcdefg/hijabcd/efghija/bcdefgh/ij/", OutputValue(run, "parts")) << run.output;
    EXPECT_EQ("100", OutputValue(run, "getdataend")) << run.output;
}

// DDL and DML: each statement runs, SQLRowCount tells the rows it touched.
TEST_P(QueriesTest, DdlAndDmlWithRowCounts)
{
    const CommandResult run = Run("dml", Table("dml"));
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ("0", OutputValue(run, "create")) << run.output;
    EXPECT_EQ((std::vector<std::string>{"3", "2", "1", "0"}), OutputValues(run, "rowcount")) << run.output;
    EXPECT_EQ("100", OutputValue(run, "deletenone")) << "a searched DELETE of no row is SQL_NO_DATA\n" << run.output;
    EXPECT_EQ((std::vector<std::string>{"2|two|9.75", "3|three|9.75"}), OutputValues(run, "row")) << run.output;
    EXPECT_EQ("0", OutputValue(run, "drop")) << run.output;
}

// A prepared INSERT executed four times with new parameter values (quotes and backslashes kept as
// they are, a NULL), then a prepared SELECT with a parameter, executed twice.
TEST_P(QueriesTest, PreparedStatementsWithBoundParameters)
{
    const CommandResult run = Run("prepared", Table("prepared"));
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ((std::vector<std::string>{"1", "1", "1", "1"}), OutputValues(run, "rowcount")) << run.output;
    EXPECT_EQ((std::vector<std::string>{"11|it's quoted", "12|back\\slash", "13|NULL", "13|NULL"}),
              OutputValues(run, "row"))
        << run.output;
}

// A statement prepared once runs as prepared: 1,000 executions of SELECT ? with an integer bind and
// execute the statement the session keeps, and the text is parsed at most twice (at SQLPrepare,
// and again at the first execution for its integer value), as the stand-in counts the messages.
TEST_P(QueriesTest, APreparedStatementIsNotParsedAgainAtEachExecution)
{
    const CommandResult run = Run("rerun");
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ("1000", OutputValue(run, "same")) << run.output;
    const std::string backend = OutputValue(run, "backend");
    ASSERT_FALSE(backend.empty()) << run.output;
    const std::map<char, long> messages = StandinClientMessages(PgServer::Shared(), backend);
    ASSERT_FALSE(messages.empty()) << "no log line of backend " << backend;
    const auto count = [&](char in_type) { return messages.count(in_type) ? messages.at(in_type) : 0L; };
    EXPECT_LE(count('P'), 2) << run.output;
    EXPECT_GE(count('B'), 1000) << run.output;
    EXPECT_GE(count('E'), 1000) << run.output;
}

// A statement's prepared text stays on the session while the statement has it: another SQLPrepare
// on the statement closes the earlier one, SQL_CLOSE keeps it, SQLFreeHandle closes it, and no
// statement's closing touches another's.
TEST_P(QueriesTest, APreparedTextStaysOnTheSessionWhileItsStatementHasIt)
{
    const CommandResult run = Run("kept");
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ((std::vector<std::string>{"7", "8", "2"}), OutputValues(run, "row")) << run.output;
    const std::vector<std::pair<std::string, std::string>> kept = {{"executed", "1"},   {"preparedagain", "1"},
                                                                   {"second", "2"},     {"closed", "2"},
                                                                   {"firstfreed", "1"}, {"secondfreed", "0"}};
    for (const auto& when : kept)
        EXPECT_EQ(when.second, OutputValue(run, "kept_" + when.first)) << when.first << "\n" << run.output;
}

// Statements left to SQLDisconnect take their prepared texts with them without a Close each: the
// session's end closes them all (the stand-in counts no Close message of the session, and one
// Parse per text: their text values fit what SQLPrepare parsed).
TEST_P(QueriesTest, ADisconnectSendsNoCloseForTheStatementsItDeletes)
{
    const CommandResult run = Run("keptatend");
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ((std::vector<std::string>{"1", "2", "3"}), OutputValues(run, "row")) << run.output;
    EXPECT_EQ("3", OutputValue(run, "kept_atend")) << run.output;
    const std::string backend = OutputValue(run, "backend");
    ASSERT_FALSE(backend.empty()) << run.output;
    const std::map<char, long> messages = StandinClientMessages(PgServer::Shared(), backend);
    ASSERT_FALSE(messages.empty()) << "no log line of backend " << backend;
    EXPECT_EQ(0u, messages.count('C')) << run.output;
    EXPECT_EQ(3, messages.count('P') ? messages.at('P') : 0) << run.output;
}

// SQLTables and SQLColumns (the ANSI forms) answer with the table and its columns, and the
// statement runs a query afterwards.
TEST_P(QueriesTest, CatalogFunctionsAnswerAndLeaveTheStatementUsable)
{
    const std::string table = Table("catalog");
    const CommandResult run = Run("catalog", table);
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ("0", OutputValue(run, "tables")) << run.output;
    EXPECT_EQ("0", OutputValue(run, "columns")) << run.output;
    EXPECT_EQ((std::vector<std::string>{table + "|TABLE"}), OutputValues(run, "table")) << run.output;
    // NOT NULL and nullable; varchar is a wide type under UseUnicode's default.
    EXPECT_EQ((std::vector<std::string>{"id|4|0", "label|-9|1"}), OutputValues(run, "column")) << run.output;
    EXPECT_EQ("0", OutputValue(run, "after")) << run.output;
    EXPECT_EQ((std::vector<std::string>{"8"}), OutputValues(run, "row")) << run.output;
}

// The server's refusals reach the application with the server's SQLSTATE, and the statement can
// be used again afterwards.
TEST_P(QueriesTest, ServerErrorsKeepTheirSqlState)
{
    const CommandResult run = Run("errors");
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ("-1", OutputValue(run, "missing")) << run.output;
    EXPECT_EQ("42P01", StateAfter(run, "missing")) << run.output;
    EXPECT_EQ("42601", StateAfter(run, "syntax")) << run.output;
    EXPECT_EQ("22012", StateAfter(run, "division")) << run.output;
    EXPECT_EQ((std::vector<std::string>{"7"}), OutputValues(run, "row")) << run.output;
}

// Rowsets of four rows through the driver's block conversion: column-wise arrays, then row-wise
// records, every text written and terminated, NULLs through their indicators, the last rowset short.
TEST_P(QueriesTest, RowsetsIntoArraysAndRecords)
{
    const CommandResult run = Run("block");
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ((std::vector<std::string>{"4|1:v1:0|2:v2:0|3:NULL:0|4:v4:0", "4|5:v5:0|6:NULL:0|7:v7:0|8:v8:0",
                                        "2|9:NULL:0|10:v10:0"}),
              OutputValues(run, "rowset"))
        << run.output;
    EXPECT_EQ((std::vector<std::string>{"4|1:v1|2:v2|3:NULL|4:v4", "4|5:v5|6:NULL|7:v7|8:v8", "2|9:NULL|10:v10"}),
              OutputValues(run, "record"))
        << run.output;
    EXPECT_TRUE(OutputValues(run, "diag").empty()) << "no cell was cut\n" << run.output;
}

// The driver does not run statements asynchronously (SQL_ASYNC_MODE is none): switching it on is
// refused with HYC00, and the statement keeps working synchronously.
TEST_P(QueriesTest, AsynchronousExecutionIsRefusedAndTheStatementRunsOn)
{
    const CommandResult run = Run("async");
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ("-1", OutputValue(run, "asyncon")) << run.output;
    EXPECT_EQ("HYC00", StateAfter(run, "asyncon")) << run.output;
    EXPECT_EQ("no", OutputValue(run, "polled")) << run.output;
    EXPECT_EQ("0", OutputValue(run, "execute")) << run.output;
    EXPECT_EQ("5", OutputValue(run, "row")) << run.output;
}

// A parameter sent at execution: SQLExecute answers SQL_NEED_DATA, SQLParamData names the
// parameter by the application's token, three SQLPutData pieces make one value, and the last
// SQLParamData runs the INSERT.
TEST_P(QueriesTest, ParameterSentAtExecutionInPieces)
{
    const CommandResult run = Run("dae", Table("dae"));
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ("99", OutputValue(run, "execute")) << run.output;
    EXPECT_EQ("99|2", OutputValue(run, "paramdata")) << run.output;
    EXPECT_EQ((std::vector<std::string>{"0", "0", "0"}), OutputValues(run, "putdata")) << run.output;
    EXPECT_EQ("0", OutputValue(run, "finish")) << run.output;
    EXPECT_EQ("1", OutputValue(run, "rowcount")) << run.output;
    EXPECT_EQ((std::vector<std::string>{"1|pieces of one value"}), OutputValues(run, "row")) << run.output;
}

// The ODBC layer's own diagnostics carry the texts of the message file shipped beside the driver:
// a text cut to the buffer gives one 01004 record (and no record about a missing message file),
// a column past the result gives 07009.
TEST_P(QueriesTest, OdbcLayerDiagnosticsCarryTheShippedTexts)
{
    const CommandResult run = Run("messages");
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ("1", OutputValue(run, "truncated")) << run.output;
    EXPECT_EQ(0u, OutputValue(run, "part").rfind("abc|", 0)) << run.output;
    const std::vector<std::vector<std::string>> truncation = DiagsAfter(run, "truncated");
    ASSERT_EQ(1u, truncation.size()) << run.output;
    EXPECT_EQ("01004", truncation[0][0]) << run.output;
    EXPECT_NE("-1", truncation[0][1]) << run.output;
    EXPECT_NE(std::string::npos,
              truncation[0][2].find("[ODBC] (" + truncation[0][1] + ") String data, right truncated."))
        << run.output;

    EXPECT_EQ("-1", OutputValue(run, "badcolumn")) << run.output;
    const std::vector<std::vector<std::string>> column = DiagsAfter(run, "badcolumn");
    ASSERT_EQ(1u, column.size()) << run.output;
    EXPECT_EQ("07009", column[0][0]) << run.output;
    EXPECT_NE("-1", column[0][1]) << run.output;
    EXPECT_NE(std::string::npos, column[0][2].find("[ODBC] (" + column[0][1] + ") ")) << run.output;
    EXPECT_EQ(std::string::npos, column[0][2].find("error message for key")) << run.output;
}

INSTANTIATE_TEST_SUITE_P(DriverManagers, QueriesTest,
                         ::testing::Values(DriverManagerCase{"unixODBC", "libodbc.so.2", false},
                                           DriverManagerCase{"iODBC", "libiodbc.so.2", true}),
                         [](const ::testing::TestParamInfo<DriverManagerCase>& in_info)
                         { return std::string(in_info.param.name); });

// Fifty rounds of connect, query, fetch and disconnect through unixODBC, which unloads the driver
// after each last connection: every round fetches its rows, and no thread of the driver (the task
// pool, the block-conversion workers) outlives the library.
TEST(QueryCyclesTest, QueriesInRoundsThatUnloadTheDriver)
{
    const PgServer& pg = PgServer::Shared();
    ASSERT_TRUE(pg.HasStandin());
    OdbcRegistration odbc;
    odbc.AddDsn("KadroQueries", {"Server=localhost", "Port=" + std::to_string(pg.StandinPort()),
                                 "Database=" + pg.Database(), "SSLmode=verify-full", "SSLCertPath=" + pg.CaFile()});
    const CommandResult run =
        RunCommand({KADRO_ODBC_PROBE, "libodbc.so.2", "DSN=KadroQueries;UID=scram_user;PWD=scram-pass",
                    "SELECT g, 'x' || g FROM generate_series(1, 5) AS g ORDER BY g"},
                   Join(odbc.UnixOdbcEnv(), {"KADRO_PROBE_CYCLES=50"}));
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ("50 failures=0", OutputValue(run, "cycles")) << run.output;
    std::vector<std::string> rows;
    for (int round = 0; round < 50; ++round)
        rows.insert(rows.end(), {"1|x1", "2|x2", "3|x3", "4|x4", "5|x5"});
    EXPECT_EQ(rows, OutputValues(run, "row")) << run.output;
    // "<before> threads_after=<after>"
    const std::string threads = OutputValue(run, "threads_before");
    const std::string mark = " threads_after=";
    const size_t after = threads.find(mark);
    ASSERT_NE(std::string::npos, after) << run.output;
    EXPECT_EQ(threads.substr(0, after), threads.substr(after + mark.size())) << run.output;
}

namespace
{
    // The same roads through pyodbc, which uses the wide functions: SQLExecDirectW, SQLPrepareW
    // with parameters, SQLDescribeColW, SQLGetData into wide text, SQLTablesW; then SQLMoreResults,
    // and SQLEndTran in manual-commit mode.
    const char* const PYODBC_SCRIPT = R"PY(
import sys, decimal, datetime, pyodbc
table = sys.argv[2]
c = pyodbc.connect(sys.argv[1], autocommit=True)
cur = c.cursor()
cur.execute("SELECT 42 AS answer, 'héllo wörld' AS greeting, CAST(12.50 AS numeric(6,2)) AS amount, "
            "DATE '2024-02-29' AS day, CAST(NULL AS integer) AS nothing")
print("names=" + ",".join(d[0] for d in cur.description))
for row in cur.fetchall():
    print("row=" + repr(tuple(row)))
cur.execute("CREATE TABLE " + table + " (id integer, name varchar(40))")
cur.execute("INSERT INTO " + table + " VALUES (?, ?)", 1, "first")
print("inserted=%d" % cur.rowcount)
cur.executemany("INSERT INTO " + table + " VALUES (?, ?)", [(2, "second"), (3, None)])
cur.execute("UPDATE " + table + " SET name = ? WHERE id >= ?", "later", 2)
print("updated=%d" % cur.rowcount)
cur.execute("SELECT id, name FROM " + table + " WHERE id > ? ORDER BY id", 0)
print("selected=" + repr([tuple(r) for r in cur.fetchall()]))
try:
    print("tables=" + repr([r.table_name for r in cur.tables(table=table)]))
except pyodbc.Error as e:
    print("tables_error=" + str(e.args[0]))
cur.execute("DROP TABLE " + table)
try:
    cur.execute("SELECT * FROM kadro_no_such_table")
except pyodbc.Error as e:
    print("error=" + str(e.args[0]))
cur.execute("SELECT 1")
print("again=%d" % cur.fetchone()[0])
cur.execute("SELECT 1 AS a; SELECT 'two' AS b, 3 AS c")
print("first=" + repr([tuple(r) for r in cur.fetchall()]))
print("more=" + repr(cur.nextset()))
print("second=" + repr([tuple(r) for r in cur.fetchall()]))
print("end=" + repr(cur.nextset()))
c.close()
t = pyodbc.connect(sys.argv[1], autocommit=False)
cur = t.cursor()
cur.execute("CREATE TEMP TABLE kadro_rolled (x integer)")
t.rollback()
try:
    cur.execute("SELECT * FROM kadro_rolled")
except pyodbc.Error as e:
    print("rolledback=" + str(e.args[0]))
t.rollback()
cur.execute("CREATE TEMP TABLE kadro_kept (x integer)")
cur.execute("INSERT INTO kadro_kept VALUES (?)", 5)
t.commit()
cur.execute("SELECT x FROM kadro_kept")
print("committed=%d" % cur.fetchone()[0])
t.close()
print("closed")
)PY";
}

TEST(PyodbcQueriesTest, QueriesThroughPyodbc)
{
    const PgServer& pg = PgServer::Shared();
    ASSERT_TRUE(pg.HasStandin());
    OdbcRegistration odbc;
    odbc.AddDsn("KadroQueries", {"Server=localhost", "Port=" + std::to_string(pg.StandinPort()),
                                 "Database=" + pg.Database(), "SSLmode=verify-full", "SSLCertPath=" + pg.CaFile()});
    const CommandResult run =
        RunCommand({PYTHON, "-c", PYODBC_SCRIPT, "DSN=KadroQueries;UID=kadro_admin;PWD=admin-pass", Table("pyodbc")},
                   Join(odbc.UnixOdbcEnv(), HostProgramEnv()));
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ("answer,greeting,amount,day,nothing", OutputValue(run, "names")) << run.output;
    EXPECT_EQ("(42, 'héllo wörld', Decimal('12.50'), datetime.date(2024, 2, 29), None)", OutputValue(run, "row"))
        << run.output;
    EXPECT_EQ("1", OutputValue(run, "inserted")) << run.output;
    EXPECT_EQ("2", OutputValue(run, "updated")) << run.output;
    EXPECT_EQ("[(1, 'first'), (2, 'later'), (3, 'later')]", OutputValue(run, "selected")) << run.output;
    EXPECT_EQ("['" + Table("pyodbc") + "']", OutputValue(run, "tables")) << run.output;
    EXPECT_TRUE(OutputValue(run, "tables_error").empty()) << run.output;
    EXPECT_EQ("42P01", OutputValue(run, "error")) << run.output;
    EXPECT_EQ("1", OutputValue(run, "again")) << run.output;
    // Two results of one execution through SQLMoreResults.
    EXPECT_EQ("[(1,)]", OutputValue(run, "first")) << run.output;
    EXPECT_EQ("True", OutputValue(run, "more")) << run.output;
    EXPECT_EQ("[('two', 3)]", OutputValue(run, "second")) << run.output;
    EXPECT_EQ("False", OutputValue(run, "end")) << run.output;
    // Manual commit: a rollback undoes the table, a commit keeps the row.
    EXPECT_EQ("42P01", OutputValue(run, "rolledback")) << run.output;
    EXPECT_EQ("5", OutputValue(run, "committed")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("\nclosed")) << run.output;
}
