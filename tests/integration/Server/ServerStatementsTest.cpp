// Statements against PostgreSQL behind the warehouse stand-in, through unixODBC and the driver
// library, run by a small C application (odbc_server): the server types as SQLDescribeCol reports
// them under the type settings, several results, a cancelled statement, an error in the middle of
// a fetch, the bulk workers, injection canaries, parameter arrays and rowset statuses.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

using namespace KadroTest;

namespace
{
    const char* const UNIXODBC = "libodbc.so.2";

    using KadroTest::OutputValue;
    using KadroTest::OutputValues;

    using KadroTest::StatesAfter;

    class ServerStatementsTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            const PgServer& pg = PgServer::Shared();
            ASSERT_TRUE(pg.HasStandin());
            m_odbc.AddDsn("KadroServer",
                          {"Server=localhost", "Port=" + std::to_string(pg.StandinPort()), "Database=" + pg.Database(),
                           "SSLmode=verify-full", "SSLCertPath=" + pg.CaFile()});
        }

        /// Runs a scenario as an ordinary user; in_settings are added to the connection string.
        CommandResult Run(const std::string& in_scenario, const std::string& in_argument = std::string(),
                          const std::string& in_settings = std::string()) const
        {
            // Every table and procedure is temporary: an ordinary user does.
            const std::string credentials = "UID=scram_user;PWD=scram-pass";
            std::vector<std::string> argv = {KADRO_ODBC_SERVER, UNIXODBC,
                                             "DSN=KadroServer;" + credentials + ";" + in_settings, in_scenario};
            if (!in_argument.empty())
                argv.push_back(in_argument);
            return RunCommand(argv, m_odbc.UnixOdbcEnv());
        }

        /// "type|size|digits" of each column by name.
        std::map<std::string, std::string> Described(const CommandResult& in_run) const
        {
            std::map<std::string, std::string> columns;
            for (const std::string& column : OutputValues(in_run, "col"))
            {
                const size_t bar = column.find('|');
                columns[column.substr(0, bar)] = column.substr(bar + 1);
            }
            return columns;
        }

        OdbcRegistration m_odbc;
    };

    /// Column, then "SQL type|column size|decimal digits" as the mapping table gives it, with the
    /// defaults, with every type switch off and MaxVarchar 100, and under ODBC 2.
    struct TypeRow
    {
        const char* column;
        const char* defaults;
        const char* switchedOff;
        const char* odbc2;
    };

    const TypeRow TYPE_ROWS[] = {
        {"bool", "12|5|0", "-7|1|0", "12|5|0"},          {"bytea", "-4|0|0", "-3|255|0", "-4|0|0"},
        {"int8", "-5|19|0", "-5|19|0", "-5|19|0"},       {"int2", "5|5|0", "5|5|0", "5|5|0"},
        {"int4", "4|10|0", "4|10|0", "4|10|0"},          {"text", "-10|8190|0", "12|100|0", "-10|8190|0"},
        {"oid", "4|10|0", "4|10|0", "4|10|0"},           {"float8", "6|17|0", "6|17|0", "6|17|0"},
        {"date", "91|10|0", "91|10|0", "9|10|0"},        {"time", "92|8|0", "92|8|0", "10|8|0"},
        {"timestamp", "93|26|6", "93|26|6", "11|26|6"},  {"timestamptz", "93|26|6", "93|26|6", "11|26|6"},
        {"timetz", "92|8|0", "92|8|0", "10|8|0"},        {"numeric_10_2", "2|10|2", "2|10|2", "2|10|2"},
        {"numeric", "2|28|6", "2|28|6", "2|28|6"},       {"uuid", "-11|36|0", "-11|36|0", "-11|36|0"},
        {"bpchar_5", "-8|5|0", "1|5|0", "-8|5|0"},       {"varchar_20", "-9|20|0", "12|20|0", "-9|20|0"},
        {"varchar", "-9|255|0", "12|100|0", "-9|255|0"}, {"varchar_300", "-10|300|0", "-1|300|0", "-10|300|0"},
        {"json", "-9|255|0", "12|100|0", "-9|255|0"},    {"interval", "-9|32|0", "12|32|0", "-9|32|0"},
        {"point", "-9|255|0", "12|100|0", "-9|255|0"},
    };
}

// Every server type under the default settings, with the type switches off, and under ODBC 2.
TEST_F(ServerStatementsTest, ServerTypesAreDescribedByTheMappingTable)
{
    const CommandResult defaults = Run("types", "3");
    const CommandResult switchedOff =
        Run("types", "3", "UseUnicode=0;TextAsLongVarchar=0;BoolsAsChar=0;ByteaAsLongVarBinary=0;MaxVarchar=100");
    const CommandResult odbc2 = Run("types", "2");
    ASSERT_EQ(0, defaults.exitCode) << defaults.output;
    ASSERT_EQ(0, switchedOff.exitCode) << switchedOff.output;
    ASSERT_EQ(0, odbc2.exitCode) << odbc2.output;
    std::map<std::string, std::string> d = Described(defaults);
    std::map<std::string, std::string> s = Described(switchedOff);
    std::map<std::string, std::string> o = Described(odbc2);
    for (const TypeRow& row : TYPE_ROWS)
    {
        EXPECT_EQ(row.defaults, d[row.column]) << row.column;
        EXPECT_EQ(row.switchedOff, s[row.column]) << row.column;
        EXPECT_EQ(row.odbc2, o[row.column]) << row.column;
    }
    // float4 and money: the SQL type (their sizes are the ODBC layer's for the type).
    EXPECT_EQ("7|", d["float4"].substr(0, 2));
    EXPECT_EQ("3|", d["money"].substr(0, 2));
}

// Five statements in one text: counts and result sets in order, then SQL_NO_DATA.
TEST_F(ServerStatementsTest, SeveralResultsAreWalkedWithSQLMoreResults)
{
    const CommandResult run = Run("results");
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ((std::vector<std::string>{"5", "3", "5"}), OutputValues(run, "rowcount")) << run.output;
    EXPECT_EQ((std::vector<std::string>{"1|x", "1", "2", "13", "14", "15"}), OutputValues(run, "row")) << run.output;
    EXPECT_EQ((std::vector<std::string>{"0", "0", "0", "0", "100"}), OutputValues(run, "more")) << run.output;
}

// A pg_sleep cancelled from another thread while the server runs it fails with HY008, the server's
// 57014 after it; the connection serves on.
TEST_F(ServerStatementsTest, ACancelledSleepFailsAndTheConnectionServesOn)
{
    const CommandResult run = Run("cancel");
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ("1", OutputValue(run, "sleeping")) << run.output;
    EXPECT_EQ("0", OutputValue(run, "cancel")) << run.output;
    EXPECT_EQ("-1", OutputValue(run, "execute")) << run.output;
    EXPECT_EQ((std::vector<std::string>{"HY008", "57014"}), StatesAfter(run, "execute")) << run.output;
    EXPECT_EQ("42", OutputValue(run, "row")) << run.output;
    EXPECT_EQ("43", OutputValue(run, "other")) << run.output;
}

// One prepared statement executed again and again: a cancel from another thread ends the execute it
// reaches (HY008), a cancel while nothing runs and the query time-out of one execute (HYT00) reach no
// later one, and each later execute returns its own row.
TEST_F(ServerStatementsTest, ACancelOrTimeOutOfOneExecuteLeavesTheNextExecuteOfTheStatementWhole)
{
    const CommandResult run = Run("preparedcancel");
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ("1", OutputValue(run, "firstrow")) << run.output;
    EXPECT_EQ("1", OutputValue(run, "sleeping")) << run.output;
    EXPECT_EQ("-1", OutputValue(run, "cancelled")) << run.output;
    EXPECT_EQ("HY008", StatesAfter(run, "cancelled").at(0)) << run.output;
    EXPECT_EQ("3", OutputValue(run, "afterCancelrow")) << run.output;
    EXPECT_EQ("0", OutputValue(run, "idleCancel")) << run.output;
    EXPECT_EQ("4", OutputValue(run, "afterIdleCancelrow")) << run.output;
    EXPECT_EQ("-1", OutputValue(run, "timedOut")) << run.output;
    EXPECT_EQ("HYT00", StatesAfter(run, "timedOut").at(0)) << run.output;
    EXPECT_EQ("6", OutputValue(run, "afterTimeoutrow")) << run.output;
    EXPECT_EQ("7", OutputValue(run, "withinTimeoutrow")) << run.output;
}

// A catalog call is a statement: waiting for a lock that another session holds, SQLTables and
// SQLColumns end with HY008 when SQLCancel comes from another thread, and with HYT00 at their query
// time-out; afterwards the statement and the connection serve on.
TEST_F(ServerStatementsTest, CatalogCallsEndAtACancelAndAtTheirQueryTimeout)
{
    // A database of its own: the lock would hold up the catalog reads of the tests beside it.
    const std::string own = "Database=" + PgServer::Shared().LockDatabase("catalogcancel");
    const CommandResult run = Run("catalogcancel", "DSN=KadroServer;UID=kadro_admin;PWD=admin-pass;" + own, own);
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ("", OutputValue(run, "stuck")) << run.output;
    for (const std::string function : {"tables", "columns"})
    {
        SCOPED_TRACE(function);
        // Both rounds saw the call wait for the lock before it was ended.
        EXPECT_EQ((std::vector<std::string>{"1", "1"}), OutputValues(run, "waiting_" + function)) << run.output;
        EXPECT_EQ("0", OutputValue(run, "cancel_" + function)) << run.output;
        EXPECT_EQ("-1", OutputValue(run, "cancelled_" + function)) << run.output;
        const std::vector<std::string> cancelled = StatesAfter(run, "cancelled_" + function);
        ASSERT_FALSE(cancelled.empty()) << run.output;
        EXPECT_EQ("HY008", cancelled[0]) << run.output;
        EXPECT_EQ("-1", OutputValue(run, "timeout_" + function)) << run.output;
        EXPECT_EQ(std::vector<std::string>{"HYT00"}, StatesAfter(run, "timeout_" + function)) << run.output;
    }
    EXPECT_EQ("0", OutputValue(run, "tables")) << run.output;
    EXPECT_EQ("100", OutputValue(run, "tablesend")) << run.output;
    EXPECT_EQ("42", OutputValue(run, "row")) << run.output;
}

// Table-type lists through unixODBC: one of 7,500 types (as many parameters, whose description is
// longer than most server messages) and one longer than a 16-bit length answer the row that the
// one type answers; the connection serves on.
TEST_F(ServerStatementsTest, LongTableTypeListsAreAnsweredOrRefusedNeverMisread)
{
    const CommandResult run = Run("typelists", "", "EnableTableTypes=1");
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ("1", OutputValue(run, "onerows")) << run.output;
    EXPECT_EQ("0", OutputValue(run, "many")) << run.output;
    EXPECT_EQ("1", OutputValue(run, "manyrows")) << run.output;
    EXPECT_EQ("33006", OutputValue(run, "longbytes")) << run.output;
    EXPECT_EQ("0", OutputValue(run, "long")) << run.output;
    EXPECT_EQ("1", OutputValue(run, "longrows")) << run.output;
    EXPECT_EQ("42", OutputValue(run, "row")) << run.output;
}

// A division by zero at row 150 is an error in every retrieval mode, never SQL_NO_DATA.
TEST_F(ServerStatementsTest, ADivisionByZeroInTheMiddleOfAFetchIsAnError)
{
    struct Mode
    {
        const char* name;
        const char* settings;
    };
    const Mode modes[] = {{"in memory", ""},
                          {"streaming", "SingleRowMode=1"},
                          {"server cursor", "UseDeclareFetch=1;Fetch=100"},
                          {"copied rows", "UseMultipleStatements=1"}};
    for (const Mode& mode : modes)
    {
        SCOPED_TRACE(mode.name);
        const CommandResult run = Run("divzero", "", mode.settings);
        EXPECT_EQ(0, run.exitCode) << run.output;
        const std::string execute = OutputValue(run, "execute");
        if ("-1" == execute)
        {
            // The whole result came at once and failed at once.
            EXPECT_EQ("22012", StatesAfter(run, "execute").at(0)) << run.output;
        }
        else
        {
            EXPECT_EQ("-1", OutputValue(run, "fetchend")) << run.output;
            std::vector<std::string> states = StatesAfter(run, "fetchend");
            ASSERT_FALSE(states.empty()) << run.output;
            EXPECT_EQ("22012", states[0]) << run.output;
            EXPECT_GT(150, std::stoi(OutputValue(run, "rows"))) << run.output;
        }
        EXPECT_EQ("44", OutputValue(run, "row")) << run.output;
    }
}

// Bound columns are converted on min(bound columns, cores) workers: 1, 2, 4 and 8 bound columns
// give what SQLGetData gives row by row, in memory and with copied rows.
TEST_F(ServerStatementsTest, BulkFetchGivesTheSameValuesWhateverTheWorkerCount)
{
    const CommandResult single = Run("workers", "0");
    ASSERT_EQ(0, single.exitCode) << single.output;
    ASSERT_EQ("3000", OutputValue(single, "rows")) << single.output;
    for (const char* settings : {"", "UseMultipleStatements=1"})
    {
        for (const char* bound : {"1", "2", "4", "8"})
        {
            SCOPED_TRACE(std::string(bound) + " bound, " + settings);
            const CommandResult run = Run("workers", bound, settings);
            ASSERT_EQ(0, run.exitCode) << run.output;
            EXPECT_EQ("3000", OutputValue(run, "rows")) << run.output;
            for (int column = 1; column <= std::stoi(bound); ++column)
            {
                const std::string key = "hash" + std::to_string(column);
                EXPECT_EQ(OutputValue(single, key), OutputValue(run, key)) << key << "\n" << run.output;
            }
        }
    }
}

// A value, a cursor name and a procedure name made to break out of their quotes leave the canary
// table alone, whatever standard_conforming_strings says; the value is stored as it was sent.
TEST_F(ServerStatementsTest, InjectionCanariesLeaveTheTableIntact)
{
    const std::string value = "\\'; DROP TABLE kadro_canary; --";
    for (const char* scs : {"on", "off"})
    {
        for (const char* settings : {"", "UseDeclareFetch=1"})
        {
            SCOPED_TRACE(std::string("standard_conforming_strings ") + scs + ", " + settings);
            const CommandResult run = Run("canary", scs, settings);
            EXPECT_EQ(0, run.exitCode) << run.output;
            // Read on a second statement while the first, done with its SET, is still open.
            EXPECT_EQ(scs, OutputValue(run, "scsvalue")) << run.output;
            EXPECT_EQ("1", OutputValue(run, "canary")) << run.output;
            EXPECT_EQ((std::vector<std::string>{"1|" + value, "2|" + value, "3|" + value}), OutputValues(run, "stored"))
                << run.output;
            EXPECT_EQ(value + "|5", OutputValue(run, "cursorrow")) << run.output;
        }
    }
}

// 25,000 sets of three values (NULLs, quotes, backslashes, bytea with 0x00 and 0x5C) in one
// execution: every set stored as sent; SQLRowCount gives the first set's count, as each set has its
// own (SQL_PARC_BATCH).
TEST_F(ServerStatementsTest, TwentyFiveThousandSetsInsertAsSent)
{
    for (const char* scs : {"on", "off"})
    {
        SCOPED_TRACE(std::string("standard_conforming_strings ") + scs);
        const CommandResult run = Run("array", scs);
        EXPECT_EQ(0, run.exitCode) << run.output;
        EXPECT_EQ("0", OutputValue(run, "execute")) << run.output;
        EXPECT_EQ("1", OutputValue(run, "rowcount")) << run.output;
        EXPECT_EQ("25000", OutputValue(run, "processed")) << run.output;
        EXPECT_EQ("25000", OutputValue(run, "succeeded")) << run.output;
        EXPECT_EQ("25000", OutputValue(run, "readback")) << run.output;
        EXPECT_EQ("0", OutputValue(run, "mismatches")) << run.output;
    }
}

// A repeated key fails its own set only: SQL_SUCCESS_WITH_INFO, the set's status SQL_PARAM_ERROR
// and its 23505 record at its row; SQLRowCount gives the first set's count.
TEST_F(ServerStatementsTest, ADuplicateKeyShowsInTheStatusArray)
{
    const CommandResult run = Run("dupkey");
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ("1", OutputValue(run, "execute")) << run.output;
    EXPECT_EQ("0|0|5|0|0", OutputValue(run, "statuses")) << run.output;
    EXPECT_EQ("5", OutputValue(run, "processed")) << run.output;
    EXPECT_EQ("1", OutputValue(run, "rowcount")) << run.output;
    bool found = false;
    for (const std::string& diag : OutputValues(run, "diag"))
        found = found || (0 == diag.rfind("23505|", 0) && std::string::npos != diag.find("|3|"));
    EXPECT_TRUE(found) << run.output;
    EXPECT_EQ((std::vector<std::string>{"1", "2", "3", "4"}), OutputValues(run, "stored")) << run.output;
}

// RETURNING survives an array, and the prepared statement runs again with new values.
TEST_F(ServerStatementsTest, ReturningSurvivesAndPreparedStatementsRunAgain)
{
    // Every set's rows stay readable, with copied rows and in the session's own modes.
    for (const char* settings : {"", "UseMultipleStatements=1"})
    {
        SCOPED_TRACE(settings);
        const CommandResult run = Run("returning", "", settings);
        EXPECT_EQ(0, run.exitCode) << run.output;
        EXPECT_EQ((std::vector<std::string>{"100", "200", "300", "700", "800", "900"}), OutputValues(run, "row"))
            << run.output;
        EXPECT_EQ((std::vector<std::string>{"1", "2", "3", "7", "8", "9"}), OutputValues(run, "stored")) << run.output;
    }
}

// Values sent in pieces with SQLPutData arrive whole.
TEST_F(ServerStatementsTest, DataAtExecutionArrivesWhole)
{
    const CommandResult run = Run("dataexec");
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ("99", OutputValue(run, "execute")) << run.output;
    EXPECT_EQ("0", OutputValue(run, "paramdata")) << run.output;
    EXPECT_EQ("5|it's in \\ pieces|005c27ff", OutputValue(run, "stored")) << run.output;
}

// A procedure with an INOUT parameter: the output comes back, on each call.
TEST_F(ServerStatementsTest, AProcedureCallReturnsItsOutputParameter)
{
    const CommandResult run = Run("procedure", "kadro_p_io");
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ((std::vector<std::string>{"41|4", "101|4"}), OutputValues(run, "output")) << run.output;
}

// Rowsets of four: a truncated cell makes its row SQL_ROW_SUCCESS_WITH_INFO with 01004, an
// unconvertible one SQL_ROW_ERROR with 22018; each record names its row in the rowset and column.
TEST_F(ServerStatementsTest, FetchScrollReportsRowStatusesAndCellPositions)
{
    const CommandResult run = Run("scroll");
    EXPECT_EQ(0, run.exitCode) << run.output;
    // Rows 1-4: row 3 truncated. Rows 5-8: row 5 (1st) unconvertible, row 7 (3rd) truncated.
    // Rows 9-10: row 10 (2nd) unconvertible.
    EXPECT_EQ(
        (std::vector<std::string>{"4|0:1:l1|0:2:l2|6:3:long |0:4:l4", "4|5:E|0:6:l6|6:7:long |0:8:l8", "2|0:9:l9|5:E"}),
        OutputValues(run, "rowset"))
        << run.output;
    EXPECT_EQ((std::vector<std::string>{"1", "1", "1", "100"}), OutputValues(run, "fetchscroll")) << run.output;
    std::vector<std::string> diags = OutputValues(run, "diag");
    std::vector<std::string> positions;
    for (const std::string& diag : diags)
    {
        // "<state>|<native>|<row>|<column>|..."
        std::istringstream fields(diag);
        std::string state, native, row, column;
        std::getline(fields, state, '|');
        std::getline(fields, native, '|');
        std::getline(fields, row, '|');
        std::getline(fields, column, '|');
        positions.push_back(state + "@" + row + ":" + column);
    }
    EXPECT_EQ((std::vector<std::string>{"01004@3:2", "22018@1:1", "01004@3:2", "22018@2:1"}), positions) << run.output;
}
