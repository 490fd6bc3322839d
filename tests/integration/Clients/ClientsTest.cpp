// Real clients end to end, as their users run them: unixODBC's isql (narrow UTF-8) and iusql
// (UTF-16), iODBC's iodbctest (iODBC hands the driver UTF-32), a small wide-API C application
// through both driver managers, and pyodbc. Each connects by DSN and by connection string, makes a
// table of every server type whose name and columns hold accents, CJK and a 4-byte emoji, inserts
// (with parameters, single and in arrays, where the client can bind them), reads every type back,
// meets the server's error naming that table, rolls back and commits, drops the table and
// disconnects. The catalog steps run in tests of their own.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <sstream>

using namespace KadroTest;

namespace
{
    // iodbctest carries iODBC inside itself, so the driver sees no driver manager library to
    // find the installer library by; the driver-wide setting names it.
    const char* const IODBC_INSTALLER = "/usr/lib/x86_64-linux-gnu/libiodbcinst.so.2";

    std::vector<std::string> Join(std::vector<std::string> in_a, const std::vector<std::string>& in_b)
    {
        in_a.insert(in_a.end(), in_b.begin(), in_b.end());
        return in_a;
    }

    std::vector<std::string> Lines(const std::string& in_text)
    {
        std::vector<std::string> lines;
        std::istringstream stream(in_text);
        for (std::string line; std::getline(stream, line);)
            lines.push_back(line);
        return lines;
    }

    bool Has(const CommandResult& in_run, const std::string& in_text)
    {
        return std::string::npos != in_run.output.find(in_text);
    }

    std::string Trimmed(const std::string& in_text)
    {
        const size_t first = in_text.find_first_not_of(' ');
        if (std::string::npos == first)
            return std::string();
        return in_text.substr(first, in_text.find_last_not_of(' ') - first + 1);
    }

    /// A line of cells separated by '|', each trimmed: iodbctest pads its columns.
    std::string TrimmedCells(const std::string& in_line)
    {
        std::string result;
        std::istringstream cells(in_line);
        bool first = true;
        for (std::string cell; std::getline(cells, cell, '|'); first = false)
            result += (first ? "" : "|") + Trimmed(cell);
        return result;
    }

    /// A table name of this process and client, with an accent, CJK and a 4-byte emoji in it.
    std::string Table(const std::string& in_client)
    {
        return "kadro_" + in_client + "_" + std::to_string(getpid()) + "_ñ表😀";
    }

    /// Every server type the driver maps; three columns named with an accent, CJK and an emoji.
    const char* const COLUMNS =
        " (id integer PRIMARY KEY, \"clé\" smallint, \"名前\" text, \"emoji_😀\" varchar(20), big bigint,"
        " num numeric(12,3), r real, d double precision, b boolean, ch char(4), by bytea, dt date, tm time,"
        " ts timestamp, tstz timestamptz, iv interval, u uuid)";

    const char* const NAMES = "id|clé|名前|emoji_😀|big|num|r|d|b|ch|by|dt|tm|ts|tstz|iv|u";

    /// The row of every type as text: the server's text of each value, except where ODBC says
    /// otherwise (boolean as "1", bytea as hex digits, the GUID in capitals, a timestamptz as the
    /// timestamp it is described as, without its offset). The server runs in UTC.
    const char* const TYPED_ROW = "1|-32768|Café 東京 😀|🎉ñ|9007199254740993|-123456789.125|1.5|-2.25e-05|1|ab  |"
                                  "00FF7F|2024-02-29|23:59:58|1999-12-31 23:59:59.125|2024-06-01 10:00:00|"
                                  "1 day 02:03:04|12345678-9ABC-DEF0-1234-56789ABCDEF0";

    /// The same values as SQL literals, for the clients that cannot bind parameters.
    const char* const TYPED_VALUES =
        " VALUES (1, -32768, 'Café 東京 😀', '🎉ñ', 9007199254740993, -123456789.125, 1.5, -2.25e-5, true, 'ab',"
        " '\\x00ff7f', '2024-02-29', '23:59:58', '1999-12-31 23:59:59.125', '2024-06-01 12:00:00+02',"
        " '1 day 02:03:04', '12345678-9abc-def0-1234-56789abcdef0')";

    std::string Quoted(const std::string& in_name)
    {
        return "\"" + in_name + "\"";
    }

    /// What a whole session of a client is checked for.
    void ExpectMissingTableNamed(const CommandResult& in_run, const std::string& in_table)
    {
        EXPECT_TRUE(Has(in_run, "relation \"" + in_table + "_missing\" does not exist"))
            << "the server's message with the table's name intact\n"
            << in_run.output;
    }

    /// How a client is reached: by DSN or by a connection string naming the driver.
    enum class Connect
    {
        DSN,
        STRING
    };

    class ClientsTestBase
    {
    protected:
        ClientsTestBase()
        {
            const PgServer& pg = PgServer::Shared();
            m_server = {"Server=localhost", "Port=" + std::to_string(pg.StandinPort()), "Database=" + pg.Database(),
                        "SSLmode=verify-full", "SSLCertPath=" + pg.CaFile()};
            m_odbc.AddDsn("KadroClients", m_server);
            m_driverIni = m_odbc.Dir() + "/driver.ini";
            std::ofstream(m_driverIni) << "[Driver]\nODBCInstLib=" << IODBC_INSTALLER << "\n";
        }

        /// The connection string of a form, with the administrator's credentials (the server's
        /// default privileges let no other role create tables in its public schema).
        std::string ConnectionString(Connect in_form) const
        {
            std::string text = (Connect::DSN == in_form) ? "DSN=KadroClients" : "DRIVER={" + m_odbc.DriverName() + "}";
            if (Connect::STRING == in_form)
            {
                for (const std::string& entry : m_server)
                    text += ";" + entry;
            }
            return text + ";UID=kadro_admin;PWD=admin-pass";
        }

        /// The environment of a host program under a driver manager: its ini files, a UTF-8
        /// locale (the clients convert their text by it) and the sanitizer runtime.
        std::vector<std::string> Env(bool in_iodbc) const
        {
            return Join(Join(in_iodbc ? m_odbc.IodbcEnv() : m_odbc.UnixOdbcEnv(), HostProgramEnv()),
                        {"LANG=C.UTF-8", "LC_ALL=C.UTF-8", "KADRO_VELMARTALVENOR_ODBC_INI=" + m_driverIni});
        }

        OdbcRegistration m_odbc;
        std::vector<std::string> m_server;
        std::string m_driverIni;
    };

    // ---- isql, iusql and iodbctest: SQL typed on their standard input ----

    enum class Shell
    {
        ISQL,
        IUSQL,
        IODBCTEST
    };

    struct ShellCase
    {
        const char* name;
        Shell shell;
        Connect connect;
    };

    void PrintTo(const ShellCase& in_case, std::ostream* out_stream)
    {
        *out_stream << in_case.name;
    }

    class ShellClientTest : public ClientsTestBase, public ::testing::TestWithParam<ShellCase>
    {
    protected:
        /// Runs the client with these lines on its standard input.
        CommandResult Run(const std::vector<std::string>& in_lines) const
        {
            std::string input;
            for (const std::string& line : in_lines)
                input += line + "\n";
            const std::string connection = ConnectionString(GetParam().connect);
            std::vector<std::string> env = Env(Shell::IODBCTEST == GetParam().shell);
            std::vector<std::string> argv;
            switch (GetParam().shell)
            {
            case Shell::ISQL:
                // -n: statements end with ';', and the \commands (\noac, \commit ...) are known.
                argv = {"isql", connection, "-k", "-n", "-b", "-v", "-3", "-d|", "-c"};
                if (Connect::DSN == GetParam().connect)
                    argv = {"isql", "KadroClients", "kadro_admin", "admin-pass", "-n", "-b", "-v", "-3", "-d|", "-c"};
                break;
            case Shell::IUSQL:
                // iusql takes a connection string as a DSN that begins with ';', and copies it over
                // itself with strncpy: its own overlap, not the driver's, so the sanitizer's string
                // interceptors stay out of it.
                argv = {"iusql", ";" + connection, "-b", "-v", "-d|", "-c"};
                if (Connect::DSN == GetParam().connect)
                    argv = {"iusql", "KadroClients", "kadro_admin", "admin-pass", "-b", "-v", "-d|", "-c"};
                for (std::string& entry : env)
                {
                    if (0 == entry.rfind("ASAN_OPTIONS=", 0))
                        entry += ":replace_str=0:intercept_strlen=0:intercept_strchr=0:intercept_strndup=0";
                }
                break;
            case Shell::IODBCTEST:
                argv = {"iodbctest", connection};
                break;
            }
            return RunCommand(argv, env, input);
        }

        /// A statement in the client's form: isql's new-line mode ends statements with ';'.
        std::string Sql(const std::string& in_text) const
        {
            return (Shell::ISQL == GetParam().shell) ? in_text + ";" : in_text;
        }

        /// Transactions: isql switches autocommit off and ends them with SQLEndTran; the others
        /// run no such command, so the statements open and end a transaction block on the server.
        std::vector<std::string> RolledBackAndCommitted(const std::string& in_table) const
        {
            const std::string insert = "INSERT INTO " + Quoted(in_table) + " (id) VALUES ";
            if (Shell::ISQL == GetParam().shell)
                return {"\\noac", Sql(insert + "(100)"), "\\rollback", Sql(insert + "(101)"), "\\commit", "\\ac"};
            return {"BEGIN", insert + "(100)", "ROLLBACK", "BEGIN", insert + "(101)", "COMMIT"};
        }

        std::vector<std::string> End() const { return {(Shell::ISQL == GetParam().shell) ? "\\quit" : "quit"}; }

        /// The data lines of the output, cells trimmed for iodbctest.
        std::vector<std::string> DataLines(const CommandResult& in_run) const
        {
            std::vector<std::string> lines = Lines(in_run.output);
            if (Shell::IODBCTEST == GetParam().shell)
            {
                for (std::string& line : lines)
                    line = TrimmedCells(line);
            }
            return lines;
        }
    };
}

TEST_P(ShellClientTest, RunsASessionWithTextOfEveryScript)
{
    const std::string table = Table(GetParam().name);
    std::vector<std::string> lines = {
        Sql("CREATE TABLE " + Quoted(table) + COLUMNS),
        Sql("INSERT INTO " + Quoted(table) + TYPED_VALUES),
        Sql("SELECT * FROM " + Quoted(table) + " ORDER BY id"),
        Sql("SELECT * FROM " + Quoted(table + "_missing")),
    };
    lines = Join(lines, RolledBackAndCommitted(table));
    lines = Join(lines, {Sql("SELECT id AS committed FROM " + Quoted(table) + " WHERE id >= 100 ORDER BY id"),
                         Sql("DROP TABLE " + Quoted(table))});
    const CommandResult run = Run(Join(lines, End()));

    EXPECT_EQ(0, run.exitCode) << run.output;
    const std::vector<std::string> data = DataLines(run);
    auto has = [&data](const std::string& in_line)
    { return std::find(data.begin(), data.end(), in_line) != data.end(); };
    if (Shell::IODBCTEST == GetParam().shell)
    {
        // iodbctest pads its columns (so the char(4) value's own spaces do not show) and takes
        // column names through iODBC's ANSI SQLDescribeCol, which cuts a name to its length in
        // characters: "clé" and the rest are not checked here.
        std::string row = TYPED_ROW;
        row.replace(row.find("ab  |"), 5, "ab|");
        EXPECT_TRUE(has(row)) << run.output;
        EXPECT_TRUE(Has(run, "SQLSTATE=42P01")) << run.output;
        EXPECT_TRUE(has("committed")) << run.output;
    }
    else
    {
        EXPECT_TRUE(has(NAMES)) << "the column names, every character intact\n" << run.output;
        EXPECT_TRUE(has(TYPED_ROW)) << run.output;
        EXPECT_TRUE(has("committed")) << run.output;
        if (Shell::ISQL == GetParam().shell)
        {
            EXPECT_TRUE(Has(run, "[42P01]")) << run.output;
        }
    }
    ExpectMissingTableNamed(run, table);
    // Only the committed row is there: the rolled-back one is not.
    EXPECT_TRUE(has("101")) << run.output;
    EXPECT_FALSE(has("100")) << run.output;
    EXPECT_FALSE(Has(run, "Could not SQLExecute")) << run.output;
    EXPECT_FALSE(Has(run, "SQLSTATE=IM")) << run.output;
}

// The catalog through each client's own commands: isql's \tables and \columns, iusql's help,
// iodbctest's tables and datatypes.
TEST_P(ShellClientTest, ReadsTheCatalog)
{
    const std::string table = Table(std::string(GetParam().name) + "_catalog");
    std::vector<std::string> lines = {Sql("CREATE TABLE " + Quoted(table) + COLUMNS)};
    switch (GetParam().shell)
    {
    case Shell::ISQL:
        lines = Join(lines, {"\\tables", "\\columns " + table});
        break;
    case Shell::IUSQL:
        lines = Join(lines, {"help", "help " + table});
        break;
    case Shell::IODBCTEST:
        lines = Join(lines, {"tables", "datatypes"});
        break;
    }
    lines.push_back(Sql("DROP TABLE " + Quoted(table)));
    const CommandResult run = Run(Join(lines, End()));
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_FALSE(Has(run, "Could not SQLTables")) << run.output;
    EXPECT_TRUE(Has(run, table)) << "the table listed by name\n" << run.output;
    if (Shell::IODBCTEST != GetParam().shell)
    {
        EXPECT_TRUE(Has(run, "emoji_😀")) << "its columns listed by name\n" << run.output;
        EXPECT_TRUE(Has(run, "名前")) << run.output;
    }
    else
    {
        EXPECT_TRUE(Has(run, "int4") || Has(run, "integer") || Has(run, "INTEGER")) << run.output;
    }
}

INSTANTIATE_TEST_SUITE_P(Clients, ShellClientTest,
                         ::testing::Values(ShellCase{"isql_dsn", Shell::ISQL, Connect::DSN},
                                           ShellCase{"isql_string", Shell::ISQL, Connect::STRING},
                                           ShellCase{"iusql_dsn", Shell::IUSQL, Connect::DSN},
                                           ShellCase{"iusql_string", Shell::IUSQL, Connect::STRING},
                                           ShellCase{"iodbctest_dsn", Shell::IODBCTEST, Connect::DSN},
                                           ShellCase{"iodbctest_string", Shell::IODBCTEST, Connect::STRING}),
                         [](const ::testing::TestParamInfo<ShellCase>& in_info)
                         { return std::string(in_info.param.name); });

// ---- the wide-API C application under unixODBC (UTF-16) and iODBC (UTF-32) ----

namespace
{
    struct WideCase
    {
        const char* name;
        const char* library;
        bool iodbc;
        Connect connect;
    };

    void PrintTo(const WideCase& in_case, std::ostream* out_stream)
    {
        *out_stream << in_case.name;
    }

    class WideClientTest : public ClientsTestBase, public ::testing::TestWithParam<WideCase>
    {
    protected:
        CommandResult Run(const std::string& in_scenario, const std::string& in_table) const
        {
            return RunCommand({KADRO_ODBC_CLIENT, GetParam().library, GetParam().iodbc ? "4" : "2",
                               ConnectionString(GetParam().connect), in_scenario, in_table},
                              Env(GetParam().iodbc));
        }
    };

    /// The records printed right after the line "<step>=".
    std::vector<std::string> DiagsAfter(const CommandResult& in_run, const std::string& in_step)
    {
        std::vector<std::string> records;
        bool inStep = false;
        for (const std::string& line : Lines(in_run.output))
        {
            if (!inStep)
            {
                inStep = (0 == line.rfind(in_step + "=", 0));
                continue;
            }
            if (0 != line.rfind("diag=", 0))
                break;
            records.push_back(line.substr(5));
        }
        return records;
    }
}

TEST_P(WideClientTest, RunsASessionWithParametersAndTextOfEveryScript)
{
    const std::string table = Table(GetParam().name);
    const CommandResult run = Run("session", table);
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ("0", OutputValue(run, "connect")) << run.output;
    // The array's SQLRowCount is its first set's count: each set has its own (SQL_PARC_BATCH).
    EXPECT_EQ((std::vector<std::string>{"1", "1"}), OutputValues(run, "rowcount")) << run.output;
    EXPECT_EQ("3 statuses=0|0|0", OutputValue(run, "processed")) << "every set of the array ran\n" << run.output;
    EXPECT_EQ(NAMES, OutputValue(run, "names")) << run.output;
    // integer, smallint, wide text and varchar, bigint, numeric, real, double, boolean (text),
    // char, bytea, date, time, both timestamps, interval (text), uuid.
    EXPECT_EQ("4|5|-10|-9|-5|2|7|6|12|-8|-4|91|92|93|93|-9|-11", OutputValue(run, "types")) << run.output;
    auto rowOf = [](const std::string& in_id, const std::string& in_name)
    {
        std::string row = in_id + "|NULL|" + in_name;
        for (int i = 0; i < 14; ++i)
            row += "|NULL";
        return row;
    };
    EXPECT_EQ((std::vector<std::string>{TYPED_ROW, rowOf("2", "naïve façade"), rowOf("3", "NULL"),
                                        rowOf("4", "中文字符🙂"), "101"}),
              OutputValues(run, "row"))
        << "every type back; of the transactions only the committed row\n"
        << run.output;
    EXPECT_EQ("-1", OutputValue(run, "missing")) << run.output;
    const std::vector<std::string> records = DiagsAfter(run, "missing");
    ASSERT_FALSE(records.empty()) << run.output;
    EXPECT_EQ("42P01", records[0].substr(0, 5)) << run.output;
    ExpectMissingTableNamed(run, table);
    EXPECT_EQ("0", OutputValue(run, "rollback")) << run.output;
    EXPECT_EQ("0", OutputValue(run, "commit")) << run.output;
    EXPECT_EQ("0", OutputValue(run, "drop")) << run.output;
    EXPECT_EQ("0", OutputValue(run, "disconnect")) << run.output;
}

// SQLTablesW, SQLColumnsW, SQLPrimaryKeysW and SQLGetTypeInfoW on a table of every type, read by
// the columns of ODBC's result shapes; what SQLColumns says of each column is what a query says.
TEST_P(WideClientTest, ReadsTheCatalog)
{
    const std::string table = Table(std::string(GetParam().name) + "_catalog");
    const CommandResult run = Run("catalog", table);
    EXPECT_EQ(0, run.exitCode) << run.output;
    for (const char* step : {"tables", "columns", "primarykeys", "typeinfo"})
        EXPECT_EQ("0", OutputValue(run, step)) << step << "\n" << run.output;

    const std::vector<std::string> tables = OutputValues(run, "table");
    ASSERT_EQ(1u, tables.size()) << run.output;
    EXPECT_NE(std::string::npos, tables[0].find("|" + table + "|TABLE")) << run.output;

    // COLUMN_NAME|DATA_TYPE|ORDINAL_POSITION of each column, against the query's names and types.
    std::vector<std::string> names;
    std::vector<std::string> types;
    std::istringstream nameList(OutputValue(run, "names"));
    std::istringstream typeList(OutputValue(run, "types"));
    for (std::string name, type; std::getline(nameList, name, '|') && std::getline(typeList, type, '|');)
    {
        names.push_back(name);
        types.push_back(type);
    }
    std::vector<std::string> expected;
    for (size_t i = 0; i < names.size(); ++i)
        expected.push_back(names[i] + "|" + types[i] + "|" + std::to_string(i + 1));
    EXPECT_EQ(expected, OutputValues(run, "column")) << run.output;

    EXPECT_EQ((std::vector<std::string>{"id|1"}), OutputValues(run, "key")) << run.output;
    bool integer = false;
    for (const std::string& row : OutputValues(run, "typeinfo"))
        integer = integer || (row.size() > 2 && row.substr(row.size() - 2) == "|4");
    EXPECT_TRUE(integer) << "SQLGetTypeInfo lists a type of SQL_INTEGER\n" << run.output;

    for (const char* step :
         {"foreignkeys", "procedures", "statistics", "specialcolumns", "tableprivileges", "columnprivileges", "probe"})
        EXPECT_EQ("0", OutputValue(run, step)) << step << "\n" << run.output;
    // PKTABLE_NAME, PKCOLUMN_NAME, FKTABLE_NAME, FKCOLUMN_NAME, KEY_SEQ, UPDATE_RULE, DELETE_RULE.
    EXPECT_EQ((std::vector<std::string>{table + "|id|" + table + "_child|parent|1|3|0"}),
              OutputValues(run, "foreignkey"))
        << run.output;
    EXPECT_EQ((std::vector<std::string>{table + "_f|2"}), OutputValues(run, "procedure")) << run.output;
    EXPECT_TRUE(OutputValues(run, "statistic").empty()) << run.output;
    EXPECT_EQ((std::vector<std::string>{"xmin|4|2"}), OutputValues(run, "specialcolumn")) << run.output;
    const std::vector<std::string> privileges = OutputValues(run, "tableprivilege");
    ASSERT_FALSE(privileges.empty()) << run.output;
    EXPECT_EQ(table + "|DELETE", privileges.front()) << "ordered by privilege first\n" << run.output;
    EXPECT_TRUE(OutputValues(run, "columnprivilege").empty()) << run.output;
    // The probe finds nothing, twice over one prepared statement, and the table is still there.
    EXPECT_TRUE(OutputValues(run, "probed").empty()) << run.output;
    // SQLColumns with a schema (the information-schema form) finds nothing either.
    EXPECT_TRUE(OutputValues(run, "columnprobed").empty()) << run.output;
    EXPECT_EQ("0", OutputValue(run, "columnprobe")) << run.output;
    // The step's return code and the count of the table's rows.
    EXPECT_EQ((std::vector<std::string>{"0", "0"}), OutputValues(run, "afterprobe")) << run.output;
    const std::vector<std::string> prepared = OutputValues(run, "prepared");
    for (const char* name : {"PGODBCStmt-TablesSchemaTable", "PGODBCStmt-ExternalSchema",
                             "PGODBCStmt-TablesUseNewSchemaViewTableTableType1"})
        EXPECT_EQ(1, std::count(prepared.begin(), prepared.end(), std::string(name))) << name << "\n" << run.output;
}

INSTANTIATE_TEST_SUITE_P(Clients, WideClientTest,
                         ::testing::Values(WideCase{"unixodbc_dsn", "libodbc.so.2", false, Connect::DSN},
                                           WideCase{"unixodbc_string", "libodbc.so.2", false, Connect::STRING},
                                           WideCase{"iodbc_dsn", "libiodbc.so.2", true, Connect::DSN},
                                           WideCase{"iodbc_string", "libiodbc.so.2", true, Connect::STRING}),
                         [](const ::testing::TestParamInfo<WideCase>& in_info)
                         { return std::string(in_info.param.name); });

// ---- pyodbc through unixODBC ----

namespace
{
    struct PyodbcCase
    {
        const char* name;
        Connect connect;
    };

    void PrintTo(const PyodbcCase& in_case, std::ostream* out_stream)
    {
        *out_stream << in_case.name;
    }

    class PyodbcClientTest : public ClientsTestBase, public ::testing::TestWithParam<PyodbcCase>
    {
    protected:
        CommandResult Run(const std::string& in_scenario, const std::string& in_table) const
        {
            return RunCommand(
                {PYTHON, KADRO_PYODBC_CLIENT, ConnectionString(GetParam().connect), in_scenario, in_table}, Env(false));
        }
    };
}

TEST_P(PyodbcClientTest, RunsASessionWithParameterArraysAndTextOfEveryScript)
{
    const std::string table = Table(GetParam().name);
    const CommandResult run = Run("session", table);
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ("1", OutputValue(run, "insertone")) << run.output;
    EXPECT_EQ(NAMES, OutputValue(run, "names")) << run.output;
    EXPECT_EQ("int|int|str|str|int|Decimal|float|float|str|str|bytearray|date|time|datetime|datetime|str|UUID",
              OutputValue(run, "pytypes"))
        << run.output;
    const std::string tail = "None, None, None, None, None, None, None, None, None, None, None, None, None, None)";
    EXPECT_EQ(
        (std::vector<std::string>{
            "(1, -32768, 'Café 東京 😀', '🎉ñ', 9007199254740993, Decimal('-123456789.125'), 1.5, -2.25e-05, '1', "
            "'ab  ', b'\\x00\\xff\\x7f', datetime.date(2024, 2, 29), datetime.time(23, 59, 58), "
            "datetime.datetime(1999, 12, 31, 23, 59, 59), datetime.datetime(2024, 6, 1, 10, 0), '1 day 02:03:04', "
            "UUID('12345678-9abc-def0-1234-56789abcdef0'))",
            "(2, None, 'naïve façade', " + tail, "(3, None, None, " + tail, "(4, None, '中文字符🙂', " + tail,
            "(5, None, 'naïve façade', " + tail, "(6, None, None, " + tail, "(7, None, '中文字符🙂', " + tail}),
        OutputValues(run, "row"))
        << "rows 2 to 4 from parameter arrays (fast_executemany), 5 to 7 row by row\n"
        << run.output;
    EXPECT_EQ(0u, OutputValue(run, "missing").rfind("42P01|", 0)) << run.output;
    ExpectMissingTableNamed(run, table);
    EXPECT_EQ("[101]", OutputValue(run, "committed")) << run.output;
    EXPECT_TRUE(Has(run, "\nclosed")) << run.output;
}

TEST_P(PyodbcClientTest, ReadsTheCatalog)
{
    // pyodbc's catalog calls are narrow, and unixODBC cuts characters outside the BMP when it
    // widens them: this table's name keeps inside it.
    const std::string table = "kadro_" + std::string(GetParam().name) + "_" + std::to_string(getpid()) + "_ñ表";
    const CommandResult run = Run("catalog", table);
    EXPECT_EQ(0, run.exitCode) << run.output;
    for (const char* step : {"tables", "columns", "goldens", "keys", "foreignkeys", "referencings", "statistics",
                             "procedures", "typeinfos", "integertypes", "probes"})
        EXPECT_EQ("ok", OutputValue(run, step)) << step << "\n" << run.output;
    EXPECT_EQ((std::vector<std::string>{"('" + table + "', 'TABLE')"}), OutputValues(run, "table")) << run.output;
    const std::vector<std::string> columns = OutputValues(run, "column");
    ASSERT_EQ(17u, columns.size()) << run.output;
    EXPECT_EQ(0u, columns[0].rfind("('id', 4, 1)", 0)) << run.output;
    EXPECT_EQ(0u, columns[3].rfind("('emoji_😀', -9, 4)", 0)) << run.output;
    // Every server type as SQLColumns describes it under the default settings, written by hand:
    // name, DATA_TYPE, TYPE_NAME, COLUMN_SIZE, DECIMAL_DIGITS, NULLABLE (as the column is described:
    // a time has no fraction, a timestamptz is a timestamp, approximate numbers have no digits).
    EXPECT_EQ(
        (std::vector<std::string>{
            "('id', 4, 'int4', 10, 0, 0)", "('clé', 5, 'int2', 5, 0, 1)", "('名前', -10, 'text', 8190, 0, 1)",
            "('emoji_😀', -9, 'varchar', 20, 0, 1)", "('big', -5, 'int8', 19, 0, 1)", "('num', 2, 'numeric', 12, 3, 1)",
            "('r', 7, 'float4', 9, None, 1)", "('d', 6, 'float8', 17, None, 1)", "('b', 12, 'bool', 5, 0, 1)",
            "('ch', -8, 'char', 4, 0, 1)", "('by', -4, 'bytea', 0, 0, 1)", "('dt', 91, 'date', 10, 0, 1)",
            "('tm', 92, 'time', 8, 0, 1)", "('ts', 93, 'timestamp', 26, 6, 1)", "('tstz', 93, 'timestamptz', 26, 6, 1)",
            "('iv', -9, 'interval', 32, 0, 1)", "('u', -11, 'uuid', 36, 0, 1)"}),
        OutputValues(run, "golden"))
        << run.output;
    EXPECT_EQ((std::vector<std::string>{"('id', 1)"}), OutputValues(run, "key")) << run.output;
    // Referenced by the child: no action on update (3), cascade on delete (0).
    EXPECT_EQ((std::vector<std::string>{"('" + table + "', 'id', '" + table + "_child', 'parent', 1, 3, 0)"}),
              OutputValues(run, "foreignkey"))
        << run.output;
    EXPECT_EQ((std::vector<std::string>{"('" + table + "', '" + table + "_child', 'parent')"}),
              OutputValues(run, "referencing"))
        << run.output;
    EXPECT_TRUE(OutputValues(run, "statistic").empty()) << run.output;
    // A function is 2, a procedure 1.
    EXPECT_EQ((std::vector<std::string>{"('" + table + "_f', 2)", "('" + table + "_p', 1)"}),
              OutputValues(run, "procedure"))
        << run.output;
    EXPECT_EQ(46u, OutputValues(run, "typeinfo").size()) << run.output;
    EXPECT_EQ((std::vector<std::string>{"('int', 4)", "('int4', 4)", "('integer', 4)"}),
              OutputValues(run, "integertype"))
        << run.output;
    EXPECT_TRUE(OutputValues(run, "probe").empty()) << run.output;
    EXPECT_EQ("0", OutputValue(run, "afterprobe")) << run.output;
    EXPECT_EQ(0u, OutputValue(run, "timestamp").rfind("True|", 0)) << run.output;
}

// pyodbc resets and binds the parameters around every execute of the same statement: whether
// the binding is the last one again or another, each execute reads the value it was given, as the
// same text run fresh with it does: an int after text comes back as an int, not as its digits.
TEST_P(PyodbcClientTest, ExecutesTheSameStatementAgainWithTheValueOfEachCall)
{
    const CommandResult run = Run("again", Table(GetParam().name));
    EXPECT_EQ(0, run.exitCode) << run.output;
    for (const char* key : {"again", "againtwo"})
    {
        // "sent|read", repr() of each.
        const std::vector<std::string> values = OutputValues(run, key);
        EXPECT_EQ(19u, values.size()) << key << "\n" << run.output;
        for (const std::string& value : values)
        {
            const size_t bar = value.find('|');
            ASSERT_NE(std::string::npos, bar) << value;
            EXPECT_EQ(value.substr(0, bar), value.substr(bar + 1)) << key;
        }
    }
}

namespace
{
    class PyodbcRowsTest : public ClientsTestBase, public ::testing::Test
    {
    };
}

INSTANTIATE_TEST_SUITE_P(Clients, PyodbcClientTest,
                         ::testing::Values(PyodbcCase{"pyodbc_dsn", Connect::DSN},
                                           PyodbcCase{"pyodbc_string", Connect::STRING}),
                         [](const ::testing::TestParamInfo<PyodbcCase>& in_info)
                         { return std::string(in_info.param.name); });

// Every catalog call of pyodbc on a schema of its own, each call's rows against what the schema's
// DDL made (the table of calls and rows is the script's).
TEST_F(PyodbcRowsTest, EveryCatalogCallAnswersTheRowsTheCatalogHolds)
{
    const std::string schema = "kadro_rows_" + std::to_string(getpid()) + "_Ñ";
    const CommandResult run =
        RunCommand({PYTHON, KADRO_PYODBC_CLIENT, ConnectionString(Connect::STRING), "rows", schema}, Env(false));
    EXPECT_EQ(0, run.exitCode) << run.output;
    const std::vector<std::string> checks = OutputValues(run, "check");
    EXPECT_EQ(22u, checks.size()) << run.output;
    for (const std::string& check : checks)
        EXPECT_EQ(check.substr(0, check.find('|')) + "|ok", check);
    EXPECT_EQ("done", OutputValue(run, "rows")) << run.output;
}

// The README's pandas example, as written but for the connection's user: run twice, the table
// holds the frame's rows once, and the booleans read back as booleans.
TEST_F(PyodbcRowsTest, TheReadmesPandasExampleReplacesItsRowsAndReadsBooleans)
{
    std::ifstream readme(KADRO_README);
    const std::string text((std::istreambuf_iterator<char>(readme)), std::istreambuf_iterator<char>());
    const size_t start = text.find("```python\nimport pandas");
    ASSERT_NE(std::string::npos, start) << "no pandas example in " << KADRO_README;
    const size_t body = text.find('\n', start) + 1;
    std::string example = text.substr(body, text.find("```", body) - body);
    // The demo's user owns the demo's database; here only the administrator may create tables.
    const std::string demo = "DSN=Talvenor;UID=scram_user;PWD=scram-pass";
    const size_t connection = example.find(demo);
    ASSERT_NE(std::string::npos, connection) << example;
    example.replace(connection, demo.size(), ConnectionString(Connect::DSN));
    const std::string script = m_odbc.Dir() + "/readme_pandas.py";
    std::ofstream(script) << example;

    for (int run = 1; run <= 2; ++run)
    {
        SCOPED_TRACE(run);
        const CommandResult result = RunCommand({PYTHON, script}, Env(false));
        ASSERT_EQ(0, result.exitCode) << result.output;
        std::vector<std::string> rows;
        for (const std::string& line : Lines(result.output))
        {
            std::istringstream words(line);
            std::string row;
            for (std::string word; words >> word;)
                row += (row.empty() ? "" : " ") + word;
            if (!row.empty() && std::isdigit(static_cast<unsigned char>(row[0])))
                rows.push_back(row);
        }
        EXPECT_EQ((std::vector<std::string>{"0 Tallinn 1248 True", "1 Oulu 1605 False"}), rows) << result.output;
    }
    RunCommand({PYTHON, "-c",
                "import pyodbc, sys; pyodbc.connect(sys.argv[1], autocommit=True).execute('DROP TABLE cities')",
                ConnectionString(Connect::DSN)},
               Env(false));
}

// ---- the two catalog modes, on a stand-in that reports data sharing ----

namespace
{
    class CatalogModesTest : public ClientsTestBase, public ::testing::Test
    {
    protected:
        CatalogModesTest() : m_datashare(Options())
        {
            m_server = {"Server=localhost", "Port=" + std::to_string(m_datashare.StandinPort()),
                        "Database=" + m_datashare.Database(), "SSLmode=verify-full",
                        "SSLCertPath=" + m_datashare.CaFile()};
        }

        static KadroTest::PgServerOptions Options()
        {
            KadroTest::PgServerOptions options;
            options.standin = true;
            options.standinArgs = {"--datashare", "on"};
            return options;
        }

        CommandResult Run(const std::string& in_table, bool in_currentDbOnly) const
        {
            const std::string connection =
                ConnectionString(Connect::STRING) + ";DatabaseMetadataCurrentDbOnly=" + (in_currentDbOnly ? "1" : "0");
            return RunCommand({PYTHON, KADRO_PYODBC_CLIENT, connection, "modes", in_table}, Env(false));
        }

        PgServer m_datashare;
    };
}

TEST_F(CatalogModesTest, CurrentDatabaseAndAllDatabases)
{
    const std::string table = "kadro_modes_" + std::to_string(getpid());
    const CommandResult current = Run(table, true);
    EXPECT_EQ(0, current.exitCode) << current.output;
    const CommandResult all = Run(table, false);
    EXPECT_EQ(0, all.exitCode) << all.output;
    for (const CommandResult* run : {&current, &all})
    {
        for (const char* step : {"catalogs", "tables", "columns"})
            EXPECT_EQ("ok", OutputValue(*run, step)) << step << "\n" << run->output;
        EXPECT_EQ((std::vector<std::string>{"('" + table + "', 'TABLE')"}), OutputValues(*run, "table")) << run->output;
        EXPECT_EQ((std::vector<std::string>{"('id', 4, 10)", "('name', -9, 10)"}), OutputValues(*run, "column"))
            << run->output;
    }
    // The current database alone, or every database of the data-sharing view.
    const std::string db = "('" + m_datashare.Database() + "',)";
    EXPECT_EQ((std::vector<std::string>{db}), OutputValues(current, "catalog")) << current.output;
    const std::vector<std::string> catalogs = OutputValues(all, "catalog");
    EXPECT_NE(catalogs.end(), std::find(catalogs.begin(), catalogs.end(), db)) << all.output;
    EXPECT_NE(catalogs.end(), std::find(catalogs.begin(), catalogs.end(), "('postgres',)")) << all.output;
}

// ---- every catalog call from C, through both driver managers, under ODBC 2 and 3 ----

namespace
{
    /// The fixture's statements, run once for the program; "{S}" is its schema, "{T}" its main table.
    const char* const CALLS_FIXTURE[] = {
        "CREATE SCHEMA {S}",
        "CREATE TABLE {S}.{T} (id integer PRIMARY KEY, \"Mixed Case\" varchar(10) NOT NULL, d date, \"naïve_表\" "
        "text)",
        "CREATE TABLE {S}.\"under_x\" (a integer)",
        "CREATE TABLE {S}.\"underAx\" (a integer)",
        "CREATE TABLE {S}.\"pct%x\" (a integer)",
        "CREATE TABLE {S}.\"quo\"\"te\" (k integer PRIMARY KEY)",
        "CREATE TABLE {S}.\"MixT\" (a integer)",
        "CREATE TABLE {S}.child (id integer PRIMARY KEY, kt_id integer REFERENCES {S}.{T} (id) ON DELETE CASCADE)",
        "CREATE VIEW {S}.v AS SELECT id, d FROM {S}.{T}",
        "CREATE FUNCTION {S}.f_args(IN a integer, OUT b text, INOUT c numeric DEFAULT 1) LANGUAGE sql AS 'SELECT "
        "a::text, c'",
        "CREATE PROCEDURE {S}.p_args(IN x integer, INOUT y text DEFAULT 'z') LANGUAGE plpgsql AS $$ BEGIN y := "
        "x::text; END $$",
        "CREATE FUNCTION {S}.f_out_args(IN a integer, IN b integer, OUT c integer) LANGUAGE sql AS 'SELECT a + b'",
        "CREATE FUNCTION {S}.f_ret_args(a integer, b text) RETURNS integer LANGUAGE sql AS 'SELECT a'",
        "CREATE FUNCTION {S}.f_anon_args(integer, OUT integer) LANGUAGE sql AS 'SELECT $1'",
    };

    /// A catalog call, the result columns compared (from 1) and the rows the fixture makes it
    /// answer, in order; "{DATE}" is the ODBC version's date type code.
    struct CatalogCall
    {
        std::vector<std::string> call; // function, then its arguments ("\N": a null pointer)
        std::vector<int> columns;
        std::vector<std::string> rows;
        bool anyOrder = false;
        /// The rows are among the answer's (a list of the whole database).
        bool among = false;
    };

    const std::vector<CatalogCall>& Calls()
    {
        static const std::vector<CatalogCall> calls = {
            {{"tables", "\\N", "{S}", "\\N", "\\N"},
             {2, 3, 4},
             {"{S}|MixT|TABLE", "{S}|child|TABLE", "{S}|{T}|TABLE", "{S}|pct%x|TABLE", "{S}|quo\"te|TABLE",
              "{S}|underAx|TABLE", "{S}|under_x|TABLE", "{S}|v|VIEW"}},
            {{"tables", "\\N", "{S}", "under_x", "\\N"}, {3}, {"underAx", "under_x"}},
            {{"tables", "\\N", "\\N", "{T}", "\\N"}, {2, 3, 4}, {"{S}|{T}|TABLE"}},
            {{"tables", "\\N", "%", "{T}", "TABLE, 'VIEW'"}, {2, 3, 4}, {"{S}|{T}|TABLE"}},
            {{"tables", "\\N", "{S}", "under\\_x", "TABLE"}, {3, 4}, {"under_x|TABLE"}},
            {{"tables", "\\N", "{S}", "pct\\%%", "\\N"}, {3}, {"pct%x"}},
            {{"tables", "\\N", "{S}", "%", "VIEW"}, {3, 4}, {"v|VIEW"}},
            {{"columns", "\\N", "{S}", "{T}", "\\N"},
             {2, 3, 4, 5, 11, 17},
             {"{S}|{T}|id|4|0|1", "{S}|{T}|Mixed Case|-9|0|2", "{S}|{T}|d|{DATE}|1|3", "{S}|{T}|naïve_表|-10|1|4"}},
            {{"columns", "\\N", "\\N", "{T}", "\\N"},
             {2, 3, 4, 5, 11, 17},
             {"{S}|{T}|id|4|0|1", "{S}|{T}|Mixed Case|-9|0|2", "{S}|{T}|d|{DATE}|1|3", "{S}|{T}|naïve_表|-10|1|4"}},
            {{"columns", "\\N", "{S}", "v", "%"}, {3, 4, 5}, {"v|id|4", "v|d|{DATE}"}},
            {{"columns", "\\N", "%", "{T}", "id"}, {2, 3, 4, 5}, {"{S}|{T}|id|4"}},
            {{"columns", "\\N", "{S}", "{T}", "d"}, {4, 5}, {"d|{DATE}"}},
            {{"columns", "\\N", "{S}", "%", "naïve\\_表"}, {3, 4}, {"{T}|naïve_表"}},
            {{"columns", "\\N", "{S}", "quo\"te", "\\N"}, {3, 4}, {"quo\"te|k"}},
            {{"primarykeys", "\\N", "{S}", "quo\"te"}, {3, 4, 5}, {"quo\"te|k|1"}},
            {{"primarykeys", "\\N", "{S}", "{T}"}, {2, 3, 4, 5}, {"{S}|{T}|id|1"}},
            {{"primarykeys", "\\N", "\\N", "{T}"}, {2, 3, 4, 5}, {"{S}|{T}|id|1"}},
            {{"foreignkeys", "\\N", "{S}", "{T}", "\\N", "\\N", "\\N"},
             {2, 3, 4, 6, 7, 8, 9, 10, 11},
             {"{S}|{T}|id|{S}|child|kt_id|1|3|0"}},
            {{"foreignkeys", "\\N", "\\N", "\\N", "\\N", "{S}", "child"}, {3, 4, 7, 8}, {"{T}|id|child|kt_id"}},
            {{"foreignkeys", "\\N", "{S}", "{T}", "\\N", "{S}", "child"}, {3, 4, 7, 8}, {"{T}|id|child|kt_id"}},
            {{"foreignkeys", "\\N", "{S}", "child", "\\N", "{S}", "{T}"}, {3}, {}},
            {{"procedures", "\\N", "{S}", "%"},
             {2, 3, 8},
             {"{S}|f_anon_args|2", "{S}|f_args|2", "{S}|f_out_args|2", "{S}|f_ret_args|2", "{S}|p_args|1"}},
            // Each argument once, numbered by its place in the definition with its mode (1 in, 2 in
            // and out, 4 out); a return value (5) numbered 0, only where the function returns one
            // rather than its output arguments.
            {{"procedurecolumns", "\\N", "{S}", "f\\_args", "\\N"},
             {3, 4, 5, 6, 7, 18},
             {"f_args|a|1|4|integer|1", "f_args|b|4|-10|text|2", "f_args|c|2|2|numeric|3"}},
            {{"procedurecolumns", "\\N", "{S}", "f\\_out\\_args", "\\N"},
             {4, 5, 6, 18},
             {"a|1|4|1", "b|1|4|2", "c|4|4|3"}},
            {{"procedurecolumns", "\\N", "{S}", "f\\_ret\\_args", "\\N"},
             {4, 5, 6, 18},
             {"|5|4|0", "a|1|4|1", "b|1|-10|2"}},
            {{"procedurecolumns", "\\N", "{S}", "f\\_anon\\_args", "\\N"}, {4, 5, 6, 18}, {"|1|4|1", "|4|4|2"}},
            {{"procedurecolumns", "\\N", "{S}", "p\\_args", "\\N"}, {4, 5, 6, 18}, {"x|1|4|1", "y|2|-10|2"}},
            {{"procedurecolumns", "\\N", "{S}", "p\\_args", "y"}, {3, 4, 5, 6}, {"p_args|y|2|-10"}},
            {{"procedurecolumns", "\\N", "{S}", "\\N", "_"},
             {3, 4, 5},
             {"f_args|a|1", "f_args|b|4", "f_args|c|2", "f_out_args|a|1", "f_out_args|b|1", "f_out_args|c|4",
              "f_ret_args|a|1", "f_ret_args|b|1", "p_args|x|1", "p_args|y|2"},
             true},
            {{"specialcolumns", "1", "\\N", "{S}", "{T}", "2", "1"}, {2}, {}},
            {{"specialcolumns", "2", "\\N", "{S}", "{T}", "0", "1"}, {2, 3, 4, 8}, {"xmin|4|xid|2"}},
            {{"specialcolumns", "2", "\\N", "{S}", "v", "0", "1"}, {2, 3, 4, 8}, {"ctid|-9|unknown|1"}},
            {{"specialcolumns", "2", "\\N", "\\N", "{T}", "0", "1"}, {2, 3, 4, 8}, {"xmin|4|xid|2"}},
            {{"tableprivileges", "\\N", "{S}", "{T}"},
             {3, 4, 5, 6, 7},
             {"{T}|kadro_admin|kadro_admin|DELETE|YES", "{T}|kadro_admin|kadro_admin|INSERT|YES",
              "{T}|kadro_admin|kadro_admin|REFERENCES|YES", "{T}|kadro_admin|kadro_admin|SELECT|YES",
              "{T}|kadro_admin|kadro_admin|TRIGGER|YES", "{T}|kadro_admin|kadro_admin|TRUNCATE|YES",
              "{T}|kadro_admin|kadro_admin|UPDATE|YES"}},
            {{"columnprivileges", "\\N", "{S}", "{T}", "%"}, {4}, {}},
            {{"statistics", "\\N", "{S}", "{T}", "1", "0"}, {3}, {}},
            // The catalog, schema and table-type lists.
            {{"tables", "%", "", "", ""}, {1, 2, 3}, {"{DB}|NULL|NULL"}},
            {{"tables", "", "%", "", ""}, {2}, {"{S}"}, false, true},
            {{"tables", "", "", "", "%"}, {3, 4}, {"NULL|TABLE", "NULL|VIEW"}},
            {{"typeinfo", "4"}, {1, 2}, {"int|4", "int4|4", "integer|4"}},
        };
        return calls;
    }

    /// With SQL_ATTR_METADATA_ID on, arguments are names, not patterns: a quoted one is taken as it
    /// stands, an unquoted one folded as the server folds it. The catalog is a name too ("{D}", the
    /// database quoted): a null one is refused then.
    const std::vector<CatalogCall>& IdentifierCalls()
    {
        static const std::vector<CatalogCall> calls = {
            {{"tables", "{D}", "{S}", "under_x", "\\N"}, {3}, {"under_x"}},
            {{"tables", "{D}", "{S}", "pct%x", "\\N"}, {3}, {"pct%x"}},
            {{"tables", "{D}", "{S}", "\"MixT\"", "\\N"}, {3}, {"MixT"}},
            {{"tables", "{D}", "{S}", "MixT", "\\N"}, {3}, {}},
            {{"tables", "{D}", "\"{S}\"", "\"under_x\"", "\\N"}, {3}, {"under_x"}},
            {{"columns", "{D}", "{S}", "{T}", "\"Mixed Case\""}, {4}, {"Mixed Case"}},
            {{"columns", "{D}", "{S}", "{T}", "D"}, {4}, {"d"}},
            {{"primarykeys", "{D}", "{S}", "\"quo\"\"te\""}, {3, 4}, {"quo\"te|k"}},
            {{"procedurecolumns", "{D}", "{S}", "P_ARGS", "y"}, {3, 4}, {"p_args|y"}},
        };
        return calls;
    }

    std::string Filled(std::string in_text, const std::vector<std::pair<std::string, std::string>>& in_values)
    {
        for (const auto& value : in_values)
            for (size_t at = in_text.find(value.first); std::string::npos != at;
                 at = in_text.find(value.first, at + value.second.size()))
                in_text.replace(at, value.first.size(), value.second);
        return in_text;
    }

    /// What one call printed: its return code, its column names and its rows.
    struct Answer
    {
        std::string rc;
        std::string names;
        std::vector<std::string> rows;
        bool anyOrder = false;
        /// The rows are among the answer's (a list of the whole database).
        bool among = false;
    };

    std::vector<std::string> Cells(const std::string& in_row)
    {
        std::vector<std::string> cells;
        std::istringstream stream(in_row);
        for (std::string cell; std::getline(stream, cell, '|');)
            cells.push_back(cell);
        if (!in_row.empty() && in_row.back() == '|')
            cells.push_back("");
        return cells;
    }

    class CallsFixture : public ClientsTestBase
    {
    public:
        CallsFixture() :
            m_values{{"{S}", "kadro_calls_" + std::to_string(getpid())},
                     {"{T}", "kt_" + std::to_string(getpid())},
                     {"{D}", "\"" + PgServer::Shared().Database() + "\""},
                     {"{DB}", PgServer::Shared().Database()}}
        {
        }

        /// The answers of the calls, by line, from the C client under a driver manager and version.
        std::map<int, Answer> Run(const std::vector<std::vector<std::string>>& in_lines, bool in_iodbc,
                                  const char* in_scenario, CommandResult& out_run) const
        {
            std::string file = m_dir.Path() + "/calls" + std::to_string(++m_files);
            std::ofstream out(file);
            for (const std::vector<std::string>& line : in_lines)
            {
                for (size_t i = 0; i < line.size(); ++i)
                    out << (i ? "\t" : "") << Filled(line[i], m_values);
                out << "\n";
            }
            out.close();
            out_run = RunCommand({KADRO_ODBC_CLIENT, in_iodbc ? "libiodbc.so.2" : "libodbc.so.2", in_iodbc ? "4" : "2",
                                  ConnectionString(Connect::STRING), in_scenario, file},
                                 Env(in_iodbc));
            std::map<int, Answer> answers;
            int current = 0;
            for (const std::string& line : Lines(out_run.output))
            {
                const size_t equals = line.find('=');
                const std::string key = line.substr(0, equals);
                const std::string value = std::string::npos == equals ? "" : line.substr(equals + 1);
                if ("call" == key)
                    current = std::stoi(value);
                else if ("rc" == key)
                    answers[current].rc = value;
                else if ("names" == key)
                    answers[current].names = value;
                else if ("row" == key)
                    answers[current].rows.push_back(value);
            }
            return answers;
        }

        std::string Fill(const std::string& in_text) const { return Filled(in_text, m_values); }

        TempDir m_dir;
        mutable int m_files = 0;
        std::vector<std::pair<std::string, std::string>> m_values;
    };

    struct CallsCase
    {
        const char* name;
        bool iodbc;
        bool odbc2;
    };

    void PrintTo(const CallsCase& in_case, std::ostream* out_stream)
    {
        *out_stream << in_case.name;
    }

    class CatalogCallsTest : public ::testing::TestWithParam<CallsCase>
    {
    public:
        static void SetUpTestSuite()
        {
            s_fixture = new CallsFixture();
            std::vector<std::vector<std::string>> lines;
            for (const char* statement : CALLS_FIXTURE)
                lines.push_back({"0", "exec", statement});
            CommandResult run;
            const std::map<int, Answer> answers = s_fixture->Run(lines, false, "calls3", run);
            for (size_t i = 1; i <= lines.size(); ++i)
                s_fixtureMade = s_fixtureMade && answers.count(int(i)) && "0" == answers.at(int(i)).rc;
            if (!s_fixtureMade)
                s_fixtureOutput = run.output;
        }

        static void TearDownTestSuite()
        {
            CommandResult run;
            s_fixture->Run({{"0", "exec", "DROP SCHEMA {S} CASCADE"}}, false, "calls3", run);
            delete s_fixture;
            s_fixture = nullptr;
        }

    protected:
        /// Runs the calls with the METADATA_ID setting and compares each call's rows.
        void Check(const std::vector<CatalogCall>& in_calls, const char* in_metadataId)
        {
            ASSERT_TRUE(s_fixtureMade) << s_fixtureOutput;
            std::vector<std::vector<std::string>> lines;
            for (const CatalogCall& call : in_calls)
            {
                lines.push_back({in_metadataId});
                lines.back().insert(lines.back().end(), call.call.begin(), call.call.end());
            }
            CommandResult run;
            const std::map<int, Answer> answers =
                s_fixture->Run(lines, GetParam().iodbc, GetParam().odbc2 ? "calls2" : "calls3", run);
            EXPECT_EQ(0, run.exitCode) << run.output;
            const std::string date = GetParam().odbc2 ? "9" : "91";
            for (size_t i = 0; i < in_calls.size(); ++i)
            {
                const CatalogCall& call = in_calls[i];
                std::string label;
                for (const std::string& field : call.call)
                    label += field + " ";
                SCOPED_TRACE(label);
                const auto found = answers.find(int(i) + 1);
                ASSERT_NE(answers.end(), found) << run.output;
                const Answer& answer = found->second;
                EXPECT_EQ("0", answer.rc) << run.output;
                std::vector<std::string> expected;
                for (const std::string& row : call.rows)
                    expected.push_back(Filled(s_fixture->Fill(row), {{"{DATE}", date}}));
                std::vector<std::string> got;
                for (const std::string& row : answer.rows)
                {
                    const std::vector<std::string> cells = Cells(row);
                    std::string picked;
                    for (size_t c = 0; c < call.columns.size(); ++c)
                    {
                        const size_t index = size_t(call.columns[c] - 1);
                        picked += (c ? "|" : "") + (index < cells.size() ? cells[index] : std::string("?"));
                    }
                    got.push_back(picked);
                }
                if (call.anyOrder)
                {
                    std::sort(expected.begin(), expected.end());
                    std::sort(got.begin(), got.end());
                }
                if (call.among)
                {
                    for (const std::string& row : expected)
                        EXPECT_NE(got.end(), std::find(got.begin(), got.end(), row)) << row << "\n" << run.output;
                }
                else
                {
                    EXPECT_EQ(expected, got) << run.output;
                }
                if ("tables" == call.call[0])
                {
                    EXPECT_EQ(0u, answer.names.rfind(
                                      GetParam().odbc2 ? "TABLE_QUALIFIER|TABLE_OWNER|" : "TABLE_CAT|TABLE_SCHEM|", 0))
                        << answer.names;
                }
            }
        }

        static CallsFixture* s_fixture;
        static bool s_fixtureMade;
        static std::string s_fixtureOutput;
    };

    CallsFixture* CatalogCallsTest::s_fixture = nullptr;
    bool CatalogCallsTest::s_fixtureMade = true;
    std::string CatalogCallsTest::s_fixtureOutput;
}

TEST_P(CatalogCallsTest, EveryCallAnswersTheRowsTheCatalogHolds)
{
    Check(Calls(), "0");
}

TEST_P(CatalogCallsTest, IdentifierArgumentsWithMetadataId)
{
    Check(IdentifierCalls(), "1");
}

INSTANTIATE_TEST_SUITE_P(Clients, CatalogCallsTest,
                         ::testing::Values(CallsCase{"unixodbc_odbc3", false, false},
                                           CallsCase{"unixodbc_odbc2", false, true},
                                           CallsCase{"iodbc_odbc3", true, false}, CallsCase{"iodbc_odbc2", true, true}),
                         [](const ::testing::TestParamInfo<CallsCase>& in_info)
                         { return std::string(in_info.param.name); });
