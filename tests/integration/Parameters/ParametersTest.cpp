// Parameters end to end against PostgreSQL behind the warehouse stand-in: a small C application
// (odbc_parameters) through unixODBC and iODBC, and pyodbc through unixODBC. Character values
// typed by the server on every road and in either binding order, arrays and batches of
// row-returning statements walked with SQLMoreResults, bytes in an untyped context, parameters of
// domain and enum columns, procedure calls whose look-up fails or that leave defaults out, and
// markers as the server's lexical rules place them.

#include "../ProgramRuns.h"
#include "TestSupport.h"
#include "TextFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <utility>
#include <vector>

using namespace KadroTest;

namespace
{
    /// The characters of the longtext scenario's statement text of in_size bytes: its 38 ASCII
    /// characters around a literal of "x\u00e9\u20ac\U0001F600" (10 bytes) over and over, then 'x' to the length.
    size_t LongTextCharacters(size_t in_size)
    {
        const size_t literal = in_size - 36 - 2;
        return 36 + 2 + 4 * (literal / 10) + literal % 10;
    }

    /// The lines of the logs in in_dir that hold in_text, and the logs' size in all.
    std::vector<std::string> LogLines(const std::string& in_dir, const std::string& in_text, uintmax_t& out_bytes)
    {
        std::vector<std::string> lines;
        out_bytes = 0;
        for (const auto& entry : std::filesystem::directory_iterator(in_dir))
        {
            out_bytes += entry.file_size();
            const std::string text = ReadFile(entry.path().string());
            for (size_t at = text.find(in_text); at != std::string::npos; at = text.find(in_text, at + 1))
            {
                const size_t start = text.rfind('\n', at);
                const size_t end = text.find('\n', at);
                lines.push_back(text.substr(start == std::string::npos ? 0 : start + 1,
                                            end == std::string::npos ? std::string::npos : end - start - 1));
            }
        }
        return lines;
    }

    class ParametersTest : public ::testing::TestWithParam<DriverManagerCase>
    {
    protected:
        void SetUp() override
        {
            const PgServer& pg = PgServer::Shared();
            ASSERT_TRUE(pg.HasStandin());
            m_odbc.AddDsn("KadroParameters",
                          {"Server=localhost", "Port=" + std::to_string(pg.StandinPort()), "Database=" + pg.Database(),
                           "SSLmode=verify-full", "SSLCertPath=" + pg.CaFile()});
        }

        /// Runs a scenario as an ordinary user; in_settings are added to the connection string.
        CommandResult Run(const std::vector<std::string>& in_arguments,
                          const std::string& in_settings = std::string()) const
        {
            std::vector<std::string> argv = {KADRO_ODBC_PARAMETERS, GetParam().library,
                                             "DSN=KadroParameters;UID=scram_user;PWD=scram-pass;" + in_settings};
            argv.insert(argv.end(), in_arguments.begin(), in_arguments.end());
            return RunCommand(argv, GetParam().iodbc ? m_odbc.IodbcEnv() : m_odbc.UnixOdbcEnv());
        }

        OdbcRegistration m_odbc;
    };

    /// What the server gives for each case of the typing table, run once: character values in
    /// every context, the other types where their type fits (an integer compared with a boolean
    /// keeps its type and is refused by the server).
    const std::map<std::string, std::string> TYPING = {
        {"char/inteq", "3"},
        {"char/booleq", "3"},
        {"char/plusone", "4"},
        {"char/select", "3"},
        {"char/domain", "rows:1"},
        {"char/enum", "rows:1"},
        {"char/domaintext", "rows:1"},
        {"varchar/inteq", "3"},
        {"varchar/booleq", "3"},
        {"varchar/plusone", "4"},
        {"varchar/select", "3"},
        {"varchar/domain", "rows:1"},
        {"varchar/enum", "rows:1"},
        {"varchar/domaintext", "rows:1"},
        {"longvarchar/inteq", "3"},
        {"longvarchar/booleq", "3"},
        {"longvarchar/plusone", "4"},
        {"longvarchar/select", "3"},
        {"longvarchar/domain", "rows:1"},
        {"longvarchar/enum", "rows:1"},
        {"longvarchar/domaintext", "rows:1"},
        {"wvarchar/inteq", "3"},
        {"wvarchar/booleq", "3"},
        {"wvarchar/plusone", "4"},
        {"wvarchar/select", "3"},
        {"wvarchar/domain", "rows:1"},
        {"wvarchar/enum", "rows:1"},
        {"wvarchar/domaintext", "rows:1"},
        {"integer/inteq", "3"},
        {"integer/booleq", "error:42883"},
        {"integer/plusone", "4"},
        {"integer/select", "3"},
        {"integer/domain", "rows:1"},
        {"charinteger/inteq", "3"},
        {"charinteger/plusone", "4"},
        {"charinteger/domain", "rows:1"},
        {"bit/booleq", "3"},
    };

    /// One road of the typing table: the program's road and binding order, and the connection's
    /// settings.
    struct Road
    {
        const char* road;
        const char* order;
        const char* settings;
    };

    /// Each expected fact is in the program's output, with its value.
    void ExpectFacts(const std::map<std::string, std::string>& in_facts,
                     const std::map<std::string, std::string>& in_expected, const std::string& in_output)
    {
        for (const auto& fact : in_expected)
        {
            ASSERT_EQ(1u, in_facts.count(fact.first)) << fact.first << "\n" << in_output;
            EXPECT_EQ(fact.second, in_facts.at(fact.first)) << fact.first << "\n" << in_output;
        }
    }

    /// The expected walk of a case on a road. Two sets give two result sets of the same row, or
    /// two counts of one row (also the multi-row insert). A parameter keeps the SQL type it is bound
    /// with whether it is bound before or after SQLPrepare, so the integer compared with a boolean
    /// is refused on every road.
    std::string Expected(const std::string& in_case, const Road& in_road)
    {
        const std::string answer = TYPING.at(in_case);
        const std::string road = in_road.road;
        if ((0 != road.rfind("array", 0)) || (0 == answer.rfind("error:", 0)))
            return answer;
        return answer + "," + answer;
    }
}

// Character values reach the server untyped on every road (direct, prepared, arrays, data at
// execution, a server cursor) and in either binding order, so the server types them from their
// context; other SQL types keep their types.
TEST_P(ParametersTest, CharacterParametersAreTypedByTheServerOnEveryRoad)
{
    const Road roads[] = {
        {"direct", "before", ""},
        {"prepared", "before", ""},
        {"prepared", "after", ""},
        {"array", "before", ""},
        {"array", "after", ""},
        {"dae", "before", ""},
        {"arraydae", "after", ""},
        {"direct", "before", "UseDeclareFetch=1;Fetch=2"},
        {"prepared", "after", "UseDeclareFetch=1;Fetch=2"},
    };
    for (const Road& road : roads)
    {
        SCOPED_TRACE(std::string(road.road) + " " + road.order + " " + road.settings);
        const CommandResult run = Run({"typing", road.road, road.order}, road.settings);
        ASSERT_EQ(0, run.exitCode) << run.output;
        const std::map<std::string, std::string> cases = ProgramFacts(run, "case=");
        ASSERT_EQ(TYPING.size(), cases.size()) << run.output;
        for (const auto& c : cases)
            EXPECT_EQ(Expected(c.first, road), c.second) << c.first;
    }
}

// An array of a SELECT gives one result set per set, an array of a DELETE ... RETURNING every
// deleted row, and a set the server refuses its own status, the others their rows: directly and
// prepared, bound and at execution, in every retrieval mode.
TEST_P(ParametersTest, ArraysOfRowReturningStatementsGiveOneResultPerSet)
{
    for (const char* settings : {"", "SingleRowMode=1", "UseMultipleStatements=1", "UseDeclareFetch=1;Fetch=2"})
    {
        SCOPED_TRACE(settings);
        const CommandResult run = Run({"arrays"}, settings);
        ASSERT_EQ(0, run.exitCode) << run.output;
        const std::map<std::string, std::string> walks = ProgramFacts(run, "");
        // iODBC's driver manager refuses SQLFetch after SQLMoreResults once data was sent at
        // execution (S1010 from the manager itself, before the driver is called): the roads with
        // data at execution are checked through unixODBC.
        std::vector<std::string> roads = {"direct/bound", "prepared/bound"};
        if (!GetParam().iodbc)
            roads.insert(roads.end(), {"direct/dae", "prepared/dae"});
        for (const std::string& road : roads)
        {
            SCOPED_TRACE(road);
            EXPECT_EQ("1:v1,2:v2,3:v3|0:0:0|3", walks.at("select/" + road)) << run.output;
            EXPECT_EQ("4,5,6|0:0:0|3", walks.at("returning/" + road)) << run.output;
            // 10 / 0 fails its set (SQL_PARAM_ERROR); 10 / 1 and 10 / 2 give their rows.
            EXPECT_EQ("10,5|0:5:0|3", walks.at("failing/" + road)) << run.output;
        }
        EXPECT_EQ("3", walks.at("left")) << run.output;
    }
}

// Arrays of INSERT, UPDATE and DELETE give one row count per set, walked with SQLMoreResults, as
// SQL_PARC_BATCH promises: an INSERT of plain rows (sent as one statement of many rows) one per
// set; one with ON CONFLICT DO NOTHING 0 for a set that conflicted; a set that failed no count; an
// insert whose trigger skipped some of the rows -1 (unknown) for each set.
TEST_P(ParametersTest, ArraysGiveOneRowCountPerSet)
{
    const CommandResult run = Run({"rowcounts"});
    ASSERT_EQ(0, run.exitCode) << run.output;
    const std::map<std::string, std::string> facts = ProgramFacts(run, "");
    EXPECT_EQ("1", facts.at("parc")) << run.output; // SQL_PARC_BATCH
    for (const char* road : {"direct", "prepared"})
    {
        SCOPED_TRACE(road);
        const std::string r = std::string("/") + road;
        EXPECT_EQ("rows:1,rows:1,rows:1|0:0:0|3", facts.at("insert" + r)) << run.output;
        EXPECT_EQ("rows:0,rows:1,rows:0|0:0:0|3", facts.at("conflict" + r)) << run.output;
        EXPECT_EQ("rows:2,rows:0,rows:1|0:0:0|3", facts.at("update" + r)) << run.output;
        EXPECT_EQ("rows:1,rows:2,rows:0|0:0:0|3", facts.at("delete" + r)) << run.output;
        // The duplicate of the second set fails it alone (SQL_PARAM_ERROR).
        EXPECT_EQ("rows:1,rows:1|0:5:0|3", facts.at("failing" + r)) << run.output;
        EXPECT_EQ("rows:-1,rows:-1,rows:-1|0:0:0|3", facts.at("skipsome" + r)) << run.output;
        // No set inserted a row: SQL_NO_DATA, as for a searched statement of no row.
        EXPECT_EQ("nodata|0:0:0|3", facts.at("skipall" + r)) << run.output;
    }
    EXPECT_EQ("4:4;20:1;21:2;104:4;120:101;121:102", facts.at("counts")) << run.output;
    EXPECT_EQ("2;4;102;104", facts.at("skipping")) << run.output;
}

// An INSERT array prepared once and run again with new values, fewer sets, its ids bound as text,
// a null, after DEALLOCATE ALL and after four other INSERT arrays: every row goes in with its own
// values through the escapes of the row ("<rc>|<counts>|<sum of counts>|<statuses>"). 25,000 sets
// of three markers go as queries of 10,922, 10,922 and 3,156 rows.
TEST_P(ParametersTest, InsertArraysKeepTheirValuesAcrossExecutions)
{
    const CommandResult run = Run({"inserts"});
    ASSERT_EQ(0, run.exitCode) << run.output;
    const std::map<std::string, std::string> facts = ProgramFacts(run, "");
    EXPECT_EQ("0|3|3|000", facts.at("first")) << run.output;
    EXPECT_EQ("0|3|3|000", facts.at("values")) << run.output;
    for (const char* key : {"size", "types", "null", "deallocated", "again"})
        EXPECT_EQ("0|2|2|00", facts.at(key)) << key << "\n" << run.output;
    for (const char* key : {"other0", "other1", "other2", "other3"})
        EXPECT_EQ("rows:1,rows:1,rows:1|0:0:0|3", facts.at(key)) << key << "\n" << run.output;
    EXPECT_EQ("1:a!:2020-01-02:N1;2:b!:2020-01-02:N2;3:c!:2020-01-02:N3;4:d!:2020-01-02:N4;"
              "5:e!:2020-01-02:N5;6:f!:2020-01-02:N6;7:d!:2020-01-02:N4;8:e!:2020-01-02:N5;"
              "9:d!:2020-01-02:N4;10:e!:2020-01-02:N5;11:d!:2020-01-02:N4;12:d!:2020-01-02:N4;"
              "13:e!:2020-01-02:N5;14:d!:2020-01-02:N4;15:e!:2020-01-02:N5;null:e!:2020-01-02:N5",
              facts.at("rows"))
        << run.output;
    EXPECT_EQ("0|25000|25000|", facts.at("big")) << run.output;
    EXPECT_EQ("25000:337487500:25000:b0!:B999", facts.at("bigrows")) << run.output;
}

// One SELECT prepared once and executed again after each change of its parameter descriptors:
// every execution sends what the descriptors say at that moment, whichever call changed them
// (an explicit APD also when another statement that shares it is the one that binds).
TEST_P(ParametersTest, EachExecutionOfAPreparedStatementSeesEveryChangeOfItsDescriptors)
{
    const CommandResult run = Run({"rechange"});
    ASSERT_EQ(0, run.exitCode) << run.output;
    const std::map<std::string, std::string> facts = ProgramFacts(run, "");
    const std::vector<std::pair<const char*, const char*>> expected = {
        {"first", "7"},    {"value", "8"},    {"ctype", "abc"},         {"buffer", "xyz"},  {"length", "xy"},
        {"apdfield", "8"}, {"apdrec", "rec"}, {"paramset", "5,6"},      {"processed", "1"}, {"explicit", "8"},
        {"shared", "42"},  {"implicit", "5"}, {"reset", "error:07002"}, {"atexec", "late"}, {"processedvalue", "5"}};
    for (const auto& fact : expected)
        EXPECT_EQ(fact.second, facts.count(fact.first) ? facts.at(fact.first) : "<none>") << fact.first << "\n"
                                                                                          << run.output;
}

// A batch prepared (values bound after or before SQLPrepare) or executed directly: each
// statement's results in order, the parameters numbered across the statements as the application
// wrote them, run again with new values; semicolons in quotes, comments and dollar quotes end
// nothing; later statements use what earlier ones made; a failing statement fails the execution.
TEST_P(ParametersTest, BatchesArePreparedAndRunWithTheirParameters)
{
    for (const char* settings : {"", "UseDeclareFetch=1;Fetch=2"})
    {
        SCOPED_TRACE(settings);
        const CommandResult run = Run({"batch"}, settings);
        ASSERT_EQ(0, run.exitCode) << run.output;
        const std::map<std::string, std::string> facts = ProgramFacts(run, "");
        for (const char* key : {"prepared", "boundfirst", "direct"})
        {
            SCOPED_TRACE(key);
            EXPECT_EQ("1,two:3", facts.at(std::string(key) + "/1")) << run.output;
            EXPECT_EQ("10,it's;twenty:30", facts.at(std::string(key) + "/2")) << run.output;
        }
        for (const char* key : {"prepared", "boundfirst", "quoted"})
        {
            EXPECT_EQ("0", facts.at(std::string(key) + "/prepare")) << run.output;
            EXPECT_EQ("3", facts.at(std::string(key) + "/params")) << run.output;
        }
        EXPECT_EQ("2:;,;two';:6", facts.at("quoted/1")) << run.output;
        EXPECT_EQ("11:;,;it's;twenty';:60", facts.at("quoted/2")) << run.output;
        EXPECT_EQ("1,2", facts.at("plain")) << run.output;
        // iODBC's driver manager refuses SQLGetData in a result set reached from a row count
        // through SQLMoreResults (24000 from the manager itself): the rows are checked through
        // unixODBC, the counts through both.
        const std::string dependent = facts.at("dependent");
        EXPECT_EQ(GetParam().iodbc ? "rows:-1,rows:1," : "rows:-1,rows:1,42",
                  GetParam().iodbc ? dependent.substr(0, 15) : dependent)
            << run.output;
        EXPECT_EQ("error:22012", facts.at("failing")) << run.output;
    }
}

// The bytes "foo\n" bound as SQL_C_BINARY/SQL_VARBINARY come back as the same bytes, selected
// untyped or stored in a bytea column, directly and prepared in either binding order.
TEST_P(ParametersTest, BinaryParametersComeBackAsTheSameBytes)
{
    const CommandResult run = Run({"binary"});
    ASSERT_EQ(0, run.exitCode) << run.output;
    const std::map<std::string, std::string> facts = ProgramFacts(run, "");
    for (const char* key :
         {"select/direct", "select/before", "select/after", "insert/direct", "insert/before", "insert/after"})
        EXPECT_EQ("666f6f0a", facts.at(key)) << key << "\n" << run.output;
}

// INSERTs into domain and enum columns are prepared: a domain's parameter is described by its base
// type (through a domain over a domain), an enum's as wide VARCHAR, and the statements run.
TEST_P(ParametersTest, DomainAndEnumParametersArePreparedAndDescribed)
{
    const CommandResult run = Run({"describe"});
    ASSERT_EQ(0, run.exitCode) << run.output;
    const std::map<std::string, std::string> facts = ProgramFacts(run, "");
    // "<parameters>|<SQL type>|<size>": INTEGER, and SQL_WVARCHAR of MaxVarchar (255).
    const std::map<std::string, std::string> described = {
        {"amount", "1|4|10"}, {"code", "1|-9|255"}, {"color", "1|-9|255"}, {"plain", "1|4|10"}};
    for (const auto& column : described)
    {
        SCOPED_TRACE(column.first);
        EXPECT_EQ("0", facts.at("prepare/" + column.first)) << run.output;
        EXPECT_EQ(column.second, facts.at("param/" + column.first)) << run.output;
        EXPECT_EQ("rows:1", facts.at("execute/" + column.first)) << run.output;
    }
}

// A query with markers is described when something asks for it before it runs, or parsed by its
// execution with the bound values' types: SQLDescribeParam gives the server's type (a bigint
// column's) whatever the application bound; the columns asked for before the execution
// are the server's choice, and stay so when it runs with a value that type holds (text holds an
// int's digits); a text the server refuses
// is prepared, and refused at the first call that needs the server, every time; one that returns
// no rows (SELECT ... INTO) is no cursor specification, asked or not, and leaves no cursor; a parameter
// described through the APD alone takes its SQL type from the automatic IPD at the execution; a
// copy of the IPD holds the server's description.
TEST_P(ParametersTest, AQueryIsDescribedWhenAskedOrParsedByItsExecution)
{
    const CommandResult run = Run({"deferred"});
    ASSERT_EQ(0, run.exitCode) << run.output;
    const std::map<std::string, std::string> facts = ProgramFacts(run, "");
    const std::map<std::string, std::string> expected = {
        {"asked/prepare", "0"},
        {"asked/params", "1"},
        {"asked/type", "-5"},
        {"asked/rows", "five"},
        {"copy/type", "-5"},
        {"bound/type", "-5"},
        {"bound/rows", "five"},
        {"columns/count", "0"},
        {"columns/number", "1"},
        {"columns/before", "-10"},
        {"columns/rows", "7"},
        {"columns/after", "4"},
        {"plain/type", "4"},
        {"plain/rows", "7"},
        {"missing/prepare", "0"},
        {"missing/execute", "-1:42P01"},
        {"missing/again", "-1:42P01"},
        {"missing/columns", "-1:42P01"},
        {"into/asked", "-1:07005"},
        {"into/asked/execute", "0"},
        {"into/asked/fetch", "-1:24000"},
        {"into/run/execute", "0"},
        {"into/run/fetch", "-1:24000"},
        {"into/run/columns", "-1:24000"},
        {"apd/rows", "42"},
    };
    ASSERT_NO_FATAL_FAILURE(ExpectFacts(facts, expected, run.output));
}

// A failed look-up of a procedure's parameters: a call with an INOUT parameter is refused before it
// runs (the output is never left as if delivered), one with inputs only runs and warns. With the
// look-up working the output comes back, also when a defaulted argument is left out; a procedure
// the look-up cannot find, or a call whose arguments cannot be matched to its parameters, is
// refused when outputs are wanted.
TEST_P(ParametersTest, ProcedureLookupFailuresAreVisibleAndDefaultsAreAccepted)
{
    const CommandResult run = Run({"procedure"});
    ASSERT_EQ(0, run.exitCode) << run.output;
    const std::map<std::string, std::string> facts = ProgramFacts(run, "");
    // "<rc>|<first SQLSTATE>|<output>|<indicator>": the output buffer keeps -1, untouched.
    EXPECT_EQ("-1|HY000|-1|0", facts.at("nolookup/inout")) << run.output;
    // The warning (01000) of a call that runs without its look-up; under iODBC no warning of a
    // statement reaches the application at all (a server notice neither), so there the call only
    // has to succeed.
    const std::string inputs = facts.at("nolookup/inputs");
    if (GetParam().iodbc)
        EXPECT_TRUE(("1|01000" == inputs) || ("0|none" == inputs)) << run.output;
    else
        EXPECT_EQ("1|01000", inputs) << run.output;
    EXPECT_EQ("0|none|41|4", facts.at("lookup/inout")) << run.output;
    EXPECT_EQ("0|none", facts.at("lookup/inputs")) << run.output;
    // kadro_defaults(a, INOUT b, c DEFAULT 5): b = a * 100 + c.
    EXPECT_EQ("0|none|2005|4", facts.at("lookup/defaults")) << run.output;
    EXPECT_EQ("-1|HY000|-1|0", facts.at("lookup/unknown")) << run.output;
    // A marker inside an expression: the arguments cannot be matched to the outputs.
    EXPECT_EQ("-1|HY000|-1|0", facts.at("lookup/expression")) << run.output;
    // Both calls of the procedure with inputs ran.
    EXPECT_EQ("20;20", facts.at("called")) << run.output;
}

// Markers inside brackets are markers; a marker inside a nested comment, a dollar quote, an E''
// string or a quoted identifier is not: "<SQLNumParams>|<walk>".
TEST_P(ParametersTest, MarkersFollowTheServersLexicalRules)
{
    const CommandResult run = Run({"scanner"});
    ASSERT_EQ(0, run.exitCode) << run.output;
    const std::map<std::string, std::string> facts = ProgramFacts(run, "scan/");
    EXPECT_EQ("1|2", facts.at("array")) << run.output;
    EXPECT_EQ("1|20", facts.at("subscript")) << run.output;
    EXPECT_EQ("0|7", facts.at("nested")) << run.output;
    EXPECT_EQ("1| ? :2", facts.at("dollar")) << run.output;
    EXPECT_EQ("1|' ?:2", facts.at("estring")) << run.output;
    EXPECT_EQ("1|2", facts.at("identifier")) << run.output;
}

// Opt-in (KADRO_TEST_GIGABYTES=1: it binds values of up to 1 GiB, which the driver sends as text of
// up to 1 GiB). A binary value is sent in its escape form, four characters a zero byte: one whose
// message fits what the server takes runs, bound whole or sent in pieces; one byte more is
// refused with 54000 before anything is sent, naming the message's length and the server's limit
// (a value longer than the limit alone names its own length as sent), and the connection runs the
// next statement.
TEST_P(ParametersTest, AValueLongerThanOneMessageIsRefusedAndTheConnectionServesOn)
{
    if (getenv("KADRO_TEST_GIGABYTES") == nullptr)
        GTEST_SKIP() << "set KADRO_TEST_GIGABYTES=1 to bind values of a gigabyte";
    struct Case
    {
        const char* size;
        const char* answer;
        const char* message;
    } const cases[] = {
        // four characters a byte, and the rest of the message: 20 bytes
        {"268435450", "268435450", nullptr},
        {"268435451", "error:54000",
         "The statement was not sent, and the connection is still usable: [SQLState 54000] the parameter values "
         "would make a message of 1073741824 bytes (the longest, parameter 1, is 1073741804 bytes); the server takes "
         "at most 1073741822 bytes in one message"},
        {"536870913", "error:54000",
         "Parameter 1 would be 2147483652 bytes as sent, more than the 1073741822 bytes the server takes in one "
         "message"},
        {"1073741826", "error:54000",
         "Parameter 1 would be 4294967304 bytes as sent, more than the 1073741822 bytes the server takes in one "
         "message"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.size);
        const CommandResult run = Run({"long", c.size});
        ASSERT_EQ(0, run.exitCode) << run.output;
        const std::map<std::string, std::string> facts = ProgramFacts(run, "");
        for (const char* road : {"whole", "pieces"})
        {
            EXPECT_EQ(c.answer, facts.at(road)) << road << "\n" << run.output;
            EXPECT_EQ("1", facts.at(std::string(road) + "/after")) << road << "\n" << run.output;
        }
        if (c.message == nullptr)
            continue;
        // once for each road
        size_t seen = 0;
        for (size_t at = run.output.find(c.message); at != std::string::npos; at = run.output.find(c.message, at + 1))
            ++seen;
        EXPECT_EQ(2u, seen) << run.output;
    }
}

// A parameter the server cannot type (`? IS NULL`) goes as text outside a transaction whatever its
// value or bound type, a NULL of any type included, and the others keep the types the server gives
// them: the optional filter `(? IS NULL OR column = ?)` runs on integer, date and text columns with
// NULLs and values, directly and prepared. In manual-commit mode the refusal (42P18) says which
// casts give the parameter its type, and the statement with a cast runs.
TEST_P(ParametersTest, AParameterTheServerCannotTypeGoesAsTextWhateverItsValue)
{
    const CommandResult run = Run({"nullfilter"});
    ASSERT_EQ(0, run.exitCode) << run.output;
    const std::map<std::string, std::string> facts = ProgramFacts(run, "");
    for (const std::string road : {"direct", "prepared"})
    {
        SCOPED_TRACE(road);
        for (const char* type : {"char", "wchar", "integer", "date"})
            EXPECT_EQ("1", facts.at(std::string("isnull/") + type + "/" + road)) << type << "\n" << run.output;
        EXPECT_EQ("0", facts.at("isnull/text/" + road)) << run.output;
        for (const char* column : {"i", "d", "t"})
        {
            const std::string key = std::string("filter/") + column + "/";
            EXPECT_EQ("1;2", facts.at(key + "nullnull/" + road)) << column << "\n" << run.output;
            EXPECT_EQ("1;2", facts.at(key + "nullvalue/" + road)) << column << "\n" << run.output;
            EXPECT_EQ("2", facts.at(key + "valuevalue/" + road)) << column << "\n" << run.output;
        }
        EXPECT_EQ("error:42P18", facts.at("manual/" + road)) << run.output;
        EXPECT_EQ("1", facts.at("manual/" + road + "/cast")) << run.output;
        EXPECT_EQ("1", facts.at("manual/" + road + "/withcast")) << run.output;
    }
}

// A statement text of a few megabytes (longer than the driver keeps for the next preparation)
// runs directly and prepared, its literal of characters of one to four bytes stored whole. The
// Debug log shows each preparation by the text's first 4,096 characters and its length.
TEST_P(ParametersTest, ALongStatementTextRunsWhole)
{
    // iODBC widens ANSI text itself, in the C locale of this program: it cannot carry UTF-8.
    if (GetParam().iodbc)
        GTEST_SKIP() << "iODBC does not pass UTF-8 ANSI text to the driver";
    TempDir logs;
    const CommandResult run = Run({"longtext", "3145728"}, "LogLevel=Debug;LogPath=" + logs.Path());
    ASSERT_EQ(0, run.exitCode) << run.output;
    const std::map<std::string, std::string> facts = ProgramFacts(run, "");
    // The literal: the text less "INSERT INTO kadro_longtext VALUES ('" and "')".
    const std::string literal = std::to_string(3145728 - 36 - 2);
    EXPECT_EQ("rows:1|1", facts.at("direct")) << run.output;
    EXPECT_EQ("1:" + literal, facts.at("direct/rows")) << run.output;
    EXPECT_EQ("rows:1|1", facts.at("prepared")) << run.output;
    EXPECT_EQ("2:" + literal, facts.at("prepared/rows")) << run.output;
    const size_t characters = LongTextCharacters(3145728);
    uintmax_t bytes = 0;
    const std::vector<std::string> lines =
        LogLines(logs.Path(), "Preparing query: INSERT INTO kadro_longtext VALUES ('x\xC3\xA9\xE2\x82\xAC", bytes);
    ASSERT_EQ(2u, lines.size()) << run.output;
    for (const std::string& line : lines)
    {
        EXPECT_NE(std::string::npos, line.find("... [" + std::to_string(characters) + " characters in all]"))
            << line.substr(line.size() - std::min<size_t>(line.size(), 80));
        EXPECT_LT(line.size(), 4096u * 4 + 200);
    }
    EXPECT_LT(bytes, 1024u * 1024);
}

// Opt-in (KADRO_TEST_GIGABYTES=1: a statement text of a gigabyte). A statement text one byte
// longer than a message to the server may be is refused with 54000 naming its length and the
// server's limit, run directly and prepared alike: nothing is sent, no row is stored, and the
// connection runs the next statement.
TEST_P(ParametersTest, AStatementTextLongerThanOneMessageIsRefusedAndTheConnectionServesOn)
{
    if (getenv("KADRO_TEST_GIGABYTES") == nullptr)
        GTEST_SKIP() << "set KADRO_TEST_GIGABYTES=1 to run statement texts of a gigabyte";
    // iODBC itself cannot widen an ANSI text of more than 512 Mi characters (its size overflows
    // before it calls the driver).
    if (GetParam().iodbc)
        GTEST_SKIP() << "iODBC does not pass a gigabyte of ANSI text to the driver";
    // The simple query's message: the length word, the text and its terminating zero.
    // At Debug level, where the log once aborted the process for a text of this length.
    TempDir logs;
    const CommandResult run = Run({"longtext", "1073741818"}, "LogLevel=Debug;LogPath=" + logs.Path());
    ASSERT_EQ(0, run.exitCode) << run.output;
    const std::map<std::string, std::string> facts = ProgramFacts(run, "");
    for (const char* road : {"direct", "prepared"})
    {
        EXPECT_EQ("error:54000|-2", facts.at(road)) << road << "\n" << run.output;
        EXPECT_EQ("0:NULL", facts.at(std::string(road) + "/rows")) << road << "\n" << run.output;
    }
    const std::string message = "The statement text is 1073741818 bytes in UTF-8 and would make a message of "
                                "1073741823 bytes, more than the 1073741822 bytes the server takes in one message";
    size_t seen = 0;
    for (size_t at = run.output.find(message); at != std::string::npos; at = run.output.find(message, at + 1))
        ++seen;
    EXPECT_EQ(2u, seen) << run.output;
    uintmax_t bytes = 0;
    const std::vector<std::string> lines =
        LogLines(logs.Path(), "... [" + std::to_string(LongTextCharacters(1073741818)) + " characters in all]", bytes);
    EXPECT_EQ(2u, lines.size()) << run.output;
    EXPECT_LT(bytes, 1024u * 1024);
}

// A type the server refused sticks to nothing: one prepared query on a bigint column, bound again
// between its executions, answers the server's refusal (42883) for a date, a bit and bytes, and its
// count again for the integer after each of them, in autocommit and in manual-commit mode (where the
// application rolls each refusal back). The UPDATE, described at its preparation, sends the date
// and the bit, which no cast assigns to its bigint, as literals: the date is refused as no bigint
// (22P02), the bit compares as 1 (no row); bytes keep their type, refused as in the query.
TEST_P(ParametersTest, ATypeTheServerRefusedLeavesThePreparedStatementAsItWas)
{
    for (const char* mode : {"auto", "manual"})
    {
        SCOPED_TRACE(mode);
        const CommandResult run = RunCommand(
            {KADRO_ODBC_RETYPED, GetParam().library, "DSN=KadroParameters;UID=scram_user;PWD=scram-pass", mode},
            GetParam().iodbc ? m_odbc.IodbcEnv() : m_odbc.UnixOdbcEnv());
        ASSERT_EQ(0, run.exitCode) << run.output;
        std::map<std::string, std::string> expected;
        for (const char* prefix : {"", "update/"})
        {
            const bool update = ('\0' != *prefix);
            const std::map<std::string, std::string> steps = {
                {"int1", "1"}, {"date", update ? "error:22P02" : "error:42883"},
                {"int2", "1"}, {"bit", update ? "0" : "error:42883"},
                {"int3", "1"}, {"bytes", "error:42883"},
                {"int4", "1"}, {"int5", "1"},
            };
            for (const auto& step : steps)
                expected[prefix + step.first] = step.second;
        }
        ASSERT_NO_FATAL_FAILURE(ExpectFacts(ProgramFacts(run, ""), expected, run.output));
    }
}

INSTANTIATE_TEST_SUITE_P(DriverManagers, ParametersTest,
                         ::testing::Values(DriverManagerCase{"unixODBC", "libodbc.so.2", false},
                                           DriverManagerCase{"iODBC", "libiodbc.so.2", true}),
                         [](const ::testing::TestParamInfo<DriverManagerCase>& in_info)
                         { return std::string(in_info.param.name); });

// The same faults as pyodbc meets them: it binds after SQLPrepare, text as wide VARCHAR, bytes as
// VARBINARY, and describes a None parameter with SQLDescribeParam; executemany runs row by row or,
// fast, as one parameter array. Text the statement gives no type is sent again as text after
// SQLPrepare too, outside a transaction; in manual-commit mode it needs a cast.
TEST(PyodbcParametersTest, ParametersThroughPyodbc)
{
    const PgServer& pg = PgServer::Shared();
    ASSERT_TRUE(pg.HasStandin());
    OdbcRegistration odbc;
    odbc.AddDsn("KadroParameters", {"Server=localhost", "Port=" + std::to_string(pg.StandinPort()),
                                    "Database=" + pg.Database(), "SSLmode=verify-full", "SSLCertPath=" + pg.CaFile()});
    std::vector<std::string> env = odbc.UnixOdbcEnv();
    for (const std::string& entry : HostProgramEnv())
        env.push_back(entry);
    const CommandResult run =
        RunCommand({PYTHON, KADRO_PYODBC_PARAMETERS, "DSN=KadroParameters;UID=scram_user;PWD=scram-pass"}, env);
    ASSERT_EQ(0, run.exitCode) << run.output;
    const std::map<std::string, std::string> facts = ProgramFacts(run, "");
    const std::map<std::string, std::string> expected = {
        {"inteq", "[[(3,)]]"},
        {"booleq", "[[(3,)]]"},
        {"plusone", "[[(4,)]]"},
        {"select", "[[('3',)]]"},
        {"domain", "['rows:1']"},
        {"enum", "['rows:1']"},
        {"enumnull", "['rows:1']"},
        {"integer", "[[(3,)]]"},
        {"othertype/float", "[[(12346.5,)]]"},
        {"othertype/bigint", "[[(5000012345,)]]"},
        {"othertype/huge", "[[(1152921504606859321,)]]"},
        {"bytes", "[[(b'foo\\n',)]]"},
        {"batch", "[[(1,)], [('two', 3)]]"},
        {"array", "[[(5,)]]"},
        {"stored", "[[(5, None), (None, 'red'), (None, None)]]"},
        // pyodbc reports no count after executemany (-1), whichever way it runs it: the rows show
        // that every set went in, the conflicting one not.
        {"many/insert", "-1"},
        {"many/fastinsert", "-1"},
        {"many/fastupdate", "-1"},
        {"many/fastconflict", "-1"},
        {"many/rows", "[[(7, 28, 10)]]"},
        {"untyped", "[[('0', 'b!')]]"},
        {"untypedinsert", "['rows:1']"},
        {"untypednull", "[[('1', '')]]"},
        {"filter/i/nullnull", "[[(1,), (2,)]]"},
        {"filter/i/nullvalue", "[[(1,), (2,)]]"},
        {"filter/i/valuevalue", "[[(2,)]]"},
        {"filter/d/nullnull", "[[(1,), (2,)]]"},
        {"filter/d/nullvalue", "[[(1,), (2,)]]"},
        {"filter/d/valuevalue", "[[(2,)]]"},
        {"filter/t/nullnull", "[[(1,), (2,)]]"},
        {"filter/t/nullvalue", "[[(1,), (2,)]]"},
        {"filter/t/valuevalue", "[[(2,)]]"},
        {"manual/untyped", "error:42P18"},
        {"manual/hint", "True"},
        {"manual/cast", "[[('0',)]]"},
        {"manual/nullfilter", "error:42P18"},
    };
    ASSERT_NO_FATAL_FAILURE(ExpectFacts(facts, expected, run.output));
    EXPECT_NE(std::string::npos, run.output.find("\nclosed")) << run.output;

    // SELECT ? executed 200 times and 200 single-row inserts of executemany: each text is parsed
    // once (SELECT ? at its first execution, with its integer's type; the insert at SQLPrepare, its
    // parameters of the types the server gives them, which hold its integers), not at every
    // execution; the texts without parameters go as simple queries.
    EXPECT_EQ("200", facts.count("rerun/same") ? facts.at("rerun/same") : "") << run.output;
    EXPECT_EQ("[[(200, 19900)]]", facts.count("rerun/rows") ? facts.at("rerun/rows") : "") << run.output;
    ASSERT_EQ(1u, facts.count("rerun/backend")) << run.output;
    const std::map<char, long> messages = StandinClientMessages(pg, facts.at("rerun/backend"));
    ASSERT_FALSE(messages.empty()) << "no log line of backend " << facts.at("rerun/backend");
    const auto count = [&](char in_type) { return messages.count(in_type) ? messages.at(in_type) : 0L; };
    EXPECT_LE(count('P'), 3) << run.output;
    EXPECT_GE(count('B'), 400) << run.output;

    // A text whose values change type at every execution is parsed at its first execution with the
    // first value's type, once more for the second's where the first statement does not take it (an
    // int takes a bigint's statement, no value another family's, a None only one the server typed),
    // kept beside the first: once per family at most (SELECT ? with int, bigint and None: three),
    // not at every execution, and each of its 100 executions gives the value back exact. Int and
    // bigint on a bigint column, int and None, SELECT ? where the server would choose text; int and
    // Decimal on a numeric key, Decimal and float there, int and Decimal on a bigint key, int and
    // float on SELECT ?, int and str there, date and datetime on a timestamp key.
    struct Alternation
    {
        const char* m_road;
        long m_parses;
    };
    for (const Alternation alternation :
         {Alternation{"bigint", 2}, Alternation{"null", 2}, Alternation{"select", 3}, Alternation{"numeric", 2},
          Alternation{"decimalfloat", 2}, Alternation{"bigintdecimal", 2}, Alternation{"intfloat", 2},
          Alternation{"intstr", 2}, Alternation{"datetime", 2}})
    {
        const std::string key = std::string("alternate/") + alternation.m_road;
        SCOPED_TRACE(key);
        EXPECT_EQ("100", facts.count(key + "/exact") ? facts.at(key + "/exact") : "") << run.output;
        ASSERT_EQ(1u, facts.count(key + "/backend")) << run.output;
        const std::map<char, long> sent = StandinClientMessages(pg, facts.at(key + "/backend"));
        ASSERT_FALSE(sent.empty()) << "no log line of backend " << facts.at(key + "/backend");
        EXPECT_EQ(alternation.m_parses, sent.count('P') ? sent.at('P') : 0L) << run.output;
        EXPECT_EQ(100L, sent.count('B') ? sent.at('B') : 0L) << run.output;
    }

    // A text run once takes one round trip and one Parse, whatever type the server would give its
    // marker: the cursor's earlier statement closed, the Parse with the bound integer's type, and
    // the execution, in one flight between the simple queries around it.
    for (const std::string mode : {"auto", "manual"})
    {
        SCOPED_TRACE(mode);
        EXPECT_EQ("[(12346,)]", facts.count("once/" + mode + "/rows") ? facts.at("once/" + mode + "/rows") : "")
            << run.output;
        ASSERT_EQ(1u, facts.count("once/" + mode + "/backend")) << run.output;
        const std::vector<std::string> trips = StandinRoundTrips(pg, facts.at("once/" + mode + "/backend"));
        const std::vector<std::string> once = {"Q", "CPBDES", "Q"};
        const auto first = std::search(trips.begin(), trips.end(), once.begin(), once.end());
        EXPECT_TRUE(trips.end() != first) << ::testing::PrintToString(trips);
        // So does a text whose int goes against a bigint column.
        EXPECT_EQ("[('five',)]", facts.count("once/" + mode + "/bigint") ? facts.at("once/" + mode + "/bigint") : "")
            << run.output;
        const auto second =
            (trips.end() == first) ? trips.end() : std::search(first + 1, trips.end(), once.begin(), once.end());
        EXPECT_TRUE(trips.end() != second) << ::testing::PrintToString(trips);
        // And one whose text the server types: the statement described in the same flight.
        EXPECT_EQ("[('ABC',)]", facts.count("once/" + mode + "/text") ? facts.at("once/" + mode + "/text") : "")
            << run.output;
        const std::vector<std::string> described = {"Q", "CPDBDES", "Q"};
        const auto third = (trips.end() == second)
                               ? trips.end()
                               : std::search(second + 1, trips.end(), described.begin(), described.end());
        EXPECT_TRUE(trips.end() != third) << ::testing::PrintToString(trips);
        // A change too: its text described as the server reads it, then parsed with the bound
        // integer's type and run, in one flight; in manual commit the BEGIN goes with it. Then an
        // UPDATE whose marker goes untyped, inside the transaction the INSERT began: described first.
        EXPECT_EQ("1", facts.count("once/" + mode + "/insert") ? facts.at("once/" + mode + "/insert") : "")
            << run.output;
        EXPECT_EQ("1", facts.count("once/" + mode + "/update") ? facts.at("once/" + mode + "/update") : "")
            << run.output;
        EXPECT_EQ("[('seven',)]", facts.count("once/" + mode + "/stored") ? facts.at("once/" + mode + "/stored") : "")
            << run.output;
        const std::vector<std::string> change =
            ("auto" == mode) ? std::vector<std::string>{"Q", "CPDPBDES", "Q", "CPDPDBDES", "Q"}
                             : std::vector<std::string>{"Q", "CPBEPDPBDES", "Q", "CPDS", "BDES", "Q"};
        EXPECT_TRUE((trips.end() != third) &&
                    (trips.end() != std::search(third + 1, trips.end(), change.begin(), change.end())))
            << ::testing::PrintToString(trips);
    }

    // A type the server refused sticks to nothing: the int after a date, a bool or bytes on a bigint
    // column counts its row again, in both commit modes.
    for (const std::string mode : {"auto", "manual"})
        EXPECT_EQ("1|42883|1|42883|1|42883|1|1", facts.count("retyped/" + mode) ? facts.at("retyped/" + mode) : "")
            << run.output;

    // A change's domain is looked up after its transaction is over, never in the one a failure
    // aborted: a bool then goes into the domain's integer as it goes fresh.
    EXPECT_EQ("23514|25P02|[(7,)]|[(1,)]", facts.count("aborted/domain") ? facts.at("aborted/domain") : "")
        << run.output;

    // A description that failed before the execution leaves the transaction as it found it, and one
    // that failed in the execution leaves the session to the connection's other statements: the
    // execution reports the text's own error in both commit modes, inside a transaction already open
    // too, and another cursor runs after it.
    // In a later transaction another statement aborted, the execution reports that (25P02).
    EXPECT_EQ("42P01|1|42P01|1|42P01", facts.count("missing/auto") ? facts.at("missing/auto") : "") << run.output;
    EXPECT_EQ("42P01|1|42P01|1|42P01|25P02", facts.count("missing/manual") ? facts.at("missing/manual") : "")
        << run.output;
}
