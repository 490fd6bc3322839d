// What applications meet first, against PostgreSQL behind the warehouse stand-in, through unixODBC
// and iODBC (odbc_results) and pyodbc: long diagnostics read whole or cut as ODBC says, cursor
// attributes substituted or refused as ODBC says, the statements a server cursor cannot hold,
// the cursor behaviour after a rollback, SQLMoreResults after part of a result in every
// retrieval mode, and SQLCopyDesc of a statement's row descriptor.

#include "../ProgramRuns.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <utility>

using namespace KadroTest;

namespace
{
    /// The retrieval modes and the settings that pick them.
    struct RetrievalMode
    {
        const char* name;
        const char* settings;
    };

    const RetrievalMode RETRIEVAL_MODES[] = {
        {"in memory", ""},
        {"single row", "SingleRowMode=1"},
        {"server cursor", "UseDeclareFetch=1;Fetch=2"},
        {"copied rows", "UseMultipleStatements=1"},
    };

    using KadroTest::StatesAfter;

    /// One diagnostic read (rc 0 SQL_SUCCESS, 1 SQL_SUCCESS_WITH_INFO): "<rc>|<text length>|<characters
    /// written>|<text>|<guard>".
    struct Read
    {
        int rc = -99;
        int length = -99;
        long written = -99;
        std::string text;
        std::string guard;
    };

    Read ParseRead(const std::string& in_value)
    {
        Read read;
        std::vector<std::string> fields;
        std::istringstream parts(in_value);
        std::string field;
        while (std::getline(parts, field, '|'))
            fields.push_back(field);
        if (fields.size() != 5)
            return read;
        read.rc = std::stoi(fields[0]);
        read.length = std::stoi(fields[1]);
        read.written = std::stol(fields[2]);
        read.text = fields[3];
        read.guard = fields[4];
        return read;
    }

    class ServerResultsTest : public ::testing::TestWithParam<DriverManagerCase>
    {
    protected:
        void SetUp() override
        {
            const PgServer& pg = PgServer::Shared();
            ASSERT_TRUE(pg.HasStandin());
            m_odbc.AddDsn("KadroResults",
                          {"Server=localhost", "Port=" + std::to_string(pg.StandinPort()), "Database=" + pg.Database(),
                           "SSLmode=verify-full", "SSLCertPath=" + pg.CaFile()});
        }

        CommandResult Run(const std::string& in_scenario, const std::string& in_settings = std::string()) const
        {
            return RunCommand({KADRO_ODBC_RESULTS, GetParam().library,
                               "DSN=KadroResults;UID=scram_user;PWD=scram-pass;" + in_settings, in_scenario},
                              GetParam().iodbc ? m_odbc.IodbcEnv() : m_odbc.UnixOdbcEnv());
        }

        OdbcRegistration m_odbc;
    };

    /// The reads of one record of the diag scenario, in both forms: whole when the buffer holds
    /// the text and its terminator, else cut with SQL_SUCCESS_WITH_INFO and the full length, the
    /// buffer never written past.
    void ExpectWholeOrCut(const CommandResult& in_run, const std::string& in_key, const std::string& in_tail)
    {
        for (const char* form : {"a", "w"})
        {
            SCOPED_TRACE(in_key + " " + form);
            const std::string prefix = in_key + "." + form + ".";
            const int length = std::atoi(OutputValue(in_run, prefix + "length").c_str());
            ASSERT_GT(length, 10000) << in_run.output;

            const Read large = ParseRead(OutputValue(in_run, prefix + "20000"));
            EXPECT_EQ(0, large.rc);
            EXPECT_EQ(length, large.length);
            EXPECT_EQ(length, large.written);
            ASSERT_GE(large.text.size(), 12u);
            EXPECT_EQ(in_tail, large.text.substr(large.text.size() - in_tail.size()));

            const Read exact = ParseRead(OutputValue(in_run, prefix + std::to_string(length + 1)));
            EXPECT_EQ(0, exact.rc);
            EXPECT_EQ(length, exact.length);
            EXPECT_EQ(length, exact.written);
            EXPECT_EQ(large.text, exact.text);
            EXPECT_EQ("untouched", exact.guard);

            const Read oneShort = ParseRead(OutputValue(in_run, prefix + std::to_string(length)));
            EXPECT_EQ(1, oneShort.rc);
            EXPECT_EQ(length, oneShort.length);
            EXPECT_EQ(length - 1, oneShort.written);
            // All but the last character.
            EXPECT_EQ(large.text.substr(large.text.size() - 12, 11), oneShort.text.substr(oneShort.text.size() - 11));
            EXPECT_EQ("untouched", oneShort.guard);

            const Read small = ParseRead(OutputValue(in_run, prefix + "100"));
            EXPECT_EQ(1, small.rc);
            EXPECT_EQ(length, small.length);
            EXPECT_EQ(99, small.written);
            EXPECT_EQ(large.text.substr(0, 12), small.text.substr(0, 12));
            EXPECT_EQ("untouched", small.guard);
        }
        EXPECT_EQ(OutputValue(in_run, in_key + ".a.length"), OutputValue(in_run, in_key + ".w.length"));
    }
}

TEST_P(ServerResultsTest, LongErrorsAndNoticesAreReadWholeOrCutWithTheirFullLength)
{
    const CommandResult run = Run("diag");
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ("-1", OutputValue(run, "error")) << run.output;
    EXPECT_EQ((std::vector<std::string>{"P0001"}), StatesAfter(run, "error")) << run.output;
    ExpectWholeOrCut(run, "error", "1 at RAISE");
    // iODBC calls SQLNumResultCols itself after a successful SQLExecDirect, which clears the
    // statement's records (as every function does) before the application can read them.
    if (GetParam().iodbc)
        return;
    // A notice is a warning of the statement, its text without the protocol's line break.
    EXPECT_EQ("1", OutputValue(run, "notice")) << run.output;
    EXPECT_EQ((std::vector<std::string>{"01000"}), StatesAfter(run, "notice")) << run.output;
    ExpectWholeOrCut(run, "notice", "nnnnnnnnnEND");
}

TEST_P(ServerResultsTest, CursorAttributesAreSubstitutedOrRefusedAsODBCSays)
{
    const CommandResult run = Run("attributes");
    ASSERT_EQ(0, run.exitCode) << run.output;
    struct Case
    {
        const char* step;
        const char* rc;
        std::vector<std::string> states;
    };
    const Case cases[] = {
        {"set.concurrency.2", "1", {"01S02"}}, {"set.concurrency.3", "1", {"01S02"}},
        {"set.concurrency.4", "1", {"01S02"}}, {"set.concurrency.1", "0", {}},
        {"set.cursortype.1", "1", {"01S02"}},  {"set.cursortype.3", "1", {"01S02"}},
        {"set.bookmarks.2", "-1", {"HYC00"}},  {"set.scrollable.1", "-1", {"HYC00"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.step);
        EXPECT_EQ(c.rc, OutputValue(run, c.step)) << run.output;
        EXPECT_EQ(c.states, StatesAfter(run, c.step)) << run.output;
    }
    // The supported values stay in force.
    EXPECT_EQ((std::vector<std::string>{"1", "1", "1", "1"}), OutputValues(run, "get.concurrency"));
    EXPECT_EQ((std::vector<std::string>{"0", "0"}), OutputValues(run, "get.cursortype"));
    EXPECT_EQ("0", OutputValue(run, "get.bookmarks"));
    EXPECT_EQ("0", OutputValue(run, "get.scrollable"));
    EXPECT_EQ("42", OutputValue(run, "row")) << run.output;
}

// A server cursor is declared with hold for one query: SELECT ... INTO, the locking clauses and a
// data-modifying WITH cannot stand in one and run without it.
TEST_P(ServerResultsTest, TheServerCursorModeRunsWhatNoCursorCanHoldWithoutOne)
{
    const CommandResult run = Run("cursorstatements", "UseDeclareFetch=1;Fetch=2");
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ("0", OutputValue(run, "selectinto")) << run.output;
    EXPECT_EQ("5", OutputValue(run, "selectinto.rows")) << run.output;
    EXPECT_EQ("30,40,50,60,70", OutputValue(run, "copy.rows")) << run.output;
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        const std::string key = "locking" + std::to_string(i);
        EXPECT_EQ("0", OutputValue(run, key)) << run.output;
        EXPECT_EQ("1,2,3,4,5,6,7", OutputValue(run, key + ".rows")) << run.output;
    }
    EXPECT_EQ("0", OutputValue(run, "modifying")) << run.output;
    EXPECT_EQ("30,40", OutputValue(run, "modifying.rows")) << run.output;
    EXPECT_EQ("1,2,3,4,5,6,7", OutputValue(run, "plain.rows")) << run.output;
}

namespace
{
    /// After a commit or rollback, the fetch goes on with the rows (SQL_CB_PRESERVE) or finds
    /// the cursor closed (SQL_CB_CLOSE): the driver's own 24000, or the driver manager's function
    /// sequence error when it tracks the closed cursor itself.
    void ExpectBehaviourKept(const CommandResult& in_run, const std::string& in_behaviour, const std::string& in_fetch)
    {
        SCOPED_TRACE(in_fetch);
        if (in_behaviour == "2")
        {
            EXPECT_EQ("2", OutputValue(in_run, in_fetch)) << in_run.output;
            return;
        }
        EXPECT_EQ("1", in_behaviour) << in_run.output;
        EXPECT_EQ("rc-1", OutputValue(in_run, in_fetch)) << in_run.output;
        const std::vector<std::string> states = StatesAfter(in_run, in_fetch);
        ASSERT_EQ(1u, states.size()) << in_run.output;
        EXPECT_TRUE(states[0] == "24000" || states[0] == "HY010" || states[0] == "S1010") << in_run.output;
    }
}

// What SQLGetInfo answers for a commit and a rollback is what happens to an open result: its rows
// go on (SQL_CB_PRESERVE) or its cursor is closed (SQL_CB_CLOSE); rows are never lost silently.
TEST_P(ServerResultsTest, TheCursorBehaviourAfterCommitAndRollbackIsTheOneAnswered)
{
    struct Expected
    {
        const char* commit;
        const char* rollback;
    };
    // A server cursor lives in the transaction; a single-row stream is read away by either.
    const Expected expected[] = {{"2", "2"}, {"1", "1"}, {"2", "1"}, {"2", "2"}};
    for (size_t i = 0; i < sizeof expected / sizeof expected[0]; ++i)
    {
        const RetrievalMode& mode = RETRIEVAL_MODES[i];
        SCOPED_TRACE(mode.name);
        const CommandResult run = Run("rollback", mode.settings);
        ASSERT_EQ(0, run.exitCode) << run.output;
        EXPECT_EQ(expected[i].commit, OutputValue(run, "commitbehavior"));
        EXPECT_EQ(expected[i].rollback, OutputValue(run, "rollbackbehavior"));
        EXPECT_EQ("1", OutputValue(run, "first")) << run.output;
        EXPECT_EQ("0", OutputValue(run, "rollback")) << run.output;
        ExpectBehaviourKept(run, OutputValue(run, "rollbackbehavior"), "afterrollback");
        EXPECT_EQ("1", OutputValue(run, "first2")) << run.output;
        EXPECT_EQ("0", OutputValue(run, "commit1")) << run.output;
        // iODBC closes the statement's cursor on a commit as well when the rollback behaviour is
        // SQL_CB_CLOSE, and refuses the next fetch itself; the driver keeps it.
        const bool closedByManager = GetParam().iodbc && (OutputValue(run, "rollbackbehavior") == "1");
        ExpectBehaviourKept(run, closedByManager ? "1" : OutputValue(run, "commitbehavior"), "aftercommit");
        EXPECT_EQ("43", OutputValue(run, "again.row")) << run.output;
    }
}

// SQLMoreResults discards the rest of the current result, never the results after it.
TEST_P(ServerResultsTest, SQLMoreResultsAfterPartOfAResultMovesToTheNextInEveryMode)
{
    for (const RetrievalMode& mode : RETRIEVAL_MODES)
    {
        SCOPED_TRACE(mode.name);
        const CommandResult run = Run("moreresults", mode.settings);
        ASSERT_EQ(0, run.exitCode) << run.output;
        EXPECT_EQ("1", OutputValue(run, "first.row")) << run.output;
        EXPECT_EQ("0", OutputValue(run, "more1")) << run.output;
        EXPECT_EQ("second", OutputValue(run, "second.row")) << run.output;
        EXPECT_EQ("0", OutputValue(run, "more2")) << run.output;
        EXPECT_EQ("100,200,300", OutputValue(run, "third.rows")) << run.output;
        EXPECT_EQ("100", OutputValue(run, "more3")) << run.output;
        EXPECT_EQ("1", OutputValue(run, "single.row")) << run.output;
        EXPECT_EQ("100", OutputValue(run, "more4")) << run.output;
        EXPECT_EQ("44", OutputValue(run, "again.row")) << run.output;
    }
}

// SQLCopyDesc of a statement's IRD, prepared (a marker in the text) or executed, into an
// explicitly allocated descriptor copies each record's fields, a timestamp's precision included,
// so the copy given buffers serves as the ARD. A copy that must fail says why on the target and
// leaves the source alone: HY007 before SQLPrepare and after SQL_CLOSE of a statement executed
// directly, HY021 for a column whose SQL type is no C type (into an explicit descriptor and into
// the ARD alike), HY016 into an IRD.
TEST_P(ServerResultsTest, TheRowDescriptorCopiesIntoApplicationDescriptors)
{
    const CommandResult run = Run("copydesc");
    ASSERT_EQ(0, run.exitCode) << run.output;
    // SQL_INTEGER, SQL_NUMERIC(5,2), SQL_TYPE_DATE and SQL_TYPE_TIMESTAMP(6): codes of C types too.
    const std::string ird = "4:4|4|0|10|0|4,2|2|0|5|2|7,91|9|1|0|0|6,93|9|3|6|6|16";
    const std::pair<const char*, std::string> expected[] = {{"unprepared", "-1|HY007|none"},
                                                            {"ird", ird},
                                                            {"prepared", "0|none|none"},
                                                            {"prepared.records", ird},
                                                            {"executed", "0|none|none"},
                                                            {"executed.records", ird},
                                                            {"setard", "0"},
                                                            {"fetch", "0"},
                                                            {"row", "7|2024-02-29|12:34:56.789000000"},
                                                            {"text", "-1|HY021|none"},
                                                            {"textard", "-1|HY021|none"},
                                                            {"closed", "-1|HY007|none"},
                                                            {"intoird", "-1|HY016|none"}};
    for (const auto& line : expected)
        EXPECT_EQ(line.second, OutputValue(run, line.first)) << line.first << "\n" << run.output;
}

INSTANTIATE_TEST_SUITE_P(DriverManagers, ServerResultsTest,
                         ::testing::Values(DriverManagerCase{"unixODBC", "libodbc.so.2", false},
                                           DriverManagerCase{"iODBC", "libiodbc.so.2", true}),
                         [](const ::testing::TestParamInfo<DriverManagerCase>& in_info)
                         { return std::string(in_info.param.iodbc ? "iODBC" : "unixODBC"); });

namespace
{
    class PyodbcResultsTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            const PgServer& pg = PgServer::Shared();
            ASSERT_TRUE(pg.HasStandin());
            m_odbc.AddDsn("KadroPyodbcResults",
                          {"Server=localhost", "Port=" + std::to_string(pg.StandinPort()), "Database=" + pg.Database(),
                           "SSLmode=verify-full", "SSLCertPath=" + pg.CaFile()});
        }

        CommandResult Run(const std::string& in_settings) const
        {
            std::vector<std::string> env = m_odbc.UnixOdbcEnv();
            for (const std::string& entry : HostProgramEnv())
                env.push_back(entry);
            return RunCommand(
                {PYTHON, KADRO_PYODBC_RESULTS, "DSN=KadroPyodbcResults;UID=scram_user;PWD=scram-pass;" + in_settings},
                env);
        }

        OdbcRegistration m_odbc;
    };
}

// fetchone() then nextset() finds the next result in every retrieval mode.
TEST_F(PyodbcResultsTest, NextsetAfterFetchoneFindsTheNextResultInEveryMode)
{
    for (const RetrievalMode& mode : RETRIEVAL_MODES)
    {
        SCOPED_TRACE(mode.name);
        const CommandResult run = Run(mode.settings);
        ASSERT_EQ(0, run.exitCode) << run.output;
        EXPECT_EQ("1", OutputValue(run, "first")) << run.output;
        EXPECT_EQ("True", OutputValue(run, "nextset1")) << run.output;
        EXPECT_EQ("'second'", OutputValue(run, "second")) << run.output;
        EXPECT_EQ("True", OutputValue(run, "nextset2")) << run.output;
        EXPECT_EQ("[(7, )]", OutputValue(run, "third")) << run.output;
        EXPECT_EQ("False", OutputValue(run, "nextset3")) << run.output;
        EXPECT_EQ("closed", run.output.substr(run.output.rfind("closed"), 6)) << run.output;
    }
}

// Booleans are SQL_BIT, so Python booleans, unless BoolsAsChar (on by default) asks for text;
// a long error arrives whole, and a notice without the protocol's line break.
TEST_F(PyodbcResultsTest, BooleansFollowBoolsAsCharAndMessagesArriveWhole)
{
    const CommandResult bits = Run("BoolsAsChar=0");
    ASSERT_EQ(0, bits.exitCode) << bits.output;
    EXPECT_EQ("bool", OutputValue(bits, "booltype")) << bits.output;
    EXPECT_EQ("(True, False, None)", OutputValue(bits, "bools")) << bits.output;

    const CommandResult text = Run("");
    ASSERT_EQ(0, text.exitCode) << text.output;
    EXPECT_EQ("str", OutputValue(text, "booltype")) << text.output;
    EXPECT_EQ("('1', '0', None)", OutputValue(text, "bools")) << text.output;
    EXPECT_EQ("P0001", OutputValue(text, "errorstate")) << text.output;
    EXPECT_EQ("True", OutputValue(text, "errorhasall")) << text.output;
    EXPECT_EQ("False", OutputValue(text, "errornul")) << text.output;
    EXPECT_EQ("'NOTICE:  plain notice'", OutputValue(text, "notice")) << text.output;
}
